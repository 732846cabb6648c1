/*
 * Turns normalised time into what a clip does: sampled rotations, clip seconds, moving seconds and
 * fired events. Callers pass the looping choice as an argument, so the clip's own loop flag is not
 * read by these methods. When looping, whole numbers count loops: 2.25 is a quarter into the third
 * one. CrossedEvents relies on the order that AddEvent and SortEvents keep.
 */
#include "engine/anim/AnimationClip.h"

#include <algorithm>
#include <cmath>

namespace eng {

Quat BoneCurve::SampleRotation(float t) const {
  switch (rotation) {
    case Rotation::Quaternion:
      return Quat::Normalize({rotationCurves[0].Evaluate(t), rotationCurves[1].Evaluate(t),
                              rotationCurves[2].Evaluate(t), rotationCurves[3].Evaluate(t)});
    case Rotation::Euler: {
      // Quat::Euler's order (z, then x, then y) in single precision: this runs per bone per
      // clip per frame, and float is plenty for a pose.
      const float hx = rotationCurves[0].Evaluate(t) * (kDeg2Rad * 0.5f);
      const float hy = rotationCurves[1].Evaluate(t) * (kDeg2Rad * 0.5f);
      const float hz = rotationCurves[2].Evaluate(t) * (kDeg2Rad * 0.5f);
      return Quat(0, std::sin(hy), 0, std::cos(hy)) * Quat(std::sin(hx), 0, 0, std::cos(hx)) *
             Quat(0, 0, std::sin(hz), std::cos(hz));
    }
    case Rotation::None:
      break;
  }
  // A bone without rotation curves yields identity here, not its rest rotation.
  return Quat::Identity();
}

std::shared_ptr<AnimationClip> AnimationClip::Make(std::string name, float length, bool loop,
                                                   Vec3 rootVelocity, Vec3 rootAngularVelocity) {
  auto clip = std::make_shared<AnimationClip>();
  clip->name = std::move(name);
  // A zero, negative or NaN length becomes 1 second, which keeps length above 0.
  clip->length = length > 0 ? length : 1.0f;
  clip->loop = loop;
  clip->rootVelocity = rootVelocity;
  clip->rootAngularVelocity = rootAngularVelocity;
  return clip;
}

void AnimationClip::AddEvent(float normalizedTime, std::string functionName, std::string stringParameter,
                             float floatParameter, int intParameter) {
  events.push_back({normalizedTime, std::move(functionName), std::move(stringParameter), floatParameter,
                    intParameter});
  SortEvents();
}

void AnimationClip::SortEvents() {
  // The sort is stable, so events at the same time keep the order they were added in.
  std::stable_sort(events.begin(), events.end(),
                   [](const AnimationEvent& a, const AnimationEvent& b) { return a.normalizedTime < b.normalizedTime; });
}

float AnimationClip::ActiveSeconds(float n0, float n1, bool looping) const {
  // For a 2 second clip going from 0.75 to 1.25, looping gives 1 second; without looping the end
  // clamps to 1 and 0.5 seconds remain.
  if (looping) return (n1 - n0) * length;
  return (Clamp01(n1) - Clamp01(n0)) * length;
}

float AnimationClip::SampleTime(float normalizedTime, bool looping) const {
  if (looping) return Repeat(normalizedTime, 1.0f) * length;
  return Clamp01(normalizedTime) * length;
}

void AnimationClip::CrossedEvents(float n0, float n1, bool looping, bool includeStart,
                                  const std::function<void(const AnimationEvent&)>& fire) const {
  if (events.empty() || !std::isfinite(n0) || !std::isfinite(n1)) return;
  if (n1 == n0 && !includeStart) return;
  // Loop counts this large only come from nonsense steps; they would only stall the frame.
  constexpr double kMaxLoops = 100000;
  const bool forward = n1 >= n0;
  double kFirst = 0, kLast = 0;
  if (looping) {
    // The search starts one loop early because an event at time 1 of loop k lands on k + 1: with
    // n0 = 2 and includeStart it is found in loop 1.
    kFirst = std::floor(std::min(n0, n1)) - 1;
    kLast = std::floor(std::max(n0, n1));
    if (kLast - kFirst > kMaxLoops) {
      if (forward) kFirst = kLast - kMaxLoops;
      else kLast = kFirst + kMaxLoops;
    }
  }
  // The start is open and the end closed, so the joined spans 0.4 to 0.5 and 0.5 to 0.6 fire an
  // event at 0.5 once.
  auto crossed = [&](double t) {
    if (forward) return (t > n0 || (includeStart && t == n0)) && t <= n1;
    return (t < n0 || (includeStart && t == n0)) && t >= n1;
  };
  if (forward) {
    for (double k = kFirst; k <= kLast; ++k)
      for (const AnimationEvent& e : events)
        if (crossed(k + e.normalizedTime)) fire(e);
  } else {
    for (double k = kLast; k >= kFirst; --k)
      for (auto it = events.rbegin(); it != events.rend(); ++it)
        if (crossed(k + it->normalizedTime)) fire(*it);
  }
}

}  // namespace eng
