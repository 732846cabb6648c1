#pragma once
// Skeletons from content: a bone hierarchy with rest poses, the humanoid roles of its bones
// and the ragdoll description; and the Skeleton component that builds the bones as child
// objects of a character and finds them again.
//
// Content form:
//   {"name": "Humanoid",
//    "bones": [{"name": "Hip", "position": {"x":0,"y":1,"z":0}},
//              {"name": "spine01", "parent": "Hip", "position": {...}, "rotation": {...}}, ...],
//    "humanoid": {"Hips": "Hip", "Head": "HeadT", ...},   // optional; roles as in HumanBones.h
//    "ragdoll": {"totalMass": 70, "bodies": [
//       {"bone": "Hip", "shape": "Box", "size": {...}, "center": {...}, "massShare": 0.25},
//       {"bone": "LeftUpLeg", "shape": "Capsule", "to": "LeftLeg", "radius": 0.08, "massShare": 0.1,
//        "parent": "Hip", "joint": {"axis": {...}, "swingAxis": {...}, "lowTwist": -20,
//                                    "highTwist": 70, "swing1": 30, "swing2": 0}}, ...]}}
//   Bones list parents before children; positions and rotations are local to the parent
//   (the first bone's to the character). Without "humanoid", roles use the game's names
//   (HumanBones.h). A capsule with "to" spans from its bone to that bone: its centre, height
//   and direction come from the rest pose. "mass" gives kilograms, "massShare" a share of
//   totalMass.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/anim/HumanBones.h"
#include "engine/anim/RagdollDesc.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace eng {

struct SkeletonBone {
  std::string name;
  int parent = -1;
  Vec3 position;
  Quat rotation;
};

struct SkeletonDesc {
  std::string name;
  std::vector<SkeletonBone> bones;  // parents before children
  std::array<int, kHumanBoneCount> human{};  // bone index of each role, -1 when absent
  RagdollDesc ragdoll;

  int Find(std::string_view bone) const;
  int Human(HumanBone role) const { return human[static_cast<size_t>(role)]; }
  // Rest pose of bone i in the character's frame.
  Vec3 ModelPosition(int i) const;
  Quat ModelRotation(int i) const;
};

// Throws std::runtime_error naming the field on bad content.
SkeletonDesc ReadSkeleton(const nlohmann::json& j, const std::string& where);

class Skeleton final : public Component {
 public:
  // Builds the bones as child objects of `root` at their rest pose and adds a Skeleton to
  // `root`. Bones that already exist under root (by name, as direct children of their parent)
  // are reused.
  static Skeleton& Build(GameObject& root, std::shared_ptr<const SkeletonDesc> desc);

  const SkeletonDesc& Desc() const { return *desc_; }
  const std::shared_ptr<const SkeletonDesc>& DescPtr() const { return desc_; }
  int BoneCount() const { return static_cast<int>(bones_.size()); }
  // Null for an unknown or destroyed bone.
  Transform* Bone(int index) const;
  Transform* Bone(std::string_view name) const;
  Transform* Human(HumanBone role) const;
  // Puts every bone back at its rest pose.
  void ResetToRestPose();

 private:
  std::shared_ptr<const SkeletonDesc> desc_;
  std::vector<Ref<Transform>> bones_;
};

}  // namespace eng
