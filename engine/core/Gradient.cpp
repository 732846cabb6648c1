/*
 * Prepares colour and alpha keys once, then samples them on demand. SetKeys checks, clamps and
 * sorts both lists, and the constructor goes through it, so Evaluate can binary-search without
 * checking the order. Both lists are sampled at the same t and merged into one colour over opaque
 * white, which is what remains where a list is empty.
 */
#include "engine/core/Gradient.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace eng {

namespace {

template <typename Key>
void PrepareKeys(std::vector<Key>& keys, const char* what) {
  for (Key& k : keys) {
    if (!std::isfinite(k.time)) throw std::invalid_argument(std::string("Gradient: ") + what + " time is not finite");
    k.time = Clamp01(k.time);
  }
  // Stable, so keys sharing a time keep their given order: at that time the first one is returned,
  // and just after it blending starts from the last.
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
}

// Evaluates one channel group (colour or alpha) of sorted keys; `get` reads a key's value,
// `lerp` blends two values.
template <typename Key, typename Get, typename Blend>
auto EvaluateKeys(const std::vector<Key>& keys, float t, GradientMode mode, Get get, Blend blend) {
  // The list must not be empty. These two returns also settle a single key.
  if (t <= keys.front().time) return get(keys.front());
  if (t >= keys.back().time) return get(keys.back());
  // First key at or after t; there is always one before it here.
  const auto right = std::lower_bound(keys.begin(), keys.end(), t, [](const Key& k, float v) { return k.time < v; });
  if (mode == GradientMode::Fixed || right->time == t) return get(*right);
  const Key& left = *(right - 1);
  // Here left.time < t < right.time, so the divisor is above zero: keys at 0.2 and 0.6 with t =
  // 0.3 give 0.25.
  return blend(get(left), get(*right), (t - left.time) / (right->time - left.time));
}

}  // namespace

Gradient::Gradient(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys, GradientMode mode)
    : mode_(mode) {
  SetKeys(std::move(colorKeys), std::move(alphaKeys));
}

void Gradient::SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys) {
  // Both lists are prepared before either member is assigned, so a throw leaves the gradient as it
  // was.
  PrepareKeys(colorKeys, "colour key");
  PrepareKeys(alphaKeys, "alpha key");
  colorKeys_ = std::move(colorKeys);
  alphaKeys_ = std::move(alphaKeys);
}

Rgba Gradient::Evaluate(float t) const {
  // NaN would pass through Clamp01 and fail both end tests in EvaluateKeys, so it counts as 0.
  t = std::isnan(t) ? 0.0f : Clamp01(t);
  Rgba out = Rgba::White();
  if (!colorKeys_.empty()) {
    const Rgba c = EvaluateKeys(
        colorKeys_, t, mode_, [](const GradientColorKey& k) { return k.color; },
        [](Rgba a, Rgba b, float s) { return Rgba::Lerp(a, b, s); });
    out.r = c.r;
    out.g = c.g;
    out.b = c.b;
  }
  if (!alphaKeys_.empty()) {
    out.a = EvaluateKeys(
        alphaKeys_, t, mode_, [](const GradientAlphaKey& k) { return k.alpha; },
        [](float a, float b, float s) { return Lerp(a, b, s); });
  }
  return out;
}

const char* GradientModeName(GradientMode mode) { return mode == GradientMode::Fixed ? "Fixed" : "Blend"; }

bool ParseGradientMode(const char* name, GradientMode& out) {
  if (name == nullptr) return false;
  if (std::strcmp(name, "Blend") == 0) {
    out = GradientMode::Blend;
  } else if (std::strcmp(name, "Fixed") == 0) {
    out = GradientMode::Fixed;
  } else {
    return false;
  }
  return true;
}

}  // namespace eng
