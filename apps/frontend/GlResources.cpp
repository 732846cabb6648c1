/*
 * Keeps OpenGL copies of meshes, textures and render targets, and makes or refreshes each one when
 * a draw asks for it. Meshes and in-memory textures carry a revision number, and data goes to the
 * driver again only when that number differs from the one stored with the copy. Picture files are
 * read once per path, and targets are rebuilt when their size, format or sample count changes. A
 * multisampled target is used in a fixed order: TargetFor, BindTarget, draw, ResolveTarget, and
 * only then is its colour texture sampled. All of this needs the GL context current, including the
 * destructors that run when a slot is reset.
 */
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
  // The key only names the slot. Fill compares nothing but revisions, so a mesh passed again under
  // the same key must have a new revision for changed vertices to reach the GPU.
  auto& slot = ownedMeshes_[key];
  if (!slot) slot = std::make_unique<GpuMesh>();
  Fill(*slot, mesh);
  return slot.get();
}

void GlRenderer::Fill(GpuMesh& g, const Mesh& mesh) {
  // A new slot starts at revision 0, which a mesh may also have, so the vao test makes sure that
  // the first fill is not skipped.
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
  // One interleaved array in the order position, normal, uv, colour. 1000 vertices give 12000
  // floats, or 48000 bytes.
  std::vector<float> data;
  data.reserve(v.size() * kFloatsPerVertex);
  for (std::size_t i = 0; i < v.size(); ++i) {
    // Normals, uvs and colours may be missing or shorter than the positions. The gaps get an up
    // normal, uv (0, 0) and white, which leaves the material's colour unchanged when multiplied.
    const Vec3 nn = i < n.size() ? n[i] : Vec3::Up();
    const Vec2 t = i < uv.size() ? uv[i] : Vec2{};
    const Rgba col = i < c.size() ? c[i] : Rgba::White();
    data.insert(data.end(), {v[i].x, v[i].y, v[i].z, nn.x, nn.y, nn.z, t.x, t.y, col.r, col.g, col.b, col.a});
  }
  std::vector<std::uint32_t> idx;
  g.subs.clear();
  for (int s = 0; s < mesh.SubMeshCount(); ++s) {
    const auto& tri = mesh.GetTriangles(s);
    // All sub-meshes share one index buffer, so each records where it starts in bytes. If the
    // first has 300 indices, the second starts at 300 * 4 = 1200.
    g.subs.emplace_back(idx.size() * sizeof(std::uint32_t), static_cast<GLsizei>(tri.size()));
    // Indices past the vertices would read outside the buffer: such a sub-mesh is skipped.
    const bool ok = std::all_of(tri.begin(), tri.end(), [&](std::uint32_t i) { return i < v.size(); });
    // The entry stays with a count of 0, so later sub-meshes keep their numbers in subs and
    // drawing this one draws nothing.
    if (!ok) g.subs.back().second = 0;
    if (ok) idx.insert(idx.end(), tri.begin(), tri.end());
  }
  // The vertex array must be bound first, because it records the index buffer binding and the
  // attribute pointers set below. It is unbound at the end so that later buffer binds do not alter
  // it.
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

// The mesh must not be null, as it is dereferenced for the fill. The slot holds it weakly, so a
// GPU copy does not keep the model's mesh alive.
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

namespace {

#ifndef GL_TEXTURE_MAX_ANISOTROPY
#define GL_TEXTURE_MAX_ANISOTROPY 0x84FE
#endif

// Filtering of a mipmapped texture: the level's mip limit drops its finest levels, and the
// level's anisotropy sharpens it at grazing angles.
void ApplyFiltering(GLuint id, bool mips, bool point, int levels, int mipLimit, int anisotropy, float maxAnisotropy) {
  glBindTexture(GL_TEXTURE_2D, id);
  // Sampling starts at the limited level, but no further than the last one. A limit of 2 on a 1024
  // texel texture starts at 256 texels; a limit of 5 on a 4 x 4 texture, which has 3 levels, stops
  // at level 2.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, mips ? std::min(mipLimit, levels - 1) : 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, mips ? levels - 1 : 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, point ? GL_NEAREST : (mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, point ? GL_NEAREST : GL_LINEAR);
  // A maximum of 1 means there is nothing to set. Otherwise the value is written even for point or
  // unmipmapped textures, as 1, so no earlier setting lingers.
  if (maxAnisotropy > 1)
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY,
                    mips && !point ? std::clamp(static_cast<float>(anisotropy), 1.0f, maxAnisotropy) : 1.0f);
}

// Levels down to 1 x 1, counted from the longer side: 1024 x 512 gives 1 + 10 = 11, and 300 x 200
// gives 1 + 8 = 9. The 1 in the maximum keeps the logarithm defined for an empty size.
int LevelsOf(int width, int height) {
  return 1 + static_cast<int>(std::floor(std::log2(std::max({width, height, 1}))));
}

}  // namespace

