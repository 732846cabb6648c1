// Renders a world's frame with OpenGL. Init must succeed first, as it builds the programs, the
// uniform locations and the shared buffers that everything else uses. Render then poses skinned
// meshes, draws the cameras that target textures, renders shadows, draws the screen cameras into
// one scene target, copies that to the window and drops unused GPU data. DrawCamera does the work
// for each camera: clear, frame uniforms, gather, sort, optional depth pass, shading. It reads
// outputDisplay_, exposure_ and the cascade count, so Render sets these beforehand.
#define GL_GLEXT_PROTOTYPES 1
#include "GlRenderer.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "ColorPipeline.h"
#include "GlResources.h"
#include "GlShaders.h"
#include "GlSkyShaders.h"
#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/render/RenderWorld.h"

namespace frontend {

using namespace eng;

namespace {

#ifndef GL_MAX_TEXTURE_MAX_ANISOTROPY
// For headers that do not name it; both anisotropy extensions use this value.
#define GL_MAX_TEXTURE_MAX_ANISOTROPY 0x84FF
#endif

// Returns the shader even when compiling fails; the message goes into log, and the link in Program
// then fails and reports it through a 0 result.
GLuint Compile(GLenum type, const std::string& src, std::string& log) {
  GLuint s = glCreateShader(type);
  const char* text = src.c_str();
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buf[4096];
    glGetShaderInfoLog(s, sizeof buf, nullptr, buf);
    log += buf;
  }
  return s;
}

// The version line and the colour functions, then the pass's own body.
std::string Source(const char* body) { return std::string("#version 330 core\n") + GlslColorFunctions() + body; }

// Returns 0 on failure, with compile and link messages appended to log, so several builds can
// share one string.
GLuint Program(const char* vs, const char* fs, std::string& log) {
  const GLuint v = Compile(GL_VERTEX_SHADER, Source(vs), log), f = Compile(GL_FRAGMENT_SHADER, Source(fs), log);
  const GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  // The shaders are still attached, so GL only marks them here and frees them together with the
  // program.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char buf[4096];
    glGetProgramInfoLog(p, sizeof buf, nullptr, buf);
    log += buf;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

// Gives -1 for a name the linker removed or never saw; glUniform calls ignore -1, so unused
// uniforms need no special case.
GLint U(GLuint program, const char* name) { return glGetUniformLocation(program, name); }

// Upper 3x3 of the inverse transpose, column-major.
std::array<float, 9> NormalMatrix(const Mat4& model) {
  // The inverse transpose keeps normals perpendicular under uneven scale: a model scaled by (2, 1,
  // 1) gives the diagonal (0.5, 1, 1). The result is not normalised.
  const Mat4 n = model.Inverse().Transposed();
  return {n.At(0, 0), n.At(1, 0), n.At(2, 0), n.At(0, 1), n.At(1, 1), n.At(2, 1), n.At(0, 2), n.At(1, 2), n.At(2, 2)};
}

// Determinant of the upper 3x3. Callers use only its sign: negative means the matrix mirrors,
// which reverses the winding of triangles.
float Det3(const Mat4& m) {
  return m.At(0, 0) * (m.At(1, 1) * m.At(2, 2) - m.At(1, 2) * m.At(2, 1)) -
         m.At(0, 1) * (m.At(1, 0) * m.At(2, 2) - m.At(1, 2) * m.At(2, 0)) +
         m.At(0, 2) * (m.At(1, 0) * m.At(2, 1) - m.At(1, 1) * m.At(2, 0));
}

// The six planes of a view-projection (OpenGL clip space), each (a, b, c, d) with the
// inside where a x + b y + c z + d >= 0.
std::array<std::array<float, 4>, 6> FrustumPlanes(const Mat4& m) {
  // Clip space keeps -w <= x <= w, so row 3 plus row 0 gives the left plane and row 3 minus row 0
  // the right one; y and z follow in the same way. The planes are not normalised, so only the sign
  // of a result has meaning, not its size.
  std::array<std::array<float, 4>, 6> p{};
  for (int i = 0; i < 3; ++i)
    for (int s = 0; s < 2; ++s) {
      auto& plane = p[i * 2 + s];
      const float sign = s == 0 ? 1.0f : -1.0f;
      for (int c = 0; c < 4; ++c) plane[c] = m.At(3, c) + sign * m.At(i, c);
    }
  return p;
}

// Distance from a point to the nearest point of a box (0 inside it).
float DistanceTo(const Bounds& b, Vec3 p) {
  const Vec3 lo = b.Min(), hi = b.Max();
  // At most one of the two differences is positive on an axis. For a box from 0 to 2 and a point
  // at 5 they are -5 and 3, which gives 3; a point at 1 gives 0.
  const float dx = std::fmax(std::fmax(lo.x - p.x, 0.0f), p.x - hi.x);
  const float dy = std::fmax(std::fmax(lo.y - p.y, 0.0f), p.y - hi.y);
  const float dz = std::fmax(std::fmax(lo.z - p.z, 0.0f), p.z - hi.z);
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// True only when the box lies wholly behind a single plane. A box near a frustum corner can be
// kept although it is not visible, which costs a draw but never loses an object.
bool Outside(const std::array<std::array<float, 4>, 6>& planes, const Bounds& b) {
  for (const auto& p : planes) {
    // The box corner furthest along the plane's normal.
    const Vec3 c = b.Center, e = b.Extents;
    const float d = p[0] * c.x + p[1] * c.y + p[2] * c.z + p[3];
    // The box's reach along the normal. With plane (1, 0, 0, 1), centre x = -3 and extent 1, d is
    // -2 and r is 1, so the box is outside; with extent 2 the sum is 0 and it stays.
    const float r = std::fabs(p[0]) * e.x + std::fabs(p[1]) * e.y + std::fabs(p[2]) * e.z;
    if (d + r < 0) return true;
  }
  return false;
}

}  // namespace

// The vertex array and the GL_ARRAY_BUFFER must be bound before the call, since the attribute
// pointers record both. Attributes 0 to 3 take 3, 3, 2 and 4 floats at offsets 0, 3, 6 and 8, so a
// change in the vertex format has to be made here too.
void SetupVertexLayout() {
  const GLsizei stride = kFloatsPerVertex * sizeof(float);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(8 * sizeof(float)));
}

GlRenderer::GlRenderer() = default;

// Needs the GL context to be current. A program left at 0 by a failed build is ignored by
// glDeleteProgram.
GlRenderer::~GlRenderer() {
  meshes_.clear();
  ownedMeshes_.clear();
  textures_.clear();
  fileTextures_.clear();
  targets_.clear();
  sceneTarget_.reset();
  for (GLuint p : {lit_, depth_, sky_, present_, flare_, contact_}) glDeleteProgram(p);
  glDeleteVertexArrays(1, &emptyVao_);
  glDeleteVertexArrays(1, &lineVao_);
  glDeleteBuffers(1, &lineVbo_);
  glDeleteVertexArrays(1, &quadVao_);
  glDeleteBuffers(1, &quadVbo_);
  glDeleteTextures(1, &white_);
  glDeleteFramebuffers(1, &shadowFbo_);
  glDeleteTextures(1, &shadowMap_);
}

// All six programs are built before the check, so the error text gathers the messages of every one
// that failed. On failure u_ is not created, so nothing may be drawn.
bool GlRenderer::Init(std::string* error) {
  std::string log;
  lit_ = Program(shaders::kLitVertex, shaders::kLitFragment, log);
  depth_ = Program(shaders::kDepthVertex, shaders::kDepthFragment, log);
  sky_ = Program(shaders::kFullscreenVertex, shaders::kSkyFragment, log);
  present_ = Program(shaders::kFullscreenVertex, shaders::kPresentFragment, log);
  flare_ = Program(shaders::kFlareVertex, shaders::kFlareFragment, log);
  contact_ = Program(shaders::kContactVertex, shaders::kContactFragment, log);
  if (!lit_ || !depth_ || !sky_ || !present_ || !flare_ || !contact_) {
    if (error) *error = "shader build failed: " + log;
    return false;
  }
  u_ = std::make_unique<LitUniforms>();
  LitUniforms& u = *u_;
  const GLuint p = lit_;
  // Filled by position: the order here must match the order of the fields in LitUniforms, or
  // uniforms are silently swapped. The last two belong to the depth program.
  u = {U(p, "uModel"), U(p, "uViewProj"), U(p, "uNormalMat"), U(p, "uUvTransform"),
       U(p, "uBaseColor"), U(p, "uEmission"), U(p, "uSmoothness"), U(p, "uMetallic"), U(p, "uWetness"), U(p, "uLit"),
       U(p, "uHasTexture"), U(p, "uDecodeTexture"), U(p, "uVertexTint"), U(p, "uTexture"),
       U(p, "uAmbientSky"), U(p, "uAmbientEquator"), U(p, "uAmbientGround"), U(p, "uCameraPos"), U(p, "uCameraForward"),
       U(p, "uLightCount"), U(p, "uLightPos"), U(p, "uLightColor"), U(p, "uLightSpot"), U(p, "uLightRange"),
       U(p, "uFogMode"), U(p, "uFogColor"), U(p, "uFogDisplay"), U(p, "uFogParams"), U(p, "uExposure"), U(p, "uOutputDisplay"),
       U(p, "uShadowLight"), U(p, "uShadowCount"), U(p, "uShadowSoft"), U(p, "uReceiveShadows"), U(p, "uShadowMatrix"),
       U(p, "uShadowSplits"), U(p, "uShadowTexelWorld"), U(p, "uShadowAtlasTexel"), U(p, "uShadowFadeStart"),
       U(p, "uShadowDistance"), U(p, "uShadowMap"),
       U(depth_, "uModel"), U(depth_, "uViewProj")};

  // The core profile refuses to draw without a bound vertex array, even when the shader reads no
  // attributes; Present uses this one.
  glGenVertexArrays(1, &emptyVao_);
  glGenVertexArrays(1, &lineVao_);
  glGenBuffers(1, &lineVbo_);
  glBindVertexArray(lineVao_);
  glBindBuffer(GL_ARRAY_BUFFER, lineVbo_);
  SetupVertexLayout();
  glGenVertexArrays(1, &quadVao_);
  glGenBuffers(1, &quadVbo_);
  glBindVertexArray(quadVao_);
  glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
  // Two triangles that cover the square from -1 to 1.
  const float quad[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
  glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
  glBindVertexArray(0);
  // One white texel. ApplyMaterial also compares against this name to tell whether a material has
  // a texture.
  glGenTextures(1, &white_);
  glBindTexture(GL_TEXTURE_2D, white_);
  const std::uint8_t px[4] = {255, 255, 255, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
  // The default minifying filter expects mipmaps; with a single level the texture would be
  // incomplete and would not sample as white.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  GLint samples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &samples);
  maxSamples_ = samples;
  GLint extensions = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
  // The core profile lists extensions only by index. The limit is queried only once the extension
  // is found, because the enum is an error without it.
  for (GLint i = 0; i < extensions; ++i) {
    const char* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, i));
    if (name && (std::strcmp(name, "GL_EXT_texture_filter_anisotropic") == 0 ||
                 std::strcmp(name, "GL_ARB_texture_filter_anisotropic") == 0)) {
      GLfloat most = 1;
      glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &most);
      maxAnisotropy_ = std::max(1.0f, most);
    }
  }
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  software_ = renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe"));
  if (software_)
    Log::Info("front end: software renderer ({}): no anisotropic filtering, it costs more than the frame", renderer);
  // Empties the error queue, so that a later check does not report something left over from setup.
  while (glGetError() != GL_NO_ERROR) {
  }
  contentRoot_ = Content::DefaultRoot().string();
  return true;
}

