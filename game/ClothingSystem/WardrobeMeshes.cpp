/*
 * Builds the meshes of body parts and clothes in code, from a skeleton's bone positions. Shapes()
 * maps a shape name to a function; that function takes measurements and bone weights from Body and
 * emits tubes, domes, boxes and rings through Builder, which turns them into one mesh at Finish.
 * Everything is in the character root's space with y up, z to the front and the arms stretched out
 * along x, left at negative x. SharedWardrobeMesh caches the results per skeleton name and shape.
 */
#include "game/ClothingSystem/WardrobeMeshes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>

#include "engine/core/Transform.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

namespace game {
namespace {

using eng::Vec2;
using eng::Vec3;
constexpr float kTau = 6.28318531f;
constexpr float kDeg = 0.01745329f;

// (1 - wb) on bone a, wb on bone b.
struct Skin {
  int a = 0, b = 0;
  float wb = 0;
};

// One cross-section of a tube: centre, two radii, the weights all its vertices share, and v, its
// place along the tube from 0 to 1.
struct Ring {
  Vec3 c;
  float r1 = 0, r2 = 0;  // along the tube's first and second cross axes
  Skin skin;
  float v = 0;
};

// Collects vertices in parallel arrays and triangles as indexes into them, so one shape can be put
// together from several primitives. It keeps a reference to the skeleton, which has to outlive it.
class Builder {
 public:
  explicit Builder(const WardrobeSkeleton& s) : sk(s) {}
  const WardrobeSkeleton& sk;
  // The part of the texture's height that tubes map their length into (a shirt's sleeves
  // take the top band, so a print on the chest stays off them).
  float vLo = 0, vHi = 1;

  // Returns the new vertex's index for use in triangles. The normal may have any length but 0; at
  // most two bones get weight.
  std::uint32_t Add(Vec3 p, Vec3 normal, Vec2 t, Skin s) {
    v_.push_back(p);
    n_.push_back(normal.Normalized());
    uv_.push_back(t);
    eng::BoneWeight w;
    w.BoneIndex = {s.a, s.b, 0, 0};
    w.Weight = {1 - s.wb, s.wb, 0, 0};
    if (s.a == s.b) w.Weight = {1, 0, 0, 0};
    w_.push_back(w);
    return static_cast<std::uint32_t>(v_.size() - 1);
  }
  void Tri(std::uint32_t a, std::uint32_t b, std::uint32_t c, Vec3 outward) {
    const Vec3 face = Vec3::Cross(v_[b] - v_[a], v_[c] - v_[a]);
    // outward only needs the right sign. For (0,0,0), (1,0,0), (0,1,0) the face vector is (0,0,1);
    // if outward is (0,0,-1) the dot product is -1, so b and c are swapped and the winding turns
    // round. Callers can therefore list corners in either direction.
    if (Vec3::Dot(face, outward) < 0) std::swap(b, c);
    idx_.insert(idx_.end(), {a, b, c});
  }
  void Quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, Vec3 outward) {
    Tri(a, b, c, outward);
    Tri(a, c, d, outward);
  }
  Vec3 N(std::uint32_t i) const { return n_[i]; }
  Vec3 P(std::uint32_t i) const { return v_[i]; }

  // A tube through rings whose cross-section spans a1 (u = 0.75 side) and a2 (u = 0.5, the
  // front); caps close the first and last ring.
  void Tube(const std::vector<Ring>& rings, Vec3 a1, Vec3 a2, int segments, bool cap0, bool cap1,
            bool twoSided = false, float u0 = 0, float u1 = 1) {
    if (rings.size() < 2) return;
    std::vector<std::uint32_t> first;
    const std::uint32_t base = static_cast<std::uint32_t>(v_.size());
    // Each ring gets segments + 1 vertices, 9 for 8 segments. In a closed tube the last lies on
    // the first but carries u = 1 instead of 0, so the texture does not run backwards across the
    // seam.
    for (const Ring& r : rings)
      for (int s = 0; s <= segments; ++s) {
        const float u = u0 + (u1 - u0) * static_cast<float>(s) / segments;
        // u = 0.5 gives angle 0, which points along a2; u = 0.75 is a quarter turn, along a1; 0
        // and 1 meet opposite a2.
        const float ang = kTau * (u - 0.5f);
        const Vec3 dir = a1 * (std::sin(ang) * r.r1) + a2 * (std::cos(ang) * r.r2);
        // The normal of an ellipse divides by the radii where the position multiplies by them; the
        // floor keeps a zero radius from dividing by zero. A change of radius from ring to ring is
        // not taken into account.
        const Vec3 normal = a1 * (std::sin(ang) / std::max(r.r1, 1e-4f)) + a2 * (std::cos(ang) / std::max(r.r2, 1e-4f));
        Add(r.c + dir, normal, {u, vLo + (vHi - vLo) * r.v}, r.skin);
      }
    const std::uint32_t row = static_cast<std::uint32_t>(segments + 1);
    for (std::size_t k = 0; k + 1 < rings.size(); ++k)
      for (int s = 0; s < segments; ++s) {
        const std::uint32_t a = base + static_cast<std::uint32_t>(k) * row + s, b = a + 1, c = b + row, d = a + row;
        const Vec3 out = N(a) + N(b) + N(c) + N(d);
        Quad(a, b, c, d, out);
        // The reversed face reuses the same vertices, so the inside carries the outside's normals.
        if (twoSided) Quad(a, d, c, b, out * -1.0f);
      }
    // Caps add their own copies of the ring's vertices because they need a flat normal along the
    // axis, which the tube's vertices do not have.
    auto cap = [&](std::size_t k, Vec3 outward) {
      const Ring& r = rings[k];
      const std::uint32_t centre = Add(r.c, outward, {0.5f, r.v}, r.skin);
      std::vector<std::uint32_t> ring;
      for (int s = 0; s <= segments; ++s) {
        const std::uint32_t src = base + static_cast<std::uint32_t>(k) * row + s;
        ring.push_back(Add(P(src), outward, {static_cast<float>(s) / segments, r.v}, r.skin));
      }
      for (int s = 0; s < segments; ++s) Tri(centre, ring[s], ring[s + 1], outward);
    };
    if (cap0) cap(0, (rings[0].c - rings[1].c).Normalized());
    if (cap1) cap(rings.size() - 1, (rings.back().c - rings[rings.size() - 2].c).Normalized());
  }

