// The OrbitSim body: a checkpoint of the orbital simulation, in the
// checkpoint's own byte encoding (two u64-counted lists of three-double
// entries, then step u64, year u32, lap u16, turn f32).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ostrel/base/codec.hpp"

namespace ostrel_net::packets {

// TODO(net): replace with ostrel_orbit::AlbednaCheckpointData once the orbit
// library provides it; this record has exactly its field layout.
struct CheckpointVec3 {
  double x = 0, y = 0, z = 0;
};
struct CheckpointPoint3 {
  CheckpointVec3 v;
};
struct CheckpointDate {
  uint32_t year = 0;
  uint16_t lap = 0;
  float turn = 0;
};
struct CheckpointData {
  std::vector<CheckpointPoint3> position_meters;
  std::vector<CheckpointVec3> velocity_mps;
  uint64_t step = 0;
  CheckpointDate date;
};

uint64_t checkpoint_encoded_size(const CheckpointData& c);
void encode_checkpoint(const CheckpointData& c, std::vector<uint8_t>& out);
// Reads a checkpoint from the reader's position; counts are never trusted for
// more than the codec's reservation cap.
ostrel::Decoded<CheckpointData> decode_checkpoint(ostrel::Reader& r);
std::string checkpoint_debug(const CheckpointData& c);

}  // namespace ostrel_net::packets
