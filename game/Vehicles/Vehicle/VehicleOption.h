#pragma once
// An extra button of the driving panel that a vehicle offers (its siren, its radio): placed
// anywhere in the vehicle's hierarchy, it has no behaviour of its own.
#include <functional>
#include <string>

#include "engine/core/Object.h"

namespace game {

class VehicleOption : public eng::Component {
 public:
  std::function<void()> OnClick;
  std::string img;    // the button's icon (sprite id)
  std::string label;  // its text, when it has no icon
};

}  // namespace game
