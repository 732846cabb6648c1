#pragma once
// Triangle meshes: positions, normals, texture coordinates, vertex colours and one index
// list per sub-mesh (a renderer's material slot i draws sub-mesh i). Skinned meshes add bone
// weights and bind poses; blend shapes add per-vertex offsets scaled by a 0..100 weight.
//
// Triangles wind clockwise seen from their front (the left-handed convention); normals point
// out of the front face.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Bounds.h"
#include "engine/render/Matrix4.h"

namespace eng {

enum class PrimitiveType { Cube, Sphere, Capsule, Cylinder, Plane, Quad };
// "Cube", "Sphere", ...; false for an unknown name.
bool ParsePrimitiveType(std::string_view name, PrimitiveType& out);
const char* PrimitiveTypeName(PrimitiveType type);

struct BoneWeight {
  std::array<int, 4> BoneIndex{0, 0, 0, 0};
  std::array<float, 4> Weight{0, 0, 0, 0};
  bool operator==(const BoneWeight&) const = default;
};

struct BlendShape {
  std::string Name;
  std::vector<Vec3> DeltaVertices;  // one per vertex
  std::vector<Vec3> DeltaNormals;   // one per vertex, or empty
};

class Mesh;
// One piece for Mesh::Combine: a mesh (all sub-meshes, or one) placed by a matrix.
struct CombineInstance {
  std::shared_ptr<const Mesh> Source;
  int SubMesh = -1;  // -1: every sub-mesh
  Mat4 Transform;
};

class Mesh {
 public:
  Mesh() = default;
  explicit Mesh(std::string name) : name_(std::move(name)) {}

  // The shapes every engine offers, sized as players expect: a unit cube, a sphere of
  // diameter 1, a capsule and a cylinder 2 high with radius 0.5 (along Y), a 10 x 10 plane
  // facing up, and a 1 x 1 quad facing -Z (towards a camera that looks along +Z).
  static std::shared_ptr<Mesh> CreatePrimitive(PrimitiveType type);
  // The same with `segments` (6..64) round the round ones (24 above); fewer for small or
  // many things, as low-poly characters. A multiple of 4 keeps the sizes exact.
  static std::shared_ptr<Mesh> CreatePrimitive(PrimitiveType type, int segments);

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  const std::vector<Vec3>& Vertices() const { return vertices_; }
  const std::vector<Vec3>& Normals() const { return normals_; }
  const std::vector<Vec2>& Uv() const { return uv_; }
  const std::vector<Rgba>& Colors() const { return colors_; }
  int VertexCount() const { return static_cast<int>(vertices_.size()); }
  void SetVertices(std::vector<Vec3> v) { vertices_ = std::move(v); Touch(); }
  void SetNormals(std::vector<Vec3> n) { normals_ = std::move(n); Touch(); }
  void SetUv(std::vector<Vec2> uv) { uv_ = std::move(uv); Touch(); }
  void SetColors(std::vector<Rgba> c) { colors_ = std::move(c); Touch(); }

  int SubMeshCount() const { return static_cast<int>(subMeshes_.size()); }
  void SetSubMeshCount(int n);
  // Indices of one sub-mesh (three per triangle); empty for an unknown sub-mesh.
  const std::vector<std::uint32_t>& GetTriangles(int subMesh) const;
  // Sets one sub-mesh (growing the count as needed). Refuses (false, with a log line) a
  // count that is not a multiple of three or an index past the vertices.
  bool SetTriangles(std::vector<std::uint32_t> indices, int subMesh = 0);
  // Every sub-mesh's indices, in order.
  std::vector<std::uint32_t> Triangles() const;

  const std::vector<BoneWeight>& BoneWeights() const { return boneWeights_; }
  void SetBoneWeights(std::vector<BoneWeight> w) { boneWeights_ = std::move(w); Touch(); }
  const std::vector<Mat4>& BindPoses() const { return bindPoses_; }
  void SetBindPoses(std::vector<Mat4> p) { bindPoses_ = std::move(p); Touch(); }

  int BlendShapeCount() const { return static_cast<int>(blendShapes_.size()); }
  const std::vector<BlendShape>& BlendShapes() const { return blendShapes_; }
  // -1 when there is none of that name.
  int GetBlendShapeIndex(std::string_view name) const;
  // Refuses (false, logged) offsets whose count differs from the vertex count.
  bool AddBlendShape(BlendShape shape);

  const Bounds& GetBounds() const { return bounds_; }
  void SetBounds(const Bounds& b) { bounds_ = b; }
  void RecalculateBounds();
  // Area-weighted face normals averaged at each vertex.
  void RecalculateNormals();
  void Clear();

  // Empty when the mesh is consistent, else what is wrong (attribute counts, indices).
  std::string Validate() const;

  // Joins meshes into one: vertices of each piece transformed by its matrix (normals by its
  // rotation and scale), indices offset. With mergeSubMeshes every piece lands in sub-mesh
  // 0, else each piece becomes its own sub-mesh. Attributes missing from some pieces are
  // filled (normals up, uv zero, colours white) when another piece has them.
  static std::shared_ptr<Mesh> Combine(const std::vector<CombineInstance>& pieces, bool mergeSubMeshes = true);
  // `second` appended to `first` as skinned meshes are combined: vertices, uv, normals,
  // colours, bone weights (bone indices of `second` raised by first's bind-pose count), bind
  // poses and blend-shape-free triangles with second's indices raised by first's vertex count.
  static std::shared_ptr<Mesh> Append(const Mesh& first, const Mesh& second);

  // Bumped on every change, so the front end re-uploads.
  std::uint64_t Revision() const { return revision_; }

 private:
  void Touch() { ++revision_; }

  std::string name_;
  std::vector<Vec3> vertices_, normals_;
  std::vector<Vec2> uv_;
  std::vector<Rgba> colors_;
  std::vector<std::vector<std::uint32_t>> subMeshes_{1};
  std::vector<BoneWeight> boneWeights_;
  std::vector<Mat4> bindPoses_;
  std::vector<BlendShape> blendShapes_;
  Bounds bounds_;
  std::uint64_t revision_ = 1;
};

}  // namespace eng
