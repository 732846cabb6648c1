#include "engine/core/Curve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "engine/core/Math.h"

namespace eng {

namespace {

void SortKeys(std::vector<Keyframe>& keys) {
  for (const Keyframe& k : keys) {
    if (!std::isfinite(k.time)) throw std::invalid_argument("Curve: key time is not finite");
  }
  std::stable_sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

}  // namespace

Curve::Curve(std::vector<Keyframe> keys) { SetKeys(std::move(keys)); }

Curve Curve::Linear(float t0, float v0, float t1, float v1) {
  if (t0 == t1) return Curve({Keyframe(t0, v0)});
  const float slope = (v1 - v0) / (t1 - t0);
  return Curve({Keyframe(t0, v0, slope, slope), Keyframe(t1, v1, slope, slope)});
}

Curve Curve::Constant(float value) { return Curve({Keyframe(0, value), Keyframe(1, value)}); }

Curve Curve::EaseInOut(float t0, float v0, float t1, float v1) {
  if (t0 == t1) return Curve({Keyframe(t0, v0)});
  return Curve({Keyframe(t0, v0), Keyframe(t1, v1)});
}

void Curve::SetKeys(std::vector<Keyframe> keys) {
  SortKeys(keys);
  keys_ = std::move(keys);
}

int Curve::AddKey(Keyframe key) {
  if (!std::isfinite(key.time)) return -1;
  const auto at =
      std::lower_bound(keys_.begin(), keys_.end(), key.time, [](const Keyframe& k, float t) { return k.time < t; });
  if (at != keys_.end() && at->time == key.time) return -1;
  // Inserting may move the keys: their new beginning is read only once it is done (the two
  // sides of a subtraction are evaluated in no fixed order).
  const auto inserted = keys_.insert(at, key);
  return static_cast<int>(inserted - keys_.begin());
}

bool Curve::RemoveKey(int index) {
  if (index < 0 || index >= KeyCount()) return false;
  keys_.erase(keys_.begin() + index);
  return true;
}

float Curve::Length() const { return keys_.size() < 2 ? 0.0f : keys_.back().time - keys_.front().time; }

float Curve::Evaluate(float t) const {
  if (keys_.empty()) return 0.0f;
  if (keys_.size() == 1) return keys_.front().value;
  const float first = keys_.front().time;
  const float last = keys_.back().time;
  const float length = last - first;
  if (std::isnan(t)) t = first;
  if (t < first || t > last) {
    const WrapMode mode = t < first ? preWrap_ : postWrap_;
    if (mode == WrapMode::Clamp || !(length > 0.0f) || !std::isfinite(t)) {
      return t < first ? keys_.front().value : keys_.back().value;
    }
    t = first + (mode == WrapMode::Loop ? Repeat(t - first, length) : PingPong(t - first, length));
    // Rounding can land a hair outside the keyed range.
    t = Clamp(t, first, last);
  }
  return EvaluateInside(t);
}

float Curve::EvaluateInside(float t) const {
  if (t >= keys_.back().time) return keys_.back().value;
  // The interval [left, right) holding t: right is the first key later than t, so a jump made
  // of keys at equal times takes the later key's value at that time.
  const auto rightIt =
      std::upper_bound(keys_.begin(), keys_.end(), t, [](float time, const Keyframe& k) { return time < k.time; });
  if (rightIt == keys_.begin()) return keys_.front().value;
  const Keyframe& right = *rightIt;
  const Keyframe& left = *(rightIt - 1);
  const float dt = right.time - left.time;
  // Slopes scaled to the interval; an infinite (or overflowing) one marks a stepped key.
  const float m0 = left.outTangent * dt;
  const float m1 = right.inTangent * dt;
  if (!std::isfinite(m0) || !std::isfinite(m1)) return left.value;
  const float s = (t - left.time) / dt;
  const float s2 = s * s;
  const float s3 = s2 * s;
  const float h00 = 2 * s3 - 3 * s2 + 1;
  const float h10 = s3 - 2 * s2 + s;
  const float h01 = -2 * s3 + 3 * s2;
  const float h11 = s3 - s2;
  return h00 * left.value + h10 * m0 + h01 * right.value + h11 * m1;
}

const char* WrapModeName(WrapMode mode) {
  switch (mode) {
    case WrapMode::Loop: return "Loop";
    case WrapMode::PingPong: return "PingPong";
    case WrapMode::Clamp: break;
  }
  return "Clamp";
}

bool ParseWrapMode(const char* name, WrapMode& out) {
  if (name == nullptr) return false;
  for (WrapMode m : {WrapMode::Clamp, WrapMode::Loop, WrapMode::PingPong}) {
    if (std::strcmp(name, WrapModeName(m)) == 0) {
      out = m;
      return true;
    }
  }
  return false;
}

}  // namespace eng
