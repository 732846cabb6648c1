/*
 * Draws falling rain as one transparent mesh that slides down and jumps back up by one period.
 * MakeStreaks writes the pattern twice, one period apart, and Build hangs it under a parent with a
 * RainFall component, whose Update moves the object. The jump stays unseen only while the mesh
 * repeats at exactly kPeriod, the length Update wraps at.
 */
#include "game/Enviroment/WheaterSystem/RainFall.h"

#include <cmath>
#include <vector>

#include "engine/core/Random.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

namespace game {

// 900 streaks give 14400 vertices: 2 copies x 2 quads x 4 corners each.
std::shared_ptr<eng::Mesh> RainFall::MakeStreaks(int count, std::uint32_t seed) {
  eng::Random rng(seed);
  std::vector<eng::Vec3> v, n;
  std::vector<eng::Rgba> c;
  std::vector<std::uint32_t> tri;
  for (int i = 0; i < count; ++i) {
    const float x = rng.Range(-kHalfWidth, kHalfWidth), z = rng.Range(-kHalfWidth, kHalfWidth);
    const float y = rng.Range(0.0f, kPeriod), len = rng.Range(0.5f, 0.9f), w = 0.012f;
    const float a = rng.Range(0.25f, 0.5f);
    // Two crossed thin quads, so the streak reads from every side; once in each period.
    for (float top : {-y, -y - kPeriod}) {
      for (int cross = 0; cross < 2; ++cross) {
        const eng::Vec3 side = cross ? eng::Vec3(w, 0, 0) : eng::Vec3(0, 0, w);
        const auto base = static_cast<std::uint32_t>(v.size());
        v.push_back({x - side.x, top, z - side.z});
        v.push_back({x + side.x, top, z + side.z});
        v.push_back({x + side.x, top - len, z + side.z});
        v.push_back({x - side.x, top - len, z - side.z});
        for (int k = 0; k < 4; ++k) {
          // The normals point up whichever way a quad faces, so both quads of a streak are lit
          // alike. The top two corners have alpha 0 and the bottom two `a`, so a streak fades out
          // upwards.
          n.push_back(eng::Vec3::Up());
          c.push_back({0.75f, 0.8f, 0.88f, k < 2 ? 0.0f : a});
        }
        tri.insert(tri.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
      }
    }
  }
  auto mesh = std::make_shared<eng::Mesh>();
  mesh->SetName("Rain");
  mesh->SetVertices(std::move(v));
  mesh->SetNormals(std::move(n));
  mesh->SetColors(std::move(c));
  mesh->SetTriangles(std::move(tri));
  mesh->RecalculateBounds();
  return mesh;
}

RainFall& RainFall::Build(eng::GameObject& parent, int count) {
  eng::GameObject& go = parent.GetRuntime().CreateObject("Chuva", &parent.GetTransform());
  auto material = eng::Material::Create("Particles/Transparent", "Rain");
  material->SetColor({1, 1, 1, 1});
  auto& r = go.AddComponent<eng::MeshRenderer>(MakeStreaks(count, 23), material);
  r.SetShadowCasting(eng::ShadowCastingMode::Off);
  r.SetReceiveShadows(false);
  return go.AddComponent<RainFall>();
}

void RainFall::Update() {
  // fmod carries the overshoot across the wrap: 11.9 m fallen plus 14 x 0.02 = 0.28 gives 12.18,
  // kept as 0.18, so the height goes from 2.1 to 13.82.
  fallen_ = std::fmod(fallen_ + kFallSpeed * GetRuntime().Time().DeltaTime(), kPeriod);
  // Streaks start from 2 m above the object; the pattern falls and wraps every period.
  GetTransform().SetLocalPosition({0, 2 + kPeriod - fallen_, 0});
}

}  // namespace game