unsigned GlRenderer::TextureFor(const Material& m, bool& decode) {
  decode = false;
  const TextureRef* ref = m.MainTexture();
  if (!ref || !features_.textures) return white_;
  if (ref->Handle) {
    if (auto* rt = dynamic_cast<RenderTexture*>(ref->Handle.get())) {
      auto it = targets_.find(rt->Id());
      // Targets are only looked up here, not created, so a camera texture that has no target yet
      // shows as white.
      if (it == targets_.end()) return white_;
      decode = !it->second->hdr;  // camera pictures hold what the screen would show
      return it->second->color;
    }
    auto* t2 = dynamic_cast<Texture2D*>(ref->Handle.get());
    if (!t2) return white_;
    auto& slot = textures_[t2->Id()];
    if (!slot) {
      slot = std::make_unique<GpuTexture>();
      glGenTextures(1, &slot->id);
      slot->source = ref->Handle;
    }
    if (slot->revision != t2->Revision()) {
      glBindTexture(GL_TEXTURE_2D, slot->id);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      // Byte textures marked sRGB are turned linear by the sampler. Float textures are stored as
      // half floats and sampled as they are.
      if (t2->Format() == TextureFormat::RGBA32)
        glTexImage2D(GL_TEXTURE_2D, 0, t2->Srgb() ? GL_SRGB8_ALPHA8 : GL_RGBA8, t2->Width(), t2->Height(), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, t2->Bytes().data());
      else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, t2->Width(), t2->Height(), 0, GL_RGBA, GL_FLOAT, t2->Floats().data());
      slot->mipmapped = t2->HasMipmaps();
      slot->levels = LevelsOf(t2->Width(), t2->Height());
      if (slot->mipmapped) glGenerateMipmap(GL_TEXTURE_2D);
      const GLint wrap = t2->Wrap() == TextureWrapMode::Clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
      slot->revision = t2->Revision();
      slot->mipLimit = -1;  // filtering set below
    }
    // Filtering is tracked apart from the pixels, so a new quality level changes the sampling
    // parameters without another upload.
    if (slot->mipLimit != mipLimit_ || slot->anisotropy != anisotropy_) {
      ApplyFiltering(slot->id, slot->mipmapped, t2->Filter() == FilterMode::Point, slot->levels, mipLimit_, anisotropy_,
                     maxAnisotropy_);
      slot->mipLimit = mipLimit_;
      slot->anisotropy = anisotropy_;
    }
    return slot->id;
  }
  // A content file (a picture: sRGB), loaded once.
  auto& slot = fileTextures_[ref->Path];
  if (!slot) {
    slot = std::make_unique<GpuTexture>();
    try {
      const auto path = Content(contentRoot_).Resolve(ref->Path);
      int w = 0, h = 0, n = 0;
      // Four channels are forced whatever the file holds, which is why the row copies use 4 bytes
      // per pixel and not n.
      stbi_uc* px = stbi_load(path.string().c_str(), &w, &h, &n, 4);
      if (!px) throw std::runtime_error(stbi_failure_reason());
      // Rows bottom first, as uv (0, 0) is the bottom left.
      std::vector<std::uint8_t> flipped(static_cast<std::size_t>(w) * h * 4);
      // In a picture 4 rows high, row 0 of the result is row 3 of the file.
      for (int y = 0; y < h; ++y)
        std::memcpy(&flipped[static_cast<std::size_t>(y) * w * 4], px + static_cast<std::size_t>(h - 1 - y) * w * 4,
                    static_cast<std::size_t>(w) * 4);
      stbi_image_free(px);
      glGenTextures(1, &slot->id);
      glBindTexture(GL_TEXTURE_2D, slot->id);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
      glGenerateMipmap(GL_TEXTURE_2D);
      slot->mipmapped = true;
      slot->levels = LevelsOf(w, h);
    } catch (const std::exception& e) {
      // The slot stays in the map with id 0, so a file that failed is neither read nor logged
      // again, and white is returned for it.
      Log::Error("front end: texture {} not loaded: {}", ref->Path, e.what());
    }
  }
  if (slot->id && (slot->mipLimit != mipLimit_ || slot->anisotropy != anisotropy_)) {
    ApplyFiltering(slot->id, true, false, slot->levels, mipLimit_, anisotropy_, maxAnisotropy_);
    slot->mipLimit = mipLimit_;
    slot->anisotropy = anisotropy_;
  }
  return slot->id ? slot->id : white_;
}

