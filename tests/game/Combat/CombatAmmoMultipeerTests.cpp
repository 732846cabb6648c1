// Owned weapons and reserves: stored on the device in role-play mode (and read back with
// every stored number checked), endless in free mode; reloads that neither lose nor make a
// bullet.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <set>
#include <string>
#include <vector>

#include "tests/game/support/CombatRoom.h"

namespace game::test {
namespace {

constexpr int kAsMany = INT_MIN;  // a stored count that is the number of ids

class RoleplayAmmo : public CombatRoom {
 protected:
  void SetUp() override {
    mode_ = GameMode::RoleplayMode;
    CombatRoom::SetUp();
  }
  static void Own(eng::StoredSettings& s, const std::vector<int>& ids, int count = kAsMany) {
    s.SetInt("UnlockedWeaponsCountRoleplayMode", count != kAsMany ? count : static_cast<int>(ids.size()));
    for (std::size_t i = 0; i < ids.size(); ++i) s.SetInt("UnlockedWeapon" + std::to_string(i) + "RoleplayMode", ids[i]);
  }
  static void Reserves(eng::StoredSettings& s, int pistol, int rifle, int sniper) {
    s.SetInt("Ammo0RoleplayMode", pistol);
    s.SetInt("Ammo1RoleplayMode", rifle);
    s.SetInt("Ammo2RoleplayMode", sniper);
  }
  std::array<int, 3> Reserves() {
    return {Own().Reserve(AmmoType::Pistol), Own().Reserve(AmmoType::Rifle), Own().Reserve(AmmoType::Sniper)};
  }
  int StoredPistol() { return Shooter().Settings().GetInt("Ammo0RoleplayMode", -999); }
  using CombatRoom::Own;
};

struct StoredCase {
  const char* name;
  std::vector<int> ids;
  int count;  // kAsMany: as many as ids
  std::array<int, 3> reserves;
  std::set<int> owned;
  std::array<int, 3> expectedReserves;
};

class StoredWeapons : public RoleplayAmmo, public ::testing::WithParamInterface<StoredCase> {
 protected:
  void SetUp() override {
    stored = [](eng::StoredSettings& s) {
      const StoredCase& c = GetParam();
      if (c.count != 0 || !c.ids.empty()) Own(s, c.ids, c.count);
      if (c.reserves[0] != INT_MIN) Reserves(s, c.reserves[0], c.reserves[1], c.reserves[2]);
    };
    RoleplayAmmo::SetUp();
  }
};

TEST_P(StoredWeapons, AreReadBackChecked) {
  const StoredCase& c = GetParam();
  EXPECT_EQ(Own().weaponsPlayerHave, c.owned);
  EXPECT_EQ(Reserves(), c.expectedReserves);
  // Only an owned weapon comes out.
  for (int id = 0; id < 4; ++id) {
    On(Shooter(), [&] { Own().ChangeWeapon(id); });
    EXPECT_EQ(Own().WeaponSelected(), c.owned.contains(id) ? id : -1) << id;
    if (Own().WeaponSelected() == -1) continue;
    ASSERT_TRUE(StepUntil([&] { return !Own().WithdrawingOrStoring; }));
    On(Shooter(), [&] { Own().ChangeWeapon(-1); });
    ASSERT_TRUE(StepUntil([&] { return !Own().WithdrawingOrStoring && !Own().weaponVisual; }));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Combat, StoredWeapons,
    ::testing::Values(StoredCase{"fresh_player", {}, 0, {INT_MIN, 0, 0}, {}, {100, 100, 100}},
                      StoredCase{"two_weapons", {0, 2}, kAsMany, {17, 3, 5}, {0, 2}, {17, 3, 5}},
                      StoredCase{"ids_outside_the_catalogue", {1, 7, -3, 99}, kAsMany, {1, 1, 1}, {1}, {1, 1, 1}},
                      StoredCase{"negative_reserves", {3}, kAsMany, {-40, 10, INT_MIN + 1}, {3}, {0, 10, 0}},
                      // A huge count reads at most 64 entries (the missing ones read as 0).
                      StoredCase{"huge_count", {2}, 1000000000, {1, 1, 1}, {0, 2}, {1, 1, 1}},
                      StoredCase{"negative_count", {2}, -5, {1, 1, 1}, {}, {1, 1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// The pistol owned, 17 pistol bullets stored.
class RoleplayReload : public RoleplayAmmo {
 protected:
  void SetUp() override {
    stored = [](eng::StoredSettings& s) {
      Own(s, {0});
      Reserves(s, 17, 0, 0);
    };
    RoleplayAmmo::SetUp();
  }
  void Shoot(int n) {
    for (int i = 0; i < n; ++i) {
      On(Shooter(), [&] { Own().Fire(nullptr, {0, 1, 50.0f + i}); });
      StepSeconds(0.35f);
    }
  }
};

// A reload fills the clip from the reserve; clip and reserve keep their sum, and what the
// device stores follows.
TEST_F(RoleplayReload, ClipAndReserveKeepTheirSum) {
  ASSERT_TRUE(DrawAndAim(kPistol));
  EXPECT_EQ(Own().AmmoLeft, 12);
  EXPECT_EQ(Own().Reserve(AmmoType::Pistol), 5);
  EXPECT_EQ(StoredPistol(), 5);  // stored when the weapon was selected
  Shoot(2);
  EXPECT_EQ(Own().AmmoLeft, 10);
  On(Shooter(), [&] { Own().Reload(); });
  EXPECT_TRUE(Own().NV_Realoading.Value());
  EXPECT_FALSE(Own().CombatMode());  // a reload lowers the weapon
  ASSERT_TRUE(StepUntil([&] { return !Own().NV_Realoading.Value(); }));
  EXPECT_EQ(Own().AmmoLeft, 12);
  EXPECT_EQ(Own().Reserve(AmmoType::Pistol), 3);
  StepSeconds(0.6f);
  // A full clip does not reload.
  On(Shooter(), [&] { Own().Reload(); });
  EXPECT_FALSE(Own().NV_Realoading.Value());
  // Shooting the clip and the reserve dry: the last reload gives what is left, then an
  // empty clip and reserve fire nothing.
  On(Shooter(), [&] { Own().Aim(); });
  StepSeconds(0.5f);
  Shoot(12);
  EXPECT_EQ(Own().AmmoLeft, 0);
  Shoot(1);  // an empty clip starts the reload instead of a shot
  ASSERT_TRUE(StepUntil([&] { return !Own().NV_Realoading.Value(); }));
  EXPECT_EQ(Own().AmmoLeft, 3);
  EXPECT_EQ(Own().Reserve(AmmoType::Pistol), 0);
  StepSeconds(0.6f);
  On(Shooter(), [&] { Own().Aim(); });
  StepSeconds(0.5f);
  Shoot(4);
  EXPECT_EQ(Own().AmmoLeft, 0);
  On(Shooter(), [&] { Own().Aim(); });  // lowered, then put away: nothing left to store
  StepSeconds(0.5f);
  On(Shooter(), [&] { Own().ChangeWeapon(-1); });
  StepSeconds(1.0f);
  EXPECT_EQ(StoredPistol(), 0);
}

TEST_F(RoleplayReload, PuttingTheWeaponAwayStoresTheClipsBullets) {
  ASSERT_TRUE(DrawAndAim(kPistol));
  Shoot(3);
  On(Shooter(), [&] { Own().Aim(); });
  StepSeconds(0.5f);
  On(Shooter(), [&] { Own().ChangeWeapon(-1); });
  EXPECT_EQ(Own().Reserve(AmmoType::Pistol), 14);
  EXPECT_EQ(StoredPistol(), 14);
  EXPECT_EQ(Shooter().Settings().GetInt("UnlockedWeaponsCountRoleplayMode"), 1);
}

// What the weapon dealer calls: a weapon or ammunition added to the local player and stored
// at once; what cannot be added changes nothing (so the shop takes no money for it).
TEST_F(RoleplayAmmo, PurchasesAddAndStore) {
  ASSERT_EQ(Own().weaponsPlayerHave, std::set<int>{});
  On(Shooter(), [&] {
    EXPECT_EQ(CombatController::OfLocalPlayer(), &Own());
    EXPECT_TRUE(Own().AddWeapon(kRifle));
    EXPECT_FALSE(Own().AddWeapon(kRifle)) << "already owned";
    EXPECT_FALSE(Own().AddWeapon(4)) << "past the catalogue";
    EXPECT_FALSE(Own().AddWeapon(-1)) << "bare hands are not for sale";
    EXPECT_TRUE(Own().AddAmmo(AmmoType::Rifle, 60));
    EXPECT_FALSE(Own().AddAmmo(AmmoType::Rifle, 0));
    EXPECT_FALSE(Own().AddAmmo(AmmoType::Rifle, -10));
    EXPECT_FALSE(Own().AddAmmo(AmmoType::Length, 10));
    EXPECT_FALSE(Own().AddAmmo(static_cast<AmmoType>(-1), 10));
    EXPECT_TRUE(Own().AddAmmo(AmmoType::Sniper, INT_MAX)) << "held at the largest reserve";
  });
  EXPECT_EQ(Own().weaponsPlayerHave, std::set<int>{kRifle});
  EXPECT_EQ(Reserves(), (std::array<int, 3>{100, 160, CombatController::kMaxStoredReserve}));
  eng::StoredSettings& s = Shooter().Settings();
  EXPECT_EQ(s.GetInt("UnlockedWeaponsCountRoleplayMode"), 1);
  EXPECT_EQ(s.GetInt("UnlockedWeapon0RoleplayMode"), kRifle);
  EXPECT_EQ(s.GetInt("Ammo1RoleplayMode"), 160);
  EXPECT_EQ(s.GetInt("Ammo2RoleplayMode"), CombatController::kMaxStoredReserve);
  // The bought weapon comes out of the wheel's call.
  ASSERT_TRUE(Draw(kRifle));
  // Another player's character on this device buys nothing.
  On(Shooter(), [&] { EXPECT_FALSE(C(Shooter(), victim)->AddWeapon(kPistol)); });
  On(Shooter(), [&] { EXPECT_FALSE(C(Shooter(), victim)->AddAmmo(AmmoType::Pistol, 5)); });
  EXPECT_FALSE(C(Shooter(), victim)->Owns(kPistol));
}

// Free mode: every weapon owned, 250 of each, every reload press back to 250; nothing is
// stored.
TEST_F(CombatRoom, FreeModeOwnsEverythingWithEndlessAmmunition) {
  EXPECT_EQ(Own().weaponsPlayerHave, (std::set<int>{0, 1, 2, 3}));
  ASSERT_TRUE(DrawAndAim(kRifle));
  for (int i = 0; i < 5; ++i) {
    On(Shooter(), [&] { Own().Fire(nullptr, {0, 1, 50.0f + i}); });
    StepSeconds(0.15f);
  }
  EXPECT_EQ(Own().AmmoLeft, 25);
  EXPECT_EQ(Own().Reserve(AmmoType::Rifle), 220);
  On(Shooter(), [&] { Own().Reload(); });
  ASSERT_TRUE(StepUntil([&] { return !Own().NV_Realoading.Value(); }));
  EXPECT_EQ(Own().AmmoLeft, 30);
  EXPECT_EQ(Own().Reserve(AmmoType::Rifle), 245);  // 250, less the 5 the clip took
  EXPECT_FALSE(Shooter().Settings().HasKey("Ammo1FreeMode"));
  EXPECT_FALSE(Shooter().Settings().HasKey("UnlockedWeaponsCountFreeMode"));
}

}  // namespace
}  // namespace game::test
