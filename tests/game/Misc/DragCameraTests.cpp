// Turning the view by dragging over the screen (touches and the mouse, through the input
// and UI models as the front end feeds them), one pointer at a time, the right-button click
// that is not a drag, and letting go when the region is switched off; and dragging a screen
// element out of its panel and back.
#include <gtest/gtest.h>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/device/Device.h"
#include "engine/input/Input.h"
#include "engine/ui/UiFactory.h"
#include "engine/ui/UiWorld.h"
#include "game/Misc/CameraRig.h"
#include "game/Misc/DragCamera.h"
#include "game/Misc/DraggableObject.h"

namespace game {
namespace {

class DragTest : public ::testing::Test {
 protected:
  DragTest() : scope_(rt_) {
    eng::Device::Options o;
    o.inMemorySettings = true;
    rt_.AddSubsystem<eng::Device>(o).Settings().SetFloat("sens", 0.2f);
    eng::InstallUi(rt_);
    eng::UiWorld::Of(rt_).SetScreenSize({1000, 500});
    canvas_ = &eng::ui::CreateCanvas(rt_, "HUD").GetGameObject();
    camera_ = &BuildCameraRig(rt_);
    left_ = &Region("Left", {0, 0}, {0.5f, 1});
    right_ = &Region("Right", {0.5f, 0}, {1, 1});
    left_->OnSecondaryClick.Add([this] { ++clicks_; });
    Frame();
  }
  void TearDown() override { rt_.Destroy(canvas_); }

  DragCamera& Region(const char* name, eng::Vec2 min, eng::Vec2 max) {
    eng::Image& img = eng::ui::CreateImage(*canvas_, name, eng::Rgba::Clear());
    eng::RectOf(img.GetGameObject()).SetAnchors(min, max);
    eng::RectOf(img.GetGameObject()).SizeDelta = {0, 0};
    return img.GetGameObject().AddComponent<DragCamera>();
  }
  void Frame() { rt_.Step(1.0f / 60); }
  eng::Input& In() { return eng::Input::Of(rt_); }
  // A finger drawn from `from` by `by` in `steps` frames.
  void FingerDrag(int finger, eng::Vec2 from, eng::Vec2 by, int steps, bool lift = true) {
    In().TouchBegin(finger, from);
    Frame();
    for (int i = 1; i <= steps; ++i) {
      In().TouchMove(finger, from + by * (static_cast<float>(i) / steps));
      Frame();
    }
    if (!lift) return;
    In().TouchEnd(finger, from + by);
    Frame();
  }
  void MouseDrag(eng::MouseButton b, eng::Vec2 from, eng::Vec2 by, int steps) {
    In().MoveMouse(from);
    Frame();
    In().PressMouseButton(b);
    Frame();
    for (int i = 1; i <= steps; ++i) {
      In().MoveMouse(from + by * (static_cast<float>(i) / steps));
      Frame();
    }
    In().ReleaseMouseButton(b);
    Frame();
  }

