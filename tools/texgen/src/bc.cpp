#include "ostrel/texgen/bc.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ostrel_tools::texgen {
namespace {

// Principal axis of a set of 4-channel points (power iteration on the
// covariance), and the extent of the points along it. A fixed number of
// iterations keeps the result reproducible.
struct Axis {
  std::array<float, 4> mean{};
  std::array<float, 4> dir{};
  float lo = 0.0f;
  float hi = 0.0f;
};

Axis principal_axis(const ColorBlock& px, int channels) {
  Axis a;
  for (const auto& p : px)
    for (int c = 0; c < channels; ++c) a.mean[c] += p[c];
  for (int c = 0; c < channels; ++c) a.mean[c] /= 16.0f;

  float cov[4][4] = {};
  for (const auto& p : px) {
    float d[4] = {};
    for (int c = 0; c < channels; ++c) d[c] = p[c] - a.mean[c];
    for (int i = 0; i < channels; ++i)
      for (int j = 0; j < channels; ++j) cov[i][j] += d[i] * d[j];
  }
  // Start from the diagonal of the bounding box, which is never orthogonal to
  // the main axis for real data, then refine.
  std::array<float, 4> v{};
  float len = 0.0f;
  for (int c = 0; c < channels; ++c) {
    uint8_t mn = 255, mx = 0;
    for (const auto& p : px) {
      mn = std::min(mn, p[c]);
      mx = std::max(mx, p[c]);
    }
    v[c] = static_cast<float>(mx - mn) + 0.001f * static_cast<float>(c + 1);
    len += v[c] * v[c];
  }
  for (int iter = 0; iter < 8; ++iter) {
    std::array<float, 4> n{};
    for (int i = 0; i < channels; ++i)
      for (int j = 0; j < channels; ++j) n[i] += cov[i][j] * v[j];
    float nl = 0.0f;
    for (int c = 0; c < channels; ++c) nl += n[c] * n[c];
    if (nl <= 1e-12f) break;  // all points equal along every axis
    nl = std::sqrt(nl);
    for (int c = 0; c < channels; ++c) v[c] = n[c] / nl;
    len = 1.0f;
  }
  len = 0.0f;
  for (int c = 0; c < channels; ++c) len += v[c] * v[c];
  len = std::sqrt(len);
  for (int c = 0; c < channels; ++c) a.dir[c] = len > 0.0f ? v[c] / len : 0.0f;

  a.lo = 1e30f;
  a.hi = -1e30f;
  for (const auto& p : px) {
    float t = 0.0f;
    for (int c = 0; c < channels; ++c) t += (p[c] - a.mean[c]) * a.dir[c];
    a.lo = std::min(a.lo, t);
    a.hi = std::max(a.hi, t);
  }
  return a;
}

float clamp255(float v) { return std::clamp(v, 0.0f, 255.0f); }

uint16_t to_rgb565(float r, float g, float b) {
  auto q = [](float v, int max) { return static_cast<uint16_t>(std::lround(clamp255(v) * max / 255.0f)); };
  return static_cast<uint16_t>((q(r, 31) << 11) | (q(g, 63) << 5) | q(b, 31));
}

int dist2(const Rgba8& a, const Rgba8& b, int channels) {
  int d = 0;
  for (int c = 0; c < channels; ++c) {
    int e = int(a[c]) - int(b[c]);
    d += e * e;
  }
  return d;
}

// Writes bits into a 128-bit block, least significant bit of byte 0 first.
class BitWriter {
 public:
  void put(uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i, ++pos_) {
      if ((value >> i) & 1u) out_[pos_ / 8] = static_cast<uint8_t>(out_[pos_ / 8] | (1u << (pos_ % 8)));
    }
  }
  const std::array<uint8_t, 16>& bytes() const { return out_; }

 private:
  std::array<uint8_t, 16> out_{};
  int pos_ = 0;
};

template <class Block, class Surface, class Fill>
void for_each_block(const Surface& s, Fill fill) {
  const uint32_t bw = (s.width + 3) / 4, bh = (s.height + 3) / 4;
  for (uint32_t by = 0; by < bh; ++by)
    for (uint32_t bx = 0; bx < bw; ++bx) {
      Block block{};
      for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
          uint32_t sx = std::min(bx * 4 + x, s.width - 1);
          uint32_t sy = std::min(by * 4 + y, s.height - 1);
          block[y * 4 + x] = s.at(sx, sy);
        }
      fill(block);
    }
}

}  // namespace

