#pragma once
// The marker of a job's point, seen only by the player doing the job: a tall glowing column
// over the point and a ball above it, in the job's colour. Hidden until shown.
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace game {

class JobMarker final : public eng::Component {
 public:
  eng::Ref<eng::GameObject> visual;
  void Show(bool shown);
  bool Shown() const;
};

// Adds a hidden marker of `color` to `point`.
JobMarker& AddJobMarker(eng::GameObject& point, eng::Rgba color);

}  // namespace game
