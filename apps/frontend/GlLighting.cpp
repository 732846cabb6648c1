// The lit pass's per-material and per-camera uniforms: a material's colours, texture and
// surface values; the camera, ambient light, the lights, fog and exposure.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>

#include "ColorPipeline.h"
#include "GlRenderer.h"
#include "GlResources.h"
#include "engine/core/Transform.h"
#include "engine/render/RenderWorld.h"

namespace frontend {

using namespace eng;

namespace {

// Sizes the arrays that SetFrameUniforms fills and the number of entries each upload sends; the
// loop there stops at this count, so it never writes past them.
constexpr int kMaxLights = 8;

void SetRgb(GLint at, Rgba c) { glUniform3f(at, c.r, c.g, c.b); }

// Matches anywhere in the name and is case-sensitive: "Sprites/Default" counts as unlit, "sprite"
// does not.
bool IsUnlit(const std::string& shader) {
  return shader.find("Unlit") != std::string::npos || shader.find("Sprite") != std::string::npos ||
         shader.find("Particle") != std::string::npos;
}

Rgba MainColorOf(const Material& m) {
  if (m.HasColor("_BaseColor")) return m.GetColor("_BaseColor");
  if (m.HasColor("_Color")) return m.GetColor("_Color");
  return Rgba::White();
}

// A display colour into linear light; channels above 1 (colours times an intensity) keep
// their scale.
Rgba Linear(Rgba c) {
  // The divisor is never below 1, so ordinary colours pass through unscaled. (2, 1, 0) is divided
  // to (1, 0.5, 0), decoded to about (1, 0.21, 0) and multiplied back to about (2, 0.43, 0). Alpha
  // is not converted.
  const float m = std::max({c.r, c.g, c.b, 1.0f});
  const Rgba l = SrgbToLinear(Rgba{c.r / m, c.g / m, c.b / m, c.a});
  return {l.r * m, l.g * m, l.b * m, c.a};
}

}  // namespace

// The lit program must be in use, because glUniform writes to the current program. Uniforms keep
// their values between draws, so what one material sets stays until the next call overwrites it.
void GlRenderer::ApplyMaterial(const Material* m, bool lit) {
  const LitUniforms& u = *u_;
  if (!m) {
    // No material in the slot: drawn in plain magenta, so the gap is seen.
    glUniform4f(u.baseColor, 1, 0, 1, 1);
    glUniform3f(u.emission, 0, 0, 0);
    glUniform1i(u.lit, 0);
    glUniform1i(u.hasTexture, 0);
    glUniform1i(u.vertexTint, 0);
    glUniform4f(u.uvTransform, 0, 0, 1, 1);
    return;
  }
  glUniform1i(u.vertexTint, m->IsKeywordEnabled(kVertexTintKeyword) ? 1 : 0);
  const Rgba c = Linear(MainColorOf(*m));
  glUniform4f(u.baseColor, c.r, c.g, c.b, c.a);
  // Without the keyword black is sent, so the glow of the material drawn before does not carry
  // over.
  const Rgba e = m->IsKeywordEnabled(kEmissionKeyword) ? Linear(m->GetColor(kEmissionColorProperty)) : Rgba::Black();
  glUniform3f(u.emission, e.r, e.g, e.b);
  glUniform1f(u.smoothness, m->HasFloat("_Smoothness") ? Clamp01(m->GetFloat("_Smoothness")) : 0.5f);
  glUniform1f(u.metallic, Clamp01(m->GetFloat("_Metallic")));
  glUniform1f(u.wetness, Clamp01(m->GetFloat("_Wetness")));
  // Lighting needs both the caller's consent and a shader name that is not an unlit one.
  glUniform1i(u.lit, lit && !IsUnlit(m->ShaderName()) ? 1 : 0);
  const Vec2 off = m->MainTextureOffset(), sc = m->MainTextureScale();
  glUniform4f(u.uvTransform, off.x, off.y, sc.x, sc.y);
  bool decode = false;
  // Fills decode as well as returning the texture, so it has to run before the two flags below are
  // sent. A result equal to white_ counts as having no texture.
  const unsigned tex = TextureFor(*m, decode);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, tex);
  glUniform1i(u.hasTexture, tex != white_ ? 1 : 0);
  glUniform1i(u.decodeTexture, decode ? 1 : 0);
}