  // A patch of an ellipsoid: columns from u0 to u1 (front at 0.5), each from latitude lo(u)
  // to hi(u) in degrees; v is the latitude mapped to 0..1 (south pole 0).
  void Dome(Vec3 centre, Vec3 radii, Skin skin, int columns, int rows, float u0, float u1,
            const std::function<float(float)>& lo, const std::function<float(float)>& hi, bool twoSided = false) {
    const std::uint32_t base = static_cast<std::uint32_t>(v_.size());
    // Each column has its own lo(u) and hi(u), so the rim can rise and fall around the head. At
    // latitude 90 all columns meet in the pole, where one triangle of each cell has no area.
    for (int s = 0; s <= columns; ++s) {
      const float u = u0 + (u1 - u0) * static_cast<float>(s) / columns;
      const float ang = kTau * (u - 0.5f);
      for (int k = 0; k <= rows; ++k) {
        const float t = static_cast<float>(k) / rows;
        const float lat = (lo(u) + (hi(u) - lo(u)) * t) * kDeg;
        const Vec3 d(std::sin(ang) * std::cos(lat), std::sin(lat), std::cos(ang) * std::cos(lat));
        const Vec3 p = centre + Vec3(d.x * radii.x, d.y * radii.y, d.z * radii.z);
        const Vec3 normal(d.x / radii.x, d.y / radii.y, d.z / radii.z);
        // v depends on the latitude itself, not on lo and hi: -90 gives 0, 0 gives 0.5, and a cap
        // that starts at 18 degrees starts at v 0.6. A picture thus keeps its place on the head
        // whichever part is cut out.
        Add(p, normal, {u, lat / (180 * kDeg) + 0.5f}, skin);
      }
    }
    const std::uint32_t col = static_cast<std::uint32_t>(rows + 1);
    for (int s = 0; s < columns; ++s)
      for (int k = 0; k < rows; ++k) {
        const std::uint32_t a = base + s * col + k, b = a + col, c = b + 1, d = a + 1;
        const Vec3 out = N(a) + N(b) + N(c) + N(d);
        Quad(a, b, c, d, out);
        if (twoSided) Quad(a, d, c, b, out * -1.0f);
      }
  }

  // An axis-aligned box (uv: around it on the sides, v by height).
  void Box(Vec3 mn, Vec3 mx, const std::function<Skin(Vec3)>& skin) {
    const Vec3 c = (mn + mx) * 0.5f;
    const Vec3 h = (mx - mn) * 0.5f;
    const Vec3 axes[6] = {Vec3::Right(), Vec3::Left(), Vec3::Up(), Vec3::Down(), Vec3::Forward(), Vec3::Back()};
    // Six faces with four vertices each, 24 in all, since a corner needs a different normal on
    // each face.
    for (Vec3 n : axes) {
      const Vec3 u = std::fabs(n.y) > 0.5f ? Vec3::Right() : Vec3::Up();
      const Vec3 w = Vec3::Cross(n, u);
      auto corner = [&](float su, float sw) {
        const Vec3 local = n + u * su + w * sw;
        const Vec3 p = c + Vec3(local.x * h.x, local.y * h.y, local.z * h.z);
        const float along = std::fabs(n.y) > 0.5f ? 0.5f + 0.25f * su : 0.5f + 0.5f * sw * 0.5f;
        const float height = h.y > 0 ? (p.y - mn.y) / (2 * h.y) : 0;
        // The weights are asked for at each corner, so a box can follow several bones; Backpack
        // uses this, the other callers pass fixed weights.
        return Add(p, n, {along, height}, skin(p));
      };
      Quad(corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1), n);
    }
  }

  // A ring of tube around a circle (necklaces, watches): centre, the circle's two axes and
  // radii, and the tube's radius; `drop` lowers the front of the circle.
  void Torus(Vec3 centre, Vec3 a1, Vec3 a2, float R1, float R2, float r, float drop, Skin skin, int path = 16,
             int sides = 5) {
    const std::uint32_t base = static_cast<std::uint32_t>(v_.size());
    const Vec3 up = Vec3::Cross(a2, a1).Normalized();
    for (int i = 0; i <= path; ++i) {
      const float ang = kTau * static_cast<float>(i) / path;
      const Vec3 radial = (a1 * (std::sin(ang) * R1) + a2 * (std::cos(ang) * R2));
      // The drop is full at the front and fades towards the sides: for 0.05 it is 0.05 at angle 0,
      // 0.025 at 60 degrees and 0 from 90 degrees to the back.
      const Vec3 p = centre + radial - up * (drop * std::max(0.0f, std::cos(ang)));
      const Vec3 out = radial.Normalized();
      for (int k = 0; k <= sides; ++k) {
        const float b = kTau * static_cast<float>(k) / sides;
        const Vec3 dir = out * std::cos(b) + up * std::sin(b);
        Add(p + dir * r, dir, {static_cast<float>(i) / path, static_cast<float>(k) / sides}, skin);
      }
    }
    const std::uint32_t row = static_cast<std::uint32_t>(sides + 1);
    for (int i = 0; i < path; ++i)
      for (int k = 0; k < sides; ++k) {
        const std::uint32_t a = base + i * row + k, b = a + row, c = b + 1, d = a + 1;
        Quad(a, b, c, d, N(a) + N(b) + N(c) + N(d));
      }
  }

