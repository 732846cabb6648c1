// Animator layer switching: one layer at full weight, with fades that never outlive a newer
// switch.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/anim/AnimationClip.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "game/Entities/Rig/AnimatorController.h"
#include "tests/game/Entities/Rig/CharacterBodyScene.h"

namespace game::test {
namespace {

class LayerSwitch : public CharacterBodyScene {
 protected:
  AnimatorController& L() { return *body->GetComponent<AnimatorController>(); }
  float W(int layer) { return L().GetLayerWeight(layer); }
  void Do(const std::function<void()>& fn) {
    eng::Runtime::Scope scope(rt);
    fn();
  }
};

TEST_F(LayerSwitch, StartsOnTheBaseLayerWithTheOthersOff) {
  EXPECT_EQ(L().currentLayer, 0);
  EXPECT_FLOAT_EQ(W(0), 1.0f);
  for (int l = 1; l < 7; ++l) EXPECT_FLOAT_EQ(W(l), 0.0f) << l;
}

TEST_F(LayerSwitch, FadesLinearlyOverTheDelay) {
  Do([&] { L().SetLayer(3, 0.5f); });
  EXPECT_EQ(L().currentLayer, 3);
  Seconds(0.25f);
  EXPECT_NEAR(W(3), 0.5f, 0.04f);
  EXPECT_NEAR(W(0), 0.5f, 0.04f);
  Seconds(0.3f);
  EXPECT_FLOAT_EQ(W(3), 1.0f);
  EXPECT_FLOAT_EQ(W(0), 0.0f);
  EXPECT_FALSE(L().Fading());
}

// Each case ends on layer `finalLayer` at full weight with every other layer it touched at 0,
// however the switches overlap.
TEST_F(LayerSwitch, SwitchesTable) {
  struct Step {
    int layer;
    float delay;
    float waitAfter;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    int finalLayer;
  };
  const Case cases[] = {
      {"the same fade twice fades once", {{3, 0.5f, 0.25f}, {3, 0.5f, 0.3f}}, 3},
      {"at once even when current", {{3, 0.5f, 0.6f}, {3, 0, 0}}, 3},
      {"at once cuts a running fade", {{1, 0.5f, 0.2f}, {2, 0, 1.0f}}, 2},
      {"a fade replaces a running fade", {{1, 0.5f, 0.25f}, {2, 0.5f, 0.6f}}, 2},
      {"back at once to a layer being faded out", {{1, 0.5f, 0.2f}, {0, 0, 1.0f}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Do([&] { L().SetLayer(0, 0); });
    for (int l = 1; l < 7; ++l) Do([&] { L().SetLayerWeight(l, 0); });
    for (const Step& s : c.steps) {
      Do([&] { L().SetLayer(s.layer, s.delay); });
      Seconds(s.waitAfter);
    }
    EXPECT_EQ(L().currentLayer, c.finalLayer);
    for (int l = 0; l < 4; ++l) EXPECT_FLOAT_EQ(W(l), l == c.finalLayer ? 1.0f : 0.0f) << "layer " << l;
  }
}

// The fault this guards: a switch at once while a fade still runs must stop that fade, or it
// keeps writing its weights after the switch.
TEST_F(LayerSwitch, SwitchAtOnceStopsTheRunningFade) {
  Do([&] { L().SetLayer(1, 0.5f); });
  Seconds(0.2f);
  ASSERT_GT(W(1), 0.2f);
  Do([&] { L().SetLayer(2, 0); });
  EXPECT_FALSE(L().Fading());
  for (int f = 0; f < 40; ++f) {
    Frames(1);
    ASSERT_FLOAT_EQ(W(1), 0.0f) << "frame " << f;
    ASSERT_FLOAT_EQ(W(0), 0.0f) << "frame " << f;
    ASSERT_FLOAT_EQ(W(2), 1.0f) << "frame " << f;
  }
}

// Resetting puts the default controller back as it starts: its default states, the base layer
// alone at full weight, and no fade left running. What the default state does next
// (ResetAll, then SetLayer(0, 0)) so leaves only the base layer on, whichever layer was on
// before and whether or not it was still fading.
TEST_F(LayerSwitch, ResetAllLeavesOnlyTheBaseLayerOn) {
  eng::Animator& a = *body->GetComponent<eng::Animator>();
  struct Case {
    const char* what;
    float delay;    // of the switch to layer 3
    float waitAfter;
  };
  for (const Case c : {Case{"layer 3 switched on at once", 0, 0}, Case{"layer 3 faded in", 0.5f, 0.6f},
                       Case{"layer 3 frozen mid-fade", 0.5f, 0.2f}}) {
    SCOPED_TRACE(c.what);
    Do([&] { L().SetLayer(3, c.delay); });
    Seconds(c.waitAfter);
    Do([&] {
      a.Play("Dead", 0, 1);
      L().ResetAll();
      L().SetLayer(0, 0);
    });
    EXPECT_EQ(L().currentLayer, 0);
    EXPECT_FALSE(L().Fading());
    EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("Locomotion"));
    EXPECT_EQ(a.GetRuntimeAnimatorController(), L().DefaultAnimationController);
    Seconds(0.5f);  // nothing fades on afterwards
    EXPECT_FLOAT_EQ(W(0), 1.0f);
    for (int l = 1; l < 7; ++l) EXPECT_FLOAT_EQ(W(l), 0.0f) << "layer " << l;
  }
}

// Clip overrides (weapons, emotes): installing an override controller keeps the animation
// going and replaces clips by the base clip's name.
TEST_F(LayerSwitch, ClipOverridesReplaceByName) {
  eng::Animator& a = *body->GetComponent<eng::Animator>();
  auto overrides = std::make_shared<eng::AnimatorOverrideController>(L().DefaultAnimationController, "Pistol");
  auto aim = eng::AnimationClip::Make("PistolAim", 0.8f, true);
  Do([&] {
    L().SetRuntimeAnimatorController(overrides);
    L().SetClips({{"AimIdle", aim}, {"NoSuchClip", aim}});
  });
  EXPECT_EQ(a.GetRuntimeAnimatorController(), overrides);
  EXPECT_FALSE(L().clipOverrides.empty());
  EXPECT_EQ(overrides->GetOverride("AimIdle"), aim);
  EXPECT_EQ(overrides->GetOverride("Idle"), nullptr);
  EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("Locomotion"));
  // Changing the override directly and applying the kept list again puts it back.
  overrides->SetOverride("AimIdle", nullptr);
  Do([&] { L().ApplyOverrides(); });
  EXPECT_EQ(overrides->GetOverride("AimIdle"), aim);
}

}  // namespace
}  // namespace game::test
