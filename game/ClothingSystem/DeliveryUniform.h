#pragma once
// Dresses the local player in the delivery outfit while the delivery app is on duty, and
// gives the player's own piece back when it goes off duty (a new character of the player
// gets the outfit too while the duty lasts).
#include "engine/core/Object.h"

namespace game {

class DeliveryUniform : public eng::Component {
 public:
  void Update() override;

 private:
  eng::Ref<eng::Component> dressed_;  // the wardrobe that wears the outfit now
};

}  // namespace game
