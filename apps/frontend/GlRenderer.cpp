#define GL_GLEXT_PROTOTYPES 1
#include "GlRenderer.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "GlResources.h"
#include "GlShaders.h"
#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/render/RenderWorld.h"

namespace frontend {

using namespace eng;

namespace {

constexpr int kMaxLights = 8;

GLuint Compile(GLenum type, const char* src, std::string& log) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buf[2048];
    glGetShaderInfoLog(s, sizeof buf, nullptr, buf);
    log += buf;
  }
  return s;
}

GLuint Program(const char* vs, const char* fs, std::string& log) {
  const GLuint v = Compile(GL_VERTEX_SHADER, vs, log), f = Compile(GL_FRAGMENT_SHADER, fs, log);
  const GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char buf[2048];
    glGetProgramInfoLog(p, sizeof buf, nullptr, buf);
    log += buf;
    return 0;
  }
  return p;
}

GLint U(GLuint program, const char* name) { return glGetUniformLocation(program, name); }
void SetMat4(GLuint p, const char* name, const Mat4& m) { glUniformMatrix4fv(U(p, name), 1, GL_FALSE, m.m.data()); }
void SetVec3(GLuint p, const char* name, Vec3 v) { glUniform3f(U(p, name), v.x, v.y, v.z); }
void SetRgb(GLuint p, const char* name, Rgba c) { glUniform3f(U(p, name), c.r, c.g, c.b); }

}  // namespace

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

namespace {

bool IsUnlit(const std::string& shader) {
  return shader.find("Unlit") != std::string::npos || shader.find("Sprite") != std::string::npos ||
         shader.find("Particle") != std::string::npos;
}

Rgba MainColorOf(const Material& m) {
  if (m.HasColor("_BaseColor")) return m.GetColor("_BaseColor");
  if (m.HasColor("_Color")) return m.GetColor("_Color");
  return Rgba::White();
}

// Upper 3x3 of the inverse transpose, column-major.
std::array<float, 9> NormalMatrix(const Mat4& model) {
  const Mat4 n = model.Inverse().Transposed();
  return {n.At(0, 0), n.At(1, 0), n.At(2, 0), n.At(0, 1), n.At(1, 1), n.At(2, 1), n.At(0, 2), n.At(1, 2), n.At(2, 2)};
}

float Det3(const Mat4& m) {
  return m.At(0, 0) * (m.At(1, 1) * m.At(2, 2) - m.At(1, 2) * m.At(2, 1)) -
         m.At(0, 1) * (m.At(1, 0) * m.At(2, 2) - m.At(1, 2) * m.At(2, 0)) +
         m.At(0, 2) * (m.At(1, 0) * m.At(2, 1) - m.At(1, 1) * m.At(2, 0));
}

}  // namespace

GlRenderer::GlRenderer() = default;

GlRenderer::~GlRenderer() {
  meshes_.clear();
  ownedMeshes_.clear();
  textures_.clear();
  fileTextures_.clear();
  targets_.clear();
  sceneTarget_.reset();
  for (GLuint p : {lit_, sky_, present_, flare_}) glDeleteProgram(p);
  glDeleteVertexArrays(1, &emptyVao_);
  glDeleteVertexArrays(1, &lineVao_);
  glDeleteBuffers(1, &lineVbo_);
  glDeleteVertexArrays(1, &flareVao_);
  glDeleteBuffers(1, &flareVbo_);
  glDeleteTextures(1, &white_);
}

