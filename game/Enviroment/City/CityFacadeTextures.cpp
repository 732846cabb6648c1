// The buildings' pictures: facade bays (one bay of one floor each, per style: upper floors,
// ground floor, entrance), roofs, and the small things' materials (plaster walls, bark,
// leaves, wood, stone, painted metal).
//
// Facade bays and plaster are painted for every wall colour at once: the wall is pale plaster
// with alpha 1 (where the building's colour tints it), windows, doors, frames and ironwork
// keep their own colours with alpha 0.
#include <algorithm>
#include <cmath>

#include "game/Enviroment/City/CityTexturePainters.h"

namespace game::detail {

using eng::Hash01;
using eng::Rgba;
using eng::SynthImage;
using eng::TileFbm;
using eng::TileValueNoise;

namespace {

// A bay is this wide and a floor this high (the facade's texture coordinates count bays
// across and floors up, so one picture covers one of each).
constexpr float kBayWidth = 3.2f, kFloorHeight = 3.0f;


// Painting in metres on a bay, y up from the floor.
struct Bay {
  SynthImage& img;
  std::uint32_t seed;
  float sx, sy;  // pixels per metre

  Bay(SynthImage& i, std::uint32_t s)
      : img(i), seed(s), sx(i.Width() / kBayWidth), sy(i.Height() / kFloorHeight) {}
  int X(float m) const { return static_cast<int>(std::lround(m * sx)); }
  int Y(float m) const { return static_cast<int>(std::lround(m * sy)); }
  // Alpha 0 (its own colour) unless `tinted` (the wall's colour shows through it).
  void Rect(float x0, float y0, float x1, float y1, Rgba c, float grain = 0.03f, bool tinted = false) {
    c.a = tinted ? 1.0f : 0.0f;
    for (int y = Y(y0); y < Y(y1); ++y)
      for (int x = X(x0); x < X(x1); ++x) img.Set(x, y, Shade(c, 1 + grain * (Hash01(x, y, seed + 3) * 2 - 1)));
  }
  // A window: frame, glass with the sky's reflection at the top, and a sill below.
  void Window(float cx, float y0, float width, float height, Rgba frame, Rgba glass, int panes) {
    const float x0 = cx - width / 2, x1 = cx + width / 2, y1 = y0 + height;
    const float f = 0.07f;
    Rect(x0 - f, y0 - f, x1 + f, y1 + f, frame, 0.02f);
    for (int y = Y(y0); y < Y(y1); ++y)
      for (int x = X(x0); x < X(x1); ++x) {
        const float t = (y / sy - y0) / height;  // 0 bottom .. 1 top
        Rgba c = Mix(glass, Mix(glass, Rgba{0.62f, 0.72f, 0.82f, 1}, 0.55f), std::clamp((t - 0.45f) * 1.6f, 0.0f, 1.0f));
        // A faint diagonal sheen.
        const float d = std::fmod(x / sx - cx + (y / sy) * 0.6f + 10, 1.1f);
        if (d < 0.12f) c = Mix(c, Rgba{0.8f, 0.85f, 0.9f, 1}, 0.18f);
        c.a = 0;
        img.Set(x, y, c);
      }
    for (int p = 1; p < panes; ++p) {
      const float mx = x0 + width * p / panes;
      Rect(mx - 0.03f, y0, mx + 0.03f, y1, frame, 0.02f);
    }
    Rect(x0 - 0.12f, y0 - f - 0.08f, x1 + 0.12f, y0 - f, Shade(frame, 0.92f), 0.02f);
  }
};

// Window frames and sills: off-white, a shade greyer than the palest walls.
constexpr Rgba kTrim{0.86f, 0.86f, 0.84f, 1};

// Plaster (alpha 1: tinted by the wall's colour): a little uneven, dirtier near the ground.
void PaintWall(SynthImage& img, Rgba wall, std::uint32_t seed, bool ground) {
  const int w = img.Width(), h = img.Height();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
      float f = 0.95f + 0.08f * TileValueNoise(u * 4, v * 4, 4, seed) + 0.04f * (Hash01(x, y, seed) * 2 - 1);
      if (ground) f -= 0.08f * std::max(0.0f, 0.35f - v);
      img.Set(x, y, Shade(wall, f));
    }
}

// A shop sign: a board in a deep shade of the wall's colour with pale blocks standing for
// its letters.
void Sign(Bay& b, float x0, float y0, float x1, float y1) {
  b.Rect(x0, y0, x1, y1, Rgba{0.42f, 0.42f, 0.42f, 1}, 0.02f, true);
  const Rgba ink{0.97f, 0.95f, 0.9f, 1};
  float x = x0 + 0.2f;
  int k = 0;
  while (x < x1 - 0.35f) {
    const float letter = 0.1f + 0.06f * Hash01(k, 1, b.seed);
    if (Hash01(k, 2, b.seed) > 0.15f) b.Rect(x, y0 + 0.1f, x + letter, y1 - 0.1f, ink, 0.0f);
    x += letter + 0.05f + (Hash01(k, 3, b.seed) > 0.8f ? 0.12f : 0.0f);
    ++k;
  }
}

void RollUpDoor(Bay& b, float x0, float y0, float x1, float y1) {
  const Rgba steel{0.6f, 0.61f, 0.6f, 1};
  b.Rect(x0 - 0.06f, y0, x1 + 0.06f, y1 + 0.08f, Rgba{0.35f, 0.36f, 0.37f, 1}, 0.02f);
  for (int y = b.Y(y0); y < b.Y(y1); ++y) {
    const float my = y / b.sy - y0;
    const float rib = std::fmod(my, 0.09f) / 0.09f;
    const float f = 0.85f + 0.2f * std::sin(rib * eng::kPi);
    for (int x = b.X(x0); x < b.X(x1); ++x) b.img.Set(x, y, Shade(steel, f * (0.97f + 0.05f * Hash01(x, y, b.seed))));
  }
  b.Rect(x0, y0, x1, y0 + 0.08f, Rgba{0.3f, 0.31f, 0.32f, 1}, 0.02f);
}

void Grille(Bay& b, float x0, float y0, float x1, float y1) {
  const Rgba iron{0.1f, 0.1f, 0.11f, 1};
  for (float x = x0; x <= x1 + 1e-3f; x += 0.13f) b.Rect(x - 0.015f, y0, x + 0.015f, y1, iron, 0.0f);
  b.Rect(x0, y0, x1, y0 + 0.035f, iron, 0.0f);
  b.Rect(x0, y1 - 0.035f, x1, y1, iron, 0.0f);
  b.Rect(x0, (y0 + y1) / 2 - 0.02f, x1, (y0 + y1) / 2 + 0.02f, iron, 0.0f);
}

// Wooden shutters either side of a window, painted a deep shade of the wall's colour.
void Shutters(Bay& b, float cx, float y0, float width, float height) {
  const Rgba paint{0.5f, 0.5f, 0.5f, 1};
  const float w = width * 0.5f;
  for (float x0 : {cx - width / 2 - w - 0.09f, cx + width / 2 + 0.09f}) {
    b.Rect(x0, y0, x0 + w, y0 + height, paint, 0.02f, true);
    for (float y = y0 + 0.06f; y < y0 + height - 0.04f; y += 0.08f)
      b.Rect(x0 + 0.04f, y, x0 + w - 0.04f, y + 0.025f, Shade(paint, 0.7f), 0.0f, true);
  }
}

}  // namespace

