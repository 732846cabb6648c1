// The player's character on its own device and on the others: needs and their effect on
// health in role-play mode, the fall rescue, the screen switch, street lights, the minimap
// and a newer character taking over from an older one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Transform.h"
#include "game/Entities/Human/NPC/AI/Navigation/Pedestrian/NPCPedestrian.h"
#include "game/MemoryManagementSystem/GameManager.h"
#include "game/Minimap/MinimapIcon.h"
#include "game/Misc/CameraConfig.h"
#include "game/Vehicles/Vehicle/Seats/Seat.h"
#include "tests/game/support/CharacterFixture.h"

namespace game::test {
namespace {

class PlayerTest : public CharacterTest {
 protected:
  // Health values the owner writes from now on.
  std::vector<float>& WatchHealth() {
    // Each call adds one more handler, so a second call in the same test would record every change
    // twice.
    E(OwnerPeer())->NV_Health.OnValueChanged.Add([this](const float&, const float& now) { health_.push_back(now); });
    // A reference to the live list, which goes on growing while the test steps.
    return health_;
  }
  std::vector<float> health_;
};

struct NeedsCase {
  const char* name;
  float hunger, thirst;  // stored before the game starts
  // Positive heals and negative harms: 1/30 per second with both bars full, -1/300 as soon as one
  // of them is empty, and 0 in between.
  float perSecond;       // health change per second
};

class NeedsTest : public PlayerTest, public ::testing::WithParamInterface<NeedsCase> {};

TEST_P(NeedsTest, HealthFollowsHungerAndThirstInRoleplayMode) {
  const NeedsCase& c = GetParam();
  mode_ = GameMode::RoleplayMode;
  // Every peer gets the same stored values before the game starts, the host included. The last
  // check can therefore tell that the host's value was left as it was, even the 1.7 that the owner
  // clamps.
  onPeerCreated = [&](Peer& p) {
    p.Settings().SetFloat("PlayerHungerRoleplayMode", c.hunger);
    p.Settings().SetFloat("PlayerThirstRoleplayMode", c.thirst);
  };
  StartWithCharacter(1);
  Player* player = P(OwnerPeer());
  // Half health leaves room to rise and to fall without reaching a limit. It is set before
  // WatchHealth, so this write is not among the recorded ones.
  On(OwnerPeer(), [&] { E(OwnerPeer())->SetHealth(0.5f); });
  std::vector<float>& health = WatchHealth();
  const float hungerBefore = player->Hunger();
  // Half a second beyond the third change, so that small differences in timing do not lose it.
  StepSeconds(3.5f);
  if (c.perSecond == 0) {
    EXPECT_TRUE(health.empty());
  } else {
    ASSERT_GE(health.size(), 3u);
    // Entry 0 already holds one change: with both bars full the values run 0.5333, 0.5667, 0.6.
    for (std::size_t i = 0; i < health.size(); ++i)
      EXPECT_NEAR(health[i], 0.5f + c.perSecond * static_cast<float>(i + 1), 1e-5f) << i;
  }
  // A bar loses one second's worth per second and is stored as it goes.
  const int ticks = static_cast<int>(std::round((hungerBefore - player->Hunger()) * player->TimeToZeroHunger));
  // The number of ticks is worked out from how far the bar fell. A bar that began at 0 cannot
  // fall, so the starving case is left out.
  if (hungerBefore > 0) { EXPECT_GE(ticks, 3); }
  // The stored value trails the bar by one tick: it is the level before the latest loss, hence the
  // one second's share added back. An empty bar stays at 0.
  const float lastStored = c.hunger == 0 ? 0.0f : player->Hunger() + 1.0f / player->TimeToZeroHunger;
  EXPECT_NEAR(OwnerPeer().Settings().GetFloat("PlayerHungerRoleplayMode", -1), lastStored, 1e-5f);
  // Only the owner keeps needs: the host's copy of this player stores nothing.
  EXPECT_NEAR(Host().Settings().GetFloat("PlayerHungerRoleplayMode", -1), c.hunger, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Needs, NeedsTest,
                         ::testing::Values(NeedsCase{"both full", 1.0f, 1.0f, 1.0f / 30.0f},
                                           NeedsCase{"stored above one is clamped", 1.7f, 1.0f, 1.0f / 30.0f},
                                           NeedsCase{"starving", 0.0f, 1.0f, -1.0f / 300.0f},
                                           NeedsCase{"thirsty", 0.9f, 0.0f, -1.0f / 300.0f},
                                           NeedsCase{"in between", 0.5f, 0.9f, 0.0f}),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           // GoogleTest accepts only letters, digits and underscores in the names
                           // of parameterised tests, so the spaces have to go.
                           for (char& ch : n)
                             if (ch == ' ') ch = '_';
                           return n;
                         });

TEST_F(PlayerTest, NeedsNeverBringTheDeadBack) {
  mode_ = GameMode::RoleplayMode;
  StartWithCharacter(1);
  ArmShooter(Host());
  // The damage is applied on the host's copy; Settle then lets the death reach the owner, whose
  // state is checked before the wait begins.
  On(Host(), [&] { E(Host())->ApplyDamageServerRpc(100); });
  Settle();
  ASSERT_EQ(H(OwnerPeer())->CurrentState(), HumanStates::Dead);
  // Leaves the needs time for about three more changes of health, any of which would lift it off
  // exactly 0.
  StepSeconds(3.0f);
  EXPECT_EQ(E(OwnerPeer())->Health(), 0.0f);
  EXPECT_EQ(H(OwnerPeer())->CurrentState(), HumanStates::Dead);
}

TEST_F(PlayerTest, FreeModeKeepsFullBarsAndStoresNothing) {
  StartWithCharacter(1);
  std::vector<float>& health = WatchHealth();
  StepSeconds(3.0f);
  EXPECT_EQ(P(OwnerPeer())->Hunger(), 1.0f);
  EXPECT_EQ(P(OwnerPeer())->Thirst(), 1.0f);
  EXPECT_TRUE(health.empty());
  // The keys of both modes are looked at, so a value stored under the wrong mode's name would be
  // noticed too.
  for (const char* key : {"PlayerHungerFreeMode", "PlayerThirstFreeMode", "PlayerHungerRoleplayMode"})
    EXPECT_FALSE(OwnerPeer().Settings().HasKey(key)) << key;
}

TEST_F(PlayerTest, FallingOutOfTheWorldPutsTheCharacterBackAbove) {
  StartWithCharacter(1);
  struct Case {
    eng::Vec3 at, after;
  };
  // The limit lies between -24.9, which is left alone, and -25.5. However deep the fall, only the
  // height is set, to 20, while x and z are kept.
  for (const Case& c : {Case{{3, -25.5f, 4}, {3, 20, 4}}, Case{{-7, -400, 2}, {-7, 20, 2}}, Case{{1, -24.9f, 1}, {1, -24.9f, 1}}}) {
    T(OwnerPeer()).SetPosition(c.at);
    Step(2);
    EXPECT_EQ(T(OwnerPeer()).Position(), c.after) << c.at.y;
    // The camera's target has to move within the same two frames, 1.5 m above the character, or
    // the view would stay behind down below.
    EXPECT_EQ(E(OwnerPeer())->CameraConfig()->cameraOptions.target->Position(), c.after + eng::Vec3(0, 1.5f, 0));
  }
  // Other peers never move a character they do not own.
  Settle();
  T(Host()).SetPosition({0, -30, 0});
  // Only the host's runtime is stepped, so the owner gets no turn in which its own position could
  // replace the one set here.
  Host().rt->Step(frameSeconds_);
  EXPECT_EQ(T(Host()).Position().y, -30);
}

TEST_F(PlayerTest, ScreenFollowsTheLocalPlayersState) {
  StartWithCharacter(1);
  const auto car = Spawn("TestCar", eng::kServerClientId, {5, 0, 0});
  const auto bike = Spawn("TestMotorcycle", eng::kServerClientId, {-5, 0, 0});
  Settle();
  // Looks the seat up among the owner's own objects, since it is handed to the owner's controller.
  // Nothing in the chain is checked, so the path has to exist in the vehicle.
  auto seat = [&](std::uint64_t vehicle, const char* path) {
    return OwnerPeer().net->GetSpawnedObject(vehicle)->GetTransform().Find(path)->GetGameObject().GetComponent<Seat>();
  };
  std::vector<std::string>& screens = OwnerPeer().canvas->screens;
  ASSERT_FALSE(screens.empty());  // at start, and again when the states are entered
  for (const std::string& s : screens) EXPECT_EQ(s, "on PlayerMovement");
  struct Case {
    Seat* seat;
    HumanStates state;
    const char* screen;
  };
  // The first three cases share one state and differ only in the seat, so the screen has to be
  // chosen by the seat and its vehicle.
  const Case cases[] = {{seat(car, "Driver"), HumanStates::OnVehicle, "on DrivingCar"},
                        {seat(car, "Passenger"), HumanStates::OnVehicle, "on RidingVehicle"},
                        {seat(bike, "Rider"), HumanStates::OnVehicle, "on DrivingMotorcycle"},
                        {nullptr, HumanStates::Ragdolling, "none"},
                        {nullptr, HumanStates::Default, "on PlayerMovement"}};
  for (const Case& c : cases) {
    OwnerState(HumanStates::ChangingSeat);  // from somewhere else each time
    // Cleared after the detour through ChangingSeat, so that only the switch made by the tested
    // state is recorded. The seat is then set before the state is entered, because the screen is
    // chosen from it.
    screens.clear();
    E(OwnerPeer())->SetTargetSeat(c.seat);
    OwnerState(c.state);
    EXPECT_EQ(screens, (std::vector<std::string>{c.screen})) << static_cast<int>(c.state);
  }
  EXPECT_TRUE(Host().canvas->screens.empty());  // another player's states switch nothing here
}

TEST_F(PlayerTest, StreetLightsAroundThePlayerOnly) {
  StartWithCharacter(1, 1, {0, 0, 0});
  TestLamp *nearLamp = nullptr, *farLamp = nullptr, *nextCell = nullptr, *remote = nullptr;
  On(OwnerPeer(), [&] {
    auto lamp = [&](eng::Vec3 at) {
      TestLamp* l = nullptr;
      OwnerPeer().rt->Build("Lamp", [&](eng::GameObject& go) {
        go.GetTransform().SetPosition(at);
        l = &go.AddComponent<TestLamp>();
      });
      return l;
    };
    nearLamp = lamp({10, 5, 0});     // 10 away
    farLamp = lamp({0, 0, 20});      // same cell, 20 away
    nextCell = lamp({60, 0, 0});     // next cell over
    remote = lamp({400, 0, 400});    // outside the 3 x 3 cells
  });
  Step(3);
  // One entry after three frames: the lamp is switched when it comes into reach and not again on
  // each frame.
  EXPECT_EQ(nearLamp->fades, (std::vector<bool>{true}));
  EXPECT_TRUE(nearLamp->on);
  // Being in the player's cell is not enough; at 20 m the lamp is out of reach, while the one
  // about 11 m away is lit.
  EXPECT_TRUE(farLamp->fades.empty());
  EXPECT_TRUE(nextCell->fades.empty());
  EXPECT_EQ(P(OwnerPeer())->lastLights.size(), 1u);

  // The first lamp is now about 45 m away and the one at x = 60 only 5 m, so one goes off as the
  // other comes on and lastLights still holds a single lamp.
  T(OwnerPeer()).SetPosition({55, 0, 0});
  Step(3);
  EXPECT_EQ(nearLamp->fades, (std::vector<bool>{true, false}));
  EXPECT_FALSE(nearLamp->on);
  EXPECT_EQ(nextCell->fades, (std::vector<bool>{true}));
  EXPECT_TRUE(remote->fades.empty());
  EXPECT_EQ(P(OwnerPeer())->lastLights.size(), 1u);
}

TEST_F(PlayerTest, MinimapAndPlayerList) {
  int connected = 0;
  onPeerCreated = [&](Peer& p) {
    // Added on each peer as it is created, before any character exists. All peers share the one
    // counter, so a call on a second device would make it 2.
    On(p, [&] { GameManager::OnLocalPlayerConnected().Add([&] { ++connected; }); });
  };
  StartWithCharacter(2);
  EXPECT_EQ(connected, 1);  // on the owner's device only
  for (auto& p : peers_) {
    On(*p, [&] {
      // A failed ASSERT returns from this lambda only; it protects the [0] below, and the loop
      // goes on with the icons.
      ASSERT_EQ(GameManager::PlayerList().size(), 1u) << p->rt->Name();
      EXPECT_EQ(GameManager::PlayerList()[0].Get(), P(*p));
    });
    std::vector<std::string> icons;
    for (MinimapIcon* icon : p->net->GetSpawnedObject(id_)->GetGameObject().GetComponents<MinimapIcon>()) {
      icons.push_back(icon->icon);
      EXPECT_TRUE(icon->willTrackRotation);
    }
    // Comparing the whole list also catches a second icon left on the same character.
    EXPECT_EQ(icons, (std::vector<std::string>{p.get() == &OwnerPeer() ? "icon:owner" : "icon:other"})) << p->rt->Name();
  }
  On(OwnerPeer(), [&] {
    EXPECT_EQ(Player::Owner(), P(OwnerPeer()));
    EXPECT_EQ(MinimapController::objectToTrack().Get(), &T(OwnerPeer()));
  });
  On(Host(), [&] { EXPECT_EQ(Player::Owner(), nullptr); });  // the host has no character of its own here
}

TEST_F(PlayerTest, NewerCharacterTakesOverAndTheOldOneStaysAsAPedestrian) {
  StartWithCharacter(1);
  // The first character's id is kept, as both belong to client 1 and are looked up on that device
  // below.
  const auto older = id_;
  const auto newer = SpawnCharacter(1, {4, 0, 0}, false);
  ASSERT_TRUE(WaitStarted(newer));
  Peer& me = OwnerPeer();
  eng::GameObject& oldBody = me.net->GetSpawnedObject(older)->GetGameObject();
  eng::GameObject& newBody = me.net->GetSpawnedObject(newer)->GetGameObject();
  On(me, [&] { EXPECT_EQ(Player::Owner(), newBody.GetComponent<Player>()); });
  EXPECT_EQ(oldBody.GetComponent<Player>(), nullptr);
  ASSERT_NE(oldBody.GetComponent<NPCPedestrian>(), nullptr);
  // The controller's human has to change along with the components, or it would still refer to the
  // Player that was taken off.
  EXPECT_EQ(oldBody.GetComponent<EntityController>()->human.Get(), oldBody.GetComponent<NPCPedestrian>());
  EXPECT_EQ(newBody.GetComponent<EntityController>()->human.Get(), newBody.GetComponent<Player>());
  // The older character has also left the list, so one person is not counted twice.
  On(me, [&] { EXPECT_EQ(GameManager::PlayerList().size(), 1u); });
}

TEST_F(PlayerTest, CharacterHandedToAPlayerWhoHasOneBecomesAPedestrianThere) {
  StartWithCharacter(2);
  // Client 2 needs its own character before the other is handed over; that is what turns the given
  // one into a pedestrian there.
  const auto mine = SpawnCharacter(2);  // client 2's own character
  ASSERT_TRUE(WaitStarted(mine));
  {
    // The scope is opened in the test body and not through On, so a failed ASSERT ends the whole
    // test.
    eng::Runtime::Scope scope(*Host().rt);
    ASSERT_TRUE(Host().net->GetSpawnedObject(id_)->ChangeOwnership(2));
  }
  Settle();
  eng::GameObject& given = Client(2).net->GetSpawnedObject(id_)->GetGameObject();
  EXPECT_EQ(given.GetComponent<Player>(), nullptr);
  ASSERT_NE(given.GetComponent<NPCPedestrian>(), nullptr);
  EXPECT_EQ(given.GetComponent<EntityController>()->human.Get(), given.GetComponent<NPCPedestrian>());
  // The handover must not displace the character that client 2 already plays.
  On(Client(2), [&] { EXPECT_EQ(Player::Owner(), Client(2).Find<Player>(mine)); });
  // Client 2 now owns the given body, and its animator has root motion switched on there.
  EXPECT_TRUE(Client(2).Find<eng::Animator>(id_)->ApplyRootMotion());
}

}  // namespace
}  // namespace game::test
