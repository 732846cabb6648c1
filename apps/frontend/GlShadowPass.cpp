// The sun's cascaded shadow maps: fitted to the first screen camera, drawn into one depth
// atlas (a column per cascade) from everything that casts, and read by the lit pass.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>

#include "GlRenderer.h"
#include "GlResources.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/render/RenderWorld.h"

namespace frontend {

using namespace eng;

// The sun named in the settings is taken when it is lit and directional, else the first active
// directional light. Shadow casting is tested only after that choice: a chosen sun with shadows
// off gives null, and no other light is tried.
const Light* GlRenderer::ShadowLight(RenderWorld& world) const {
  const Light* sun = world.Settings().Sun.Get();
  if (!sun || !sun->IsOn() || sun->Type() != LightType::Directional) {
    sun = nullptr;
    for (Light* l : world.ActiveLights())
      if (l->Type() == LightType::Directional) {
        sun = l;
        break;
      }
  }
  return sun && sun->Shadows() != LightShadows::None ? sun : nullptr;
}

void GlRenderer::RenderShadows(RenderWorld& world, const Camera& cam) {
  // Cleared first, so every early return below leaves a count of 0, which SetShadowUniforms passes
  // on and the lit shader reads as fully lit.
  cascades_.count = 0;
  const QualitySettings& q = world.Quality();
  const Light* sun = ShadowLight(world);
  if (!features_.shadows || !sun || q.Shadows() == ShadowQuality::Disable || q.ShadowDistance() <= 0) return;
  // A sun below the horizon lights nothing to shadow.
  if (sun->Direction().y > -0.02f) return;
  shadowSoft_ = q.Shadows() == ShadowQuality::All && sun->Shadows() == LightShadows::Soft;
  // Shadows beyond the far plane could not be seen: a distance of 150 with a far plane at 100
  // gives 100, and the cascades spend their texels on that.
  shadowDistance_ = std::min(q.ShadowDistance(), cam.FarClipPlane());

  CascadeView view;
  const Transform& t = cam.GetTransform();
  view.eye = t.Position();
  view.forward = t.Forward();
  view.right = t.Right();
  view.up = t.Up();
  view.tanHalfFovY = std::tan(Deg2Rad(cam.FieldOfView()) * 0.5f);
  view.aspect = cam.Aspect();
  view.nearPlane = cam.NearClipPlane();
  const int resolution = q.ShadowResolution();
  cascades_ = FitCascades(view, sun->Direction(), shadowDistance_, q.ShadowCascades(), resolution);
  if (cascades_.count == 0) return;

  // The atlas, made again when the level's resolution or cascade count changes.
  const int width = resolution * cascades_.count, height = resolution;
  // With 3 cascades of 1024 texels the atlas is 3072 x 1024. On the first call both old names are
  // 0, which GL ignores when deleting.
  if (width != shadowWidth_ || height != shadowHeight_) {
    glDeleteFramebuffers(1, &shadowFbo_);
    glDeleteTextures(1, &shadowMap_);
    glGenTextures(1, &shadowMap_);
    glBindTexture(GL_TEXTURE_2D, shadowMap_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, width, height, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    // Compared in hardware with bilinear weights: each tap is a 2 x 2 filtered look-up.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The lit shader reads this through a shadow sampler, which needs compare mode. LEQUAL yields
    // 1, lit, where the point is no farther from the sun than the stored caster.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowMap_, 0);
    // There is no colour attachment, so colour drawing and reading are switched off; a framebuffer
    // naming a missing buffer may count as incomplete.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      Log::Error("front end: shadow map {}x{} is incomplete; no sun shadows", width, height);
      cascades_.count = 0;
      // Zeroing the stored size makes the next frame try to build the atlas again.
      shadowWidth_ = shadowHeight_ = 0;
      return;
    }
    shadowWidth_ = width;
    shadowHeight_ = height;
  }

  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  glViewport(0, 0, width, height);
  // The depth mask also governs glClear, so it must be on before the clear or old depths would
  // stay.
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  // Both faces cast (thin and open pieces too); the slope offset keeps lit faces clean.
  glDisable(GL_CULL_FACE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.5f, 3.0f);
  glUseProgram(depth_);
  std::vector<DrawItem> casters;
  for (int i = 0; i < cascades_.count; ++i) {
    const Cascade& c = cascades_.cascades[i];
    // Each cascade draws into its own column: with 1024 texels, cascade 2 covers x from 2048 to
    // 3071.
    glViewport(i * resolution, 0, resolution, resolution);
    glUniformMatrix4fv(u_->depthViewProj, 1, GL_FALSE, c.lightViewProj.m.data());
    // What the sun sees of this slice (its frustum culls the casters).
    GatherItems(world, cam, c.lightViewProj, true, casters);
    for (const DrawItem& it : casters) {
      glUniformMatrix4fv(u_->depthModel, 1, GL_FALSE, it.model.m.data());
      glBindVertexArray(it.mesh->vao);
      const auto& sub = it.mesh->subs[it.subMesh];
      // The offset is in bytes into the index buffer that the bound vertex array remembers. A
      // sub-mesh with bad indices has count 0 and draws nothing.
      glDrawElements(GL_TRIANGLES, sub.second, GL_UNSIGNED_INT, reinterpret_cast<void*>(sub.first));
      ++stats_.shadowDrawCalls;
    }
  }
  // Offset and culling are put back for the passes that follow. The shadow framebuffer stays
  // bound, so the next pass must bind its own target and viewport.
  glDisable(GL_POLYGON_OFFSET_FILL);
  glEnable(GL_CULL_FACE);
  glBindVertexArray(0);
  stats_.shadowCascades = cascades_.count;
}

// The lit program must be in use, as the uniforms go to the current one. A count of 0 makes the
// shader skip the look-up, so the rest need not be set.
void GlRenderer::SetShadowUniforms(bool receive) {
  const LitUniforms& u = *u_;
  const int count = receive ? cascades_.count : 0;
  glUniform1i(u.shadowCount, count);
  if (count == 0) return;
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, shadowMap_);
  // Unit 0 is made active again so that later material texture binds do not replace the shadow map
  // on unit 1.
  glActiveTexture(GL_TEXTURE0);
  float matrices[kMaxCascades * 16] = {};
  float splits[4] = {0, 0, 0, 0}, texels[4] = {0, 0, 0, 0};
  for (int i = 0; i < count; ++i) {
    const Cascade& c = cascades_.cascades[i];
    std::copy(c.atlasMatrix.m.begin(), c.atlasMatrix.m.end(), matrices + i * 16);
    splits[i] = c.farDepth;
    texels[i] = c.texelWorld;
  }
  glUniformMatrix4fv(u.shadowMatrix, kMaxCascades, GL_FALSE, matrices);
  glUniform4fv(u.shadowSplits, 1, splits);
  glUniform4fv(u.shadowTexelWorld, 1, texels);
  glUniform1i(u.shadowSoft, shadowSoft_ ? 1 : 0);
  glUniform2f(u.shadowAtlasTexel, 1.0f / std::max(shadowWidth_, 1), 1.0f / std::max(shadowHeight_, 1));
  glUniform1f(u.shadowDistance, shadowDistance_);
  // Shadows fade over the last 15 percent instead of ending at a hard line. At a distance of 100
  // the fade starts at 85, and at depth 92.5 a fully shadowed point is half lit.
  glUniform1f(u.shadowFadeStart, shadowDistance_ * 0.85f);
}

}  // namespace frontend