void PaintFacade(SynthImage& img, const CityMaterial& m) {
  const std::uint32_t seed = SeedOf(m);
  const Rgba wall = m.Color;  // pale plaster: the building's colour tints it
  const Rgba trim = kTrim;
  const Rgba glass = m.Secondary.a > 0 ? m.Secondary : Rgba{0.18f, 0.23f, 0.31f, 1};
  const bool ground = m.Texture != CityTexture::FacadeUpper;
  PaintWall(img, wall, seed, ground);
  Bay b(img, seed);
  const float cx = kBayWidth / 2;
  // A painted skirting along the ground, as most walls here have.
  if (ground) b.Rect(0, 0, kBayWidth, 0.45f, Shade(wall, 0.62f), 0.04f, true);

  switch (m.Style) {
    case CityFacadeStyle::Casa:
      if (m.Texture == CityTexture::FacadeUpper) {
        b.Window(cx, 1.0f, 1.0f, 1.25f, trim, glass, 2);
        Shutters(b, cx, 1.0f, 1.0f, 1.25f);
      } else if (m.Texture == CityTexture::FacadeGround) {
        b.Window(cx, 1.0f, 1.2f, 1.2f, trim, glass, 2);
        Grille(b, cx - 0.6f, 1.0f, cx + 0.6f, 2.2f);
      } else {
        // A wooden front door under a small lintel, a step in front.
        const Rgba wood{0.45f, 0.28f, 0.15f, 1};
        b.Rect(cx - 0.6f, 0.0f, cx + 0.6f, 2.35f, trim, 0.02f);
        b.Rect(cx - 0.5f, 0.05f, cx + 0.5f, 2.25f, wood, 0.05f);
        for (float y : {0.35f, 1.05f, 1.65f}) b.Rect(cx - 0.4f, y, cx + 0.4f, y + 0.5f, Shade(wood, 0.82f), 0.03f);
        b.Rect(cx + 0.3f, 1.05f, cx + 0.38f, 1.12f, Rgba{0.85f, 0.75f, 0.35f, 1}, 0.0f);
        b.Rect(cx - 0.75f, 0.0f, cx + 0.75f, 0.08f, Rgba{0.6f, 0.58f, 0.55f, 1}, 0.04f);
      }
      break;
    case CityFacadeStyle::Sobrado:
      if (m.Texture == CityTexture::FacadeUpper) {
        b.Window(cx, 1.0f, 1.5f, 1.3f, trim, glass, 2);
        b.Rect(0, 0, kBayWidth, 0.12f, trim, 0.02f);  // the floor's line
      } else {
        // Shop fronts: a sign board above a roll-up steel door (a glass shop window on the
        // plain bays).
        Sign(b, 0.15f, 2.45f, kBayWidth - 0.15f, 2.9f);
        if (m.Texture == CityTexture::FacadeDoor) {
          RollUpDoor(b, 0.3f, 0.0f, kBayWidth - 0.3f, 2.35f);
        } else {
          b.Window(cx, 0.55f, 2.4f, 1.7f, Rgba{0.32f, 0.33f, 0.35f, 1}, glass, 3);
        }
      }
      break;
    case CityFacadeStyle::Predio:
      if (m.Texture == CityTexture::FacadeUpper) {
        b.Window(cx, 0.95f, 2.0f, 1.35f, Rgba{0.75f, 0.77f, 0.78f, 1}, glass, 2);
        b.Rect(0, 0, kBayWidth, 0.15f, trim, 0.02f);
        // A balcony rail across the lower part of the window.
        const Rgba rail{0.2f, 0.22f, 0.24f, 1};
        b.Rect(cx - 1.1f, 0.95f, cx + 1.1f, 1.0f, rail, 0.0f);
        for (float x = cx - 1.1f; x <= cx + 1.1f; x += 0.16f) b.Rect(x - 0.015f, 0.3f, x + 0.015f, 0.95f, rail, 0.0f);
        b.Rect(cx - 1.1f, 0.28f, cx + 1.1f, 0.32f, rail, 0.0f);
      } else if (m.Texture == CityTexture::FacadeGround) {
        b.Window(cx, 0.9f, 1.6f, 1.6f, trim, glass, 2);
        Grille(b, cx - 0.8f, 0.9f, cx + 0.8f, 2.5f);
      } else {
        // The lobby: glass doors in a steel frame under a concrete canopy.
        const Rgba steel{0.32f, 0.34f, 0.36f, 1};
        b.Rect(cx - 1.1f, 0.0f, cx + 1.1f, 2.5f, steel, 0.02f);
        b.Window(cx, 0.05f, 1.9f, 2.35f, steel, Mix(glass, Rgba{0.4f, 0.45f, 0.5f, 1}, 0.3f), 2);
        b.Rect(cx - 1.5f, 2.55f, cx + 1.5f, 2.75f, Rgba{0.8f, 0.79f, 0.76f, 1}, 0.03f);
        b.Rect(cx - 0.12f, 1.0f, cx - 0.06f, 1.3f, Rgba{0.85f, 0.85f, 0.82f, 1}, 0.0f);
        b.Rect(cx + 0.06f, 1.0f, cx + 0.12f, 1.3f, Rgba{0.85f, 0.85f, 0.82f, 1}, 0.0f);
      }
      break;
  }
}

