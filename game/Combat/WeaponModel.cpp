// The weapons' visible models, icons and the shot impact, all made from the catalogue's
// numbers: each model part is a primitive with its own colour, the icon is the model's side
// view drawn white, the flash is a glowing ball at the muzzle.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprites.h"
#include "engine/render/Texture.h"
#include "game/Combat/WeaponCatalogue.h"
#include "game/Combat/WeaponReferences.h"

namespace game {

// Defined in WeaponCatalogue.cpp, where the slot type is private to the file. The two signatures
// must stay the same or the program won't link.
void RegisterWeaponCatalogueSlot(eng::Runtime& rt, std::shared_ptr<const WeaponCatalogue> catalogue);

namespace {

const eng::Rgba kFlashColor{1.0f, 0.72f, 0.25f, 1};
const eng::Rgba kTraceStart{1.0f, 0.92f, 0.6f, 0.95f};
const eng::Rgba kTraceEnd{1.0f, 0.97f, 0.8f, 0.35f};

// One mesh per primitive for every part of every weapon (meshes are never changed).
std::shared_ptr<eng::Mesh> SharedPrimitive(eng::PrimitiveType shape) {
  // Built on the first call and kept for the whole process. The order here must match the indices
  // in the switch below.
  static const std::array<std::shared_ptr<eng::Mesh>, 4> meshes = {
      eng::Mesh::CreatePrimitive(eng::PrimitiveType::Cube), eng::Mesh::CreatePrimitive(eng::PrimitiveType::Sphere),
      eng::Mesh::CreatePrimitive(eng::PrimitiveType::Capsule), eng::Mesh::CreatePrimitive(eng::PrimitiveType::Cylinder)};
  switch (shape) {
    case eng::PrimitiveType::Cube: return meshes[0];
    case eng::PrimitiveType::Sphere: return meshes[1];
    case eng::PrimitiveType::Capsule: return meshes[2];
    case eng::PrimitiveType::Cylinder: return meshes[3];
    // A shape outside the four gets a new mesh on each call, with no sharing.
    default: return eng::Mesh::CreatePrimitive(shape);
  }
}

// The primitive's scale for a part of `size` metres (cylinders and capsules are 2 units tall).
eng::Vec3 ScaleFor(const WeaponLook::Part& p) {
  // A cylinder 0.4 m long gets a y scale of 0.2, because 2 units times 0.2 is 0.4.
  const bool tall = p.shape == eng::PrimitiveType::Cylinder || p.shape == eng::PrimitiveType::Capsule;
  return {p.size.x, tall ? p.size.y * 0.5f : p.size.y, p.size.z};
}

std::shared_ptr<eng::Material> Glow(std::string name, eng::Rgba color, float strength) {
  auto m = eng::Material::Create("Lit", std::move(name));
  m->SetColor(color);
  m->EnableKeyword(eng::kEmissionKeyword);
  // The emission may go above 1: a red of 1 at strength 3 gives 3. The base colour set above is
  // not scaled.
  m->SetColor(eng::kEmissionColorProperty, {color.r * strength, color.g * strength, color.b * strength, 1});
  return m;
}

eng::Transform& Point(eng::GameObject& root, const char* name, eng::Vec3 at) {
  eng::GameObject& go = root.GetRuntime().CreateObject(name, &root.GetTransform());
  go.GetTransform().SetLocalPosition(at);
  return go.GetTransform();
}

// Builds the object under `root` and records the nodes that are needed later in WeaponReferences.
// The grip points, muzzle and trace hang from the root and not from a model part, so no part's
// scale or rotation reaches them.
void BuildWeaponVisual(eng::GameObject& root, const Weapon& weapon, const WeaponLook& look) {
  eng::Runtime& rt = root.GetRuntime();
  root.SetName(weapon.visual);
  WeaponReferences& refs = root.AddComponent<WeaponReferences>();

  eng::GameObject& model = rt.CreateObject("Modelo", &root.GetTransform());
  int index = 0;
  for (const WeaponLook::Part& p : look.parts) {
    eng::GameObject& go = rt.CreateObject("Peca " + std::to_string(index++), &model.GetTransform());
    eng::Transform& t = go.GetTransform();
    t.SetLocalPosition(p.center);
    t.SetLocalEulerAngles(p.euler);
    t.SetLocalScale(ScaleFor(p));
    // Each part needs a material of its own because the colour is set on the material, while the
    // mesh is shared.
    auto material = eng::Material::Create("Lit", weapon.name);
    material->SetColor(p.color);
    material->SetFloat("_Smoothness", 0.7f);
    go.AddComponent<eng::MeshRenderer>(SharedPrimitive(p.shape), material);
  }

  refs.FirePoint = &Point(root, "FirePoint", look.firePoint);
  refs.LeftHandIk = &Point(root, "LeftHandIk", look.leftHand);
  refs.RightHandIk = &Point(root, "RightHandIk", look.rightHand);

  // A child of the muzzle point, so it follows it, set 4 cm further along the barrel.
  eng::GameObject& flash = rt.CreateObject("Flash", refs.FirePoint.Get());
  flash.GetTransform().SetLocalPosition({0, 0, 0.04f});
  flash.GetTransform().SetLocalScale({0.06f, 0.06f, 0.11f});
  flash.AddComponent<eng::MeshRenderer>(SharedPrimitive(eng::PrimitiveType::Sphere),
                                        Glow("Clarao", kFlashColor, 1.6f));
  // Stays hidden until it is activated through refs.flash.
  flash.SetActive(false);
  refs.flash = &flash;

  eng::GameObject& trace = rt.CreateObject("Rastro", &root.GetTransform());
  eng::LineRenderer& lr = trace.AddComponent<eng::LineRenderer>();
  // World-space points stay where the shot passed even when the weapon moves. A count of 0 draws
  // nothing until points are set.
  lr.SetUseWorldSpace(true);
  lr.SetPositionCount(0);
  lr.SetStartWidth(0.025f);
  lr.SetEndWidth(0.012f);
  lr.SetColors(kTraceStart, kTraceEnd);
  lr.SetShadowCasting(eng::ShadowCastingMode::Off);
  lr.SetSharedMaterial(eng::Material::Create("Unlit", "Rastro"));
  refs.lr = &lr;

  eng::AudioSource& source = root.AddComponent<eng::AudioSource>();
  source.SetPlayOnAwake(false);
  source.SetSpatialBlend(1);
  source.SetMinDistance(3);
  source.SetMaxDistance(150);
  refs.source = &source;
  // The same seed that MakeWeaponLooks uses, since an id equals its list index, so sounds made
  // here match the ones the loader would have made.
  const auto seed = static_cast<std::uint32_t>(weapon.id + 1);
  refs.fireSound = look.fireSound ? look.fireSound : MakeShotSound(look, seed);
  refs.reloadSound = look.reloadSound ? look.reloadSound : MakeReloadSound(look, seed);
}

void BuildImpact(eng::GameObject& root) {
  root.SetName(std::string(kShotImpactTemplate));
  root.GetTransform().SetLocalScale({0.09f, 0.09f, 0.09f});
  root.AddComponent<eng::MeshRenderer>(SharedPrimitive(eng::PrimitiveType::Sphere),
                                       Glow("Impacto", {1.0f, 0.6f, 0.25f, 1}, 3));
}

// ---- Icons: the model's side view (z across, y up), white with a dark rim ----------------

// Whether the side-view point (z, y) lies in the part's silhouette: some x puts (x, y, z)
// inside the part's box (a cylinder, capsule or sphere counts as the box around it).
bool Covers(const WeaponLook::Part& p, float z, float y) {
  // Undoing the part's rotation turns the test into one against an axis-aligned box centred on the
  // origin.
  const eng::Quat inv = eng::Quat::Inverse(eng::Quat::Euler(p.euler));
  const eng::Vec3 h = p.size * 0.5f;
  // Local coordinates are affine in x: local = base + x * dir.
  const eng::Vec3 base = inv * eng::Vec3(-p.center.x, y - p.center.y, z - p.center.z);
  const eng::Vec3 dir = inv * eng::Vec3(1, 0, 0);
  // The range of x that is still inside the box. It starts unbounded and each axis narrows it; the
  // point is covered if something is left after all three.
  float lo = -std::numeric_limits<float>::infinity(), hi = std::numeric_limits<float>::infinity();
  const float b[3] = {base.x, base.y, base.z}, d[3] = {dir.x, dir.y, dir.z}, e[3] = {h.x, h.y, h.z};
  for (int i = 0; i < 3; ++i) {
    // Moving along x doesn't change this coordinate, so it is either within the box for every x or
    // for none. This also avoids dividing by zero.
    if (std::fabs(d[i]) < 1e-6f) {
      if (std::fabs(b[i]) > e[i]) return false;
      continue;
    }
    // For an unrotated part 0.1 wide centred at x = 0.02, the base is -0.02 and the range becomes
    // -0.03 to 0.07. A negative direction gives the ends in reverse order, hence the swap.
    float t0 = (-e[i] - b[i]) / d[i], t1 = (e[i] - b[i]) / d[i];
    if (t0 > t1) std::swap(t0, t1);
    lo = std::max(lo, t0);
    hi = std::min(hi, t1);
    if (lo > hi) return false;
  }
  return true;
}

}  // namespace

// Works in two passes, coverage first and colour second, because the rim of a pixel depends on the
// coverage of its neighbours. A look without parts gives a fully transparent icon.
std::shared_ptr<eng::Texture2D> DrawWeaponIcon(const WeaponLook& look, int pixels) {
  // The side view's extent, from every part's corners.
  float zMin = 1e9f, zMax = -1e9f, yMin = 1e9f, yMax = -1e9f;
  for (const WeaponLook::Part& p : look.parts) {
    const eng::Quat r = eng::Quat::Euler(p.euler);
    // The three bits of c pick the sign on each axis: c = 5 is +x, -y, +z.
    for (int c = 0; c < 8; ++c) {
      const eng::Vec3 corner{(c & 1 ? 0.5f : -0.5f) * p.size.x, (c & 2 ? 0.5f : -0.5f) * p.size.y,
                             (c & 4 ? 0.5f : -0.5f) * p.size.z};
      const eng::Vec3 w = p.center + r * corner;
      zMin = std::min(zMin, w.z), zMax = std::max(zMax, w.z);
      yMin = std::min(yMin, w.y), yMax = std::max(yMax, w.y);
    }
  }
  // One span for both axes keeps the weapon's proportions. A model 0.4 long and 0.2 high gives
  // 0.46, leaving 0.03 free at each end. The lower bound keeps the span above 0.
  const float span = std::max({zMax - zMin, yMax - yMin, 1e-3f}) * 1.15f;
  const float cz = 0.5f * (zMin + zMax), cy = 0.5f * (yMin + yMax);
  auto inside = [&](float u, float v) {  // u, v in 0..1 across the icon
    const float z = cz + (u - 0.5f) * span, y = cy + (v - 0.5f) * span;
    for (const WeaponLook::Part& p : look.parts)
      if (Covers(p, z, y)) return true;
    return false;
  };
  // Four samples per pixel, at a quarter and three quarters of its width and height, so coverage
  // moves in steps of 0.25 and edges come out smooth.
  constexpr int kSamples = 2;
  const int n = pixels;
  std::vector<float> cover(static_cast<std::size_t>(n * n));
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      int hits = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx)
          hits += inside((x + (sx + 0.5f) / kSamples) / n, (y + (sy + 0.5f) / kSamples) / n) ? 1 : 0;
      cover[static_cast<std::size_t>(y * n + x)] = static_cast<float>(hits) / (kSamples * kSamples);
    }
  auto at = [&](int x, int y) {
    // Pixels beyond the border count as empty, so the rim search below needs no clamping.
    if (x < 0 || y < 0 || x >= n || y >= n) return 0.0f;
    return cover[static_cast<std::size_t>(y * n + x)];
  };
  auto t = eng::Texture2D::Create(n, n);
  // At 96 pixels the rim is 2 wide; icons under 40 pixels would round to 0 and still get 1.
  const int rim = std::max(1, n / 40);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float c = at(x, y);
      float around = 0;
      for (int dy = -rim; dy <= rim; ++dy)
        for (int dx = -rim; dx <= rim; ++dx) around = std::max(around, at(x + dx, y + dy));
      // White inside, a dark rim around it.
      const float a = std::max(c, around * 0.85f);
      // The share of the opacity that comes from the weapon itself. A solid pixel gives 1 and is
      // white; an empty one beside a solid one has a = 0.85 and gives 0, so it is dark. The test
      // avoids 0 / 0 far from the weapon.
      const float white = a > 0 ? c / a : 0;
      t->SetPixel(x, y, {0.08f + 0.92f * white, 0.09f + 0.91f * white, 0.12f + 0.88f * white, a});
    }
  t->SetWrap(eng::TextureWrapMode::Clamp);
  t->Apply();
  return t;
}