// Null means nothing to draw, and GatherItems skips the renderer. A skinned renderer has a mesh
// here only after PoseSkinnedMeshes has uploaded one for it.
GlRenderer::GpuMesh* GlRenderer::MeshOf(const Renderer& r) {
  if (auto* mr = dynamic_cast<const MeshRenderer*>(&r)) return mr->GetMesh() ? Upload(mr->GetMesh()) : nullptr;
  if (dynamic_cast<const SkinnedMeshRenderer*>(&r)) {
    auto it = ownedMeshes_.find(&r);
    return it == ownedMeshes_.end() ? nullptr : it->second.get();
  }
  return nullptr;
}

// Runs once per frame ahead of all cameras, so every camera sees the same pose. Entering the
// renderer in liveSkinned_ is what keeps its meshes through CollectGarbage.
void GlRenderer::PoseSkinnedMeshes(RenderWorld& world) {
  for (Renderer* r : world.Renderers().Live()) {
    auto* sr = dynamic_cast<SkinnedMeshRenderer*>(r);
    if (!sr || !sr->ShouldDraw() || !sr->SharedMesh()) continue;
    liveSkinned_.insert(sr);
    // The baked mesh is kept between frames and baked into again, so a new one is made only when
    // the renderer has no entry.
    auto& baked = baked_[sr];
    if (!baked) baked = std::make_shared<Mesh>();
    sr->BakeMesh(*baked);
    UploadOwned(sr, *baked);
  }
}

