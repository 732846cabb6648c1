/*
 * Checks how quality levels are switched, overridden by live values and read from JSON. A level
 * supplies starting values; the setters alter only the live ones, and SetQualityLevel overwrites
 * those from the chosen level. The content tests write a file into a temporary folder and read it
 * back through Content. On bad input LoadQualityLevels throws a ContentError, whereas LoadLevels
 * returns false, logs the problem and leaves the current levels in place.
 */
#include <filesystem>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/render/RenderWorld.h"

namespace eng {
namespace {

// Ordered from lowest to highest, with a different render scale, texture limit and light count in
// each. The middle level leaves its light count at the default, which the switching test expects
// to be 4.
std::vector<QualityLevel> ThreeLevels() {
  QualityLevel low{.Name = "Baixa", .Hdr = false, .RenderScale = 0.7f, .MasterTextureLimit = 2};
  low.PixelLightCount = 1;
  QualityLevel mid{.Name = "Média", .Hdr = false, .RenderScale = 0.85f, .MasterTextureLimit = 1};
  QualityLevel high{.Name = "Alta", .Hdr = true, .RenderScale = 1.0f, .MasterTextureLimit = 0};
  high.PixelLightCount = 8;
  return {low, mid, high};
}

TEST(QualitySettings, SwitchingResetsThePipelineValuesToTheLevelsAndRaises) {
  Runtime rt;
  QualitySettings& q = QualitySettings::Of(rt);
  ASSERT_TRUE(q.SetLevels(ThreeLevels()));
  std::vector<std::pair<int, int>> raised;
  // The handler is added after SetLevels, so the list holds just the switches made below.
  q.ActiveLevelChanged.Add([&](int from, int to) { raised.emplace_back(from, to); });

  // The player's own choices, as the settings menu applies them.
  q.SetHdr(true);
  q.SetRenderScale(1.5f);
  q.SetMasterTextureLimit(0);

  struct Case {
    int level;
    bool hdr;
    float scale;
    int mip;
    int lights;
  };
  // Level 0 comes twice in a row to show that choosing the active level again also resets the live
  // values.
  for (const Case& c : {Case{2, true, 1.0f, 0, 8}, Case{0, false, 0.7f, 2, 1}, Case{0, false, 0.7f, 2, 1},
                        Case{1, false, 0.85f, 1, 4}}) {
    SCOPED_TRACE(c.level);
    // These values differ from what the level holds, so the checks below can pass only if the
    // switch itself replaced them.
    q.SetHdr(!c.hdr);
    q.SetRenderScale(1.9f);
    q.SetMasterTextureLimit(3);
    ASSERT_TRUE(q.SetQualityLevel(c.level));
    EXPECT_EQ(q.GetQualityLevel(), c.level);
    EXPECT_EQ(q.Hdr(), c.hdr);
    EXPECT_FLOAT_EQ(q.RenderScale(), c.scale);
    EXPECT_EQ(q.MasterTextureLimit(), c.mip);
    EXPECT_EQ(q.PixelLightCount(), c.lights);
  }
  // The pair {0, 0} shows that choosing the active level again still raises the event.
  EXPECT_EQ(raised, (std::vector<std::pair<int, int>>{{0, 2}, {2, 0}, {0, 0}, {0, 1}}));

  // Re-applying the stored choices after a switch (what the menu does) sticks.
  q.SetHdr(true);
  q.SetRenderScale(0.75f);
  q.SetMasterTextureLimit(1);
  EXPECT_TRUE(q.Hdr());
  EXPECT_FLOAT_EQ(q.RenderScale(), 0.75f);
  EXPECT_EQ(q.ActiveLevel().Hdr, false) << "the level itself is not changed by live values";
}

TEST(QualitySettings, RefusesBadValuesAndIndices) {
  Runtime rt;
  LogCapture log;
  QualitySettings& q = QualitySettings::Of(rt);
  ASSERT_TRUE(q.SetLevels(ThreeLevels()));
  q.SetQualityLevel(1);
  // Three levels have indices 0 to 2, so 3 is the first one past the end.
  EXPECT_FALSE(q.SetQualityLevel(3));
  EXPECT_FALSE(q.SetQualityLevel(-1));
  EXPECT_EQ(q.GetQualityLevel(), 1);
  EXPECT_EQ(log.Count(LogKind::Error, "out of range"), 2);
  // NaN cannot be clamped to anything meaningful, so the level's 0.85 stays; the 50 below is
  // merely too large and becomes the maximum.
  q.SetRenderScale(std::nanf(""));
  EXPECT_FLOAT_EQ(q.RenderScale(), 0.85f);
  q.SetRenderScale(50);
  EXPECT_FLOAT_EQ(q.RenderScale(), kMaxRenderScale);
  q.SetMasterTextureLimit(-3);
  EXPECT_EQ(q.MasterTextureLimit(), 0);
  // Shadow, sample and filtering values: clamped to what the front end can draw, or refused
  // when no value near it means the same.
  q.SetShadowCascades(9);
  EXPECT_EQ(q.ShadowCascades(), kMaxShadowCascades);
  q.SetShadowResolution(10);
  EXPECT_EQ(q.ShadowResolution(), kMinShadowResolution);
  q.SetAnisotropicFiltering(0);
  EXPECT_EQ(q.AnisotropicFiltering(), 1);
  q.SetAntiAliasing(4);
  // A sample count of 3 is refused and not rounded to a neighbour, so the 4 set just before
  // remains.
  q.SetAntiAliasing(3);
  EXPECT_EQ(q.AntiAliasing(), 4);
  q.SetShadowDistance(-1);
  q.SetShadowDistance(std::nanf(""));
  EXPECT_FLOAT_EQ(q.ShadowDistance(), q.ActiveLevel().ShadowDistance);
  EXPECT_EQ(log.Count(LogKind::Error, "anti-aliasing"), 1);
  EXPECT_EQ(log.Count(LogKind::Error, "shadow distance"), 2);
  // An empty list is refused as a whole, because there must be a level to be active.
  EXPECT_FALSE(q.SetLevels({}));
  EXPECT_EQ(q.LevelCount(), 3);
}

TEST(QualitySettings, StartsWithOneDefaultLevel) {
  Runtime rt;
  QualitySettings& q = QualitySettings::Of(rt);
  EXPECT_EQ(q.LevelCount(), 1);
  // Index 0 is valid before any levels are loaded, thanks to the built-in default.
  EXPECT_TRUE(q.SetQualityLevel(0));
  EXPECT_FLOAT_EQ(q.RenderScale(), 1.0f);
}

class QualityContent : public ::testing::Test {
 protected:
  // The random suffix keeps test runs at the same time from sharing a folder, which TearDown
  // deletes with everything in it.
  std::filesystem::path root = std::filesystem::temp_directory_path() /
                               ("quality-" + std::to_string(std::random_device{}()));
  // The render folder has to exist first, since opening an ofstream does not create directories.
  void SetUp() override { std::filesystem::create_directories(root / "render"); }
  void TearDown() override { std::filesystem::remove_all(root); }
  // The stream is a temporary, so the file is flushed and closed by the end of the statement and
  // can be read at once. Opening it also truncates, so each case replaces the one before.
  void Write(const std::string& text) { std::ofstream(root / "render/QualityLevels.json") << text; }
};

TEST_F(QualityContent, LoadsTheShippedFileAndNamesFileAndFieldOnErrors) {
  // The file the game ships loads.
  const auto shipped = LoadQualityLevels(Content(ENG_CONTENT_DIR));
  ASSERT_GE(shipped.size(), 2u);

  // The lowest shipped level draws no sun shadows and no extra samples (it must run on a
  // software renderer); the highest has both.
  EXPECT_EQ(shipped.front().Shadows, ShadowQuality::Disable);
  EXPECT_EQ(shipped.front().AntiAliasing, 0);
  EXPECT_NE(shipped.back().Shadows, ShadowQuality::Disable);
  EXPECT_GT(shipped.back().AntiAliasing, 0);

  Write(R"({"levels": [{"name": "Baixa", "hdr": false, "renderScale": 0.8, "masterTextureLimit": 1,
                        "shadows": "Disable", "pixelLightCount": 2},
                       {"name": "Alta", "hdr": true, "shadowCascades": 3, "shadowResolution": 2048,
                        "antiAliasing": 4, "anisotropicFiltering": 8}]})");
  const auto levels = LoadQualityLevels(Content(root));
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_FLOAT_EQ(levels[0].RenderScale, 0.8f);
  EXPECT_EQ(levels[0].Shadows, ShadowQuality::Disable);
  EXPECT_EQ(levels[0].ShadowCascades, 2) << "defaults where a level says nothing";
  EXPECT_EQ(levels[0].AnisotropicFiltering, 1);
  EXPECT_TRUE(levels[1].Hdr);
  EXPECT_EQ(levels[1].ShadowCascades, 3);
  EXPECT_EQ(levels[1].ShadowResolution, 2048);
  EXPECT_EQ(levels[1].AntiAliasing, 4);
  EXPECT_EQ(levels[1].AnisotropicFiltering, 8);

  struct Bad {
    const char* json;
    const char* field;
  };
  for (const Bad& b : {Bad{R"({"levels": []})", "/levels"},
                       Bad{R"({"levels": [{"hdr": true}]})", "/levels/0/name"},
                       Bad{R"({"levels": [{"name": "A", "renderScale": 7}]})", "/levels/0/renderScale"},
                       Bad{R"({"levels": [{"name": "A", "masterTextureLimit": -1}]})", "/levels/0/masterTextureLimit"},
                       Bad{R"({"levels": [{"name": "A", "shadows": "Some"}]})", "/levels/0/shadows"},
                       Bad{R"({"levels": [{"name": "A", "shadowCascades": 5}]})", "/levels/0/shadowCascades"},
                       Bad{R"({"levels": [{"name": "A", "shadowResolution": 100}]})", "/levels/0/shadowResolution"},
                       Bad{R"({"levels": [{"name": "A", "antiAliasing": 3}]})", "/levels/0/antiAliasing"},
                       Bad{R"({"levels": [{"name": "A", "anisotropicFiltering": 32}]})", "/levels/0/anisotropicFiltering"},
                       Bad{R"({"levels": [{"name": "A", "hdrr": true}]})", "/levels/0/hdrr"},
                       Bad{R"({"levels": [{"name": "A"}, {"name": "A"}]})", "/levels/1/name"}}) {
    SCOPED_TRACE(b.json);
    Write(b.json);
    try {
      LoadQualityLevels(Content(root));
      // This records a failure without throwing and is reached only when the loader accepted the
      // text.
      ADD_FAILURE() << "accepted";
    } catch (const ContentError& e) {
      // The reported name starts at "content/", not at the temporary folder the file was really
      // read from.
      EXPECT_EQ(e.File(), "content/render/QualityLevels.json");
      EXPECT_EQ(e.Pointer(), b.field) << e.what();
    }
  }

  // A runtime keeps its levels when a file is bad.
  Runtime rt;
  LogCapture log;
  // The file on disk is still the last bad case, with its repeated name. The count of 1 below is
  // the runtime's default level, untouched by the failed load.
  EXPECT_FALSE(QualitySettings::Of(rt).LoadLevels(Content(root)));
  EXPECT_EQ(QualitySettings::Of(rt).LevelCount(), 1);
  EXPECT_TRUE(log.Contains("QualityLevels.json"));
}

}  // namespace
}  // namespace eng
