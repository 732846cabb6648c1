/*
 * Builds indexed triangle geometry for the city, either as bare positions (CityTriangles) or with
 * normals, texture coordinates and colours (CityVisualMesh). Callers pass corners in either
 * winding plus an outward direction, and the index order is chosen to face that way. In a visual
 * mesh all parts share one set of vertex arrays and each part holds only its material's indices,
 * so the arrays must grow in step and a part index must come from PartOf first. SplitIntoTiles and
 * SplitLongBox cut large geometry into pieces bounded by a tile size.
 */
#include "game/Enviroment/City/CityMeshData.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace game {

using eng::Vec2;
using eng::Vec3;

namespace {

// Whether a-b-c faces `outward` in the engine's order (the cross product of b-a and c-a
// points out of the front face).
bool Faces(Vec3 a, Vec3 b, Vec3 c, Vec3 outward) { return Vec3::Dot(Vec3::Cross(b - a, c - a), outward) >= 0; }

// The eight corners of a box, bottom four then top four, each ring in plan order.
void BoxCorners(const CityBox& box, Vec3 out[8]) {
  // Index i + 4 lies straight above index i; AddBox relies on this to form the walls.
  const std::vector<Vec2> plan = box.Corners();
  for (int i = 0; i < 4; ++i) {
    out[i] = {plan[i].x, box.Bottom(), plan[i].y};
    out[i + 4] = {plan[i].x, box.Top(), plan[i].y};
  }
}

}  // namespace

// Vertices keep the order given and only the indices are swapped. A triangle with no area has a
// zero cross product and keeps its order.
void CityTriangles::AddTriangle(Vec3 a, Vec3 b, Vec3 c, Vec3 outward) {
  const auto base = static_cast<std::uint32_t>(Vertices.size());
  Vertices.insert(Vertices.end(), {a, b, c});
  if (Faces(a, b, c, outward))
    Indices.insert(Indices.end(), {base, base + 1, base + 2});
  else
    Indices.insert(Indices.end(), {base, base + 2, base + 1});
}