// DrawCamera calls this with the lit program already in use. It also leaves the shadow light's
// slot in shadowLightIndex_ for later use.
void GlRenderer::SetFrameUniforms(RenderWorld& world, const Camera& cam, bool screen) {
  const LitUniforms& u = *u_;
  RenderSettings& settings = world.Settings();
  const Vec3 eye = cam.GetTransform().Position();
  glUniform3f(u.cameraPos, eye.x, eye.y, eye.z);
  const Vec3 fwd = cam.GetTransform().Forward();
  glUniform3f(u.cameraForward, fwd.x, fwd.y, fwd.z);
  glUniform1i(u.texture, 0);
  glUniform1i(u.shadowMap, 1);
  glUniform1f(u.exposure, exposure_);
  glUniform1i(u.outputDisplay, outputDisplay_ ? 1 : 0);
  const float ai = settings.AmbientIntensity;
  // Flat mode gives sky, equator and ground the same colour, so the direction of a surface makes
  // no difference.
  if (settings.AmbientMode == AmbientMode::Flat) {
    const Rgba a = Linear(settings.AmbientLight) * ai;
    SetRgb(u.ambientSky, a);
    SetRgb(u.ambientEquator, a);
    SetRgb(u.ambientGround, a);
  } else {
    SetRgb(u.ambientSky, Linear(settings.AmbientSkyColor) * ai);
    SetRgb(u.ambientEquator, Linear(settings.AmbientEquatorColor) * ai);
    SetRgb(u.ambientGround, Linear(settings.AmbientGroundColor) * ai);
  }

  // Lights: every directional light, then the brightest point and spot lights.
  const Light* shadowed = screen && cascades_.count > 0 ? ShadowLight(world) : nullptr;
  // -1 means no uploaded light has a shadow. It is reset for each camera, so one without shadows
  // does not inherit the slot of the camera before it.
  shadowLightIndex_ = -1;
  int count = 0, pointSpot = 0;
  // Zero-filled, because all kMaxLights entries are uploaded even when fewer are in use.
  float pos[kMaxLights * 4] = {}, col[kMaxLights * 3] = {}, spot[kMaxLights * 4] = {}, range[kMaxLights] = {};
  for (Light* l : world.ActiveLights()) {
    if (count == kMaxLights) break;
    const bool directional = l->Type() == LightType::Directional;
    // Skips instead of stopping, so a directional light later in the list is still taken once the
    // point and spot allowance is used up.
    if (!directional && pointSpot >= pixelLights_) continue;
    if (!directional) ++pointSpot;
    // The slot in the uploaded arrays, not the place in the world's list; skipped lights make the
    // two differ.
    if (l == shadowed) shadowLightIndex_ = count;
    // A directional light has no position: the vector towards it is stored with w = 0, while other
    // lights store their position with w = 1.
    const Vec3 p = directional ? -l->Direction() : l->Position();
    pos[count * 4] = p.x;
    pos[count * 4 + 1] = p.y;
    pos[count * 4 + 2] = p.z;
    pos[count * 4 + 3] = directional ? 0.0f : 1.0f;
    const Rgba c = Linear(l->Color()) * l->Intensity();
    col[count * 3] = c.r;
    col[count * 3 + 1] = c.g;
    col[count * 3 + 2] = c.b;
    const Vec3 d = l->Direction();
    spot[count * 4] = d.x;
    spot[count * 4 + 1] = d.y;
    spot[count * 4 + 2] = d.z;
    // Cosine of half the cone: a 60 degree spot gives cos 30, about 0.87. -2 lies below every
    // cosine, so it marks a light without a cone.
    spot[count * 4 + 3] = l->Type() == LightType::Spot ? std::cos(Deg2Rad(l->SpotAngle() * 0.5f)) : -2.0f;
    range[count] = l->Range();
    ++count;
  }
  glUniform1i(u.lightCount, count);
  glUniform4fv(u.lightPos, kMaxLights, pos);
  glUniform3fv(u.lightColor, kMaxLights, col);
  glUniform4fv(u.lightSpot, kMaxLights, spot);
  glUniform1fv(u.lightRange, kMaxLights, range);
  glUniform1i(u.shadowLight, shadowLightIndex_);
  glUniform1i(u.fogMode, !settings.Fog ? 0
                         : settings.FogMode == FogMode::Linear ? 1
                         : settings.FogMode == FogMode::Exponential ? 2 : 3);
  SetRgb(u.fogColor, SceneColorFor(settings.FogColor, exposure_));
  SetRgb(u.fogDisplay, SrgbToLinear(settings.FogColor));
  glUniform3f(u.fogParams, settings.FogStartDistance, settings.FogEndDistance, settings.FogDensity);
  // Comes last because it depends on the slot found in the loop above.
  SetShadowUniforms(shadowLightIndex_ >= 0);
}

}  // namespace frontend
