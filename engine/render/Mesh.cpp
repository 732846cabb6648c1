/*
 * Edits, checks and joins triangle meshes whose attribute arrays run parallel to the vertex array.
 * Triangles and blend shapes are checked against the vertices present at that moment, so vertices
 * must be set first. Replacing the vertices later rechecks nothing that is already stored;
 * Validate is the way to find indices or attribute counts that no longer fit. Bounds do not follow
 * vertex changes by themselves either and need RecalculateBounds. Combine and Append leave their
 * sources alone, fill the arrays of a new mesh directly and compute its bounds last.
 */
#include "engine/render/Mesh.h"

#include <fmt/format.h>

#include "engine/core/Log.h"

namespace eng {

namespace {
// GetTriangles returns a reference, so it needs an empty list that outlives the call.
const std::vector<std::uint32_t> kNoIndices;
}

// Anything below 1 becomes 1, so a mesh keeps at least one sub-mesh. Shrinking drops the index
// lists at the end; growing adds empty ones.
void Mesh::SetSubMeshCount(int n) {
  subMeshes_.resize(n < 1 ? 1 : static_cast<std::size_t>(n));
  Touch();
}

// The reference points into the mesh: changing the sub-mesh count or clearing the mesh can leave
// it dangling.
const std::vector<std::uint32_t>& Mesh::GetTriangles(int subMesh) const {
  if (subMesh < 0 || subMesh >= SubMeshCount()) return kNoIndices;
  return subMeshes_[subMesh];
}

bool Mesh::SetTriangles(std::vector<std::uint32_t> indices, int subMesh) {
  // The upper limit also bounds the resize below, which would otherwise grow to whatever number
  // the caller passed.
  if (subMesh < 0 || subMesh > 255) {
    Log::Error("Mesh {}: sub-mesh {} out of range", name_, subMesh);
    return false;
  }
  if (indices.size() % 3 != 0) {
    Log::Error("Mesh {}: {} indices is not a whole number of triangles", name_, indices.size());
    return false;
  }
  // The checks come before the first change, so a refused call leaves both the triangles and the
  // revision as they were.
  for (std::uint32_t i : indices)
    if (i >= vertices_.size()) {
      Log::Error("Mesh {}: index {} past the {} vertices", name_, i, vertices_.size());
      return false;
    }
  // Sub-meshes skipped over stay empty: setting number 3 on a mesh that has one creates 1 and 2
  // without triangles.
  if (subMesh >= SubMeshCount()) subMeshes_.resize(subMesh + 1);
  subMeshes_[subMesh] = std::move(indices);
  Touch();
  return true;
}

std::vector<std::uint32_t> Mesh::Triangles() const {
  std::vector<std::uint32_t> all;
  for (auto& s : subMeshes_) all.insert(all.end(), s.begin(), s.end());
  return all;
}

int Mesh::GetBlendShapeIndex(std::string_view name) const {
  for (std::size_t i = 0; i < blendShapes_.size(); ++i)
    if (blendShapes_[i].Name == name) return static_cast<int>(i);
  return -1;
}

bool Mesh::AddBlendShape(BlendShape shape) {
  // Normal offsets may be absent, but when present they must match the vertex count just as the
  // position offsets do.
  if (shape.DeltaVertices.size() != vertices_.size() ||
      (!shape.DeltaNormals.empty() && shape.DeltaNormals.size() != vertices_.size())) {
    Log::Error("Mesh {}: blend shape {} has {} offsets for {} vertices", name_, shape.Name,
               shape.DeltaVertices.size(), vertices_.size());
    return false;
  }
  blendShapes_.push_back(std::move(shape));
  Touch();
  return true;
}

void Mesh::RecalculateBounds() {
  if (vertices_.empty()) {
    bounds_ = Bounds();
    return;
  }
  // Starting from a real vertex rather than from zero keeps the origin out of the box when the
  // mesh lies away from it.
  Vec3 lo = vertices_[0], hi = vertices_[0];
  for (const Vec3& v : vertices_) {
    lo = Vec3::Min(lo, v);
    hi = Vec3::Max(hi, v);
  }
  bounds_.SetMinMax(lo, hi);
}

void Mesh::RecalculateNormals() {
  std::vector<Vec3> n(vertices_.size(), Vec3::Zero());
  for (auto& sub : subMeshes_)
    for (std::size_t t = 0; t + 2 < sub.size(); t += 3) {
      const std::uint32_t a = sub[t], b = sub[t + 1], c = sub[t + 2];
      // The vertices may have been replaced by a shorter list since the triangles were set, so
      // stale triangles are skipped instead of read out of range.
      if (a >= n.size() || b >= n.size() || c >= n.size()) continue;
      // Clockwise from the front in a left-handed space: this cross product faces out.
      const Vec3 face = Vec3::Cross(vertices_[b] - vertices_[a], vertices_[c] - vertices_[a]);
      // The cross product is left unnormalised on purpose: its length is twice the triangle's
      // area, so large faces weigh more in the sum. With a (0,0,0), b (0,1,0) and c (1,0,0) it is
      // (0,0,-1), towards a viewer looking along +Z.
      n[a] += face;
      n[b] += face;
      n[c] += face;
    }
  for (Vec3& v : n) {
    v = v.Normalized();
    // Vertices used by no triangle, or whose faces cancel out, have no direction of their own and
    // get up instead of a zero normal.
    if (v == Vec3::Zero()) v = Vec3::Up();
  }
  normals_ = std::move(n);
  Touch();
}

void Mesh::Clear() {
  vertices_.clear();
  normals_.clear();
  uv_.clear();
  colors_.clear();
  // One empty sub-mesh remains, as in a new mesh. The name stays, and the revision goes on rising,
  // so a holder of an older number still sees a change.
  subMeshes_.assign(1, {});
  boneWeights_.clear();
  bindPoses_.clear();
  blendShapes_.clear();
  bounds_ = Bounds();
  Touch();
}

// Stops at the first problem found. An empty attribute array counts as absent, not as a mismatch.
std::string Mesh::Validate() const {
  const std::size_t n = vertices_.size();
  if (!normals_.empty() && normals_.size() != n) return fmt::format("{} normals for {} vertices", normals_.size(), n);
  if (!uv_.empty() && uv_.size() != n) return fmt::format("{} uvs for {} vertices", uv_.size(), n);
  if (!colors_.empty() && colors_.size() != n) return fmt::format("{} colours for {} vertices", colors_.size(), n);
  if (!boneWeights_.empty() && boneWeights_.size() != n)
    return fmt::format("{} bone weights for {} vertices", boneWeights_.size(), n);
  for (std::size_t s = 0; s < subMeshes_.size(); ++s) {
    if (subMeshes_[s].size() % 3) return fmt::format("sub-mesh {} has {} indices", s, subMeshes_[s].size());
    for (std::uint32_t i : subMeshes_[s])
      if (i >= n) return fmt::format("sub-mesh {} index {} past {} vertices", s, i, n);
  }
  // Negative bone indices are refused in any case; the upper limit applies only when there are
  // bind poses to compare with.
  for (auto& w : boneWeights_)
    for (int b : w.BoneIndex)
      if (b < 0 || (b >= static_cast<int>(bindPoses_.size()) && !bindPoses_.empty()))
        return fmt::format("bone index {} out of range", b);
  return {};
}

std::shared_ptr<Mesh> Mesh::Combine(const std::vector<CombineInstance>& pieces, bool mergeSubMeshes) {
  auto out = std::make_shared<Mesh>("Combined Mesh");
  // A first pass finds which attributes occur in at least one piece, because the array must then
  // be filled for the vertices of the others too.
  bool anyNormals = false, anyUv = false, anyColors = false;
  for (auto& p : pieces)
    if (p.Source) {
      anyNormals |= !p.Source->normals_.empty();
      anyUv |= !p.Source->uv_.empty();
      anyColors |= !p.Source->colors_.empty();
    }
  std::vector<std::vector<std::uint32_t>> subs;
  if (mergeSubMeshes) subs.resize(1);
  for (auto& p : pieces) {
    if (!p.Source) continue;
    const Mesh& m = *p.Source;
    // The vertex count before this piece is added is the offset for its indices: after a piece of
    // 24 vertices, index 3 becomes 27.
    const auto base = static_cast<std::uint32_t>(out->vertices_.size());
    // Normals go by the inverse transpose so that non-uniform scale keeps them perpendicular.
    const Mat4 normalMatrix = p.Transform.Inverse().Transposed();
    for (std::size_t i = 0; i < m.vertices_.size(); ++i) {
      out->vertices_.push_back(p.Transform.MultiplyPoint3x4(m.vertices_[i]));
      if (anyNormals)
        out->normals_.push_back(i < m.normals_.size() ? normalMatrix.MultiplyVector(m.normals_[i]).Normalized()
                                                      : Vec3::Up());
      if (anyUv) out->uv_.push_back(i < m.uv_.size() ? m.uv_[i] : Vec2{});
      if (anyColors) out->colors_.push_back(i < m.colors_.size() ? m.colors_[i] : Rgba::White());
    }
    auto appendSub = [&](const std::vector<std::uint32_t>& src, std::vector<std::uint32_t>& dst) {
      for (std::uint32_t i : src) dst.push_back(i + base);
    };
    if (mergeSubMeshes) {
      // A piece limited to one sub-mesh still brings in its whole vertex list; only the indices
      // are filtered.
      for (int s = 0; s < m.SubMeshCount(); ++s)
        if (p.SubMesh < 0 || p.SubMesh == s) appendSub(m.subMeshes_[s], subs[0]);
    } else {
      // Pieces without a source were skipped above and get no sub-mesh, so later pieces move down
      // by one.
      subs.emplace_back();
      for (int s = 0; s < m.SubMeshCount(); ++s)
        if (p.SubMesh < 0 || p.SubMesh == s) appendSub(m.subMeshes_[s], subs.back());
    }
  }
  // With no usable piece the result still has its one empty sub-mesh.
  if (subs.empty()) subs.resize(1);
  out->subMeshes_ = std::move(subs);
  out->RecalculateBounds();
  return out;
}

std::shared_ptr<Mesh> Mesh::Append(const Mesh& first, const Mesh& second) {
  auto out = std::make_shared<Mesh>(first.name_ + "+" + second.name_);
  const std::size_t n1 = first.vertices_.size(), n2 = second.vertices_.size();
  auto join = [&](const auto& a, const auto& b, auto fill) {
    using V = std::decay_t<decltype(a)>;
    V r;
    // An attribute that neither mesh has stays absent instead of being filled with defaults.
    if (a.empty() && b.empty()) return r;
    r = a;
    // Padding to n1 keeps the second mesh's values aligned with its vertices. With n1 = 4, n2 = 3
    // and no uvs in the first, r grows to 4 zeros, then to 7 entries.
    r.resize(n1, fill);
    r.insert(r.end(), b.begin(), b.end());
    r.resize(n1 + n2, fill);
    return r;
  };
  out->vertices_ = join(first.vertices_, second.vertices_, Vec3{});
  out->normals_ = join(first.normals_, second.normals_, Vec3::Up());
  out->uv_ = join(first.uv_, second.uv_, Vec2{});
  out->colors_ = join(first.colors_, second.colors_, Rgba::White());
  out->bindPoses_ = first.bindPoses_;
  out->bindPoses_.insert(out->bindPoses_.end(), second.bindPoses_.begin(), second.bindPoses_.end());
  if (!first.boneWeights_.empty() || !second.boneWeights_.empty()) {
    out->boneWeights_ = first.boneWeights_;
    out->boneWeights_.resize(n1);
    const int shift = static_cast<int>(first.bindPoses_.size());
    for (std::size_t i = 0; i < n2; ++i) {
      BoneWeight w = i < second.boneWeights_.size() ? second.boneWeights_[i] : BoneWeight{};
      // The second mesh's bind poses were placed after the first's: with 10 poses in the first,
      // bone 2 of the second becomes 12. Filler weights are shifted as well, but their weights are
      // 0.
      for (int& b : w.BoneIndex) b += shift;
      out->boneWeights_.push_back(w);
    }
  }
  // Both meshes are flattened into a single sub-mesh, so the division by material is not kept.
  std::vector<std::uint32_t> tris = first.Triangles();
  for (std::uint32_t i : second.Triangles()) tris.push_back(i + static_cast<std::uint32_t>(n1));
  out->subMeshes_.assign(1, std::move(tris));
  out->RecalculateBounds();
  return out;
}

// The match is exact and case-sensitive; `out` is left untouched when the name is unknown.
bool ParsePrimitiveType(std::string_view name, PrimitiveType& out) {
  static constexpr std::pair<std::string_view, PrimitiveType> kNames[] = {
      {"Cube", PrimitiveType::Cube},         {"Sphere", PrimitiveType::Sphere},
      {"Capsule", PrimitiveType::Capsule},   {"Cylinder", PrimitiveType::Cylinder},
      {"Plane", PrimitiveType::Plane},       {"Quad", PrimitiveType::Quad}};
  for (auto& [n, t] : kNames)
    if (n == name) {
      out = t;
      return true;
    }
  return false;
}

const char* PrimitiveTypeName(PrimitiveType type) {
  switch (type) {
    case PrimitiveType::Cube: return "Cube";
    case PrimitiveType::Sphere: return "Sphere";
    case PrimitiveType::Capsule: return "Capsule";
    case PrimitiveType::Cylinder: return "Cylinder";
    case PrimitiveType::Plane: return "Plane";
    case PrimitiveType::Quad: return "Quad";
  }
  // Reached only by a value outside the enum, such as one cast from an integer.
  return "?";
}

}  // namespace eng