bool GlRenderer::Init(std::string* error) {
  std::string log;
  lit_ = Program(shaders::kLitVertex, shaders::kLitFragment, log);
  sky_ = Program(shaders::kSkyVertex, shaders::kSkyFragment, log);
  present_ = Program(shaders::kSkyVertex, shaders::kPresentFragment, log);
  flare_ = Program(shaders::kFlareVertex, shaders::kFlareFragment, log);
  if (!lit_ || !sky_ || !present_ || !flare_) {
    if (error) *error = "shader build failed: " + log;
    return false;
  }
  glGenVertexArrays(1, &emptyVao_);
  glGenVertexArrays(1, &lineVao_);
  glGenBuffers(1, &lineVbo_);
  glBindVertexArray(lineVao_);
  glBindBuffer(GL_ARRAY_BUFFER, lineVbo_);
  SetupVertexLayout();
  glGenVertexArrays(1, &flareVao_);
  glGenBuffers(1, &flareVbo_);
  glBindVertexArray(flareVao_);
  glBindBuffer(GL_ARRAY_BUFFER, flareVbo_);
  const float quad[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
  glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
  glBindVertexArray(0);
  glGenTextures(1, &white_);
  glBindTexture(GL_TEXTURE_2D, white_);
  const std::uint8_t px[4] = {255, 255, 255, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  contentRoot_ = Content::DefaultRoot().string();
  return true;
}

void GlRenderer::ApplyMaterial(const Material* m, bool lit) {
  if (!m) {
    // No material in the slot: drawn in plain magenta, so the gap is seen.
    glUniform4f(U(lit_, "uBaseColor"), 1, 0, 1, 1);
    glUniform3f(U(lit_, "uEmission"), 0, 0, 0);
    glUniform1i(U(lit_, "uLit"), 0);
    glUniform1i(U(lit_, "uHasTexture"), 0);
    glUniform4f(U(lit_, "uUvTransform"), 0, 0, 1, 1);
    return;
  }
  const Rgba c = MainColorOf(*m);
  glUniform4f(U(lit_, "uBaseColor"), c.r, c.g, c.b, c.a);
  const Rgba e = m->IsKeywordEnabled(kEmissionKeyword) ? m->GetColor(kEmissionColorProperty) : Rgba::Black();
  glUniform3f(U(lit_, "uEmission"), e.r, e.g, e.b);
  glUniform1f(U(lit_, "uSmoothness"), m->HasFloat("_Smoothness") ? Clamp01(m->GetFloat("_Smoothness")) : 0.5f);
  glUniform1f(U(lit_, "uMetallic"), Clamp01(m->GetFloat("_Metallic")));
  glUniform1f(U(lit_, "uWetness"), Clamp01(m->GetFloat("_Wetness")));
  glUniform1i(U(lit_, "uLit"), lit && !IsUnlit(m->ShaderName()) ? 1 : 0);
  const Vec2 off = m->MainTextureOffset(), sc = m->MainTextureScale();
  glUniform4f(U(lit_, "uUvTransform"), off.x, off.y, sc.x, sc.y);
  const unsigned tex = TextureFor(*m, mipLimit_);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, tex);
  glUniform1i(U(lit_, "uHasTexture"), tex != white_ ? 1 : 0);
}

void GlRenderer::DrawLine(const LineRenderer& line, const Camera& cam) {
  const auto pts = line.WorldPositions();
  if (pts.size() < 2) return;
  std::vector<Vec3> path = pts;
  if (line.Loop()) path.push_back(pts.front());
  const Vec3 eye = cam.GetTransform().Position();
  std::vector<float> data;
  auto push = [&](Vec3 p, Rgba c, float u) {
    data.insert(data.end(), {p.x, p.y, p.z, 0, 1, 0, u, 0, c.r, c.g, c.b, c.a});
  };
  const std::size_t n = path.size();
  std::vector<Vec3> side(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Vec3 tangent = (path[std::min(i + 1, n - 1)] - path[i == 0 ? 0 : i - 1]).Normalized();
    Vec3 s = Vec3::Cross(tangent, (eye - path[i]).Normalized()).Normalized();
    if (s == Vec3::Zero()) s = Vec3::Right();
    side[i] = s;
  }
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const float t0 = static_cast<float>(i) / (n - 1), t1 = static_cast<float>(i + 1) / (n - 1);
    const Vec3 a0 = path[i] - side[i] * (line.WidthAt(t0) * 0.5f), a1 = path[i] + side[i] * (line.WidthAt(t0) * 0.5f);
    const Vec3 b0 = path[i + 1] - side[i + 1] * (line.WidthAt(t1) * 0.5f), b1 = path[i + 1] + side[i + 1] * (line.WidthAt(t1) * 0.5f);
    const Rgba c0 = line.ColorAt(t0), c1 = line.ColorAt(t1);
    push(a0, c0, t0);
    push(b0, c1, t1);
    push(b1, c1, t1);
    push(a0, c0, t0);
    push(b1, c1, t1);
    push(a1, c0, t0);
  }
  ApplyMaterial(line.SharedMaterial().get(), false);
  if (!line.SharedMaterial()) glUniform4f(U(lit_, "uBaseColor"), 1, 1, 1, 1);
  glUniform1i(U(lit_, "uLit"), 0);
  SetMat4(lit_, "uModel", Mat4::Identity());
  const auto nm = NormalMatrix(Mat4::Identity());
  glUniformMatrix3fv(U(lit_, "uNormalMat"), 1, GL_FALSE, nm.data());
  glBindVertexArray(lineVao_);
  glBindBuffer(GL_ARRAY_BUFFER, lineVbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STREAM_DRAW);
  glDisable(GL_CULL_FACE);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(data.size() / kFloatsPerVertex));
  glEnable(GL_CULL_FACE);
  ++stats_.drawCalls;
}

