#pragma once
// GPU copies of the render model's meshes, textures and render targets (GlRenderer's own).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <memory>
#include <utility>
#include <vector>

#include "GlRenderer.h"
#include "engine/render/Mesh.h"
#include "engine/render/Texture.h"

namespace frontend {

// Floats per vertex: position 3, normal 3, uv 2, colour 4.
inline constexpr int kFloatsPerVertex = 12;
// Attribute layout of every mesh buffer (locations 0..3).
void SetupVertexLayout();

struct GlRenderer::GpuMesh {
  std::weak_ptr<eng::Mesh> source;
  std::uint64_t revision = 0;
  GLuint vao = 0, vbo = 0, ebo = 0;
  std::vector<std::pair<std::size_t, GLsizei>> subs;  // byte offset, index count
  ~GpuMesh() {
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ebo);
    glDeleteVertexArrays(1, &vao);
  }
};

struct GlRenderer::GpuTexture {
  std::weak_ptr<eng::Texture> source;
  std::uint64_t revision = 0;
  int mipLimit = -1;
  GLuint id = 0;
  ~GpuTexture() { glDeleteTextures(1, &id); }
};

struct GlRenderer::Target {
  int width = 0, height = 0;
  bool hdr = false;
  GLuint fbo = 0, color = 0, depth = 0;
  std::weak_ptr<eng::Texture> source;
  ~Target() {
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &color);
    glDeleteRenderbuffers(1, &depth);
  }
};

}  // namespace frontend
