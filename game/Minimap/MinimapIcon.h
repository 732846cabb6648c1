#pragma once
// Marks an object on the minimap. The minimap's registry of icons and its drawing belong to
// the minimap; characters only add icons and name the object the map follows.
#include <string>

#include "engine/core/Object.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"

namespace game {

class MinimapIcon : public eng::Component {
 public:
  std::string icon;             // sprite id
  bool willDissapear = true;    // clipped at the map's edge (false: sticks to the edge)
  bool willTrackRotation = false;  // turns with its object's heading
};

class MinimapController {
 public:
  // The transform kept at the map's centre (the local player's character).
  static eng::Ref<eng::Transform>& objectToTrack() {
    struct Tag {};
    return eng::PerRuntime<eng::Ref<eng::Transform>, Tag>();
  }
};

}  // namespace game