void GlRenderer::DrawFlares(RenderWorld& world, const Camera& cam) {
  const auto flares = world.Flares().Live();
  if (flares.empty()) return;
  const Mat4 vp = cam.ViewProjectionMatrix();
  glUseProgram(flare_);
  glBindVertexArray(flareVao_);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  for (LensFlare* f : flares) {
    if (!f->IsVisible() || !cam.SeesLayer(f->GetGameObject().Layer())) continue;
    const auto clip = vp.Transform4(f->GetTransform().Position());
    if (clip[3] <= 0) continue;
    const float x = clip[0] / clip[3], y = clip[1] / clip[3];
    if (std::fabs(x) > 1.2f || std::fabs(y) > 1.2f) continue;
    const float size = 0.08f * std::fmin(f->Brightness(), 4.0f);
    glUniform2f(U(flare_, "uCenter"), x, y);
    glUniform2f(U(flare_, "uSize"), size / cam.Aspect(), size);
    const Rgba c = f->Color() * std::fmin(f->Brightness(), 1.0f);
    glUniform3f(U(flare_, "uColor"), c.r, c.g, c.b);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    ++stats_.drawCalls;
  }
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glUseProgram(lit_);
}

void GlRenderer::DrawCamera(Runtime& rt, RenderWorld& world, const Camera& cam, int width, int height) {
  (void)rt;
  (void)width;
  (void)height;
  RenderSettings& settings = world.Settings();
  const Mat4 view = cam.WorldToCameraMatrix();
  const Mat4 proj = cam.ProjectionMatrix();
  const Mat4 viewProj = proj * view;
  const Vec3 eye = cam.GetTransform().Position();

  glDepthMask(GL_TRUE);
  switch (cam.ClearFlags()) {
    case CameraClearFlags::Skybox:
      if (settings.Skybox) {
        glClear(GL_DEPTH_BUFFER_BIT);
        const Material& sky = *settings.Skybox;
        Rgba tint = sky.HasColor("_SkyTint") ? sky.GetColor("_SkyTint")
                    : sky.HasColor("_Tint")  ? sky.GetColor("_Tint")
                                             : MainColorOf(sky);
        const float exposure = sky.HasFloat("_Exposure") ? sky.GetFloat("_Exposure") : 1.0f;
        const Rgba horizon = tint * exposure;
        glUseProgram(sky_);
        SetMat4(sky_, "uInvViewProj", viewProj.Inverse());
        SetVec3(sky_, "uCameraPos", eye);
        SetRgb(sky_, "uSkyTop", horizon * 0.65f);
        SetRgb(sky_, "uSkyHorizon", horizon);
        SetRgb(sky_, "uGround", horizon * 0.35f);
        glDisable(GL_DEPTH_TEST);
        glBindVertexArray(emptyVao_);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++stats_.drawCalls;
        break;
      }
      [[fallthrough]];
    case CameraClearFlags::SolidColor: {
      const Rgba bg = cam.BackgroundColor();
      glClearColor(bg.r, bg.g, bg.b, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      break;
    }
    case CameraClearFlags::Depth: glClear(GL_DEPTH_BUFFER_BIT); break;
    case CameraClearFlags::Nothing: break;
  }

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glUseProgram(lit_);
  SetMat4(lit_, "uViewProj", viewProj);
  SetVec3(lit_, "uCameraPos", eye);
  glUniform1i(U(lit_, "uTexture"), 0);
  SetRgb(lit_, "uAmbient", settings.EffectiveAmbient());

  // Lights: every directional light, then the brightest point and spot lights.
  int count = 0, pointSpot = 0;
  float pos[kMaxLights * 4] = {}, col[kMaxLights * 3] = {}, spot[kMaxLights * 4] = {}, range[kMaxLights] = {};
  for (Light* l : world.ActiveLights()) {
    if (count == kMaxLights) break;
    const bool directional = l->Type() == LightType::Directional;
    if (!directional && pointSpot >= pixelLights_) continue;
    if (!directional) ++pointSpot;
    const Vec3 p = directional ? -l->Direction() : l->Position();
    pos[count * 4] = p.x;
    pos[count * 4 + 1] = p.y;
    pos[count * 4 + 2] = p.z;
    pos[count * 4 + 3] = directional ? 0.0f : 1.0f;
    const Rgba c = l->Color() * l->Intensity();
    col[count * 3] = c.r;
    col[count * 3 + 1] = c.g;
    col[count * 3 + 2] = c.b;
    const Vec3 d = l->Direction();
    spot[count * 4] = d.x;
    spot[count * 4 + 1] = d.y;
    spot[count * 4 + 2] = d.z;
    spot[count * 4 + 3] = l->Type() == LightType::Spot ? std::cos(Deg2Rad(l->SpotAngle() * 0.5f)) : -2.0f;
    range[count] = l->Range();
    ++count;
  }
  glUniform1i(U(lit_, "uLightCount"), count);
  glUniform4fv(U(lit_, "uLightPos"), kMaxLights, pos);
  glUniform3fv(U(lit_, "uLightColor"), kMaxLights, col);
  glUniform4fv(U(lit_, "uLightSpot"), kMaxLights, spot);
  glUniform1fv(U(lit_, "uLightRange"), kMaxLights, range);
  glUniform1i(U(lit_, "uFogMode"), !settings.Fog ? 0
                                   : settings.FogMode == FogMode::Linear ? 1
                                   : settings.FogMode == FogMode::Exponential ? 2 : 3);
  SetRgb(lit_, "uFogColor", settings.FogColor);
  glUniform3f(U(lit_, "uFogParams"), settings.FogStartDistance, settings.FogEndDistance, settings.FogDensity);

  // What to draw, opaque queues first (near to far), then transparent ones (far to near).
  const auto hidden = world.LodHiddenRenderers(cam);
  struct Item {
    const Renderer* r;
    int slot;
    int subMesh;
    int queue;
    float distance;
  };
  std::vector<Item> items;
  for (Renderer* r : world.Renderers().Live()) {
    if (!r->ShouldDraw() || !cam.SeesLayer(r->GetGameObject().Layer())) continue;
    if (std::find(hidden.begin(), hidden.end(), r) != hidden.end()) continue;
    const float d = Vec3::Distance(r->WorldBounds().Center, eye);
    if (dynamic_cast<const LineRenderer*>(r)) {
      const auto m = r->SharedMaterial();
      items.push_back({r, 0, -1, m ? m->RenderQueue() : kRenderQueueTransparent, d});
      continue;
    }
    std::shared_ptr<Mesh> mesh;
    if (auto* mr = dynamic_cast<const MeshRenderer*>(r)) mesh = mr->GetMesh();
    if (auto* sr = dynamic_cast<const SkinnedMeshRenderer*>(r)) mesh = sr->SharedMesh();
    if (!mesh) continue;
    // Slot i draws sub-mesh i; extra slots draw the last sub-mesh again; sub-meshes without a
    // slot are not drawn. A renderer without any slot draws sub-mesh 0 in magenta.
    const int slots = std::max(r->MaterialCount(), 1);
    if (dynamic_cast<const SkinnedMeshRenderer*>(r)) liveSkinned_.insert(r);
    for (int s = 0; s < slots; ++s) {
      const int sub = std::min(s, mesh->SubMeshCount() - 1);
      const auto& mats = r->SharedMaterials();
      const int queue = s < static_cast<int>(mats.size()) && mats[s] ? mats[s]->RenderQueue() : kRenderQueueGeometry;
      items.push_back({r, s, sub, queue, d});
    }
  }
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    const bool ta = a.queue >= 2500, tb = b.queue >= 2500;
    if (a.queue != b.queue) return a.queue < b.queue;
    return ta && tb ? a.distance > b.distance : a.distance < b.distance;
  });

  for (const Item& it : items) {
    const bool transparent = it.queue >= 2500;
    if (transparent) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glDepthMask(GL_FALSE);
    } else {
      glDisable(GL_BLEND);
      glDepthMask(GL_TRUE);
    }
    if (auto* line = dynamic_cast<const LineRenderer*>(it.r)) {
      DrawLine(*line, cam);
      continue;
    }
    GpuMesh* g = nullptr;
    const Mat4 model = LocalToWorldMatrix(it.r->GetTransform());
    if (auto* mr = dynamic_cast<const MeshRenderer*>(it.r)) {
      g = Upload(mr->GetMesh());
    } else if (auto* sr = dynamic_cast<const SkinnedMeshRenderer*>(it.r)) {
      auto& baked = baked_[sr];
      if (!baked) baked = std::make_shared<Mesh>();
      if (it.slot == 0) sr->BakeMesh(*baked);
      g = UploadOwned(sr, *baked);
    }
    if (!g || it.subMesh < 0 || it.subMesh >= static_cast<int>(g->subs.size()) || g->subs[it.subMesh].second == 0) continue;
    const auto& mats = it.r->SharedMaterials();
    ApplyMaterial(it.slot < static_cast<int>(mats.size()) ? mats[it.slot].get() : nullptr, true);
    SetMat4(lit_, "uModel", model);
    const auto nm = NormalMatrix(model);
    glUniformMatrix3fv(U(lit_, "uNormalMat"), 1, GL_FALSE, nm.data());
    // A mirrored object (negative scale) turns its triangles over.
    glFrontFace(Det3(model) < 0 ? GL_CCW : GL_CW);
    glBindVertexArray(g->vao);
    glDrawElements(GL_TRIANGLES, g->subs[it.subMesh].second, GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(g->subs[it.subMesh].first));
    ++stats_.drawCalls;
  }
  glFrontFace(GL_CW);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  DrawFlares(world, cam);
  glBindVertexArray(0);
  ++stats_.camerasDrawn;
}

