#pragma once
// An emergency vehicle's rotating beacon: two lamps that take turns every 0.3 s (right
// first), each with its light source, and a looping siren. One replicated switch written by
// the vehicle's owner; every peer shows and plays it, a late joiner included.
#include <memory>

#include "engine/core/Routine.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkVariable.h"

namespace eng {
class AudioClip;
class AudioSource;
class Light;
class MeshRenderer;
}  // namespace eng

namespace game {

// The siren's wail: a tone sweeping up and down between 650 and 1350 Hz (generated once).
std::shared_ptr<eng::AudioClip> SirenClip();

class GiroflexSystem : public eng::NetworkBehaviour {
 public:
  static constexpr float kPhaseSeconds = 0.3f;

  eng::NetworkVariable<bool> NV_On{this, false, eng::NetworkReadPermission::Everyone, eng::NetworkWritePermission::Owner};
  eng::Ref<eng::Light> rightLight, leftLight;
  int rightLightIndex = -1, leftLightIndex = -1;
  eng::Ref<eng::MeshRenderer> ms;
  eng::Ref<eng::AudioSource> source;

  // The owner's switch.
  void Toggle();
  bool Flashing() const { return static_cast<bool>(flash_); }

  void Awake() override;
  void OnNetworkSpawn() override;
  void OnDestroy() override;

 private:
  void Apply(bool on);
  void Show(bool right, bool left);
  eng::Routine Flash();
  eng::RoutineHandle flash_;
  eng::ListenerId listener_ = 0;
};

}  // namespace game