// The corners must run round the edge of a flat, convex quad, because it is split along a-c and
// only a-b-c is tested for facing. Both halves are then flipped together.
void CityTriangles::AddQuad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 outward) {
  const auto base = static_cast<std::uint32_t>(Vertices.size());
  Vertices.insert(Vertices.end(), {a, b, c, d});
  if (Faces(a, b, c, outward))
    Indices.insert(Indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  else
    Indices.insert(Indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
}

void CityTriangles::AddRect(const CityRect& r, float y) {
  AddQuad({r.MinX, y, r.MinZ}, {r.MinX, y, r.MaxZ}, {r.MaxX, y, r.MaxZ}, {r.MaxX, y, r.MinZ}, Vec3::Up());
}

void CityTriangles::Append(const CityTriangles& other) {
  // The other mesh counts its vertices from 0, so its indices shift by the number already here:
  // after 4 vertices, its index 2 becomes 6.
  const auto base = static_cast<std::uint32_t>(Vertices.size());
  Vertices.insert(Vertices.end(), other.Vertices.begin(), other.Vertices.end());
  for (std::uint32_t i : other.Indices) Indices.push_back(base + i);
}

namespace {

// The part of a convex plan polygon on one side of an axis-aligned line: axis 0 cuts on x,
// 2 on z; keep says which side (true: >= at).
std::vector<Vec3> ClipPolygon(const std::vector<Vec3>& poly, int axis, float at, bool keepAbove) {
  std::vector<Vec3> out;
  // Points exactly on the line count as inside for both directions, so the cells on either side
  // both keep a shared edge.
  const auto inside = [&](const Vec3& p) { return keepAbove ? p[axis] >= at : p[axis] <= at; };
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const Vec3& a = poly[i];
    const Vec3& b = poly[(i + 1) % poly.size()];
    if (inside(a)) out.push_back(a);
    if (inside(a) != inside(b)) {
      // The divisor can't be zero, since one end is inside and the other isn't. For a cut at 10
      // between 8 and 12, t = 0.5.
      const float t = (at - a[axis]) / (b[axis] - a[axis]);
      Vec3 p = a + (b - a) * t;
      p[axis] = at;  // exactly on the line, so neighbouring squares share it
      out.push_back(p);
    }
  }
  return out;
}

// floor, not a bare cast, keeps cells even across zero: -0.5 with tile 10 falls in cell -1, where
// a cast would give 0.
std::int64_t Cell(float v, float tile) { return static_cast<std::int64_t>(std::floor(v / tile)); }

}  // namespace

// Triangles are grouped by the square grid cell on x and z that they lie in, and those spanning
// several cells are clipped to each. Tile must be positive. Height is never cut.
std::vector<CityTriangles> SplitIntoTiles(const CityTriangles& triangles, float tile) {
  // The ordered map makes the output order depend only on the cell numbers, x first and then z.
  std::map<std::pair<std::int64_t, std::int64_t>, CityTriangles> cells;
  for (std::size_t t = 0; t + 2 < triangles.Indices.size(); t += 3) {
    const Vec3 a = triangles.Vertices[triangles.Indices[t]];
    const Vec3 b = triangles.Vertices[triangles.Indices[t + 1]];
    const Vec3 c = triangles.Vertices[triangles.Indices[t + 2]];
    // Passed on as the outward direction, so every piece keeps the winding of its source triangle.
    const Vec3 normal = Vec3::Cross(b - a, c - a);
    // A triangle ending exactly on a grid line also counts the next cell: with tile 10, x 0..10
    // gives cells 0 and 1. Clipping leaves cell 1 only the edge at x = 10, which yields no
    // triangle.
    const std::int64_t x0 = Cell(std::min({a.x, b.x, c.x}), tile), x1 = Cell(std::max({a.x, b.x, c.x}), tile);
    const std::int64_t z0 = Cell(std::min({a.z, b.z, c.z}), tile), z1 = Cell(std::max({a.z, b.z, c.z}), tile);
    if (x0 == x1 && z0 == z1) {
      cells[{x0, z0}].AddTriangle(a, b, c, normal);
      continue;
    }
    // This walks the cells of the bounding rectangle, some of which the triangle may miss. Their
    // polygon clips away to nothing, and no map entry is made because cells is touched only when a
    // piece is added.
    for (std::int64_t cx = x0; cx <= x1; ++cx)
      for (std::int64_t cz = z0; cz <= z1; ++cz) {
        const float minX = static_cast<float>(cx) * tile, minZ = static_cast<float>(cz) * tile;
        std::vector<Vec3> poly{a, b, c};
        poly = ClipPolygon(poly, 0, minX, true);
        poly = ClipPolygon(poly, 0, minX + tile, false);
        poly = ClipPolygon(poly, 2, minZ, true);
        poly = ClipPolygon(poly, 2, minZ + tile, false);
        // The clipped polygon is still convex, so a fan from its first point covers it. The i + 1
        // form also lets an empty polygon through without a pass.
        for (std::size_t i = 1; i + 1 < poly.size(); ++i) {
          // Slivers left by cutting exactly along an edge carry nothing.
          if (Vec3::Cross(poly[i] - poly[0], poly[i + 1] - poly[0]).SqrMagnitude() < 1e-10f) continue;
          cells[{cx, cz}].AddTriangle(poly[0], poly[i], poly[i + 1], normal);
        }
      }
  }
  std::vector<CityTriangles> out;
  out.reserve(cells.size());
  for (auto& [key, tri] : cells) out.push_back(std::move(tri));
  return out;
}

// Cuts a box into equal parts along its own x and z, each at most about one tile long; height and
// yaw stay as they were. A length of 25 with tile 10 gives three parts of about 8.33, not two of
// 10 and a remainder.
std::vector<CityBox> SplitLongBox(const CityBox& box, float tile) {
  // The small allowance stops rounding from adding a part: a ratio of 3.00001 still gives 3.
  const int nx = std::max(1, static_cast<int>(std::ceil(box.Size.x / tile - 1e-4f)));
  const int nz = std::max(1, static_cast<int>(std::ceil(box.Size.z / tile - 1e-4f)));
  if (nx == 1 && nz == 1) return {box};
  std::vector<CityBox> out;
  const Vec3 right = box.Rotation() * Vec3::Right(), forward = box.Rotation() * Vec3::Forward();
  const float sx = box.Size.x / static_cast<float>(nx), sz = box.Size.z / static_cast<float>(nz);
  for (int i = 0; i < nx; ++i)
    for (int k = 0; k < nz; ++k) {
      CityBox part = box;
      part.Size.x = sx;
      part.Size.z = sz;
      // Part centres are offsets from the box's centre along its turned axes. For length 30 in
      // three parts they are 5 - 15 = -10, then 0, then 10.
      part.Center = box.Center + right * ((static_cast<float>(i) + 0.5f) * sx - box.Size.x * 0.5f) +
                    forward * ((static_cast<float>(k) + 0.5f) * sz - box.Size.z * 0.5f);
      out.push_back(part);
    }
  return out;
}

bool CityVisualMesh::Empty() const { return TriangleCount() == 0; }

std::size_t CityVisualMesh::TriangleCount() const {
  std::size_t n = 0;
  for (const Part& p : Parts) n += p.Indices.size() / 3;
  return n;
}

// Materials are matched by name alone, so a later one with the same name joins the first and its
// other settings are not stored. An index is returned because adding a part may move the others in
// memory.
int CityVisualMesh::PartOf(const CityMaterial& material) {
  for (int i = 0; i < static_cast<int>(Parts.size()); ++i)
    if (Parts[i].Material.Name == material.Name) return i;
  Parts.push_back({material, {}});
  return static_cast<int>(Parts.size()) - 1;
}

void CityVisualMesh::AddTriangle(int part, Vec3 a, Vec3 b, Vec3 c, Vec3 outward, eng::Rgba color) {
  const auto base = static_cast<std::uint32_t>(Vertices.size());
  const Vec3 n = outward.Normalized();
  Vertices.insert(Vertices.end(), {a, b, c});
  Normals.insert(Normals.end(), {n, n, n});
  // In metres across the face's plane, so textured triangles tile like quads do.
  const Vec3 e1 = (b - a).Normalized();
  // e1 and e2 span the face, with a at (0, 0) and b on the first axis.
  const Vec3 e2 = Vec3::Cross(n, e1);
  auto uv = [&](Vec3 p) { return Vec2{Vec3::Dot(p - a, e1), Vec3::Dot(p - a, e2)}; };
  // Nearly level faces, within about 8 degrees, take world x and z instead, so that the texture
  // runs on unbroken between neighbouring triangles.
  if (std::fabs(n.y) > 0.99f) {
    Uv.insert(Uv.end(), {Vec2{a.x, a.z}, Vec2{b.x, b.z}, Vec2{c.x, c.z}});
  } else {
    Uv.insert(Uv.end(), {uv(a), uv(b), uv(c)});
  }
  Colors.insert(Colors.end(), {color, color, color});
  auto& idx = Parts[part].Indices;
  if (Faces(a, b, c, outward))
    idx.insert(idx.end(), {base, base + 1, base + 2});
  else
    idx.insert(idx.end(), {base, base + 2, base + 1});
}

// a-b is the v direction and a-d the u direction. AddBox passes walls as bottom, top, top, bottom,
// so v runs up the wall: one 10 wide and 3 high gets u 0..10 and v 0..3.
void CityVisualMesh::AddQuad(int part, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 outward) {
  const auto base = static_cast<std::uint32_t>(Vertices.size());
  const Vec3 n = outward.Normalized();
  Vertices.insert(Vertices.end(), {a, b, c, d});
  Normals.insert(Normals.end(), {n, n, n, n});
  // Texture coordinates in metres along the quad's edges, for tiling materials.
  const float u = Vec3::Distance(a, d), v = Vec3::Distance(a, b);
  Uv.insert(Uv.end(), {Vec2{0, 0}, Vec2{0, v}, Vec2{u, v}, Vec2{u, 0}});
  Colors.insert(Colors.end(), 4, eng::Rgba::White());
  auto& idx = Parts[part].Indices;
  if (Faces(a, b, c, outward))
    idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  else
    idx.insert(idx.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
}

// For callers that set their own texture coordinates and colours; entry i of each array belongs to
// corner i, and the corners follow the same round-the-edge order as the other overload.
void CityVisualMesh::AddQuad(int part, const Vec3 (&p)[4], const Vec2 (&uv)[4], const eng::Rgba (&color)[4],
                             Vec3 outward) {
  const auto base = static_cast<std::uint32_t>(Vertices.size());
  const Vec3 n = outward.Normalized();
  Vertices.insert(Vertices.end(), {p[0], p[1], p[2], p[3]});
  Normals.insert(Normals.end(), {n, n, n, n});
  Uv.insert(Uv.end(), {uv[0], uv[1], uv[2], uv[3]});
  Colors.insert(Colors.end(), {color[0], color[1], color[2], color[3]});
  auto& idx = Parts[part].Indices;
  if (Faces(p[0], p[1], p[2], outward))
    idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  else
    idx.insert(idx.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
}

void CityVisualMesh::AddRect(int part, const CityRect& r, float y) {
  const Vec3 p[4] = {{r.MinX, y, r.MinZ}, {r.MinX, y, r.MaxZ}, {r.MaxX, y, r.MaxZ}, {r.MaxX, y, r.MinZ}};
  // World x and z serve as texture coordinates, so rectangles side by side continue one pattern.
  // The plain AddQuad would restart at 0 on each of them.
  const Vec2 uv[4] = {{r.MinX, r.MinZ}, {r.MinX, r.MaxZ}, {r.MaxX, r.MaxZ}, {r.MaxX, r.MinZ}};
  const eng::Rgba w = eng::Rgba::White();
  AddQuad(part, p, uv, {w, w, w, w}, Vec3::Up());
}

void CityVisualMesh::Append(const CityVisualMesh& other) {
  const auto base = static_cast<std::uint32_t>(Vertices.size());
  Vertices.insert(Vertices.end(), other.Vertices.begin(), other.Vertices.end());
  Normals.insert(Normals.end(), other.Normals.begin(), other.Normals.end());
  Uv.insert(Uv.end(), other.Uv.begin(), other.Uv.end());
  Colors.insert(Colors.end(), other.Colors.begin(), other.Colors.end());
  for (const Part& p : other.Parts) {
    // Parts are joined by material name, not by position, since the two meshes may list their
    // materials in different orders.
    auto& idx = Parts[PartOf(p.Material)].Indices;
    for (std::uint32_t i : p.Indices) idx.push_back(base + i);
  }
}

void CityVisualMesh::AddBox(int part, const CityBox& box, bool bottom) {
  AddBox(part, part, box);
  // The underside is optional and uses the same part as the rest.
  if (bottom) {
    Vec3 c[8];
    BoxCorners(box, c);
    AddQuad(part, c[0], c[1], c[2], c[3], Vec3::Down());
  }
}

void CityVisualMesh::AddBox(int sidePart, int topPart, const CityBox& box) {
  Vec3 c[8];
  BoxCorners(box, c);
  const Vec3 centre = box.Center;
  for (int i = 0; i < 4; ++i) {
    const int k = (i + 1) % 4;
    const Vec3 mid = (c[i] + c[k]) * 0.5f;
    // From the centre to the middle of the wall with height dropped, which is level and points out
    // at any yaw. AddQuad brings it to unit length.
    const Vec3 out{mid.x - centre.x, 0, mid.z - centre.z};
    AddQuad(sidePart, c[i], c[i + 4], c[k + 4], c[k], out);
  }
  AddQuad(topPart, c[4], c[5], c[6], c[7], Vec3::Up());
}

// A fan of separate triangles, starting at +Z and turning towards +X. No vertices are shared, so
// 24 segments add 72 of them, and a count of zero or less adds nothing.
void CityVisualMesh::AddDisc(int part, Vec3 centre, float radius, int segments) {
  for (int s = 0; s < segments; ++s) {
    const float a0 = 2 * eng::kPi * s / segments, a1 = 2 * eng::kPi * (s + 1) / segments;
    AddTriangle(part, centre, centre + Vec3(std::sin(a0), 0, std::cos(a0)) * radius,
                centre + Vec3(std::sin(a1), 0, std::cos(a1)) * radius, Vec3::Up());
  }
}

}  // namespace game
