/*
 * Paints clothing patterns and faces texel by texel on the CPU and hands them out as shared
 * textures. A request turns its description into a text key, looks that up in a static map under a
 * mutex, and on a miss draws the whole picture before storing it. The pattern code picks a colour
 * for each point, scales its brightness with seeded noise and takes printed words from a small
 * bitmap font. No clock or random generator takes part, so equal descriptions give equal pictures.
 * Callers with the same key receive the same object, so a change to it shows on each wearer.
 */
#include "game/ClothingSystem/WardrobeTextures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "engine/render/Texture.h"

namespace game {
namespace {

using eng::Rgba;

// A character absent from the table, such as a space or a lower-case letter, makes PrintGlyph()
// return null; OnText() then leaves its six columns blank.
struct Glyph {
  char c;
  unsigned char rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1E, 0x01, 0x01, 0x0E, 0x01, 0x01, 0x1E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
};

// A steady pseudo-random value 0..1 of a lattice point (the same on every run and machine).
float Hash(int x, int y, int seed) {
  // Unsigned arithmetic wraps by definition, so large products and negative coordinates are well
  // defined here.
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                    static_cast<std::uint32_t>(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  // Keeps 24 bits, which a float holds exactly; both 0 and 1 can come out.
  return static_cast<float>(h & 0xffffff) / static_cast<float>(0xffffff);
}
// Smooth value noise with a period of `cells` across the texture (so it tiles round a tube).
float Noise(float u, float v, int cells, int seed) {
  const float x = u * cells, y = v * cells;
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const float fx = x - x0, fy = y - y0;
  // Columns wrap, rows do not: with 32 cells and u at 0.99, x is 31.68 and its right neighbour,
  // 32, becomes column 0, which closes the seam. The double remainder also brings negative columns
  // into range.
  auto at = [&](int i, int j) { return Hash(((i % cells) + cells) % cells, j, seed); };
  // Smoothstep weights have zero slope at 0 and 1, so no creases show along the lattice lines.
  const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
  const float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
  return a + (b - a) * sy;
}

Rgba Mix(Rgba a, Rgba b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1};
}
// The clamp is needed because callers pass factors above 1, such as a grain of 1.04.
Rgba Shade(Rgba c, float k) {
  return {std::clamp(c.r * k, 0.0f, 1.0f), std::clamp(c.g * k, 0.0f, 1.0f), std::clamp(c.b * k, 0.0f, 1.0f), 1};
}

// Whether (u, v) falls on a letter of `text` written across the front (centred on u 0.5 and
// `centreV`, `height` of the texture high). Seen from the front the character's right side
// is on the viewer's left, so the text runs towards smaller u.
bool OnText(const std::string& text, float u, float v, float centreV, float height, float aspect) {
  if (text.empty()) return false;
  const float cell = height / 7.0f;            // one font row, in v
  const float cellU = cell * aspect;           // one font column, in u
  // Each letter takes five columns and a gap, and the last gap is dropped. Three letters are 17
  // columns wide, so u 0.5 gives column 8.5: letter 1, column 2, the middle of the word.
  const float width = static_cast<float>(text.size()) * 6 - 1;
  const float col = (0.5f - u) / cellU + width * 0.5f;  // columns from the left of the word
  const float row = (centreV + height * 0.5f - v) / cell;  // rows from the top
  // These bounds keep the letter index inside the text and the row inside the glyph's seven.
  if (col < 0 || row < 0 || row >= 7 || col >= width) return false;
  const int letter = static_cast<int>(col) / 6, x = static_cast<int>(col) % 6;
  if (x >= 5) return false;
  const unsigned char* g = PrintGlyph(text[static_cast<std::size_t>(letter)]);
  return g && (g[static_cast<int>(row)] >> (4 - x) & 1);
}

Rgba PatternAt(const WardrobeTexture& t, float u, float v) {
  const Rgba base = t.color, accent = t.accent;
  const float grain = 0.96f + 0.08f * Noise(u, v, 32, 7);
  switch (t.pattern) {
    case TexturePattern::Solid:
      return Shade(base, grain);
    case TexturePattern::Stripes:
      return Shade(static_cast<int>(std::floor(v * 12)) % 2 ? accent : base, grain);
    case TexturePattern::VerticalStripes:
      // An even number of stripes lets the last, in the accent colour, meet the first, in the base
      // colour, at the tube's seam.
      return Shade(static_cast<int>(std::floor(u * 16)) % 2 ? accent : base, grain);
    case TexturePattern::Band: {
      // A band round the bottom (soles, waistbands) and a thin one higher up.
      const bool on = v < 0.22f || (v > 0.46f && v < 0.52f);
      return Shade(on ? accent : base, grain);
    }
    case TexturePattern::Dots: {
      const float x = std::fmod(u * 16, 1.0f) - 0.5f, y = std::fmod(v * 16, 1.0f) - 0.5f;
      // The limit is a radius of 0.3 cells, squared. At 64 texels a cell is four texels wide, so
      // each dot comes out as a block of two by two.
      return Shade(x * x + y * y < 0.09f ? accent : base, grain);
    }
    case TexturePattern::Check: {
      const bool a = static_cast<int>(std::floor(u * 10)) % 2, b = static_cast<int>(std::floor(v * 10)) % 2;
      // One crossing band mixes in 45% of the accent and two mix in 90%, which gives the darker or
      // lighter squares where bands cross.
      return Shade(Mix(base, accent, (a ? 0.45f : 0.0f) + (b ? 0.45f : 0.0f)), grain);
    }
    case TexturePattern::Denim: {
      const float thread = 0.85f + 0.2f * Hash(static_cast<int>(u * 64), static_cast<int>(v * 128), 3);
      const float fade = 0.9f + 0.25f * Noise(u, v, 6, 11);
      return Shade(base, thread * fade);
    }
    case TexturePattern::Logo:
      return Shade(OnText(t.text, u, v, 0.56f, 0.11f, 0.55f) ? accent : base, grain);
    // The limits 0.74 and 0.8 sit just under kWardrobeSleeveBand, where the torso's part of the
    // texture ends; they are literals, so a change to that constant has to be repeated here.
    case TexturePattern::Team: {
      // Trim at the collar and the sleeves' ends, the number on the chest.
      const bool trim = (v > 0.74f && v < 0.8f) || v > 0.96f;
      const bool number = OnText(t.text, u, v, 0.5f, 0.18f, 0.6f);
      return Shade(trim || number ? accent : base, grain);
    }
    case TexturePattern::Camo: {
      const float n = Noise(u, v, 5, 21) * 0.6f + Noise(u, v, 11, 5) * 0.4f;
      if (n > 0.62f) return Shade(accent, grain);
      if (n < 0.38f) return Shade(base, grain * 0.7f);
      return Shade(base, grain);
    }
    case TexturePattern::Hair: {
      // Three times 24 cells round the tube against 9.6 along it stretches the noise into strands;
      // the whole factor 3 keeps the seam closed.
      const float strands = 0.8f + 0.35f * Noise(u * 3, v * 0.4f, 24, 13);
      return Shade(base, strands);
    }
  }
  return base;
}

}  // namespace

const unsigned char* PrintGlyph(char c) {
  for (const Glyph& g : kGlyphs)
    if (g.c == c) return g.rows;
  return nullptr;
}

std::shared_ptr<eng::Texture2D> SharedWardrobeTexture(const WardrobeTexture& t) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<eng::Texture2D>> cache;
  // Colours are keyed to three decimals, so shades that round alike share one texture. A new field
  // that affects the drawing must join this key.
  const std::string key = fmt::format("{}/{}/{:.3f},{:.3f},{:.3f}/{:.3f},{:.3f},{:.3f}/{}", t.name,
                                      static_cast<int>(t.pattern), t.color.r, t.color.g, t.color.b, t.accent.r,
                                      t.accent.g, t.accent.b, t.text);
  // Held through the drawing too, so two threads asking for the same key cannot both make it.
  std::lock_guard<std::mutex> lock(mutex);
  auto& slot = cache[key];
  if (slot) return slot;
  const bool printed = t.pattern == TexturePattern::Logo || t.pattern == TexturePattern::Team;
  // A logo's font column is about 1.1 texels wide at 128 but 0.55 at 64, where strokes would drop
  // out.
  const int size = printed ? 128 : 64;
  auto tex = eng::Texture2D::Create(size, size);
  tex->SetName("Roupa/" + t.name);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      tex->SetPixel(x, y, PatternAt(t, (x + 0.5f) / size, (y + 0.5f) / size));
  tex->Apply();
  // Stored last: if drawing throws, the slot stays null and the next request starts again.
  slot = tex;
  return slot;
}

