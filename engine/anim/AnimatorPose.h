#pragma once
// Turning a player's layers into a pose: which bones (slots) an animator writes, which slot
// each clip curve drives, and the layer blend.
//
// Every slot starts from its rest pose. Per layer, the clips playing in it are blended by
// their weights (a bone only some of them animate takes those alone, at their share), then
// the layer is laid over the pose below: Override layers move towards their pose by the
// layer weight (the first layer always at full weight); Additive layers add their pose's
// difference from the rest pose, scaled by the weight. A layer's mask limits the bones it
// touches. Empty states contribute nothing.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/anim/AnimatorPlayer.h"

namespace eng {

struct BonePose {
  Vec3 position;
  Quat rotation;
};

class PoseBinding {
 public:
  // The slot of a bone, added with its rest pose when new.
  int AddBone(const std::string& name, BonePose rest);
  int FindBone(std::string_view name) const;
  int BoneCount() const { return static_cast<int>(names_.size()); }
  const std::string& BoneName(int slot) const { return names_[static_cast<size_t>(slot)]; }
  const std::vector<BonePose>& RestPose() const { return rest_; }
  void SetRest(int slot, BonePose rest) { rest_[static_cast<size_t>(slot)] = rest; }

  // Per layer, which slots the layer may animate (1) or not (0); no entry: all of them.
  void SetLayerMask(int layer, std::vector<std::uint8_t> mask);
  const std::vector<std::uint8_t>* LayerMask(int layer) const;

  // The slot each of the clip's bone curves drives (-1: a bone this binding lacks). Cached by
  // clip: clear the binding when the clips behind it change.
  const std::vector<int>& CurveSlots(const AnimationClip& clip) const;

  void Clear();

 private:
  std::vector<std::string> names_;
  std::vector<BonePose> rest_;
  std::unordered_map<std::string, int> byName_;
  std::vector<std::vector<std::uint8_t>> masks_;
  std::vector<bool> hasMask_;
  mutable std::unordered_map<const AnimationClip*, std::vector<int>> curveSlots_;
};

class PoseSampler {
 public:
  // Fills `pose` (one entry per slot) from the player's layers.
  void Sample(const AnimatorPlayer& player, const PoseBinding& binding, std::vector<BonePose>& pose);

 private:
  std::vector<AnimatorPoseLeaf> leaves_;
  std::vector<Vec3> accPos_;
  std::vector<Quat> accRot_;
  std::vector<float> posWeight_, rotWeight_;
  std::vector<int> touched_;
  std::vector<std::uint8_t> isTouched_;
};

}  // namespace eng
