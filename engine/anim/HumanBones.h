#pragma once
// The humanoid bones IK, look-at and the ragdoll address, and the names the game's skeleton
// gives them. A skeleton file may map them to other names ("humanoid" in its content).
//
//   Hip
//   +- spine01 - spine02 - spine03
//   |                      +- Neck - HeadT
//   |                      +- LeftShoulder - LeftArm - LeftForeArm - LeftHand
//   |                      +- RightShoulder - RightArm - RightForeArm - RightHand
//   +- LeftUpLeg - LeftLeg - LeftFoot
//   +- RightUpLeg - RightLeg - RightFoot
#include <array>
#include <string_view>

namespace eng {

enum class HumanBone {
  Hips,
  Spine,
  Chest,
  UpperChest,
  Neck,
  Head,
  LeftShoulder,
  LeftUpperArm,
  LeftLowerArm,
  LeftHand,
  RightShoulder,
  RightUpperArm,
  RightLowerArm,
  RightHand,
  LeftUpperLeg,
  LeftLowerLeg,
  LeftFoot,
  RightUpperLeg,
  RightLowerLeg,
  RightFoot,
  Count
};

inline constexpr int kHumanBoneCount = static_cast<int>(HumanBone::Count);

// The role's own name ("LeftUpperArm"), as skeleton content maps it.
inline constexpr std::array<std::string_view, kHumanBoneCount> kHumanBoneRoleNames = {
    "Hips",          "Spine",         "Chest",        "UpperChest",   "Neck",         "Head",         "LeftShoulder",
    "LeftUpperArm",  "LeftLowerArm",  "LeftHand",     "RightShoulder", "RightUpperArm", "RightLowerArm", "RightHand",
    "LeftUpperLeg",  "LeftLowerLeg",  "LeftFoot",     "RightUpperLeg", "RightLowerLeg", "RightFoot"};

// The game's bone names for each role.
inline constexpr std::array<std::string_view, kHumanBoneCount> kDefaultHumanBoneNames = {
    "Hip",       "spine01",     "spine02",     "spine03",  "Neck",          "HeadT",    "LeftShoulder",
    "LeftArm",   "LeftForeArm", "LeftHand",    "RightShoulder", "RightArm", "RightForeArm", "RightHand",
    "LeftUpLeg", "LeftLeg",     "LeftFoot",    "RightUpLeg", "RightLeg",    "RightFoot"};

inline std::string_view HumanBoneRoleName(HumanBone b) { return kHumanBoneRoleNames[static_cast<size_t>(b)]; }
inline std::string_view DefaultHumanBoneName(HumanBone b) { return kDefaultHumanBoneNames[static_cast<size_t>(b)]; }

// The role with this role name, or Count.
inline HumanBone ParseHumanBoneRole(std::string_view role) {
  for (int i = 0; i < kHumanBoneCount; ++i)
    if (kHumanBoneRoleNames[static_cast<size_t>(i)] == role) return static_cast<HumanBone>(i);
  return HumanBone::Count;
}

// The four IK goals and the bones of each limb's chain (upper, lower, end).
enum class AvatarIKGoal { LeftFoot, RightFoot, LeftHand, RightHand };
// Where each limb's middle joint should bend towards.
enum class AvatarIKHint { LeftKnee, RightKnee, LeftElbow, RightElbow };

struct LimbChain {
  HumanBone upper, lower, end;
};

inline LimbChain ChainOf(AvatarIKGoal goal) {
  switch (goal) {
    case AvatarIKGoal::LeftFoot: return {HumanBone::LeftUpperLeg, HumanBone::LeftLowerLeg, HumanBone::LeftFoot};
    case AvatarIKGoal::RightFoot: return {HumanBone::RightUpperLeg, HumanBone::RightLowerLeg, HumanBone::RightFoot};
    case AvatarIKGoal::LeftHand: return {HumanBone::LeftUpperArm, HumanBone::LeftLowerArm, HumanBone::LeftHand};
    case AvatarIKGoal::RightHand: return {HumanBone::RightUpperArm, HumanBone::RightLowerArm, HumanBone::RightHand};
  }
  return {HumanBone::LeftUpperArm, HumanBone::LeftLowerArm, HumanBone::LeftHand};
}

}  // namespace eng
