#pragma once
// Renderers: what draws a mesh (or line) with materials, one material per slot.
//
// Shared and per-object materials, as the game relies on:
//   SharedMaterial() / SharedMaterials()  the materials in the slots, as installed; changing
//                                         one changes every renderer that shares it.
//   GetMaterial() / GetMaterial(slot) / Materials()
//                                         this renderer's own copy: the first access to a slot
//                                         replaces its shared material with a copy that only
//                                         this renderer uses; later accesses return that copy.
//   SetSharedMaterial(s) / SetMaterials   install materials; a slot filled again becomes
//                                         shared (it is copied again on the next access).
// A copy never changes the material it was made from, nor the other way round.
#include <memory>
#include <vector>

#include "engine/core/Object.h"
#include "engine/render/Bounds.h"
#include "engine/render/Material.h"
#include "engine/render/Matrix4.h"
#include "engine/render/Mesh.h"

namespace eng {

enum class ShadowCastingMode { Off, On, TwoSided, ShadowsOnly };

// The exact local-to-world matrix of a transform (each parent's translation, rotation and
// scale in turn).
Mat4 LocalToWorldMatrix(const Transform& t);

class Renderer : public Component {
 public:
  // Registers with the runtime's RenderWorld; subclasses that override Awake call this.
  void Awake() override;

  int MaterialCount() const { return static_cast<int>(materials_.size()); }
  std::shared_ptr<Material> SharedMaterial() const { return materials_.empty() ? nullptr : materials_[0]; }
  const std::vector<std::shared_ptr<Material>>& SharedMaterials() const { return materials_; }
  void SetSharedMaterial(std::shared_ptr<Material> m);
  void SetSharedMaterials(std::vector<std::shared_ptr<Material>> m);

  // This renderer's own material in slot 0 (null when the slot is empty).
  Material* GetMaterial() { return GetMaterial(0); }
  // Slot `slot`'s own copy; null (logged) when out of range, null when the slot is empty.
  Material* GetMaterial(int slot);
  std::shared_ptr<Material> GetMaterialPtr(int slot = 0);
  // Own copies of every slot.
  const std::vector<std::shared_ptr<Material>>& Materials();
  // Installs materials that this renderer then treats as its own (not copied again).
  void SetMaterials(std::vector<std::shared_ptr<Material>> m);
  // Puts a material into one slot (growing the list), shared.
  void SetSharedMaterialAt(int slot, std::shared_ptr<Material> m);
  // Whether slot `slot` holds a copy owned by this renderer.
  bool OwnsMaterial(int slot) const { return slot >= 0 && slot < static_cast<int>(owned_.size()) && owned_[slot]; }

  ShadowCastingMode ShadowCasting() const { return shadowCasting_; }
  void SetShadowCasting(ShadowCastingMode m) { shadowCasting_ = m; }
  bool ReceiveShadows() const { return receiveShadows_; }
  void SetReceiveShadows(bool r) { receiveShadows_ = r; }
  // Which light map of LightmapSettings lights this renderer (-1: none).
  int LightmapIndex() const { return lightmapIndex_; }
  void SetLightmapIndex(int i) { lightmapIndex_ = i < -1 ? -1 : i; }
  // How far from the camera (to the nearest point of its bounds, metres, times the quality
  // level's LOD bias) it is still drawn; 0: at any distance. For small details that cost
  // more than they show far away (lamp posts, road paint, occlusion overlays).
  float DrawDistance() const { return drawDistance_; }
  void SetDrawDistance(float metres) { drawDistance_ = metres > 0 ? metres : 0.0f; }
  // Hidden renderers stay in the world but are not drawn (as with enabled = false).
  bool ForceRenderingOff() const { return forceOff_; }
  void SetForceRenderingOff(bool off) { forceOff_ = off; }

  // Whether the front end should draw it: active, enabled and not forced off.
  bool ShouldDraw() const { return IsActiveAndEnabled() && !forceOff_ && !IsDestroying(); }
  // World-space box around what it draws.
  virtual Bounds WorldBounds() const = 0;

 private:
  std::vector<std::shared_ptr<Material>> materials_;
  std::vector<bool> owned_;
  ShadowCastingMode shadowCasting_ = ShadowCastingMode::On;
  bool receiveShadows_ = true;
  int lightmapIndex_ = -1;
  float drawDistance_ = 0;
  bool forceOff_ = false;
};

// A mesh drawn with one material per sub-mesh.
class MeshRenderer : public Renderer {
 public:
  MeshRenderer() = default;
  explicit MeshRenderer(std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> material = nullptr);

  const std::shared_ptr<Mesh>& GetMesh() const { return mesh_; }
  void SetMesh(std::shared_ptr<Mesh> mesh) { mesh_ = std::move(mesh); }
  Bounds WorldBounds() const override;

 private:
  std::shared_ptr<Mesh> mesh_;
};

// A mesh deformed by bones and blend shapes.
class SkinnedMeshRenderer : public Renderer {
 public:
  const std::shared_ptr<Mesh>& SharedMesh() const { return mesh_; }
  void SetSharedMesh(std::shared_ptr<Mesh> mesh);

  // The bones in the mesh's bone-index order (a bone may read as none once destroyed).
  const std::vector<Ref<Transform>>& Bones() const { return bones_; }
  void SetBones(std::vector<Ref<Transform>> bones) { bones_ = std::move(bones); }
  Transform* RootBone() const { return rootBone_.Get(); }
  void SetRootBone(Transform* t) { rootBone_ = t; }
  bool UpdateWhenOffscreen() const { return updateWhenOffscreen_; }
  void SetUpdateWhenOffscreen(bool v) { updateWhenOffscreen_ = v; }

  // Blend-shape weights 0..100 by shape index; an index outside the mesh's shapes is
  // refused with a log line and reads as 0.
  float GetBlendShapeWeight(int index) const;
  void SetBlendShapeWeight(int index, float weight);
  // By name; false (logged) when the mesh has no such shape.
  bool SetBlendShapeWeight(std::string_view name, float weight);

  // The deformed mesh in this renderer's local space: blend shapes applied, then vertices
  // skinned by the bones (vertices whose bones are missing keep their bind pose).
  void BakeMesh(Mesh& out) const;
  Bounds WorldBounds() const override;

 private:
  std::shared_ptr<Mesh> mesh_;
  std::vector<Ref<Transform>> bones_;
  Ref<Transform> rootBone_;
  std::vector<float> weights_;
  bool updateWhenOffscreen_ = false;
};

}  // namespace eng
