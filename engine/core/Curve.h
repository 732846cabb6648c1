#pragma once
// A keyframed curve of one value over time, as designers author them for torque, steering,
// lighting over the day and the like. Between two keys the curve is a cubic Hermite spline
// built from the left key's outTangent and the right key's inTangent (slopes in value per
// second). An infinite tangent on either side makes that interval a step that holds the left
// key's value. Outside the keys the wrap modes decide: Clamp holds the end value, Loop
// repeats the keyed range and PingPong mirrors it back and forth.
#include <vector>

namespace eng {

struct Keyframe {
  float time = 0, value = 0, inTangent = 0, outTangent = 0;

  constexpr Keyframe() = default;
  constexpr Keyframe(float time_, float value_, float inTangent_ = 0, float outTangent_ = 0)
      : time(time_), value(value_), inTangent(inTangent_), outTangent(outTangent_) {}
  constexpr bool operator==(const Keyframe&) const = default;
};

enum class WrapMode { Clamp, Loop, PingPong };

class Curve {
 public:
  Curve() = default;
  // Sorts the keys by time (keys of equal time keep their order and make a jump).
  // Throws std::invalid_argument when a key's time is not finite.
  explicit Curve(std::vector<Keyframe> keys);

  // A straight line through (t0, v0) and (t1, v1); a single key when t0 == t1.
  static Curve Linear(float t0, float v0, float t1, float v1);
  // Holds `value` everywhere (keys at 0 and 1).
  static Curve Constant(float value);
  // Starts and ends with zero slope (a smooth step); a single key when t0 == t1.
  static Curve EaseInOut(float t0, float v0, float t1, float v1);

  // The value at time t; 0 for a curve without keys, the key's value for a single key.
  float Evaluate(float t) const;

  // Inserts a key in time order and returns its index; -1 (nothing added) when a key already
  // sits at that time or the time is not finite.
  int AddKey(Keyframe key);
  int AddKey(float time, float value) { return AddKey(Keyframe(time, value)); }
  // Removes the key at `index`; false when there is no such key.
  bool RemoveKey(int index);
  // Replaces every key, sorting them as the constructor does.
  void SetKeys(std::vector<Keyframe> keys);
  void Clear() { keys_.clear(); }

  const std::vector<Keyframe>& Keys() const { return keys_; }
  int KeyCount() const { return static_cast<int>(keys_.size()); }
  // Time from the first key to the last; 0 with fewer than two keys.
  float Length() const;

  WrapMode PreWrap() const { return preWrap_; }
  WrapMode PostWrap() const { return postWrap_; }
  void SetPreWrap(WrapMode mode) { preWrap_ = mode; }
  void SetPostWrap(WrapMode mode) { postWrap_ = mode; }

  bool operator==(const Curve&) const = default;

 private:
  float EvaluateInside(float t) const;

  std::vector<Keyframe> keys_;
  WrapMode preWrap_ = WrapMode::Clamp;
  WrapMode postWrap_ = WrapMode::Clamp;
};

// "Clamp", "Loop", "PingPong".
const char* WrapModeName(WrapMode mode);
// False (and `out` unchanged) for an unknown name.
bool ParseWrapMode(const char* name, WrapMode& out);

}  // namespace eng
