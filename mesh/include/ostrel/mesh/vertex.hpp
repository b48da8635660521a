// Vertex-type codes and the fixed-size records a mesh body is built from.
//
// Every record is a run of 4-byte values (f32 groups, or a 4-byte scalar kept
// as its bytes) with no padding, so the in-memory layout is the file layout
// and the layout the graphics device reads from the vertex buffer: the
// renderer copies a decoded vertex list into device memory unchanged.
//
// The meaning of each group belongs to the shaders that read it; the field
// names below say how this program's own assets use them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "ostrel/math/vec3.hpp"

namespace ostrel_mesh {

// The code in byte 3 of a mesh file; the numeric value is the code itself.
enum class VertexType : uint8_t {
  Vertex1 = 1,
  Vertex7 = 7,
  Vertex9 = 9,
  Vertex11 = 11,
  Vertex12 = 12,
  Vertex13 = 13,
  Vertex14 = 14,
  Vertex15 = 15,
};

// The vertex type of a code byte, or nothing for the codes no record has
// (0, 2 to 6, 8, 10, 16 and above).
std::optional<VertexType> vertex_type_from_code(uint8_t code);
// Bytes per vertex record of the type (8 to 36).
size_t vertex_size(VertexType type);

using Point3 = ostrel_math::Point3f;
// x, y, z, w.
struct Vec4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;
};
using Float2 = std::array<float, 2>;
using Float3 = std::array<float, 3>;
// The 4-byte scalar of Vertex11 and Vertex12, carried as its little-endian
// bytes: nothing in the program interprets it.
using Scalar4 = std::array<uint8_t, 4>;

struct Vertex1 {
  static constexpr VertexType kType = VertexType::Vertex1;
  Float3 position;
  Float3 normal;
  Float3 colour;
};

struct Vertex7 {
  static constexpr VertexType kType = VertexType::Vertex7;
  Float2 position;
};

struct Vertex9 {
  static constexpr VertexType kType = VertexType::Vertex9;
  Float3 position;
  Float3 normal;
};

struct Vertex11 {
  static constexpr VertexType kType = VertexType::Vertex11;
  Float3 position;
  Float2 tex_coord;
  Scalar4 scalar;
};

struct Vertex12 {
  static constexpr VertexType kType = VertexType::Vertex12;
  Float3 position;
  Float2 tex_coord;
  Float3 normal;
  Scalar4 scalar;
};

// Same layout as Vertex9, but a record type of its own with its own code.
struct Vertex13 {
  static constexpr VertexType kType = VertexType::Vertex13;
  Float3 position;
  Float3 normal;
};

struct Vertex14 {
  static constexpr VertexType kType = VertexType::Vertex14;
  Float3 position;
};

struct Vertex15 {
  static constexpr VertexType kType = VertexType::Vertex15;
  Float3 position;
  Float3 normal;
  Float2 tex_coord;
};

// Centre, then radius.
struct BoundingSphere {
  Point3 center;
  float radius = 0.0f;
};

// Eight corners in file order; no order is implied.
using BoundingCuboid = std::array<Point3, 8>;

// Three positions in the vertex list. Not checked against the vertex count
// here: that check belongs to the upload into device buffers.
using Triangle = std::array<uint16_t, 3>;

template <class V>
concept VertexRecord = std::is_same_v<V, Vertex1> || std::is_same_v<V, Vertex7> || std::is_same_v<V, Vertex9> ||
                       std::is_same_v<V, Vertex11> || std::is_same_v<V, Vertex12> ||
                       std::is_same_v<V, Vertex13> || std::is_same_v<V, Vertex14> || std::is_same_v<V, Vertex15>;

static_assert(sizeof(Vertex1) == 36 && std::is_trivially_copyable_v<Vertex1>);
static_assert(sizeof(Vertex7) == 8 && std::is_trivially_copyable_v<Vertex7>);
static_assert(sizeof(Vertex9) == 24 && std::is_trivially_copyable_v<Vertex9>);
static_assert(sizeof(Vertex11) == 24 && offsetof(Vertex11, scalar) == 20);
static_assert(sizeof(Vertex12) == 36 && offsetof(Vertex12, normal) == 20 && offsetof(Vertex12, scalar) == 32);
static_assert(sizeof(Vertex13) == 24 && std::is_trivially_copyable_v<Vertex13>);
static_assert(sizeof(Vertex14) == 12 && std::is_trivially_copyable_v<Vertex14>);
static_assert(sizeof(Vertex15) == 32 && offsetof(Vertex15, tex_coord) == 24);
static_assert(sizeof(Point3) == 12 && sizeof(Vec4) == 16 && sizeof(BoundingSphere) == 16);
static_assert(sizeof(Triangle) == 6);

}  // namespace ostrel_mesh