// Fills in only what is absent, so a second call keeps what is already made. The seed depends on
// the list position alone.
void MakeWeaponLooks(WeaponCatalogue& catalogue) {
  for (std::size_t i = 0; i < catalogue.looks.size(); ++i) {
    WeaponLook& look = catalogue.looks[i];
    const auto seed = static_cast<std::uint32_t>(i + 1);
    if (!look.icon) look.icon = DrawWeaponIcon(look);
    if (!look.fireSound) look.fireSound = MakeShotSound(look, seed);
    if (!look.reloadSound) look.reloadSound = MakeReloadSound(look, seed);
  }
}

// Relies on ids being list positions and on one look per weapon, as the loader guarantees; a
// catalogue made by code must keep to both, because looks is indexed without a check.
void RegisterWeaponContent(eng::Runtime& rt, std::shared_ptr<const WeaponCatalogue> catalogue) {
  if (!catalogue) return;
  RegisterWeaponCatalogueSlot(rt, catalogue);
  // The template functions outlive this call. Holding the catalogue weakly keeps them from
  // prolonging its life, and a build after it is gone throws instead of reading freed memory.
  std::weak_ptr<const WeaponCatalogue> weak = catalogue;
  for (const Weapon& w : catalogue->weapons) {
    // Copied because the function runs after the loop, and it looks the weapon up again by this
    // number.
    const int id = w.id;
    rt.Templates().Register(w.visual, [weak, id](eng::GameObject& root) {
      std::shared_ptr<const WeaponCatalogue> c = weak.lock();
      const Weapon* weapon = c ? c->GetWeaponById(id) : nullptr;
      if (!weapon) throw std::runtime_error("the weapon catalogue is gone");
      BuildWeaponVisual(root, *weapon, c->looks[static_cast<std::size_t>(id)]);
    });
    const WeaponLook& look = catalogue->looks[static_cast<std::size_t>(id)];
    // The cast drops const only to hand the texture over. The icon may be shared between runtimes,
    // so it must not be changed through this pointer.
    auto icon = look.icon ? std::const_pointer_cast<eng::Texture2D>(look.icon) : DrawWeaponIcon(look);
    eng::Sprites::Of(rt).Set(w.img, std::move(icon));
  }
  rt.Templates().Register(std::string(kShotImpactTemplate), BuildImpact);
}

}  // namespace game
