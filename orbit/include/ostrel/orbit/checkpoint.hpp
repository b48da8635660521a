// Snapshots of the moving part of the orbital system: what the server sends
// in its OrbitSim packets and what the client carries built in.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel/base/codec.hpp"
#include "ostrel/base/error.hpp"
#include "ostrel/base/result.hpp"
#include "ostrel/math/vec3.hpp"
#include "ostrel/orbit/date.hpp"

namespace ostrel_orbit {

class OrbitalSystem;

// Why a checkpoint was refused before it could reach the system.
class CheckpointError final : public ostrel::ProgramError {
 public:
  enum class Kind {
    NonFinitePosition,  // a coordinate of an applied position is NaN or infinite
    NonFiniteVelocity,  // a component of an applied velocity is NaN or infinite
    NonFiniteTurn,      // the date's turn is NaN or infinite
    StepOutOfRange,     // the step's due time cannot be represented
    CoincidentBodies,   // two bodies would share one position
    NonFiniteStep,      // one step from the checkpoint leaves a body non-finite
  };

  CheckpointError(Kind kind, uint64_t number, uint64_t other = 0) : kind_(kind), number_(number), other_(other) {}

  Kind kind() const { return kind_; }
  // The body index for the first two kinds and for NonFiniteStep (the lowest
  // body left non-finite), the step for StepOutOfRange, the lower of the two
  // body indices for CoincidentBodies.
  uint64_t number() const { return number_; }
  // The higher body index for CoincidentBodies; 0 otherwise.
  uint64_t other() const { return other_; }

  std::string description() const override;
  const ostrel::ProgramError* cause() const override { return nullptr; }
  std::string display() const override { return description(); }
  std::string debug() const override;

 private:
  Kind kind_;
  uint64_t number_;
  uint64_t other_;
};

struct AlbednaCheckpointData {
  std::vector<ostrel_math::Point3d> position_meters;  // by body index
  std::vector<ostrel_math::Vec3d> velocity_mps;       // by body index
  uint64_t step = 0;
  AlbednaDate date;

  friend bool operator==(const AlbednaCheckpointData&, const AlbednaCheckpointData&) = default;

  // Reads the encoding from the reader's position: u64 count and positions
  // (three f64 each), u64 count and velocities, u64 step, u32 year, u16 lap,
  // f32 turn. Short data fails with "failed to fill whole buffer"; bytes
  // after the date are left unread.
  static ostrel::Decoded<AlbednaCheckpointData> decode(ostrel::Reader& reader);
  static ostrel::Decoded<AlbednaCheckpointData> decode(std::span<const uint8_t> bytes);
  void encode(ostrel::Writer& writer) const;

  // Refuses a checkpoint that must not reach `target`: a non-finite
  // coordinate, velocity or turn among the entries that would be applied,
  // a step whose due time cannot be represented, or two bodies that would
  // stand at one place once it is applied (the checkpoint's positions and
  // the positions it leaves alone together), where the next gravity step
  // would divide by their zero distance and turn the whole system into NaN;
  // last, a checkpoint of finite but absurd values (a velocity near the
  // largest double, positions whose distances overflow, two bodies close
  // enough for an enormous pull) from which one gravity step, taken on a
  // copy of `target`, leaves a body's position or velocity non-finite.
  // Entries beyond the system's bodies are ignored when applied, so they are
  // not checked.
  ostrel::Result<void, CheckpointError> validate(const OrbitalSystem& target) const;

  // "AlbednaCheckpointData { position_meters: [Point3(Vec3 { x: .. })], ... }"
  std::string debug_text() const;
};

// The built-in starting state: Base 64 text of a 274-byte checkpoint.
extern const char* const kBuiltinCheckpoint;

// Standard-alphabet, padded Base 64 (RFC 4648); none for any other text.
std::optional<std::vector<uint8_t>> base64_decode(std::string_view text);

}  // namespace ostrel_orbit
