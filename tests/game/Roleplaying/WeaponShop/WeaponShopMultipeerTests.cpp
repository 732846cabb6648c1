// The weapon dealer: a weapon bought once and stored, a second purchase of it refused before
// payment, ammunition added to its reserve and stored, nothing bought without the money.
#include <gtest/gtest.h>

#include "game/Combat/CombatController.h"
#include "game/MoneySystem/MoneyController.h"
#include "game/Roleplaying/WeaponShop/WeaponShopCanvas.h"
#include "tests/game/support/CharacterRoom.h"

namespace game::test {
namespace {

class DealerRoom : public CharacterRoom {
 protected:
  void SetUp() override {
    CharacterRoom::SetUp();
    mode_ = GameMode::RoleplayMode;
    auto prepare = onPeerCreated;
    onPeerCreated = [prepare](Peer& p) {
      prepare(p);
      eng::Runtime::Scope scope(*p.rt);
      p.Settings().SetFloat("cash", 40600);
      p.rt->Build("Money", [](eng::GameObject& go) { go.AddComponent<MoneyController>(); });
    };
    StartRoom(1);
    me_ = SpawnWalker(eng::kServerClientId, {0, 0, 0});
    ASSERT_TRUE(WaitReady(me_));
    Step(3);
  }
  std::uint64_t me_ = 0;
};

TEST_F(DealerRoom, AWeaponOnceAndAmmunitionByTheBoxBothStoredAndNothingWithoutMoney) {
  eng::Runtime::Scope scope(*Host().rt);
  CombatController* c = CombatController::OfLocalPlayer();
  ASSERT_NE(c, nullptr);
  int weapon = -1;
  for (int id = 0; id < 64 && weapon < 0; ++id)
    if (c->IsWeapon(id) && !c->Owns(id)) weapon = id;
  ASSERT_GE(weapon, 0) << "a weapon the player does not own yet";
  EXPECT_FALSE(BuyWeapon({999, 10}));  // not in the catalogue: nothing paid
  EXPECT_FLOAT_EQ(MoneyController::Money(), 40600);
  EXPECT_TRUE(BuyWeapon({weapon, 40000}));
  EXPECT_TRUE(c->Owns(weapon));
  EXPECT_FLOAT_EQ(MoneyController::Money(), 600);
  EXPECT_FALSE(BuyWeapon({weapon, 1}));  // owned already: not sold twice
  EXPECT_FLOAT_EQ(MoneyController::Money(), 600);
  const int before = c->Reserve(AmmoType::Rifle);
  EXPECT_TRUE(BuyAmmo({AmmoType::Rifle, 30, 300}));
  EXPECT_EQ(c->Reserve(AmmoType::Rifle), before + 30);
  EXPECT_FALSE(BuyAmmo({static_cast<AmmoType>(9), 30, 1}));
  EXPECT_TRUE(BuyAmmo({AmmoType::Pistol, 12, 300}));
  EXPECT_FALSE(BuyAmmo({AmmoType::Pistol, 12, 300}));  // 0 left
  EXPECT_FLOAT_EQ(MoneyController::Money(), 0);
  // Stored at once (role-play).
  EXPECT_EQ(Host().Settings().GetInt("Ammo1RoleplayMode"), before + 30);
}

}  // namespace
}  // namespace game::test
