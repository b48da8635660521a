// The star field's device-free parts: the star file reader, the two sky
// rotations and the pixelation constant.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "ostrel/base/fdio.hpp"
#include "ostrel/client/plugins/star_vertices.hpp"
#include "ostrel/client/plugins/stars.hpp"
#include "ostrel/client/plugins/stars_uniforms.hpp"
#include "ostrel/orbit/time.hpp"
#include "state/state_test_support.hpp"

namespace ostrel_client {
namespace {

using ostrel_math::Mat4d;
using ostrel_math::Mat4f;
using ostrel_math::Quatd;
using ostrel_math::Vec3d;

// --- star file ---

std::vector<uint8_t> star_file(uint64_t count, size_t records, size_t trailing = 0) {
  // Lays out an 8-byte count in host byte order, then `records` records of six floats (24 bytes
  // each), then `trailing` filler bytes of 0xAB. The count and the number of records are set
  // independently, so a file can claim more or fewer stars than it holds.
  std::vector<uint8_t> f(8);
  std::memcpy(f.data(), &count, 8);
  for (size_t i = 0; i < records; ++i) {
    for (int k = 0; k < 6; ++k) {
      // Float k of record i is i + 0.125 × k, which is exact in binary, so the reads can be
      // compared with EXPECT_EQ.
      const float v = static_cast<float>(i) + 0.125f * static_cast<float>(k);
      uint8_t b[4];
      std::memcpy(b, &v, 4);
      f.insert(f.end(), b, b + 4);
    }
  }
  f.insert(f.end(), trailing, 0xAB);
  return f;
}

// ByteReadError is a variant whose alternatives each supply display(), so the visitor yields
// whichever message is held.
std::string error_text(const ByteReadError& e) {
  return std::visit([](const auto& x) { return x.display(); }, e);
}

TEST(StarFile, DecodesWholeRecordsAndReportsShortData) {
  // Every failing case, whether the data ends early or the count is too large for the file, gives
  // this one message.
  const std::string kEof = "io error: failed to fill whole buffer";
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t stars;  // expected star count, or
    bool fails;    // the end-of-data error
  } cases[] = {
      {"three stars, exactly 8 + 72 bytes", star_file(3, 3), 3, false},
      {"trailing bytes are not read", star_file(2, 2, 23), 2, false},
      {"a whole extra record is not read either", star_file(1, 2), 1, false},
      {"no stars", star_file(0, 0), 0, false},
      {"empty file", {}, 0, true},
      {"seven bytes of count", std::vector<uint8_t>(7, 0), 0, true},
      {"one byte short of the last record", [] { auto f = star_file(2, 2); f.pop_back(); return f; }(), 0, true},
      {"count beyond the records", star_file(3, 2), 0, true},
      {"count of 2^60 in a 32-byte file", star_file(uint64_t{1} << 60, 1), 0, true},
      {"count of 2^64 - 1", star_file(~uint64_t{0}, 0), 0, true},
  };
  for (const Case& c : cases) {
    MemoryInput in(c.bytes);
    auto r = read_star_vertices(in);
    if (c.fails) {
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(error_text(r.error()), kEof) << c.name;
      // Short data is reported as the SerializationError alternative.
      EXPECT_TRUE(std::holds_alternative<ostrel::SerializationError>(r.error())) << c.name;
    } else {
      ASSERT_TRUE(r.ok()) << c.name << ": " << error_text(r.error());
      ASSERT_EQ(r->size(), c.stars) << c.name;
      for (size_t i = 0; i < c.stars; ++i) {
        const float base = static_cast<float>(i);
        // The first three floats of record i are location0 and the next three are location1.
        EXPECT_EQ((*r)[i].location0, (std::array<float, 3>{base, base + 0.125f, base + 0.25f})) << c.name;
        EXPECT_EQ((*r)[i].location1, (std::array<float, 3>{base + 0.375f, base + 0.5f, base + 0.625f})) << c.name;
      }
    }
  }
}

// The generated catalogue must hold more than 1000 stars, with a size of exactly 8 + 24 × count
// (nothing after the records) and every location0 a unit direction within 1e-5.
TEST(StarFile, ReadsTheGeneratedCatalogueFromItsFile) {
  const auto path = testing_support::generated_assets() / "meshes" / "star" / "star_vertices.bin";
  auto fd = ostrel::open_read(path);
  ASSERT_TRUE(fd.ok()) << path;
  FdInput in(fd->get());
  auto r = read_star_vertices(in);
  ASSERT_TRUE(r.ok()) << error_text(r.error());
  ASSERT_GT(r->size(), 1000u);
  EXPECT_EQ(std::filesystem::file_size(path), 8 + 24 * r->size());
  for (const StarVertex& s : *r) {
    const auto& d = s.location0;
    EXPECT_NEAR(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], 1.0f, 1e-5f);
  }
}

