#pragma once
// A button's link: opens `Link` (a setting) in the system's browser. Only http and https
// links are opened; anything else is refused by the device and logged.
#include <string>

#include "engine/core/Object.h"

namespace game {

class OpenLink : public eng::Component {
 public:
  std::string Link;

  // True when the browser was asked to open it.
  bool OpenUrl();
};

}  // namespace game
