// The ground's pictures: asphalt, worn lane paint, sidewalk tiles, the praça's calçada,
// kerb stones, grass, earth and concrete. Each picture tiles on both axes; sizes in metres are
// the materials' Tile values set where the city is built.
#include <algorithm>
#include <cmath>

#include "game/Enviroment/City/CityTexturePainters.h"

namespace game::detail {

using eng::CellSample;
using eng::Hash01;
using eng::Rgba;
using eng::SynthImage;
using eng::TileCells;
using eng::TileFbm;
using eng::TileValueNoise;

namespace {

// Noise in -1..1 per pixel.
float Grain(int x, int y, std::uint32_t seed) { return Hash01(x, y, seed) * 2 - 1; }

// Each pixel of the picture, with its position as a 0..1 fraction across.
template <typename F>
void EachPixel(SynthImage& img, F&& f) {
  const int w = img.Width(), h = img.Height();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.Set(x, y, f(x, y, (x + 0.5f) / w, (y + 0.5f) / h));
}

}  // namespace

void PaintAsphalt(SynthImage& img, const CityMaterial& m) {
  const std::uint32_t seed = SeedOf(m);
  const Rgba base = m.Color;
  const Rgba light = Mix(base, Rgba{0.78f, 0.76f, 0.72f, 1}, 0.55f);
  const Rgba dark = Shade(base, 0.55f);
  EachPixel(img, [&](int x, int y, float u, float v) {
    // Broad patches (repairs, wear along the wheel tracks), fine grain, and aggregate
    // stones: light and dark chips set in the tar.
    const float patch = TileFbm(u * 4, v * 4, 4, 3, seed);
    Rgba c = Shade(base, 0.9f + 0.2f * patch + 0.06f * Grain(x, y, seed));
    const CellSample s = TileCells(u * 96, v * 96, 96, 0.9f, seed + 7);
    if (s.F1 < 0.28f) {
      if (s.Random > 0.8f) c = Mix(c, light, 0.7f * (1 - s.F1 / 0.28f));
      else if (s.Random < 0.25f) c = Mix(c, dark, 0.6f);
    }
    // Thin dark tar seams where cracks were sealed, here and there.
    const float crack = std::fabs(TileValueNoise(u * 5, v * 5, 5, seed + 13) - 0.5f);
    if (crack < 0.006f && patch > 0.62f) c = Shade(c, 0.8f);
    return c;
  });
}

void PaintLanePaint(SynthImage& img, const CityMaterial& m) {
  const std::uint32_t seed = SeedOf(m);
  const Rgba paint = m.Color;
  const Rgba under = m.Secondary.a > 0 ? m.Secondary : Rgba{0.23f, 0.23f, 0.24f, 1};
  EachPixel(img, [&](int x, int y, float u, float v) {
    // Paint worn through in flecks where the tyres roll, a little dirty everywhere.
    const float wear = TileFbm(u * 4, v * 4, 4, 3, seed) + 0.12f * Grain(x, y, seed);
    Rgba c = Shade(paint, 0.9f + 0.08f * Grain(x, y, seed + 1));
    if (wear > 0.6f) c = Mix(c, Shade(under, 1.05f + 0.1f * Grain(x, y, seed + 2)), std::min(1.0f, (wear - 0.6f) * 8));
    return c;
  });
}

void PaintSidewalkTiles(SynthImage& img, const CityMaterial& m) {
  // Square cement tiles in a grid of 4 x 4 per picture, each a slightly different shade,
  // with dark joints and the odd stain.
  const std::uint32_t seed = SeedOf(m);
  constexpr int kTiles = 4;
  const Rgba joint = Shade(m.Color, 0.62f);
  EachPixel(img, [&](int x, int y, float u, float v) {
    const float tu = u * kTiles, tv = v * kTiles;
    const int ix = static_cast<int>(tu), iy = static_cast<int>(tv);
    const float fu = tu - ix, fv = tv - iy;
    const float edge = std::min({fu, fv, 1 - fu, 1 - fv});
    if (edge < 0.025f) return Shade(joint, 0.95f + 0.1f * Grain(x, y, seed));
    const float tileShade = 0.93f + 0.1f * Hash01(ix, iy, seed);
    const float stain = TileFbm(u * 3, v * 3, 3, 3, seed + 5);
    Rgba c = Shade(m.Color, tileShade + 0.05f * Grain(x, y, seed + 1) - (stain > 0.68f ? 0.12f : 0.0f));
    // A bevel: tile edges a shade darker.
    if (edge < 0.06f) c = Shade(c, 0.93f);
    return c;
  });
}

void PaintCalcada(SynthImage& img, const CityMaterial& m) {
  // Small stones in black and white waves (the picture holds two wave lengths across and
  // three pairs of bands up), each stone one colour, set in pale mortar.
  const std::uint32_t seed = SeedOf(m);
  const Rgba white = m.Color;
  const Rgba black = m.Secondary.a > 0 ? m.Secondary : Rgba{0.16f, 0.16f, 0.17f, 1};
  const Rgba mortar = Mix(white, Rgba{0.55f, 0.52f, 0.47f, 1}, 0.6f);
  constexpr int kStones = 44;  // stones across the picture
  auto band = [](float u, float v) {
    const float w = v * 3 + 0.16f * std::sin(2 * eng::kPi * 2 * u);
    return w - std::floor(w) < 0.5f;
  };
  EachPixel(img, [&](int x, int y, float u, float v) {
    const CellSample s = TileCells(u * kStones, v * kStones, kStones, 0.85f, seed);
    if (s.F2 - s.F1 < 0.1f) return Shade(mortar, 0.95f + 0.08f * Grain(x, y, seed));
    // The stone's colour is that of the band at its middle, so the wave's edge follows stones.
    const float cu = (s.CellX + 0.5f) / kStones, cv = (s.CellY + 0.5f) / kStones;
    const bool dark = band(cu, cv);
    const float shade = 0.88f + 0.2f * s.Random + 0.05f * Grain(x, y, seed + 1);
    // Stones rounded at their edges.
    const float rim = std::min(1.0f, (s.F2 - s.F1) * 4);
    return Shade(dark ? black : white, shade * (0.82f + 0.18f * rim));
  });
}

void PaintKerb(SynthImage& img, const CityMaterial& m) {
  // Granite kerb stones a metre long (two per picture across), speckled.
  const std::uint32_t seed = SeedOf(m);
  EachPixel(img, [&](int x, int y, float u, float v) {
    const float fu = u * 2 - std::floor(u * 2);
    if (fu < 0.015f || fu > 0.985f) return Shade(m.Color, 0.6f);
    const float speck = Hash01(x, y, seed);
    Rgba c = Shade(m.Color, 0.92f + 0.12f * TileValueNoise(u * 8, v * 8, 8, seed));
    if (speck > 0.93f) c = Shade(c, 1.2f);
    if (speck < 0.06f) c = Shade(c, 0.7f);
    // The top edge is worn lighter.
    if (v > 0.85f) c = Shade(c, 1.06f);
    return c;
  });
}

void PaintGrass(SynthImage& img, const CityMaterial& m) {
  const std::uint32_t seed = SeedOf(m);
  const Rgba base = m.Color;
  const Rgba dry = Mix(base, Rgba{0.62f, 0.58f, 0.3f, 1}, 0.55f);
  const Rgba lush = Mix(base, Rgba{0.2f, 0.45f, 0.15f, 1}, 0.35f);
  EachPixel(img, [&](int x, int y, float u, float v) {
    // Patches of lusher and drier grass, blades as streaks, a few pale flecks.
    const float patch = TileFbm(u * 3, v * 3, 3, 4, seed);
    Rgba c = patch > 0.5f ? Mix(base, lush, (patch - 0.5f) * 2.2f) : Mix(base, dry, (0.5f - patch) * 1.6f);
    const float blades = TileValueNoise(u * 160, v * 40, 160, seed + 3) * 0.6f + Hash01(x, y, seed) * 0.4f;
    c = Shade(c, 0.8f + 0.35f * blades);
    if (Hash01(x, y, seed + 9) > 0.996f) c = Mix(c, Rgba{0.95f, 0.92f, 0.7f, 1}, 0.6f);
    return c;
  });
}

void PaintDirt(SynthImage& img, const CityMaterial& m) {
  const std::uint32_t seed = SeedOf(m);
  EachPixel(img, [&](int x, int y, float u, float v) {
    const float patch = TileFbm(u * 4, v * 4, 4, 4, seed);
    Rgba c = Shade(m.Color, 0.8f + 0.35f * patch + 0.06f * Grain(x, y, seed));
    const CellSample s = TileCells(u * 40, v * 40, 40, 1.0f, seed + 4);
    if (s.F1 < 0.18f && s.Random > 0.6f) c = Shade(Mix(c, Rgba{0.7f, 0.68f, 0.64f, 1}, 0.5f), 1.1f);
    // Sparse tufts of grass.
    if (TileFbm(u * 6, v * 6, 6, 2, seed + 8) > 0.7f) c = Mix(c, Rgba{0.36f, 0.48f, 0.22f, 1}, 0.5f);
    return c;
  });
}

void PaintConcrete(SynthImage& img, const CityMaterial& m) {
  // Slabs (two by two per picture) with sawn joints, trowel marks, oil stains.
  const std::uint32_t seed = SeedOf(m);
  EachPixel(img, [&](int x, int y, float u, float v) {
    const float fu = u * 2 - std::floor(u * 2), fv = v * 2 - std::floor(v * 2);
    if (std::min({fu, fv, 1 - fu, 1 - fv}) < 0.006f) return Shade(m.Color, 0.55f);
    Rgba c = Shade(m.Color, 0.9f + 0.14f * TileFbm(u * 4, v * 4, 4, 3, seed) + 0.05f * Grain(x, y, seed));
    const float oil = TileFbm(u * 5, v * 5, 5, 3, seed + 21);
    if (oil > 0.7f) c = Shade(c, 1 - std::min(0.35f, (oil - 0.7f) * 2.5f));
    return c;
  });
}

}  // namespace game::detail