// Turns the live renderers into one item per material slot. The planes come from viewProj, while
// distance and level of detail come from cam, so a shadow pass can cull with a different matrix
// and still pick the detail the camera sees.
void GlRenderer::GatherItems(RenderWorld& world, const Camera& cam, const Mat4& viewProj, bool forShadows,
                             std::vector<DrawItem>& out) {
  out.clear();
  const auto hidden = world.LodHiddenRenderers(cam);
  const auto planes = FrustumPlanes(viewProj);
  const Vec3 eye = cam.GetTransform().Position();
  const float lodBias = world.Quality().LodBias();
  for (Renderer* r : world.Renderers().Live()) {
    if (!r->ShouldDraw()) continue;
    // A shadow pass drops renderers that cast none but does not look at layers; a camera pass
    // drops unseen layers and shadow-only renderers.
    if (forShadows ? r->ShadowCasting() == ShadowCastingMode::Off
                   : (!cam.SeesLayer(r->GetGameObject().Layer()) || r->ShadowCasting() == ShadowCastingMode::ShadowsOnly))
      continue;
    if (std::find(hidden.begin(), hidden.end(), r) != hidden.end()) continue;
    const Bounds bounds = r->WorldBounds();
    // With culling off, both the frustum and the distance test are skipped. A draw distance of 0
    // means no limit; 50 with a bias of 2 reaches 100 units, measured to the nearest point of the
    // box.
    if (features_.culling && (Outside(planes, bounds) ||
                              (r->DrawDistance() > 0 && DistanceTo(bounds, eye) > r->DrawDistance() * lodBias))) {
      if (!forShadows) ++stats_.culled;
      continue;
    }
    const float d = Vec3::Distance(bounds.Center, eye);
    if (dynamic_cast<const LineRenderer*>(r)) {
      if (forShadows) continue;
      const auto m = r->SharedMaterial();
      // Sub-mesh -1 and a null mesh mark a line: the depth pass skips it, and the shading loop
      // hands it to DrawLine.
      out.push_back({r, 0, -1, m ? m->RenderQueue() : kRenderQueueTransparent, d, Mat4::Identity(), nullptr});
      continue;
    }
    GpuMesh* g = MeshOf(*r);
    if (!g) continue;
    const Mat4 model = LocalToWorldMatrix(r->GetTransform());
    // Slot i draws sub-mesh i; extra slots draw the last sub-mesh again; sub-meshes without a
    // slot are not drawn. A renderer without any slot draws sub-mesh 0 in magenta.
    const auto& mats = r->SharedMaterials();
    const int slots = std::max(r->MaterialCount(), 1);
    for (int s = 0; s < slots; ++s) {
      // Three slots on a mesh with two sub-meshes draw 0, 1 and 1. A mesh without sub-meshes gives
      // -1 and is skipped.
      const int sub = std::min(s, static_cast<int>(g->subs.size()) - 1);
      if (sub < 0 || g->subs[sub].second == 0) continue;
      const int queue = s < static_cast<int>(mats.size()) && mats[s] ? mats[s]->RenderQueue() : kRenderQueueGeometry;
      // The sorting and blending limit in DrawCamera is the plain number 2500, whereas this one
      // follows the constant; keep both in mind when queues change.
      if (forShadows && queue >= kRenderQueueTransparent - 500) continue;
      out.push_back({r, s, sub, queue, d, model, g});
    }
  }
}

