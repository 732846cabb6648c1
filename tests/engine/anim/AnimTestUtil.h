/*
 * Reads the fixture JSON and the humanoid skeleton once per test program, on the first call that
 * needs them, and hands every later caller the same const library. Tests therefore share these
 * controllers and build their own when they want to change one. The Near overloads return gtest
 * results whose failure text shows the values.
 */
#pragma once
// Shared set-up of the animation tests: the fixture controller and clips, and the game's
// humanoid skeleton from content.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/anim/AnimationLibrary.h"
#include "engine/core/Math.h"

namespace animtest {

inline const eng::AnimationLibrary& Library() {
  static const eng::AnimationLibrary lib = [] {
    eng::AnimationLibrary l;
    l.LoadClipsFile(std::string(ANIM_FIXTURES) + "/test_clips.json");
    l.LoadControllerFile(std::string(ANIM_FIXTURES) + "/test_controller.json");
    l.LoadOverrideFile(std::string(ANIM_FIXTURES) + "/test_override.json");
    l.LoadSkeletonFile(std::string(ENG_CONTENT_DIR) + "/anim/skeletons/humanoid.json");
    return l;
  }();
  return lib;
}

inline std::shared_ptr<const eng::RuntimeAnimatorController> Human() { return Library().Controller("TestHuman"); }
inline std::shared_ptr<const eng::SkeletonDesc> Humanoid() { return Library().Skeleton("Humanoid"); }

// The tolerance bounds the length of the difference, not each axis: with the default, an offset of
// (0.001, 0.001, 0) is about 0.0014 long and fails.
inline ::testing::AssertionResult Near(eng::Vec3 a, eng::Vec3 b, float tol = 1e-3f) {
  if ((a - b).Magnitude() <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not within " << tol
                                       << " of (" << b.x << ", " << b.y << ", " << b.z << ")";
}

// Same rotation (either sign of the quaternion).
inline ::testing::AssertionResult Near(eng::Quat a, eng::Quat b, float degrees = 0.1f) {
  const float angle = eng::Quat::Angle(a, b);
  if (angle <= degrees) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "rotations differ by " << angle << " degrees";
}

}  // namespace animtest
