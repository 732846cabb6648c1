// The colour picker, world-space canvases, and mouse buttons as separate pointers.
#include <vector>

#include "UiFixture.h"
#include "engine/input/Input.h"

using namespace eng;
using eng::testing::UiFixture;

namespace {

// Drives widgets either by direct pointer calls on the UI world or through the input model and
// runtime steps, then checks widget state, layout and event counts. Canvas units equal pixels on
// the fixture's screen, so positions are plain screen coordinates. Tests that read layout results
// call UpdateLayout after changing elements or the projection. The last test builds two runtimes
// of its own to show that they share neither UI nor input.
class Misc : public UiFixture {};

}  // namespace

TEST_F(Misc, ColorPickerNotifiesOnceAndKeepsHueThroughGrey) {
  ColorPicker& p = At(ui::CreateColorPicker(Root(), "Paint"), {500, 250}, {400, 200});
  std::vector<Rgba> seen;
  p.OnValueChanged.Add([&seen](Rgba c) { seen.push_back(c); });
  p.SetColorWithoutNotify({1, 0, 0, 1});
  EXPECT_TRUE(seen.empty());
  p.SetColor({0, 0, 1, 0.5f});
  p.SetColor({0, 0, 1, 0.5f});  // unchanged: no event
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NEAR(p.Hue(), 2.0f / 3.0f, 1e-4f);
  // Blue's hue is 240 of 360 degrees, hence 2/3. Grey RGB cannot carry it, so the picker has to
  // hold the hue apart from the colour; the pick below relies on this to give blue again.
  p.SetColor({0.5f, 0.5f, 0.5f, 0.5f});  // grey has no hue of its own
  EXPECT_NEAR(p.Hue(), 2.0f / 3.0f, 1e-4f);
  EXPECT_EQ(p.Saturation(), 0.0f);

  // Picking in the square sets saturation (right) and value (up); alpha is kept.
  world_.UpdateLayout();
  const UiRect sv = p.SvArea();  // own space: x from -200
  // The picker spans x 300 to 700 and y 150 to 350, so this is the square's right edge, a quarter
  // of the way up: (200 - 150) / 200 = 0.25.
  const Vec2 target{300 + sv.width * 1.0f, 150 + 200 * 0.25f};
  world_.PointerDown(0, target);
  EXPECT_NEAR(p.Saturation(), 1.0f, 1e-4f);
  EXPECT_NEAR(p.Value(), 0.25f, 1e-4f);
  EXPECT_NEAR(p.Color().b, 0.25f, 1e-4f);
  EXPECT_EQ(p.Color().a, 0.5f);
  // Dragging up the hue bar changes the hue only.
  world_.PointerUp(0, target);
  world_.PointerDown(0, {695, 150 + 200 * 0.5f});
  EXPECT_NEAR(p.Hue(), 0.5f, 1e-4f);
  EXPECT_NEAR(p.Value(), 0.25f, 1e-4f);
  world_.PointerUp(0, {695, 250});
}

