#pragma once
// The seven constraints of a character's rig, in the order the rig controller keeps them.
namespace game {

enum class RigPart : int {
  Head = 0,
  Chest = 1,
  Hips = 2,
  LeftLeg = 3,
  RightLeg = 4,
  LeftArm = 5,
  RightArm = 6,
  Length = 7,
};

inline constexpr int kRigPartCount = static_cast<int>(RigPart::Length);

}  // namespace game
