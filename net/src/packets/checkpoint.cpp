#include "ostrel/net/packets/checkpoint.hpp"

#include "ostrel/base/text.hpp"
#include "packets/wire.hpp"

namespace ostrel_net::packets {

namespace {

void put_vec3(std::vector<uint8_t>& out, const CheckpointVec3& v) {
  wire::put(out, v.x);
  wire::put(out, v.y);
  wire::put(out, v.z);
}

ostrel::Decoded<CheckpointVec3> get_vec3(ostrel::Reader& r) {
  CheckpointVec3 v;
  v.x = OSTREL_TRY(r.f64());
  v.y = OSTREL_TRY(r.f64());
  v.z = OSTREL_TRY(r.f64());
  return v;
}

std::string vec3_debug(const CheckpointVec3& v) {
  return "Vec3 { x: " + ostrel::float_debug(v.x) + ", y: " + ostrel::float_debug(v.y) +
         ", z: " + ostrel::float_debug(v.z) + " }";
}

}  // namespace

uint64_t checkpoint_encoded_size(const CheckpointData& c) {
  return 8 + 24 * uint64_t{c.position_meters.size()} + 8 + 24 * uint64_t{c.velocity_mps.size()} + 8 + 4 + 2 + 4;
}

void encode_checkpoint(const CheckpointData& c, std::vector<uint8_t>& out) {
  wire::put(out, uint64_t{c.position_meters.size()});
  for (const auto& p : c.position_meters) put_vec3(out, p.v);
  wire::put(out, uint64_t{c.velocity_mps.size()});
  for (const auto& v : c.velocity_mps) put_vec3(out, v);
  wire::put(out, c.step);
  wire::put(out, c.date.year);
  wire::put(out, c.date.lap);
  wire::put(out, c.date.turn);
}

ostrel::Decoded<CheckpointData> decode_checkpoint(ostrel::Reader& r) {
  CheckpointData c;
  c.position_meters = OSTREL_TRY(r.seq([](ostrel::Reader& rr) -> ostrel::Decoded<CheckpointPoint3> {
    auto v = get_vec3(rr);
    if (!v.ok()) return ostrel::Err{std::move(v).error()};
    return CheckpointPoint3{v.value()};
  }));
  c.velocity_mps = OSTREL_TRY(r.seq(get_vec3));
  c.step = OSTREL_TRY(r.u64());
  c.date.year = OSTREL_TRY(r.u32());
  c.date.lap = OSTREL_TRY(r.u16());
  c.date.turn = OSTREL_TRY(r.f32());
  return c;
}

std::string checkpoint_debug(const CheckpointData& c) {
  std::string s = "AlbednaCheckpointData { position_meters: [";
  for (size_t i = 0; i < c.position_meters.size(); ++i) {
    if (i != 0) s += ", ";
    s += "Point3(" + vec3_debug(c.position_meters[i].v) + ")";
  }
  s += "], velocity_mps: [";
  for (size_t i = 0; i < c.velocity_mps.size(); ++i) {
    if (i != 0) s += ", ";
    s += vec3_debug(c.velocity_mps[i]);
  }
  s += "], step: " + std::to_string(c.step) + ", date: AlbednaDate { year: " + std::to_string(c.date.year) +
       ", lap: " + std::to_string(c.date.lap) + ", turn: " + ostrel::float_debug(c.date.turn) + " } }";
  return s;
}

}  // namespace ostrel_net::packets
