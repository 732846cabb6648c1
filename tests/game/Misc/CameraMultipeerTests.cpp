// The camera rig on a client whose character walks, drives, rides, sits as a passenger,
// ragdolls and dies in a room: what the human states tell it to follow, how it gets there,
// and first person in the head (clothing hidden, the sway of the vehicle's changes of speed).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine/anim/Animator.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/ui/UiFactory.h"
#include "engine/ui/UiWorld.h"
#include "game/Entities/Human/PlayerMovementCanvas.h"
#include "game/Misc/CameraHud.h"
#include "game/Misc/DragCamera.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Rig/RiggingController.h"
#include "game/Misc/CameraRig.h"
#include "game/GarageSystem/VehicleHolder.h"
#include "game/Vehicles/Vehicle/Car/Car.h"
#include "game/Vehicles/Vehicle/Car/CarDrivingControls.h"
#include "game/Misc/CameraConfig.h"
#include "engine/net/NetworkObject.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStateMachine.h"
#include "tests/game/support/CharacterRoom.h"

namespace game::test {
namespace {

class CameraInRoom : public CharacterRoom {
 protected:
  void Begin(const std::string& templ = "Character") {
    StartRoom(2);
    On(Owner(), [&] { rig = &BuildCameraRig(*Owner().rt); });
    car = SpawnVehicle("TestCar", {7, 0, 0});
    bike = SpawnVehicle("TestMotorcycle", {-7, 0, 0});
    id = SpawnWalker(1, {0, 0, 0}, templ);
    ASSERT_TRUE(WaitReady(id));
    StepSeconds(1.2f);
  }
  Peer& Owner() { return Client(1); }
  bool Everywhere(HumanStates s) {
    for (auto& p : peers_)
      if (State(*p, id) != s || LocalState(*p, id) != static_cast<int>(s)) return false;
    return true;
  }
  bool WaitEverywhere(HumanStates s, int frames = 600) { return StepUntil([&] { return Everywhere(s); }, frames); }
  void SitDown(std::uint64_t vehicle, int index) {
    // Beside it first: the seat takes nobody from afar.
    On(Owner(), [&] { T(Owner(), id).SetPosition(T(Owner(), vehicle).Position() + eng::Vec3(2, 0, -1)); });
    Step(4);
    Claim(vehicle, index, id);
    ASSERT_TRUE(WaitEverywhere(HumanStates::EnteringVehicle));
    for (auto& p : peers_) On(*p, [&] { Anim(*p, id)->Play("Sitting", 0, 0); });
    ASSERT_TRUE(WaitEverywhere(HumanStates::OnVehicle, 300));
  }
  void StandUp(std::uint64_t vehicle, int index) {
    LeaveSeat(vehicle, index, id);
    ASSERT_TRUE(WaitEverywhere(HumanStates::Default));
  }
  eng::Transform* OwnTarget() { return E(Owner(), id)->CameraConfig()->cameraOptions.target.Get(); }
  eng::Transform* TargetOf(std::uint64_t vehicle) {
    return Owner().Find<TestVehicle>(vehicle)->GetComponent<CameraConfig>()->cameraOptions.target.Get();
  }
  eng::Vec3 Eye() { return rig->GetTransform().Position(); }
  eng::Vec3 Behind(const eng::Transform& target, float distance) {
    const eng::Vec2 r = rig->Rotation();
    const eng::Vec3 pivot = target.Position() + eng::Quat::Euler(0, r.y, 0) * rig->offset;
    return pivot + eng::Quat::Euler(r.x, r.y, 0) * eng::Vec3::Back() * distance;
  }

