// A street lamp's fade: dark at creation, about 0.4 s to full and back, forced dark while
// its object is off (a night light by day), and lit again when switched on if it was asked
// to be.
#include <gtest/gtest.h>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/render/Light.h"
#include "game/LightingSystem/RealtimeLighting.h"

namespace game {
namespace {

struct LampScene {
  eng::Runtime rt{eng::Runtime::Options{"lamps", 1, 0.02f}};
  eng::Light* light = nullptr;
  RealtimeLighting* lamp = nullptr;
  LampScene() {
    eng::Runtime::Scope scope(rt);
    eng::GameObject& go = rt.CreateObject("Lamp");
    go.GetTransform().SetPosition({-30, 6, 12});
    light = &go.AddComponent<eng::Light>(eng::LightType::Spot);
    light->SetIntensity(2.5f);
    lamp = &go.AddComponent<RealtimeLighting>();
  }
  void Run(float seconds) {
    eng::Runtime::Scope scope(rt);
    rt.StepSeconds(seconds, 1.0f / 60);
  }
};

TEST(RealtimeLightingTest, FadesInAndOutAndStartsDark) {
  LampScene s;
  EXPECT_EQ(s.lamp->initialIntensity, 2.5f);
  EXPECT_FALSE(s.light->Enabled());
  EXPECT_EQ(s.light->Intensity(), 0);
  eng::Runtime::Scope scope(s.rt);
  ASSERT_EQ(RealtimeLighting::lights()[RealtimeLighting::CellOf({-30, 0, 12})].size(), 1u);
  s.lamp->SetOn(true);
  EXPECT_TRUE(s.light->Enabled());
  s.Run(0.2f);
  EXPECT_GT(s.light->Intensity(), 0.5f);
  EXPECT_LT(s.light->Intensity(), 2.5f);
  s.Run(0.3f);
  EXPECT_FLOAT_EQ(s.light->Intensity(), 2.5f);  // exactly at the target
  EXPECT_FALSE(s.lamp->Fading());
  s.lamp->SetOn(true);  // the same value: nothing starts
  EXPECT_FALSE(s.lamp->Fading());
  s.lamp->SetOn(false);
  s.Run(0.5f);
  EXPECT_EQ(s.light->Intensity(), 0);
  EXPECT_FALSE(s.light->Enabled());
}

TEST(RealtimeLightingTest, ANightLightByDayStaysDarkAndLightsWhenSwitchedOn) {
  LampScene s;
  eng::Runtime::Scope scope(s.rt);
  s.lamp->GetGameObject().SetActive(false);
  s.lamp->SetOn(true);  // the player walks up to it by day
  EXPECT_EQ(s.light->Intensity(), 0);
  EXPECT_FALSE(s.light->Enabled());
  s.lamp->GetGameObject().SetActive(true);  // dusk
  s.Run(0.5f);
  EXPECT_FLOAT_EQ(s.light->Intensity(), 2.5f);
  // Switched off mid-fade and on again after the player left: dark.
  s.lamp->SetOn(false);
  s.Run(0.05f);
  s.lamp->GetGameObject().SetActive(false);
  s.lamp->GetGameObject().SetActive(true);
  EXPECT_EQ(s.light->Intensity(), 0);
  EXPECT_FALSE(s.light->Enabled());
}

}  // namespace
}  // namespace game