  // Moves the buffers out, so a Builder makes one mesh only. The bind poses keep the skeleton's
  // bone order, which the vertex weights index into.
  std::shared_ptr<eng::Mesh> Finish(std::string name) {
    auto m = std::make_shared<eng::Mesh>(std::move(name));
    m->SetVertices(std::move(v_));
    m->SetNormals(std::move(n_));
    m->SetUv(std::move(uv_));
    m->SetBoneWeights(std::move(w_));
    m->SetBindPoses(sk.bindPoses);
    m->SetTriangles(std::move(idx_));
    m->RecalculateBounds();
    return m;
  }

 private:
  std::vector<Vec3> v_, n_;
  std::vector<Vec2> uv_;
  std::vector<eng::BoneWeight> w_;
  std::vector<std::uint32_t> idx_;
};

// Weights along a chain of bones: a point at `p` (the chain's parameter, growing from the
// first bone) belongs to the bone whose segment it is in, blended half and half with the
// next bone at each joint and fading over 35% of the segment either side.
Skin ChainSkin(const std::vector<int>& bones, const std::vector<float>& at, float p) {
  // bones and at need the same length, with at rising. Points before the first joint or past the
  // last belong wholly to that bone.
  const std::size_t n = bones.size();
  if (n == 1 || p <= at[0]) return {bones[0], bones[0], 0};
  if (p >= at[n - 1]) return {bones[n - 1], bones[n - 1], 0};
  std::size_t i = 0;
  while (i + 2 < n && p > at[i + 1]) ++i;
  const float len = std::max(at[i + 1] - at[i], 1e-4f);
  const float t = (p - at[i]) / len;
  // For joints at 0, 0.3 and 0.6, p = 0.27 has t = 0.9 and gives the second bone 0.5 * 0.25 / 0.35
  // = 0.36. p = 0.33 lands in the next segment with t = 0.1 and gives the first bone the same
  // 0.36, so the blend is even on both sides of the joint.
  if (t < 0.35f && i > 0) return {bones[i], bones[i - 1], 0.5f * (1 - t / 0.35f)};
  if (t > 0.65f) return {bones[i], bones[i + 1], 0.5f * (t - 0.65f) / 0.35f};
  return {bones[i], bones[i], 0};
}

// The body's measurements, from the skeleton.
struct Body {
  const WardrobeSkeleton& sk;
  Vec3 hip, s1, s2, s3, neck, head;
  int iHip, iS1, iS2, iS3, iNeck, iHead;
  // At throws for a missing bone, and the positions are declared, and so set, before the indexes;
  // none of these indexes can be -1. It also means that every shape, even a cap, needs all six
  // bones.
  explicit Body(const WardrobeSkeleton& s)
      : sk(s),
        hip(s.At("Hip")),
        s1(s.At("spine01")),
        s2(s.At("spine02")),
        s3(s.At("spine03")),
        neck(s.At("Neck")),
        head(s.At("HeadT")),
        iHip(s.Index("Hip")),
        iS1(s.Index("spine01")),
        iS2(s.Index("spine02")),
        iS3(s.Index("spine03")),
        iNeck(s.Index("Neck")),
        iHead(s.Index("HeadT")) {}

  Skin Spine(float y) const {
    return ChainSkin({iHip, iS1, iS2, iS3, iNeck, iHead}, {hip.y, s1.y, s2.y, s3.y, neck.y, head.y}, y);
  }
  // Rigid weights on one bone. Index gives -1 for an unknown name, so callers pass names that At
  // has already accepted, in the constructor or in FootX.
  Skin Bone(std::string_view name) const {
    const int i = sk.Index(name);
    return {i, i, 0};
  }
  // -1 is left and 1 is right; the same number serves as the sign of x when an arm is placed.
  std::string Side(int side, const char* bone) const { return std::string(side < 0 ? "Left" : "Right") + bone; }

  // ---- Arms: rings at a distance along the arm from its shoulder joint ----
  float ArmLength(int side, const char* to) const {
    return std::fabs(sk.At(Side(side, to)).x - sk.At(Side(side, "Arm")).x);
  }
  Skin Arm(int side, float d) const {
    return ChainSkin({sk.Index(Side(side, "Arm")), sk.Index(Side(side, "ForeArm")), sk.Index(Side(side, "Hand"))},
                     {0, ArmLength(side, "ForeArm"), ArmLength(side, "Hand")}, d);
  }
  // (distance, radius up/down, radius front/back)
  void ArmTube(Builder& b, int side, const std::vector<Vec3>& profile, bool capEnd, float grow = 0) const {
    const Vec3 shoulder = sk.At(Side(side, "Arm"));
    std::vector<Ring> rings;
    const float total = profile.back().x - profile.front().x;
    for (const Vec3& p : profile)
      rings.push_back({shoulder + Vec3(side * p.x, 0, 0), p.y + grow, p.z + grow, Arm(side, p.x),
                       total > 0 ? (p.x - profile.front().x) / total : 0});
    b.Tube(rings, Vec3::Up(), Vec3::Forward(), 8, false, capEnd);
  }

