#pragma once
// GLSL 330 sources of the front end's passes.

namespace frontend::shaders {

inline constexpr const char* kLitVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMat;
uniform vec4 uUvTransform;  // offset xy, scale zw
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = normalize(uNormalMat * aNormal);
  vUv = aUv * uUvTransform.zw + uUvTransform.xy;
  vColor = aColor;
  gl_Position = uViewProj * w;
}
)";

// Blinn-Phong with directional, point and spot lights, ambient, emission, wetness and fog.
inline constexpr const char* kLitFragment = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
uniform vec4 uBaseColor;
uniform vec3 uEmission;
uniform float uSmoothness;
uniform float uMetallic;
uniform float uWetness;
uniform int uLit;
uniform int uHasTexture;
uniform sampler2D uTexture;
uniform vec3 uAmbient;
uniform vec3 uCameraPos;
uniform int uLightCount;
uniform vec4 uLightPos[8];     // xyz position, or direction towards the light when w == 0
uniform vec3 uLightColor[8];   // colour x intensity
uniform vec4 uLightSpot[8];    // xyz spot direction, w cos(half angle) (-2: not a spot)
uniform float uLightRange[8];
uniform int uFogMode;          // 0 none, 1 linear, 2 exp, 3 exp2
uniform vec3 uFogColor;
uniform vec3 uFogParams;       // start, end, density
out vec4 fragColor;
void main() {
  vec4 base = uBaseColor * vColor;
  if (uHasTexture == 1) base *= texture(uTexture, vUv);
  vec3 albedo = base.rgb * (1.0 - 0.5 * uWetness);
  float smooth_ = clamp(uSmoothness + 0.4 * uWetness, 0.0, 1.0);
  vec3 color = albedo;
  if (uLit == 1) {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 v = normalize(uCameraPos - vWorld);
    vec3 specColor = mix(vec3(0.04), albedo, uMetallic);
    vec3 diffuseColor = albedo * (1.0 - uMetallic);
    float shininess = exp2(10.0 * smooth_ + 1.0);
    color = uAmbient * albedo;
    for (int i = 0; i < uLightCount; ++i) {
      vec3 l;
      float att = 1.0;
      if (uLightPos[i].w == 0.0) {
        l = normalize(uLightPos[i].xyz);
      } else {
        vec3 d = uLightPos[i].xyz - vWorld;
        float dist = length(d);
        l = d / max(dist, 1e-4);
        float r = max(uLightRange[i], 1e-3);
        float x = clamp(1.0 - dist / r, 0.0, 1.0);
        att = x * x;
        if (uLightSpot[i].w > -1.5) {
          float c = dot(-l, normalize(uLightSpot[i].xyz));
          att *= smoothstep(uLightSpot[i].w, mix(uLightSpot[i].w, 1.0, 0.2), c);
        }
      }
      float ndl = max(dot(n, l), 0.0);
      vec3 h = normalize(l + v);
      float highlight = ndl > 0.0 ? pow(max(dot(n, h), 0.0), shininess) * (shininess + 8.0) / 25.0 : 0.0;
      color += (diffuseColor * ndl + specColor * highlight) * uLightColor[i] * att;
    }
  }
  color += uEmission;
  if (uFogMode != 0) {
    float dist = length(uCameraPos - vWorld);
    float f = 1.0;
    if (uFogMode == 1) f = clamp((uFogParams.y - dist) / max(uFogParams.y - uFogParams.x, 1e-4), 0.0, 1.0);
    else if (uFogMode == 2) f = clamp(exp(-uFogParams.z * dist), 0.0, 1.0);
    else { float x = uFogParams.z * dist; f = clamp(exp(-x * x), 0.0, 1.0); }
    color = mix(uFogColor, color, f);
  }
  fragColor = vec4(color, base.a);
}
)";

// A sky gradient from the sky material's tint, drawn behind everything.
inline constexpr const char* kSkyVertex = R"(#version 330 core
out vec2 vNdc;
void main() {
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2) * 2.0 - 1.0;
  vNdc = p;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

inline constexpr const char* kSkyFragment = R"(#version 330 core
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uCameraPos;
uniform vec3 uSkyTop;
uniform vec3 uSkyHorizon;
uniform vec3 uGround;
out vec4 fragColor;
void main() {
  vec4 far = uInvViewProj * vec4(vNdc, 1.0, 1.0);
  vec3 dir = normalize(far.xyz / far.w - uCameraPos);
  vec3 c = dir.y >= 0.0 ? mix(uSkyHorizon, uSkyTop, pow(dir.y, 0.6)) : mix(uSkyHorizon, uGround, min(-dir.y * 4.0, 1.0));
  fragColor = vec4(c, 1.0);
}
)";

// Copies the scene target to the screen; HDR targets are tone-mapped on the way.
inline constexpr const char* kPresentFragment = R"(#version 330 core
in vec2 vNdc;
uniform sampler2D uScene;
uniform int uTonemap;
out vec4 fragColor;
void main() {
  vec3 c = texture(uScene, vNdc * 0.5 + 0.5).rgb;
  if (uTonemap == 1) c = c / (1.0 + max(c - 1.0, 0.0));
  fragColor = vec4(clamp(c, 0.0, 1.0), 1.0);
}
)";

// Glows of lens flares, in screen space, added on top.
inline constexpr const char* kFlareVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;   // -1..1 corner
uniform vec2 uCenter;                // ndc
uniform vec2 uSize;                  // ndc half size
out vec2 vLocal;
void main() {
  vLocal = aPos;
  gl_Position = vec4(uCenter + aPos * uSize, 0.0, 1.0);
}
)";

inline constexpr const char* kFlareFragment = R"(#version 330 core
in vec2 vLocal;
uniform vec3 uColor;
out vec4 fragColor;
void main() {
  float r = length(vLocal);
  float a = clamp(1.0 - r, 0.0, 1.0);
  fragColor = vec4(uColor * a * a, 1.0);
}
)";

}  // namespace frontend::shaders
