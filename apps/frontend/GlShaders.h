/*
 * Turns mesh vertices into shaded colour or into depth alone. The lit vertex stage hands world
 * position, normal, uv and colour to the lit fragment stage, which builds a base colour, sums
 * ambient light and up to eight lights, scales the sun's share by its cascade look-up, adds
 * emission, blends in fog and encodes the result. Fog is mixed before exposure and tone mapping,
 * so the blend happens in linear light. Unlit surfaces skip lights and exposure; for HDR targets
 * they go through the inverse tone map, so that the present pass brings their set colour back.
 */
#pragma once
// GLSL 330 bodies of the front end's scene passes. Each program is built as the version
// line, the colour functions of ColorPipeline.h, then the body.
//
// Output of the colour passes: with uOutputDisplay 1 (8-bit targets) the pass tone-maps and
// encodes to sRGB itself; with 0 (HDR targets) it writes linear light times the exposure and
// the present pass tone-maps.

namespace frontend::shaders {

// The position is computed in two steps, model then view-projection, exactly as in kDepthVertex.
// The invariant qualifier gives equal depths only while both shaders use the same expression and
// inputs, so a change to one must be made in the other. Normals have their own matrix because
// uneven scaling would tilt them off the surface, and the fragment stage normalises them again
// since interpolation shortens them. A uv of 0.5 with scale 2 and offset 0.25 becomes 1.25. Tint
// colours are made linear before interpolation, so blending across a triangle happens in linear
// light.
inline constexpr const char* kLitVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMat;
uniform vec4 uUvTransform;  // offset xy, scale zw
uniform int uVertexTint;    // the vertex colour is a display colour: made linear here, once
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
invariant gl_Position;  // the same depth as the depth-only pass, so EQUAL tests pass
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = normalize(uNormalMat * aNormal);
  vUv = aUv * uUvTransform.zw + uUvTransform.xy;
  vColor = uVertexTint == 1 ? vec4(SrgbToLinear(aColor.rgb), aColor.a) : aColor;
  gl_Position = uViewProj * w;
}
)";

// Lit surfaces: albedo (colour x vertex colour x texture) under hemispheric ambient light,
// directional, point and spot lights (Blinn-Phong highlights), the sun's cascaded shadow,
// emission, wetness and fog. Vertex colours are linear multipliers (baked occlusion), or with
// "_VERTEX_TINT" a tint the texture's alpha masks and occlusion in their alpha.
inline constexpr const char* kLitFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
uniform vec4 uBaseColor;       // linear rgb, alpha
uniform vec3 uEmission;        // linear
uniform float uSmoothness;
uniform float uMetallic;
uniform float uWetness;
uniform int uLit;
uniform int uHasTexture;
uniform int uDecodeTexture;    // 1: the texture holds display colours stored raw
uniform int uVertexTint;       // 1: texture alpha masks where the vertex colour tints; vertex alpha is occlusion
uniform sampler2D uTexture;
uniform vec3 uAmbientSky;      // linear, intensity applied
uniform vec3 uAmbientEquator;
uniform vec3 uAmbientGround;
uniform vec3 uCameraPos;
uniform int uLightCount;
uniform vec4 uLightPos[8];     // xyz position, or direction towards the light when w == 0
uniform vec3 uLightColor[8];   // linear colour x intensity
uniform vec4 uLightSpot[8];    // xyz spot direction, w cos(half angle) (-2: not a spot)
uniform float uLightRange[8];
uniform int uFogMode;          // 0 none, 1 linear, 2 exp, 3 exp2
uniform vec3 uFogColor;        // linear scene value (lit surfaces)
uniform vec3 uFogDisplay;      // linear display value (unlit surfaces)
uniform vec3 uFogParams;       // start, end, density
uniform float uExposure;
uniform int uOutputDisplay;
// Sun shadow: light uShadowLight (-1 none) is shadowed by uShadowCount cascades.
uniform int uShadowLight;
uniform int uShadowCount;
uniform int uShadowSoft;
uniform int uReceiveShadows;
uniform mat4 uShadowMatrix[4];
uniform vec4 uShadowSplits;    // far depth of each cascade
uniform vec4 uShadowTexelWorld;
uniform vec3 uCameraForward;
uniform vec2 uShadowAtlasTexel;  // 1 / atlas size
uniform float uShadowFadeStart;
uniform float uShadowDistance;
uniform sampler2DShadow uShadowMap;
out vec4 fragColor;

float ShadowTap(vec3 p, vec2 offset) {
  return texture(uShadowMap, vec3(p.xy + offset * uShadowAtlasTexel, p.z));
}