  // A catalogue car parked at `at`, the host's.
  std::uint64_t SpawnCatalogueCar(const char* name, eng::Vec3 at) {
    std::uint64_t out = 0;
    On(Host(), [&] {
      const VehicleReference& entry = VehicleHolder::Instance()->GetVehicleByName(name);
      eng::GameObject* go = Host().rt->Instantiate(entry.vehicle, at + eng::Vec3{0, 0.05f, 0}, eng::Quat());
      ASSERT_NE(go, nullptr);
      eng::NetworkObject* no = go->GetComponent<eng::NetworkObject>();
      ASSERT_TRUE(no->SpawnWithOwnership(eng::kServerClientId, false));
      // Placed as the spawn manager places it (which fills its tank).
      go->GetComponent<Car>()->SetPositionAndRotationFor(eng::kServerClientId, at + eng::Vec3{0, 0.05f, 0}, eng::Quat(),
                                                         kFreeVehiclePersonalId);
      out = no->NetworkObjectId();
    });
    StepSeconds(0.6f);  // on every peer and settled on its wheels
    return out;
  }

  CameraRig* rig = nullptr;
  std::uint64_t id = 0, car = 0, bike = 0;
};

// With the catalogue's cars too: real seats, a simulated body.
class CameraWithCars : public CameraInRoom {
 protected:
  void SetUp() override {
    CameraInRoom::SetUp();
    auto prepare = onPeerCreated;
    onPeerCreated = [prepare](Peer& p) {
      prepare(p);
      eng::Runtime::Scope scope(*p.rt);
      RegisterVehicleTemplates(*p.rt);
    };
  }
};

TEST_F(CameraInRoom, FollowsWhatTheCharactersStateSays) {
  Begin();
  const struct {
    const char* what;
    std::function<void()> reach;
    std::function<eng::Transform*()> target;
    float distance;
    bool eases;
  } cases[] = {
      {"on foot", [] {}, [&] { return OwnTarget(); }, 3.5f, false},
      {"driving the car", [&] { SitDown(car, 0); }, [&] { return TargetOf(car); }, 6, true},
      {"out again", [&] { StandUp(car, 0); }, [&] { return OwnTarget(); }, 3.5f, true},
      {"the car's passenger", [&] { SitDown(car, 1); }, [&] { return TargetOf(car); }, 6, true},
      {"out again", [&] { StandUp(car, 1); }, [&] { return OwnTarget(); }, 3.5f, true},
      {"riding the motorcycle", [&] { SitDown(bike, 0); }, [&] { return TargetOf(bike); }, 6, true},
      {"thrown off it", [&] { Request(Owner(), id, HumanStates::Ragdolling); }, [&] { return OwnTarget(); }, 3.5f, false},
      {"dead", [&] { On(Owner(), [&] { E(Owner(), id)->SetHealth(0); }); }, [&] { return OwnTarget(); }, 3.5f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.reach();
    Step(1);
    eng::Transform* target = c.target();
    ASSERT_NE(target, nullptr);
    if (c.eases) {
      EXPECT_TRUE(rig->transitining);
      EXPECT_EQ(rig->TransitionTarget(), target);
    } else {
      EXPECT_FALSE(rig->transitining) << "jumps";
      EXPECT_EQ(rig->Data().target.Get(), target);
    }
    StepSeconds(1.1f);
    EXPECT_FALSE(rig->transitining);
    EXPECT_EQ(rig->Data().target.Get(), target);
    EXPECT_FLOAT_EQ(rig->Data().distance, c.distance);
    Step(1);
    const eng::Vec3 want = Behind(*target, c.distance);
    EXPECT_LT(eng::Vec3::Distance(Eye(), want), 0.05f) << "behind it";
  }
}

TEST_F(CameraInRoom, FirstPersonSitsInTheHeadAndHidesTheHeadsClothes) {
  Begin("ClothedCharacter");
  TestClothing* clothes = Owner().Find<TestClothing>(id);
  ASSERT_NE(clothes, nullptr);
  eng::Transform* head = Rig(Owner(), id)->HeadT.Get();
  ASSERT_NE(head, nullptr);
  rig->SetRotation({20, 60});

  On(Owner(), [&] { rig->ToggleFirstPerson(); });
  EXPECT_TRUE(rig->FirstPerson());
  EXPECT_FLOAT_EQ(rig->View()->FieldOfView(), 100);
  EXPECT_EQ(rig->Rotation(), eng::Vec2(0, 0)) << "entering first person resets the view";
  const auto& hidden = clothes->categoriesToRemove;
  for (ClothingCategory c : {ClothingCategory::Hair, ClothingCategory::Hat, ClothingCategory::HelmetRocam,
                             ClothingCategory::MouthAcessory, ClothingCategory::EyesAcessory})
    EXPECT_EQ(std::count(hidden.begin(), hidden.end(), c), 1);
  EXPECT_EQ(std::count(clothes->partsToRemove.begin(), clothes->partsToRemove.end(), BodyParts::Head), 1);
  Step(2);
  EXPECT_LT(eng::Vec3::Distance(Eye(), head->Position()), 1e-3f) << "in the head";
  const eng::Vec3 ahead = T(Owner(), id).Forward();
  EXPECT_GT(eng::Vec3::Dot(rig->GetTransform().Forward(), ahead), 0.999f) << "looking where the character faces";
  // Only the pitch turns it on foot, within 70 degrees.
  rig->SetRotation({-30, 50});
  Step(2);
  EXPECT_EQ(rig->Rotation(), eng::Vec2(-30, 0));
  EXPECT_NEAR(rig->GetTransform().Forward().y, std::sin(eng::Deg2Rad(30)), 1e-3f) << "30 degrees up";
  On(Owner(), [&] {
    EXPECT_LT(eng::Vec3::Distance(CameraBrain::Aim().Origin, Eye() + rig->GetTransform().Forward() * 0.75f), 0.05f)
        << "the aim ray starts at the eye";
  });

  // A new target in first person is taken at once.
  SitDown(car, 0);
  Step(1);
  EXPECT_FALSE(rig->transitining);
  EXPECT_EQ(rig->Data().target.Get(), TargetOf(car));
  EXPECT_TRUE(rig->FirstPerson());

  // Seated: along the car, and its changes of speed sway the eye within its limits.
  TestVehicle* vehicle = VehicleOf(Owner(), car);
  vehicle->bodyVelocity = {0, 0, 12};
  rig->SetRotation({0, 0});
  StepSeconds(1);
  const eng::Vec3 carForward = vehicle->GetTransform().Forward();
  EXPECT_GT(eng::Vec3::Dot(rig->GetTransform().Forward(), carForward), 0.999f);
  vehicle->bodyVelocity = {};  // a hard stop
  float forward = 0;
  for (int i = 0; i < 30; ++i) {
    Step(1);
    forward = std::max(forward, eng::Vec3::Dot(Eye() - head->Position(), carForward));
  }
  EXPECT_GT(forward, 0.02f) << "braking pushes the eye forward";
  EXPECT_LE(forward, rig->maxForwardMovement + 1e-4f);
  vehicle->bodyVelocity = {6, 0, 0};  // thrown sideways
  float left = 0;
  for (int i = 0; i < 30; ++i) {
    Step(1);
    left = std::min(left, eng::Vec3::Dot(Eye() - head->Position(), vehicle->GetTransform().Right()));
  }
  EXPECT_LT(left, -0.02f);
  EXPECT_GE(left, -rig->maxSidewayMovement - 1e-4f);
  // Pitch and yaw turn it seated, within 70 degrees each.
  rig->SetRotation({10, 200});
  Step(1);
  EXPECT_EQ(rig->Rotation(), eng::Vec2(10, 70));

  // Back on foot the human states switch first person off: the head is shown again.
  StandUp(car, 0);
  EXPECT_FALSE(rig->FirstPerson());
  EXPECT_FLOAT_EQ(rig->View()->FieldOfView(), 60);
  EXPECT_TRUE(clothes->categoriesToRemove.empty());
  EXPECT_TRUE(clothes->partsToRemove.empty());
  EXPECT_GE(clothes->updates.size(), 2u);
}

// On the desktop one button does both: a right-button drag over the view turns the camera,
// a right click without dragging toggles aiming (while the on-foot screen is shown).
TEST_F(CameraInRoom, ARightClickOnTheViewTogglesAimingAndARightDragTurnsIt) {
  Begin("ArmedCharacter");
  eng::GameObject* onFoot = nullptr;
  On(Owner(), [&] {
    eng::Runtime& rt = *Owner().rt;
    eng::InstallUi(rt);
    eng::UiWorld::Of(rt).SetScreenSize({1280, 720});
    eng::Canvas& hud = eng::ui::CreateCanvas(rt, "HUD");
    eng::RectTransform& screen = eng::ui::CreateElement(hud.GetGameObject(), "PlayerMovement");
    screen.Stretch();
    onFoot = &screen.GetGameObject();
    onFoot->AddComponent<PlayerMovementCanvas>();
    BuildCameraHud(rt, hud.GetGameObject(), *onFoot);
  });
  TestAiming& combat = *Owner().Find<TestAiming>(id);
  eng::Input& input = eng::Input::Of(*Owner().rt);
  auto right = [&](eng::Vec2 by) {
    input.MoveMouse({640, 360});
    Step(1);
    input.PressMouseButton(eng::MouseButton::Right);
    Step(1);
    for (int i = 1; i <= 4; ++i) {
      input.MoveMouse(eng::Vec2(640, 360) + by * (i / 4.0f));
      Step(1);
    }
    input.ReleaseMouseButton(eng::MouseButton::Right);
    Step(1);
  };
  rig->SetRotation({0, 0});
  right({0, 0});
  EXPECT_EQ(combat.aims, 1);
  EXPECT_TRUE(combat.combatMode) << "aiming";
  right({100, 0});
  EXPECT_EQ(combat.aims, 1) << "a drag is not a click";
  EXPECT_NEAR(rig->Rotation().y, 30, 1e-3f) << "0.3 degrees a pixel";
  right({2, -3});
  EXPECT_EQ(combat.aims, 2);
  EXPECT_FALSE(combat.combatMode) << "aiming no more";
  // No on-foot screen (driving, say): a click aims nothing.
  onFoot->SetActive(false);
  right({0, 0});
  EXPECT_EQ(combat.aims, 2);
  On(Owner(), [&] { EXPECT_EQ(DragCamera::id(), -1); });
}

// A catalogue car with the player at the wheel: the camera eases onto the car's own target
// and stays behind it as the driver's device drives it off; getting out brings it back.
TEST_F(CameraWithCars, FollowsACatalogueCarItsDriverDrives) {
  Begin();
  const std::uint64_t real = SpawnCatalogueCar("Jequitiba", {0, 0, 12});
  Car* mine = Owner().Find<Car>(real);
  ASSERT_NE(mine, nullptr);
  SitDown(real, 0);
  Settle();
  EXPECT_EQ(Host().net->GetSpawnedObject(real)->OwnerClientId(), 1u) << "the driver's device simulates it";
  eng::Transform* target = mine->GetComponent<CameraConfig>()->cameraOptions.target.Get();
  ASSERT_NE(target, nullptr);
  StepSeconds(1.1f);
  EXPECT_EQ(rig->Data().target.Get(), target);
  // Driven off: the eye keeps behind the target all the way.
  CarDrivingControls* controls = nullptr;
  On(Owner(), [&] {
    Owner().rt->Build("Pedais", [&](eng::GameObject& go) { controls = &go.AddComponent<CarDrivingControls>(); });
    controls->Drive(mine);
  });
  StepSeconds(1.5f);  // the engine starts
  const eng::Vec3 from = T(Owner(), real).Position();
  controls->throttlePedal = 1;
  float worst = 0;
  for (int f = 0; f < 180; ++f) {
    Step(1);
    worst = std::max(worst, eng::Vec3::Distance(Eye(), Behind(*target, rig->Data().distance)));
  }
  controls->throttlePedal = 0;
  EXPECT_GT(eng::Vec3::Distance(T(Owner(), real).Position(), from), 5.0f) << "it drove off";
  EXPECT_LT(worst, 0.3f) << "behind it all the way";
  EXPECT_EQ(SeatOf(Host(), real, 0)->entityOccuping(), id);
  StandUp(real, 0);
  StepSeconds(1.1f);
  EXPECT_EQ(rig->Data().target.Get(), OwnTarget());
}

}  // namespace
}  // namespace game::test