std::shared_ptr<eng::Texture2D> SharedFaceTexture(eng::Rgba skin) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<eng::Texture2D>> cache;
  const std::string key = fmt::format("{:.3f},{:.3f},{:.3f}", skin.r, skin.g, skin.b);
  std::lock_guard<std::mutex> lock(mutex);
  auto& slot = cache[key];
  if (slot) return slot;
  constexpr int kSize = 128;
  auto tex = eng::Texture2D::Create(kSize, kSize);
  tex->SetName("Rosto");
  const Rgba lips = Mix(skin, {0.55f, 0.2f, 0.2f, 1}, 0.55f), brow = Shade(skin, 0.35f);
  const Rgba white{0.96f, 0.96f, 0.94f, 1}, iris{0.22f, 0.14f, 0.08f, 1};
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const float u = (x + 0.5f) / kSize, v = (y + 0.5f) / kSize;
      Rgba c = Shade(skin, 0.97f + 0.05f * Noise(u, v, 16, 2));
      for (float side : {-1.0f, 1.0f}) {
        const float eu = (u - (0.5f + side * 0.052f)) / 0.022f, ev = (v - 0.54f) / 0.024f;
        // Inside the unit ellipse is eye; a squared distance under 0.3, about 55% of the radius,
        // is iris. Later shapes overwrite earlier ones.
        if (eu * eu + ev * ev < 1) c = eu * eu + ev * ev < 0.3f ? iris : white;
        const float bu = (u - (0.5f + side * 0.052f)) / 0.028f, bv = (v - 0.585f) / 0.008f;
        if (bu * bu + bv * bv < 1) c = brow;
      }
      const float mu = (u - 0.5f) / 0.04f, mv = (v - 0.37f) / 0.011f;
      if (mu * mu + mv * mv < 1) c = lips;
      tex->SetPixel(x, y, c);
    }
  tex->Apply();
  slot = tex;
  return slot;
}

}  // namespace game
