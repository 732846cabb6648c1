#pragma once
// GLSL 330 bodies of the passes around the scene: the sky, the present pass, lens-flare glows
// and contact shadows. Built like GlShaders.h (version line and colour functions first).

namespace frontend::shaders {

// A triangle over the whole view.
inline constexpr const char* kFullscreenVertex = R"(
out vec2 vNdc;
void main() {
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2) * 2.0 - 1.0;
  vNdc = p;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

// The sky: zenith colour high up, the haze colour (the fog's, when there is fog) along the
// horizon, a bright sun disc with a glow where the sun is, and the haze below the horizon.
inline constexpr const char* kSkyFragment = R"(
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uCameraPos;
uniform vec3 uZenith;        // linear scene values
uniform vec3 uHorizon;
uniform vec3 uSunDirection;  // towards the sun (unit); zero: no sun
uniform vec3 uSunColor;      // linear
uniform vec2 uSunDisc;       // cosines of the disc's inner and outer radius
uniform float uHazeHeight;   // how high the horizon colour reaches (0..1 of the way up)
uniform float uExposure;
uniform int uOutputDisplay;
out vec4 fragColor;
void main() {
  vec4 far = uInvViewProj * vec4(vNdc, 1.0, 1.0);
  vec3 dir = normalize(far.xyz / far.w - uCameraPos);
  float t = clamp(max(dir.y, 0.0) / max(uHazeHeight, 1e-3), 0.0, 1.0);
  vec3 c = mix(uHorizon, uZenith, t * (2.0 - t));
  float cosA = dot(dir, uSunDirection);
  // Only the part of the sky round the sun pays for its disc and glow.
  if (cosA > 0.5) {
    float x = cosA, x2 = x * x, x4 = x2 * x2, x8 = x4 * x4, x16 = x8 * x8, x32 = x16 * x16;
    float x128 = x32 * x32 * x32 * x32;
    float glow = x128 * x32 * x16 * x4 * 0.6 + x8 * x4 * 0.12;  // cos^180 and cos^12
    float disc = smoothstep(uSunDisc.y, uSunDisc.x, cosA);
    float aboveHorizon = smoothstep(-0.02, 0.01, dir.y);
    c += uSunColor * (disc * 12.0 + glow) * aboveHorizon;
  }
  c *= uExposure;
  if (uOutputDisplay == 1) c = LinearToSrgb(ToneMap(c));
  fragColor = vec4(c, 1.0);
}
)";

// Copies the resolved scene to the window: HDR scenes are tone-mapped and encoded here.
inline constexpr const char* kPresentFragment = R"(
in vec2 vNdc;
uniform sampler2D uScene;
uniform int uTonemap;
out vec4 fragColor;
void main() {
  vec3 c = texture(uScene, vNdc * 0.5 + 0.5).rgb;
  if (uTonemap == 1) c = LinearToSrgb(ToneMap(c));
  fragColor = vec4(clamp(c, 0.0, 1.0), 1.0);
}
)";

// Glows of lens flares, in screen space, added on top.
inline constexpr const char* kFlareVertex = R"(
layout(location = 0) in vec2 aPos;   // -1..1 corner
uniform vec2 uCenter;                // ndc
uniform vec2 uSize;                  // ndc half size
out vec2 vLocal;
void main() {
  vLocal = aPos;
  gl_Position = vec4(uCenter + aPos * uSize, 0.0, 1.0);
}
)";

inline constexpr const char* kFlareFragment = R"(
in vec2 vLocal;
uniform vec3 uColor;   // linear
uniform int uOutputDisplay;
out vec4 fragColor;
void main() {
  float r = length(vLocal);
  float a = clamp(1.0 - r, 0.0, 1.0);
  vec3 c = uColor * a * a;
  if (uOutputDisplay == 1) c = LinearToSrgb(c);
  fragColor = vec4(c, 1.0);
}
)";

// Contact shadows: a flat patch on the ground, darkest in the middle, gone at its edge.
inline constexpr const char* kContactVertex = R"(
layout(location = 0) in vec2 aPos;   // -1..1 corner
uniform vec3 uCenter;
uniform vec3 uRight;                 // half width along the patch
uniform vec3 uForward;               // half length
uniform mat4 uViewProj;
out vec2 vLocal;
void main() {
  vLocal = aPos;
  vec3 w = uCenter + uRight * aPos.x + uForward * aPos.y;
  gl_Position = uViewProj * vec4(w, 1.0);
}
)";

inline constexpr const char* kContactFragment = R"(
in vec2 vLocal;
uniform float uOpacity;
out vec4 fragColor;
void main() {
  float r = length(vLocal);
  float a = 1.0 - smoothstep(0.4, 1.0, r);
  fragColor = vec4(0.0, 0.0, 0.0, a * a * uOpacity);
}
)";

}  // namespace frontend::shaders