TEST(StarFile, ThePluginsReaderGivesTheClientsErrorKinds) {
  testing_support::ScratchDir dir("stars");
  // Three trailing bytes follow two whole records, and the plug-in's reader still returns two
  // stars.
  dir.write("good.bin", star_file(2, 2, 3));
  dir.write("short.bin", star_file(3, 2));
  dir.write("huge.bin", star_file(uint64_t{1} << 60, 1));

  auto good = StarsPlugin::read_star_file(dir.path() / "good.bin");
  ASSERT_TRUE(good.ok()) << good.error().display();
  EXPECT_EQ(good->size(), 2u);

  // A count past the records and a count of 2^60 both map to the Serialization kind and keep the
  // reader's text.
  for (const char* name : {"short.bin", "huge.bin"}) {
    auto r = StarsPlugin::read_star_file(dir.path() / name);
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_EQ(r.error().kind().tag(), ClientErrorKind::Tag::Serialization) << name;
    EXPECT_EQ(r.error().display(), "io error: failed to fill whole buffer") << name;
  }

  // A missing file: the system's text, without the path.
  auto missing = StarsPlugin::read_star_file(dir.path() / "missing.bin");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind().tag(), ClientErrorKind::Tag::Io);
  // The message for a missing file must not contain the file name.
  EXPECT_EQ(missing.error().display().find("missing.bin"), std::string::npos) << missing.error().display();

  // A read that fails (a directory) is Io as well.
  auto directory = StarsPlugin::read_star_file(dir.path());
  ASSERT_FALSE(directory.ok());
  EXPECT_EQ(directory.error().kind().tag(), ClientErrorKind::Tag::Io);
}

// --- rotations ---

Mat4d rotation(const Quatd& q) { return Mat4d::from_quat(q); }

// Accepts only a rigid rotation: m[15] is 1, the translation (m[12..14]) and the bottom row (m[3],
// m[7], m[11]) are zero, and the columns of the upper 3×3 are unit length and mutually orthogonal
// within 1e-6.
void expect_rotation(const Mat4f& m, const char* what) {
  EXPECT_EQ(m.m[15], 1.0f) << what;
  for (int i : {3, 7, 11, 12, 13, 14}) EXPECT_EQ(m.m[i], 0.0f) << what << " element " << i;
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) {
      float dot = 0;
      for (int r = 0; r < 3; ++r) dot += m.at(r, a) * m.at(r, b);
      EXPECT_NEAR(dot, a == b ? 1.0f : 0.0f, 1e-6f) << what << " columns " << a << ", " << b;
    }
  }
}

TEST(StarsRotations, IdentitySkyGivesTheFixedOrientations) {
  // With the identity sky, the stars take orientation A alone and the galaxy takes the product A ×
  // B.
  const StarsUniforms u = stars::uniforms_for(Quatd::identity());
  EXPECT_EQ(u.stars_rotation, rotation(stars::orientation_a()).to_f32());
  EXPECT_EQ(u.galaxy_rotation, rotation(Quatd::product(stars::orientation_a(), stars::orientation_b())).to_f32());
  expect_rotation(u.stars_rotation, "stars");
  expect_rotation(u.galaxy_rotation, "galaxy");
  // A turns about 46.8 degrees and B a further 3.8 degrees: the trace of a
  // rotation by t is 1 + 2 cos t.
  const auto angle = [](const Mat4f& m) {
    // Inverts the trace formula: a trace of 1 + 2 cos 46.8° ≈ 2.369 gives back 46.8 degrees,
    // summed in double before the acos.
    return std::acos((double(m.m[0]) + m.m[5] + m.m[10] - 1.0) / 2.0) * 180.0 / 3.141592653589793;
  };
  EXPECT_NEAR(angle(u.stars_rotation), 46.8, 0.05);
  const Mat4d b = rotation(stars::orientation_b());
  EXPECT_NEAR(std::acos((b.m[0] + b.m[5] + b.m[10] - 1.0) / 2.0) * 180.0 / 3.141592653589793, 3.8, 0.05);
}

