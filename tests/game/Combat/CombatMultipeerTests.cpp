// Combat across a host and two clients with the real character and the game's weapons:
// drawing, switching, aiming and shooting seen on every peer, damage through the victim's
// owner and its protections, the human states' hold on the weapon, shots' queries against
// remote bodies, and what a late joiner sees.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/Transform.h"
#include "engine/physics/Layers.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/LineRenderer.h"
#include "game/Combat/CombatController.h"
#include "game/Combat/Hitbox.h"
#include "game/Combat/SafeZone.h"
#include "game/Combat/Weapon.h"
#include "game/Combat/WeaponCatalogue.h"
#include "game/Combat/WeaponReferences.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Rig/AnimatorController.h"
#include "game/Misc/CameraBrain.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStateMachine.h"
#include "tests/game/support/CombatRoom.h"

namespace game::test {
namespace {

using CombatTest = CombatRoom;

TEST_F(CombatTest, DrawnWeaponIsInTheHandOnEveryPeer) {
  ASSERT_TRUE(Draw(kPistol));
  for (auto& p : peers_) {
    CombatController* c = C(*p, shooter);
    EXPECT_EQ(c->WeaponSelected(), kPistol) << p->rt->Name();
    ASSERT_NE(c->weaponSelected, nullptr) << p->rt->Name();
    EXPECT_TRUE(c->weaponVisual->GetTransform().IsChildOf(c->RightHand.Get())) << p->rt->Name();
    EXPECT_EQ(c->weaponVisual->Name(), "Arma Pistola Tatu");
  }
  EXPECT_EQ(Own().AmmoLeft, 12);
  EXPECT_EQ(Own().Reserve(AmmoType::Pistol), CombatController::kFreeModeReserve - 12);
  // Raised: on the pivot on every peer, the aim layer on.
  On(Shooter(), [&] { Own().Aim(); });
  StepSeconds(0.5f);
  for (auto& p : peers_) {
    CombatController* c = C(*p, shooter);
    EXPECT_TRUE(c->CombatMode()) << p->rt->Name();
    EXPECT_TRUE(c->weaponVisual->GetTransform().IsChildOf(c->weaponPivo.Get())) << p->rt->Name();
    EXPECT_NEAR(Layers(*p, shooter)->GetLayerWeight(CombatController::kAimLayer), 1.0f, 1e-3f) << p->rt->Name();
  }
}

// One shot takes the hitbox's multiplier times the weapon's damage on every peer; the shot
// is drawn on every peer (trace from the muzzle to the point, flash, then both gone).
TEST_F(CombatTest, ShotHurtsTheVictimByTheWeaponsDamageOnEveryPeer) {
  ASSERT_TRUE(DrawAndAim(kRevolver));  // damage 34
  FireAt("spine02");                   // multiplier 1
  // Every peer draws the shot for a moment: the trace from the muzzle and the flash.
  std::map<std::string, bool> drawn;
  for (int frame = 0; frame < 20; ++frame) {
    for (auto& p : peers_) {
      auto* refs = C(*p, shooter)->weaponVisual->GetComponent<WeaponReferences>();
      if (refs->lr->PositionCount() == 2 && refs->flash->ActiveSelf()) {
        drawn[p->rt->Name()] = true;
        // From the muzzle (the weapon has moved on a little since) to where the shot landed.
        EXPECT_LT(eng::Vec3::Distance(refs->lr->GetPosition(0), refs->FirePoint->Position()), 0.5f);
        EXPECT_LT(eng::Vec3::Distance(refs->lr->GetPosition(1), VictimHitbox("spine02")->GetTransform().Position()), 0.5f);
      }
    }
    Step();
  }
  EXPECT_EQ(drawn.size(), peers_.size());
  ExpectVictimHealth(0.66f, "a body shot");
  for (auto& p : peers_) {
    auto* refs = C(*p, shooter)->weaponVisual->GetComponent<WeaponReferences>();
    EXPECT_EQ(refs->lr->PositionCount(), 0) << p->rt->Name();
    EXPECT_FALSE(refs->flash->ActiveSelf()) << p->rt->Name();
  }
  StepSeconds(0.8f);
  FireAt("HeadT");  // multiplier 2: 68 more, down to 0
  Settle();
  ExpectVictimHealth(0.0f, "a head shot");
  for (auto& p : peers_) EXPECT_EQ(State(*p, victim), HumanStates::Dead) << p->rt->Name();
  EXPECT_EQ(Own().AmmoLeft, 4);
}

// A protected victim's owner drops the damage; the shooter still spends the bullet.
TEST_F(CombatTest, ProtectedVictimsTakeNothing) {
  ASSERT_TRUE(DrawAndAim(kRevolver));
  EntityController& v = *E(Victim(), victim);
  struct Case {
    const char* name;
    std::function<void()> protect;
  };
  const Case cases[] = {
      {"passive mode", [&] { On(Victim(), [&] { v.PassiveMode = true; }); }},
      {"invincible", [&] { v.invincible = true; }},
      {"immortal", [&] { v.immortal = true; }},
      {"in a safe zone",
       [&] {
         for (auto& p : peers_)
           On(*p, [&] {
             p->rt->Build("Zona", [&](eng::GameObject& go) {
               go.GetTransform().SetPosition({0, 0, 6});
               go.AddComponent<SafeZone>().radius = 2;
             });
           });
       }},
  };
  for (const Case& c : cases) {
    c.protect();
    Step(2);
    const int before = Own().AmmoLeft;
    FireAt("spine02");
    Settle();
    ExpectVictimHealth(1.0f, c.name);
    EXPECT_EQ(Own().AmmoLeft, before - 1) << c.name;
    On(Victim(), [&] { v.PassiveMode = false; });
    v.invincible = v.immortal = false;
    for (auto& p : peers_)
      On(*p, [&] {
        for (auto& zone : SafeZone::safezones())
          if (zone) p->rt->Destroy(&zone->GetGameObject());
      });
    StepSeconds(0.8f);
  }
}

// From one weapon to another: the first's clip goes back to its reserve, the store plays,
// then the second comes out with its clip filled from its own reserve.
TEST_F(CombatTest, SwitchingWeaponsStoresTheFirstThenDrawsTheSecond) {
  ASSERT_TRUE(Draw(kPistol));
  On(Shooter(), [&] { Own().AmmoLeft = 5; });  // seven shots fired
  const int pistolReserve = Own().Reserve(AmmoType::Pistol);
  On(Shooter(), [&] { Own().ChangeWeapon(kRifle); });
  EXPECT_EQ(Own().Reserve(AmmoType::Pistol), pistolReserve + 5);
  EXPECT_EQ(Own().WeaponSelected(), -1);
  EXPECT_TRUE(Own().WithWeapon);
  EXPECT_TRUE(Anim(Shooter(), shooter)->GetCurrentAnimatorStateInfo(CombatController::kWeaponLayer).IsName("Store"));
  ASSERT_TRUE(StepUntil([&] { return Own().WeaponSelected() == kRifle && Drawn(shooter); }));
  EXPECT_EQ(Own().AmmoLeft, 30);
  EXPECT_EQ(Own().Reserve(AmmoType::Rifle), CombatController::kFreeModeReserve - 30);
  for (auto& p : peers_) EXPECT_EQ(C(*p, shooter)->weaponVisual->Name(), "Arma Fuzil Carcará") << p->rt->Name();
}

// Leaving the on-foot states for a seat, or dying, forces bare hands; a switch under way
// when that happens does not select its weapon afterwards.
TEST_F(CombatTest, SeatedOrDeadCharactersHoldNoWeapon) {
  const std::uint64_t car = SpawnVehicle("TestCar", {4, 0, 0});
  ASSERT_TRUE(DrawAndAim(kPistol));
  Claim(car, 0, shooter);  // boarded while aiming
  ASSERT_TRUE(StepUntil([&] { return State(Shooter(), shooter) == HumanStates::EnteringVehicle; }));
  Settle();
  for (auto& p : peers_) {
    EXPECT_EQ(C(*p, shooter)->WeaponSelected(), -1) << p->rt->Name();
    EXPECT_FALSE(C(*p, shooter)->CombatMode()) << p->rt->Name();
    EXPECT_FALSE(C(*p, shooter)->weaponVisual) << p->rt->Name();
  }
  On(Shooter(), [&] { Own().ChangeWeapon(kPistol); });  // refused while seated
  StepSeconds(1.0f);
  EXPECT_EQ(Own().WeaponSelected(), -1);
  LeaveSeat(car, 0, shooter);
  ASSERT_TRUE(StepUntil([&] { return State(Shooter(), shooter) == HumanStates::Default; }, 900));

  // A switch from the pistol to the rifle, and death before it completes.
  ASSERT_TRUE(Draw(kPistol));
  On(Shooter(), [&] { Own().ChangeWeapon(kRifle); });
  On(Shooter(), [&] { E(Shooter(), shooter)->SetHealth(0); });
  StepSeconds(2.0f);
  EXPECT_EQ(State(Shooter(), shooter), HumanStates::Dead);
  for (auto& p : peers_) {
    EXPECT_EQ(C(*p, shooter)->WeaponSelected(), -1) << p->rt->Name();
    EXPECT_FALSE(C(*p, shooter)->weaponVisual) << p->rt->Name();
  }
  // Every bullet is still there: the clip went back to its reserve.
  EXPECT_EQ(Own().AmmoLeft, 0);
  EXPECT_EQ(Own().Reserve(AmmoType::Pistol), CombatController::kFreeModeReserve);
}

// No weapon in a safe zone: drawing there is refused, and walking in with the weapon raised
// lowers it and puts it away at once.
TEST_F(CombatTest, SafeZonesTakeTheWeaponAway) {
  for (auto& p : peers_)
    On(*p, [&] {
      p->rt->Build("Zona", [](eng::GameObject& go) {
        go.GetTransform().SetPosition({0, 0, -20});
        go.AddComponent<SafeZone>().radius = 5;
      });
    });
  ASSERT_TRUE(DrawAndAim(kPistol));
  On(Shooter(), [&] { T(Shooter(), shooter).SetPosition({0, 0, -18}); });
  Step(2);
  EXPECT_FALSE(Own().CombatMode());
  EXPECT_EQ(Own().WeaponSelected(), -1);
  StepSeconds(1.0f);
  On(Shooter(), [&] { Own().ChangeWeapon(kPistol); });
  EXPECT_EQ(Own().WeaponSelected(), -1);
  for (auto& p : peers_) EXPECT_FALSE(C(*p, shooter)->weaponVisual) << p->rt->Name();
}

// A ragdoll keeps the weapon in the hand but lowers it; getting up brings it back.
TEST_F(CombatTest, RagdollKeepsTheWeaponButNotTheAim) {
  ASSERT_TRUE(DrawAndAim(kPistol));
  Request(Shooter(), shooter, HumanStates::Ragdolling);
  Settle();
  for (auto& p : peers_) {
    EXPECT_EQ(C(*p, shooter)->WeaponSelected(), kPistol) << p->rt->Name();
    EXPECT_FALSE(C(*p, shooter)->CombatMode()) << p->rt->Name();
    EXPECT_TRUE(C(*p, shooter)->weaponVisual) << p->rt->Name();
  }
}

// A peer that joins while a weapon is out sees it in the hand at once, the withdraw at its
// end; one that joins while it is being put away (selection -1, model still out) selects
// nothing and draws nothing.
TEST_F(CombatTest, LateJoinersSeeTheWeaponAsItIs) {
  ASSERT_TRUE(Draw(kRifle));
  Peer& late = Join();
  ASSERT_TRUE(WaitReady(shooter));
  CombatController* seen = C(late, shooter);
  ASSERT_NE(seen, nullptr);
  ASSERT_NE(seen->weaponSelected, nullptr);
  EXPECT_EQ(seen->weaponSelected->id, kRifle);
  ASSERT_TRUE(seen->weaponVisual);
  EXPECT_TRUE(seen->weaponVisual->GetTransform().IsChildOf(seen->RightHand.Get()));

  On(Shooter(), [&] { Own().ChangeWeapon(-1); });
  Step(3);  // the store clip runs: the selection is -1, the model still out
  ASSERT_EQ(Own().WeaponSelected(), -1);
  ASSERT_TRUE(Own().NV_WeaponSpawned.Value());
  Peer& later = Join();
  ASSERT_TRUE(WaitReady(shooter));
  CombatController* c = C(later, shooter);
  EXPECT_EQ(c->weaponSelected, nullptr);
  EXPECT_FALSE(c->weaponVisual);
  StepSeconds(1.0f);
  EXPECT_FALSE(c->weaponVisual);
}

// The camera's aim ray and a strayed shot's query find the victim's hitboxes wherever the
// victim is a copy (the shooter's peer, the host) as on its owner's peer.
TEST_F(CombatTest, ShotQueriesHitTheBodyOnEveryPeer) {
  StepSeconds(0.5f);
  const eng::LayerMask mask =
      eng::Layers::kAll & ~eng::Layers::Bit(eng::Layers::kHuman) & ~eng::Layers::Bit(eng::Layers::kVehicle);
  for (auto& p : peers_) {
    On(*p, [&] {
      eng::Transform* chest = T(*p, victim).FindDeep("spine02");
      ASSERT_NE(chest, nullptr);
      const eng::Vec3 target = chest->Position();
      eng::RaycastHit hit;
      ASSERT_TRUE(eng::PhysicsWorld::Of(*p->rt)->Raycast(target + eng::Vec3(0, 0, -5), {0, 0, 1}, hit, 150, mask,
                                                         eng::QueryTriggerInteraction::Ignore))
          << p->rt->Name();
      Hitbox* h = hit.Object() ? hit.Object()->GetComponent<Hitbox>() : nullptr;
      ASSERT_NE(h, nullptr) << p->rt->Name();
      EXPECT_EQ(h->GetComponentInParent<EntityController>(true), E(*p, victim)) << p->rt->Name();
    });
  }
  // The bodies follow the character on every peer: after a walk the ray at its chest hits.
  Steer(Victim(), victim, {1, 0}, {1, 0});
  StepSeconds(1.0f);
  Steer(Victim(), victim, {0, 0}, {1, 0});
  StepSeconds(0.5f);
  for (auto& p : peers_) {
    On(*p, [&] {
      const eng::Vec3 at = T(*p, victim).FindDeep("spine02")->Position() + eng::Vec3(0, 0, -5);
      eng::RaycastHit hit;
      ASSERT_TRUE(eng::PhysicsWorld::Of(*p->rt)->Raycast(at, {0, 0, 1}, hit, 150, mask)) << p->rt->Name();
      EXPECT_NE(hit.Object()->GetComponent<Hitbox>(), nullptr) << p->rt->Name();
    });
  }
}

}  // namespace
}  // namespace game::test