void PaintRoofSlab(SynthImage& img, const CityMaterial& m) {
  const std::uint32_t seed = SeedOf(m);
  const int w = img.Width(), h = img.Height();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
      const float stain = TileFbm(u * 3, v * 3, 3, 4, seed);
      float f = 0.85f + 0.3f * stain + 0.05f * (Hash01(x, y, seed) * 2 - 1);
      // Tar-sealed seams every half picture.
      const float fu = u * 2 - std::floor(u * 2), fv = v * 2 - std::floor(v * 2);
      if (std::min({fu, fv, 1 - fu, 1 - fv}) < 0.005f) f *= 0.65f;
      img.Set(x, y, Shade(m.Color, f));
    }
}

void PaintRoofTiles(SynthImage& img, const CityMaterial& m) {
  // Rows of round clay tiles, each tile a little different, darker where rows overlap.
  const std::uint32_t seed = SeedOf(m);
  constexpr int kRows = 8, kColumns = 10;
  const int w = img.Width(), h = img.Height();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Half a row up, so the picture's edges cut through rows rather than between them.
      const float u = (x + 0.5f) / w * kColumns, v = (y + 0.5f) / h * kRows + 0.5f;
      const int row = static_cast<int>(v) % kRows, column = static_cast<int>(u + (row % 2) * 0.5f);
      const float fu = u + (row % 2) * 0.5f - column, fv = v - std::floor(v);
      const float round = std::sin(fu * eng::kPi);  // the tile's curve across
      float f = 0.7f + 0.35f * round;
      f *= 0.8f + 0.25f * fv;  // the lower edge of the row above shades this one
      f *= 0.9f + 0.18f * Hash01(column % kColumns, row, seed);
      f += 0.04f * (Hash01(x, y, seed + 1) * 2 - 1);
      const float moss = TileFbm((x + 0.5f) / w * 3, (y + 0.5f) / h * 3, 3, 3, seed + 2);
      Rgba c = Shade(m.Color, f);
      if (moss > 0.68f) c = Mix(c, Rgba{0.3f, 0.28f, 0.22f, 1}, 0.35f);
      img.Set(x, y, c);
    }
}

