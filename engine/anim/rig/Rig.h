#pragma once
// Rig constraints and the rig (layer) that groups them. A RigBuilder (RigBuilder.h) solves
// the constraints of its active rigs after the animator has posed the skeleton.
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace eng {

// A source of a constraint and how much it counts.
struct WeightedTransform {
  Ref<Transform> transform;
  float weight = 1;
};

// One constraint: solved with its own weight times its rig's weight. Components of the rig's
// object or of its children.
class RigConstraint : public Component {
 public:
  float Weight() const { return weight_; }
  void SetWeight(float weight) { weight_ = std::isfinite(weight) ? Clamp01(weight) : weight_; }

  // Called when the rig is built: constraints that keep offsets take them here.
  virtual void OnRigBuild() {}
  // Moves the constrained bones; `weight` (0..1) is already the product of both weights.
  virtual void Solve(float weight) = 0;
  // The transforms Solve writes, so the builder can hand it the animated pose each frame.
  virtual void ConstrainedTransforms(std::vector<Transform*>& out) const = 0;

 private:
  float weight_ = 1;
};

// A rig layer's contents: its weight and the constraints found under it when built.
class Rig final : public Component {
 public:
  float Weight() const { return weight_; }
  void SetWeight(float weight) { weight_ = std::isfinite(weight) ? Clamp01(weight) : weight_; }
  // The constraints on this object and its active children, in hierarchy order.
  void Collect() {
    constraints_.clear();
    for (RigConstraint* c : GetGameObject().GetComponentsInChildren<RigConstraint>()) constraints_.emplace_back(c);
  }
  const std::vector<Ref<RigConstraint>>& Constraints() const { return constraints_; }

 private:
  float weight_ = 1;
  std::vector<Ref<RigConstraint>> constraints_;
};

}  // namespace eng
