#pragma once
// A colour over a 0..1 range, made of colour keys (rgb) and alpha keys, as used for sky,
// light and effect colours. Colour and alpha are keyed apart and combined on evaluation.
#include <vector>

#include "engine/core/Math.h"

namespace eng {

// Only the key's r, g and b are used; alpha comes from the alpha keys.
struct GradientColorKey {
  Rgba color;
  float time = 0;
  constexpr bool operator==(const GradientColorKey&) const = default;
};

struct GradientAlphaKey {
  float alpha = 1;
  float time = 0;
  constexpr bool operator==(const GradientAlphaKey&) const = default;
};

// Blend interpolates linearly between neighbouring keys; Fixed holds each key's value over
// the span that ends at it (the first key at or after t gives the result).
enum class GradientMode { Blend, Fixed };

class Gradient {
 public:
  Gradient() = default;
  // Keys are sorted by time and their times clamped to 0..1. Throws std::invalid_argument
  // when a time is not finite.
  Gradient(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys,
           GradientMode mode = GradientMode::Blend);

  // The colour at t (clamped to 0..1). Without colour keys rgb is white; without alpha keys
  // alpha is 1.
  Rgba Evaluate(float t) const;

  void SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys);
  const std::vector<GradientColorKey>& ColorKeys() const { return colorKeys_; }
  const std::vector<GradientAlphaKey>& AlphaKeys() const { return alphaKeys_; }

  GradientMode Mode() const { return mode_; }
  void SetMode(GradientMode mode) { mode_ = mode; }

  bool operator==(const Gradient&) const = default;

 private:
  std::vector<GradientColorKey> colorKeys_;
  std::vector<GradientAlphaKey> alphaKeys_;
  GradientMode mode_ = GradientMode::Blend;
};

// "Blend", "Fixed".
const char* GradientModeName(GradientMode mode);
// False (and `out` unchanged) for an unknown name.
bool ParseGradientMode(const char* name, GradientMode& out);

}  // namespace eng
