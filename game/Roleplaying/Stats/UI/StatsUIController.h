#pragma once
// The needs display of role-play rooms: three bars (Vida, Fome, Sede) whose fill follows
// the local player's health, hunger and thirst every frame.
#include "engine/core/Object.h"

namespace eng {
class Image;
class Runtime;
}  // namespace eng

namespace game {

class StatsUIController : public eng::Component {
 public:
  eng::Ref<eng::Image> Health, Hunger, Thirst;
  void Update() override;
};

// Built (in role-play rooms only) on its own canvas, top centre.
StatsUIController* BuildStatsUI(eng::Runtime& rt);

}  // namespace game
