#pragma once
// The three rig constraints the characters use, each solved analytically.
#include <vector>

#include "engine/anim/rig/Rig.h"

namespace eng {

// Turns a bone so that its aim axis points at the weighted mean of its sources, its up axis
// leaning towards WorldUp; MaxAngle limits how far it may turn from the animated pose (a
// cone, degrees). With MaintainOffset the rotation it had from the aim at build is kept.
class MultiAimConstraint final : public RigConstraint {
 public:
  Ref<Transform> ConstrainedObject;
  std::vector<WeightedTransform> Sources;
  Vec3 AimAxis = Vec3::Forward();
  Vec3 UpAxis = Vec3::Up();
  Vec3 WorldUp = Vec3::Up();  // zero: no twist towards an up direction
  float MaxAngle = 180;
  bool MaintainOffset = false;

  // The single source `target` with weight 1, or none.
  void SetTarget(Transform* target);

  void OnRigBuild() override;
  void Solve(float weight) override;
  void ConstrainedTransforms(std::vector<Transform*>& out) const override;

 private:
  Quat offset_;
};

// Makes an object follow its sources as if it were their child: each source carries the
// object at its offset (taken at build with the Maintain flags, otherwise none), and the
// results are blended by the sources' weights. Sources weighing less than 1 in all hold the
// object only that much.
class MultiParentConstraint final : public RigConstraint {
 public:
  Ref<Transform> ConstrainedObject;
  std::vector<WeightedTransform> Sources;
  bool ConstrainPosition = true;
  bool ConstrainRotation = true;
  bool MaintainPositionOffset = false;
  bool MaintainRotationOffset = false;

  void SetTarget(Transform* target);

  void OnRigBuild() override;
  void Solve(float weight) override;
  void ConstrainedTransforms(std::vector<Transform*>& out) const override;

 private:
  struct Offset {
    Vec3 position;
    Quat rotation;
  };
  std::vector<Offset> offsets_;
};

// A limb (Root, Mid, Tip) reaching for Target: its tip goes to the target's position by
// TargetPositionWeight and takes its rotation by TargetRotationWeight; the middle joint
// bends towards Hint by HintWeight. Out of reach, the limb points straight at the target.
class TwoBoneIKConstraint final : public RigConstraint {
 public:
  Ref<Transform> Root, Mid, Tip;
  Ref<Transform> Target, Hint;
  float TargetPositionWeight = 1;
  float TargetRotationWeight = 1;
  float HintWeight = 1;

  // Sets the target and its hint; without a target the hint goes too.
  void SetTarget(Transform* target, Transform* hint = nullptr);

  void Solve(float weight) override;
  void ConstrainedTransforms(std::vector<Transform*>& out) const override;
};

}  // namespace eng
