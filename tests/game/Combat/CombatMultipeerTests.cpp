// Combat across a host and two clients with the real character and the game's weapons:
// drawing, aiming and shooting seen on every peer, damage through the victim's owner,
// protection, reloads and reserves, and what a late joiner sees.
#include <gtest/gtest.h>

#include "engine/core/Transform.h"
#include "game/Combat/CombatController.h"
#include "game/Combat/Hitbox.h"
#include "game/Combat/Weapon.h"
#include "game/Combat/WeaponCatalogue.h"
#include "game/Combat/WeaponReferences.h"
#include "game/Entities/EntityController.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStateMachine.h"
#include "tests/game/support/CharacterRoom.h"

namespace game::test {
namespace {

constexpr int kPistol = 0;

class CombatTest : public CharacterRoom {
 protected:
  void SetUp() override {
    CharacterRoom::SetUp();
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
    return StepUntil([&] {
      for (auto& p : peers_) {
        CombatController* c = C(*p, shooter);
        if (!c || !c->weaponVisual || c->WithdrawingOrStoring) return false;
      }
      return true;
    });
  }

  std::uint64_t shooter = 0, victim = 0;
};

TEST_F(CombatTest, DrawnWeaponIsInTheHandOnEveryPeer) {
  ASSERT_TRUE(Draw(kPistol));
  for (auto& p : peers_) {
    CombatController* c = C(*p, shooter);
    EXPECT_EQ(c->WeaponSelected(), kPistol) << p->rt->Name();
    ASSERT_NE(c->weaponSelected, nullptr) << p->rt->Name();
    EXPECT_TRUE(c->weaponVisual->GetTransform().IsChildOf(c->RightHand.Get())) << p->rt->Name();
  }
}

}  // namespace
}  // namespace game::test
#include "engine/render/Renderer.h"
namespace game::test { namespace {
TEST_F(CombatTest, DebugPose) {
  ASSERT_TRUE(Draw(1));
  StepSeconds(1);
  CombatController* c = C(Shooter(), shooter);
  auto p = [](const char* n, eng::Vec3 v) { printf("%s %.3f %.3f %.3f\n", n, v.x, v.y, v.z); };
  p("char", T(Shooter(), shooter).Position());
  p("hand", c->RightHand->Position());
  p("visual", c->weaponVisual->GetTransform().Position());
  p("visual fwd", c->weaponVisual->GetTransform().Forward());
  for (auto* r : c->weaponVisual->GetComponentsInChildren<eng::Renderer>(true)) {
    auto b = r->WorldBounds();
    printf("%s draw=%d ", r->GetGameObject().Name().c_str(), r->ShouldDraw());
    p("c", b.Center);
  }
  On(Shooter(), [&] { c->Aim(); });
  StepSeconds(1);
  p("aim visual", c->weaponVisual->GetTransform().Position());
  p("aim fwd", c->weaponVisual->GetTransform().Forward());
  p("hand", c->RightHand->Position());
  p("pivot", c->weaponPivo->Position());
}
}}
