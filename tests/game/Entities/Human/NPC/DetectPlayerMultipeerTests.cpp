// The player-detection zone switches its objects on while the local player stands in it on
// foot: only a player's character this peer owns counts, and a change of state inside
// switches them off until the player walks out and in again.
#include <gtest/gtest.h>

#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "game/Entities/Human/NPC/DetectPlayer.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStateMachine.h"
#include "tests/game/support/CharacterRoom.h"

namespace game::test {
namespace {

class DetectPlayerRoom : public CharacterRoom {
 protected:
  struct Zone {
    DetectPlayer* detect = nullptr;
    eng::GameObject* shown = nullptr;
  };
  // A zone 6 m square round (0, 0, 10) on a peer, switching one object on and off.
  Zone AddZone(Peer& p) {
    Zone z;
    On(p, [&] {
      eng::GameObject& shown = p.rt->CreateObject("Sign");
      shown.SetActive(false);
      z.shown = &shown;
      p.rt->Build("Zone", [&](eng::GameObject& go) {
        go.GetTransform().SetPosition({0, 1, 10});
        auto& box = go.AddComponent<eng::BoxCollider>();
        box.SetSize({6, 2, 6});
        box.SetIsTrigger(true);
        z.detect = &go.AddComponent<DetectPlayer>();
        z.detect->activate = {&shown};
        z.detect->deactivate = {&shown};
      });
    });
    return z;
  }
  float Z(Peer& p, std::uint64_t id) { return T(p, id).Position().z; }
};

TEST_F(DetectPlayerRoom, OnlyTheLocalPlayerOnFootSwitchesItOn) {
  StartRoom(1);
  const std::uint64_t guest = SpawnWalker(1, {0, 0, 2});
  ASSERT_TRUE(WaitReady(guest));
  const Zone onClient = AddZone(Client(1));
  const Zone onHost = AddZone(Host());

  ASSERT_TRUE(StepUntil(
      [&] {
        Steer(Client(1), guest, {0, 0.5f}, {0, 1});
        return Z(Client(1), guest) > 9;
      },
      900));
  Steer(Client(1), guest, {0, 0}, {0, 1});
  Settle();
  EXPECT_TRUE(onClient.shown->ActiveSelf()) << "its own player walked in";
  EXPECT_EQ(onClient.detect->entity.Get(), E(Client(1), guest));
  EXPECT_FALSE(onHost.shown->ActiveSelf()) << "someone else's character does not count";

  // Thrown over inside the zone: off, and standing up again inside does not bring it back.
  Request(Client(1), guest, HumanStates::Ragdolling);
  Settle();
  EXPECT_FALSE(onClient.shown->ActiveSelf());
  EXPECT_FALSE(onClient.detect->entity);
  ASSERT_TRUE(StepUntil([&] { return State(Client(1), guest) == HumanStates::Default; }, 900));
  Settle();
  EXPECT_FALSE(onClient.shown->ActiveSelf());

  // Out and in again on foot: on.
  ASSERT_TRUE(StepUntil(
      [&] {
        Steer(Client(1), guest, {0, 0.5f}, {0, -1});
        return Z(Client(1), guest) < 4;
      },
      900));
  EXPECT_FALSE(onClient.shown->ActiveSelf());
  ASSERT_TRUE(StepUntil(
      [&] {
        Steer(Client(1), guest, {0, 0.5f}, {0, 1});
        return onClient.shown->ActiveSelf();
      },
      900));
  // And leaving switches it off.
  ASSERT_TRUE(StepUntil(
      [&] {
        Steer(Client(1), guest, {0, 0.5f}, {0, -1});
        return !onClient.shown->ActiveSelf();
      },
      900));
  EXPECT_LT(Z(Client(1), guest), 7.5f);
}

}  // namespace
}  // namespace game::test
