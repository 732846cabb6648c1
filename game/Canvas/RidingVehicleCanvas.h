#pragma once
// The passenger's screen ("RidingVehicle"), shown while the local player sits in a seat that
// does not drive: the way out ("Sair", or F) and a line that says so. The camera follows the
// vehicle from behind, as the driver's does, while the player does not turn it.
#include <string_view>

#include "engine/core/Object.h"
#include "engine/input/Keys.h"

namespace game {

class HudCanvas;

inline constexpr std::string_view kRidingVehicleScreen = "RidingVehicle";

namespace hud_text {
inline constexpr std::string_view kLeaveVehicle = "Sair";
inline constexpr std::string_view kRidingHint = "Você está de carona · F ou Sair para descer";
}  // namespace hud_text

class RidingVehicleCanvas : public eng::Component {
 public:
  eng::Key exitKey = eng::Key::F;

  // The local character asks to leave its seat.
  void ExitVehicle();

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
};

// Builds the screen under the HUD's root (hidden) and registers it as "RidingVehicle".
RidingVehicleCanvas& BuildRidingVehicleScreen(HudCanvas& hud);

}  // namespace game
