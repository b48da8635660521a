// One forward pass over the body with the shared codec, field by field.
#include <array>
#include <cstring>

#include "ostrel/mesh/mesh.hpp"

namespace ostrel_mesh {

namespace {

using ostrel::Decoded;
using ostrel::Err;
using ostrel::Reader;

template <size_t N>
Decoded<std::array<float, N>> floats(Reader& r) {
  std::array<float, N> out{};
  for (float& f : out) f = OSTREL_TRY(r.f32());
  return out;
}

// A fixed-width value like the floats: running out inside it is the end of
// data ("failed to fill whole buffer"), not a short byte run. The bytes are
// kept as they are in the file (the codec reads little-endian on a
// little-endian host).
Decoded<Scalar4> scalar(Reader& r) {
  const uint32_t v = OSTREL_TRY(r.u32());
  Scalar4 out;
  std::memcpy(out.data(), &v, sizeof v);
  return out;
}

Decoded<Point3> point(Reader& r) {
  auto v = OSTREL_TRY(floats<3>(r));
  return Point3(v[0], v[1], v[2]);
}

Decoded<Vec4> vec4(Reader& r) {
  auto v = OSTREL_TRY(floats<4>(r));
  return Vec4{v[0], v[1], v[2], v[3]};
}

// Vertex records: their groups in layout order.
Decoded<Vertex1> record(Reader& r, Vertex1*) {
  Vertex1 v;
  v.position = OSTREL_TRY(floats<3>(r));
  v.normal = OSTREL_TRY(floats<3>(r));
  v.colour = OSTREL_TRY(floats<3>(r));
  return v;
}
Decoded<Vertex7> record(Reader& r, Vertex7*) {
  Vertex7 v;
  v.position = OSTREL_TRY(floats<2>(r));
  return v;
}
Decoded<Vertex9> record(Reader& r, Vertex9*) {
  Vertex9 v;
  v.position = OSTREL_TRY(floats<3>(r));
  v.normal = OSTREL_TRY(floats<3>(r));
  return v;
}
Decoded<Vertex11> record(Reader& r, Vertex11*) {
  Vertex11 v;
  v.position = OSTREL_TRY(floats<3>(r));
  v.tex_coord = OSTREL_TRY(floats<2>(r));
  v.scalar = OSTREL_TRY(scalar(r));
  return v;
}
Decoded<Vertex12> record(Reader& r, Vertex12*) {
  Vertex12 v;
  v.position = OSTREL_TRY(floats<3>(r));
  v.tex_coord = OSTREL_TRY(floats<2>(r));
  v.normal = OSTREL_TRY(floats<3>(r));
  v.scalar = OSTREL_TRY(scalar(r));
  return v;
}
Decoded<Vertex13> record(Reader& r, Vertex13*) {
  Vertex13 v;
  v.position = OSTREL_TRY(floats<3>(r));
  v.normal = OSTREL_TRY(floats<3>(r));
  return v;
}
Decoded<Vertex14> record(Reader& r, Vertex14*) {
  Vertex14 v;
  v.position = OSTREL_TRY(floats<3>(r));
  return v;
}
Decoded<Vertex15> record(Reader& r, Vertex15*) {
  Vertex15 v;
  v.position = OSTREL_TRY(floats<3>(r));
  v.normal = OSTREL_TRY(floats<3>(r));
  v.tex_coord = OSTREL_TRY(floats<2>(r));
  return v;
}

Decoded<Triangle> triangle(Reader& r) {
  Triangle t{};
  for (uint16_t& i : t) i = OSTREL_TRY(r.u16());
  return t;
}

Decoded<BoundingSphere> sphere(Reader& r) {
  BoundingSphere s;
  s.center = OSTREL_TRY(point(r));
  s.radius = OSTREL_TRY(r.f32());
  return s;
}

Decoded<BoundingCuboid> cuboid(Reader& r) {
  BoundingCuboid c;
  for (Point3& p : c) p = OSTREL_TRY(point(r));
  return c;
}

template <class T, class F>
Decoded<std::optional<T>> optional(Reader& r, F&& value) {
  const bool present = OSTREL_TRY(r.option_tag());
  if (!present) return std::optional<T>();
  return std::optional<T>(OSTREL_TRY(value(r)));
}

template <class T, class F>
Decoded<std::pair<std::string, T>> named(Reader& r, F&& value) {
  std::string name = OSTREL_TRY(r.string());
  T v = OSTREL_TRY(value(r));
  return std::pair<std::string, T>(std::move(name), std::move(v));
}

// The fewest bytes each list element takes in the file, so that a list
// reserves no more elements than the bytes left could fill.
constexpr size_t kTriangleBytes = 3 * sizeof(uint16_t);
constexpr size_t kLengthBytes = sizeof(uint64_t);
constexpr size_t kNamedStringBytes = kLengthBytes + kLengthBytes;
constexpr size_t kNamedFloatBytes = kLengthBytes + sizeof(float);
constexpr size_t kNamedVec4Bytes = kLengthBytes + 4 * sizeof(float);

}  // namespace

template <VertexRecord V>
ostrel::Decoded<Mesh<V>> decode_mesh_body(std::span<const uint8_t> body) {
  Reader r(body);
  Mesh<V> m;
  // A vertex record is laid out in memory as in the file.
  m.vertices = OSTREL_TRY(r.seq(sizeof(V), [](Reader& rr) { return record(rr, static_cast<V*>(nullptr)); }));
  m.indices = OSTREL_TRY(r.seq(kTriangleBytes, triangle));
  m.bounding_sphere = OSTREL_TRY(optional<BoundingSphere>(r, sphere));
  m.bounding_cuboid = OSTREL_TRY(optional<BoundingCuboid>(r, cuboid));
  m.strings = OSTREL_TRY(r.seq(kNamedStringBytes, [](Reader& rr) {
    return named<std::string>(rr, [](Reader& x) { return x.string(); });
  }));
  m.floats = OSTREL_TRY(
      r.seq(kNamedFloatBytes, [](Reader& rr) { return named<float>(rr, [](Reader& x) { return x.f32(); }); }));
  m.vec4s = OSTREL_TRY(r.seq(kNamedVec4Bytes, [](Reader& rr) { return named<Vec4>(rr, vec4); }));
  return m;
}

template ostrel::Decoded<Mesh<Vertex1>> decode_mesh_body<Vertex1>(std::span<const uint8_t>);
template ostrel::Decoded<Mesh<Vertex7>> decode_mesh_body<Vertex7>(std::span<const uint8_t>);
template ostrel::Decoded<Mesh<Vertex9>> decode_mesh_body<Vertex9>(std::span<const uint8_t>);
template ostrel::Decoded<Mesh<Vertex11>> decode_mesh_body<Vertex11>(std::span<const uint8_t>);
template ostrel::Decoded<Mesh<Vertex12>> decode_mesh_body<Vertex12>(std::span<const uint8_t>);
template ostrel::Decoded<Mesh<Vertex13>> decode_mesh_body<Vertex13>(std::span<const uint8_t>);
template ostrel::Decoded<Mesh<Vertex14>> decode_mesh_body<Vertex14>(std::span<const uint8_t>);
template ostrel::Decoded<Mesh<Vertex15>> decode_mesh_body<Vertex15>(std::span<const uint8_t>);

}  // namespace ostrel_mesh
