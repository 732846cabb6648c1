// The follow camera keeps its target in view from behind and above, eases after it instead
// of jumping, and jumps when told to.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "game/Misc/FollowCamera.h"

namespace game {
namespace {

// Runs a follow camera against a bare target object in 1/60 s steps and checks where the eye ends
// up and how the view turns. The constructor gives the camera its target and a distance of 4
// through SetData; each test then moves the target or feeds input, steps with Frames and reads
// Eye, Yaw or Pitch. The scope is declared after the runtime, so it is entered after the runtime
// exists and left before the runtime is destroyed. Poses set on the target show in the eye after a
// step, so every check follows a call to Frames.
class FollowCameraTest : public ::testing::Test {
 protected:
  FollowCameraTest() : scope_(rt_) {
    target_ = &rt_.CreateObject("Target");
    camera_ = &BuildFollowCamera(rt_);
    CameraBrainData data;
    data.target = &target_->GetTransform();
    data.distance = 4;
    camera_->SetData(data);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) rt_.Step(1.0f / 60);
  }
  eng::Vec3 Eye() const { return camera_->GetTransform().Position(); }

  eng::Runtime rt_;
  eng::Runtime::Scope scope_;
  eng::GameObject* target_ = nullptr;
  FollowCamera* camera_ = nullptr;
};

TEST_F(FollowCameraTest, SitsBehindAndAboveAndLooksAtTheTarget) {
  target_->GetTransform().SetPositionAndRotation({10, 1.5f, 10}, eng::Quat::Euler(0, 90, 0));  // facing +x
  Frames(2);
  // Yaw 90 faces +x, so "behind" is towards -x: 10 - 4 = 6, with z unchanged.
  const eng::Vec3 eye = Eye();
  EXPECT_NEAR(eye.x, 6, 0.05f) << "4 m behind a target that faces +x";
  EXPECT_NEAR(eye.z, 10, 0.05f);
  EXPECT_GT(eye.y, 1.5f + 1.0f);
  EXPECT_EQ(eng::Camera::MainOf(rt_), camera_->View());
  const eng::Vec3 toTarget = (eng::Vec3(10, 1.5f, 10) - eye).Normalized();
  EXPECT_GT(eng::Vec3::Dot(camera_->GetTransform().Forward(), toTarget), 0.999f);
}

TEST_F(FollowCameraTest, EasesAfterAMovingTargetAndJumpsWhenTold) {
  Frames(2);
  const eng::Vec3 before = Eye();
  target_->GetTransform().SetPosition({0, 0, 3});
  Frames(1);
  // The target moved 3 m, so a rigid follow would measure 3 here; the limit is half of that.
  const float firstFrame = eng::Vec3::Distance(Eye(), before);
  EXPECT_GT(firstFrame, 0.0f);
  EXPECT_LT(firstFrame, 1.5f) << "no jump";
  Frames(90);
  EXPECT_NEAR(Eye().z, 3 - 4, 0.05f) << "caught up after a moment";

  // Turning while walking away swings the view round behind it...
  const eng::Vec3 diagonal = eng::Vec3(1, 0, 1).Normalized() * 0.05f;
  // 180 steps of 0.05 m are 9 m in 3 s, long enough for the yaw to settle near the walking
  // direction.
  for (int i = 0; i < 180; ++i) {
    eng::Transform& t = target_->GetTransform();
    t.SetPositionAndRotation(t.Position() + diagonal, eng::Quat::Euler(0, 45, 0));
    Frames(1);
  }
  EXPECT_NEAR(camera_->Yaw(), 45, 5);
  // ...walking towards the camera does not spin it.
  for (int i = 0; i < 120; ++i) {
    // Heading 225 is exactly opposite to the view's 45, so a camera that swung behind the target
    // here would turn by 180 degrees.
    eng::Transform& t = target_->GetTransform();
    t.SetPositionAndRotation(t.Position() - diagonal, eng::Quat::Euler(0, 225, 0));
    Frames(1);
  }
  EXPECT_NEAR(camera_->Yaw(), 45, 5);

  // Starting from the current data keeps the target and distance and changes the transition flag
  // alone.
  CameraBrainData data = camera_->Data();
  data.DontDoTransition = true;
  target_->GetTransform().SetPositionAndRotation({100, 0, 100}, eng::Quat::Euler(0, 90, 0));
  camera_->SetData(data);
  Frames(1);
  EXPECT_LT(eng::Vec3::Distance(Eye(), {96, 1.8f, 100}), 0.1f) << "a transition-less change jumps";
}

TEST_F(FollowCameraTest, DraggingUpAndDownTiltsTheViewWithinItsLimits) {
  target_->GetTransform().SetPositionAndRotation({0, 0, 0}, eng::Quat::Euler(0, 0, 0));
  Frames(2);
  const float start = camera_->Pitch();
  // Tilting moves the eye along an arc of this radius, so its expected height is range *
  // sin(pitch).
  const float range = eng::Vec3::Distance(Eye(), {0, 0, 0});
  EXPECT_NEAR(start, eng::Rad2Deg(std::atan(camera_->HeightPerDistance)), 1e-3f);

  eng::InstallInput(rt_);
  eng::Input& input = eng::Input::Of(rt_);
  // Moving the mouse without the right button changes nothing.
  input.SetAxisOverride("Mouse Y", 1);
  Frames(10);
  EXPECT_FLOAT_EQ(camera_->Pitch(), start);

  input.PressMouseButton(eng::MouseButton::Right);
  Frames(2);
  EXPECT_LT(camera_->Pitch(), start) << "dragging up looks up: the eye goes down";
  // Two seconds of held drag run the pitch into its limit, where it must stop exactly.
  Frames(120);
  EXPECT_FLOAT_EQ(camera_->Pitch(), camera_->MinPitch);
  // Without the snap the eye would still be easing towards the limit when its height is compared.
  camera_->Snap();
  Frames(1);
  EXPECT_NEAR(Eye().y, range * std::sin(eng::Deg2Rad(camera_->MinPitch)), 0.05f) << "a little under the target";
  EXPECT_NEAR(eng::Vec3::Distance(Eye(), {0, 0, 0}), range, 0.05f) << "at the same range";

  input.SetAxisOverride("Mouse Y", -1);
  Frames(200);
  EXPECT_FLOAT_EQ(camera_->Pitch(), camera_->MaxPitch);
  camera_->Snap();
  Frames(1);
  EXPECT_NEAR(Eye().y, range * std::sin(eng::Deg2Rad(camera_->MaxPitch)), 0.05f) << "high above it";
  const eng::Vec3 toTarget = (eng::Vec3(0, 0, 0) - Eye()).Normalized();
  EXPECT_GT(eng::Vec3::Dot(camera_->GetTransform().Forward(), toTarget), 0.999f) << "still looking at it";
  input.ReleaseMouseButton(eng::MouseButton::Right);
  input.ClearAxisOverride("Mouse Y");
}

}  // namespace
}  // namespace game