  eng::Runtime rt_;
  eng::Runtime::Scope scope_;
  eng::GameObject* canvas_ = nullptr;
  CameraRig* camera_ = nullptr;
  DragCamera* left_ = nullptr;
  DragCamera* right_ = nullptr;
  int clicks_ = 0;
};

TEST_F(DragTest, DraggingTurnsTheViewBySensitivityDegreesPerPixel) {
  EXPECT_FLOAT_EQ(left_->Sensitivity(), 0.2f);
  const struct {
    const char* what;
    eng::Vec2 by;
    eng::Vec2 turn;  // pitch, yaw
  } cases[] = {
      {"up 100 px: 20 degrees up", {0, 100}, {-20, 0}},
      {"right 50 px: 10 degrees right", {50, 0}, {0, 10}},
      {"down and left", {-30, -60}, {12, -6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    camera_->SetRotation({0, 0});
    camera_->movedRecently = 0;
    FingerDrag(0, {200, 200}, c.by, 5);
    EXPECT_NEAR(camera_->Rotation().x, c.turn.x, 1e-3f);
    EXPECT_NEAR(camera_->Rotation().y, c.turn.y, 1e-3f);
    EXPECT_GT(camera_->movedRecently, 2.9f) << "the chase waits 3 s from the last drag";
    EXPECT_EQ(DragCamera::id(), -1) << "let go";
  }
  // However far the drag, the pitch stays within 45 degrees.
  camera_->SetRotation({0, 0});
  FingerDrag(0, {200, 100}, {0, 400}, 8);
  EXPECT_FLOAT_EQ(camera_->Rotation().x, -45);
  // A mouse drag turns it the same way.
  camera_->SetRotation({0, 0});
  MouseDrag(eng::MouseButton::Right, {300, 300}, {100, 0}, 4);
  EXPECT_NEAR(camera_->Rotation().y, 20, 1e-3f);
  EXPECT_EQ(clicks_, 0) << "a drag is no click";
}

TEST_F(DragTest, OnePointerAtATimeAndNoneHeldByASwitchedOffRegion) {
  camera_->SetRotation({0, 0});
  FingerDrag(0, {200, 200}, {20, 0}, 2, false);
  EXPECT_EQ(DragCamera::id(), 0);
  EXPECT_TRUE(left_->pressed);
  // A second finger on the other region does not turn the view.
  FingerDrag(1, {700, 200}, {0, 100}, 4);
  EXPECT_FALSE(right_->pressed);
  EXPECT_EQ(DragCamera::id(), 0);
  EXPECT_NEAR(camera_->Rotation().x, 0, 1e-3f);
  EXPECT_NEAR(camera_->Rotation().y, 4, 1e-3f);

  // The region goes away under the finger (a vehicle screen opens): the finger is let go...
  left_->GetGameObject().SetActive(false);
  EXPECT_EQ(DragCamera::id(), -1);
  EXPECT_FALSE(left_->pressed);
  In().TouchEnd(0, {220, 200});
  Frame();
  // ...and the next drag, anywhere, works.
  FingerDrag(2, {700, 200}, {0, 50}, 3);
  EXPECT_NEAR(camera_->Rotation().x, -10, 1e-3f);
}

TEST_F(DragTest, ARightClickWithoutDraggingIsAClickAndTurnsNothing) {
  camera_->SetRotation({5, 5});
  MouseDrag(eng::MouseButton::Right, {300, 300}, {4, 3}, 2);  // a hand's tremble, under the threshold
  EXPECT_EQ(clicks_, 1);
  EXPECT_EQ(camera_->Rotation(), eng::Vec2(5, 5));
  // Left clicks and taps are not the right button's click.
  MouseDrag(eng::MouseButton::Left, {300, 300}, {0, 0}, 1);
  FingerDrag(0, {200, 200}, {0, 0}, 1);
  EXPECT_EQ(clicks_, 1);
  // Once past the threshold the whole movement counts.
  MouseDrag(eng::MouseButton::Right, {300, 300}, {0, 12}, 3);
  EXPECT_EQ(clicks_, 1);
  EXPECT_NEAR(camera_->Rotation().x, 5 - 12 * 0.2f, 1e-3f);
}

TEST_F(DragTest, ADraggedElementLeavesItsPanelAndGoesBackWhereItWasDropped) {
  eng::RectTransform& window = eng::ui::CreateElement(*canvas_, "Window");
  window.Stretch();
  eng::RectTransform& panel = eng::ui::CreateElement(window.GetGameObject(), "Panel");
  panel.Place({0, 0}, {0, 0}, {100, 100}, {300, 300});
  eng::ui::CreateImage(panel.GetGameObject(), "Before");
  eng::Image& item = eng::ui::CreateImage(panel.GetGameObject(), "Item");
  eng::RectOf(item.GetGameObject()).Place({0, 0}, {0.5f, 0.5f}, {50, 50}, {40, 40});
  eng::ui::CreateImage(panel.GetGameObject(), "After");
  auto& drag = item.GetGameObject().AddComponent<DraggableObject>();
  eng::UiWorld& ui = eng::UiWorld::Of(rt_);
  ui.UpdateLayout();

  ui.PointerDown(0, {150, 150});
  EXPECT_TRUE(drag.isDragging);
  EXPECT_EQ(item.GetTransform().Parent(), &canvas_->GetTransform()) << "under the panel's grandparent";
  EXPECT_EQ(item.GetTransform().GetSiblingIndex(), canvas_->GetTransform().ChildCount() - 1) << "drawn last";
  ui.PointerMove(0, {400, 300});
  ui.UpdateLayout();
  EXPECT_EQ(eng::RectOf(item.GetGameObject()).ScreenPosition(), eng::Vec2(400, 300)) << "follows the finger";
  ui.PointerUp(0, {400, 300});
  EXPECT_FALSE(drag.isDragging);
  EXPECT_EQ(item.GetTransform().Parent(), &panel.GetTransform());
  EXPECT_EQ(item.GetTransform().GetSiblingIndex(), 1) << "at its place among its siblings";
  ui.UpdateLayout();
  EXPECT_EQ(eng::RectOf(item.GetGameObject()).ScreenPosition(), eng::Vec2(400, 300)) << "where it was let go";
}

}  // namespace
}  // namespace game