Rgba8 rgb565_to_rgba8(uint16_t c) {
  uint8_t r = static_cast<uint8_t>((c >> 11) & 31), g = static_cast<uint8_t>((c >> 5) & 63),
          b = static_cast<uint8_t>(c & 31);
  return {static_cast<uint8_t>((r << 3) | (r >> 2)), static_cast<uint8_t>((g << 2) | (g >> 4)),
          static_cast<uint8_t>((b << 3) | (b >> 2)), 255};
}

std::array<uint8_t, 8> encode_bc1_block(const ColorBlock& px) {
  Axis a = principal_axis(px, 3);
  auto end = [&](float t) {
    return to_rgb565(a.mean[0] + t * a.dir[0], a.mean[1] + t * a.dir[1], a.mean[2] + t * a.dir[2]);
  };
  uint16_t c0 = end(a.hi), c1 = end(a.lo);
  if (c0 < c1) std::swap(c0, c1);
  std::array<uint8_t, 8> out{};
  out[0] = static_cast<uint8_t>(c0 & 0xff);
  out[1] = static_cast<uint8_t>(c0 >> 8);
  out[2] = static_cast<uint8_t>(c1 & 0xff);
  out[3] = static_cast<uint8_t>(c1 >> 8);
  if (c0 == c1) return out;  // one colour: every index 0 picks c0 in either mode

  // Four-colour mode (c0 > c1): c0, c1, 2/3 c0 + 1/3 c1, 1/3 c0 + 2/3 c1.
  Rgba8 e0 = rgb565_to_rgba8(c0), e1 = rgb565_to_rgba8(c1);
  std::array<Rgba8, 4> pal{e0, e1, e0, e1};
  for (int c = 0; c < 3; ++c) {
    pal[2][c] = static_cast<uint8_t>((2 * e0[c] + e1[c]) / 3);
    pal[3][c] = static_cast<uint8_t>((e0[c] + 2 * e1[c]) / 3);
  }
  uint32_t idx = 0;
  for (int i = 0; i < 16; ++i) {
    int best = 0, best_d = dist2(px[i], pal[0], 3);
    for (int k = 1; k < 4; ++k) {
      int d = dist2(px[i], pal[k], 3);
      if (d < best_d) best = k, best_d = d;
    }
    idx |= static_cast<uint32_t>(best) << (2 * i);
  }
  std::memcpy(out.data() + 4, &idx, 4);  // little-endian host (checked by the codec)
  return out;
}

std::array<uint8_t, 8> encode_bc4_block(const GrayBlock& px) {
  uint8_t mn = *std::min_element(px.begin(), px.end());
  uint8_t mx = *std::max_element(px.begin(), px.end());
  std::array<uint8_t, 8> out{};
  out[0] = mx;
  out[1] = mn;
  if (mx == mn) return out;  // index 0 is r0 in either mode

  // Eight-value mode (r0 > r1): r0, r1, then six steps from r0 to r1.
  std::array<int, 8> pal{mx, mn, 0, 0, 0, 0, 0, 0};
  for (int i = 1; i <= 6; ++i) pal[i + 1] = ((7 - i) * mx + i * mn) / 7;
  uint64_t idx = 0;
  for (int i = 0; i < 16; ++i) {
    int best = 0, best_d = std::abs(px[i] - pal[0]);
    for (int k = 1; k < 8; ++k) {
      int d = std::abs(px[i] - pal[k]);
      if (d < best_d) best = k, best_d = d;
    }
    idx |= static_cast<uint64_t>(best) << (3 * i);
  }
  for (int b = 0; b < 6; ++b) out[2 + b] = static_cast<uint8_t>(idx >> (8 * b));
  return out;
}

