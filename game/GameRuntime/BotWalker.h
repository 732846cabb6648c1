#pragma once
// A bot player: it steers the local player's character along a sidewalk loop of a block
// near the spawn point (or round a square in the flat world), writing the character's
// MovementInput as the on-foot screen would. A bot that makes no headway for a few seconds
// moves on to its next corner.
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace eng {
class Runtime;
}

namespace game {

class BotWalker final : public eng::Component {
 public:
  // Which loop and where on it the bot starts (bots spread by their number).
  int BotNumber = 0;
  bool Running = false;
  // Stands still (the stick let go) while set.
  bool Paused = false;
  float ArriveRadius = 2.0f;
  float StuckSeconds = 4.0f;

  // The corners it walks, once chosen (the first frame its character exists).
  const std::vector<eng::Vec3>& Route() const { return route_; }
  int Target() const { return target_; }
  // Metres its character has covered.
  float Walked() const { return walked_; }

  void Update() override;

 private:
  void ChooseRoute(eng::Vec3 from);

  std::vector<eng::Vec3> route_;
  int target_ = 0;
  eng::Vec3 last_;
  bool haveLast_ = false;
  float walked_ = 0;
  float progressAt_ = 0;
  float sinceProgress_ = 0;
};

// A kept-across-loads object with a BotWalker on `rt`.
BotWalker& StartBotWalker(eng::Runtime& rt, int botNumber);

}  // namespace game