FrameStats GlRenderer::Render(Runtime& rt, int width, int height) {
  stats_ = {};
  liveSkinned_.clear();
  RenderWorld& world = RenderWorld::Of(rt);
  world.SetScreenSize(width, height);
  QualitySettings& q = world.Quality();
  mipLimit_ = q.MasterTextureLimit();
  pixelLights_ = q.PixelLightCount();

  // Cameras that draw into textures: every frame while enabled, or once per request.
  for (Camera* cam : world.Cameras().Live()) {
    const auto& tex = cam->TargetTexture();
    if (!tex || !(cam->IsActiveAndEnabled() || cam->HasPendingRender())) continue;
    Target* t = TargetFor(tex->Id(), tex->Width(), tex->Height(), tex->Hdr());
    t->source = tex;
    BindTarget(*t);
    DrawCamera(rt, world, *cam, tex->Width(), tex->Height());
    if (tex->ReadbackRequested()) {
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

  // The screen: the scene at the render scale, then copied (and tone-mapped) to the window.
  const float scale = q.RenderScale();
  const int sw = std::max(1, static_cast<int>(std::lround(width * scale)));
  const int sh = std::max(1, static_cast<int>(std::lround(height * scale)));
  Target* scene = TargetFor(0, sw, sh, q.Hdr());
  BindTarget(*scene);
  glClearColor(0, 0, 0, 1);
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  for (Camera* cam : world.ScreenCameras()) DrawCamera(rt, world, *cam, width, height);

  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glUseProgram(present_);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, scene->color);
  glUniform1i(U(present_, "uScene"), 0);
  glUniform1i(U(present_, "uTonemap"), q.Hdr() ? 1 : 0);
  glBindVertexArray(emptyVao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glUseProgram(0);
  CollectGarbage();
  return stats_;
}

void GlRenderer::CollectGarbage() {
  std::erase_if(meshes_, [](const auto& kv) { return kv.second->source.expired(); });
  std::erase_if(textures_, [](const auto& kv) { return kv.second->source.expired(); });
  std::erase_if(targets_, [](const auto& kv) { return kv.second->source.expired(); });
  // Baked skinned meshes live as long as their renderer is drawn.
  std::erase_if(baked_, [&](const auto& kv) { return !liveSkinned_.count(kv.first); });
  std::erase_if(ownedMeshes_, [&](const auto& kv) { return !liveSkinned_.count(kv.first); });
}

}  // namespace frontend
