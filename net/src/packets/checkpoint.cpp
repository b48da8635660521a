/*
 * Encodes a CheckpointData as a little-endian stream: a 64-bit count followed by 24-byte x,y,z
 * triples for positions, the same for velocities, then step and date. checkpoint_encoded_size
 * predicts that exact length.
 */
#include "ostrel/net/packets/checkpoint.hpp"

#include "packets/wire.hpp"

namespace ostrel_net::packets {

namespace {

void put_vec3(std::vector<uint8_t>& out, const ostrel_math::Vec3d& v) {
  wire::put(out, v.x);
  wire::put(out, v.y);
  wire::put(out, v.z);
}

}  // namespace

uint64_t checkpoint_encoded_size(const CheckpointData& c) {
  // Two positions and one velocity give 8+48+8+24+18 = 106 bytes.
  return 8 + 24 * uint64_t{c.position_meters.size()} + 8 + 24 * uint64_t{c.velocity_mps.size()} + 8 + 4 + 2 + 4;
}

void encode_checkpoint(const CheckpointData& c, std::vector<uint8_t>& out) {
  wire::put(out, uint64_t{c.position_meters.size()});
  for (const auto& p : c.position_meters) put_vec3(out, p.coords);
  wire::put(out, uint64_t{c.velocity_mps.size()});
  for (const auto& v : c.velocity_mps) put_vec3(out, v);
  wire::put(out, c.step);
  wire::put(out, c.date.year);
  wire::put(out, c.date.lap);
  wire::put(out, c.date.turn);
}

}  // namespace ostrel_net::packets
