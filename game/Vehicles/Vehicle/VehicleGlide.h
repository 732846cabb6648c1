#pragma once
// How a peer that does not own a vehicle draws it between the owner's updates. The owner
// sends its pose once per network tick while the vehicle moves; the updates are played back
// a little late, each pose glided into the next over the time the owner took between them
// (a tick, or what the way covered at the replicated speed says: a tick holds one or two of
// the owner's physics steps). On a steady link the delay is one tick: each update is glided
// to from the one before, as it arrives.
// When updates arrive unevenly the delay grows by the unevenness seen (and shrinks again
// as the link calms), so the drawn vehicle keeps an even pace instead of stopping and
// jumping. Out of updates, it carries on at the last speed for up to two ticks, then waits.
// A jump of more than `teleport` metres between two updates is taken at once.
#include <deque>

#include "engine/core/Math.h"
#include "game/Vehicles/Vehicle/VehicleInfo.h"

namespace game {

class VehicleGlide {
 public:
  float teleport = 25.0f;

  // A new update arrived (`now`: this peer's game time).
  void Push(const VehicleInfo& info, double now, float tickSeconds);
  // The pose to draw `dt` seconds after the last call; false while there is nothing to play.
  bool Advance(float dt, float tickSeconds, eng::Vec3& position, eng::Quat& rotation);
  // Forgets everything (ownership changed).
  void Reset();
  // How far behind the newest update the playback runs, in ticks.
  float DelayTicks() const { return delay_; }
  bool Playing() const { return !samples_.empty(); }

 private:
  struct Sample {
    VehicleInfo info;
    float span;  // seconds from the update before it
  };
  // Seconds of updates still to play.
  float Buffered() const;

  std::deque<Sample> samples_;
  float time_ = 0;          // seconds played since samples_[0]
  double lastArrival_ = -1;
  float jitter_ = 0;        // mean unevenness of the arrivals, in ticks
  float delay_ = 1;         // the playback's target distance behind the newest update
};

}  // namespace game
