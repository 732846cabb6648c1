#pragma once
// What the camera follows for a character or a vehicle, and how.
#include "engine/core/Object.h"
#include "engine/core/Transform.h"

namespace game {

struct CameraBrainData {
  eng::Ref<eng::Transform> target;  // transform to follow
  float distance = 0;
  bool DontDoTransition = false;  // jump to the new target instead of easing
};

class CameraConfig : public eng::Component {
 public:
  CameraBrainData cameraOptions;
};

}  // namespace game
