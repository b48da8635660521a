/*
 * Pins the built-in checkpoint to explicit value tables, its byte count and its text, and checks
 * the record codec on truncated, extended and unusual input. Further tests show apply_checkpoint
 * matching entries to bodies by index, validate refusing whole checkpoints whose values would
 * break stepping or the clock, and base64_decode accepting only standard padded text. fatal_of
 * runs a lambda and yields a report when a fatal assertion fires inside it, so fatal paths are
 * tested without ending the run.
 */
#include "ostrel/orbit/checkpoint.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include "ostrel/orbit/system.hpp"
#include "test_support.hpp"

namespace ostrel_orbit {
namespace {

using ostrel_math::Point3d;
using ostrel_math::Vec3d;
using testing::base64_encode;
using testing::fatal_of;

// The built-in starting state, value by value.
AlbednaCheckpointData builtin_values() {
  // Every digit matters: the tests compare these doubles with exact equality against the decoded
  // built-in text.
  AlbednaCheckpointData c;
  c.position_meters = {
      Point3d(157967725987.26978, 3453295.3075141087, 1355556118742.98),
      Point3d(-86103795857.11655, 1534178.5864139695, 629497479394.794),
      Point3d(-80764151832.82709, 8463018990.5557785, 677772061807.4778),
      Point3d(-89214118824.64305, 1574068.0535683336, 617983315059.3748),
      Point3d(-154127995771.9186, -1983512404.840617, 657575149843.4257),
  };
  c.velocity_mps = {
      Vec3d{-2890.4793539837797, 0.01040265315315705, 4022.481455704051},
      Vec3d{15864.489458625823, -0.0019884144953396044, -2577.0056916940202},
      Vec3d{-14871.063369100053, -630.4714814056431, 2508.958131640213},
      Vec3d{75252.32611571423, -1.9912368054159137, -16693.192338305904},
      Vec3d{2242.0265361485644, -4308.140329497087, -23101.161118988453},
  };
  c.step = 13793687;
  c.date = AlbednaDate{251, 15, 16.133219f};
  return c;
}

std::vector<uint8_t> encode(const AlbednaCheckpointData& c) {
  ostrel::Writer w;
  c.encode(w);
  return std::move(w).take();
}

std::vector<uint8_t> builtin_bytes() { return *base64_decode(kBuiltinCheckpoint); }

TEST(BuiltinCheckpoint, DecodesToTheValueTables) {
  const std::vector<uint8_t> bytes = builtin_bytes();
  // A record is 34 bytes with both lists empty plus 24 per vector, so five positions and five
  // velocities give 34 + 10·24 = 274. Since 274 = 91·3 + 1, the bytes become 92 four-character
  // groups, 368 characters, with the last group padded by two '='.
  ASSERT_EQ(bytes.size(), 274u);
  ASSERT_EQ(std::string(kBuiltinCheckpoint).size(), 368u);
  auto c = AlbednaCheckpointData::decode(bytes);
  ASSERT_TRUE(c.ok()) << c.error().display();
  EXPECT_EQ(c->step, 13793687u);
  EXPECT_EQ(c->date, (AlbednaDate{251, 15, 16.133219f}));
  // floor(16.133219) = 16, and 0.133219 · 512 ≈ 68.2 floors to 68.
  EXPECT_EQ(c->date.to_text(), "÷251 ‡15 ¤16 o68");
  EXPECT_EQ(*c, builtin_values());
}

TEST(BuiltinCheckpoint, EncodingTheTablesReproducesTheText) {
  const std::vector<uint8_t> bytes = encode(builtin_values());
  EXPECT_EQ(bytes.size(), 274u);
  // Both directions are exact: encoding the tables yields the very same text, not just an equal
  // decoded value.
  EXPECT_EQ(base64_encode(bytes), kBuiltinCheckpoint);
}

TEST(BuiltinCheckpoint, BuildsTheStartingSystem) {
  const OrbitalSystem s = OrbitalSystem::from_builtin_checkpoint();
  const AlbednaCheckpointData c = builtin_values();
  ASSERT_EQ(s.bodies.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(s.bodies[i].position, c.position_meters[i]) << i;
    EXPECT_EQ(s.bodies[i].velocity, c.velocity_mps[i]) << i;
  }
  EXPECT_EQ(s.step_count, 13793687u);
  EXPECT_EQ(s.date, c.date);
  // Everything else keeps the constructor's values.
  const OrbitalSystem fresh;
  // Masses, epoch and time rate are not in the checkpoint and must match a default-constructed
  // system.
  EXPECT_EQ(s.bodies[0].mass, fresh.bodies[0].mass);
  EXPECT_EQ(s.epoch, fresh.epoch);
  EXPECT_EQ(s.time_rate, fresh.time_rate);
}

TEST(CheckpointDecode, ShortRecordFails) {
  std::vector<uint8_t> bytes = builtin_bytes();
  // One byte short is enough to fail, with the reader's short-buffer message.
  bytes.pop_back();
  auto c = AlbednaCheckpointData::decode(bytes);
  ASSERT_FALSE(c.ok());
  EXPECT_NE(c.error().display().find("failed to fill whole buffer"), std::string::npos) << c.error().display();
}

TEST(CheckpointDecode, EveryPrefixFailsAndTrailingBytesAreIgnored) {
  const std::vector<uint8_t> bytes = builtin_bytes();
  // n runs over every strict prefix, the empty one included.
  for (size_t n = 0; n < bytes.size(); ++n) {
    auto c = AlbednaCheckpointData::decode(std::span<const uint8_t>(bytes.data(), n));
    EXPECT_FALSE(c.ok()) << n;
  }
  std::vector<uint8_t> longer = bytes;
  longer.insert(longer.end(), {1, 2, 3, 4, 5});
  ostrel::Reader r(longer);
  // Decoding from a Reader stops at the end of the record, so the five extra bytes stay unread.
  auto c = AlbednaCheckpointData::decode(r);
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(*c, builtin_values());
  EXPECT_EQ(r.remaining(), 5u);
}

TEST(CheckpointDecode, HugeCountWithoutDataFailsCheaply) {
  ostrel::Writer w;
  // With only a count of 2^64 − 1 and no entries behind it, decode must report the short buffer.
  w.u64(std::numeric_limits<uint64_t>::max());
  auto c = AlbednaCheckpointData::decode(w.data());
  ASSERT_FALSE(c.ok());
  EXPECT_NE(c.error().display().find("failed to fill whole buffer"), std::string::npos);
}

TEST(CheckpointDecode, AcceptsAnyBitsAndListLengths) {
  AlbednaCheckpointData c;
  c.position_meters = {Point3d(std::nan(""), -std::numeric_limits<double>::infinity(), -0.0)};
  c.velocity_mps = {};
  c.step = std::numeric_limits<uint64_t>::max();
  c.date = AlbednaDate{std::numeric_limits<uint32_t>::max(), 65535, std::numeric_limits<float>::infinity()};
  const std::vector<uint8_t> bytes = encode(c);
  // Decoding judges no values: NaN, −infinity, −0.0, the largest step and an infinite turn come
  // back bit for bit, and one position with no velocities takes 34 + 24 bytes.
  EXPECT_EQ(bytes.size(), 34u + 24u);
  auto d = AlbednaCheckpointData::decode(bytes);
  ASSERT_TRUE(d.ok());
  EXPECT_TRUE(std::isnan(d->position_meters[0].x()));
  EXPECT_EQ(d->position_meters[0].y(), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::signbit(d->position_meters[0].z()));
  EXPECT_EQ(d->step, c.step);
  EXPECT_EQ(d->date, c.date);
}

TEST(CheckpointDebugText, StructForm) {
  AlbednaCheckpointData c;
  c.position_meters = {Point3d(1.0, -2.5, 0.1)};
  c.velocity_mps = {Vec3d{3.0, 0.0, -0.0}, Vec3d{1e-5, 1e20, 4.5}};
  c.step = 7;
  // A default AlbednaDate prints as year 250, lap 0, turn 0.0.
  c.date = AlbednaDate{};
  // Doubles print in plain decimal with at least one fractional digit: 1e-5 as 0.00001 and 1e20
  // with all its zeros, while -0.0 keeps its sign.
  EXPECT_EQ(c.debug_text(),
            "AlbednaCheckpointData { position_meters: [Point3(Vec3 { x: 1.0, y: -2.5, z: 0.1 })], "
            "velocity_mps: [Vec3 { x: 3.0, y: 0.0, z: -0.0 }, Vec3 { x: 0.00001, y: 100000000000000000000.0, z: 4.5 }], "
            "step: 7, date: AlbednaDate { year: 250, lap: 0, turn: 0.0 } }");
  EXPECT_EQ(AlbednaCheckpointData{}.debug_text(),
            "AlbednaCheckpointData { position_meters: [], velocity_mps: [], step: 0, "
            "date: AlbednaDate { year: 250, lap: 0, turn: 0.0 } }");
}

TEST(CheckpointDebugText, BuiltinCheckpoint) {
  EXPECT_EQ(builtin_values().debug_text(),
            "AlbednaCheckpointData { position_meters: ["
            "Point3(Vec3 { x: 157967725987.26978, y: 3453295.3075141087, z: 1355556118742.98 }), "
            "Point3(Vec3 { x: -86103795857.11655, y: 1534178.5864139695, z: 629497479394.794 }), "
            "Point3(Vec3 { x: -80764151832.82709, y: 8463018990.5557785, z: 677772061807.4778 }), "
            "Point3(Vec3 { x: -89214118824.64305, y: 1574068.0535683336, z: 617983315059.3748 }), "
            "Point3(Vec3 { x: -154127995771.9186, y: -1983512404.840617, z: 657575149843.4257 })], "
            "velocity_mps: ["
            "Vec3 { x: -2890.4793539837797, y: 0.01040265315315705, z: 4022.481455704051 }, "
            "Vec3 { x: 15864.489458625823, y: -0.0019884144953396044, z: -2577.0056916940202 }, "
            "Vec3 { x: -14871.063369100053, y: -630.4714814056431, z: 2508.958131640213 }, "
            "Vec3 { x: 75252.32611571423, y: -1.9912368054159137, z: -16693.192338305904 }, "
            "Vec3 { x: 2242.0265361485644, y: -4308.140329497087, z: -23101.161118988453 }], "
            "step: 13793687, date: AlbednaDate { year: 251, lap: 15, turn: 16.133219 } }");
}

TEST(ApplyCheckpoint, EmptyListsChangeOnlyStepAndDate) {
  OrbitalSystem s = OrbitalSystem::from_builtin_checkpoint();
  const OrbitalSystem before = s;
  AlbednaCheckpointData c;
  c.step = 42;
  c.date = AlbednaDate{300, 2, 1.5f};
  // Empty lists leave only the fixed 34 bytes.
  EXPECT_EQ(encode(c).size(), 34u);
  s.apply_checkpoint(c);
  EXPECT_EQ(s.step_count, 42u);
  EXPECT_EQ(s.date, c.date);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(s.bodies[i].position, before.bodies[i].position);
    EXPECT_EQ(s.bodies[i].velocity, before.bodies[i].velocity);
  }
}

TEST(ApplyCheckpoint, ListsApplyByIndexAndSurplusIsIgnored) {
  OrbitalSystem s;
  const OrbitalSystem before = s;
  AlbednaCheckpointData c;
  for (int i = 0; i < 3; ++i) c.position_meters.push_back(Point3d(i, i, i));
  for (int i = 0; i < 7; ++i) c.velocity_mps.push_back(Vec3d{double(i), 1, 2});
  c.step = 5;
  s.apply_checkpoint(c);
  ASSERT_EQ(s.bodies.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    // Three positions replace bodies 0 to 2 while bodies 3 and 4 keep theirs; of seven velocities
    // the first five are applied and the last two are dropped without error.
    EXPECT_EQ(s.bodies[i].position, i < 3 ? Point3d(double(i), double(i), double(i)) : before.bodies[i].position);
    EXPECT_EQ(s.bodies[i].velocity, (Vec3d{double(i), 1, 2}));
  }
}

TEST(ApplyCheckpoint, LowerStepIsTakenAsItComes) {
  OrbitalSystem s = OrbitalSystem::from_builtin_checkpoint();
  AlbednaCheckpointData c = builtin_values();
  c.step = 10;
  s.apply_checkpoint(c);
  EXPECT_EQ(s.step_count, 10u);
  s.set_time_source(testing::fixed_clock(s.epoch + std::chrono::milliseconds(500 * 12)));
  // Trace, with steps due every 500 ms as this test assumes: steps 10 and 11 were due at 5000 and
  // 5500 ms, before now, so they run. Step 12 is due at exactly 6000 ms, so catch_up stops and
  // waits 0 ns / 10^6 + 1 = 1 ms. A lowered step count is therefore replayed, not rejected.
  EXPECT_EQ(s.catch_up(), 1);
  EXPECT_EQ(s.step_count, 12u);
}

// number is the first index or value the error reports, and other is the second body of a
// coincident pair, left 0 for every other kind.
struct InvalidCase {
  const char* name;
  void (*spoil)(AlbednaCheckpointData&);
  CheckpointError::Kind kind;
  uint64_t number;
  uint64_t other = 0;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class CheckpointValidation : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(CheckpointValidation, RefusesWholeCheckpointAndNothingFatalFollows) {
  const auto& tc = GetParam();
  AlbednaCheckpointData c = builtin_values();
  tc.spoil(c);
  // The refusal also holds after a trip over the wire.
  auto decoded = AlbednaCheckpointData::decode(encode(c));
  ASSERT_TRUE(decoded.ok());
  OrbitalSystem s = testing::system_at(utc_time(2026, 12, 14, 10, 0, 0));
  const OrbitalSystem before = s;
  // Fatal assertions inside validate, or in the calls that follow, become a report that is checked
  // after the lambda.
  auto report = fatal_of([&] {
    auto v = decoded->validate(s);
    ASSERT_FALSE(v.ok());
    EXPECT_EQ(v.error().kind(), tc.kind);
    EXPECT_EQ(v.error().number(), tc.number);
    EXPECT_EQ(v.error().other(), tc.other);
    EXPECT_FALSE(v.error().display().empty());
    // v is never ok here, so the system must still hold its previous state below.
    if (v.ok()) s.apply_checkpoint(*decoded);
    for (size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(s.bodies[i].position, before.bodies[i].position);
      EXPECT_EQ(s.bodies[i].velocity, before.bodies[i].velocity);
    }
    EXPECT_EQ(s.step_count, before.step_count);
    EXPECT_EQ(s.date, before.date);
    // The system keeps running on its old state.
    (void)s.catch_up();
    (void)s.sky_position(0);
    (void)s.visible_fraction(1);
    (void)s.light_color(0);
    (void)s.date.to_text();
  });
  // The message is streamed only when the expectation fails, which is exactly when a report
  // exists.
  EXPECT_FALSE(report.has_value()) << report->message;
  for (const CelestialBody& b : s.bodies) {
    EXPECT_TRUE(std::isfinite(b.position.x()) && std::isfinite(b.position.y()) && std::isfinite(b.position.z()));
  }
}

// The step cases follow due_time. 2^64 − 1 and 2^63 exceed the signed range. 30000 ms × 2^50 ≈
// 3.4·10^19 overflows the i64 product. 2·10^10 steps of 500 ms are 10^19 ns, past the largest i64
// of about 9.22·10^18. Coincident pairs report the lowest pair, so five bodies at the origin
// report (0, 1).
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckpointValidation,
    ::testing::Values(
        InvalidCase{"nan_position", [](AlbednaCheckpointData& c) { c.position_meters[2] = Point3d(0, kNaN, 0); },
                    CheckpointError::Kind::NonFinitePosition, 2},
        InvalidCase{"infinite_position", [](AlbednaCheckpointData& c) { c.position_meters[0] = Point3d(-kInf, 0, 0); },
                    CheckpointError::Kind::NonFinitePosition, 0},
        InvalidCase{"nan_velocity", [](AlbednaCheckpointData& c) { c.velocity_mps[4].z = kNaN; },
                    CheckpointError::Kind::NonFiniteVelocity, 4},
        InvalidCase{"infinite_velocity", [](AlbednaCheckpointData& c) { c.velocity_mps[1].x = kInf; },
                    CheckpointError::Kind::NonFiniteVelocity, 1},
        InvalidCase{"nan_turn", [](AlbednaCheckpointData& c) { c.date.turn = std::nanf(""); },
                    CheckpointError::Kind::NonFiniteTurn, 0},
        InvalidCase{"infinite_turn",
                    [](AlbednaCheckpointData& c) { c.date.turn = -std::numeric_limits<float>::infinity(); },
                    CheckpointError::Kind::NonFiniteTurn, 0},
        InvalidCase{"max_step", [](AlbednaCheckpointData& c) { c.step = std::numeric_limits<uint64_t>::max(); },
                    CheckpointError::Kind::StepOutOfRange, std::numeric_limits<uint64_t>::max()},
        InvalidCase{"step_past_signed_range", [](AlbednaCheckpointData& c) { c.step = uint64_t{1} << 63; },
                    CheckpointError::Kind::StepOutOfRange, uint64_t{1} << 63},
        InvalidCase{"step_overflowing_product", [](AlbednaCheckpointData& c) { c.step = uint64_t{1} << 50; },
                    CheckpointError::Kind::StepOutOfRange, uint64_t{1} << 50},
        InvalidCase{"step_past_clock_range", [](AlbednaCheckpointData& c) { c.step = uint64_t{20000000000}; },
                    CheckpointError::Kind::StepOutOfRange, uint64_t{20000000000}},
        // Two bodies at one place: the next step would divide by a zero
        // distance and turn every body into NaN.
        InvalidCase{"two_bodies_at_one_position",
                    [](AlbednaCheckpointData& c) { c.position_meters[3] = c.position_meters[1]; },
                    CheckpointError::Kind::CoincidentBodies, 1, 3},
        InvalidCase{"all_bodies_at_the_origin",
                    [](AlbednaCheckpointData& c) { c.position_meters.assign(5, Point3d(0, 0, 0)); },
                    CheckpointError::Kind::CoincidentBodies, 0, 1},
        // So close that the distance cubed is zero in double precision.
        InvalidCase{"bodies_closer_than_the_step_resolves",
                    [](AlbednaCheckpointData& c) {
                      // A distance of 1e-120 cubes to 1e-360, which underflows to 0, so this pair
                      // counts as coincident.
                      c.position_meters[2] = Point3d(0, 0, 0);
                      c.position_meters[4] = Point3d(0, 1e-120, 0);
                    },
                    CheckpointError::Kind::CoincidentBodies, 2, 4},
        // A short list moves body 0 onto body 4, which keeps its place.
        InvalidCase{"listed_body_onto_an_unlisted_one",
                    [](AlbednaCheckpointData& c) { c.position_meters = {c.position_meters[4]}; },
                    CheckpointError::Kind::CoincidentBodies, 0, 4},
        // Finite, but one step from them leaves the finite range: the
        // position overflows ...
        InvalidCase{"velocity_near_the_largest_double",
                    [](AlbednaCheckpointData& c) { c.velocity_mps[0] = Vec3d{1e308, 0, 0}; },
                    CheckpointError::Kind::NonFiniteStep, 0},
        InvalidCase{"velocity_applied_to_a_position_kept",
                    [](AlbednaCheckpointData& c) {
                      // With no positions listed every body keeps its place, and a 30 s step moves
                      // body 3 by 30 × −1.7e308, past the largest double.
                      c.position_meters.clear();
                      c.velocity_mps = {c.velocity_mps[0], c.velocity_mps[1], c.velocity_mps[2],
                                        Vec3d{0, 0, -1.7e308}};
                    },
                    CheckpointError::Kind::NonFiniteStep, 3},
        // ... the distance between two bodies overflows (and the pull is
        // zero times infinity) ...
        InvalidCase{"positions_at_plus_and_minus_1e308",
                    [](AlbednaCheckpointData& c) {
                      // Body 0 is the first body to turn NaN, so it is the reported index.
                      c.position_meters[0] = Point3d(1e308, 1e308, 1e308);
                      c.position_meters[1] = Point3d(-1e308, -1e308, -1e308);
                    },
                    CheckpointError::Kind::NonFiniteStep, 0},
        // ... or two bodies stand so close that the pull is infinite.
        InvalidCase{"bodies_close_enough_for_an_infinite_pull",
                    [](AlbednaCheckpointData& c) {
                      c.position_meters[2] = Point3d(0, 0, 0);
                      // 1e-104 cubes to about 1e-312, which is subnormal but not zero, so body 4's
                      // mass times G divided by it exceeds the double range and body 2's velocity
                      // becomes infinite.
                      c.position_meters[4] = Point3d(0, 1e-104, 0);
                    },
                    CheckpointError::Kind::NonFiniteStep, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckpointValidation, AcceptsSoundCheckpoints) {
  const OrbitalSystem s = testing::system_at(utc_time(2026, 12, 14, 10, 0, 0));
  EXPECT_TRUE(builtin_values().validate(s).ok());
  AlbednaCheckpointData c = builtin_values();
  // Entries beyond the five bodies are never applied, so they are not judged.
  c.position_meters.push_back(Point3d(kNaN, kNaN, kNaN));
  c.position_meters.push_back(c.position_meters[0]);
  c.velocity_mps.push_back(Vec3d{kInf, 0, 0});
  c.step = 0;
  EXPECT_TRUE(c.validate(s).ok());
  // The last step whose due time still exists (before the year 2262).
  c.step = 15000000000;
  EXPECT_TRUE(c.validate(s).ok());
  // Bodies may swap places, and come close without meeting.
  c = builtin_values();
  std::swap(c.position_meters[0], c.position_meters[1]);
  // One metre apart is far from the underflow, so no pair coincides.
  c.position_meters[3] = Point3d(c.position_meters[2].coords + Vec3d{0, 0, 1.0});
  EXPECT_TRUE(c.validate(s).ok());
  // Two bodies of one name never pull on each other, so sharing a place is harmless.
  OrbitalSystem twins = s;
  // integrate skips any pair with equal names, so this zero distance is never divided by.
  twins.bodies[4].name = twins.bodies[3].name;
  c = builtin_values();
  c.position_meters[4] = c.position_meters[3];
  EXPECT_TRUE(c.validate(twins).ok());
}

TEST(CheckpointValidation, TwoBodiesAtOnePlaceWouldTurnTheSystemIntoNaN) {
  // What the refusal prevents: the two bodies are NaN after one step, and
  // every body after the next.
  OrbitalSystem s = testing::system_at(utc_time(2026, 12, 14, 10, 0, 0));
  AlbednaCheckpointData c = builtin_values();
  c.position_meters[3] = c.position_meters[1];
  s.apply_checkpoint(c);
  // Bodies 1 and 3 see d = 0, so k is infinite and d·k = 0·∞ = NaN; on the next step every body
  // reads their NaN positions.
  s.integrate();
  EXPECT_TRUE(std::isnan(s.bodies[1].position.x()) && std::isnan(s.bodies[3].position.x()));
  s.integrate();
  for (const CelestialBody& b : s.bodies) EXPECT_TRUE(std::isnan(b.position.x())) << b.name;
}

struct Base64Case {
  const char* text;
  std::optional<std::vector<uint8_t>> bytes;
};

class Base64Decode : public ::testing::TestWithParam<Base64Case> {};

// The decoder takes only the standard alphabet with '=' padding to whole four-character groups.
// '+' is 62 and '/' is 63, so '+/+/' packs 111110 111111 111110 111111 into 0xfb 0xff 0xbf.
TEST_P(Base64Decode, StandardPaddedAlphabet) { EXPECT_EQ(base64_decode(GetParam().text), GetParam().bytes); }

// In 'Zh==' the second character leaves the low bits 0001 after the first byte, and they must be
// zero, as they are in 'Zg=='.
INSTANTIATE_TEST_SUITE_P(
    Cases, Base64Decode,
    ::testing::Values(Base64Case{"", std::vector<uint8_t>{}}, Base64Case{"Zg==", std::vector<uint8_t>{'f'}},
                      Base64Case{"Zm8=", std::vector<uint8_t>{'f', 'o'}},
                      Base64Case{"Zm9v", std::vector<uint8_t>{'f', 'o', 'o'}},
                      Base64Case{"Zm9vYg==", std::vector<uint8_t>{'f', 'o', 'o', 'b'}},
                      Base64Case{"+/+/", std::vector<uint8_t>{0xfb, 0xff, 0xbf}},
                      Base64Case{"Zg", std::nullopt},         // unpadded
                      Base64Case{"Zg=a", std::nullopt},       // data after padding
                      Base64Case{"Z===", std::nullopt},       // too much padding
                      Base64Case{"Zh==", std::nullopt},       // stray bits in the last sextet
                      Base64Case{"Zg==Zg==", std::nullopt},   // padding in the middle
                      Base64Case{"Zm9-", std::nullopt},       // URL alphabet
                      Base64Case{"Zm9v\n", std::nullopt}));  // line break

TEST(CheckpointText, BadTextIsFatal) {
  auto report = fatal_of([] { (void)OrbitalSystem::from_checkpoint_text("not base 64!"); });
  EXPECT_TRUE(report.has_value());
  AlbednaCheckpointData c = builtin_values();
  // A sixth position decodes but exceeds the five bodies, which from_checkpoint_text treats as
  // fatal.
  c.position_meters.push_back(Point3d(0, 0, 0));
  const std::string text = base64_encode(encode(c));
  report = fatal_of([&] { (void)OrbitalSystem::from_checkpoint_text(text); });
  EXPECT_TRUE(report.has_value());
}

}  // namespace
}  // namespace ostrel_orbit
