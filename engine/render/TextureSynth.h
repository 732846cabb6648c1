#pragma once
// Building blocks for textures made by code: noise that tiles, stone cells, and a small
// RGBA canvas to paint into. Every function is deterministic in its seed, so a texture is the
// same on every machine and every run.
//
// Tiling: the noise functions take a period in cells; sampling at x and x + period gives the
// same value, so a texture of `period` cells across repeats without a seam.
//
//   texture->SetGenerator([](int w, int h, std::vector<std::uint8_t>& rgba) {
//     SynthImage img(w, h);
//     for (int y = 0; y < h; ++y)
//       for (int x = 0; x < w; ++x)
//         img.Set(x, y, Rgba::Lerp(dark, light, TileFbm(x * 8.0f / w, y * 8.0f / h, 8, 4, seed)));
//     img.CopyTo(rgba, w, h);
//   });
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Texture.h"

namespace eng {

// A hash of integer coordinates and a seed, uniform in 0..1.
float Hash01(int x, int y, std::uint32_t seed);

// Smooth value noise in 0..1 that repeats every `period` cells on both axes (period >= 1),
// or every `periodX` cells across and `periodY` up (streaks: grain, bark).
float TileValueNoise(float x, float y, int period, std::uint32_t seed);
float TileValueNoise(float x, float y, int periodX, int periodY, std::uint32_t seed);
// Octaves of it (each twice as fine and half as strong), still 0..1 and tiling with `period`.
float TileFbm(float x, float y, int period, int octaves, std::uint32_t seed);

// The nearest and second-nearest jittered cell points around (x, y) on a grid that repeats
// every `period` cells: the distances to both (in cells) and the nearest cell's id (stable
// per cell, tiling with the period) and a random value of that cell in 0..1.
struct CellSample {
  float F1 = 0, F2 = 0;
  int CellX = 0, CellY = 0;
  float Random = 0;
};
CellSample TileCells(float x, float y, int period, float jitter, std::uint32_t seed);

// An 8-bit RGBA picture, rows bottom first as textures keep them.
class SynthImage {
 public:
  SynthImage(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Coordinates wrap round, so painting near an edge continues on the other side.
  void Set(int x, int y, Rgba c);
  Rgba Get(int x, int y) const;
  // Mixes `c` over the pixel by `amount` (0..1).
  void Blend(int x, int y, Rgba c, float amount);
  // A filled rectangle (corners inclusive-exclusive) blended by `amount`.
  void Rect(int x0, int y0, int x1, int y1, Rgba c, float amount = 1);
  const std::vector<std::uint8_t>& Bytes() const { return px_; }
  // Writes the picture into a texture of the same size (a texture of another size is
  // sampled nearest).
  void CopyTo(std::vector<std::uint8_t>& rgba, int width, int height) const;

 private:
  int width_, height_;
  std::vector<std::uint8_t> px_;
};

}  // namespace eng
