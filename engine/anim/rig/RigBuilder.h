#pragma once
// Solves rig layers on the skeleton every frame, after the animator.
//
// Order: the builder solves in its LateUpdate (the runtime's LateUpdate phase), so it always
// follows the Animator's Update of the same frame; other LateUpdate code runs before or after
// it in component order. Layers are solved in their order, constraints of a rig in hierarchy
// order, each on the pose the previous ones left.
//
// The builder starts every frame from the animated pose: on a frame the Animator on this
// object (or a parent) wrote the bones, that pose is taken as it is; otherwise (no animator,
// culled, disabled) the constrained bones are put back at the pose taken last, so constraints
// never pile up frame on frame and a layer switched off leaves the plain animated pose.
// While nothing is to be solved (no active layer with weight) the builder touches nothing.
#include <cstdint>
#include <vector>

#include "engine/anim/rig/Rig.h"
#include "engine/core/Object.h"

namespace eng {

class Animator;

class RigBuilder final : public Component {
 public:
  struct RigLayer {
    Ref<Rig> rig;
    bool active = true;
  };

  // Adds a layer for a rig (returns its index); layers are fixed at Build.
  int AddLayer(Rig& rig, bool active = true);
  const std::vector<RigLayer>& Layers() const { return layers_; }
  int LayerCount() const { return static_cast<int>(layers_.size()); }
  void SetLayerActive(int layer, bool active);
  bool IsLayerActive(int layer) const;

  // Collects the constraints of every layer's rig (with no layers added, every Rig under this
  // object becomes a layer, active), lets them take their offsets and takes the current pose
  // of the constrained transforms as the pose to start from. Call again after changing
  // targets, sources or constraints.
  void Build();
  bool Built() const { return built_; }
  // Solves now (what LateUpdate does); builds first if needed.
  void Evaluate();

  void LateUpdate() override { Evaluate(); }
  void OnTransformParentChanged() override;

 private:
  struct Saved {
    Ref<Transform> transform;
    Vec3 position;
    Quat rotation;
  };

  // Takes the animated pose of the constrained transforms when the animator wrote it this
  // frame (once per frame), otherwise puts back the one taken last.
  void TakeOrRestore();
  bool AnimatorWroteThisFrame();

  std::vector<RigLayer> layers_;
  std::vector<Saved> saved_;
  std::int64_t lastTakenFrame_ = -1;
  bool built_ = false;
  bool solvedLast_ = true;    // a constraint was solved at the last evaluation
  bool savedStale_ = false;   // frames without solving since the pose was taken
  Ref<Animator> animator_;
};

}  // namespace eng
