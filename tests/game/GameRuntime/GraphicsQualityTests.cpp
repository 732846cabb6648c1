#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/device/Device.h"
#include "engine/render/QualitySettings.h"
#include "game/GameRuntime/GameRuntime.h"

namespace game {
namespace {

// The client starts at the stored level (0, the lowest, on a fresh install), a flag may ask
// for another one for the run, and a stored index the content no longer has falls back.
TEST(GraphicsQuality, StartsAtTheStoredLevelOrTheOneAsked) {
  eng::Runtime rt;
  eng::Runtime::Scope scope(rt);
  eng::Device::Options o;
  o.inMemorySettings = true;
  eng::Device& device = rt.AddSubsystem<eng::Device>(o);
  eng::QualitySettings& q = eng::QualitySettings::Of(rt);

  EXPECT_TRUE(ApplyGraphicsQuality(rt, device));
  EXPECT_GE(q.LevelCount(), 3) << "the shipped levels";
  EXPECT_EQ(q.GetQualityLevel(), 0);
  EXPECT_EQ(q.ActiveLevel().Shadows, eng::ShadowQuality::Disable);

  device.Settings().SetInt("quality", 2);
  EXPECT_TRUE(ApplyGraphicsQuality(rt, device));
  EXPECT_EQ(q.GetQualityLevel(), 2);
  EXPECT_TRUE(ApplyGraphicsQuality(rt, device, 1));
  EXPECT_EQ(q.GetQualityLevel(), 1);
  EXPECT_EQ(device.Settings().GetInt("quality", 0), 2) << "a level for the run is not stored";

  eng::LogCapture log;
  device.Settings().SetInt("quality", 9);
  EXPECT_FALSE(ApplyGraphicsQuality(rt, device));
  EXPECT_EQ(q.GetQualityLevel(), 0);
  EXPECT_TRUE(log.Contains("does not exist"));
}

}  // namespace
}  // namespace game
