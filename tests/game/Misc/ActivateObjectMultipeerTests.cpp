// The zone round a place: only the local player's own character, walking in, is made safe
// and shows the zone's object; another player's character passing through changes nothing
// on this device.
#include <gtest/gtest.h>

#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "game/Entities/EntityController.h"
#include "game/Misc/ActivateObject.h"
#include "tests/game/support/CharacterRoom.h"

namespace game::test {
namespace {

class ZoneRoom : public CharacterRoom {};

TEST_F(ZoneRoom, OnlyTheLocalPlayersCharacterIsSafeInsideAndShowsTheObject) {
  StartRoom(1);
  const std::uint64_t mine = SpawnWalker(eng::kServerClientId, {0, 0, 0});
  const std::uint64_t theirs = SpawnWalker(1, {-10, 0, 0});
  ASSERT_TRUE(WaitReady(mine));
  ASSERT_TRUE(WaitReady(theirs));
  eng::GameObject* sign = nullptr;
  ActivateObject* zone = nullptr;
  On(Host(), [&] {
    Host().rt->Build("Zona", [&](eng::GameObject& go) {
      go.GetTransform().SetPosition({10, 1, 0});
      go.AddComponent<eng::BoxCollider>().SetSize({4, 2, 4});
      go.GetComponent<eng::BoxCollider>()->SetIsTrigger(true);
      sign = &Host().rt->CreateObject("Placa");
      sign->SetActive(false);
      zone = &go.AddComponent<ActivateObject>();
      zone->obj = sign;
    });
  });
  // The other player's character walks through: nothing happens on the host.
  On(Client(1), [&] { T(Client(1), theirs).SetPosition({10, 0, 0}); });
  StepSeconds(0.5f);
  EXPECT_FALSE(sign->ActiveSelf());
  EXPECT_FALSE(E(Host(), theirs)->invincible);
  On(Client(1), [&] { T(Client(1), theirs).SetPosition({-10, 0, 0}); });
  // The host's own character walks in.
  On(Host(), [&] { T(Host(), mine).SetPosition({10, 0, 0.5f}); });
  StepSeconds(0.3f);
  EXPECT_TRUE(zone->Inside());
  EXPECT_TRUE(sign->ActiveSelf());
  EXPECT_TRUE(E(Host(), mine)->invincible);
  On(Host(), [&] { T(Host(), mine).SetPosition({0, 0, 0}); });
  StepSeconds(0.3f);
  EXPECT_FALSE(zone->Inside());
  EXPECT_FALSE(sign->ActiveSelf());
  EXPECT_FALSE(E(Host(), mine)->invincible);
}

}  // namespace
}  // namespace game::test
