#pragma once
// How colours travel from the render model to the screen. Colours in materials, lights and
// the scene settings are display colours (sRGB, as designers pick them); the renderer turns
// them into linear light, lights in linear space, scales by the exposure and compresses the
// result with a filmic curve (a soft toe, a long shoulder that never clips) before encoding
// it back to sRGB for the screen.
//
// Fog and sky colours are what the screen shows once fully fogged: SceneColorFor() undoes
// the curve so that tone mapping gives exactly the colour that was set.
//
// The same curve runs in the shaders; GlslColorFunctions() gives its source.
#include <string>

#include "engine/core/Math.h"

namespace frontend {

// The filmic curve: y = (1 - exp(-kToneSlope x)) ^ kToneToe for linear x >= 0, 0..1.
inline constexpr float kToneSlope = 1.6f;
inline constexpr float kToneToe = 1.3f;
// Outputs above this are treated as it when inverting (the curve reaches 1 only at infinity).
inline constexpr float kToneMaxInvertible = 0.995f;

float SrgbToLinear(float c);
float LinearToSrgb(float c);
float ToneMap(float x);
float InverseToneMap(float y);

eng::Rgba SrgbToLinear(eng::Rgba c);
// The linear scene value that shows as display colour `display` at this exposure.
eng::Rgba SceneColorFor(eng::Rgba display, float exposure);
// What the screen shows for a linear scene value (exposure, curve, sRGB encoding).
eng::Rgba DisplayColorOf(eng::Rgba scene, float exposure);

// GLSL: vec3 SrgbToLinear(vec3), vec3 LinearToSrgb(vec3), vec3 ToneMap(vec3),
// vec3 InverseToneMap(vec3).
std::string GlslColorFunctions();

}  // namespace frontend
