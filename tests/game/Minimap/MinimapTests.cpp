// The minimap: the icon registry following the components' lives, the map and its icons
// placed so that every world point shows on the picture where the picture has it (at the
// picture's corners, moved, turned and zoomed), the edge icons, and north up when asked.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/ui/UiFactory.h"
#include "engine/ui/UiWorld.h"
#include "game/Minimap/MinimapController.h"
#include "game/Minimap/MinimapIcon.h"
#include "game/Misc/CameraBrain.h"

namespace game {
namespace {

// A camera that stays where the test puts it.
class FixedCamera final : public CameraBrain {
 public:
  bool firstPerson = false;
  const CameraBrainData& Data() const override { return data_; }
  void SetData(const CameraBrainData& d) override { data_ = d; }
  bool FirstPerson() const override { return firstPerson; }
  void SetFirstPerson(bool on) override { firstPerson = on; }
  void SetOffset(eng::Vec3) override {}
  float DistanceOffset() const override { return 0; }
  void SetDistanceOffset(float) override {}
  void Awake() override { SetInstance(this); }

 private:
  CameraBrainData data_;
};

void ExpectNear(eng::Vec2 got, eng::Vec2 want, float tol, const char* what = "") {
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
}

class MinimapTest : public ::testing::Test {
 protected:
  MinimapTest() : scope_(rt_) {
    eng::UiWorld::Of(rt_).SetScreenSize({1000, 1000});
    canvas_ = &eng::ui::CreateCanvas(rt_, "HUD").GetGameObject();
    rt_.Build("Camera", [this](eng::GameObject& go) { camera_ = &go.AddComponent<FixedCamera>(); });
    player_ = &rt_.CreateObject("Player");
    MinimapController::objectToTrack() = &player_->GetTransform();
  }
  void TearDown() override { rt_.Destroy(canvas_); }

  // A 300 x 300 frame in the middle of the screen showing `size` metres of picture, `k`
  // display units a metre.
  MinimapController& MakeMap(eng::Vec2 middle = {50, -20}, float size = 200, float k = 2) {
    eng::Image& frame = eng::ui::CreateImage(*canvas_, "Frame");
    eng::RectOf(frame.GetGameObject()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {300, 300});
    frame.GetGameObject().AddComponent<eng::Mask>();
    eng::Image& picture = eng::ui::CreateImage(frame.GetGameObject(), "Map");
    eng::RectOf(picture.GetGameObject()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {size * k, size * k});
    eng::RectTransform& icons = eng::ui::CreateElement(frame.GetGameObject(), "Icons");
    icons.Stretch();
    MinimapController& c = frame.GetGameObject().AddComponent<MinimapController>();
    c.minimapImg = "minimap:test";
    c.map = &eng::RectOf(picture.GetGameObject());
    c.img = &icons;
    c.middlePos = middle;
    c.size = size;
    return c;
  }
  MinimapIcon& Icon(eng::Vec3 at, bool vanishes = true, const char* sprite = "icon:car") {
    eng::GameObject& go = rt_.CreateObject("Marked");
    go.GetTransform().SetPosition(at);
    MinimapIcon& icon = go.AddComponent<MinimapIcon>();
    icon.icon = sprite;
    icon.willDissapear = vanishes;
    return icon;
  }
  // Looks along `direction` (horizontal) at the player from 5 m behind.
  void LookAlong(eng::Vec3 direction) {
    const eng::Vec3 d = direction.Normalized();
    camera_->GetTransform().SetPositionAndRotation(player_->GetTransform().Position() - d * 5 + eng::Vec3(0, 2, 0),
                                                   eng::Quat::LookRotation(d));
  }
  // Frames as the front end draws them: a layout pass after each.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      rt_.Step(1.0f / 60);
      eng::UiWorld::Of(rt_).UpdateLayout();
    }
  }
  static eng::RectTransform& ImageOf(MinimapController& c, MinimapIcon& icon) { return *c.Icons().at(&icon).icon; }
  static eng::Vec2 OnScreen(eng::RectTransform& r) { return r.ScreenPosition(); }

  eng::Runtime rt_;
  eng::Runtime::Scope scope_;
  eng::GameObject* canvas_ = nullptr;
  FixedCamera* camera_ = nullptr;
  eng::GameObject* player_ = nullptr;
};

