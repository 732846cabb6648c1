#pragma once
// A room with one character, started on every peer, and short ways to reach its parts.
#include <cstdint>

#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "tests/game/support/RoomFixture.h"

namespace game::test {

class CharacterTest : public RoomTest {
 protected:
  // Starts a room with `clients` clients and spawns the player character of `owner`.
  void StartWithCharacter(int clients, eng::ClientId owner = 1, eng::Vec3 at = {}) {
    StartRoom(clients);
    owner_ = owner;
    id_ = SpawnCharacter(owner, at);
    ASSERT_TRUE(WaitStarted(id_));
  }
  // Every peer has the character with its states entered.
  bool WaitStarted(std::uint64_t id) {
    const bool ok = StepUntil([&] {
      for (auto& p : peers_) {
        auto* m = p->Find<TestHumanMachine>(id);
        if (!m || !m->StatesInitialized()) return false;
      }
      return true;
    });
    Settle();
    return ok;
  }
  // Gives `shooter` a character of its own out of the way with the test weapon drawn, so the
  // damage it sends passes the server's checks on the shooter.
  std::uint64_t ArmShooter(Peer& shooter, eng::Vec3 at = {30, 0, 30}) {
    const std::uint64_t id = SpawnCharacter(shooter.Id(), at);
    EXPECT_TRUE(WaitStarted(id));
    for (auto& p : peers_)
      if (auto* combat = p->Find<TestCombat>(id)) combat->weapon = 0;
    return id;
  }
  Peer& OwnerPeer() { return *peers_[static_cast<std::size_t>(owner_)]; }
  EntityController* E(Peer& p) { return p.Find<EntityController>(id_); }
  TestHumanMachine* H(Peer& p) { return p.Find<TestHumanMachine>(id_); }
  Player* P(Peer& p) { return p.Find<Player>(id_); }
  eng::Transform& T(Peer& p) { return p.net->GetSpawnedObject(id_)->GetTransform(); }
  // The owner asks for a state; every peer gets it.
  void OwnerState(HumanStates s) {
    On(OwnerPeer(), [&] { H(OwnerPeer())->TransitionToState(s); });
    Settle();
  }

  eng::ClientId owner_ = 1;
  std::uint64_t id_ = 0;
};

}  // namespace game::test
