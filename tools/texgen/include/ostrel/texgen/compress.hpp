// zstd compression of whole files for the asset directory.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ostrel_tools::texgen {

// One zstd frame holding the bytes (single-threaded, so the output depends
// only on the input and the level). Throws nothing; a compressor failure is
// returned as an empty vector with the reason in *error.
std::vector<uint8_t> zstd_compress(std::span<const uint8_t> data, int level, std::string* error);

}  // namespace ostrel_tools::texgen
