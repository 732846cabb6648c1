/*
 * Gives each textured material a shared texture that is painted on demand. CityTextureFor picks a
 * painter by kind, builds a key from the kind, style and both colours, and looks it up in a cache
 * guarded by a mutex. On a miss it creates the texture and attaches a generator that runs the
 * painter later. The cache keeps its own reference, so a texture lives on after its last user.
 */
#include "game/Enviroment/City/CityTextures.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "engine/render/Texture.h"
#include "game/Enviroment/City/CityTexturePainters.h"

namespace game {

namespace detail {

// The result is not clamped, so a factor above 1 can push a channel past 1.
eng::Rgba Shade(eng::Rgba c, float f) { return {c.r * f, c.g * f, c.b * f, c.a}; }

eng::Rgba Mix(eng::Rgba a, eng::Rgba b, float t) { return eng::Rgba::Lerp(a, b, t); }

// Packs the main colour into 24 bits and mixes in kind and style; unsigned overflow just wraps.
// Secondary takes no part, so materials that differ only there get the same seed.
std::uint32_t SeedOf(const CityMaterial& m) {
  auto byte = [](float v) { return static_cast<std::uint32_t>(std::lround(eng::Clamp01(v) * 255.0f)); };
  return (byte(m.Color.r) << 16 | byte(m.Color.g) << 8 | byte(m.Color.b)) * 2654435761u ^
         static_cast<std::uint32_t>(m.Texture) * 40503u ^ static_cast<std::uint32_t>(m.Style) * 977u;
}

}  // namespace detail

namespace {

using Painter = void (*)(eng::SynthImage&, const CityMaterial&);

Painter PainterOf(CityTexture kind) {
  using namespace detail;
  switch (kind) {
    case CityTexture::None: return nullptr;
    case CityTexture::Asphalt: return PaintAsphalt;
    case CityTexture::LanePaint: return PaintLanePaint;
    case CityTexture::SidewalkTiles: return PaintSidewalkTiles;
    case CityTexture::Calcada: return PaintCalcada;
    case CityTexture::Kerb: return PaintKerb;
    case CityTexture::Grass: return PaintGrass;
    case CityTexture::Dirt: return PaintDirt;
    case CityTexture::Concrete: return PaintConcrete;
    case CityTexture::Plaster: return PaintPlaster;
    case CityTexture::Bark: return PaintBark;
    case CityTexture::Leaves: return PaintLeaves;
    case CityTexture::Wood: return PaintWood;
    case CityTexture::Stone: return PaintStone;
    case CityTexture::PaintedMetal: return PaintMetal;
    case CityTexture::FacadeUpper:
    case CityTexture::FacadeGround:
    case CityTexture::FacadeDoor: return PaintFacade;
    case CityTexture::RoofSlab: return PaintRoofSlab;
    case CityTexture::RoofTiles: return PaintRoofTiles;
  }
  // Reached only by a value outside the listed kinds, which is then treated as having no texture.
  return nullptr;
}

std::string KeyOf(const CityMaterial& m) {
  auto hex = [](eng::Rgba c) {
    auto byte = [](float v) { return static_cast<unsigned>(std::lround(eng::Clamp01(v) * 255.0f)); };
    char s[8];
    std::snprintf(s, sizeof s, "%02X%02X%02X", byte(c.r), byte(c.g), byte(c.b));
    return std::string(s);
  };
  return std::to_string(static_cast<int>(m.Texture)) + "/" + std::to_string(static_cast<int>(m.Style)) + "/" +
         hex(m.Color) + "/" + hex(m.Secondary);
}

}  // namespace

int CityTextureSize(CityTexture kind) {
  switch (kind) {
    case CityTexture::Calcada: return 512;
    case CityTexture::FacadeUpper:
    case CityTexture::FacadeGround:
    case CityTexture::FacadeDoor:
    case CityTexture::Kerb:
    case CityTexture::Bark:
    case CityTexture::Wood:
    case CityTexture::PaintedMetal: return 128;
    default: return 256;
  }
}

std::shared_ptr<eng::Texture2D> CityTextureFor(const CityMaterial& material) {
  const Painter paint = PainterOf(material.Texture);
  // Leaves before the cache is touched, so untextured materials add no empty entry.
  if (!paint) return nullptr;
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<eng::Texture2D>> cache;
  const std::string key = KeyOf(material);
  std::lock_guard lock(mutex);
  auto& slot = cache[key];
  if (!slot) {
    const int size = CityTextureSize(material.Texture);
    slot = eng::Texture2D::Create(size, size);
    slot->SetName("City/" + key);
    slot->SetWrap(eng::TextureWrapMode::Repeat);
    slot->SetFilter(eng::FilterMode::Trilinear);
    // The material is captured by value because the generator can run long after the caller's
    // reference has ended.
    slot->SetGenerator([material, paint](int w, int h, std::vector<std::uint8_t>& rgba) {
      eng::SynthImage img(w, h);
      paint(img, material);
      img.CopyTo(rgba, w, h);
    });
  }
  return slot;
}

}  // namespace game
