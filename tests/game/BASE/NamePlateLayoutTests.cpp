// Name plates on screen: at the head, readable at every distance, hidden where they make no
// sense, and never blurring into each other; and the layer that places them each frame.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderWorld.h"
#include "game/BASE/NamePlate/NamePlateLayout.h"

using namespace game;

namespace {

struct PlateCamera : ::testing::Test {
  eng::Runtime rt;
  eng::Runtime::Scope scope{rt};
  eng::Camera* camera = nullptr;
  eng::Vec2 screen{1280, 720};

  void SetUp() override {
    eng::RenderWorld::Of(rt).SetScreenSize(1280, 720);
    eng::GameObject& go = rt.CreateObject("Camera");
    camera = &go.AddComponent<eng::Camera>();
    camera->SetFieldOfView(60);
    go.GetTransform().SetPositionAndRotation({0, 1.6f, 0}, eng::Quat::Identity());  // looking along +z
  }
  NamePlateView One(eng::Vec3 at, int letters = 6) {
    return LayoutNamePlates(*camera, screen, {{at, letters}})[0];
  }
};

}  // namespace

TEST_F(PlateCamera, APlateStandsAtItsPointWithASizeBetweenTheFloorAndTheCeiling) {
  const NamePlateLook look;
  const float uiScale = 720.0f / 1080.0f;
  float lastFont = 1e9f;
  for (float d : {0.5f, 1.0f, 3.0f, 8.0f, 15.0f, 25.0f, 35.0f}) {
    const NamePlateView v = One({0, 1.6f, d});
    ASSERT_TRUE(v.visible) << d;
    // Straight ahead: the plate's bottom centre is at the screen's centre, just over it.
    EXPECT_NEAR(v.position.x, 640, 0.5f) << d;
    EXPECT_NEAR(v.position.y, 360 + look.GapPixels * uiScale, 0.5f) << d;
    EXPECT_GE(v.fontSize, look.MinFontPixels * uiScale - 1e-3f) << d;
    EXPECT_LE(v.fontSize, look.MaxFontPixels * uiScale + 1e-3f) << d;
    EXPECT_LE(v.fontSize, lastFont) << "never bigger farther away, at " << d;
    lastFont = v.fontSize;
    EXPECT_GT(v.size.x, v.fontSize * 6 * 0.5f) << "wide enough for its letters";
  }
  EXPECT_FLOAT_EQ(One({0, 1.6f, 0.5f}).fontSize, look.MaxFontPixels * uiScale) << "up close: the ceiling";
  EXPECT_FLOAT_EQ(One({0, 1.6f, 35}).fontSize, look.MinFontPixels * uiScale) << "far: the floor";
  // A bigger screen gets bigger plates.
  screen = {2560, 1440};
  eng::RenderWorld::Of(rt).SetScreenSize(2560, 1440);
  EXPECT_FLOAT_EQ(One({0, 1.6f, 35}).fontSize, look.MinFontPixels * 1440.0f / 1080.0f);
}

TEST_F(PlateCamera, PlatesBehindTheCameraOffTheScreenOrOutOfRangeAreHiddenAndFadeBeforeIt) {
  const NamePlateLook look;
  EXPECT_FALSE(One({0, 1.6f, -3}).visible) << "behind";
  EXPECT_FALSE(One({0.05f, 1.6f, 0.1f}).visible) << "closer than the near plane";
  EXPECT_FALSE(One({30, 1.6f, 3}).visible) << "far off to the side";
  EXPECT_FALSE(One({0, 1.6f, look.MaxDistance + 0.5f}).visible) << "out of range";
  EXPECT_FLOAT_EQ(One({0, 1.6f, 10}).alpha, 1.0f);
  const NamePlateView fading = One({0, 1.6f, look.MaxDistance - look.FadeDistance * 0.5f});
  ASSERT_TRUE(fading.visible);
  EXPECT_NEAR(fading.alpha, 0.5f, 0.05f) << "half way through the fade";
  // No camera screen yet (nothing drawn): nothing shown.
  screen = {0, 0};
  EXPECT_FALSE(One({0, 1.6f, 5}).visible);
}

TEST_F(PlateCamera, APlateThatWouldCoverANearerOneGivesWay) {
  const NamePlateLook look;
  // Two characters in a line, and a third well apart.
  const std::vector<NamePlateInput> in = {{{0, 1.6f, 20}, 8}, {{0.05f, 1.6f, 6}, 8}, {{-6, 1.6f, 10}, 8}};
  const std::vector<NamePlateView> v = LayoutNamePlates(*camera, screen, in);
  ASSERT_TRUE(v[0].visible && v[1].visible && v[2].visible);
  EXPECT_FLOAT_EQ(v[1].alpha, 1.0f) << "the nearer one stays";
  EXPECT_FLOAT_EQ(v[0].alpha, look.CoveredAlpha) << "the farther one behind it gives way";
  EXPECT_FLOAT_EQ(v[2].alpha, 1.0f) << "one apart is untouched";
  // The order the plates come in changes nothing.
  const std::vector<NamePlateView> w = LayoutNamePlates(*camera, screen, {in[1], in[2], in[0]});
  EXPECT_FLOAT_EQ(w[0].alpha, 1.0f);
  EXPECT_FLOAT_EQ(w[2].alpha, look.CoveredAlpha);
}
