/*
 * Builds the rim and tyre meshes in code and registers them as object templates. A template's
 * callback makes the materials and asks Cached for one mesh per level of detail; on a miss,
 * RimMesh or TireMesh fills a Builder with quads and boxes and turns it into a mesh. The cache is
 * shared by the whole process and guarded by a mutex. The layout of level 0 on the root and levels
 * 1 to 3 on its children is what WheelSpawner reads when it fills the car's LOD group.
 */
#include "game/Vehicles/Vehicle/Car/WheelMeshes.h"

#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "game/GarageSystem/VehicleHolder.h"

namespace game {

namespace {

using eng::Vec3;

// Segments round the wheel for levels 0 to 3; the spoke count does not depend on them.
constexpr int kSegments[4] = {18, 12, 8, 6};

// Collects vertices shared by the sub-meshes and one index list per sub-mesh. Finish moves them
// all out, so a Builder makes one mesh.
struct Builder {
  std::vector<Vec3> v, n;
  std::vector<std::vector<std::uint32_t>> subs;
  explicit Builder(int count) : subs(static_cast<std::size_t>(count)) {}

  std::uint32_t Add(Vec3 p, Vec3 normal) {
    v.push_back(p);
    n.push_back(normal);
    return static_cast<std::uint32_t>(v.size() - 1);
  }
  // Callers need not care about corner order: if the triangle's cross product points away from
  // `outward`, two corners are swapped. Only the indices change, never the vertex order.
  void Tri(int sub, std::uint32_t a, std::uint32_t b, std::uint32_t c, Vec3 outward) {
    if (Vec3::Dot(Vec3::Cross(v[b] - v[a], v[c] - v[a]), outward) < 0) std::swap(b, c);
    auto& idx = subs[static_cast<std::size_t>(sub)];
    idx.insert(idx.end(), {a, b, c});
  }
  // Adds four vertices of its own, in the order a, b, c, d, so that neighbouring quads keep
  // separate normals and edges stay hard. TireMesh relies on that order.
  void FlatQuad(int sub, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 outward) {
    const Vec3 normal = outward.Normalized();
    const auto ia = Add(a, normal), ib = Add(b, normal), ic = Add(c, normal), id = Add(d, normal);
    Tri(sub, ia, ib, ic, outward);
    Tri(sub, ia, ic, id, outward);
  }
  void Box(int sub, Vec3 centre, Vec3 x, Vec3 y, Vec3 z) {  // half axes
    const Vec3 axes[3] = {x, y, z};
    for (int a = 0; a < 3; ++a)
      for (float s : {-1.0f, 1.0f}) {
        // The other two axes span the face; the face's centre lies one half axis out from the
        // box's centre.
        const Vec3 nrm = axes[a] * s, u = axes[(a + 1) % 3], w = axes[(a + 2) % 3];
        const Vec3 c = centre + nrm;
        FlatQuad(sub, c - u - w, c + u - w, c + u + w, c - u + w, nrm);
      }
  }
  std::shared_ptr<eng::Mesh> Finish(const char* name) {
    auto m = std::make_shared<eng::Mesh>(name);
    m->SetVertices(std::move(v));
    m->SetNormals(std::move(n));
    m->SetSubMeshCount(static_cast<int>(subs.size()));
    for (std::size_t i = 0; i < subs.size(); ++i) m->SetTriangles(std::move(subs[i]), static_cast<int>(i));
    m->RecalculateBounds();
    return m;
  }
};

// The unit direction across the axle (X): angle 0 points up, a quarter turn points along +Z.
Vec3 Radial(float angle) { return {0, std::cos(angle), std::sin(angle)}; }

// A rim: sub-mesh 0 takes the wheel colour, 1 is the dark barrel and hub.
std::shared_ptr<eng::Mesh> RimMesh(const WheelModelSettings& model, const TireSettings& tire, int segments) {
  Builder b(2);
  const float r = tire.innerRadius, hw = tire.width * 0.5f;
  const float face = hw * 0.55f;  // the face sits a little inside the outer edge
  // Barrel (inside of the rim) and the lip at the face.
  for (int i = 0; i < segments; ++i) {
    const float a0 = 2 * eng::kPi * i / segments, a1 = 2 * eng::kPi * (i + 1) / segments;
    const Vec3 d0 = Radial(a0), d1 = Radial(a1), mid = Radial((a0 + a1) * 0.5f);
    // The barrel is seen from inside the wheel, hence the normal towards the axle.
    b.FlatQuad(1, d0 * r + Vec3{-hw, 0, 0}, d1 * r + Vec3{-hw, 0, 0}, d1 * r + Vec3{hw, 0, 0}, d0 * r + Vec3{hw, 0, 0}, -mid);
    b.FlatQuad(0, d0 * r + Vec3{hw, 0, 0}, d1 * r + Vec3{hw, 0, 0}, d1 * (r * 0.88f) + Vec3{face, 0, 0},
               d0 * (r * 0.88f) + Vec3{face, 0, 0}, Vec3{1, 0, 0} + mid * 0.3f);
  }
  const float hubR = r * 0.22f;
  if (model.style == "disc") {
    for (int i = 0; i < segments; ++i) {
      const float a0 = 2 * eng::kPi * i / segments, a1 = 2 * eng::kPi * (i + 1) / segments;
      // The disc bulges slightly: it stands 0.012 further out at the hub than at the lip.
      b.FlatQuad(0, Radial(a0) * (r * 0.88f) + Vec3{face, 0, 0}, Radial(a1) * (r * 0.88f) + Vec3{face, 0, 0},
                 Radial(a1) * hubR + Vec3{face + 0.012f, 0, 0}, Radial(a0) * hubR + Vec3{face + 0.012f, 0, 0}, {1, 0, 0});
    }
  } else {
    // The "mesh" style has twice the spokes at under half the width; these widths are half widths,
    // as Box takes half axes.
    const int spokes = model.style == "mesh" ? model.spokes * 2 : model.spokes;
    const float width = model.style == "mesh" ? 0.012f : 0.026f;
    for (int s = 0; s < spokes; ++s) {
      const float a = 2 * eng::kPi * s / spokes;
      const Vec3 dir = Radial(a), across = Radial(a + eng::kPi / 2);
      const float length = r * 0.88f - hubR;
      // Each spoke is centred halfway between hub and lip. With r = 0.2 it runs from 0.044 to
      // 0.176, the radius where the lip ends, so no gap shows.
      b.Box(0, Vec3{face, 0, 0} + dir * (hubR + length * 0.5f), {0.012f, 0, 0}, dir * (length * 0.5f), across * width);
    }
    // Behind the spokes: the dark inside of the wheel.
    for (int i = 0; i < segments; ++i) {
      const float a0 = 2 * eng::kPi * i / segments, a1 = 2 * eng::kPi * (i + 1) / segments;
      b.FlatQuad(1, Radial(a0) * r + Vec3{-hw * 0.2f, 0, 0}, Radial(a1) * r + Vec3{-hw * 0.2f, 0, 0},
                 Radial(a1) * hubR + Vec3{-hw * 0.2f, 0, 0}, Radial(a0) * hubR + Vec3{-hw * 0.2f, 0, 0}, {1, 0, 0});
    }
  }
  // The hub cap.
  b.Box(1, {face + 0.015f, 0, 0}, {0.015f, 0, 0}, {0, hubR, 0}, {0, 0, hubR});
  return b.Finish("Aro");
}

// The tyre: a ring whose section is the tread with rounded shoulders; blend shape 0 brings
// the tread in by profileDelta, the sidewalls in proportion.
std::shared_ptr<eng::Mesh> TireMesh(const TireSettings& t, int segments) {
  Builder b(1);
  // The shoulder cut is at most 0.03, and at most 40% of the half width, so that a narrow tyre
  // keeps some flat tread. R must be larger than ri, because the blend shape divides by their
  // difference.
  const float ri = t.innerRadius, R = t.radius, hw = t.width * 0.5f, c = std::min(0.03f, hw * 0.4f);
  struct P {
    float x, r;
  };
  const P profile[] = {{-hw, ri}, {-hw, R - c}, {-hw + c, R}, {hw - c, R}, {hw, R - c}, {hw, ri}};
  constexpr int kP = 6;
  std::vector<Vec3> delta;
  for (int i = 0; i < segments; ++i) {
    const float a0 = 2 * eng::kPi * i / segments, a1 = 2 * eng::kPi * (i + 1) / segments;
    for (int k = 0; k + 1 < kP; ++k) {
      const P p = profile[k], q = profile[k + 1];
      const Vec3 mid = Radial((a0 + a1) * 0.5f);
      // The direction away from the middle of the section. On the two sidewalls (k 0 and 4) the
      // sideways part is weighted by 10 so that the normal points almost straight along the axle;
      // on the tread the sideways part cancels out and the normal is radial.
      const Vec3 outward = Vec3{(p.x + q.x) * 0.5f, 0, 0} * (k == 0 || k == kP - 2 ? 10.0f : 1.0f) + mid * ((p.r + q.r) * 0.5f - ri);
      const Vec3 corners[4] = {Radial(a0) * p.r + Vec3{p.x, 0, 0}, Radial(a1) * p.r + Vec3{p.x, 0, 0},
                               Radial(a1) * q.r + Vec3{q.x, 0, 0}, Radial(a0) * q.r + Vec3{q.x, 0, 0}};
      const float rs[4] = {p.r, p.r, q.r, q.r};
      const float as[4] = {a0, a1, a1, a0};
      b.FlatQuad(0, corners[0], corners[1], corners[2], corners[3], outward);
      for (int j = 0; j < 4; ++j) {
        // 0 at the rim and 1 at the tread, so the bead stays on the rim while the tread sinks.
        // With ri 0.18, R 0.27 and c 0.03 the shoulder at 0.24 moves by two thirds of
        // profileDelta.
        const float share = (rs[j] - ri) / (R - ri);
        // One delta per vertex, in the order in which FlatQuad added the corners; any vertex added
        // without its delta would shift all the later ones.
        delta.push_back(Radial(as[j]) * (-t.profileDelta * share));
      }
    }
  }
  auto mesh = b.Finish("Pneu");
  eng::BlendShape shape;
  shape.Name = "Perfil";
  shape.DeltaVertices = std::move(delta);
  mesh->AddBlendShape(std::move(shape));
  return mesh;
}

// Meshes are made once per process and style.
template <typename Make>
std::shared_ptr<eng::Mesh> Cached(const std::string& key, Make make) {
  // The lock is held while `make` runs, so `make` must not call Cached itself. The key is the
  // template's name and level, not the settings: a second registration under the same name gets
  // the first one's meshes, and a rim and a tyre must not share a name.
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<eng::Mesh>> cache;
  std::lock_guard lock(mutex);
  auto& slot = cache[key];
  if (!slot) slot = make();
  return slot;
}

}  // namespace

void RegisterWheelTemplate(eng::Runtime& rt, const std::string& name, const WheelModelSettings& model,
                           const TireSettings& tire) {
  // The callback captures copies, since it can run after the caller's settings are gone.
  rt.Templates().Register(name, [name, model, tire](eng::GameObject& root) {
    eng::Runtime& r = root.GetRuntime();
    auto paint = eng::Material::Create("Lit", "Aro");
    paint->SetColor(model.color);
    paint->SetFloat("_Smoothness", 0.75f);
    paint->SetFloat("_Metallic", 0.6f);
    auto dark = eng::Material::Create("Lit", "Aro escuro");
    dark->SetColor({0.08f, 0.08f, 0.09f, 1});
    for (int level = 0; level < 4; ++level) {
      eng::GameObject& go = level == 0 ? root : r.CreateObject("LOD" + std::to_string(level), &root.GetTransform());
      auto mesh = Cached(name + "#" + std::to_string(level), [&] { return RimMesh(model, tire, kSegments[level]); });
      auto& renderer = go.AddComponent<eng::MeshRenderer>(mesh, paint);
      // In sub-mesh order: 0 takes the wheel colour, 1 the dark material.
      renderer.SetSharedMaterials({paint, dark});
    }
  });
}

void RegisterTireTemplate(eng::Runtime& rt, const std::string& name, const TireSettings& tire) {
  rt.Templates().Register(name, [name, tire](eng::GameObject& root) {
    eng::Runtime& r = root.GetRuntime();
    auto rubber = eng::Material::Create("Lit", "Pneu");
    rubber->SetColor(tire.color);
    rubber->SetFloat("_Smoothness", 0.15f);
    for (int level = 0; level < 4; ++level) {
      eng::GameObject& go = level == 0 ? root : r.CreateObject("LOD" + std::to_string(level), &root.GetTransform());
      auto mesh = Cached(name + "#" + std::to_string(level), [&] { return TireMesh(tire, kSegments[level]); });
      // A skinned renderer, as the profile is set through a blend shape weight.
      auto& renderer = go.AddComponent<eng::SkinnedMeshRenderer>();
      renderer.SetSharedMesh(mesh);
      renderer.SetSharedMaterials({rubber});
    }
  });
}

}  // namespace game
