#pragma once
// The rain's streaks: a box of thin falling lines around its object, drawn as one mesh that
// slides down and wraps (the pattern repeats every `Period` metres, so the wrap is unseen).
#include <memory>

#include "engine/core/Object.h"

namespace eng {
class Mesh;
}

namespace game {

class RainFall : public eng::Component {
 public:
  static constexpr float kPeriod = 12.0f;      // metres of height the pattern repeats over
  static constexpr float kFallSpeed = 14.0f;   // metres per second
  static constexpr float kHalfWidth = 16.0f;   // the box reaches this far around its object

  // A mesh of `count` streaks repeated twice over 2 x kPeriod below its origin.
  static std::shared_ptr<eng::Mesh> MakeStreaks(int count, std::uint32_t seed);
  // Adds the streaks as a child object of `parent` (shown with it).
  static RainFall& Build(eng::GameObject& parent, int count = 900);

  void Update() override;

 private:
  float fallen_ = 0;
};

}  // namespace game
