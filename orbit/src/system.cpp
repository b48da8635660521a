/*
 * Builds the five-body starting system and overwrites its moving state from checkpoints. The
 * constructor fixes names, masses, radii, spin data and light values in an order other code relies
 * on: indices 0, 1 and 2 drive the calendar, and 2 is the home world. from_checkpoint_text and
 * apply_checkpoint replace only positions and velocities by index, plus step count and date, so
 * everything else keeps the constructor's values. The text path stops fatally on bad input or
 * surplus entries, while apply_checkpoint drops surplus entries.
 */
#include "ostrel/orbit/system.hpp"

#include <cmath>

#include "ostrel/base/fatal.hpp"

namespace ostrel_orbit {

namespace {

CelestialBody make_body(const char* name, double mass, double radius, Point3d position, Vec3d velocity,
                        Vec3d spin_axis, uint64_t rotation_period, float luminosity, float luminous_efficacy,
                        uint16_t temperature) {
  return CelestialBody{name,      mass,           radius,     position,          velocity,
                       spin_axis, rotation_period, luminosity, luminous_efficacy, temperature};
}

}  // namespace

// The epoch anchors due_time and spin_angle; clock_ can be replaced, as set_time_source does in
// the tests.
OrbitalSystem::OrbitalSystem() : epoch(utc_time(2018, 1, 26, 8, 0, 0)), clock_(utc_now) {
  bodies.reserve(5);
  bodies.push_back(make_body("Songi", 3.82e30, 1281111000.0, Point3d(6720.0, 0.0, 1.0), Vec3d{1.0, 0.0, 0.0},
                             Vec3d{-0.0, -1.0, -0.0}, 1468800, 6.4e27f, 87.0f, 8590));
  bodies.push_back(make_body("Sarbi", 6.96e29, 218941000.0, Point3d(780900921000.0, 0.0, 259365.0),
                             Vec3d{-5.5, 0.0, 19500.0}, Vec3d{0.0, -0.7071067811865475, 0.7071067811865475}, 630701,
                             7.43e24f, 52.0f, 3956));
  // spin_angle multiplies this rotation period by 1000 to compare it with milliseconds, so it
  // counts seconds.
  bodies.push_back(make_body("Albedna", 5.97e24, 6371000.0, Point3d(828325600000.0, 77080000.0, 682328000.0),
                             Vec3d{-286.0, 5790.0, 51300.0}, Vec3d{0.0, -0.9578262852211513, -0.2873478855663454},
                             344859, 0.0f, 0.0f, 288));
  bodies.push_back(make_body("Nebutia", 3.3e23, 2440000.0, Point3d(769010288000.0, 0.0, 688213.0),
                             Vec3d{-2130.0, 0.0, -41700.0}, Vec3d{0.0, -1.0, 0.0}, 5067032, 0.0f, 0.0f, 440));
  bodies.push_back(make_body("Zebubni", 2.31e21, 513000.0, Point3d(838959055000.0, 77081.0, 663881.0),
                             Vec3d{-213.0, 5790.0, 50100.0}, Vec3d{0.0, -0.9578262852211513, -0.2873478855663454},
                             388800, 0.0f, 0.0f, 4));
}

OrbitalSystem OrbitalSystem::from_checkpoint_text(std::string_view text) {
  std::optional<AlbednaCheckpointData> checkpoint;
  {
    const std::optional<std::vector<uint8_t>> bytes = base64_decode(text);
    OSTREL_ASSERT(bytes.has_value(), "checkpoint text is not Base 64");
    auto decoded = AlbednaCheckpointData::decode(*bytes);
    OSTREL_ASSERT(decoded.ok(), "checkpoint text does not decode");
    checkpoint = std::move(decoded).value();
  }
  // Starting from a fresh system keeps masses, radii, epoch and time rate at the constructor's
  // values, and bodies past the listed entries keep their starting positions and velocities.
  OrbitalSystem system;
  // Unlike apply_checkpoint, a surplus entry here is fatal; six positions fail even though they
  // decode.
  OSTREL_ASSERT(checkpoint->position_meters.size() <= system.bodies.size() &&
                    checkpoint->velocity_mps.size() <= system.bodies.size(),
                "checkpoint text lists more entries than there are bodies");
  for (size_t i = 0; i < checkpoint->position_meters.size(); ++i) system.bodies[i].position = checkpoint->position_meters[i];
  for (size_t i = 0; i < checkpoint->velocity_mps.size(); ++i) system.bodies[i].velocity = checkpoint->velocity_mps[i];
  system.step_count = checkpoint->step;
  system.date = checkpoint->date;
  return system;
}

OrbitalSystem OrbitalSystem::from_builtin_checkpoint() { return from_checkpoint_text(kBuiltinCheckpoint); }

// No value is judged here; the validation tests apply a checkpoint only after validate succeeds.
void OrbitalSystem::apply_checkpoint(const AlbednaCheckpointData& checkpoint) {
  // Entries without a body to receive them are ignored.
  for (size_t i = 0; i < checkpoint.position_meters.size() && i < bodies.size(); ++i) {
    bodies[i].position = checkpoint.position_meters[i];
  }
  for (size_t i = 0; i < checkpoint.velocity_mps.size() && i < bodies.size(); ++i) {
    bodies[i].velocity = checkpoint.velocity_mps[i];
  }
  date = checkpoint.date;
  step_count = checkpoint.step;
}

const CelestialBody& OrbitalSystem::body(size_t index) const {
  OSTREL_ASSERT(index < bodies.size(), "body index out of range");
  return bodies[index];
}

// Returns the lowest index whose position or velocity has a NaN or infinite component, checking
// each body's position before its velocity.
std::optional<size_t> OrbitalSystem::non_finite_body() const {
  auto finite = [](const Vec3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
  for (size_t i = 0; i < bodies.size(); ++i) {
    if (!finite(bodies[i].position.coords) || !finite(bodies[i].velocity)) return i;
  }
  return std::nullopt;
}

}  // namespace ostrel_orbit