std::array<uint8_t, 16> encode_bc7_block(const ColorBlock& px) {
  static constexpr int kWeights[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};
  // An opaque block keeps alpha exactly 255: both alpha endpoints 127 with
  // the shared bit set, and the colour axis found from RGB alone.
  const bool opaque = std::all_of(px.begin(), px.end(), [](const Rgba8& p) { return p[3] == 255; });
  Axis a = principal_axis(px, opaque ? 3 : 4);

  // Each endpoint: four 7-bit values and a shared low bit, chosen to land
  // nearest to the wanted colour.
  struct Endpoint {
    std::array<uint32_t, 4> q{};
    uint32_t p = 0;
    Rgba8 value{};
  };
  auto quantise = [&](float t) {
    float want[4];
    for (int c = 0; c < 4; ++c) want[c] = clamp255(a.mean[c] + t * a.dir[c]);
    if (opaque) want[3] = 255.0f;
    Endpoint best;
    float best_err = 1e30f;
    for (uint32_t p = opaque ? 1 : 0; p < 2; ++p) {
      Endpoint e;
      e.p = p;
      float err = 0.0f;
      for (int c = 0; c < 4; ++c) {
        long q = std::lround((want[c] - static_cast<float>(p)) / 2.0f);
        e.q[c] = static_cast<uint32_t>(std::clamp(q, 0L, 127L));
        e.value[c] = static_cast<uint8_t>((e.q[c] << 1) | p);
        float d = want[c] - e.value[c];
        err += d * d;
      }
      if (err < best_err) best = e, best_err = err;
    }
    return best;
  };
  Endpoint e0 = quantise(a.lo), e1 = quantise(a.hi);

  auto palette = [&](const Endpoint& x, const Endpoint& y) {
    std::array<Rgba8, 16> pal{};
    for (int k = 0; k < 16; ++k)
      for (int c = 0; c < 4; ++c)
        pal[k][c] = static_cast<uint8_t>(((64 - kWeights[k]) * x.value[c] + kWeights[k] * y.value[c] + 32) >> 6);
    return pal;
  };
  std::array<Rgba8, 16> pal = palette(e0, e1);
  std::array<uint32_t, 16> idx{};
  for (int i = 0; i < 16; ++i) {
    int best = 0, best_d = dist2(px[i], pal[0], 4);
    for (int k = 1; k < 16; ++k) {
      int d = dist2(px[i], pal[k], 4);
      if (d < best_d) best = k, best_d = d;
    }
    idx[i] = static_cast<uint32_t>(best);
  }
  // The first texel's index is stored without its top bit, which must be 0:
  // swapping the endpoints mirrors every index.
  if (idx[0] >= 8) {
    std::swap(e0, e1);
    for (auto& i : idx) i = 15 - i;
  }

  BitWriter w;
  w.put(1u << 6, 7);  // mode 6
  for (int c = 0; c < 4; ++c) {
    w.put(e0.q[c], 7);
    w.put(e1.q[c], 7);
  }
  w.put(e0.p, 1);
  w.put(e1.p, 1);
  w.put(idx[0], 3);
  for (int i = 1; i < 16; ++i) w.put(idx[i], 4);
  return w.bytes();
}

std::vector<uint8_t> compress_bc1(const RgbaSurface& s) {
  std::vector<uint8_t> out;
  out.reserve(size_t{(s.width + 3) / 4} * ((s.height + 3) / 4) * 8);
  for_each_block<ColorBlock>(s, [&](const ColorBlock& b) {
    auto e = encode_bc1_block(b);
    out.insert(out.end(), e.begin(), e.end());
  });
  return out;
}

std::vector<uint8_t> compress_bc4(const GraySurface& s) {
  std::vector<uint8_t> out;
  out.reserve(size_t{(s.width + 3) / 4} * ((s.height + 3) / 4) * 8);
  for_each_block<GrayBlock>(s, [&](const GrayBlock& b) {
    auto e = encode_bc4_block(b);
    out.insert(out.end(), e.begin(), e.end());
  });
  return out;
}

std::vector<uint8_t> compress_bc7(const RgbaSurface& s) {
  std::vector<uint8_t> out;
  out.reserve(size_t{(s.width + 3) / 4} * ((s.height + 3) / 4) * 16);
  for_each_block<ColorBlock>(s, [&](const ColorBlock& b) {
    auto e = encode_bc7_block(b);
    out.insert(out.end(), e.begin(), e.end());
  });
  return out;
}

}  // namespace ostrel_tools::texgen
