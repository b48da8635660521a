#include "ostrel/meshgen/cubes.hpp"

#include <array>
#include <cmath>

namespace ostrel_meshgen {

namespace {

using V3 = std::array<float, 3>;

// A face: outward normal n and two edge directions with u x v = n. The
// corners c - u - v, c + u - v, c + u + v, c - u + v then run
// counter-clockwise around n, and so do the triangles (0, 1, 2), (0, 2, 3).
struct Face {
  V3 n, u, v;
};

constexpr std::array<Face, 6> kFaces = {{
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
    {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
    {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
}};

// Corner k of a face scaled by h: signs of u and v in quad order.
constexpr std::array<std::array<float, 2>, 4> kQuad = {{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};

V3 corner(const Face& f, int k, float h) {
  V3 p{};
  for (int a = 0; a < 3; ++a) p[a] = (f.n[a] + kQuad[k][0] * f.u[a] + kQuad[k][1] * f.v[a]) * h;
  return p;
}

}  // namespace

MeshData graybox_cube() {
  constexpr float h = 0.5f;
  MeshData m;
  m.vertex_code = 9;
  m.floats_per_vertex = 6;
  for (const Face& f : kFaces) {
    const auto base = static_cast<uint16_t>(m.vertex_floats.size() / m.floats_per_vertex);
    for (int k = 0; k < 4; ++k) {
      V3 p = corner(f, k, h);
      m.vertex_floats.insert(m.vertex_floats.end(), p.begin(), p.end());
      m.vertex_floats.insert(m.vertex_floats.end(), f.n.begin(), f.n.end());
    }
    m.triangles.push_back({base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2)});
    m.triangles.push_back({base, static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3)});
  }
  m.bounding_sphere = Sphere{{0.0f, 0.0f, 0.0f}, std::sqrt(3.0f) * h};
  return m;
}

MeshData cubemap_cube() {
  MeshData m;
  m.vertex_code = 14;
  m.floats_per_vertex = 3;
  // Corner i has x = bit 0, y = bit 1, z = bit 2 (0 for -1, 1 for +1).
  for (int i = 0; i < 8; ++i) {
    for (int a = 0; a < 3; ++a) m.vertex_floats.push_back(((i >> a) & 1) != 0 ? 1.0f : -1.0f);
  }
  for (const Face& f : kFaces) {
    std::array<uint16_t, 4> idx{};
    for (int k = 0; k < 4; ++k) {
      V3 p = corner(f, k, 1.0f);
      int i = 0;
      for (int a = 0; a < 3; ++a) i |= (p[a] > 0.0f ? 1 : 0) << a;
      idx[k] = static_cast<uint16_t>(i);
    }
    m.triangles.push_back({idx[0], idx[1], idx[2]});
    m.triangles.push_back({idx[0], idx[2], idx[3]});
  }
  return m;
}

}  // namespace ostrel_meshgen
