/*
 * Converts colours between sRGB and linear light and applies the filmic curve or its inverse, once
 * in C++ and once as GLSL text. SceneColorFor and DisplayColorOf run the same steps in opposite
 * order, so one undoes the other up to the limit where the curve can be inverted.
 */
#include "ColorPipeline.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace frontend {

float SrgbToLinear(float c) {
  c = eng::Clamp01(c);
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float LinearToSrgb(float c) {
  c = eng::Clamp01(c);
  return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

float ToneMap(float x) {
  // Written as a negation so that NaN gives 0 as well.
  if (!(x > 0)) return 0;
  return std::pow(1.0f - std::exp(-kToneSlope * x), kToneToe);
}

float InverseToneMap(float y) {
  // At y = 1 the logarithm would be taken of zero; the cap keeps the result finite.
  y = std::clamp(y, 0.0f, kToneMaxInvertible);
  return -std::log(1.0f - std::pow(y, 1.0f / kToneToe)) / kToneSlope;
}

eng::Rgba SrgbToLinear(eng::Rgba c) { return {SrgbToLinear(c.r), SrgbToLinear(c.g), SrgbToLinear(c.b), c.a}; }

eng::Rgba SceneColorFor(eng::Rgba display, float exposure) {
  // The floor keeps the division below finite at zero exposure.
  const float e = std::max(exposure, 1e-4f);
  auto one = [&](float c) { return InverseToneMap(SrgbToLinear(c)) / e; };
  return {one(display.r), one(display.g), one(display.b), display.a};
}

eng::Rgba DisplayColorOf(eng::Rgba scene, float exposure) {
  auto one = [&](float c) { return LinearToSrgb(ToneMap(c * exposure)); };
  return {one(scene.r), one(scene.g), one(scene.b), scene.a};
}

std::string GlslColorFunctions() {
  // Doubled braces are fmt's escape for single ones. The constants are printed with six decimals.
  return fmt::format(R"(
vec3 SrgbToLinear(vec3 c) {{
  c = clamp(c, 0.0, 1.0);
  return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}}
vec3 LinearToSrgb(vec3 c) {{
  c = clamp(c, 0.0, 1.0);
  return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}}
vec3 ToneMap(vec3 x) {{
  return pow(1.0 - exp(-{0:.6f} * max(x, vec3(0.0))), vec3({1:.6f}));
}}
vec3 InverseToneMap(vec3 y) {{
  y = clamp(y, 0.0, {2:.6f});
  return -log(1.0 - pow(y, vec3(1.0 / {1:.6f}))) / {0:.6f};
}}
)",
                     kToneSlope, kToneToe, kToneMaxInvertible);
}

}  // namespace frontend