// 1 lit .. 0 in shadow.
float SunShadow(vec3 n, vec3 l) {
  if (uReceiveShadows == 0 || uShadowCount == 0) return 1.0;
  float depth = dot(vWorld - uCameraPos, uCameraForward);
  if (depth >= uShadowDistance) return 1.0;
  int c = 0;
  for (int i = 0; i < 3; ++i)
    if (c == i && i + 1 < uShadowCount && depth > uShadowSplits[i]) c = i + 1;
  // Pushed off the surface along its normal by about a texel, more on surfaces the light
  // grazes: no self-shadowing speckle.
  float ndl = clamp(dot(n, l), 0.0, 1.0);
  float texel = uShadowTexelWorld[c];
  vec3 offsetWorld = vWorld + n * texel * (1.0 + 2.0 * (1.0 - ndl)) + l * texel * 0.5;
  vec4 s = uShadowMatrix[c] * vec4(offsetWorld, 1.0);
  vec3 p = s.xyz / s.w;
  float lit;
  if (uShadowSoft == 1) {
    lit = 0.25 * (ShadowTap(p, vec2(-0.5, -1.5)) + ShadowTap(p, vec2(1.5, -0.5)) +
                  ShadowTap(p, vec2(0.5, 1.5)) + ShadowTap(p, vec2(-1.5, 0.5)));
  } else {
    lit = ShadowTap(p, vec2(0.0));
  }
  float fade = clamp((depth - uShadowFadeStart) / max(uShadowDistance - uShadowFadeStart, 1e-3), 0.0, 1.0);
  return mix(lit, 1.0, fade);
}

void main() {
  vec4 base;
  if (uVertexTint == 1) {
    vec4 t = uHasTexture == 1 ? texture(uTexture, vUv) : vec4(1.0);
    vec3 tint = mix(vec3(1.0), vColor.rgb, t.a);
    base = vec4(uBaseColor.rgb * t.rgb * tint * vColor.a, uBaseColor.a);
  } else {
    base = uBaseColor * vColor;
    if (uHasTexture == 1) {
      vec4 t = texture(uTexture, vUv);
      if (uDecodeTexture == 1) t.rgb = SrgbToLinear(t.rgb);
      base *= t;
    }
  }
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
    vec3 ambient = n.y >= 0.0 ? mix(uAmbientEquator, uAmbientSky, n.y) : mix(uAmbientEquator, uAmbientGround, -n.y);
    color = ambient * diffuseColor;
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
      if (ndl <= 0.0 || att <= 0.0) continue;
      if (i == uShadowLight) att *= SunShadow(n, l);
      vec3 h = normalize(l + v);
      float highlight = pow(max(dot(n, h), 0.0), shininess) * (shininess + 8.0) / 25.0;
      color += (diffuseColor * ndl + specColor * highlight * ndl) * uLightColor[i] * att;
    }
  }
  color += uEmission;
  if (uFogMode != 0) {
    float dist = length(uCameraPos - vWorld);
    float f = 1.0;
    if (uFogMode == 1) f = clamp((uFogParams.y - dist) / max(uFogParams.y - uFogParams.x, 1e-4), 0.0, 1.0);
    else if (uFogMode == 2) f = clamp(exp(-uFogParams.z * dist), 0.0, 1.0);
    else { float x = uFogParams.z * dist; f = clamp(exp(-x * x), 0.0, 1.0); }
    color = mix(uLit == 1 ? uFogColor : uFogDisplay, color, f);
  }
  if (uLit == 1) {
    color *= uExposure;
    if (uOutputDisplay == 1) color = LinearToSrgb(ToneMap(color));
  } else {
    // Unlit surfaces (lines, signs, overlays) show their colour as set, whatever the light.
    if (uOutputDisplay == 1) color = LinearToSrgb(color);
    else color = InverseToneMap(color);
  }
  fragColor = vec4(color, base.a);
}
)";

// Depth only: the shadow casters from the sun, and the depth pass before shading.
inline constexpr const char* kDepthVertex = R"(
layout(location = 0) in vec3 aPos;
uniform mat4 uModel;
uniform mat4 uViewProj;
invariant gl_Position;
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  gl_Position = uViewProj * w;
}
)";

// The body is empty because the rasteriser writes depth by itself and no colour is wanted. No
// texture or alpha is read, so a triangle fills its whole shape, even where its texture is
// transparent. Leaving gl_FragDepth alone keeps the depth the vertex stage produced, which the
// EQUAL test of the lit pass relies on, and lets the driver reject hidden fragments early. Shadow
// and depth passes share this program and differ in the uViewProj they set: a cascade's light
// matrix for one, the camera's for the other.
inline constexpr const char* kDepthFragment = R"(
void main() {}
)";

}  // namespace frontend::shaders
