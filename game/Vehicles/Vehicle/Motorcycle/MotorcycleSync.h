#pragma once
// The motorcycle's moving parts as its owner publishes them, and the blend the other peers
// draw between two records.
//
// Wire layout (20 bytes, raw 32-bit floats in this order): rear wheel spin, front wheel spin
// (degrees), swing arm angle about its x axis, fork angle about its y axis from its initial
// pose (degrees, 0..360), mudguard height (the suspension's travel, metres).
#include <cmath>

#include "engine/core/Math.h"

namespace game {

struct MotorcycleSync {
  float rWheelRotation = 0;
  float fWheelRotation = 0;
  float forksRearRotation = 0;
  float forksFrontRotation = 0;
  float mudguardPosition = 0;

  MotorcycleSync() = default;
  MotorcycleSync(float r, float f, float rear, float front, float mudguard)
      : rWheelRotation(r), fWheelRotation(f), forksRearRotation(rear), forksFrontRotation(front),
        mudguardPosition(mudguard) {}

  template <typename S>
  void Serialize(S& s) {
    s(rWheelRotation);
    s(fWheelRotation);
    s(forksRearRotation);
    s(forksFrontRotation);
    s(mudguardPosition);
  }
  bool operator==(const MotorcycleSync&) const = default;

  // What an honest owner writes: angles within a turn either way, the mudguard within a metre.
  bool Plausible() const {
    const auto angle = [](float a) { return std::isfinite(a) && std::fabs(a) <= 720.0f; };
    return angle(rWheelRotation) && angle(fWheelRotation) && angle(forksRearRotation) &&
           angle(forksFrontRotation) && std::isfinite(mudguardPosition) && std::fabs(mudguardPosition) <= 1.0f;
  }
};

// An angle from `a` towards `b` at t (0..1, clamped) along the shorter way round (a wheel
// passing 360 goes on forwards instead of spinning back a whole turn).
inline float BlendAngle(float a, float b, float t) {
  return a + eng::DeltaAngle(a, b) * eng::Clamp01(t);
}

// The record between two others at t (clamped), every angle along its shorter arc.
inline MotorcycleSync BlendSync(const MotorcycleSync& a, const MotorcycleSync& b, float t) {
  const float k = eng::Clamp01(t);
  return {BlendAngle(a.rWheelRotation, b.rWheelRotation, k), BlendAngle(a.fWheelRotation, b.fWheelRotation, k),
          BlendAngle(a.forksRearRotation, b.forksRearRotation, k),
          BlendAngle(a.forksFrontRotation, b.forksFrontRotation, k),
          a.mudguardPosition + (b.mudguardPosition - a.mudguardPosition) * k};
}

}  // namespace game