  // ---- Legs: rings at a depth under the hip joint ----
  Skin Leg(int side, float d) const {
    const Vec3 top = sk.At(Side(side, "UpLeg"));
    return ChainSkin({sk.Index(Side(side, "UpLeg")), sk.Index(Side(side, "Leg")), sk.Index(Side(side, "Foot"))},
                     {0, top.y - sk.At(Side(side, "Leg")).y, top.y - sk.At(Side(side, "Foot")).y}, d);
  }
  float KneeDepth(int side) const { return sk.At(Side(side, "UpLeg")).y - sk.At(Side(side, "Leg")).y; }
  float AnkleDepth(int side) const { return sk.At(Side(side, "UpLeg")).y - sk.At(Side(side, "Foot")).y; }
  // (depth, radius side to side, radius front/back)
  void LegTube(Builder& b, int side, const std::vector<Vec3>& profile, bool capEnd, float grow = 0) const {
    const Vec3 top = sk.At(Side(side, "UpLeg"));
    std::vector<Ring> rings;
    const float total = profile.back().x - profile.front().x;
    // v runs the other way from the arms: 1 at the top and 0 at the bottom, so that it grows with
    // height as on the torso.
    for (const Vec3& p : profile)
      rings.push_back({top - Vec3(0, p.x, 0), p.y + grow, p.z + grow, Leg(side, p.x),
                       total > 0 ? 1 - (p.x - profile.front().x) / total : 0});
    b.Tube(rings, Vec3::Right(), Vec3::Forward(), 8, false, capEnd);
  }

  // ---- Torso: rings at a height (height, half width, half depth) ----
  void TorsoTube(Builder& b, const std::vector<Vec3>& profile, float grow, bool capBottom, bool capTop = false) const {
    std::vector<Ring> rings;
    const float lo = profile.front().x, hi = profile.back().x;
    for (const Vec3& p : profile)
      rings.push_back({Vec3(hip.x, p.x, hip.z), p.y + grow, p.z + grow, Spine(p.x), (p.x - lo) / std::max(hi - lo, 1e-3f)});
    b.Tube(rings, Vec3::Right(), Vec3::Forward(), 12, capBottom, capTop);
  }
  // The torso's outline from the crotch to the shoulders.
  std::vector<Vec3> TorsoProfile(float from, float to) const {
    const float shoulder = sk.At("LeftArm").y;
    std::vector<Vec3> all = {{hip.y - 0.1f, 0.15f, 0.1f},  {hip.y, 0.165f, 0.105f}, {s1.y, 0.15f, 0.1f},
                             {s2.y, 0.16f, 0.105f},       {s3.y, 0.185f, 0.115f},  {shoulder - 0.01f, 0.19f, 0.11f}};
    std::vector<Vec3> out;
    // Keeps the rings inside the range and adds none at its ends, so the result can be empty. The
    // tolerance keeps a ring that lies exactly on a limit.
    for (const Vec3& p : all)
      if (p.x >= from - 1e-4f && p.x <= to + 1e-4f) out.push_back(p);
    return out;
  }

  // ---- Head ----
  Vec3 HeadCentre() const { return head + Vec3(0, 0.1f, 0.01f); }
  // grow sets the layers of the head pieces: beard 0.008, short hair 0.01, mask 0.012, cap 0.018,
  // bucket hat 0.022, helmet 0.04. Two pieces with the same value would share one surface and
  // flicker where they overlap.
  Vec3 HeadRadii(float grow = 0) const { return Vec3(0.1f + grow, 0.12f + grow, 0.11f + grow); }
  float FootX(int side) const { return sk.At(Side(side, "Foot")).x; }
};

float Lerp(float a, float b, float t) { return a + (b - a) * t; }
// A latitude that runs from `back` (u = 0 or 1) to `front` (u = 0.5).
std::function<float(float)> FrontBack(float front, float back) {
  return [front, back](float u) {
    // f is 1 at the front and 0 at the back. With front 38 and back -30, u = 0.25 at the side
    // gives f = 0.5 and latitude 4.
    const float f = 0.5f + 0.5f * std::cos(kTau * (u - 0.5f));
    return Lerp(back, front, f);
  };
}
std::function<float(float)> Const(float v) {
  return [v](float) { return v; };
}

// ---- Body parts ------------------------------------------------------------------------------

void BodyHead(Builder& b, const Body& body) {
  const Skin skin = body.Bone("HeadT");
  const Vec3 c = body.HeadCentre();
  b.Dome(c, body.HeadRadii(), skin, 12, 8, 0, 1, Const(-90), Const(90));
  const auto fixed = [skin](Vec3) { return skin; };
  // Nose and ears (drawn with the plain skin at the bottom of the face texture).
  b.Box(c + Vec3(-0.014f, -0.035f, 0.1f), c + Vec3(0.014f, 0.01f, 0.128f), fixed);
  // Nose and ears start inside the head so that no gap shows: the ears run from 0.083 to 0.107
  // against a radius of 0.1, the nose from 0.1 to 0.128 against 0.11.
  for (float side : {-1.0f, 1.0f})
    b.Box(c + Vec3(side * 0.095f - 0.012f, -0.03f, -0.02f), c + Vec3(side * 0.095f + 0.012f, 0.02f, 0.02f), fixed);
}

void BodyTorso(Builder& b, const Body& body) {
  std::vector<Vec3> p = body.TorsoProfile(-1e9f, 1e9f);
  p.push_back({body.neck.y, 0.09f, 0.075f});
  p.push_back({body.neck.y + 0.06f, 0.055f, 0.055f});
  // The neck ends 0.02 above the head bone, while the head's lowest point is 0.02 below it (centre
  // 0.1 up, radius 0.12), so the open end is hidden in the head.
  p.push_back({body.head.y + 0.02f, 0.05f, 0.05f});
  body.TorsoTube(b, p, 0, true);
}

