/*
 * Builds the meshes and materials that draw a car from the numbers of its look. A FlatBuilder
 * gathers triangles per sub-mesh: the loft functions turn each LoftStation into a ring of corners
 * and join neighbouring rings with quads, and the pillars and small parts add strips and boxes.
 * Finish then hands the arrays to a Mesh. CarMeshesFor runs these steps under a lock and keeps the
 * result by key, so later calls get the stored meshes. Stations must run from the front (larger z)
 * to the back for the end caps and CabinAt.
 */
#include "game/Vehicles/Vehicle/Car/CarMeshes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "game/Vehicles/Vehicle/Car/CarSettings.h"

namespace game {

namespace {

using eng::Vec3;

// Flat-shaded triangles into several sub-meshes; every face is wound to face `outward`.
struct FlatBuilder {
  std::vector<Vec3> v, n;
  std::vector<std::vector<std::uint32_t>> subs;

  explicit FlatBuilder(int subMeshes) : subs(static_cast<std::size_t>(subMeshes)) {}

  // Triangles share no vertices: each adds three of its own, all with the face normal, which keeps
  // the edges hard. `outward` may be rough, as just its sign against the face counts.
  void Tri(int sub, Vec3 a, Vec3 b, Vec3 c, Vec3 outward) {
    Vec3 face = Vec3::Cross(b - a, c - a);
    // Slivers of almost no area are dropped, because their cross product is too short to give a
    // dependable normal.
    if (face.SqrMagnitude() < 1e-14f) return;
    if (Vec3::Dot(face, outward) < 0) {
      std::swap(b, c);
      face = -face;
    }
    const Vec3 normal = face.Normalized();
    const auto base = static_cast<std::uint32_t>(v.size());
    for (const Vec3& p : {a, b, c}) {
      v.push_back(p);
      n.push_back(normal);
    }
    auto& idx = subs[static_cast<std::size_t>(sub)];
    idx.insert(idx.end(), {base, base + 1, base + 2});
  }
  // The corners go around the edge in order, and the split runs from a to c. Each half gets its
  // own normal, so a quad that is not flat shows a crease there.
  void Quad(int sub, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 outward) {
    Tri(sub, a, b, c, outward);
    Tri(sub, a, c, d, outward);
  }
  void Box(int sub, Vec3 center, Vec3 size) {
    const Vec3 h = size * 0.5f;
    const Vec3 axes[3] = {Vec3::Right(), Vec3::Up(), Vec3::Forward()};
    for (int a = 0; a < 3; ++a)
      for (float sign : {-1.0f, 1.0f}) {
        const Vec3 nrm = axes[a] * sign;
        // The other two axes follow in a cycle, and the half sizes below must keep to the same
        // cycle: for a = 1 (up), u is forward with h.z and w is right with h.x.
        const Vec3 u = axes[(a + 1) % 3], w = axes[(a + 2) % 3];
        const float hn = a == 0 ? h.x : (a == 1 ? h.y : h.z);
        const float hu = a == 0 ? h.y : (a == 1 ? h.z : h.x);
        const float hw = a == 0 ? h.z : (a == 1 ? h.x : h.y);
        const Vec3 c = center + nrm * hn;
        Quad(sub, c - u * hu - w * hw, c + u * hu - w * hw, c + u * hu + w * hw, c - u * hu + w * hw, nrm);
      }
  }
  // A polygon (convex, ordered around) as a fan.
  void Polygon(int sub, const std::vector<Vec3>& p, Vec3 outward) {
    // The six corners of a body section give four triangles, all starting at p[0]; fewer than
    // three points give none.
    for (std::size_t i = 1; i + 1 < p.size(); ++i) Tri(sub, p[0], p[i], p[i + 1], outward);
  }
  // Moves the arrays out, so a builder serves for one mesh. Sub-meshes without triangles are still
  // set, which keeps the slot numbers in step with the materials.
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

int MaterialIndex(std::string_view name) {
  for (int i = 0; i < kCarMaterialCount; ++i)
    if (name == kCarMaterials[i]) return i;
  // An unknown name is drawn as paint, slot 0.
  return 0;
}

// The body's cross-section at one station, around from the bottom left.
std::array<Vec3, 6> BodySection(const LoftStation& s) {
  // A given shoulder is kept 0.01 away from the bottom and the top, so each side stays two faces.
  // Without one, a station from 0.3 to 0.9 has its widest line at 0.3 + 0.6 * 0.45 = 0.57.
  const float mid = s.shoulder >= 0 ? std::clamp(s.shoulder, s.bottom + 0.01f, s.top - 0.01f)
                                    : s.bottom + (s.top - s.bottom) * 0.45f;
  const float hw = s.halfWidth, top = s.halfWidth - s.topInset, low = s.halfWidth * 0.94f;
  return {Vec3{-low, s.bottom, s.z}, Vec3{-hw, mid, s.z}, Vec3{-top, s.top, s.z},
          Vec3{top, s.top, s.z},     Vec3{hw, mid, s.z},  Vec3{low, s.bottom, s.z}};
}

// The cabin's: bottom left, top left, top right, bottom right.
std::array<Vec3, 4> CabinSection(const LoftStation& s) {
  const float hw = s.halfWidth, top = s.halfWidth - s.topInset;
  return {Vec3{-hw, s.bottom, s.z}, Vec3{-top, s.top, s.z}, Vec3{top, s.top, s.z}, Vec3{hw, s.bottom, s.z}};
}

template <std::size_t N>
Vec3 Centre(const std::array<Vec3, N>& p) {
  Vec3 c;
  for (const Vec3& q : p) c += q;
  return c / static_cast<float>(N);
}

void LoftBody(FlatBuilder& b, int paint, const std::vector<LoftStation>& stations) {
  for (std::size_t i = 0; i + 1 < stations.size(); ++i) {
    const auto a = BodySection(stations[i]), c = BodySection(stations[i + 1]);
    const Vec3 centre = (Centre(a) + Centre(c)) * 0.5f;
    for (std::size_t e = 0; e < 6; ++e) {
      // The ring closes on itself: corner 5 joins corner 0, which makes the underside.
      const std::size_t f = (e + 1) % 6;
      const Vec3 mid = (a[e] + a[f] + c[e] + c[f]) * 0.25f;
      // The direction from the middle of the segment to the middle of the face serves as outward,
      // so the corner order need not be worked out for each side.
      b.Quad(paint, a[e], a[f], c[f], c[e], mid - centre);
    }
  }
  const auto front = BodySection(stations.front()), back = BodySection(stations.back());
  b.Polygon(paint, {front.begin(), front.end()}, Vec3::Forward());
  b.Polygon(paint, {back.begin(), back.end()}, Vec3::Back());
}

void LoftCabin(FlatBuilder& b, int roof, int glass, const std::vector<LoftStation>& stations) {
  for (std::size_t i = 0; i + 1 < stations.size(); ++i) {
    const auto a = CabinSection(stations[i]), c = CabinSection(stations[i + 1]);
    const Vec3 centre = (Centre(a) + Centre(c)) * 0.5f;
    // Sides: glass. Top: the roof, or glass where it slopes like a windscreen.
    const float dz = std::fabs(stations[i].z - stations[i + 1].z);
    const float dy = std::fabs(stations[i].top - stations[i + 1].top);
    // A height change of more than 0.6 of the length counts as a windscreen: 0.4 over 0.5 exceeds
    // 0.3 and becomes glass, while 0.05 over 1.0 stays roof.
    const int topSub = dy > 0.6f * dz ? glass : roof;
    // Three edges, not four: left side, top (e = 1) and right side. The bottom is left open.
    for (std::size_t e = 0; e < 3; ++e) {
      const std::size_t f = e + 1;
      const Vec3 mid = (a[e] + a[f] + c[e] + c[f]) * 0.25f;
      b.Quad(e == 1 ? topSub : glass, a[e], a[f], c[f], c[e], mid - centre + Vec3::Up() * 0.01f);
    }
  }
  const auto front = CabinSection(stations.front()), back = CabinSection(stations.back());
  b.Polygon(glass, {front.begin(), front.end()}, Vec3::Forward());
  b.Polygon(glass, {back.begin(), back.end()}, Vec3::Back());
}

// The cabin's section at z, between its stations.
LoftStation CabinAt(const std::vector<LoftStation>& stations, float z) {
  for (std::size_t i = 0; i + 1 < stations.size(); ++i) {
    const LoftStation& a = stations[i];
    const LoftStation& c = stations[i + 1];
    if (z <= a.z && z >= c.z) {
      // t runs from 0 at the front station to 1 at the rear one: between 0.5 and -0.5, z = 0.25
      // gives t = 0.25. The test for equal z avoids a division by zero. The shoulder is not
      // carried over, as CabinSection does not read it.
      const float t = a.z == c.z ? 0 : (a.z - z) / (a.z - c.z);
      LoftStation s;
      s.z = z;
      s.bottom = eng::LerpUnclamped(a.bottom, c.bottom, t);
      s.top = eng::LerpUnclamped(a.top, c.top, t);
      s.halfWidth = eng::LerpUnclamped(a.halfWidth, c.halfWidth, t);
      s.topInset = eng::LerpUnclamped(a.topInset, c.topInset, t);
      return s;
    }
  }
  return z > stations.front().z ? stations.front() : stations.back();
}

void Pillars(FlatBuilder& b, int paint, const CarLookSettings& look) {
  for (float z : look.pillars) {
    const LoftStation s = CabinAt(look.cabin, z);
    for (float side : {-1.0f, 1.0f}) {
      const Vec3 lo{side * s.halfWidth, s.bottom, z}, hi{side * (s.halfWidth - s.topInset), s.top, z};
      // The strip is 0.1 wide along the car and sits 0.012 outside the glass; in the same plane
      // the two would flicker against each other.
      const Vec3 across = Vec3::Forward() * 0.05f, out = Vec3::Right() * (side * 0.012f);
      b.Quad(paint, lo - across + out, lo + across + out, hi + across + out, hi - across + out, Vec3::Right() * side);
    }
  }
}

std::shared_ptr<eng::Mesh> SteeringWheelMesh() {
  FlatBuilder b(1);
  const int segments = 12;
  const float r = 0.18f, t = 0.018f;
  for (int i = 0; i < segments; ++i) {
    const float a0 = 2 * eng::kPi * i / segments, a1 = 2 * eng::kPi * (i + 1) / segments;
    const Vec3 p0{std::cos(a0) * r, std::sin(a0) * r, 0}, p1{std::cos(a1) * r, std::sin(a1) * r, 0};
    const Vec3 d = (p1 - p0).Normalized();
    // The boxes are not turned; each spans its chord along x and y, plus the thickness. The first
    // chord goes from (0.18, 0) to about (0.156, 0.09), so its box measures about 0.042 by 0.108.
    b.Box(0, (p0 + p1) * 0.5f, {std::fabs(d.x) * (p1 - p0).Magnitude() + t, std::fabs(d.y) * (p1 - p0).Magnitude() + t, t});
  }
  b.Box(0, {0, 0, 0}, {2 * r, 0.03f, 0.02f});
  b.Box(0, {0, -r * 0.5f, 0}, {0.03f, r, 0.02f});
  return b.Finish("Volante");
}

}  // namespace

const CarModelMeshes& CarMeshesFor(const std::string& key, const CarLookSettings& look) {
  static std::mutex mutex;
  static std::map<std::string, CarModelMeshes> cache;
  // Held while building too, so two threads asking for the same new key do not both build it.
  std::lock_guard lock(mutex);
  // The key alone decides: a known key gives back the first meshes even when `look` differs.
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  CarModelMeshes m;
  {
    FlatBuilder b(kCarMaterialCount);
    LoftBody(b, MaterialIndex("paint"), look.body);
    LoftCabin(b, MaterialIndex("paint"), MaterialIndex("glass"), look.cabin);
    Pillars(b, MaterialIndex("paint"), look);
    for (const CarPart& p : look.parts) {
      // The side of a blinker comes from its position, not from its name; a box centred on x = 0
      // stays with the left ones.
      if (p.material == "indicator" && p.box.center.x > 0) {
        b.Box(kRightIndicatorSlot, p.box.center, p.box.size);
      } else if (p.material == "taillight") {
        // The inner third of a tail light is its reverse lamp.
        const float inner = p.box.size.x / 3;
        const float towardMiddle = p.box.center.x > 0 ? -1.0f : 1.0f;
        // The two boxes together fill the original one. For a centre at 0.6 and a width of 0.3,
        // the lamp covers 0.45 to 0.55 and the rest 0.55 to 0.75.
        const Vec3 lamp = p.box.center + Vec3(towardMiddle * (p.box.size.x - inner) / 2, 0, 0);
        const Vec3 rest = p.box.center - Vec3(towardMiddle * inner / 2, 0, 0);
        b.Box(kTaillightSlot, rest, {p.box.size.x - inner, p.box.size.y, p.box.size.z});
        b.Box(kReverseSlot, lamp, {inner, p.box.size.y, p.box.size.z});
      } else {
        b.Box(MaterialIndex(p.material), p.box.center, p.box.size);
      }
    }
    m.body = b.Finish("Carroceria");
  }
  {
    // Glass is sub-mesh 1 here, not its index 2 in kCarMaterials, so this mesh needs its own
    // two-entry material list.
    FlatBuilder b(2);
    LoftBody(b, 0, look.body);
    LoftCabin(b, 0, 1, look.cabin);
    m.coarse = b.Finish("Carroceria distante");
  }
  m.steeringWheel = SteeringWheelMesh();
  // References into a std::map stay valid when other keys are added, and nothing here erases an
  // entry, so callers can hold on to the result.
  return cache.emplace(key, std::move(m)).first->second;
}

std::shared_ptr<eng::Mesh> DoorMesh(const DoorSettings& door) {
  FlatBuilder b(2);
  const float side = door.hinge.x < 0 ? -1.0f : 1.0f;
  const float inward = -side * 0.035f;
  // Heights become relative to the hinge: with the hinge at 0.6, a door from 0.3 to 1.0 runs from
  // -0.3 to 0.4.
  const float y0 = door.bottom - door.hinge.y, y1 = door.top - door.hinge.y;
  const float gap = 0.012f;
  const Vec3 centre{inward * 0.5f, (y0 + y1) * 0.5f, -door.length * 0.5f};
  // The gap comes off the whole height and length around an unchanged centre, which leaves 0.006
  // free at each edge.
  b.Box(0, centre, {std::fabs(inward), y1 - y0 - gap, door.length - gap});
  // The handle, towards the back at two thirds of the height.
  b.Box(1, {side * 0.012f, y0 + (y1 - y0) * 0.7f, -door.length * 0.82f}, {0.025f, 0.035f, 0.16f});
  return b.Finish("Porta");
}

std::shared_ptr<eng::Material> CarMaterial(std::string_view name, const CarLookSettings& look) {
  auto m = eng::Material::Create("Lit", std::string(name));
  // Sets the emission colour and its keyword together, so a lamp's branch has to give just its two
  // colours. Glow values above 1 go beyond the normal colour range.
  const auto emit = [&](eng::Rgba base, eng::Rgba glow) {
    m->SetColor(base);
    m->SetColor(eng::kEmissionColorProperty, glow);
    m->EnableKeyword(eng::kEmissionKeyword);
  };
  if (name == "paint") {
    m->SetColor(look.paint);
    m->SetFloat("_Smoothness", 0.7f);
    m->SetFloat("_Metallic", 0.2f);
  } else if (name == "trim") {
    m->SetColor(look.trim);
    m->SetFloat("_Smoothness", 0.25f);
  } else if (name == "glass") {
    m->SetColor(look.glass);
    m->SetFloat("_Smoothness", 0.92f);
  } else if (name == "chrome") {
    m->SetColor({0.78f, 0.8f, 0.83f, 1});
    m->SetFloat("_Smoothness", 0.9f);
    m->SetFloat("_Metallic", 0.9f);
  } else if (name == "headlight") {
    emit({0.95f, 0.95f, 0.88f, 1}, {1.6f, 1.6f, 1.45f, 1});
  } else if (name == "taillight") {
    emit({0.55f, 0.04f, 0.04f, 1}, {1.4f, 0.04f, 0.02f, 1});
  } else if (name == "indicator" || name == "indicatorRight") {
    emit({0.8f, 0.45f, 0.06f, 1}, {1.6f, 0.75f, 0.05f, 1});
  } else if (name == "reverse") {
    emit({0.85f, 0.85f, 0.85f, 1}, {1.4f, 1.4f, 1.35f, 1});
  } else if (name == "plate") {
    m->SetColor({0.92f, 0.92f, 0.9f, 1});
  } else if (name == "beaconRed") {
    emit({0.9f, 0.05f, 0.05f, 1}, {2.2f, 0.05f, 0.04f, 1});
  } else if (name == "beaconBlue") {
    emit({0.1f, 0.2f, 0.95f, 1}, {0.1f, 0.35f, 2.4f, 1});
  } else if (name == "stripe") {
    m->SetColor({0.12f, 0.25f, 0.6f, 1});
  }
  return m;
}

}  // namespace game
