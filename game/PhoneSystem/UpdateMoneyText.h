#pragma once
// A label that shows the stored balance ("cash", default 1512) without decimals, read again
// every second of real time while it is enabled.
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace eng {
class Text;
}

namespace game {

class UpdateMoneyText : public eng::Component {
 public:
  eng::Ref<eng::Text> label;  // the Text on its own object when unset

  void OnEnable() override;
  void OnDisable() override;

 private:
  eng::Routine Refresh();
  eng::RoutineHandle routine_;
};

}  // namespace game