const std::vector<Vec3>& ArmProfile() {
  static const std::vector<Vec3> p = {{-0.03f, 0.056f, 0.056f}, {0.0f, 0.055f, 0.055f}, {0.14f, 0.05f, 0.05f},
                                      {0.28f, 0.042f, 0.042f},  {0.40f, 0.04f, 0.04f},  {0.53f, 0.032f, 0.034f}};
  return p;
}
std::vector<Vec3> ArmPart(float from, float to) {
  std::vector<Vec3> out;
  for (const Vec3& p : ArmProfile())
    if (p.x >= from - 1e-4f && p.x <= to + 1e-4f) out.push_back(p);
  return out;
}

void BodyUpperArms(Builder& b, const Body& body) {
  for (int side : {-1, 1}) body.ArmTube(b, side, ArmPart(-0.03f, 0.28f), false);
}
// Starts at 0.27 to take in the ring at 0.28: the upper arm ends on that same ring, so the two
// parts meet without a gap.
void BodyLowerArms(Builder& b, const Body& body) {
  for (int side : {-1, 1}) body.ArmTube(b, side, ArmPart(0.27f, 0.53f), false);
}
void Hands(Builder& b, const Body& body, float grow) {
  for (int side : {-1, 1}) {
    const float wrist = body.ArmLength(side, "Hand");
    body.ArmTube(b, side,
                 {{wrist - 0.02f, 0.03f, 0.034f}, {wrist + 0.03f, 0.022f, 0.045f}, {wrist + 0.1f, 0.02f, 0.044f},
                  {wrist + 0.16f, 0.014f, 0.034f}},
                 true, grow);
  }
}

const std::vector<Vec3>& LegProfile() {
  static const std::vector<Vec3> p = {{-0.04f, 0.088f, 0.092f}, {0.15f, 0.078f, 0.08f}, {0.44f, 0.055f, 0.058f},
                                      {0.62f, 0.05f, 0.056f},   {0.86f, 0.036f, 0.04f}};
  return p;
}
std::vector<Vec3> LegPart(float from, float to, const Body& body) {
  std::vector<Vec3> out;
  const float ankle = body.AnkleDepth(-1);
  // Works on a copy, as the ankle ring is moved while the table is shared. The left ankle's depth
  // serves both legs.
  for (Vec3 p : LegProfile()) {
    if (p.x > 0.8f) p.x = ankle;  // the last ring sits at the ankle
    if (p.x >= from - 1e-4f && p.x <= to + 1e-4f) out.push_back(p);
  }
  return out;
}

void BodyLegs(Builder& b, const Body& body) {
  for (int side : {-1, 1}) body.LegTube(b, side, LegPart(-1, 1, body), false);
}

// Only half.x is used; back, front, top and bottom are coordinates in root space. The box hangs on
// the foot bone alone and does not bend.
void Feet(Builder& b, const Body& body, Vec3 half, float back, float front, float top, float bottom = 0) {
  for (int side : {-1, 1}) {
    const float x = body.FootX(side);
    const Skin foot = body.Bone(body.Side(side, "Foot"));
    b.Box({x - half.x, bottom, back}, {x + half.x, top, front}, [foot](Vec3) { return foot; });
  }
}
void BodyFeet(Builder& b, const Body& body) { Feet(b, body, {0.045f, 0, 0}, -0.05f, 0.17f, 0.085f); }

// ---- Tops --------------------------------------------------------------------------------------

constexpr float kSleeveBand = kWardrobeSleeveBand;

void Shirt(Builder& b, const Body& body, float grow, float sleeveTo, float sleeveGrow, float bottom,
           float collarWidth = 0.1f) {
  std::vector<Vec3> p = body.TorsoProfile(bottom, 1e9f);
  // A hem between two rings needs one of its own. TShirt asks for 0.06 below the hip, where the
  // outline has rings only at 0.1 below and at the hip, so one is put in; Jacket asks for 0.1 and
  // finds it there.
  if (p.empty() || p.front().x > bottom + 1e-3f) p.insert(p.begin(), {bottom, 0.158f, 0.102f});
  p.push_back({body.neck.y + 0.01f, collarWidth, collarWidth * 0.85f});
  // The trunk takes the texture from 0 to the sleeve band, the sleeves from there to 1. Both
  // limits stay set on the Builder, so they are put back after use; later tubes would otherwise
  // get the wrong strip.
  b.vHi = kSleeveBand;
  body.TorsoTube(b, p, grow, false);
  b.vHi = 1;
  if (sleeveTo > 0)
    for (int side : {-1, 1}) {
      std::vector<Vec3> arm = ArmPart(-0.03f, sleeveTo);
      if (arm.back().x < sleeveTo - 1e-3f) {
        // The sleeve's end ring, where it stops along the arm.
        const auto& all = ArmProfile();
        for (std::size_t i = 0; i + 1 < all.size(); ++i)
          if (all[i].x < sleeveTo && all[i + 1].x >= sleeveTo) {
            // For TShirt sleeveTo is 0.13, between the rings at 0 and 0.14: t = 0.93, which gives
            // a radius of 0.0504 before sleeveGrow.
            const float t = (sleeveTo - all[i].x) / (all[i + 1].x - all[i].x);
            arm.push_back({sleeveTo, Lerp(all[i].y, all[i + 1].y, t), Lerp(all[i].z, all[i + 1].z, t)});
          }
      }
      b.vLo = kSleeveBand;
      body.ArmTube(b, side, arm, false, sleeveGrow);
      b.vLo = 0;
    }
}

