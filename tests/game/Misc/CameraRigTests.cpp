// The camera rig on its own: where it puts the camera behind what it follows, the wall
// probe, the eased transitions (and that none ever leaves the camera frozen), the chase view
// behind a vehicle, and the aim ray under the crosshair.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Layers.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"
#include "engine/ui/UiFactory.h"
#include "game/Combat/Hitbox.h"
#include "game/Misc/CameraRig.h"

namespace game {
namespace {

constexpr float kFrame = 1.0f / 60;

void ExpectNear(eng::Vec3 got, eng::Vec3 want, float tol, const char* what = "") {
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
  EXPECT_NEAR(got.z, want.z, tol) << what;
}

class CameraRigTest : public ::testing::Test {
 protected:
  CameraRigTest() : scope_(rt_) {
    rt_.AddSubsystem<eng::PhysicsWorld>();
    character_ = &Followed("Character", {0, 0, 0});
    rig_ = &BuildCameraRig(rt_);
    Follow(*character_, 4);
    Frames(2);
  }

  // A character-like object on the "Human" layer with its camera target 1.5 m up.
  eng::GameObject& Followed(const char* name, eng::Vec3 at, int layer = eng::Layers::kHuman) {
    eng::GameObject& root = rt_.CreateObject(name);
    root.SetLayer(layer);
    root.GetTransform().SetPosition(at);
    eng::GameObject& target = rt_.CreateObject("CameraTarget", &root.GetTransform());
    target.GetTransform().SetLocalPosition({0, 1.5f, 0});
    return root;
  }
  static eng::Transform& TargetOf(eng::GameObject& root) { return *root.GetTransform().Find("CameraTarget"); }
  void Follow(eng::GameObject& root, float distance, bool jump = false) {
    CameraBrainData d;
    d.target = &TargetOf(root);
    d.distance = distance;
    d.DontDoTransition = jump;
    rig_->SetData(d);
  }
  eng::GameObject& Box(eng::Vec3 at, eng::Vec3 size, int layer = 0, bool trigger = false) {
    eng::GameObject& go = rt_.CreateObject("Box");
    go.SetLayer(layer);
    go.GetTransform().SetPosition(at);
    auto& box = go.AddComponent<eng::BoxCollider>();
    box.SetSize(size);
    box.SetIsTrigger(trigger);
    return go;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) rt_.Step(kFrame);
  }
  eng::Vec3 Eye() const { return rig_->GetTransform().Position(); }
  // Where the camera stands with nothing in the way: behind the shoulder-offset pivot.
  eng::Vec3 Behind(eng::Vec3 target, eng::Vec2 rotation, float distance, eng::Vec3 offset = {0.5f, 0, 0}) const {
    const eng::Vec3 pivot = target + eng::Quat::Euler(0, rotation.y, 0) * offset;
    return pivot + eng::Quat::Euler(rotation.x, rotation.y, 0) * eng::Vec3::Back() * distance;
  }

