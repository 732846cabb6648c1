// The reflection probe: rendered on request twice a second (never each frame), shown by
// the stored reflections choice from creation on and by every later change.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/Runtime.h"
#include "engine/device/Device.h"
#include "engine/render/ReflectionProbe.h"
#include "game/LightingSystem/ReflectionUpdate.h"

namespace game {
namespace {

struct ProbeScene {
  eng::Runtime rt{eng::Runtime::Options{"probe", 1, 0.02f}};
  eng::GameObject* probeObject = nullptr;
  eng::ReflectionProbe* probe = nullptr;
  explicit ProbeScene(int stored) {
    eng::Runtime::Scope scope(rt);
    eng::Device::Options o;
    o.inMemorySettings = true;
    rt.AddSubsystem<eng::Device>(o).Settings().SetInt(kReflectionQualitySetting, stored);
    rt.Build("Reflexos", [&](eng::GameObject& go) {
      probeObject = &rt.CreateObject("Probe", &go.GetTransform());
      probe = &probeObject->AddComponent<eng::ReflectionProbe>();
      probe->SetRefreshMode(eng::ReflectionProbeRefreshMode::EveryFrame);
      go.AddComponent<ReflectionUpdate>().reflectionProbeObj = probeObject;
    });
  }
};

TEST(ReflectionUpdateTest, RendersOnRequestTwiceASecond) {
  ProbeScene s(1);
  eng::Runtime::Scope scope(s.rt);
  EXPECT_TRUE(s.probeObject->ActiveSelf());
  s.rt.StepSeconds(2.0f, 1.0f / 60);
  EXPECT_EQ(s.probe->RefreshMode(), eng::ReflectionProbeRefreshMode::ViaScripting);
  EXPECT_FALSE(s.probe->RenderDynamicObjects());
  // 2 s at 60 frames a second: four or five pictures, not 120.
  EXPECT_GE(s.probe->RequestCount(), 4);
  EXPECT_LE(s.probe->RequestCount(), 5);
}

TEST(ReflectionUpdateTest, TheStoredChoiceCountsFromCreationAndChangesFollow) {
  ProbeScene simple(0);
  EXPECT_FALSE(simple.probeObject->ActiveSelf());
  {
    eng::Runtime::Scope scope(simple.rt);
    ReflectionQualityChanged().Raise(ReflectionsQuality::Realistic);
    EXPECT_TRUE(simple.probeObject->ActiveSelf());
    ReflectionQualityChanged().Raise(ReflectionsQuality::Simple);
    EXPECT_FALSE(simple.probeObject->ActiveSelf());
    simple.rt.StepSeconds(1.0f, 1.0f / 60);
    EXPECT_EQ(simple.probe->RequestCount(), 0);  // a hidden probe is not rendered
  }
  ProbeScene realistic(1);
  EXPECT_TRUE(realistic.probeObject->ActiveSelf());
}

}  // namespace
}  // namespace game
