/*
 * Manages the material slots of renderers and computes the bounds and deformed shape of their
 * meshes. A flag beside each slot tells whether its material belongs to this renderer: the shared
 * setters clear it, and the first read through GetMaterialPtr swaps in a private copy and sets it.
 * The two vectors must therefore change size together. Skinned meshes also hold one weight per
 * blend shape, which BakeMesh applies before the bones.
 */
#include "engine/render/Renderer.h"

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/render/RenderWorld.h"

namespace eng {

Mat4 LocalToWorldMatrix(const Transform& t) {
  Mat4 m = Mat4::TRS(t.LocalPosition(), t.LocalRotation(), t.LocalScale());
  // Each parent multiplies from the left, so it acts after its child. A child at x = 1 under a
  // root at x = 5 with scale 2 lands at 5 + 2 * 1 = 7.
  for (const Transform* p = t.Parent(); p; p = p->Parent())
    m = Mat4::TRS(p->LocalPosition(), p->LocalRotation(), p->LocalScale()) * m;
  return m;
}

// ---- Renderer -------------------------------------------------------------------------------

void Renderer::Awake() { RenderWorld::Of(GetRuntime()).Renderers().Add(*this); }

void Renderer::SetSharedMaterial(std::shared_ptr<Material> m) {
  if (materials_.empty()) {
    materials_.push_back(std::move(m));
    owned_.push_back(false);
  } else {
    materials_[0] = std::move(m);
    owned_[0] = false;
  }
}

void Renderer::SetSharedMaterials(std::vector<std::shared_ptr<Material>> m) {
  materials_ = std::move(m);
  owned_.assign(materials_.size(), false);
}

void Renderer::SetSharedMaterialAt(int slot, std::shared_ptr<Material> m) {
  if (slot < 0 || slot > 255) {
    Log::Error("{}: material slot {} out of range", GetGameObject().Name(), slot);
    return;
  }
  // Grows to fit: setting slot 5 on a renderer with two slots makes six, with slots 2 to 4 holding
  // null.
  if (slot >= MaterialCount()) {
    materials_.resize(slot + 1);
    owned_.resize(slot + 1, false);
  }
  materials_[slot] = std::move(m);
  owned_[slot] = false;
}

std::shared_ptr<Material> Renderer::GetMaterialPtr(int slot) {
  if (slot < 0 || slot >= MaterialCount()) {
    Log::Error("{}: material slot {} out of range ({} slots)", GetGameObject().Name(), slot, MaterialCount());
    return nullptr;
  }
  // Copies only on the first read, so edits stay off the shared material and later reads return
  // the same instance. A null slot is returned as null and stays unowned.
  if (!owned_[slot] && materials_[slot]) {
    auto copy = std::make_shared<Material>(*materials_[slot]);
    copy->SetName(materials_[slot]->Name() + " (Instance)");
    materials_[slot] = std::move(copy);
    owned_[slot] = true;
  }
  return materials_[slot];
}

Material* Renderer::GetMaterial(int slot) { return GetMaterialPtr(slot).get(); }

const std::vector<std::shared_ptr<Material>>& Renderer::Materials() {
  for (int i = 0; i < MaterialCount(); ++i) GetMaterialPtr(i);
  return materials_;
}

void Renderer::SetMaterials(std::vector<std::shared_ptr<Material>> m) {
  materials_ = std::move(m);
  // Marked as owned, so later reads hand back these very materials without copying them.
  owned_.assign(materials_.size(), true);
}

// ---- MeshRenderer ---------------------------------------------------------------------------

MeshRenderer::MeshRenderer(std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> material)
    : mesh_(std::move(mesh)) {
  if (material) SetSharedMaterial(std::move(material));
}

Bounds MeshRenderer::WorldBounds() const {
  const Mat4 m = LocalToWorldMatrix(GetTransform());
  // Without a mesh, the bounds shrink to a point at the renderer's world position.
  if (!mesh_) return Bounds(m.MultiplyPoint3x4(Vec3::Zero()), Vec3::Zero());
  return mesh_->GetBounds().Transformed(m);
}

// ---- SkinnedMeshRenderer --------------------------------------------------------------------

void SkinnedMeshRenderer::SetSharedMesh(std::shared_ptr<Mesh> mesh) {
  mesh_ = std::move(mesh);
  // Weights belong to the mesh's own shapes, so a new mesh starts with all of them at 0.
  weights_.assign(mesh_ ? mesh_->BlendShapeCount() : 0, 0.0f);
}

float SkinnedMeshRenderer::GetBlendShapeWeight(int index) const {
  if (index < 0 || index >= static_cast<int>(weights_.size())) return 0;
  return weights_[index];
}

void SkinnedMeshRenderer::SetBlendShapeWeight(int index, float weight) {
  const int count = mesh_ ? mesh_->BlendShapeCount() : 0;
  // Brings the weights back in step if the mesh's shape count has changed since they were sized;
  // existing weights that still fit are kept.
  if (weights_.size() != static_cast<std::size_t>(count)) weights_.resize(count, 0.0f);
  if (index < 0 || index >= count) {
    Log::Error("{}: blend shape {} out of range ({} shapes)", GetGameObject().Name(), index, count);
    return;
  }
  weights_[index] = weight;
}

bool SkinnedMeshRenderer::SetBlendShapeWeight(std::string_view name, float weight) {
  const int index = mesh_ ? mesh_->GetBlendShapeIndex(name) : -1;
  if (index < 0) {
    Log::Error("{}: no blend shape named {}", GetGameObject().Name(), name);
    return false;
  }
  SetBlendShapeWeight(index, weight);
  return true;
}

void SkinnedMeshRenderer::BakeMesh(Mesh& out) const {
  // Cleared before the source is read, so out must not be this renderer's own mesh. With no mesh
  // set, the caller gets an empty one.
  out.Clear();
  if (!mesh_) return;
  std::vector<Vec3> v = mesh_->Vertices();
  std::vector<Vec3> n = mesh_->Normals();
  for (int s = 0; s < mesh_->BlendShapeCount(); ++s) {
    // Weights are percentages: 50 adds half of each delta. Shapes add up, and values below 0 or
    // above 100 are not clamped.
    const float w = GetBlendShapeWeight(s) / 100.0f;
    if (w == 0) continue;
    const BlendShape& shape = mesh_->BlendShapes()[s];
    for (std::size_t i = 0; i < v.size() && i < shape.DeltaVertices.size(); ++i) v[i] += shape.DeltaVertices[i] * w;
    for (std::size_t i = 0; i < n.size() && i < shape.DeltaNormals.size(); ++i) n[i] += shape.DeltaNormals[i] * w;
  }
  const auto& weights = mesh_->BoneWeights();
  const auto& bind = mesh_->BindPoses();
  // Skinning needs one weight entry per vertex; otherwise the blend-shaped vertices are written
  // out as they are.
  if (!weights.empty() && weights.size() == v.size() && !bones_.empty()) {
    // Bone matrices into this renderer's space: worldToLocal * boneLocalToWorld * bindPose.
    const Mat4 worldToLocal = LocalToWorldMatrix(GetTransform()).Inverse();
    std::vector<Mat4> skin(bones_.size());
    std::vector<bool> have(bones_.size(), false);
    for (std::size_t b = 0; b < bones_.size(); ++b) {
      if (Transform* t = bones_[b].Get()) {
        // Read from right to left: mesh space to bone space, out to the world, then back into this
        // renderer's space. A bone without a bind pose uses the identity.
        skin[b] = worldToLocal * LocalToWorldMatrix(*t) * (b < bind.size() ? bind[b] : Mat4::Identity());
        have[b] = true;
      }
    }
    for (std::size_t i = 0; i < v.size(); ++i) {
      Vec3 p{}, nn{};
      float total = 0;
      for (int k = 0; k < 4; ++k) {
        const int b = weights[i].BoneIndex[k];
        const float w = weights[i].Weight[k];
        if (w <= 0 || b < 0 || b >= static_cast<int>(skin.size()) || !have[b]) continue;
        p += skin[b].MultiplyPoint3x4(v[i]) * w;
        if (i < n.size()) nn += skin[b].MultiplyVector(n[i]) * w;
        total += w;
      }
      if (total > 0) {
        // Dividing by the weight actually used makes up for skipped bones: if 0.2 of the weight is
        // on a missing bone, the sum is divided by 0.8 and the vertex isn't pulled towards the
        // origin. A vertex with no usable bone keeps its blend-shaped position.
        v[i] = p / total;
        if (i < n.size()) n[i] = nn.Normalized();
      }
    }
  }
  out.SetName(mesh_->Name());
  out.SetVertices(std::move(v));
  out.SetNormals(std::move(n));
  out.SetUv(mesh_->Uv());
  out.SetColors(mesh_->Colors());
  out.SetSubMeshCount(mesh_->SubMeshCount());
  for (int s = 0; s < mesh_->SubMeshCount(); ++s) out.SetTriangles(mesh_->GetTriangles(s), s);
  // The vertices have moved, so the bounds are computed anew instead of being copied from the
  // source mesh.
  out.RecalculateBounds();
}

Bounds SkinnedMeshRenderer::WorldBounds() const {
  const Mat4 m = LocalToWorldMatrix(GetTransform());
  if (!mesh_) return Bounds(m.MultiplyPoint3x4(Vec3::Zero()), Vec3::Zero());
  return mesh_->GetBounds().Transformed(m);
}

}  // namespace eng