TEST_F(MinimapTest, TheRegistryFollowsTheIconComponentsAndTheMapMirrorsIt) {
  std::vector<std::pair<bool, MinimapIcon*>> events;
  MinimapIcon::OnIconsChanged().Add([&](bool removed, MinimapIcon* i) { events.emplace_back(removed, i); });
  MinimapIcon& early = Icon({1, 0, 1});
  EXPECT_FALSE(MinimapIcon::IsRegistered(early)) << "not before it starts";
  Frames(1);
  ASSERT_EQ(MinimapIcon::icons().size(), 1u);
  EXPECT_FALSE(early.firstTime);

  // A map made later shows the icons registered before it.
  MinimapController& map = MakeMap();
  Frames(1);
  EXPECT_EQ(map.Icons().count(&early), 1u);
  const eng::Ref<eng::GameObject> image = &ImageOf(map, early).GetGameObject();

  MinimapIcon& late = Icon({2, 0, 2});
  Frames(1);
  EXPECT_EQ(map.Icons().size(), 2u);
  // Disabling the component alone takes the icon off; enabling it again brings it back.
  late.SetEnabled(false);
  EXPECT_FALSE(MinimapIcon::IsRegistered(late));
  EXPECT_EQ(map.Icons().count(&late), 0u);
  late.SetEnabled(true);
  EXPECT_EQ(map.Icons().count(&late), 1u);
  // Its object switched off, or destroyed: off the map and out of the registry.
  early.GetGameObject().SetActive(false);
  EXPECT_EQ(map.Icons().count(&early), 0u);
  Frames(1);
  EXPECT_EQ(image.Get(), nullptr) << "its image is destroyed";
  rt_.Destroy(&late.GetGameObject());
  Frames(1);
  EXPECT_TRUE(MinimapIcon::icons().empty());
  EXPECT_TRUE(map.Icons().empty());
  const std::vector<std::pair<bool, MinimapIcon*>> want = {
      {false, &early}, {false, &late}, {true, &late}, {false, &late}, {true, &early}, {true, &late}};
  EXPECT_EQ(events, want);
}

// Whatever the map's shift, turn and zoom, an icon at a corner of the ground the picture
// covers sits on that corner of the drawn picture.
TEST_F(MinimapTest, WorldPointsLandOnThePictureWhereThePictureHasThem) {
  MinimapController& map = MakeMap({50, -20}, 200, 2);
  const eng::Vec3 corners[4] = {{-50, 0, -120}, {-50, 0, 80}, {150, 0, 80}, {150, 0, -120}};  // SW NW NE SE
  MinimapIcon* icons[4];
  for (int i = 0; i < 4; ++i) icons[i] = &Icon(corners[i]);
  const struct {
    eng::Vec3 player;
    eng::Vec3 looking;
    float zoom;
    float rotation;
  } cases[] = {
      {{50, 0, -20}, {0, 0, 1}, 1, 0},     // at the picture's middle, north up
      {{60, 0, -20}, {0, 0, 1}, 1, 0},     // 10 m east
      {{10, 0, 30}, {1, 0, 0}, 1, 90},     // looking east: east is up
      {{-30, 0, 70}, {-1, 0, -1}, 1.5f, -135},
      {{120, 0, -100}, {0.3f, 0, -1}, 0.5f, 163.3f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rotation);
    player_->GetTransform().SetPosition(c.player);
    map.zoom = c.zoom;
    LookAlong(c.looking);
    Frames(2);  // the map turns a frame after the camera
    EXPECT_NEAR(MinimapController::rotation(), c.rotation, 0.1f);
    eng::RectTransform& picture = *map.map;
    for (int i = 0; i < 4; ++i) ExpectNear(OnScreen(ImageOf(map, *icons[i])), picture.Layout().corners[i], 0.05f, "corner");
    // The player's own point of the picture is at the frame's centre.
    const auto& k = picture.Layout().corners;
    const float u = (c.player.x + 50) / 200, v = (c.player.z + 120) / 200;
    ExpectNear(k[0] + (k[3] - k[0]) * u + (k[1] - k[0]) * v, {500, 500}, 0.05f, "centre");
  }
  // Moving 10 m east moves the picture 10 x k x zoom units west, before any turn.
  map.zoom = 1.5f;
  player_->GetTransform().SetPosition({50, 0, -20});
  LookAlong({0, 0, 1});
  Frames(2);
  const eng::Vec2 before = map.map->AnchoredPosition;
  player_->GetTransform().SetPosition({60, 0, -20});
  Frames(1);
  ExpectNear(map.map->AnchoredPosition - before, {-10 * 2 * 1.5f, 0}, 1e-3f, "west");
  // What turns the map is where the view looks, not where the camera stands: a camera pulled
  // in beside the player by a wall, still looking north, keeps north up.
  camera_->GetTransform().SetPositionAndRotation(player_->GetTransform().Position() + eng::Vec3(0.6f, 1.5f, -0.2f),
                                                 eng::Quat::Identity());
  Frames(2);
  EXPECT_NEAR(MinimapController::rotation(), 0, 1e-3f);
  // North stays up when the map is not to turn.
  map.willRotate = false;
  LookAlong({1, 0, 0});
  Frames(2);
  EXPECT_EQ(MinimapController::rotation(), 0);
  EXPECT_EQ(map.map->RotationZ(), 0);
}

