#pragma once
// The character's rig: seven constraints (head aim, chest, hips, both legs, both arms) that
// pin the body to a seat's targets while seated or boarding, their weights and weight ramps,
// and the bones other parts of the character hold on to (the phone sits in LeftHand, getting
// up looks at HeadT).
//
// The constraints live on children of the character's rig layer; the template links the
// wrappers and bones here. Awake finds the rig layers and the builder and initialises the
// wrappers.
#include <array>
#include <vector>

#include "engine/anim/rig/Rig.h"
#include "engine/anim/rig/RigBuilder.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Transform.h"
#include "game/Entities/Rig/RigConfigConstraint.h"
#include "game/Entities/Rig/RigPart.h"

namespace game {

class RiggingController : public eng::Component {
 public:
  eng::Ref<RigConfigMultiAimConstraint> Head;
  eng::Ref<RigConfigMultiParentConstraint> Hips;
  eng::Ref<RigConfigTwoBoneIKConstraint> Chest, LeftLeg, RightLeg, LeftArm, RightArm;

  eng::Ref<eng::Transform> RightHand, LeftHand, HeadT, Hip;

  // The seven constraints indexed by RigPart (filled in Awake).
  std::array<eng::Ref<RigConfigConstraint>, kRigPartCount> parts;
  std::vector<eng::Ref<eng::Rig>> rigs;
  eng::Ref<eng::RigBuilder> rigBuilder;

  // Points the constraints at a seat's targets (chest and arms without hints), switches on
  // the first rig layer and rebuilds the rig. Any target may be none.
  void SetTargets(eng::Transform* head, eng::Transform* chest, eng::Transform* hips, eng::Transform* leftLeg,
                  eng::Transform* leftLegHint, eng::Transform* rightLeg, eng::Transform* rightLegHint,
                  eng::Transform* leftArm, eng::Transform* rightArm);
  // Clears every target and hint, puts all seven weights to 0 and rebuilds the rig. Running
  // ramps are stopped first so none of them writes a weight afterwards.
  void ResetTargets();
  // All seven weights at once (running ramps stopped).
  void SetWeights(float value);
  // One part's weight: at once when `time` <= 0, else a linear ramp over `time` seconds,
  // advanced at the end of every frame. A new call replaces that part's running ramp.
  void SetWeight(RigPart part, float value, float time);
  float GetWeight(RigPart part) const;
  // Whether the part's ramp is still running.
  bool IsRamping(RigPart part) const;

  void Awake() override;

 private:
  eng::Routine Ramp(int part, float value, float time);
  void StopRamps();
  RigConfigConstraint* Part(RigPart part) const;

  std::array<eng::RoutineHandle, kRigPartCount> ramps_;
};

}  // namespace game
