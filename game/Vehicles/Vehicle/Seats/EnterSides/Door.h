#pragma once
// A car door, on its hinge object (one per car seat). The character's boarding and exit
// animations swing it open and shut (EntityController::OpenDoor/CloseDoor, called at their
// events with the swing's length): the swing plays on every peer, and the vehicle's owner
// records the end (isOpen) so a peer that joins or looks later sees it open or shut.
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkVariable.h"

namespace game {

class Door : public eng::NetworkBehaviour {
 public:
  // How far a door opens (degrees about its hinge).
  static constexpr float kOpenAngle = 50.0f;

  // Not used by the swing (where a hand would take the door).
  eng::Ref<eng::Transform> handle;
  eng::NetworkVariable<bool> isOpen{this, false, eng::NetworkReadPermission::Everyone,
                                    eng::NetworkWritePermission::Owner};
  // The door turns the other way (the car's right side).
  bool inverse = false;

  Door();

  // 0 shut .. 1 open; writing it turns the door (values outside are clamped).
  float OpenProgress() const { return openProgress_; }
  void SetOpenProgress(float value);

  // Opens or closes the door over `delay` seconds (0 or less: at once).
  void OpenDoor(float delay);
  void CloseDoor(float delay);

  void Start() override;
  void OnDestroy() override;

 private:
  eng::Routine Swing(bool open, float delay);
  float openProgress_ = 0;
  eng::RoutineHandle swing_;
  eng::ListenerId openListener_ = 0;
};

}  // namespace game