TEST_F(MinimapTest, EdgeIconsStickToTheFrameAndTheOthersLeaveIt) {
  MinimapController& map = MakeMap({0, 0}, 200, 2);
  player_->GetTransform().SetPosition({0, 0, 0});
  LookAlong({0, 0, 1});
  const struct {
    const char* what;
    eng::Vec3 at;
    bool vanishes;
    eng::Vec2 shown;
  } cases[] = {
      {"far north, on the top edge", {0, 0, 1000}, false, {0, 150}},
      {"inside, where it is", {10, 0, 20}, false, {20, 40}},
      {"far east-north-east, on the right edge", {1000, 0, 500}, false, {150, 75}},
      {"far south-west, in the corner", {-500, 0, -500}, false, {-150, -150}},
      {"a vanishing one, off the frame", {0, 0, 1000}, true, {0, 2000}},
  };
  std::vector<MinimapIcon*> icons;
  for (const auto& c : cases) icons.push_back(&Icon(c.at, c.vanishes));
  Frames(2);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    eng::RectTransform& r = ImageOf(map, *icons[i]);
    ExpectNear(r.AnchoredPosition, cases[i].shown, 1e-3f);
    EXPECT_EQ(r.GetComponent<eng::Image>()->Maskable, cases[i].vanishes) << "cut by the frame exactly when it vanishes";
  }
  // The north marker sits on the edge towards north: up, then left once east is up.
  eng::RectTransform& north = eng::ui::CreateElement(map.img->GetGameObject(), "N");
  map.north = &north;
  Frames(1);
  ExpectNear(north.AnchoredPosition, {0, 150}, 1e-3f, "north up");
  LookAlong({1, 0, 0});
  Frames(2);
  ExpectNear(north.AnchoredPosition, {-150, 0}, 1e-2f, "looking east");
  EXPECT_EQ(MinimapController::Intersects({0, 0}, {1, 1}, {0, 1}, {1, 2}), eng::Vec2(0, 0)) << "parallel";
  EXPECT_EQ(MinimapController::Intersects({0, 0}, {1, 1}, {5, 0}, {5, 9}), eng::Vec2(0, 0)) << "apart";
  ExpectNear(MinimapController::Intersects({0, 0}, {4, 4}, {0, 2}, {4, 2}), {2, 2}, 1e-6f);
}

TEST_F(MinimapTest, IconsTurnWithTheirObjectAndThePlayersIsOnTop) {
  MinimapController& map = MakeMap({0, 0}, 200, 2);
  MinimapIcon& own = player_->AddComponent<MinimapIcon>();
  own.icon = "icon:player";
  own.willTrackRotation = true;
  MinimapIcon& car = Icon({5, 0, 5});
  car.willTrackRotation = true;
  MinimapIcon& fixed = Icon({-5, 0, 5});
  fixed.GetTransform().SetRotation(eng::Quat::Euler(0, 70, 0));
  Frames(1);
  car.GetTransform().SetRotation(eng::Quat::Euler(0, 90, 0));  // facing east
  LookAlong({0, 0, 1});
  Frames(2);
  EXPECT_NEAR(ImageOf(map, car).RotationZ(), -90, 1e-3f) << "an east-facing car points right";
  EXPECT_NEAR(ImageOf(map, fixed).RotationZ(), 0, 1e-3f) << "icons that do not track stay upright";
  LookAlong({1, 0, 0});  // the map turns by 90
  Frames(2);
  EXPECT_NEAR(ImageOf(map, car).RotationZ(), 0, 1e-3f) << "seen looking east, the car points up";
  eng::Transform& mine = ImageOf(map, own).GetTransform();
  EXPECT_EQ(mine.GetSiblingIndex(), mine.Parent()->ChildCount() - 1) << "the player's icon over the others";
  EXPECT_EQ(ImageOf(map, car).GetComponent<eng::Image>()->Sprite, "icon:car");
  car.icon = "icon:motorcycle";
  Frames(1);
  EXPECT_EQ(ImageOf(map, car).GetComponent<eng::Image>()->Sprite, "icon:motorcycle") << "the sprite is followed";
}

}  // namespace
}  // namespace game
