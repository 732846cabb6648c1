// The small animator helpers: holding a state's last frame, and a layer raised at start.
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "game/Entities/Rig/AnimatorStateBehaviours.h"
#include "tests/game/Entities/Rig/CharacterBodyScene.h"

namespace game::test {
namespace {

using AnimatorUtilities = CharacterBodyScene;

// Playing from time 0 must still read normalized time 1 after the very first frame, so the state
// jumps to its end instead of running there. Checking each of 90 frames, 1.5 seconds, also catches
// a later loop or exit.
TEST_F(AnimatorUtilities, DeadHoldsItsLastFrame) {
  eng::Animator& a = *body->GetComponent<eng::Animator>();
  {
    eng::Runtime::Scope scope(rt);
    a.Play("Dead", 0, 0);
  }
  for (int f = 0; f < 90; ++f) {
    Frames(1);
    ASSERT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("Dead"));
    ASSERT_FLOAT_EQ(a.GetCurrentAnimatorStateInfo(0).normalizedTime, 1.0f) << "frame " << f;
  }
}

TEST_F(AnimatorUtilities, LayerRaisedAtStart) {
  eng::Animator& a = *body->GetComponent<eng::Animator>();
  ASSERT_FLOAT_EQ(a.GetLayerWeight(2), 0.0f);
  {
    eng::Runtime::Scope scope(rt);
    // The layer number is filled in before the next frame is stepped.
    body->AddComponent<SetAnimatorLayerTo1>().layer = 2;
  }
  Frames(1);
  EXPECT_FLOAT_EQ(a.GetLayerWeight(2), 1.0f);
}

}  // namespace
}  // namespace game::test
