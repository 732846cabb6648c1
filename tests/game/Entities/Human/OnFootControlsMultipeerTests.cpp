// The on-foot controls: the screen's input for the local player, its camera distance and
// buttons, and the combat steering that faces the look direction at once and strafes.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "game/Combat/Hitbox.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/MovementController.h"
#include "game/Entities/Human/PlayerMovementCanvas.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStateMachine.h"
#include "tests/game/support/CharacterRoom.h"

namespace game::test {
namespace {

class OnFoot : public CharacterRoom {
 protected:
  void SetUp() override {
    CharacterRoom::SetUp();
    StartRoom(1);
    id = SpawnWalker(1, {0, 0, 0}, "ArmedCharacter");
    ASSERT_TRUE(WaitReady(id));
    On(Owner(), [&] {
      Owner().rt->Build("HUD", [&](eng::GameObject& hud) {
        screen = &hud.AddComponent<PlayerMovementCanvas>();
        button = &Owner().rt->CreateObject("EnterVehicle", &hud.GetTransform());
        screen->EnterVehicleBtn = button;
        wheel = &Owner().rt->CreateObject("WeaponWheel", &hud.GetTransform());
        screen->weaponWheel = wheel;
        hidden = &Owner().rt->CreateObject("Minimap", &hud.GetTransform());
        screen->objsToDisable.emplace_back(hidden);
      });
    });
    Settle();
  }
  Peer& Owner() { return Client(1); }
  TestAiming& Combat() { return *Owner().Find<TestAiming>(id); }
  float Yaw() { return T(Owner(), id).Rotation().EulerAngles().y; }
  eng::Input& Keys() { return eng::Input::Of(*Owner().rt); }

