#pragma once
// A vehicle's electrics: whether they are on, which lights are lit (braking, reversing,
// headlights) and which blinker runs (left, right, hazard). The vehicle's owner writes them
// from the driving controls, the brake input, the gear and the engine switch; the light
// components of the model draw them on every peer.
#include <cstdint>

#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkVariable.h"

namespace game {

class Vehicle;

// Wire: three bools, one byte each, in this order.
struct LightModes {
  bool Braking = false;
  bool Reversing = false;
  bool Headlights = false;

  template <typename S>
  void Serialize(S& s) {
    s(Braking);
    s(Reversing);
    s(Headlights);
  }
  bool operator==(const LightModes&) const = default;
};

// Wire: three bools, one byte each, in this order. At most one is set.
struct BlinkerMode {
  bool leftTurn = false;
  bool rightTurn = false;
  bool warningLight = false;

  template <typename S>
  void Serialize(S& s) {
    s(leftTurn);
    s(rightTurn);
    s(warningLight);
  }
  bool operator==(const BlinkerMode&) const = default;
};

class VehicleEletricSystem : public eng::NetworkBehaviour {
 public:
  // Every bit pattern of these is a state the lights can show: any value is accepted.
  eng::NetworkVariable<bool> NV_On{this, false, eng::NetworkReadPermission::Everyone, eng::NetworkWritePermission::Owner};
  eng::NetworkVariable<LightModes> NV_LightModes{this, LightModes{}, eng::NetworkReadPermission::Everyone,
                                                 eng::NetworkWritePermission::Owner};
  eng::NetworkVariable<BlinkerMode> NV_BlinkerModes{this, BlinkerMode{}, eng::NetworkReadPermission::Everyone,
                                                    eng::NetworkWritePermission::Owner};
  eng::Ref<Vehicle> v;

  // Owner's operations.
  void ToggleHeadlights();
  void SetBraking(bool value);
  void ToggleLeftBlinker();
  void ToggleRightBlinker();
  void ToggleWarning();

  void Awake() override;
  // Reverse detection (owner): Reversing follows the engine's last gear.
  void FixedUpdate() override;
};

}  // namespace game
