// The device subsystem writes settings behind as the runtime steps and on quit.
#include <gtest/gtest.h>

#include "engine/device/Device.h"
#include "tests/engine/device/TempFolder.h"

using namespace eng;

TEST(DeviceSubsystem, WritesBehindWhileSteppingAndSavesOnQuit) {
  eng::testing::TempFolder dir;
  {
    Runtime rt;
    auto& d = rt.AddSubsystem<Device>(Device::Options{dir.Path(), false});
    d.Settings().SetFloat("cash", 99.5f);
    const auto before = d.Settings().GetStats().flushes;
    rt.StepFrames(60, 0.02f);  // 1.2 s of real time: at least one write-behind
    EXPECT_GT(d.Settings().GetStats().flushes, before);
    d.Settings().SetInt("Character", 3);
    d.App().Quit();  // saved at once, before the runtime goes
    StoredSettings reopened(d.App().DataPath());
    EXPECT_EQ(reopened.GetInt("Character"), 3);
    EXPECT_FLOAT_EQ(reopened.GetFloat("cash"), 99.5f);
  }
}
