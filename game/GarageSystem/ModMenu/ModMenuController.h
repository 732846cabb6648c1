#pragma once
// The spawn menu: one button per catalogue model (cars first, then the others) that puts
// that model in front of the player through the spawn manager, without payment.
//
// Adverts: when the room has an advert displayer (ModMenuController::InterstitialAd, set by
// the ads code), a button starts in the advert-needed state; pressing such a button puts
// every button back into that state, shows an interstitial advert and frees this button; a
// free button spawns. Without a displayer every button is free. On a keyboard V opens and
// closes the menu.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Runtime.h"

namespace game {

class VehicleHolder;

// Where the menu puts a vehicle for a player at `position` facing `rotation`: 4 m ahead, 2 m
// up, turned a quarter round to the left so that its driver's door (on the left) faces the
// player, as Euler angles in degrees (0..360).
void SpawnPoseInFront(eng::Vec3 position, eng::Quat rotation, eng::Vec3& outPosition, eng::Vec3& outEuler);

class ModMenuController : public eng::Component {
 public:
  // The hook the ads code fills: shows an interstitial advert (whatever its outcome, the
  // button it was shown for is free afterwards). Empty: the menu needs no adverts.
  static std::function<void()>& InterstitialAd() {
    struct Tag {};
    return eng::PerRuntime<std::function<void()>, Tag>();
  }

  struct SpawnButton {
    std::uint16_t vehicleId = 0;
    bool advertNeeded = false;
  };
  // In menu order.
  std::vector<SpawnButton> buttons;
  // Raised when a button's state changes (the markers follow it).
  eng::Event<> OnButtonsChanged;

  // Builds the buttons from the catalogue (cars first, then the others).
  void BuildButtons(const VehicleHolder& holder);
  // What pressing button `index` does: false when it only showed the advert or cannot spawn.
  bool Press(std::size_t index);
  // Asks the spawn manager for catalogue entry `vehicleId` in front of the local player.
  static bool SpawnInFront(std::uint16_t vehicleId);

  void Start() override;
};

}  // namespace game
