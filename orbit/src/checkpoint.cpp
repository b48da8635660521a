/*
 * Reads, writes and checks the checkpoints of the orbital system, and decodes the Base 64 text
 * they can arrive in. decode and encode walk the same field order, so decode reads back the fields
 * encode wrote. validate checks the same entries that apply_checkpoint will write. Its last check
 * runs apply_checkpoint and step on a copy of the target, so the target itself is never changed.
 * base64_decode turns text into the bytes that decode then reads.
 */
#include "ostrel/orbit/checkpoint.hpp"

#include <array>
#include <cmath>

#include "ostrel/orbit/system.hpp"

namespace ostrel_orbit {

using ostrel_math::Point3d;
using ostrel_math::Vec3d;

// The text ends in two pad characters because 274 bytes leave one byte for the last four-character
// group.
const char* const kBuiltinCheckpoint =
    "BQAAAAAAAACIotEazmNCQlCfXKe3WEpBrm8NDte5c0LWHZGoLww0wtU5H5biaDdBaFkcKB9SYkK80xgo680ywnjk6L72hv9BSu+Nncu5Y0Kf"
    "pKhrk8U0woGntg20BDhB/muOoVX8YUKV9b1JX/FBwqvMNdV/jt3Bn20iEFEjY0IFAAAAAAAAABWn4m31lKbATu+sePxNhT++rlyB9myvQFSL"
    "lKY+/M5AEttO5wFKYL9ajwXqAiKkwCeKehyIC83ARg8LmMWzg8D19zqQ6pmjQHUcxTdFX/JAVqXdHxvc/79oU0VPTE3QwH5kJZYNhKFAp0ii"
    "7CPUsMCLBMZPSo/WwJd50gAAAAAA+wAAAA8A1RCBQQ==";

namespace {

// x, y, z as three doubles.
constexpr size_t kVec3Bytes = 3 * sizeof(double);

// OSTREL_TRY returns a short read's error at once, so a vector comes back only when all three
// doubles were there.
ostrel::Decoded<Vec3d> read_vec(ostrel::Reader& r) {
  const double x = OSTREL_TRY(r.f64());
  const double y = OSTREL_TRY(r.f64());
  const double z = OSTREL_TRY(r.f64());
  return Vec3d{x, y, z};
}

ostrel::Decoded<Point3d> read_point(ostrel::Reader& r) {
  const Vec3d v = OSTREL_TRY(read_vec(r));
  return Point3d(v);
}

void write_vec(ostrel::Writer& w, const Vec3d& v) {
  w.f64(v.x);
  w.f64(v.y);
  w.f64(v.z);
}

// True only when all three components are neither NaN nor infinite.
bool finite(const Vec3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A-Z map to 0-25, a-z to 26-51, digits to 52-61, then + to 62 and / to 63; '=' and every other
// character give -1, which the caller refuses.
int decode_sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string CheckpointError::description() const {
  switch (kind_) {
    case Kind::NonFinitePosition:
      return "checkpoint position of body " + std::to_string(number_) + " is not finite";
    case Kind::NonFiniteVelocity:
      return "checkpoint velocity of body " + std::to_string(number_) + " is not finite";
    case Kind::NonFiniteTurn:
      return "checkpoint turn is not finite";
    case Kind::StepOutOfRange:
      return "checkpoint step " + std::to_string(number_) + " has no representable due time";
    case Kind::CoincidentBodies:
      return "checkpoint places bodies " + std::to_string(number_) + " and " + std::to_string(other_) +
             " at the same position";
    case Kind::NonFiniteStep:
      return "one step from the checkpoint gives body " + std::to_string(number_) + " a non-finite state";
  }
  // Reached only by a kind value outside the enumerators.
  return "invalid checkpoint";
}

std::string CheckpointError::debug() const {
  switch (kind_) {
    case Kind::NonFinitePosition:
      return "NonFinitePosition(" + std::to_string(number_) + ")";
    case Kind::NonFiniteVelocity:
      return "NonFiniteVelocity(" + std::to_string(number_) + ")";
    case Kind::NonFiniteTurn:
      return "NonFiniteTurn";
    case Kind::StepOutOfRange:
      return "StepOutOfRange(" + std::to_string(number_) + ")";
    case Kind::CoincidentBodies:
      return "CoincidentBodies(" + std::to_string(number_) + ", " + std::to_string(other_) + ")";
    case Kind::NonFiniteStep:
      return "NonFiniteStep(" + std::to_string(number_) + ")";
  }
  return "CheckpointError";
}

// Fields are read in the order encode writes them; a failure at any field returns that error and
// drops what was read so far.
ostrel::Decoded<AlbednaCheckpointData> AlbednaCheckpointData::decode(ostrel::Reader& r) {
  AlbednaCheckpointData c;
  // A list reserves no more entries than the bytes left could fill.
  c.position_meters = OSTREL_TRY(r.seq(kVec3Bytes, read_point));
  c.velocity_mps = OSTREL_TRY(r.seq(kVec3Bytes, read_vec));
  c.step = OSTREL_TRY(r.u64());
  c.date.year = OSTREL_TRY(r.u32());
  c.date.lap = OSTREL_TRY(r.u16());
  c.date.turn = OSTREL_TRY(r.f32());
  return c;
}

ostrel::Decoded<AlbednaCheckpointData> AlbednaCheckpointData::decode(std::span<const uint8_t> bytes) {
  ostrel::Reader r(bytes);
  return decode(r);
}

// Each list goes out with its count ahead of it, the u64 that seq reads back when decoding.
void AlbednaCheckpointData::encode(ostrel::Writer& w) const {
  w.len(position_meters.size());
  for (const Point3d& p : position_meters) write_vec(w, p.coords);
  w.len(velocity_mps.size());
  for (const Vec3d& v : velocity_mps) write_vec(w, v);
  w.u64(step);
  w.u32(date.year);
  w.u16(date.lap);
  w.f32(date.turn);
}

ostrel::Result<void, CheckpointError> AlbednaCheckpointData::validate(const OrbitalSystem& target) const {
  // Only the entries apply_checkpoint will write are looked at.
  const size_t bodies = target.bodies.size();
  // Bounded by both sizes: seven positions checked against five bodies look only at indices 0 to
  // 4, the same entries apply_checkpoint writes.
  for (size_t i = 0; i < position_meters.size() && i < bodies; ++i) {
    if (!finite(position_meters[i].coords)) return ostrel::Err{CheckpointError(CheckpointError::Kind::NonFinitePosition, i)};
  }
  for (size_t i = 0; i < velocity_mps.size() && i < bodies; ++i) {
    if (!finite(velocity_mps[i])) return ostrel::Err{CheckpointError(CheckpointError::Kind::NonFiniteVelocity, i)};
  }
  // Reported with number 0; the kind alone names the field.
  if (!std::isfinite(date.turn)) return ostrel::Err{CheckpointError(CheckpointError::Kind::NonFiniteTurn, 0)};
  // The step itself becomes the error's number.
  if (!target.due_time(step).has_value()) {
    return ostrel::Err{CheckpointError(CheckpointError::Kind::StepOutOfRange, step)};
  }
  // Where each body stands once the checkpoint is applied.
  auto position = [&](size_t i) { return i < position_meters.size() ? position_meters[i] : target.bodies[i].position; };
  // Each unordered pair is visited once with i below j, so the error carries the lower index as
  // number and the higher as other.
  for (size_t i = 0; i < bodies; ++i) {
    for (size_t j = i + 1; j < bodies; ++j) {
      // Bodies of one name do not attract each other, so only distinct ones
      // meet in the gravity step, which divides by their distance cubed (as
      // computed here): zero means an infinite pull and NaN everywhere.
      if (target.bodies[i].name == target.bodies[j].name) continue;
      const Vec3d d = position(j) - position(i);
      const double r = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      // The cube is tested rather than r, so distinct positions too close for the cube are caught
      // as well: at r = 1e-120 the product is 1e-360, which underflows to zero.
      if ((r * r) * r == 0.0) return ostrel::Err{CheckpointError(CheckpointError::Kind::CoincidentBodies, i, j)};
    }
  }
  // Finite values can still be absurd enough for the gravity step to leave
  // the finite range, and once one body is not finite every body is NaN a
  // step later: one step is taken on a copy to find out.
  OrbitalSystem next = target;
  next.apply_checkpoint(*this);
  next.step();
  // The lowest index left non-finite is the one reported.
  if (const std::optional<size_t> body = next.non_finite_body()) {
    return ostrel::Err{CheckpointError(CheckpointError::Kind::NonFiniteStep, *body)};
  }
  return {};
}

std::string AlbednaCheckpointData::debug_text() const {
  std::string s = "AlbednaCheckpointData { position_meters: [";
  // Entries are joined by ", ", with nothing before the first.
  for (size_t i = 0; i < position_meters.size(); ++i) {
    if (i) s += ", ";
    s += ostrel_math::debug_text(position_meters[i]);
  }
  s += "], velocity_mps: [";
  for (size_t i = 0; i < velocity_mps.size(); ++i) {
    if (i) s += ", ";
    s += ostrel_math::debug_text(velocity_mps[i]);
  }
  s += "], step: " + std::to_string(step) + ", date: " + date.debug_text() + " }";
  return s;
}

std::optional<std::vector<uint8_t>> base64_decode(std::string_view text) {
  // The length must be a multiple of four; empty text passes and gives an empty vector.
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    std::array<int, 4> s{};
    size_t pad = 0;
    for (size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // Padding is accepted only in the last group and only in its third and fourth places; "A==="
      // is refused because decode_sextet gives -1 for the '=' in the second place.
      if (c == '=' && last && k >= 2) {
        s[k] = 0;
        ++pad;
        continue;
      }
      // Once padding has begun, any later character is refused: "AB=C" fails here.
      if (pad != 0) return std::nullopt;  // data after padding
      s[k] = decode_sextet(c);
      if (s[k] < 0) return std::nullopt;
    }
    // The four sextets pack into 24 bits, the first sextet highest.
    const uint32_t n = (uint32_t(s[0]) << 18) | (uint32_t(s[1]) << 12) | (uint32_t(s[2]) << 6) | uint32_t(s[3]);
    // Canonical padding: bits beyond the last byte must be zero.
    if ((pad == 1 && (n & 0xFF) != 0) || (pad == 2 && (n & 0xFFFF) != 0)) return std::nullopt;
    // Padding 0 yields three bytes, 1 yields two and 2 yields one, so "AA==" gives the single byte
    // 0.
    out.push_back(uint8_t(n >> 16));
    if (pad < 2) out.push_back(uint8_t(n >> 8));
    if (pad < 1) out.push_back(uint8_t(n));
  }
  return out;
}

}  // namespace ostrel_orbit