// At 0.035 it lies outside the jacket's 0.026. No hem ring is added, so it ends at the lowest
// outline ring in range, the one at the hip.
void Vest(Builder& b, const Body& body) {
  std::vector<Vec3> p = body.TorsoProfile(body.hip.y - 0.02f, 1e9f);
  p.push_back({body.neck.y, 0.115f, 0.095f});
  body.TorsoTube(b, p, 0.035f, false);
}

void Jacket(Builder& b, const Body& body) {
  Shirt(b, body, 0.026f, 0.51f, 0.02f, body.hip.y - 0.1f, 0.11f);
  // The collar.
  std::vector<Ring> collar = {{Vec3(0, body.neck.y + 0.0f, 0), 0.105f, 0.095f, body.Spine(body.neck.y), 0},
                              {Vec3(0, body.neck.y + 0.07f, -0.01f), 0.1f, 0.09f, body.Spine(body.neck.y + 0.05f), 1}};
  b.Tube(collar, Vec3::Right(), Vec3::Forward(), 12, false, false, true);
}

// ---- Bottoms -----------------------------------------------------------------------------------

void Pelvis(Builder& b, const Body& body, float grow) {
  body.TorsoTube(b, {{body.hip.y - 0.12f, 0.15f, 0.097f}, {body.hip.y, 0.16f, 0.102f}, {body.hip.y + 0.05f, 0.15f, 0.098f}},
                 grow, true);
}
void Bottom(Builder& b, const Body& body, float to) {
  // At the hip the half width is 0.16 + 0.014 = 0.174, just inside TShirt's 0.165 + 0.012 = 0.177,
  // so the shirt hangs over the waistband.
  Pelvis(b, body, 0.014f);
  for (int side : {-1, 1}) {
    std::vector<Vec3> leg = LegPart(-1, to, body);
    // Trousers end at the ankle, where LegPart already has a ring. Shorts end at 0.26, between
    // 0.15 and 0.44: t = 0.38 gives a side radius of 0.069, to which LegTube adds 0.017.
    if (leg.back().x < to - 1e-3f) {
      const auto& all = LegProfile();
      for (std::size_t i = 0; i + 1 < all.size(); ++i)
        if (all[i].x < to && all[i + 1].x >= to) {
          const float t = (to - all[i].x) / (all[i + 1].x - all[i].x);
          leg.push_back({to, Lerp(all[i].y, all[i + 1].y, t), Lerp(all[i].z, all[i + 1].z, t)});
        }
    }
    body.LegTube(b, side, leg, false, 0.017f);
  }
}

// ---- Shoes -------------------------------------------------------------------------------------

void Boots(Builder& b, const Body& body) {
  Feet(b, body, {0.058f, 0, 0}, -0.065f, 0.195f, 0.1f);
  for (int side : {-1, 1}) {
    const Vec3 ankle = body.sk.At(body.Side(side, "Foot"));
    const float d = body.AnkleDepth(side);
    // The radius of 0.056 just clears a trouser leg's 0.036 + 0.017 = 0.053 at the ankle. The
    // lower ring follows the foot bone; the upper one takes the leg's weights 0.17 higher up.
    std::vector<Ring> shaft = {{ankle + Vec3(0, -0.01f, 0.0f), 0.056f, 0.062f, body.Leg(side, d), 0},
                               {ankle + Vec3(0, 0.17f, 0.0f), 0.055f, 0.058f, body.Leg(side, d - 0.17f), 1}};
    b.Tube(shaft, Vec3::Right(), Vec3::Forward(), 8, false, false);
  }
}

void FlipFlops(Builder& b, const Body& body) {
  Feet(b, body, {0.05f, 0, 0}, -0.06f, 0.19f, 0.016f);
  for (int side : {-1, 1}) {
    const float x = body.FootX(side);
    const Skin foot = body.Bone(body.Side(side, "Foot"));
    b.Box({x - 0.047f, 0.016f, 0.07f}, {x + 0.047f, 0.05f, 0.09f}, [foot](Vec3) { return foot; });
  }
}

// ---- Head pieces -------------------------------------------------------------------------------