  eng::Runtime rt_;
  eng::Runtime::Scope scope_;
  eng::GameObject* character_ = nullptr;
  CameraRig* rig_ = nullptr;
};

TEST_F(CameraRigTest, OrbitsBehindTheShoulderAndKeepsThePitchWithinLimits) {
  EXPECT_EQ(eng::Camera::MainOf(rt_), rig_->View());
  ExpectNear(Eye(), Behind({0, 1.5f, 0}, {0, 0}, 4), 1e-3f, "at rest: straight behind, at the shoulder");
  const struct {
    eng::Vec2 asked, kept;
  } cases[] = {
      {{30, 90}, {30, 90}},
      {{-20, -135}, {-20, -135}},
      {{80, 10}, {45, 10}},     // looking down no further than 45
      {{-90, 400}, {-45, 400}}, // nor up; the yaw is free
  };
  for (const auto& c : cases) {
    rig_->SetRotation(c.asked);
    EXPECT_EQ(rig_->Rotation(), c.kept);
    Frames(2);  // the shoulder follows the view's heading of the frame before
    ExpectNear(Eye(), Behind({0, 1.5f, 0}, c.kept, 4), 1e-3f, "behind");
    const eng::Vec3 forward = eng::Quat::Euler(c.kept.x, c.kept.y, 0) * eng::Vec3::Forward();
    EXPECT_GT(eng::Vec3::Dot(rig_->GetTransform().Forward(), forward), 0.9999f);
  }
  // Moving on, the camera moves with it in the same frame.
  rig_->SetRotation({0, 0});
  Frames(2);
  character_->GetTransform().SetPosition({3, 0, 7});
  Frames(1);
  ExpectNear(Eye(), Behind({3, 1.5f, 7}, {0, 0}, 4), 1e-3f, "moved");
  EXPECT_FLOAT_EQ(CameraBrain::Damp(2, 10, 1, 0.25f), 4);
  EXPECT_FLOAT_EQ(CameraBrain::Damp(2, 10, 8, 0.25f), 10) << "never overshoots";
}

TEST_F(CameraRigTest, AWallBetweenTargetAndCameraPullsTheCameraInFrontOfIt) {
  // The camera would stand at z = -4, x = 0.5; a wall's face at z = -2.
  const eng::Vec3 pivot{0.5f, 1.5f, 0};
  const struct {
    const char* what;
    int layer;
    bool trigger;
    bool pulls;
  } cases[] = {
      {"a building", eng::Layers::kDefault, false, true},
      {"a transparent effect's collider", eng::Layers::kTransparentFX, false, true},
      {"an 'ignore raycast' collider", eng::Layers::kIgnoreRaycast, false, true},
      {"a trigger volume", eng::Layers::kDefault, true, false},
      {"another character", eng::Layers::kHuman, false, false},
      {"a vehicle", eng::Layers::kVehicle, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    eng::GameObject& wall = Box({0, 1.5f, -2.5f}, {6, 6, 1}, c.layer, c.trigger);
    Frames(1);
    if (c.pulls) {
      ExpectNear(Eye(), {pivot.x, pivot.y, -2 + CameraRig::kWallGap}, 1e-3f, "0.07 in front of the wall's face");
    } else {
      ExpectNear(Eye(), Behind({0, 1.5f, 0}, {0, 0}, 4), 1e-3f, "not a wall");
    }
    rt_.Destroy(&wall);
    Frames(1);
  }
  // Looking down at a slant, the camera still stops at the face, along its normal.
  rig_->SetRotation({30, 0});
  Frames(2);
  eng::GameObject& wall = Box({0, 1.5f, -3}, {6, 6, 1});
  Frames(1);
  EXPECT_NEAR(Eye().z, -2.5f + CameraRig::kWallGap, 1e-3f);
  rt_.Destroy(&wall);

  // Something on the followed thing's own layer (here: a box of the default layer while the
  // camera follows an object on it) is not a wall.
  eng::GameObject& crate = Followed("Crate", {20, 0, 0}, eng::Layers::kDefault);
  Follow(crate, 4, true);
  rig_->SetRotation({0, 0});
  Frames(2);
  Box({20, 1.5f, -2.5f}, {6, 6, 1}, eng::Layers::kDefault);
  Frames(1);
  ExpectNear(Eye(), Behind({20, 1.5f, 0}, {0, 0}, 4), 1e-3f, "its own layer");
}

TEST_F(CameraRigTest, NewTargetsAreEasedToOverOneSecondUnlessTheCameraMustJump) {
  eng::GameObject& car = Followed("Car", {10, 0, 0}, eng::Layers::kVehicle);
  const struct {
    const char* what;
    std::function<void()> before;
    bool jump, firstPerson;
    bool eases;
  } cases[] = {
      {"a new target", [] {}, false, false, true},
      {"told to jump (ragdoll, death)", [] {}, true, false, false},
      {"in first person", [] {}, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Follow(*character_, 4, true);
    rig_->SetFirstPerson(c.firstPerson);
    Frames(2);
    Follow(car, 6, c.jump);
    EXPECT_EQ(rig_->transitining, c.eases);
    if (!c.eases) {
      EXPECT_EQ(rig_->Data().target.Get(), &TargetOf(car));
      rig_->SetFirstPerson(false);
      continue;
    }
    EXPECT_EQ(rig_->Data().target.Get(), &TargetOf(*character_)) << "the old target until it arrives";
    EXPECT_EQ(rig_->TransitionTarget(), &TargetOf(car));
    Frames(30);  // half a second
    EXPECT_TRUE(rig_->transitining);
    EXPECT_NEAR(rig_->Pivot()->Position().x, 5.5f, 0.05f) << "half way from 0.5 to 10.5";
    EXPECT_NEAR(rig_->Data().distance, 5, 0.05f);
    Frames(31);
    EXPECT_FALSE(rig_->transitining);
    EXPECT_EQ(rig_->Data().target.Get(), &TargetOf(car));
    EXPECT_FLOAT_EQ(rig_->Data().distance, 6);
    Frames(1);
    ExpectNear(Eye(), Behind({10, 1.5f, 0}, {0, 0}, 6), 1e-3f, "arrived");
  }
  // With nothing followed yet, the first data is taken at once.
  CameraRig& fresh = BuildCameraRig(rt_);
  CameraBrainData d;
  d.target = &TargetOf(car);
  d.distance = 3;
  fresh.SetData(d);
  EXPECT_FALSE(fresh.transitining);
  EXPECT_EQ(fresh.Data().target.Get(), &TargetOf(car));
}

// A transition cut short in any way must not leave the camera believing one still runs
// (it would never place the pivot again).
TEST_F(CameraRigTest, ATransitionCutShortNeverFreezesTheCamera) {
  eng::GameObject& car = Followed("Car", {10, 0, 0}, eng::Layers::kVehicle);
  eng::GameObject& bike = Followed("Bike", {0, 0, 10}, eng::Layers::kVehicle);

  // New data half way: it eases on from where the pivot is, and arrives.
  Follow(car, 6);
  Frames(30);
  const eng::Vec3 halfWay = rig_->Pivot()->Position();
  Follow(bike, 5);
  EXPECT_TRUE(rig_->transitining);
  Frames(1);
  EXPECT_LT(eng::Vec3::Distance(rig_->Pivot()->Position(), halfWay), 0.5f) << "no jump";
  Frames(61);
  EXPECT_FALSE(rig_->transitining);
  bike.GetTransform().SetPosition({4, 0, 12});
  Frames(1);
  ExpectNear(Eye(), Behind({4, 1.5f, 12}, {0, 0}, 5), 1e-3f, "follows the bike");

  // The target it eases to is destroyed: the transition ends with it.
  Follow(car, 6);
  Frames(10);
  rt_.Destroy(&car);
  Frames(2);
  EXPECT_FALSE(rig_->transitining);
  Follow(*character_, 4);  // nothing is followed now: taken at once
  EXPECT_FALSE(rig_->transitining);
  Frames(1);
  ExpectNear(Eye(), Behind({0, 1.5f, 0}, {0, 0}, 4), 1e-3f, "follows the character again");

  // The camera is switched off half way (the clothing shop does): it arrives at once and
  // follows when switched on again.
  Follow(bike, 5);
  Frames(10);
  rig_->SetEnabled(false);
  EXPECT_FALSE(rig_->transitining);
  EXPECT_EQ(rig_->Data().target.Get(), &TargetOf(bike));
  rig_->SetEnabled(true);
  bike.GetTransform().SetPosition({-6, 0, 3});
  Frames(2);
  ExpectNear(Eye(), Behind({-6, 1.5f, 3}, {0, 0}, 5), 1e-3f, "follows after being switched on");
}

TEST_F(CameraRigTest, ShoulderAndDistanceOffsetsEase) {
  rig_->SetOffset({0, 0, 0});
  Frames(15);  // a quarter second of half a second
  EXPECT_NEAR(rig_->offset.x, 0.25f, 0.02f);
  Frames(16);
  EXPECT_EQ(rig_->offset, eng::Vec3(0, 0, 0));

  rig_->SetDistanceOffset(-1);
  Frames(30);
  EXPECT_NEAR(rig_->DistanceOffset(), -0.5f, 0.02f);
  rig_->SetDistanceOffset(-1);  // what it is easing to: nothing restarts
  Frames(31);
  EXPECT_FLOAT_EQ(rig_->DistanceOffset(), -1);
  Frames(1);
  ExpectNear(Eye(), Behind({0, 1.5f, 0}, {0, 0}, 3, {}), 1e-3f, "4 - 1 behind the target itself");
  rig_->SetDistanceOffset(-1);  // what it has: nothing at all
  Frames(1);
  EXPECT_FLOAT_EQ(rig_->DistanceOffset(), -1);
}

TEST_F(CameraRigTest, TheChaseViewTakesOverBehindAVehicleThreeSecondsAfterTheLastDrag) {
  rig_->SetOffset({});
  rig_->OnMotorcycle = true;
  rig_->rotationOnMotorcycle = eng::Quat::Euler(15, 90, 0);
  Frames(40);
  EXPECT_TRUE(rig_->temp);
  ExpectNear(Eye(), Behind({0, 1.5f, 0}, {15, 90}, 4, {}), 1e-3f, "chase rotation");

  // A drag turns the view free, from where the chase left it, for 3 s.
  rig_->SetRotation({0, 0});
  rig_->movedRecently = CameraBrain::kMovedRecentlySeconds;
  Frames(1);
  EXPECT_FALSE(rig_->temp);
  EXPECT_NEAR(rig_->Rotation().y, 90, 1e-3f) << "dragging goes on from the chase's heading";
  EXPECT_NEAR(rig_->Rotation().x, 0, 1e-3f);
  // The vehicle screen keeps easing the chase rotation; it waits while the player drags.
  rig_->ChaseToward(15, 180);
  EXPECT_TRUE(rig_->rotationOnMotorcycle == eng::Quat::Euler(15, 90, 0)) << "no chase while moved recently";
  Frames(170);
  EXPECT_FALSE(rig_->temp) << "2.9 s after the drag";
  Frames(10);
  EXPECT_EQ(rig_->movedRecently, 0);
  EXPECT_TRUE(rig_->temp) << "3 s after the drag";
  for (int i = 0; i < 300; ++i) {
    rig_->ChaseToward(15, 180);
    Frames(1);
  }
  EXPECT_LT(eng::Quat::Angle(rig_->GetTransform().Rotation(), eng::Quat::Euler(15, 180, 0)), 0.5f)
      << "eased round behind the vehicle";
  rig_->OnMotorcycle = false;
  Frames(1);
  EXPECT_FALSE(rig_->temp);
  EXPECT_NEAR(rig_->Rotation().y, 180, 0.5f) << "the screen closed: free from where the chase was";
}

TEST_F(CameraRigTest, TheAimRayFindsWhatIsUnderTheCrosshair) {
  eng::Image& crosshair = eng::ui::CreateImage(eng::ui::CreateCanvas(rt_, "HUD").GetGameObject(), "Mira");
  rig_->crosshair = &crosshair;
  rig_->SetOffset({});
  Frames(40);
  auto screenCentreHit = [&](eng::Vec3& point) {
    const eng::Camera& cam = *rig_->View();
    const eng::Ray ray = cam.ScreenPointToRay({cam.PixelWidth() * 0.5f, cam.PixelHeight() * 0.5f});
    eng::RaycastHit hit;
    const bool any = eng::PhysicsWorld::Of(rt_)->Raycast(ray.Origin, ray.Direction, hit, 1000);
    point = hit.Point;
    return any;
  };

  // Nothing ahead: 150 m along the view from the camera.
  Frames(1);
  EXPECT_FALSE(CameraBrain::Aim().Hit);
  ExpectNear(CameraBrain::LookingAtPoint(), Eye() + eng::Vec3(0, 0, 150), 1e-3f, "nothing ahead");
  EXPECT_EQ(CameraBrain::LookingAtHitbox().Get(), nullptr);

  // A wall ahead: the point under the crosshair, white.
  Box({0, 1.5f, 20}, {10, 10, 1});
  Frames(2);
  eng::Vec3 under;
  ASSERT_TRUE(screenCentreHit(under));
  EXPECT_TRUE(CameraBrain::Aim().Hit);
  ExpectNear(CameraBrain::LookingAtPoint(), under, 1e-3f, "the wall under the crosshair");
  EXPECT_EQ(crosshair.Color, eng::Rgba(1, 1, 1, 1));
  EXPECT_EQ(CameraBrain::Aim().PhysicsStep, rt_.Time().PhysicsStepCount());

  // Characters' and vehicles' bodies and trigger volumes do not stop it; a hitbox does.
  Box({0, 1.5f, 10}, {2, 2, 0.5f}, eng::Layers::kHuman);
  Box({0, 1.5f, 12}, {2, 2, 0.5f}, eng::Layers::kVehicle);
  Box({0, 1.5f, 14}, {2, 2, 0.5f}, eng::Layers::kDefault, true);
  Frames(2);
  EXPECT_NEAR(CameraBrain::LookingAtPoint().z, 19.5f, 1e-3f);
  eng::GameObject& body = Box({0, 1.5f, 16}, {1, 1, 0.5f}, eng::Layers::kHitbox);
  Hitbox& hitbox = body.AddComponent<Hitbox>();
  Frames(2);
  EXPECT_EQ(CameraBrain::LookingAtHitbox().Get(), &hitbox);
  EXPECT_EQ(CameraBrain::Aim().Hitbox.Get(), &hitbox);
  EXPECT_NEAR(CameraBrain::LookingAtPoint().z, 15.75f, 1e-3f);
  EXPECT_EQ(crosshair.Color, eng::Rgba(1, 0, 0, 1)) << "red over a hitbox";

  // It starts 0.75 m ahead of the pivot: what is right at the pivot is not in the way.
  rt_.Destroy(&body);
  Box({0.5f, 1.5f, 0.3f}, {0.4f, 0.4f, 0.4f});
  Frames(2);
  EXPECT_NEAR(CameraBrain::LookingAtPoint().z, 19.5f, 1e-3f);
  ExpectNear(CameraBrain::Aim().Origin, rig_->Pivot()->Position() + eng::Vec3(0, 0, 0.75f), 1e-4f, "origin");
}

}  // namespace
}  // namespace game
