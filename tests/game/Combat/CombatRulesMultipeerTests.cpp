// What the server refuses of a shooter's client: damage a fair client could not have sent
// (each with its reason), and owner writes of the combat values outside their rules.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "engine/core/Log.h"
#include "game/Combat/SafeZone.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStateMachine.h"
#include "tests/game/support/CombatRoom.h"

namespace game::test {
namespace {

class CombatRules : public CombatRoom {
 protected:
  // What a client sends for the victim, whatever its own combat says.
  void Send(Peer& from, float amount) {
    On(from, [&] { E(from, victim)->ApplyDamageServerRpc(amount); });
  }
  float Health() { return E(Victim(), victim)->Health(); }
};

TEST_F(CombatRules, DamageAFairShooterCouldNotHaveSent) {
  const std::uint64_t car = SpawnVehicle("TestCar", {-4, 0, 0});
  struct Case {
    const char* name;
    std::function<void()> setup;  // run with the victim at full health
    float amount;
    const char* reason;  // empty: accepted
    bool self = false;   // the shooter's damage for its own character
    std::function<void()> undo = [] {};  // run after the row
  };
  // The victim's owner puts it somewhere else (its position reaches the server by its sync).
  auto placeVictim = [&](eng::Vec3 at) {
    On(Victim(), [&] { T(Victim(), victim).SetPosition(at); });
    ASSERT_TRUE(StepUntil([&] { return (T(Host(), victim).Position() - at).Magnitude() < 0.5f; }));
  };
  const Case cases[] = {
      {"bare hands", [] {}, 10, "holds no weapon"},
      {"the pistol's body shot", [&] { ASSERT_TRUE(DrawAndAim(kPistol)); }, 15, ""},
      {"the pistol's head shot", [] {}, 30, ""},
      {"more than the pistol's head shot", [] {}, 30.5f, "more than the shooter's weapon does"},
      {"not a number", [] {}, std::numeric_limits<float>::quiet_NaN(), "not a finite amount"},
      {"negative", [] {}, -15, "not a finite amount"},
      {"its own character", [] {}, 10, "cannot shoot itself", true},
      {"a victim past the shot's reach", [&] { placeVictim({0, 0, 200}); }, 10, "out of the shot's reach", false,
       [&] { placeVictim({0, 0, 6}); }},
      {"a victim at the edge of the reach", [&] { placeVictim({0, 0, 160}); }, 10, "", false,
       [&] { placeVictim({0, 0, 6}); }},
      {"in passive mode", [&] { On(Shooter(), [&] { E(Shooter(), shooter)->PassiveMode = true; }); }, 10,
       "passive mode"},
      {"in a safe zone",
       [&] {
         On(Shooter(), [&] { E(Shooter(), shooter)->PassiveMode = false; });
         On(Host(), [&] {
           Host().rt->Build("Zona", [](eng::GameObject& go) { go.AddComponent<SafeZone>().radius = 10; });
         });
       },
       10, "safe zone"},
      {"seated",
       [&] {
         On(Host(), [&] {
           for (auto& zone : SafeZone::safezones())
             if (zone) Host().rt->Destroy(&zone->GetGameObject());
         });
         Claim(car, 0, shooter);
         ASSERT_TRUE(StepUntil([&] { return State(Host(), shooter) == HumanStates::EnteringVehicle; }));
       },
       10, "not on foot"},
      {"dead",
       [&] {
         LeaveSeat(car, 0, shooter);
         ASSERT_TRUE(StepUntil([&] { return State(Host(), shooter) == HumanStates::Default; }, 900));
         On(Shooter(), [&] { E(Shooter(), shooter)->SetHealth(0); });
       },
       10, "the shooter is dead"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup();
    Settle();
    StepSeconds(0.5f);  // a fire rate's worth between the rows
    eng::LogCapture log;
    const float before = Health();
    if (c.self)
      On(Shooter(), [&] { E(Shooter(), shooter)->ApplyDamageServerRpc(c.amount); });
    else
      Send(Shooter(), c.amount);
    Settle();
    if (*c.reason) {
      EXPECT_FLOAT_EQ(Health(), before);
      EXPECT_FLOAT_EQ(E(Shooter(), shooter)->Health(), c.self ? 1.0f : E(Shooter(), shooter)->Health());
      EXPECT_EQ(log.Count(eng::LogKind::Error, c.reason), 1);
    } else {
      EXPECT_NEAR(Health(), std::max(0.0f, before - c.amount / 100), 1e-5f);
      EXPECT_EQ(log.Count(eng::LogKind::Error, "refused damage"), 0);
    }
    On(Victim(), [&] { E(Victim(), victim)->Revive(); });
    Settle();
    c.undo();
  }
}

// A client without a character of its own has no one to shoot with.
TEST_F(CombatRules, ClientsWithoutACharacterCannotHurt) {
  Peer& stranger = Join();
  ASSERT_TRUE(WaitReady(victim));
  eng::LogCapture log;
  Send(stranger, 10);
  Settle();
  EXPECT_FLOAT_EQ(Health(), 1.0f);
  EXPECT_EQ(log.Count(eng::LogKind::Error, "no armed character"), 1);
}

// Shots faster than the weapon fires: a few bunched by the network pass, then one per
// fire rate.
TEST_F(CombatRules, NoFasterThanTheWeaponFires) {
  ASSERT_TRUE(DrawAndAim(kSniper));  // 1.5 s between shots
  StepSeconds(5);
  eng::LogCapture log;
  for (int i = 0; i < 6; ++i) Send(Shooter(), 1);
  Settle();
  EXPECT_NEAR(Health(), 1.0f - CombatController::kShotBurst / 100, 1e-5f);
  EXPECT_EQ(log.Count(eng::LogKind::Error, "faster than the shooter's weapon fires"), 6 - CombatController::kShotBurst);
  StepSeconds(1.6f);
  Send(Shooter(), 1);
  Settle();
  EXPECT_NEAR(Health(), 1.0f - (CombatController::kShotBurst + 1) / 100, 1e-5f);
}

// The combat values an owner writes: out of their rule, the server keeps the old value and
// so does every other peer.
TEST_F(CombatRules, OwnerWritesOutsideTheirRulesStayWithTheWriter) {
  ASSERT_TRUE(Draw(kPistol));
  const auto refusedBefore = Host().net->GetStats().refusedWrites;
  On(Shooter(), [&] {
    Own().NV_WeaponSelected = 99;  // past the catalogue
    Own().NV_AimingDirection = eng::Vec3(5, 0, 0);
    Own().NV_FirePoint = eng::Vec3(std::numeric_limits<float>::infinity(), 0, 0);
    Own().NV_LookingAt = eng::Vec3(1e7f, 0, 0);
  });
  Settle();
  EXPECT_EQ(Host().net->GetStats().refusedWrites - refusedBefore, 4u);
  for (Peer* p : {&Host(), &Victim()}) {
    CombatController* c = C(*p, shooter);
    EXPECT_EQ(c->WeaponSelected(), kPistol) << p->rt->Name();
    EXPECT_EQ(c->NV_AimingDirection.Value(), eng::Vec3::Zero()) << p->rt->Name();
    EXPECT_TRUE(std::isfinite(c->NV_FirePoint.Value().x)) << p->rt->Name();
    EXPECT_NE(c->NV_LookingAt.Value().x, 1e7f) << p->rt->Name();
  }
  // The writer is sent the value back; its own copy never indexed past the catalogue.
  EXPECT_EQ(Own().WeaponSelected(), kPistol);
}

}  // namespace
}  // namespace game::test