TEST(StarsRotations, AQuarterTurnOfTheSkyTurnsBothMatrices) {
  // A quarter turn about +y takes +x to -z. The catalogue direction that A
  // alone takes onto +x (the first row of A's matrix) must end at -z.
  const Quatd quarter = Quatd::from_axis_angle({0.0, 1.0, 0.0}, 1.5707963267948966);
  const StarsUniforms u = stars::uniforms_for(quarter);
  expect_rotation(u.stars_rotation, "stars");
  expect_rotation(u.galaxy_rotation, "galaxy");
  const Mat4d a = rotation(stars::orientation_a());
  // For a rotation matrix, the first row is the direction the rotation carries onto +x.
  const Vec3d v{a.at(0, 0), a.at(0, 1), a.at(0, 2)};
  const Mat4f& s = u.stars_rotation;
  for (int r = 0; r < 3; ++r) {
    // Applies the stars matrix to v; a result of (0, 0, -1) shows the sky's quarter turn acting
    // after A.
    const double turned = s.at(r, 0) * v.x + s.at(r, 1) * v.y + s.at(r, 2) * v.z;
    EXPECT_NEAR(turned, r == 2 ? -1.0 : 0.0, 1e-6) << r;
  }
  // Likewise for the galaxy with A x B.
  const Mat4d ab = rotation(Quatd::product(stars::orientation_a(), stars::orientation_b()));
  const Mat4f& g = u.galaxy_rotation;
  for (int r = 0; r < 3; ++r) {
    const double turned = g.at(r, 0) * ab.at(0, 0) + g.at(r, 1) * ab.at(0, 1) + g.at(r, 2) * ab.at(0, 2);
    EXPECT_NEAR(turned, r == 2 ? -1.0 : 0.0, 1e-6) << r;
  }
  // The galaxy matrix is the same matrix in double precision.
  EXPECT_EQ(stars::galaxy_rotation_for(quarter).to_f32(), u.galaxy_rotation);
}

TEST(StarsRotations, FollowTheHomeWorldsSpinThroughTheOrbitClock) {
  auto system = ostrel_orbit::OrbitalSystem::from_builtin_checkpoint();
  const auto t0 = ostrel_orbit::utc_time(2024, 3, 1, 20, 0, 0);
  system.set_time_source([t0] { return t0; });
  // uniforms_of reads the system's current sky orientation, so it must match uniforms_for on that
  // orientation.
  const StarsUniforms at_t0 = stars::uniforms_of(system);
  EXPECT_EQ(at_t0.stars_rotation, stars::uniforms_for(system.sky_orientation()).stars_rotation);
  EXPECT_EQ(at_t0.galaxy_rotation, stars::galaxy_rotation_for(system.sky_orientation()).to_f32());
  // galaxy_matrix gives the double-precision matrix before narrowing.
  EXPECT_EQ(StarsPlugin::galaxy_matrix(system), stars::galaxy_rotation_for(system.sky_orientation()));
  // A minute later the sky has turned.
  system.set_time_source([t0] { return t0 + std::chrono::minutes(1); });
  EXPECT_NE(stars::uniforms_of(system).stars_rotation, at_t0.stars_rotation);
  // The per-frame write: the same block, through the shared lock.
  system.set_time_source([t0] { return t0; });
  // The SkyState is built from the same system at t0, so write_uniforms, reading through the lock,
  // must reproduce at_t0.
  const Locked<SkyState> orbit("State::orbit", SkyState{system, false, ForceExposure::None});
  std::byte mapped[sizeof(StarsUniforms)]{};
  stars::write_uniforms(orbit, mapped);
  StarsUniforms block;
  // Copies the bytes out instead of reading the buffer as a StarsUniforms in place.
  std::memcpy(&block, mapped, sizeof block);
  EXPECT_EQ(block.stars_rotation, at_t0.stars_rotation);
  EXPECT_EQ(block.galaxy_rotation, at_t0.galaxy_rotation);
}

// --- pixelation ---

TEST(StarPixelationConstant, OneEntryWhoseValueAloneTellsTheSettingsApart) {
  // Each setting yields one map entry with id 0, offset 0 and 4 bytes; only the data differs, with
  // SubPixel's first byte 1 and SinglePixel's bytes all zero.
  const auto sub = stars::star_pixelation_constant(StarPixelation::SubPixel);
  const auto single = stars::star_pixelation_constant(StarPixelation::SinglePixel);
  for (const auto* s : {&sub, &single}) {
    ASSERT_EQ(s->entries.size(), 1u);
    EXPECT_EQ(s->entries[0].constantID, 0u);
    EXPECT_EQ(s->entries[0].offset, 0u);
    EXPECT_EQ(s->entries[0].size, 4u);
  }
  EXPECT_EQ(sub.data, (std::vector<uint8_t>{1, 0, 0, 0}));
  EXPECT_EQ(single.data, (std::vector<uint8_t>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace ostrel_client
