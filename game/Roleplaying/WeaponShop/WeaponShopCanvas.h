#pragma once
// The weapon dealer ("Valquim"): a counter at a shop door of the city where the local player,
// on foot, buys weapons (each once; its "Comprar" shows only while it is not owned) and
// ammunition ("Munição de Pistol", ...). The combat controller is asked first whether the
// purchase can be made; the money is taken only then, and the controller stores the result.
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "game/Combat/AmmoType.h"

namespace eng {
class Runtime;
}

namespace game {

struct CityLayout;

inline constexpr std::string_view kWeaponDealerPixSender = "Valquim";

struct SellWeapon {
  int id = 0;
  float price = 40000;
};
struct SellAmmo {
  AmmoType type = AmmoType::Pistol;
  int amount = 30;
  float price = 300;
};

// False, nothing paid, when the weapon is owned or unknown, or the balance is short.
bool BuyWeapon(const SellWeapon& offer);
// False, nothing paid, for a kind that does not exist, or when the balance is short.
bool BuyAmmo(const SellAmmo& offer);

class WeaponShopCanvas : public eng::Component {
 public:
  eng::Ref<eng::GameObject> screen, list;
  std::vector<SellWeapon> weapons;
  std::vector<SellAmmo> ammo;
  // The human state when the screen opened (any change closes it).
  int openedState = -1;

  static WeaponShopCanvas* Instance();
  void SetAtCounter(bool present);
  void Show();
  void Hide();
  void Rebuild();
  void Update() override;
  void OnDestroy() override;
};

// Builds the screen (hidden) and the counter at a shop door of the city (clear of the other
// shops), or beside `spawn` without a city.
WeaponShopCanvas& BuildWeaponShop(eng::Runtime& rt, const CityLayout* city, eng::Vec3 spawn);

}  // namespace game