  std::uint64_t id = 0;
  PlayerMovementCanvas* screen = nullptr;
  eng::GameObject *button = nullptr, *wheel = nullptr, *hidden = nullptr;
};

// The keys steer the local player, forward being away from the camera.
TEST_F(OnFoot, KeysSteerTheLocalPlayerAwayFromTheCamera) {
  EntityController& e = *E(Owner(), id);
  EXPECT_EQ(e.human->input.get(), screen->input.get());
  EXPECT_FALSE(hidden->ActiveSelf());
  EXPECT_EQ(Camera(Owner())->offset, eng::Vec3(0.5f, 0, 0));
  Camera(Owner())->GetTransform().SetPosition({-5, 2, 0});  // looking along +x
  Keys().SetAxisOverride("Vertical", 1);
  Step();
  EXPECT_EQ(screen->input->walkDirection, eng::Vec2(0, 1));
  EXPECT_NEAR(screen->input->lookingAt.x, 1.0f, 1e-4f);
  EXPECT_NEAR(screen->input->lookingAt.y, 0.0f, 1e-4f);
  EXPECT_TRUE(screen->input->running);
  StepSeconds(1.5f);
  EXPECT_GT(T(Owner(), id).Position().x, 2.0f);
  // Heading +x, 5 degrees beside it (the fixed camera's view turns a little as it passes).
  EXPECT_NEAR(std::fabs(eng::DeltaAngle(Yaw(), 95.0f)), 0.0f, 4.0f);
  Keys().ClearAxisOverride("Vertical");
  On(Owner(), [&] { screen->SetEnabled(false); });
  EXPECT_EQ(screen->input->walkDirection, eng::Vec2(0, 0));
}

// The camera's extra distance: running, idle while a walk to a vehicle drives the character,
// aiming with and without a weapon.
TEST_F(OnFoot, CameraDistanceFollowsWhatTheCharacterDoes) {
  screen->distanceOffsetWhenRunning = 0.5f;
  Step();
  EXPECT_FLOAT_EQ(Camera(Owner())->distanceOffset, 0.5f);
  EntityController& e = *E(Owner(), id);
  auto own = e.human->input;
  e.human->input = std::make_shared<MovementInput>();  // what a boarding walk does
  Step();
  EXPECT_FLOAT_EQ(Camera(Owner())->distanceOffset, -1.0f);
  e.human->input = own;
  Combat().combatMode = true;
  Step();
  EXPECT_FLOAT_EQ(Camera(Owner())->distanceOffset, 0.0f);
  Combat().weapon = 2;
  Step();
  EXPECT_FLOAT_EQ(Camera(Owner())->distanceOffset, -2.0f);
  EXPECT_FLOAT_EQ(screen->realDistanceOffset, -2.0f);
}

TEST_F(OnFoot, Buttons) {
  EntityController& e = *E(Owner(), id);
  On(Owner(), [&] { e.OnVehicleNear.Raise(true); });
  EXPECT_TRUE(button->ActiveSelf());
  On(Owner(), [&] { e.OnVehicleNear.Raise(false); });
  EXPECT_FALSE(button->ActiveSelf());

  TestEmotes& emotes = *Owner().Find<TestEmotes>(id);
  On(Owner(), [&] {
    screen->SelectEmote(3);
    screen->SelectEmote(3);  // the same again stops it
    screen->SelectEmote(4);
    screen->EnterVehicle();  // stops the emote (no vehicle near: no walk)
  });
  EXPECT_EQ(emotes.requests, (std::vector<int>{3, -1, 4, -1}));
  EXPECT_FALSE(e.EnteringVehicle());

  // Fire raises the weapon first, then shoots at the view's point, never at oneself.
  On(Owner(), [&] {
    CameraBrain::LookingAtPoint() = {1, 1, 10};
    CameraBrain::LookingAtHitbox() = Owner().Find<Hitbox>(id);
    screen->Fire();
  });
  EXPECT_TRUE(Combat().combatMode);
  EXPECT_TRUE(Combat().shots.empty());
  On(Owner(), [&] { screen->Fire(); });
  ASSERT_EQ(Combat().shots.size(), 1u);
  EXPECT_EQ(Combat().shots[0].hitbox, nullptr);
  EXPECT_EQ(Combat().shots[0].point, eng::Vec3(1, 1, 10));
  On(Owner(), [&] {
    screen->StopAiming();
    screen->StopAiming();  // already off: nothing
  });
  EXPECT_FALSE(Combat().combatMode);
  EXPECT_EQ(Combat().aims, 2);

  On(Owner(), [&] { screen->SetEnabled(false); });
  EXPECT_FALSE(wheel->ActiveSelf());
}

// Aiming: the body faces the look direction plus the weapon's offset at once, strafes with
// the stick, and the aim direction eases towards the view's point.
TEST_F(OnFoot, CombatSteeringFacesAtOnceAndStrafes) {
  On(Owner(), [&] { screen->SetEnabled(false); });  // the test writes the input itself
  Combat().combatMode = true;
  On(Owner(), [&] { CameraBrain::LookingAtPoint() = {0, 1.4f, 20}; });
  Steer(Owner(), id, {1, 0}, {0, 1});
  Step();
  EXPECT_NEAR(std::fabs(eng::DeltaAngle(Yaw(), 15.0f)), 0.0f, 0.1f);
  Steer(Owner(), id, {1, 0}, {-1, 0});  // look to -x: heading 270, plus 15
  Step();
  EXPECT_NEAR(std::fabs(eng::DeltaAngle(Yaw(), 285.0f)), 0.0f, 0.1f);
  StepSeconds(0.25f);
  MovementController& mc = *MC(Owner(), id);
  EXPECT_NEAR(mc.XVelocity, 0.5f + 2.0f / 60.0f, 0.05f);
  EXPECT_FLOAT_EQ(mc.YVelocity, 0.0f);
  StepSeconds(0.5f);
  EXPECT_FLOAT_EQ(mc.XVelocity, 1.0f);
  const eng::Vec3 want = (eng::Vec3(0, 1.4f, 20) - Combat().pivot->Position()).Normalized();
  EXPECT_GT(eng::Vec3::Dot(Combat().aimingDirection.Normalized(), want), 0.999f);
}

}  // namespace
}  // namespace game::test
