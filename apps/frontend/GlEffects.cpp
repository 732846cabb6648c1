// The passes round the scene's meshes: the sky, line ribbons, lens-flare glows and contact
// shadows.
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

// Looks the name up on each call. A name the program does not use gives -1, which the glUniform
// calls ignore.
GLint U(GLuint program, const char* name) { return glGetUniformLocation(program, name); }

// A bias of 0.5 brings the reach down to 30.
constexpr float kContactShadowDistance = 60.0f;  // metres, times the level's LOD bias

// Sky materials name their tint differently; the first property found wins, and a pale blue stands
// in when there is none.
Rgba TintOf(const Material& sky) {
  if (sky.HasColor("_SkyTint")) return sky.GetColor("_SkyTint");
  if (sky.HasColor("_Tint")) return sky.GetColor("_Tint");
  if (sky.HasColor("_BaseColor")) return sky.GetColor("_BaseColor");
  return {0.5f, 0.65f, 0.9f, 1};
}

// The scene's sun: the settings' one when it shines, else the first directional light.
const Light* SunOf(RenderWorld& world) {
  if (Light* s = world.Settings().Sun.Get(); s && s->IsOn() && s->Type() == LightType::Directional) return s;
  for (Light* l : world.ActiveLights())
    if (l->Type() == LightType::Directional) return l;
  return nullptr;
}

}  // namespace

// The settings must hold a skybox, as it is dereferenced at once. exposure_ and outputDisplay_
// have to be set for this frame before the call.
void GlRenderer::DrawSky(const RenderSettings& settings, const Camera& cam, const Mat4& viewProj) {
  const Material& sky = *settings.Skybox;
  const Rgba tint = TintOf(sky);
  const float skyExposure = sky.HasFloat("_Exposure") ? std::max(0.0f, sky.GetFloat("_Exposure")) : 1.0f;
  // Display colours: the tint overhead, and along the horizon the fog's colour (so distant
  // fogged buildings melt into the sky) or a paler tint without fog.
  const Rgba zenith = tint;
  const Rgba horizon = settings.Fog ? settings.FogColor : Rgba::Lerp(tint, Rgba::White(), 0.55f);
  // SceneColorFor undoes the exposure and the curve, so with _Exposure at 1 the picked colour
  // itself comes back on the screen; other values scale the linear light.
  const Rgba zenithScene = SceneColorFor(zenith, exposure_) * skyExposure;
  const Rgba horizonScene = SceneColorFor(horizon, exposure_) * skyExposure;
  glUseProgram(sky_);
  const Mat4 inv = viewProj.Inverse();
  glUniformMatrix4fv(U(sky_, "uInvViewProj"), 1, GL_FALSE, inv.m.data());
  const Vec3 eye = cam.GetTransform().Position();
  glUniform3f(U(sky_, "uCameraPos"), eye.x, eye.y, eye.z);
  glUniform3f(U(sky_, "uZenith"), zenithScene.r, zenithScene.g, zenithScene.b);
  glUniform3f(U(sky_, "uHorizon"), horizonScene.r, horizonScene.g, horizonScene.b);
  // Without a sun the direction stays zero and the colour black.
  Vec3 toSun = Vec3::Zero();
  Rgba sunColor = Rgba::Black();
  if (const Light* sun = SunOf(RenderWorld::Of(cam.GetRuntime()))) {
    // A light's direction is the way its rays travel; negated, it points to the sun.
    toSun = -sun->Direction();
    const Rgba c = sun->Color();
    sunColor = SrgbToLinear(c) * sun->Intensity();
  }
  glUniform3f(U(sky_, "uSunDirection"), toSun.x, toSun.y, toSun.z);
  glUniform3f(U(sky_, "uSunColor"), sunColor.r, sunColor.g, sunColor.b);
  const float sunSize = sky.HasFloat("_SunSize") ? Clamp(sky.GetFloat("_SunSize"), 0.0f, 0.5f) : 0.035f;
  // The inner angle is 85 percent of the outer one, so its cosine is the larger: about 0.99956
  // against 0.99939 for a size of 0.035.
  glUniform2f(U(sky_, "uSunDisc"), std::cos(sunSize * 0.85f), std::cos(sunSize));
  const float thickness = sky.HasFloat("_AtmosphereThickness") ? Clamp(sky.GetFloat("_AtmosphereThickness"), 0.1f, 5.0f) : 1.0f;
  // Thickness 1 gives 0.45; thickness 5 would give 2.25 and is held at 1.
  glUniform1f(U(sky_, "uHazeHeight"), Clamp(0.45f * thickness, 0.05f, 1.0f));
  glUniform1f(U(sky_, "uExposure"), exposure_);
  glUniform1i(U(sky_, "uOutputDisplay"), outputDisplay_ ? 1 : 0);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);  // the triangle's winding is whatever the last pass left as front
  glDisable(GL_BLEND);
  glDepthMask(GL_FALSE);
  // No vertex buffer is bound: the vertex shader has to make the three corners from the vertex
  // index.
  glBindVertexArray(emptyVao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  // Depth writing is put back, but depth test, culling and blending stay off and sky_ stays the
  // current program, so the next pass has to set what it needs.
  glDepthMask(GL_TRUE);
  ++stats_.drawCalls;
}

