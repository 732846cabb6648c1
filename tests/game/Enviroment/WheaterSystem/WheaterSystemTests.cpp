// The clock's arithmetic and the light-map sets.
#include <gtest/gtest.h>

#include "engine/core/Runtime.h"
#include "engine/render/RenderSettings.h"
#include "game/Enviroment/WheaterSystem/TimeSystem.h"
#include "game/Enviroment/WheaterSystem/WheaterSystem.h"

namespace game {
namespace {

// Drives the clock with times in seconds since midnight, then hands a weather component a small
// light-map set. The clock cases use free functions and a TimeSystem value with no runtime, while
// the light-map case opens a runtime scope and reads its result back from that runtime's
// LightmapSettings.
TEST(TimeSystemTest, ShowsHoursAndMinutesAndSplitsTheDay) {
  struct Case {
    float time;
    const char* shown;
    TimeOfDay part;
  } cases[] = {
      {28800, "08:00", TimeOfDay::Day},  {0, "00:00", TimeOfDay::Night},   {86399, "23:59", TimeOfDay::Night},
      {20000, "05:33", TimeOfDay::Night}, {20000.5f, "05:33", TimeOfDay::Day}, {66400, "18:26", TimeOfDay::Night},
      {66399.9f, "18:26", TimeOfDay::Day},
  };
  // Day lies strictly between 20000 and 66400 seconds: both bounds count as Night, while 20000.5
  // and 66399.9 are already Day.
  for (const Case& c : cases) {
    EXPECT_EQ(FormatDayTime(c.time), c.shown) << c.time;
    EXPECT_EQ(TimeOfDayAt(c.time), c.part) << c.time;
  }
  const TimeSystem t{45296.7f};  // 12:34:56
  EXPECT_EQ(t.Hour(), 12);
  EXPECT_EQ(t.Minute(), 34);
  EXPECT_EQ(t.Second(), 56);
}

TEST(TimeSystemTest, TheDayWrapsAtExactlyOneDay) {
  EXPECT_EQ(AdvanceDayTime(86370, 30), 0.0f);  // midnight, never 86400
  EXPECT_EQ(AdvanceDayTime(86399, 30), 29.0f);
  EXPECT_EQ(AdvanceDayTime(36000, 30), 36030.0f);
  EXPECT_EQ(AdvanceDayTime(std::nanf(""), 30), 0.0f);
  // Floats near 86400 are 1/128 apart, so this literal is already rounded to 86400; the result
  // must still stay below a full day.
  EXPECT_LT(AdvanceDayTime(86399.999f, 0.0005f), 86400.0f);
  EXPECT_EQ(AdvanceDayTime(-30, 0), 86370.0f);
}

TEST(WheaterSystemTest, LightMapsTakeTheColourMapsInReverse) {
  eng::Runtime rt;
  eng::Runtime::Scope scope(rt);
  eng::GameObject& go = rt.CreateObject("Weather");
  WheaterSystem& w = go.AddComponent<WheaterSystem>();
  BakeSystem set;
  set.LightmapDir = {eng::TextureRef("d0"), eng::TextureRef("d1"), eng::TextureRef("d2")};
  set.LightmapColor = {eng::TextureRef("c0"), eng::TextureRef("c1")};  // one short
  // With three directions, map i takes colour 2 - i, so map 0 asks for the absent index 2.
  w.UpdateLightmaps(set);
  const auto& maps = eng::LightmapSettings::Of(rt).Lightmaps();
  ASSERT_EQ(maps.size(), 3u);
  EXPECT_EQ(maps[0].LightmapDir.Path, "d0");
  EXPECT_TRUE(maps[0].LightmapColor.Empty());  // no third colour map: left empty, not read past
  EXPECT_EQ(maps[1].LightmapColor.Path, "c1");
  EXPECT_EQ(maps[2].LightmapColor.Path, "c0");
}

}  // namespace
}  // namespace game
