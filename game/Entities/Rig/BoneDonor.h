#pragma once
// Fits a clothing mesh made for another skeleton onto the character: the donor mesh takes
// the character's bones of the same names, moves under the character's rig, and the donor
// skeleton is thrown away.
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/render/Renderer.h"

namespace game {

class BoneDonor : public eng::Component {
 public:
  eng::Ref<eng::Transform> m_TargetRig;  // the character's skeleton root
  eng::Ref<eng::Transform> m_DonorRig;   // the skeleton the mesh was made for
  // The character's own skinned mesh (its bones name the target skeleton; without it every
  // transform under m_TargetRig counts) and the donor mesh to fit.
  eng::Ref<eng::SkinnedMeshRenderer> targetRenderer;
  eng::Ref<eng::SkinnedMeshRenderer> donorRenderer;

  void Start() override;
};

}  // namespace game
