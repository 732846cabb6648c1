#pragma once
// A car door as the character's boarding and leaving animations drive it.
#include "engine/net/NetworkBehaviour.h"

namespace game {

class Door : public eng::NetworkBehaviour {
 public:
  // Opens or closes the door over `delay` seconds.
  virtual void OpenDoor(float delay) = 0;
  virtual void CloseDoor(float delay) = 0;
};

}  // namespace game