void HairShort(Builder& b, const Body& body) {
  b.Dome(body.HeadCentre(), body.HeadRadii(0.01f), body.Bone("HeadT"), 12, 5, 0, 1, FrontBack(38, -30), Const(90));
}
void HairLong(Builder& b, const Body& body) {
  HairShort(b, body);
  // The curtain down the back, to the shoulders.
  const Vec3 c = body.HeadCentre();
  // The tube faces backwards, so u = 0.5 is the back and 0.2 to 0.8 covers 216 degrees around it.
  // The top ring moves with the head and the lower two with the bones at the neck, so the hair
  // bends between them.
  std::vector<Ring> rings;
  const float tops[3] = {c.y - 0.02f, c.y - 0.12f, body.neck.y - 0.06f};
  for (int k = 0; k < 3; ++k)
    rings.push_back({Vec3(c.x, tops[k], c.z - 0.01f * k), 0.112f + 0.01f * k, 0.122f + 0.015f * k,
                     k == 0 ? body.Bone("HeadT") : body.Spine(body.neck.y + 0.02f), 1 - k * 0.5f});
  // Only the back half (the tube's u runs round from the back).
  b.Tube(rings, Vec3::Right(), Vec3::Back(), 8, false, false, true, 0.2f, 0.8f);
}
void HairAfro(Builder& b, const Body& body) {
  b.Dome(body.HeadCentre() + Vec3(0, 0.04f, -0.02f), {0.155f, 0.15f, 0.15f}, body.Bone("HeadT"), 14, 7, 0, 1,
         FrontBack(30, -25), Const(90));
}
void HairBun(Builder& b, const Body& body) {
  HairShort(b, body);
  const Vec3 c = body.HeadCentre() + Vec3(0, 0.11f, -0.08f);
  b.Dome(c, {0.05f, 0.045f, 0.05f}, body.Bone("HeadT"), 8, 5, 0, 1, Const(-90), Const(90));
}
void Beard(Builder& b, const Body& body) {
  b.Dome(body.HeadCentre(), body.HeadRadii(0.008f), body.Bone("HeadT"), 10, 4, 0.22f, 0.78f, Const(-85), Const(-12));
}
void FaceMask(Builder& b, const Body& body) {
  b.Dome(body.HeadCentre(), body.HeadRadii(0.012f), body.Bone("HeadT"), 8, 3, 0.3f, 0.7f, Const(-50), Const(-2));
}
void Cap(Builder& b, const Body& body) {
  const Vec3 c = body.HeadCentre();
  const Vec3 r = body.HeadRadii(0.018f);
  b.Dome(c, r, body.Bone("HeadT"), 12, 4, 0, 1, Const(18), Const(90));
  const Skin skin = body.Bone("HeadT");
  // The height of the dome's rim, 0.138 * 0.31 = 0.043 above the centre, so the peak meets it. The
  // peak starts inside the dome, which leaves no gap.
  const float y = c.y + r.y * std::sin(18 * kDeg);
  b.Box({c.x - 0.085f, y - 0.008f, c.z + 0.06f}, {c.x + 0.085f, y + 0.004f, c.z + r.z + 0.09f},
        [skin](Vec3) { return skin; });
}
void BucketHat(Builder& b, const Body& body) {
  const Vec3 c = body.HeadCentre();
  const Vec3 r = body.HeadRadii(0.022f);
  b.Dome(c, r, body.Bone("HeadT"), 12, 4, 0, 1, Const(12), Const(90));
  const float y = c.y + r.y * std::sin(12 * kDeg);
  // At latitude 12 the dome's rim has 0.98 of the full radius; the brim starts at just that width.
  // It is two-sided because it can be seen from below.
  const float inner = std::cos(12 * kDeg);
  std::vector<Ring> brim = {{Vec3(c.x, y, c.z), r.x * inner, r.z * inner, body.Bone("HeadT"), 1},
                            {Vec3(c.x, y - 0.035f, c.z), r.x + 0.07f, r.z + 0.07f, body.Bone("HeadT"), 0}};
  b.Tube(brim, Vec3::Right(), Vec3::Forward(), 14, false, false, true);
}
void Helmet(Builder& b, const Body& body) {
  b.Dome(body.HeadCentre() + Vec3(0, 0.005f, 0), body.HeadRadii(0.04f), body.Bone("HeadT"), 14, 7, 0, 1,
         FrontBack(-38, -48), Const(90));
}
void Sunglasses(Builder& b, const Body& body) {
  const Vec3 c = body.HeadCentre();
  const Skin skin = body.Bone("HeadT");
  const auto fixed = [skin](Vec3) { return skin; };
  // The lenses reach inwards to 0.01 from the middle and the bridge outwards to 0.012, so they
  // overlap and look like one piece.
  const float y = c.y + 0.012f, z = c.z + 0.104f;
  for (float side : {-1.0f, 1.0f}) {
    b.Box({c.x + side * 0.04f - 0.03f, y - 0.016f, z}, {c.x + side * 0.04f + 0.03f, y + 0.016f, z + 0.012f}, fixed);
    b.Box({c.x + side * 0.098f - 0.004f, y + 0.004f, c.z - 0.04f}, {c.x + side * 0.098f + 0.004f, y + 0.012f, z},
          fixed);
  }
  b.Box({c.x - 0.012f, y + 0.004f, z}, {c.x + 0.012f, y + 0.012f, z + 0.01f}, fixed);
}

// ---- Accessories -------------------------------------------------------------------------------

void Necklace(Builder& b, const Body& body) {
  b.Torus(Vec3(0, body.neck.y - 0.005f, 0.005f), Vec3::Right(), Vec3::Forward(), 0.085f, 0.078f, 0.007f, 0.05f,
          body.Spine(body.neck.y - 0.02f));
}
void Backpack(Builder& b, const Body& body) {
  const float top = body.sk.At("LeftArm").y - 0.03f, bottom = body.s2.y - 0.16f;
  // Weights by height let the pack and its straps bend with the back. Box calls this at once, so
  // the reference to body stays valid.
  const auto skin = [&body](Vec3 p) { return body.Spine(p.y); };
  b.Box({-0.12f, bottom, -0.275f}, {0.12f, top, -0.11f}, skin);
  for (float side : {-1.0f, 1.0f}) {
    b.Box({side * 0.08f - 0.02f, top - 0.02f, -0.12f}, {side * 0.08f + 0.02f, top + 0.01f, 0.12f}, skin);
    b.Box({side * 0.08f - 0.02f, body.s2.y, 0.115f}, {side * 0.08f + 0.02f, top, 0.128f}, skin);
  }
}
void Wrist(Builder& b, const Body& body, int side, bool face) {
  const float d = body.ArmLength(side, "Hand") - 0.04f;
  const Vec3 at = body.sk.At(body.Side(side, "Arm")) + Vec3(side * d, 0, 0);
  const Skin skin = body.Arm(side, d);
  b.Torus(at, Vec3::Up(), Vec3::Forward(), 0.036f, 0.038f, 0.008f, 0, skin, 14, 4);
  // The watch face spans 0.03 to 0.048 above the arm's axis, over the band's outer edge at 0.036 +
  // 0.008 = 0.044.
  if (face) b.Box(at + Vec3(-0.014f, 0.03f, -0.016f), at + Vec3(0.014f, 0.048f, 0.016f), [skin](Vec3) { return skin; });
}