TEST_F(Misc, WorldCanvasesNeedAProjectionAndLieBehindScreenCanvases) {
  Canvas& bubble = ui::CreateWorldCanvas(rt_, "Bubble", {200, 100}, 100);
  bubble.GetTransform().SetPosition({1, 0.5f, 0});
  Image& img = ui::CreateImage(bubble.GetGameObject(), "Back");
  RectOf(img.GetGameObject()).SizeDelta = {100, 50};
  world_.UpdateLayout();
  EXPECT_FALSE(RectOf(img.GetGameObject()).Layout().onScreen);
  EXPECT_EQ(world_.Raycast({600, 300}), nullptr);

  // 100 pixels per metre, the world origin at the screen centre.
  world_.SetWorldToScreen([](Vec3 w, Vec2& s) {
    s = {500 + w.x * 100, 250 + w.y * 100};
    return true;
  });
  world_.UpdateLayout();
  const UiLayout& L = RectOf(img.GetGameObject()).Layout();
  ASSERT_TRUE(L.onScreen);
  // The canvas position (1, 0.5) projects to (600, 300). The image's 100 x 50 units cover 100 x 50
  // pixels, so its lower corner lies half that back, at (550, 275).
  EXPECT_NEAR(L.screenBounds.x, 550, 1e-3f);
  EXPECT_NEAR(L.screenBounds.y, 275, 1e-3f);
  EXPECT_NEAR(L.screenBounds.width, 100, 1e-3f);
  EXPECT_NEAR(L.screenBounds.height, 50, 1e-3f);
  EXPECT_EQ(world_.Raycast({600, 300}), &img.GetGameObject());

  // Shares its centre with the bubble's image, so the raycast has to choose: the screen canvas
  // wins, in line with being drawn later.
  Image& hud = At(ui::CreateImage(Root(), "Hud"), {600, 300}, {20, 20});
  world_.UpdateLayout();
  EXPECT_EQ(world_.Raycast({600, 300}), &hud.GetGameObject());
  const auto& list = world_.DrawList();
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.front().canvas, &bubble) << "world canvases are drawn first";
}

TEST_F(Misc, MouseButtonsAreSeparatePointersAndOnlyTheLeftClicks) {
  InstallUi(rt_);
  int clicks = 0;
  Button& b = At(ui::CreateButton(Root(), "Ok", "OK"), {500, 250}, {200, 80});
  b.OnClick.Add([&clicks] { ++clicks; });
  Input& in = Input::Of(rt_);
  in.MoveMouse({500, 250});
  // Press and release both fall within one step. Hover is still reported on the left pointer,
  // which follows the mouse with no button held.
  in.PressMouseButton(MouseButton::Right);
  in.ReleaseMouseButton(MouseButton::Right);
  rt_.Step(0.02f);
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(b.IsHovered());
  EXPECT_TRUE(world_.IsPointerOverUi(kMouseLeftPointerId));

  in.PressMouseButton(MouseButton::Left);
  rt_.Step(0.02f);
  ASSERT_NE(world_.FindPointer(kMouseLeftPointerId), nullptr);
  EXPECT_TRUE(world_.FindPointer(kMouseLeftPointerId)->pressed);
  EXPECT_EQ(b.State(), SelectionState::Pressed);
  // The release comes before the move, so the click counts although the step ends with the mouse
  // outside the button's x range of 400 to 600.
  in.ReleaseMouseButton(MouseButton::Left);
  in.MoveMouse({900, 450});
  rt_.Step(0.02f);
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(b.IsHovered());
  EXPECT_FALSE(world_.IsPointerOverUi(kMouseLeftPointerId));
}

TEST(UiRuntimes, EachRuntimeHasItsOwnUiAndInput) {
  Runtime a, b;
  int clicksA = 0, clicksB = 0;
  for (auto [rt, clicks] : {std::pair{&a, &clicksA}, std::pair{&b, &clicksB}}) {
    Runtime::Scope scope(*rt);
    InstallUi(*rt);
    UiWorld::Of(*rt).SetScreenSize({400, 400});
    Canvas& c = ui::CreateCanvas(*rt, "HUD");
    Button& btn = ui::CreateButton(c.GetGameObject(), "Ok", "OK");
    int* n = clicks;
    btn.OnClick.Add([n] { ++*n; });
  }
  // The middle of both 400 x 400 screens, but only b is touched; stepping a as well would expose a
  // shared input queue.
  Input::Of(b).TouchBegin(0, {200, 200});
  Input::Of(b).TouchEnd(0, {200, 200});
  a.Step(0.02f);
  b.Step(0.02f);
  EXPECT_EQ(clicksA, 0);
  EXPECT_EQ(clicksB, 1);
  EXPECT_NE(&UiWorld::Of(a), &UiWorld::Of(b));
}