void PaintPlaster(SynthImage& img, const CityMaterial& m) { PaintWall(img, m.Color, SeedOf(m), false); }

void PaintBark(SynthImage& img, const CityMaterial& m) {
  const std::uint32_t seed = SeedOf(m);
  const int w = img.Width(), h = img.Height();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
      // Ridges running up the trunk.
      const float ridge = TileValueNoise(u * 24, v * 3, 24, 3, seed);
      img.Set(x, y, Shade(m.Color, 0.65f + 0.55f * ridge + 0.05f * (Hash01(x, y, seed) * 2 - 1)));
    }
}

void PaintLeaves(SynthImage& img, const CityMaterial& m) {
  const std::uint32_t seed = SeedOf(m);
  const int w = img.Width(), h = img.Height();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
      // Clumps of leaves, lit on top and dark between them.
      const eng::CellSample s = eng::TileCells(u * 28, v * 28, 28, 1.0f, seed);
      const float clump = 1 - std::min(1.0f, s.F1 * 1.6f);
      float f = 0.6f + 0.5f * clump + 0.15f * s.Random + 0.06f * (Hash01(x, y, seed) * 2 - 1);
      Rgba c = Shade(m.Color, f);
      if (s.Random > 0.85f) c = Mix(c, Rgba{0.45f, 0.6f, 0.2f, 1}, 0.25f);
      img.Set(x, y, c);
    }
}

void PaintWood(SynthImage& img, const CityMaterial& m) {
  // Planks along the picture with grain and dark gaps.
  const std::uint32_t seed = SeedOf(m);
  constexpr int kPlanks = 4;
  const int w = img.Width(), h = img.Height();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float u = (x + 0.5f) / w, v = (y + 0.5f) / h * kPlanks;
      const int plank = static_cast<int>(v);
      const float fv = v - plank;
      if (fv < 0.03f || fv > 0.97f) {
        img.Set(x, y, Shade(m.Color, 0.45f));
        continue;
      }
      const float grain = TileValueNoise(u * 3, v * 30, 3, 30 * kPlanks, seed + plank) * 0.5f +
                          TileValueNoise(u * 40, v * 2, 40, 2 * kPlanks, seed) * 0.5f;
      img.Set(x, y, Shade(m.Color, (0.85f + 0.25f * grain) * (0.92f + 0.14f * Hash01(plank, 0, seed))));
    }
}

void PaintStone(SynthImage& img, const CityMaterial& m) {
  // Dressed stone blocks, two rows of two per picture, offset by half.
  const std::uint32_t seed = SeedOf(m);
  const int w = img.Width(), h = img.Height();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float u = (x + 0.5f) / w * 2, v = (y + 0.5f) / h * 4;
      const int row = static_cast<int>(v);
      const float su = u + (row % 2) * 0.5f;
      const float fu = su - std::floor(su), fv = v - row;
      if (std::min({fu, fv, 1 - fu, 1 - fv}) < 0.03f) {
        img.Set(x, y, Shade(m.Color, 0.7f));
        continue;
      }
      const float f = 0.9f + 0.12f * Hash01(static_cast<int>(std::floor(su)) % 2, row, seed) +
                      0.08f * TileValueNoise(u * 6, v * 3, 12, seed) + 0.04f * (Hash01(x, y, seed) * 2 - 1);
      img.Set(x, y, Shade(m.Color, f));
    }
}

void PaintMetal(SynthImage& img, const CityMaterial& m) {
  const std::uint32_t seed = SeedOf(m);
  const int w = img.Width(), h = img.Height();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float u = (x + 0.5f) / w;
      // Corrugated sheet: ridges across, a little brushed.
      const float ridge = 0.5f + 0.5f * std::sin(u * 2 * eng::kPi * 8);
      img.Set(x, y, Shade(m.Color, 0.85f + 0.18f * ridge + 0.04f * (Hash01(x, y, seed) * 2 - 1)));
    }
}

}  // namespace game::detail
