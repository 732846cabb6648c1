// The built-in shapes. Each is built from quads and fans whose winding is checked against the
// intended outward normal, so every face is front-facing from outside.
#include <algorithm>
#include <cmath>

#include "engine/render/Mesh.h"

namespace eng {

namespace {

// Collects one shape. Add appends to the three vertex arrays together, so one index serves them
// all; Tri and Quad then refer to those indices. Finish moves the arrays out, so a builder makes a
// single mesh.
struct Builder {
  std::vector<Vec3> v, n;
  std::vector<Vec2> uv;
  std::vector<std::uint32_t> idx;

  std::uint32_t Add(Vec3 p, Vec3 normal, Vec2 t) {
    v.push_back(p);
    n.push_back(normal);
    uv.push_back(t);
    return static_cast<std::uint32_t>(v.size() - 1);
  }
  // A triangle that faces `outward` (its order is flipped if needed).
  void Tri(std::uint32_t a, std::uint32_t b, std::uint32_t c, Vec3 outward) {
    const Vec3 face = Vec3::Cross(v[b] - v[a], v[c] - v[a]);
    // A negative dot product means that the triangle faces inwards; swapping two corners reverses
    // it. Callers can thus list corners in either direction as long as `outward` is right.
    if (Vec3::Dot(face, outward) < 0) std::swap(b, c);
    idx.insert(idx.end(), {a, b, c});
  }
  // The corners must go round the edge in order, because both triangles share the diagonal a-c.
  void Quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, Vec3 outward) {
    Tri(a, b, c, outward);
    Tri(a, c, d, outward);
  }
  std::shared_ptr<Mesh> Finish(const char* name) {
    auto m = std::make_shared<Mesh>(name);
    m->SetVertices(std::move(v));
    m->SetNormals(std::move(n));
    m->SetUv(std::move(uv));
    // Must follow SetVertices, which supplies the count the indices are checked against.
    m->SetTriangles(std::move(idx));
    m->RecalculateBounds();
    return m;
  }
};

// Each face has four vertices of its own, 24 in total, because the three faces meeting at a corner
// need different normals and uvs.
std::shared_ptr<Mesh> Cube() {
  Builder b;
  const Vec3 axes[6] = {Vec3::Right(), Vec3::Left(), Vec3::Up(), Vec3::Down(), Vec3::Forward(), Vec3::Back()};
  for (Vec3 n : axes) {
    // Two directions spanning the face.
    const Vec3 u = std::fabs(n.y) > 0.5f ? Vec3::Right() : Vec3::Up();
    // u was chosen not to be parallel to n, so this is a unit vector. For n = (1,0,0), u is up, w
    // is (0,0,1) and the first corner is (0.5,-0.5,-0.5).
    const Vec3 w = Vec3::Cross(n, u);
    const Vec3 c = n * 0.5f;
    const auto a = b.Add(c - u * 0.5f - w * 0.5f, n, {0, 0});
    const auto b1 = b.Add(c + u * 0.5f - w * 0.5f, n, {1, 0});
    const auto c1 = b.Add(c + u * 0.5f + w * 0.5f, n, {1, 1});
    const auto d = b.Add(c - u * 0.5f + w * 0.5f, n, {0, 1});
    b.Quad(a, b1, c1, d, n);
  }
  return b.Finish("Cube");
}

// A surface of revolution about Y: rings of (radius, y, normal) profile points.
struct ProfilePoint {
  float radius, y;
  Vec2 normal;  // (radial, vertical)
};

// Lays out one row of vertices per profile point and joins neighbouring rows with quads. The v
// coordinate advances evenly by row number, not by height or distance along the profile.
void Revolve(Builder& b, const std::vector<ProfilePoint>& profile, int segments, float vStart, float vEnd) {
  const auto base = static_cast<std::uint32_t>(b.v.size());
  const int rings = static_cast<int>(profile.size());
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s <= segments; ++s) {
      // s runs up to `segments` inclusive, so the seam has two columns of vertices, one with u = 0
      // and one with u = 1. Sharing them would squeeze the whole texture backwards into the last
      // strip.
      const float a = 2.0f * kPi * s / segments;
      const float cx = std::cos(a), cz = std::sin(a);
      const ProfilePoint& p = profile[r];
      const Vec3 n = Vec3(cx * p.normal.x, p.normal.y, cz * p.normal.x).Normalized();
      const float t = rings > 1 ? static_cast<float>(r) / (rings - 1) : 0;
      b.Add({cx * p.radius, p.y, cz * p.radius}, n, {static_cast<float>(s) / segments, vStart + (vEnd - vStart) * t});
    }
  for (int r = 0; r + 1 < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      // A row holds segments + 1 vertices: with 24 segments, j0 lies 25 after i0. `base` allows
      // for vertices already in the builder.
      const std::uint32_t i0 = base + r * (segments + 1) + s, i1 = i0 + 1;
      const std::uint32_t j0 = i0 + segments + 1, j1 = j0 + 1;
      // The outward direction is the average of the quad's normals (poles included).
      Vec3 out = b.n[i0] + b.n[i1] + b.n[j0] + b.n[j1];
      // At a pole one side of the quad shrinks to a point, so a single triangle replaces it and no
      // zero-area one is made.
      if (b.v[i0] == b.v[i1]) {
        b.Tri(i0, j0, j1, out);
      } else if (b.v[j0] == b.v[j1]) {
        b.Tri(i0, i1, j0, out);
      } else {
        b.Quad(i0, i1, j1, j0, out);
      }
    }
}