// Charges the time since the previous mark to the given pass, so the marks must follow the drawing
// order. glFinish waits for the GPU, otherwise only the time to issue commands would be measured.
// -1 just starts the clock; several cameras add up.
void GlRenderer::MarkPass(int pass) {
  if (!features_.timePasses || !timingScreen_) return;
  glFinish();
  const double now = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
  if (pass >= 0) stats_.passMs[pass] += now - passStart_;
  passStart_ = now;
}

// Draws into whatever target is bound. Render must have set outputDisplay_ and exposure_ first,
// since the clear colour and the frame uniforms read them.
void GlRenderer::DrawCamera(RenderWorld& world, const Camera& cam, bool screen) {
  RenderSettings& settings = world.Settings();
  const Mat4 viewProj = cam.ViewProjectionMatrix();

  // glClear leaves depth untouched while the mask is off.
  glDepthMask(GL_TRUE);
  switch (cam.ClearFlags()) {
    case CameraClearFlags::Skybox:
      if (settings.Skybox && features_.sky) {
        // Colour is not cleared, as the sky is drawn over it. Without a skybox, or with the sky
        // turned off, the case falls through to the background colour.
        glClear(GL_DEPTH_BUFFER_BIT);
        DrawSky(settings, cam, viewProj);
        MarkPass(FrameStats::Sky);
        break;
      }
      [[fallthrough]];
    case CameraClearFlags::SolidColor: {
      // The background is a display colour; an HDR target holds what the curve turns into it.
      const Rgba bg = outputDisplay_ ? cam.BackgroundColor() : SceneColorFor(cam.BackgroundColor(), 1);
      glClearColor(bg.r, bg.g, bg.b, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      break;
    }
    // Keeps the colours of the cameras drawn before, so this camera's picture goes on top of
    // theirs.
    case CameraClearFlags::Depth: glClear(GL_DEPTH_BUFFER_BIT); break;
    case CameraClearFlags::Nothing: break;
  }

  glEnable(GL_DEPTH_TEST);
  // Equal depth has to pass: after the depth pass a visible surface meets its own depth again, and
  // GL_LESS would reject it.
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glUseProgram(lit_);
  glUniformMatrix4fv(u_->viewProj, 1, GL_FALSE, viewProj.m.data());
  SetFrameUniforms(world, cam, screen);

  // What to draw, opaque queues first (near to far), then transparent ones (far to near).
  std::vector<DrawItem> items;
  GatherItems(world, cam, viewProj, false, items);
  // Within a queue, distances 4 and 9 are drawn as 4, 9 below 2500 and as 9, 4 from 2500 up, since
  // blending needs the far surface first. The sort is stable, so the slots of one object, which
  // tie on distance, keep their order within a queue.
  std::stable_sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
    const bool ta = a.queue >= 2500, tb = b.queue >= 2500;
    if (a.queue != b.queue) return a.queue < b.queue;
    return ta && tb ? a.distance > b.distance : a.distance < b.distance;
  });

  // Depth of everything opaque first; shading then touches each visible pixel once.
  const bool prepass = features_.depthPrepass;
  if (prepass) {
    glUseProgram(depth_);
    // The same matrices as in the shading pass, because the depths of both passes must agree for
    // GL_LEQUAL to hold.
    glUniformMatrix4fv(u_->depthViewProj, 1, GL_FALSE, viewProj.m.data());
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    for (const DrawItem& it : items) {
      // Solids hide what lies behind them; flat ground (which throws no shadow) and small
      // details (drawn only near) hide little.
      if (it.queue >= 2500 || !it.mesh || it.renderer->ShadowCasting() == ShadowCastingMode::Off ||
          it.renderer->DrawDistance() > 0)
        continue;
      glUniformMatrix4fv(u_->depthModel, 1, GL_FALSE, it.model.m.data());
      glFrontFace(Det3(it.model) < 0 ? GL_CCW : GL_CW);
      glBindVertexArray(it.mesh->vao);
      // first is the byte offset into the index buffer bound in the vertex array, second the
      // number of indices.
      const auto& sub = it.mesh->subs[it.subMesh];
      glDrawElements(GL_TRIANGLES, sub.second, GL_UNSIGNED_INT, reinterpret_cast<void*>(sub.first));
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Uniforms belong to their program, so the values from SetFrameUniforms are still in place.
    glUseProgram(lit_);
    MarkPass(FrameStats::Depth);
  }

  bool contactDrawn = false;
  for (const DrawItem& it : items) {
    const bool transparent = it.queue >= 2500;
    // The sort puts every opaque item before this point, so the ground is complete. The flag keeps
    // the contact shadows to one draw per camera; with no transparent item they are drawn after
    // the loop.
    if (transparent && !contactDrawn) {
      MarkPass(FrameStats::Opaque);
      // Contact shadows lie on the opaque ground, under anything see-through.
      DrawContactShadows(world, cam, viewProj);
      contactDrawn = true;
    }
    if (transparent) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      // Still tested against depth but not written, so a see-through surface does not hide another
      // one behind it.
      glDepthMask(GL_FALSE);
    } else {
      glDisable(GL_BLEND);
      glDepthMask(GL_TRUE);
    }
    if (auto* line = dynamic_cast<const LineRenderer*>(it.renderer)) {
      DrawLine(*line, cam);
      continue;
    }
    const auto& mats = it.renderer->SharedMaterials();
    // A slot beyond the material list passes null, which ApplyMaterial draws in magenta.
    ApplyMaterial(it.slot < static_cast<int>(mats.size()) ? mats[it.slot].get() : nullptr, true);
    glUniformMatrix4fv(u_->model, 1, GL_FALSE, it.model.m.data());
    const auto nm = NormalMatrix(it.model);
    glUniformMatrix3fv(u_->normalMat, 1, GL_FALSE, nm.data());
    glUniform1i(u_->receiveShadows, it.renderer->ReceiveShadows() ? 1 : 0);
    // A mirrored object (negative scale) turns its triangles over.
    glFrontFace(Det3(it.model) < 0 ? GL_CCW : GL_CW);
    glBindVertexArray(it.mesh->vao);
    const auto& sub = it.mesh->subs[it.subMesh];
    glDrawElements(GL_TRIANGLES, sub.second, GL_UNSIGNED_INT, reinterpret_cast<void*>(sub.first));
    ++stats_.drawCalls;
    stats_.triangles += sub.second / 3;
  }
  if (!contactDrawn) {
    MarkPass(FrameStats::Opaque);
    DrawContactShadows(world, cam, viewProj);
  }
  // Undoes what the last item left behind, such as reversed winding or a closed depth mask, before
  // the flares and the next camera.
  glFrontFace(GL_CW);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  DrawFlares(world, cam);
  MarkPass(FrameStats::Transparent);
  glBindVertexArray(0);
  ++stats_.camerasDrawn;
}

