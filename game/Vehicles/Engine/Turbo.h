#pragma once
// A turbocharger's sound on a vehicle: it spools up while the driver accelerates (the whistle
// grows with the revs) and lets the charge go when the throttle is released.
#include <memory>

#include "engine/core/Object.h"

namespace eng {
class AudioClip;
class AudioSource;
}  // namespace eng

namespace game {

class Vehicle;

class Turbo : public eng::Component {
 public:
  std::shared_ptr<eng::AudioClip> chargeIn, chargeOut;
  // The release always plays whole (else it starts as far in as the charge was short of full).
  bool willPlayMax = false;
  float charge = 0;  // 0..1
  eng::Ref<Vehicle> vehicle;
  eng::Ref<eng::AudioSource> source;
  bool lastAccelerating = false;

  void Awake() override;
  void FixedUpdate() override;
};

}  // namespace game
