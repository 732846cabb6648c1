/*
 * Makes repeatable patterns from integer hashes and paints them into a small byte image. TileFbm
 * sums layers of TileValueNoise, which blends Hash01 values at cell corners; TileCells places one
 * hashed point per cell and measures distances to them. All of them wrap cell coordinates before
 * hashing, and that is what makes the patterns tile. SynthImage wraps pixel coordinates the same
 * way, and CopyTo hands its bytes to a texture's generator.
 */
#include "engine/render/TextureSynth.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

// The % operator keeps the sign of i, so -1 % 8 is -1 and n is added to give 7. Needs n above 0.
int Wrap(int i, int n) {
  const int r = i % n;
  return r < 0 ? r + n : r;
}

// Eases 0..1 with zero slope at both ends, so neighbouring noise cells meet without a crease.
float Smooth(float t) { return t * t * (3 - 2 * t); }

std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::lround(Clamp01(v) * 255.0f)); }

}  // namespace

float Hash01(int x, int y, std::uint32_t seed) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8da6b343u ^ static_cast<std::uint32_t>(y) * 0xd8163841u ^
                    seed * 0xcb1ab31fu;
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  h *= 0x297a2d39u;
  h ^= h >> 15;
  // Keeps the top 24 bits, as many as a float holds exactly, so the result stays below 1.
  return static_cast<float>(h >> 8) / static_cast<float>(1u << 24);
}

float TileValueNoise(float x, float y, int period, std::uint32_t seed) { return TileValueNoise(x, y, period, period, seed); }

float TileValueNoise(float x, float y, int periodX, int periodY, std::uint32_t seed) {
  periodX = std::max(periodX, 1);
  periodY = std::max(periodY, 1);
  const float fx = std::floor(x), fy = std::floor(y);
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  const float tx = Smooth(x - fx), ty = Smooth(y - fy);
  // With period 8, x = 7.5 lies between corners 7 and 8, and 8 wraps to 0; x = -0.5 gives the same
  // pair.
  const int x0 = Wrap(ix, periodX), x1 = Wrap(ix + 1, periodX), y0 = Wrap(iy, periodY), y1 = Wrap(iy + 1, periodY);
  const float a = Hash01(x0, y0, seed), b = Hash01(x1, y0, seed), c = Hash01(x0, y1, seed), d = Hash01(x1, y1, seed);
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

float TileFbm(float x, float y, int period, int octaves, std::uint32_t seed) {
  float sum = 0, amp = 0.5f, norm = 0;
  for (int o = 0; o < std::max(octaves, 1); ++o) {
    // The seed moves with each octave, or the layers would repeat one pattern at different scales.
    sum += TileValueNoise(x, y, period, seed + 101u * static_cast<std::uint32_t>(o)) * amp;
    norm += amp;
    x *= 2;
    y *= 2;
    // Grows with the coordinates, so the finer octaves still repeat over the caller's original
    // period.
    period *= 2;
    amp *= 0.5f;
  }
  // Four octaves add weights 0.5 + 0.25 + 0.125 + 0.0625 = 0.9375; dividing by that restores the
  // 0..1 range.
  return sum / norm;
}

CellSample TileCells(float x, float y, int period, float jitter, std::uint32_t seed) {
  period = std::max(period, 1);
  jitter = Clamp01(jitter);
  const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  CellSample out;
  out.F1 = out.F2 = kInfinity;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int cx = ix + dx, cy = iy + dy;
      const int wx = Wrap(cx, period), wy = Wrap(cy, period);
      // The position uses the unwrapped cell and the hash the wrapped one, so a point across the
      // seam is measured where it lies yet matches its twin. Jitter 0 leaves it at the cell's
      // centre; 1 lets it reach the edges.
      const float px = cx + 0.5f + (Hash01(wx, wy, seed) - 0.5f) * jitter;
      const float py = cy + 0.5f + (Hash01(wx, wy, seed ^ 0x9e3779b9u) - 0.5f) * jitter;
      const float d = std::sqrt((px - x) * (px - x) + (py - y) * (py - y));
      if (d < out.F1) {
        // The former nearest point becomes the second nearest.
        out.F2 = out.F1;
        out.F1 = d;
        out.CellX = wx;
        out.CellY = wy;
      } else if (d < out.F2) {
        out.F2 = d;
      }
    }
  out.Random = Hash01(out.CellX, out.CellY, seed ^ 0x51ed270bu);
  return out;
}

SynthImage::SynthImage(int width, int height)
    : width_(std::max(width, 1)), height_(std::max(height, 1)),
      px_(static_cast<std::size_t>(width_) * height_ * 4, 255) {}

void SynthImage::Set(int x, int y, Rgba c) {
  const std::size_t i = (static_cast<std::size_t>(Wrap(y, height_)) * width_ + Wrap(x, width_)) * 4;
  px_[i] = ToByte(c.r);
  px_[i + 1] = ToByte(c.g);
  px_[i + 2] = ToByte(c.b);
  px_[i + 3] = ToByte(c.a);
}

Rgba SynthImage::Get(int x, int y) const {
  const std::size_t i = (static_cast<std::size_t>(Wrap(y, height_)) * width_ + Wrap(x, width_)) * 4;
  return {px_[i] / 255.0f, px_[i + 1] / 255.0f, px_[i + 2] / 255.0f, px_[i + 3] / 255.0f};
}

void SynthImage::Blend(int x, int y, Rgba c, float amount) {
  const Rgba was = Get(x, y);
  Rgba mixed = Rgba::Lerp(was, c, amount);
  // Only the colour is mixed; the pixel keeps its own alpha.
  mixed.a = was.a;
  Set(x, y, mixed);
}

void SynthImage::Rect(int x0, int y0, int x1, int y1, Rgba c, float amount) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) Blend(x, y, c, amount);
}

void SynthImage::CopyTo(std::vector<std::uint8_t>& rgba, int width, int height) const {
  rgba.resize(static_cast<std::size_t>(width) * height * 4);
  if (width == width_ && height == height_) {
    std::copy(px_.begin(), px_.end(), rgba.begin());
    return;
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Halving a width of 4 reads columns 0 and 2; doubling a width of 2 reads 0, 0, 1, 1.
      const int sx = x * width_ / width, sy = y * height_ / height;
      std::copy_n(&px_[(static_cast<std::size_t>(sy) * width_ + sx) * 4], 4,
                  &rgba[(static_cast<std::size_t>(y) * width + x) * 4]);
    }
}

}  // namespace eng