// Id 0 means the screen's scene target; other ids are camera textures. The returned pointer is
// good until a call with other settings replaces that target. Creating one leaves its framebuffer
// bound, so call BindTarget before drawing.
GlRenderer::Target* GlRenderer::TargetFor(std::uint64_t id, int width, int height, bool hdr, int samples) {
  auto& slot = id ? targets_[id] : sceneTarget_;
  samples = std::clamp(samples, 0, maxSamples_);
  // One sample is the same as none, so no multisampled buffers are made for it.
  if (samples == 1) samples = 0;
  // The count asked for is compared, not the driver's. If 3 samples were rounded up to 4,
  // comparing with 4 would rebuild the target on every call.
  if (slot && (slot->width != width || slot->height != height || slot->hdr != hdr || slot->requested != samples))
    slot.reset();
  if (!slot) {
    slot = std::make_unique<Target>();
    Target& t = *slot;
    t.width = width;
    t.height = height;
    t.hdr = hdr;
    t.samples = samples;
    t.requested = samples;
    const GLenum colorFormat = hdr ? GL_RGBA16F : GL_RGBA8;
    glGenTextures(1, &t.color);
    glBindTexture(GL_TEXTURE_2D, t.color);
    glTexImage2D(GL_TEXTURE_2D, 0, colorFormat, width, height, 0, GL_RGBA, hdr ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);
    // The texture has a single level, and the default mipmapped minification filter would make it
    // incomplete to sample.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
    // With samples, depth lives in the multisampled framebuffer alone, since resolving copies only
    // colour.
    if (samples == 0) {
      glGenRenderbuffers(1, &t.depth);
      glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
      Log::Error("front end: render target {}x{} is incomplete", width, height);
    if (samples > 0) {
      glGenRenderbuffers(1, &t.msColor);
      glBindRenderbuffer(GL_RENDERBUFFER, t.msColor);
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, colorFormat, width, height);
      glGenRenderbuffers(1, &t.msDepth);
      glBindRenderbuffer(GL_RENDERBUFFER, t.msDepth);
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, width, height);
      glGenFramebuffers(1, &t.msFbo);
      glBindFramebuffer(GL_FRAMEBUFFER, t.msFbo);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.msColor);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.msDepth);
      // The driver may round the count up to one it has.
      GLint actual = samples;
      // The depth buffer was bound last, so the colour buffer is bound again before its sample
      // count is read.
      glBindRenderbuffer(GL_RENDERBUFFER, t.msColor);
      glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &actual);
      t.samples = actual;
      if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        Log::Error("front end: multisampled render target {}x{} ({} samples) is incomplete", width, height, samples);
    }
  }
  return slot.get();
}

void GlRenderer::BindTarget(const Target& t) {
  glBindFramebuffer(GL_FRAMEBUFFER, t.samples > 0 ? t.msFbo : t.fbo);
  glViewport(0, 0, t.width, t.height);
}

void GlRenderer::ResolveTarget(const Target& t) {
  // Without samples the scene was drawn straight into the texture, so there is nothing to copy.
  if (t.samples == 0) return;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, t.msFbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.fbo);
  // Source and destination rectangles are equal because a multisampled blit may not scale.
  glBlitFramebuffer(0, 0, t.width, t.height, 0, 0, t.width, t.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
}

}  // namespace frontend
