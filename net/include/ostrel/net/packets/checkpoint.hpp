// The OrbitSim body: a checkpoint of the orbital simulation in the
// checkpoint's own byte encoding (two u64-counted lists of three-double
// entries, then step u64, year u32, lap u16, turn f32). The record, its
// decoder and its debug text are the orbit library's; the packet encoder
// writes it straight into the datagram buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "ostrel/orbit/checkpoint.hpp"

namespace ostrel_net::packets {

using CheckpointData = ostrel_orbit::AlbednaCheckpointData;

// 34 + 24 x (positions + velocities).
uint64_t checkpoint_encoded_size(const CheckpointData& c);
// Appends the encoding to the buffer.
void encode_checkpoint(const CheckpointData& c, std::vector<uint8_t>& out);

}  // namespace ostrel_net::packets
