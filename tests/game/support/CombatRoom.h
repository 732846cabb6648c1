#pragma once
// A room of a host and two clients for combat: the shooter (client 1) at the origin and the
// victim (client 2) 6 m ahead, both the real character with the game's weapons, and short
// ways to draw, aim and fire.
#include <functional>
#include <string>

#include "engine/core/Transform.h"
#include "game/Combat/CombatController.h"
#include "game/Combat/Hitbox.h"
#include "game/Entities/EntityController.h"
#include "tests/game/support/CharacterRoom.h"

namespace game::test {

inline constexpr int kPistol = 0, kRevolver = 1, kRifle = 2, kSniper = 3;

class CombatRoom : public CharacterRoom {
 protected:
  void SetUp() override {
    CharacterRoom::SetUp();
    auto prepare = onPeerCreated;
    onPeerCreated = [this, prepare](Peer& p) {
      prepare(p);
      if (stored) stored(p.Settings());
    };
    StartRoom(2);
    shooter = SpawnWalker(1, {0, 0, 0});
    victim = SpawnWalker(2, {0, 0, 6});
    ASSERT_TRUE(WaitReady(shooter));
    ASSERT_TRUE(WaitReady(victim));
  }
  static CombatController* C(Peer& p, std::uint64_t id) { return p.Find<CombatController>(id); }
  Peer& Shooter() { return Client(1); }
  Peer& Victim() { return Client(2); }
  CombatController& Own() { return *C(Shooter(), shooter); }

  // The shooter draws `weapon` and every peer has it in the hand.
  bool Draw(int weapon) {
    On(Shooter(), [&] { Own().ChangeWeapon(weapon); });
    return StepUntil([&] { return Drawn(shooter); });
  }
  bool Drawn(std::uint64_t id) {
    for (auto& p : peers_) {
      CombatController* c = C(*p, id);
      if (!c || !c->weaponVisual || c->WithdrawingOrStoring) return false;
    }
    return true;
  }
  // Draws and raises the weapon until it sits on the pivot.
  bool DrawAndAim(int weapon) {
    if (!Draw(weapon)) return false;
    On(Shooter(), [&] { Own().Aim(); });
    return StepUntil([&] { return Own().CombatMode() && !Own().startingToAim; });
  }
  // The shooter's peer's copy of one of the victim's hitboxes, by bone.
  Hitbox* VictimHitbox(const char* bone) {
    eng::Transform* t = T(Shooter(), victim).FindDeep(bone);
    return t ? t->GetGameObject().GetComponent<Hitbox>() : nullptr;
  }
  void FireAt(const char* bone) {
    Hitbox* h = VictimHitbox(bone);
    ASSERT_NE(h, nullptr) << bone;
    On(Shooter(), [&] { Own().Fire(h, h->GetTransform().Position()); });
  }
  void ExpectVictimHealth(float expected, const std::string& what) {
    for (auto& p : peers_) EXPECT_NEAR(E(*p, victim)->Health(), expected, 1e-4f) << what << " on " << p->rt->Name();
  }

  // Stored settings every device starts with (set before SetUp runs), and the room's mode
  // (mode_, free mode unless set).
  std::function<void(eng::StoredSettings&)> stored;
  std::uint64_t shooter = 0, victim = 0;
};

}  // namespace game::test
