#pragma once
// The wrappers the character's rig controller drives its constraints through: one component
// per constraint, on the constraint's own object. Each fetches its engine constraint when
// initialised and sets its weight and its single target.
#include "engine/anim/rig/RigConstraints.h"
#include "engine/core/Object.h"

namespace game {

class RigConfigConstraint : public eng::Component {
 public:
  // Fetches the constraint on this object; false (with a log line) when there is none.
  virtual bool Initialize() = 0;
  virtual void SetWeight(float weight) = 0;
  virtual float Weight() const = 0;
  // Clears the target (and the hint of an IK constraint).
  virtual void ClearTarget() = 0;
};

// Head aim: the head looks at its target (one source with weight 1, or none).
class RigConfigMultiAimConstraint final : public RigConfigConstraint {
 public:
  eng::Ref<eng::MultiAimConstraint> mac;

  bool Initialize() override;
  void SetWeight(float weight) override;
  float Weight() const override;
  void ClearTarget() override { SetTarget(nullptr); }
  void SetTarget(eng::Transform* target);
};

// Hips: follow the target as if parented to it (one source with weight 1, or none).
class RigConfigMultiParentConstraint final : public RigConfigConstraint {
 public:
  eng::Ref<eng::MultiParentConstraint> mpc;

  bool Initialize() override;
  void SetWeight(float weight) override;
  float Weight() const override;
  void ClearTarget() override { SetTarget(nullptr); }
  void SetTarget(eng::Transform* target);
};

// A limb (or the chest) reaching for its target, bending towards the hint while a target
// is set.
class RigConfigTwoBoneIKConstraint final : public RigConfigConstraint {
 public:
  eng::Ref<eng::TwoBoneIKConstraint> tik;

  bool Initialize() override;
  void SetWeight(float weight) override;
  float Weight() const override;
  void ClearTarget() override { SetTarget(nullptr, nullptr); }
  // A missing target also clears the hint.
  void SetTarget(eng::Transform* target, eng::Transform* hint = nullptr);
};

}  // namespace game