// Builds a ribbon that faces the camera anew on each call: every point is moved half the width to
// either side, and two triangles join each pair of neighbours. It writes uniforms through u_, so
// the program they belong to must be current.
void GlRenderer::DrawLine(const LineRenderer& line, const Camera& cam) {
  const auto pts = line.WorldPositions();
  if (pts.size() < 2) return;
  std::vector<Vec3> path = pts;
  // Repeating the first point closes the ring: three points become a path of four with three
  // segments.
  if (line.Loop()) path.push_back(pts.front());
  const Vec3 eye = cam.GetTransform().Position();
  std::vector<float> data;
  // Vertex colours are linear multipliers; a line's colours are display colours.
  auto push = [&](Vec3 p, Rgba c, float u) {
    const Rgba l = SrgbToLinear(c);
    // Twelve floats per vertex: position, an upward normal, texture coordinates and colour. They
    // have to match lineVao_ and kFloatsPerVertex, by which the vertex count is worked out. Alpha
    // is not a light value and stays unconverted.
    data.insert(data.end(), {p.x, p.y, p.z, 0, 1, 0, u, 0, l.r, l.g, l.b, c.a});
  };
  const std::size_t n = path.size();
  std::vector<Vec3> side(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Inner points take the direction from the previous to the next point, ends that of their one
    // segment. Neighbouring segments share the result, so the ribbon does not gape at bends.
    const Vec3 tangent = (path[std::min(i + 1, n - 1)] - path[i == 0 ? 0 : i - 1]).Normalized();
    Vec3 s = Vec3::Cross(tangent, (eye - path[i]).Normalized()).Normalized();
    // The cross product vanishes where the line points straight at the eye or points coincide; a
    // fixed direction keeps the width there.
    if (s == Vec3::Zero()) s = Vec3::Right();
    side[i] = s;
  }
  for (std::size_t i = 0; i + 1 < n; ++i) {
    // Width and colour run by point number and not by length: four points sit at 0, 1/3, 2/3 and
    // 1. n is at least 2 here, so the division holds.
    const float t0 = static_cast<float>(i) / (n - 1), t1 = static_cast<float>(i + 1) / (n - 1);
    const Vec3 a0 = path[i] - side[i] * (line.WidthAt(t0) * 0.5f), a1 = path[i] + side[i] * (line.WidthAt(t0) * 0.5f);
    const Vec3 b0 = path[i + 1] - side[i + 1] * (line.WidthAt(t1) * 0.5f),
               b1 = path[i + 1] + side[i + 1] * (line.WidthAt(t1) * 0.5f);
    const Rgba c0 = line.ColorAt(t0), c1 = line.ColorAt(t1);
    push(a0, c0, t0);
    push(b0, c1, t1);
    push(b1, c1, t1);
    push(a0, c0, t0);
    push(b1, c1, t1);
    push(a1, c0, t0);
  }
  ApplyMaterial(line.SharedMaterial().get(), false);
  // White leaves the vertex colours unchanged when there is no material to tint them.
  if (!line.SharedMaterial()) glUniform4f(u_->baseColor, 1, 1, 1, 1);
  glUniform1i(u_->lit, 0);
  // The points are already in world space.
  glUniformMatrix4fv(u_->model, 1, GL_FALSE, Mat4::Identity().m.data());
  const float identity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  glUniformMatrix3fv(u_->normalMat, 1, GL_FALSE, identity3);
  glBindVertexArray(lineVao_);
  glBindBuffer(GL_ARRAY_BUFFER, lineVbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STREAM_DRAW);
  // The ribbon's winding depends on where the camera stands, so both sides have to be drawn.
  glDisable(GL_CULL_FACE);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(data.size() / kFloatsPerVertex));
  glEnable(GL_CULL_FACE);
  ++stats_.drawCalls;
}

