/*
 * Builds a pose in two passes per layer. The first sums the weighted clip samples for each bone
 * slot; the second averages them and lays the result over what the lower layers left, so layer
 * order matters. The binding supplies the slot numbers that index the rest pose, the masks and the
 * sampler's accumulators alike. A mask is read by slot, so it must cover every slot the clips of
 * its layer can drive.
 */
#include "engine/anim/AnimatorPose.h"

namespace eng {

int PoseBinding::AddBone(const std::string& name, BonePose rest) {
  auto it = byName_.find(name);
  // A known bone keeps its slot and its first rest pose; the one passed in is ignored.
  if (it != byName_.end()) return it->second;
  const int slot = static_cast<int>(names_.size());
  names_.push_back(name);
  rest_.push_back(rest);
  byName_.emplace(name, slot);
  // Cached lists may hold -1 for the bone just added, so they are dropped and rebuilt on demand.
  curveSlots_.clear();
  return slot;
}

int PoseBinding::FindBone(std::string_view name) const {
  auto it = byName_.find(std::string(name));
  return it == byName_.end() ? -1 : it->second;
}

void PoseBinding::SetLayerMask(int layer, std::vector<std::uint8_t> mask) {
  if (layer < 0) return;
  if (masks_.size() <= static_cast<size_t>(layer)) {
    // Growing marks the gap as unmasked: setting layer 2 first leaves layers 0 and 1 free to
    // animate every slot.
    masks_.resize(static_cast<size_t>(layer) + 1);
    hasMask_.resize(static_cast<size_t>(layer) + 1, false);
  }
  masks_[static_cast<size_t>(layer)] = std::move(mask);
  hasMask_[static_cast<size_t>(layer)] = true;
}

const std::vector<std::uint8_t>* PoseBinding::LayerMask(int layer) const {
  if (layer < 0 || static_cast<size_t>(layer) >= masks_.size() || !hasMask_[static_cast<size_t>(layer)]) return nullptr;
  return &masks_[static_cast<size_t>(layer)];
}

const std::vector<int>& PoseBinding::CurveSlots(const AnimationClip& clip) const {
  auto it = curveSlots_.find(&clip);
  if (it != curveSlots_.end()) return it->second;
  std::vector<int> slots;
  slots.reserve(clip.bones.size());
  for (const BoneCurve& b : clip.bones) slots.push_back(FindBone(b.bone));
  // Unmapped bones keep their -1 so that the list stays parallel to clip.bones, which Sample
  // relies on.
  return curveSlots_.emplace(&clip, std::move(slots)).first->second;
}

void PoseBinding::Clear() {
  names_.clear();
  rest_.clear();
  byName_.clear();
  masks_.clear();
  hasMask_.clear();
  curveSlots_.clear();
}

void PoseSampler::Sample(const AnimatorPlayer& player, const PoseBinding& binding, std::vector<BonePose>& pose) {
  const size_t n = static_cast<size_t>(binding.BoneCount());
  const std::vector<BonePose>& rest = binding.RestPose();
  pose.assign(rest.begin(), rest.end());
  if (n == 0) return;
  accPos_.assign(n, Vec3{});
  // The sums start from a zero quaternion, not identity, which would otherwise pull the average
  // towards no rotation.
  accRot_.assign(n, Quat{0, 0, 0, 0});
  posWeight_.assign(n, 0.0f);
  rotWeight_.assign(n, 0.0f);
  isTouched_.assign(n, 0);
  const AnimatorController* graph = player.HasController() ? &player.Controller()->Graph() : nullptr;
  for (int layer = 0; layer < player.LayerCount(); ++layer) {
    const float layerWeight = layer == 0 ? 1.0f : player.GetLayerWeight(layer);
    if (layerWeight <= 0) continue;
    player.LayerPoseLeaves(layer, leaves_);
    if (leaves_.empty()) continue;
    const std::vector<std::uint8_t>* mask = binding.LayerMask(layer);
    touched_.clear();
    for (const AnimatorPoseLeaf& leaf : leaves_) {
      if (leaf.weight <= 0) continue;
      const std::vector<int>& slots = binding.CurveSlots(*leaf.clip);
      for (size_t k = 0; k < slots.size(); ++k) {
        const int s = slots[k];
        if (s < 0 || (mask && !(*mask)[static_cast<size_t>(s)])) continue;
        const size_t si = static_cast<size_t>(s);
        const BoneCurve& curve = leaf.clip->bones[k];
        // Listing a slot once, however many clips drive it, makes the second pass blend it once
        // per layer.
        if (!isTouched_[si]) {
          isTouched_[si] = 1;
          touched_.push_back(s);
        }
        if (curve.hasPosition) {
          accPos_[si] += curve.SamplePosition(leaf.time) * leaf.weight;
          posWeight_[si] += leaf.weight;
        }
        if (curve.rotation != BoneCurve::Rotation::None) {
          Quat q = curve.SampleRotation(leaf.time);
          // Keep every sample in the rest pose's hemisphere so opposite signs do not cancel.
          if (Quat::Dot(q, rest[si].rotation) < 0) q = {-q.x, -q.y, -q.z, -q.w};
          Quat& a = accRot_[si];
          a = {a.x + q.x * leaf.weight, a.y + q.y * leaf.weight, a.z + q.z * leaf.weight, a.w + q.w * leaf.weight};
          rotWeight_[si] += leaf.weight;
        }
      }
    }
    const bool additive = graph && graph->layers[static_cast<size_t>(layer)].blending == AnimatorLayerBlending::Additive;
    for (int s : touched_) {
      const size_t si = static_cast<size_t>(s);
      BonePose& out = pose[si];
      if (posWeight_[si] > 0) {
        const Vec3 p = accPos_[si] / posWeight_[si];
        // If clips weigh 0.75 and 0.25 and just the first moves this bone, p is that clip's full
        // sample and w is 0.75 times the layer weight. The clamp keeps summed weights from
        // overshooting p.
        const float w = Clamp01(posWeight_[si]) * layerWeight;
        if (additive) out.position += (p - rest[si].position) * w;
        else out.position = Vec3::LerpUnclamped(out.position, p, w);
      }
      if (rotWeight_[si] > 0) {
        // Normalising turns the weighted sum into an average rotation. For an additive layer the
        // offset from rest is multiplied on the right, so over an untouched rest pose at w = 1 the
        // result is exactly r.
        const Quat r = Quat::Normalize(accRot_[si]);
        const float w = Clamp01(rotWeight_[si]) * layerWeight;
        // Normalised lerp: for the small angles between poses it matches slerp closely at a
        // fraction of the cost.
        if (additive) out.rotation = Quat::Normalize(out.rotation * Quat::Lerp(Quat::Identity(), Quat::Inverse(rest[si].rotation) * r, w));
        else out.rotation = w >= 1 ? r : Quat::Lerp(out.rotation, r, w);
      }
      // The accumulators are shared by the layers, so the touched slots go back to zero before the
      // next one.
      accPos_[si] = {};
      accRot_[si] = {0, 0, 0, 0};
      posWeight_[si] = rotWeight_[si] = 0;
      isTouched_[si] = 0;
    }
  }
}

}  // namespace eng
