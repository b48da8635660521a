// Deterministic value noise: integer hashing of lattice points, smooth
// interpolation between them. Pure functions, identical on every run.
#pragma once

#include <cstdint>

namespace ostrel_tools::texgen {

uint32_t hash32(uint32_t x);
// A lattice value in [0, 1] for a point of an integer lattice and a seed.
float lattice2(int32_t x, int32_t y, uint32_t seed);
float lattice3(int32_t x, int32_t y, int32_t z, uint32_t seed);

// Value noise in [0, 1]. The 2-D form repeats every `period` lattice cells in
// both directions, so that textures built from it tile.
float value_noise2(float x, float y, int32_t period, uint32_t seed);
float value_noise3(float x, float y, float z, uint32_t seed);

// Sums of octaves (each twice the frequency, half the amplitude), in [0, 1].
// fbm2 of a texture coordinate u, v in [0, 1) tiles with a period of one.
float fbm2(float u, float v, int32_t base_period, int octaves, uint32_t seed);
float fbm3(float x, float y, float z, int octaves, uint32_t seed);

}  // namespace ostrel_tools::texgen