// Draws each flare as a quad placed in screen coordinates, then turns depth test and culling on
// again and returns to the lit program.
void GlRenderer::DrawFlares(RenderWorld& world, const Camera& cam) {
  const auto flares = world.Flares().Live();
  if (flares.empty()) return;
  const Mat4 vp = cam.ViewProjectionMatrix();
  glUseProgram(flare_);
  glUniform1i(U(flare_, "uOutputDisplay"), outputDisplay_ ? 1 : 0);
  glBindVertexArray(quadVao_);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // Colours are added to what is there, so a glow can only brighten the picture.
  glBlendFunc(GL_ONE, GL_ONE);
  for (LensFlare* f : flares) {
    if (!f->IsVisible() || !cam.SeesLayer(f->GetGameObject().Layer())) continue;
    const auto clip = vp.Transform4(f->GetTransform().Position());
    // Behind the camera w is not positive, and dividing by it would mirror the flare onto the
    // screen.
    if (clip[3] <= 0) continue;
    const float x = clip[0] / clip[3], y = clip[1] / clip[3];
    // The screen ends at 1; the margin keeps a glow from vanishing the moment its centre leaves.
    if (std::fabs(x) > 1.2f || std::fabs(y) > 1.2f) continue;
    const float size = 0.08f * std::fmin(f->Brightness(), 4.0f);
    glUniform2f(U(flare_, "uCenter"), x, y);
    // Dividing by the aspect keeps the glow round: brightness 0.6 gives 0.048 in height and, at
    // 16:9, 0.027 in width.
    glUniform2f(U(flare_, "uSize"), size / cam.Aspect(), size);
    // Colour stops growing at brightness 1, while the size goes on growing up to 4.
    const Rgba c = SrgbToLinear(f->Color()) * std::fmin(f->Brightness(), 1.0f);
    glUniform3f(U(flare_, "uColor"), c.r, c.g, c.b);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    ++stats_.drawCalls;
  }
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glUseProgram(lit_);
}

// Blends a patch onto the ground under each nearby object that has a contact shadow. cascades_
// must already be settled for this frame, because its count decides whether anything is drawn.
void GlRenderer::DrawContactShadows(RenderWorld& world, const Camera& cam, const Mat4& viewProj) {
  // Sun shadows ground things better; the patches stand in only while there are none.
  if (!features_.contactShadows || cascades_.count > 0) return;
  const auto shadows = world.ContactShadows().Live();
  if (shadows.empty()) return;
  const RenderSettings& settings = world.Settings();
  const Vec3 eye = cam.GetTransform().Position();
  glUseProgram(contact_);
  glUniformMatrix4fv(U(contact_, "uViewProj"), 1, GL_FALSE, viewProj.m.data());
  glBindVertexArray(quadVao_);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Without depth writes, overlapping patches blend and do not hide one another.
  glDepthMask(GL_FALSE);
  // Drawn a little above the ground and pulled towards the camera in depth, so the ground
  // does not poke through.
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-2.0f, -4.0f);
  // Far away the patch is a few pixels: only those near the camera are worked out.
  const float reach = kContactShadowDistance * world.Quality().LodBias();
  for (ContactShadow* s : shadows) {
    if (!cam.SeesLayer(s->GetGameObject().Layer())) continue;
    if (Vec3::Distance(s->GetTransform().Position(), eye) > reach) continue;
    ContactShadow::Footprint f;
    if (!s->ComputeFootprint(f)) continue;
    const Vec3 c = f.Center + Vec3(0, 0.02f, 0);
    // Faded with the fog, as the ground under it is.
    const float opacity = f.Opacity * settings.FogVisibility(Vec3::Distance(eye, c));
    // A patch this faint would not be seen: opacity 0.5 at fog visibility 0.01 is 0.005, and its
    // draw call is saved.
    if (opacity <= 0.01f) continue;
    glUniform3f(U(contact_, "uCenter"), c.x, c.y, c.z);
    glUniform3f(U(contact_, "uRight"), f.Right.x, f.Right.y, f.Right.z);
    glUniform3f(U(contact_, "uForward"), f.Forward.x, f.Forward.y, f.Forward.z);
    glUniform1f(U(contact_, "uOpacity"), opacity);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    ++stats_.drawCalls;
    ++stats_.contactShadows;
  }
  // Puts offset, depth writing, blending and culling back and selects the lit program, so meshes
  // drawn next do not inherit the patches' state.
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glEnable(GL_CULL_FACE);
  glUseProgram(lit_);
  glBindVertexArray(0);
}

}  // namespace frontend
