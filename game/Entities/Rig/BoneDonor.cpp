/*
 * Rebinds a skinned mesh from one skeleton to another by bone name, once, at start. Start lines
 * the donor up with the target, indexes the target's bones by name, swaps the matching entries of
 * the mesh's bone list, then moves the mesh under the target and discards the donor.
 */
#include "game/Entities/Rig/BoneDonor.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Runtime.h"

namespace game {

namespace {
void CollectTree(eng::Transform& t, std::unordered_map<std::string, eng::Transform*>& byName) {
  byName[t.GetGameObject().Name()] = &t;  // the last one of a name wins
  for (int i = 0; i < t.ChildCount(); ++i) CollectTree(*t.GetChild(i), byName);
}
}  // namespace

void BoneDonor::Start() {
  eng::Transform* target = m_TargetRig.Get();
  eng::Transform* donor = m_DonorRig.Get();
  eng::SkinnedMeshRenderer* mesh = donorRenderer.Get();
  if (!target || !donor || !mesh) return;
  donor->SetPositionAndRotation(target->Position(), target->Rotation());

  std::unordered_map<std::string, eng::Transform*> byName;
  if (eng::SkinnedMeshRenderer* own = targetRenderer.Get()) {
    for (const auto& b : own->Bones())
      if (eng::Transform* t = b.Get()) byName[t->GetGameObject().Name()] = t;
  } else {
    CollectTree(*target, byName);
  }
  std::vector<eng::Ref<eng::Transform>> bones;
  bones.reserve(mesh->Bones().size());
  // Skin weights refer to bones by index, so an unmatched or null entry keeps its slot and its old
  // value.
  for (const auto& b : mesh->Bones()) {
    eng::Transform* own = b.Get();
    auto it = own ? byName.find(own->GetGameObject().Name()) : byName.end();
    bones.emplace_back(it != byName.end() ? it->second : own);
  }
  if (eng::Transform* rootBone = mesh->RootBone()) {
    auto it = byName.find(rootBone->GetGameObject().Name());
    if (it != byName.end()) mesh->SetRootBone(it->second);
  }
  mesh->SetBones(std::move(bones));
  mesh->GetTransform().SetParent(target, true);
  // A mesh still below the donor, as when the target lies inside it, would be destroyed along with
  // it.
  if (!mesh->GetTransform().IsChildOf(donor)) GetRuntime().Destroy(&donor->GetGameObject());
}

}  // namespace game