// Render calls ResolveTarget first, so the scene is ready to be read here. Without tone mapping
// the pixels are copied as they are; otherwise a full-screen pass converts them.
void GlRenderer::Present(const Target& scene, int width, int height, bool tonemap) {
  if (!tonemap) {
    // Already display colours: a (scaling) copy.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, scene.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Equal sizes copy pixel for pixel; a different render scale needs the linear filter to smooth
    // the result.
    glBlitFramebuffer(0, 0, scene.width, scene.height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                      scene.width == width && scene.height == height ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    return;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glUseProgram(present_);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, scene.color);
  glUniform1i(U(present_, "uScene"), 0);
  glUniform1i(U(present_, "uTonemap"), tonemap ? 1 : 0);
  glBindVertexArray(emptyVao_);
  // No attributes are enabled in this vertex array, so the vertex shader has to place the three
  // corners itself.
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glUseProgram(0);
}

// The frame's order matters: settings and poses come before any camera, texture cameras before the
// screen so that their pictures are fresh, and cleanup after the last draw.
FrameStats GlRenderer::Render(Runtime& rt, int width, int height) {
  stats_ = {};
  liveSkinned_.clear();
  RenderWorld& world = RenderWorld::Of(rt);
  world.SetScreenSize(width, height);
  QualitySettings& q = world.Quality();
  mipLimit_ = q.MasterTextureLimit();
  pixelLights_ = q.PixelLightCount();
  anisotropy_ = software_ && !features_.anisotropyInSoftware ? 1 : q.AnisotropicFiltering();
  // Held between 0.05 and 20: an exposure of 0 becomes 0.05, one of 50 becomes 20.
  exposure_ = Clamp(world.Settings().Exposure, 0.05f, 20.0f);
  PoseSkinnedMeshes(world);

  // Cameras that draw into textures: every frame while enabled, or once per request. Their
  // pictures hold display colours (an HDR target: linear light times the exposure).
  cascades_.count = 0;
  // The cascade count has just been set to 0, so these cameras find no shadow light and last
  // frame's cascades are not used for them.
  for (Camera* cam : world.Cameras().Live()) {
    const auto& tex = cam->TargetTexture();
    if (!tex || !(cam->IsActiveAndEnabled() || cam->HasPendingRender())) continue;
    Target* t = TargetFor(tex->Id(), tex->Width(), tex->Height(), tex->Hdr());
    // Lets CollectGarbage drop the target once the texture itself is gone.
    t->source = tex;
    BindTarget(*t);
    // An HDR texture keeps linear light, so only other textures are given display colours. Must be
    // set before DrawCamera.
    outputDisplay_ = !tex->Hdr();
    DrawCamera(world, *cam, false);
    if (tex->ReadbackRequested()) {
      // Four bytes per pixel, so 64 x 32 needs 8192. The read waits for the GPU to finish and
      // returns the bottom row first.
      std::vector<std::uint8_t> px(static_cast<std::size_t>(tex->Width()) * tex->Height() * 4);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, tex->Width(), tex->Height(), GL_RGBA, GL_UNSIGNED_BYTE, px.data());
      tex->CompleteReadback(std::move(px));
    }
    tex->MarkRendered();
    cam->MarkRenderDone();
  }
  // Probe pictures are not taken yet (lit materials use the ambient light only); requests
  // are served so that code waiting on them goes on.
  for (ReflectionProbe* p : world.Probes().Live())
    if (p->HasPendingRender()) {
      p->CompletePendingRenders();
      ++stats_.probesServed;
    }

  // The screen: sun shadows from the first screen camera's view, then the scene at the
  // render scale and the level's sample count, resolved and copied (tone-mapped) out.
  const auto screens = world.ScreenCameras();
  // From here MarkPass counts, so texture cameras are left out of the timings; the call with -1
  // starts the clock.
  timingScreen_ = true;
  MarkPass(-1);
  if (!screens.empty()) RenderShadows(world, *screens.front());
  MarkPass(FrameStats::Shadows);
  const float scale = q.RenderScale();
  // A width of 1280 at scale 0.75 gives 960. The minimum of 1 keeps the target valid when the
  // window has no size.
  const int sw = std::max(1, static_cast<int>(std::lround(width * scale)));
  const int sh = std::max(1, static_cast<int>(std::lround(height * scale)));
  Target* scene = TargetFor(0, sw, sh, q.Hdr(), q.AntiAliasing());
  stats_.samples = scene->samples;
  stats_.sceneWidth = sw;
  stats_.sceneHeight = sh;
  BindTarget(*scene);
  outputDisplay_ = !q.Hdr();
  // A defined black start, for when there is no screen camera or the first one clears nothing.
  glClearColor(0, 0, 0, 1);
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // The cascades were fitted to the first screen camera, so only that one is told to use them.
  for (Camera* cam : screens) DrawCamera(world, *cam, cam == screens.front());
  ResolveTarget(*scene);
  Present(*scene, width, height, q.Hdr());
  MarkPass(FrameStats::Present);
  timingScreen_ = false;
  CollectGarbage();
  return stats_;
}

// Runs after the last draw of the frame, once liveSkinned_ is complete.
void GlRenderer::CollectGarbage() {
  std::erase_if(meshes_, [](const auto& kv) { return kv.second->source.expired(); });
  std::erase_if(textures_, [](const auto& kv) { return kv.second->source.expired(); });
  std::erase_if(targets_, [](const auto& kv) { return kv.second->source.expired(); });
  // Posed skinned meshes live as long as their renderer is drawn.
  std::erase_if(baked_, [&](const auto& kv) { return !liveSkinned_.count(kv.first); });
  // The renderer pointers are only compared, not followed, so a destroyed renderer's entry can be
  // dropped here. One that is hidden for a single frame also loses its mesh, and is baked and
  // uploaded anew when it returns.
  std::erase_if(ownedMeshes_, [&](const auto& kv) { return !liveSkinned_.count(kv.first); });
}

}  // namespace frontend