// The disc has its own vertices even where a wall already ends, so its flat normal does not mix
// with the wall's and the rim stays sharp. The uvs trace a circle that fills the unit square.
void Cap(Builder& b, float y, float radius, Vec3 normal, int segments) {
  const auto centre = b.Add({0, y, 0}, normal, {0.5f, 0.5f});
  std::vector<std::uint32_t> ring;
  for (int s = 0; s <= segments; ++s) {
    const float a = 2.0f * kPi * s / segments;
    ring.push_back(b.Add({std::cos(a) * radius, y, std::sin(a) * radius}, normal,
                         {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)}));
  }
  for (int s = 0; s < segments; ++s) b.Tri(centre, ring[s], ring[s + 1], normal);
}

std::shared_ptr<Mesh> Sphere(int segments) {
  Builder b;
  std::vector<ProfilePoint> prof;
  // For 24 segments: 48 / 3 = 16, plus 1 is 17, halved to 8 and doubled to 16. Ring 8 then has phi
  // = 0, which gives the full radius of 0.5 at y = 0.
  const int rings = std::max(4, (segments * 2 / 3 + 1) / 2 * 2);  // even: a ring on the equator
  for (int i = 0; i <= rings; ++i) {
    const float phi = -kPi / 2 + kPi * i / rings;
    prof.push_back({0.5f * std::cos(phi), 0.5f * std::sin(phi), {std::cos(phi), std::sin(phi)}});
  }
  // The cosine of a rounded pi/2 is not exactly 0. Setting the radius to 0 makes the points of a
  // pole ring coincide, which Revolve tests for.
  prof.front().radius = 0;
  prof.back().radius = 0;
  Revolve(b, prof, segments, 0, 1);
  return b.Finish("Sphere");
}

std::shared_ptr<Mesh> Capsule(int segments) {
  Builder b;
  std::vector<ProfilePoint> prof;
  // Rings per hemisphere: 8 for 24 segments, and 2 for the smallest count, 6.
  const int half = std::max(2, segments / 3);
  for (int i = 0; i <= half; ++i) {  // lower hemisphere, centre y -0.5
    const float phi = -kPi / 2 + (kPi / 2) * i / half;
    prof.push_back({0.5f * std::cos(phi), -0.5f + 0.5f * std::sin(phi), {std::cos(phi), std::sin(phi)}});
  }
  // This starts again at phi = 0, so the profile has two points of radius 0.5, at y -0.5 and +0.5.
  // Revolve's quads between them form the straight wall.
  for (int i = 0; i <= half; ++i) {  // upper hemisphere, centre y +0.5
    const float phi = (kPi / 2) * i / half;
    prof.push_back({0.5f * std::cos(phi), 0.5f + 0.5f * std::sin(phi), {std::cos(phi), std::sin(phi)}});
  }
  prof.front().radius = 0;
  prof.back().radius = 0;
  Revolve(b, prof, segments, 0, 1);
  return b.Finish("Capsule");
}

std::shared_ptr<Mesh> Cylinder(int segments) {
  Builder b;
  // Both profile points have a purely radial normal, so the wall is shaded round but not bent
  // towards the caps.
  Revolve(b, {{0.5f, -1.0f, {1, 0}}, {0.5f, 1.0f, {1, 0}}}, segments, 0, 1);
  Cap(b, 1.0f, 0.5f, Vec3::Up(), segments);
  Cap(b, -1.0f, 0.5f, Vec3::Down(), segments);
  return b.Finish("Cylinder");
}

std::shared_ptr<Mesh> Plane() {
  Builder b;
  const int n = 10;
  for (int z = 0; z <= n; ++z)
    for (int x = 0; x <= n; ++x)
      b.Add({-5.0f + x, 0, -5.0f + z}, Vec3::Up(), {static_cast<float>(x) / n, static_cast<float>(z) / n});
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) {
      // Rows hold 11 vertices, so the cell at x = 0, z = 1 starts at 11 and its corners are 11,
      // 12, 23 and 22, in order round the edge.
      const std::uint32_t i = z * (n + 1) + x;
      b.Quad(i, i + 1, i + n + 2, i + n + 1, Vec3::Up());
    }
  return b.Finish("Plane");
}

std::shared_ptr<Mesh> QuadMesh() {
  Builder b;
  const Vec3 n = Vec3::Back();
  // u grows with x and v with y, so the texture appears upright and unmirrored to a camera looking
  // along +Z.
  const auto a = b.Add({-0.5f, -0.5f, 0}, n, {0, 0});
  const auto c = b.Add({0.5f, -0.5f, 0}, n, {1, 0});
  const auto d = b.Add({0.5f, 0.5f, 0}, n, {1, 1});
  const auto e = b.Add({-0.5f, 0.5f, 0}, n, {0, 1});
  b.Quad(a, c, d, e, n);
  return b.Finish("Quad");
}

}  // namespace

std::shared_ptr<Mesh> Mesh::CreatePrimitive(PrimitiveType type) { return CreatePrimitive(type, 24); }

std::shared_ptr<Mesh> Mesh::CreatePrimitive(PrimitiveType type, int segments) {
  // Out-of-range counts are pulled to the nearest limit rather than refused, which also rules out
  // dividing by zero in Revolve and Cap. The cube, plane and quad ignore the count.
  segments = std::clamp(segments, 6, 64);
  switch (type) {
    case PrimitiveType::Cube: return Cube();
    case PrimitiveType::Sphere: return Sphere(segments);
    case PrimitiveType::Capsule: return Capsule(segments);
    case PrimitiveType::Cylinder: return Cylinder(segments);
    case PrimitiveType::Plane: return Plane();
    case PrimitiveType::Quad: return QuadMesh();
  }
  // Only a value outside the enum gets here, and it yields a cube rather than a null pointer.
  return Cube();
}

}  // namespace eng
