#pragma once
// A menu part that slides between two animator states (a side panel opening and closing).
#include <string>

#include "engine/core/Object.h"

namespace game {

class MenuAnimatorToggle final : public eng::Component {
 public:
  std::string state1;
  std::string state2;
  bool toggle = false;

  void Toggle();
  void OnEnable() override;
};

}  // namespace game
