#pragma once
// A runtime's time. The clock is injected: Runtime::Step(realSeconds) advances it, so tests
// step exact lengths and apps step from the wall clock.
#include <cstdint>

namespace eng {

class Clock {
 public:
  // Seconds of the current frame, scaled by the time scale and capped by MaximumDeltaTime;
  // inside a physics step, the physics step length.
  float DeltaTime() const { return inPhysicsStep_ ? fixedDeltaTime_ : deltaTime_; }
  float UnscaledDeltaTime() const { return unscaledDeltaTime_; }
  // Length of one physics step (default 0.02 s).
  float FixedDeltaTime() const { return fixedDeltaTime_; }
  void SetFixedDeltaTime(float seconds);
  // Game seconds since start (scaled); inside a physics step, the time of that step.
  double GameTime() const { return inPhysicsStep_ ? fixedTime_ : gameTime_; }
  double FixedTime() const { return fixedTime_; }
  // Real seconds since start, whatever the time scale.
  double RealTime() const { return realTime_; }
  float TimeScale() const { return timeScale_; }
  void SetTimeScale(float scale) { timeScale_ = scale < 0 ? 0 : scale; }
  // A long frame is cut to this many seconds of game time (default 1/3 s).
  float MaximumDeltaTime() const { return maximumDeltaTime_; }
  void SetMaximumDeltaTime(float seconds) { maximumDeltaTime_ = seconds > 0 ? seconds : 0.3333f; }
  // Frames begun since start; the first frame is 1.
  std::int64_t FrameCount() const { return frameCount_; }
  std::int64_t PhysicsStepCount() const { return physicsSteps_; }
  bool InPhysicsStep() const { return inPhysicsStep_; }

 private:
  friend class Runtime;
  float deltaTime_ = 0, unscaledDeltaTime_ = 0, fixedDeltaTime_ = 0.02f;
  double gameTime_ = 0, fixedTime_ = 0, realTime_ = 0;
  double accumulator_ = 0;
  float timeScale_ = 1, maximumDeltaTime_ = 1.0f / 3.0f;
  std::int64_t frameCount_ = 0, physicsSteps_ = 0;
  bool inPhysicsStep_ = false;
};

}  // namespace eng