using ShapeFn = void (*)(Builder&, const Body&);
// The names used by kBody in Wardrobe.cpp and by "shape" in the content. std::less<> allows lookup
// by string_view, and iteration goes in sorted order, not in the order written here.
const std::map<std::string, ShapeFn, std::less<>>& Shapes() {
  static const std::map<std::string, ShapeFn, std::less<>> shapes = {
      {"Body.Head", BodyHead},
      {"Body.Torso", BodyTorso},
      {"Body.UpperArms", BodyUpperArms},
      {"Body.LowerArms", BodyLowerArms},
      {"Body.Hands", [](Builder& b, const Body& body) { Hands(b, body, 0); }},
      {"Body.Legs", BodyLegs},
      {"Body.Feet", BodyFeet},
      {"TShirt", [](Builder& b, const Body& body) { Shirt(b, body, 0.012f, 0.13f, 0.016f, body.hip.y - 0.06f); }},
      {"LongSleeve", [](Builder& b, const Body& body) { Shirt(b, body, 0.012f, 0.52f, 0.01f, body.hip.y - 0.06f); }},
      {"TankTop", [](Builder& b, const Body& body) { Shirt(b, body, 0.01f, 0, 0, body.hip.y - 0.06f, 0.115f); }},
      {"Jacket", Jacket},
      {"Vest", Vest},
      {"Trousers", [](Builder& b, const Body& body) { Bottom(b, body, body.AnkleDepth(-1)); }},
      {"Bermuda", [](Builder& b, const Body& body) { Bottom(b, body, body.KneeDepth(-1) + 0.08f); }},
      {"Shorts", [](Builder& b, const Body& body) { Bottom(b, body, 0.26f); }},
      {"Sneakers", [](Builder& b, const Body& body) { Feet(b, body, {0.058f, 0, 0}, -0.065f, 0.195f, 0.1f); }},
      {"Boots", Boots},
      {"FlipFlops", FlipFlops},
      {"HairShort", HairShort},
      {"HairLong", HairLong},
      {"HairAfro", HairAfro},
      {"HairBun", HairBun},
      {"Beard", Beard},
      {"FaceMask", FaceMask},
      {"Cap", Cap},
      {"BucketHat", BucketHat},
      {"Helmet", Helmet},
      {"Sunglasses", Sunglasses},
      {"Necklace", Necklace},
      {"Backpack", Backpack},
      {"Watch", [](Builder& b, const Body& body) { Wrist(b, body, -1, true); }},
      {"Wristband", [](Builder& b, const Body& body) { Wrist(b, body, 1, false); }},
      {"Gloves", [](Builder& b, const Body& body) { Hands(b, body, 0.008f); }},
  };
  return shapes;
}

}  // namespace

int WardrobeSkeleton::Index(std::string_view bone) const {
  for (std::size_t i = 0; i < bones.size(); ++i)
    if (bones[i] == bone) return static_cast<int>(i);
  return -1;
}

// Throws where Index returns -1, so a missing bone is reported by name.
eng::Vec3 WardrobeSkeleton::At(std::string_view bone) const {
  const int i = Index(bone);
  if (i < 0) throw std::runtime_error("wardrobe: skeleton '" + name + "' has no bone '" + std::string(bone) + "'");
  return positions[static_cast<std::size_t>(i)];
}

WardrobeSkeleton WardrobeSkeleton::FromBones(const eng::Transform& root, const std::vector<const eng::Transform*>& bones,
                                             std::string name) {
  WardrobeSkeleton s;
  s.name = std::move(name);
  // Relative to the root, the place where the character stands drops out: with no rotation or
  // scale, a root at (5,0,0) and a bone at (5,1,0) give (0,1,0).
  const eng::Mat4 toRoot = eng::LocalToWorldMatrix(root).Inverse();
  for (const eng::Transform* b : bones) {
    const eng::Mat4 inRoot = toRoot * eng::LocalToWorldMatrix(*b);
    s.bones.push_back(b->GetGameObject().Name());
    s.positions.push_back(inRoot.MultiplyPoint3x4({0, 0, 0}));
    // The pose at this moment becomes the bind pose, so the arms must be stretched out when this
    // is called. The three lists grow together, one entry per bone in the caller's order.
    s.bindPoses.push_back(inRoot.Inverse());
  }
  return s;
}

const std::vector<std::string>& WardrobeShapeNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const auto& [name, fn] : Shapes()) out.push_back(name);
    return out;
  }();
  return names;
}

bool IsWardrobeShape(std::string_view shape) { return Shapes().count(shape) > 0; }

std::shared_ptr<eng::Mesh> BuildWardrobeMesh(std::string_view shape, const WardrobeSkeleton& skeleton) {
  Builder b(skeleton);
  auto it = Shapes().find(shape);
  // An unknown shape leaves the mesh empty, with no error; a missing bone throws from Body or from
  // the shape function.
  if (it != Shapes().end()) it->second(b, Body(skeleton));
  return b.Finish(std::string(shape));
}

std::shared_ptr<eng::Mesh> SharedWardrobeMesh(std::string_view shape, const WardrobeSkeleton& skeleton) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<eng::Mesh>, std::less<>> cache;
  // The skeleton counts by name alone: two with the same name get the mesh of whichever came
  // first, so a name must stand for one set of proportions.
  const std::string key = skeleton.name + "/" + std::string(shape);
  // Held while building, so two threads cannot build the same mesh. If building throws, the slot
  // stays null and the next call tries again.
  std::lock_guard<std::mutex> lock(mutex);
  auto& slot = cache[key];
  if (!slot) slot = BuildWardrobeMesh(shape, skeleton);
  return slot;
}

}  // namespace game
