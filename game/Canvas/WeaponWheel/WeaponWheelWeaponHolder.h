#pragma once
// One slot of the weapon wheel: the weapon it selects (-1: bare hands; below -1: an empty
// slot that selects nothing) and the icon that shows it.
#include <set>
#include <string>

#include "engine/core/Object.h"

namespace eng {
class Image;
}

namespace game {

class WeaponCatalogue;

class WeaponWheelWeaponHolder : public eng::Component {
 public:
  static constexpr int kEmpty = -2;
  int weaponId = -1;

  // The icon: the fist for bare hands, else the weapon's own, seen only when it is owned.
  void Show(const WeaponCatalogue* catalogue, const std::set<int>& owned, const std::string& fist);
};

}  // namespace game
