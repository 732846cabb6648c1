#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "GlResources.h"
#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/render/Material.h"

namespace frontend {

using namespace eng;

GlRenderer::GpuMesh* GlRenderer::UploadOwned(const void* key, const Mesh& mesh) {
  auto& slot = ownedMeshes_[key];
  if (!slot) slot = std::make_unique<GpuMesh>();
  Fill(*slot, mesh);
  return slot.get();
}

void GlRenderer::Fill(GpuMesh& g, const Mesh& mesh) {
  if (g.revision == mesh.Revision() && g.vao) return;
  if (!g.vao) {
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ebo);
  }
  const auto& v = mesh.Vertices();
  const auto& n = mesh.Normals();
  const auto& uv = mesh.Uv();
  const auto& c = mesh.Colors();
  std::vector<float> data;
  data.reserve(v.size() * kFloatsPerVertex);
  for (std::size_t i = 0; i < v.size(); ++i) {
    const Vec3 nn = i < n.size() ? n[i] : Vec3::Up();
    const Vec2 t = i < uv.size() ? uv[i] : Vec2{};
    const Rgba col = i < c.size() ? c[i] : Rgba::White();
    data.insert(data.end(), {v[i].x, v[i].y, v[i].z, nn.x, nn.y, nn.z, t.x, t.y, col.r, col.g, col.b, col.a});
  }
  std::vector<std::uint32_t> idx;
  g.subs.clear();
  for (int s = 0; s < mesh.SubMeshCount(); ++s) {
    const auto& tri = mesh.GetTriangles(s);
    g.subs.emplace_back(idx.size() * sizeof(std::uint32_t), static_cast<GLsizei>(tri.size()));
    // Indices past the vertices would read outside the buffer: such a sub-mesh is skipped.
    const bool ok = std::all_of(tri.begin(), tri.end(), [&](std::uint32_t i) { return i < v.size(); });
    if (!ok) g.subs.back().second = 0;
    if (ok) idx.insert(idx.end(), tri.begin(), tri.end());
  }
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(std::uint32_t)), idx.data(),
               GL_STATIC_DRAW);
  SetupVertexLayout();
  glBindVertexArray(0);
  g.revision = mesh.Revision();
}

GlRenderer::GpuMesh* GlRenderer::Upload(const std::shared_ptr<Mesh>& mesh) {
  auto& slot = meshes_[mesh.get()];
  // A freed mesh's address may be reused by a new one: the weak pointer tells them apart.
  if (slot && slot->source.lock() != mesh) slot.reset();
  if (!slot) {
    slot = std::make_unique<GpuMesh>();
    slot->source = mesh;
  }
  Fill(*slot, *mesh);
  return slot.get();
}

unsigned GlRenderer::TextureFor(const Material& m, int mipLimit) {
  const TextureRef* ref = m.MainTexture();
  if (!ref) return white_;
  if (ref->Handle) {
    if (auto* rt = dynamic_cast<RenderTexture*>(ref->Handle.get())) {
      auto it = targets_.find(rt->Id());
      return it != targets_.end() ? it->second->color : white_;
    }
    auto* t2 = dynamic_cast<Texture2D*>(ref->Handle.get());
    if (!t2) return white_;
    auto& slot = textures_[t2->Id()];
    if (!slot) {
      slot = std::make_unique<GpuTexture>();
      glGenTextures(1, &slot->id);
      slot->source = ref->Handle;
    }
    if (slot->revision != t2->Revision() || slot->mipLimit != mipLimit) {
      glBindTexture(GL_TEXTURE_2D, slot->id);
      if (t2->Format() == TextureFormat::RGBA32)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t2->Width(), t2->Height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, t2->Bytes().data());
      else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, t2->Width(), t2->Height(), 0, GL_RGBA, GL_FLOAT, t2->Floats().data());
      const bool mips = t2->HasMipmaps();
      if (mips) glGenerateMipmap(GL_TEXTURE_2D);
      // The texture mip limit drops the finest levels of every mipmapped texture.
      const int levels = 1 + static_cast<int>(std::floor(std::log2(std::max(t2->Width(), t2->Height()))));
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, mips ? std::min(mipLimit, levels - 1) : 0);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, mips ? levels - 1 : 0);
      const bool point = t2->Filter() == FilterMode::Point;
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                      point ? GL_NEAREST : (mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR));
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, point ? GL_NEAREST : GL_LINEAR);
      const GLint wrap = t2->Wrap() == TextureWrapMode::Clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
      slot->revision = t2->Revision();
      slot->mipLimit = mipLimit;
    }
    return slot->id;
  }
  // A content file, loaded once.
  auto& slot = fileTextures_[ref->Path];
  if (!slot) {
    slot = std::make_unique<GpuTexture>();
    try {
      const auto path = Content(contentRoot_).Resolve(ref->Path);
      int w = 0, h = 0, n = 0;
      stbi_uc* px = stbi_load(path.string().c_str(), &w, &h, &n, 4);
      if (!px) throw std::runtime_error(stbi_failure_reason());
      // Rows bottom first, as uv (0, 0) is the bottom left.
      std::vector<std::uint8_t> flipped(static_cast<std::size_t>(w) * h * 4);
      for (int y = 0; y < h; ++y) std::memcpy(&flipped[static_cast<std::size_t>(y) * w * 4], px + static_cast<std::size_t>(h - 1 - y) * w * 4, static_cast<std::size_t>(w) * 4);
      stbi_image_free(px);
      glGenTextures(1, &slot->id);
      glBindTexture(GL_TEXTURE_2D, slot->id);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
      glGenerateMipmap(GL_TEXTURE_2D);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    } catch (const std::exception& e) {
      Log::Error("front end: texture {} not loaded: {}", ref->Path, e.what());
    }
  }
  if (slot->id && slot->mipLimit != mipLimit) {
    glBindTexture(GL_TEXTURE_2D, slot->id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, mipLimit);
    slot->mipLimit = mipLimit;
  }
  return slot->id ? slot->id : white_;
}

GlRenderer::Target* GlRenderer::TargetFor(std::uint64_t id, int width, int height, bool hdr) {
  auto& slot = id ? targets_[id] : sceneTarget_;
  if (slot && (slot->width != width || slot->height != height || slot->hdr != hdr)) slot.reset();
  if (!slot) {
    slot = std::make_unique<Target>();
    Target& t = *slot;
    t.width = width;
    t.height = height;
    t.hdr = hdr;
    glGenTextures(1, &t.color);
    glBindTexture(GL_TEXTURE_2D, t.color);
    glTexImage2D(GL_TEXTURE_2D, 0, hdr ? GL_RGBA16F : GL_RGBA8, width, height, 0, GL_RGBA, hdr ? GL_FLOAT : GL_UNSIGNED_BYTE,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenRenderbuffers(1, &t.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
      Log::Error("front end: render target {}x{} is incomplete", width, height);
  }
  return slot.get();
}

void GlRenderer::BindTarget(const Target& t) {
  glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  glViewport(0, 0, t.width, t.height);
}

}  // namespace frontend
