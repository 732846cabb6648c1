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

namespace eng {
class Renderer;
}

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
  int anisotropy = -1;
  int levels = 1;
  bool mipmapped = false;
  GLuint id = 0;
  ~GpuTexture() { glDeleteTextures(1, &id); }
};

// A render target: a colour texture and depth. With samples, drawing goes into multisampled
// buffers (msFbo) that ResolveTarget() averages into the texture.
struct GlRenderer::Target {
  int width = 0, height = 0;
  bool hdr = false;
  int samples = 0;    // as the driver made it
  int requested = 0;  // as asked
  GLuint fbo = 0, color = 0, depth = 0;
  GLuint msFbo = 0, msColor = 0, msDepth = 0;
  std::weak_ptr<eng::Texture> source;
  ~Target() {
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &color);
    glDeleteRenderbuffers(1, &depth);
    glDeleteFramebuffers(1, &msFbo);
    glDeleteRenderbuffers(1, &msColor);
    glDeleteRenderbuffers(1, &msDepth);
  }
};

// Where the lit program's uniforms are, looked up once.
struct GlRenderer::LitUniforms {
  GLint model, viewProj, normalMat, uvTransform;
  GLint baseColor, emission, smoothness, metallic, wetness, lit, hasTexture, decodeTexture, vertexTint, texture;
  GLint ambientSky, ambientEquator, ambientGround, cameraPos, cameraForward;
  GLint lightCount, lightPos, lightColor, lightSpot, lightRange;
  GLint fogMode, fogColor, fogDisplay, fogParams, exposure, outputDisplay;
  GLint shadowLight, shadowCount, shadowSoft, receiveShadows, shadowMatrix, shadowSplits, shadowTexelWorld,
      shadowAtlasTexel, shadowFadeStart, shadowDistance, shadowMap;
  GLint depthModel, depthViewProj;  // of the depth program
};

// One sub-mesh of one renderer to draw, with what the passes need to know about it.
struct GlRenderer::DrawItem {
  const eng::Renderer* renderer = nullptr;
  int slot = 0;
  int subMesh = 0;  // -1: a line
  int queue = 0;
  float distance = 0;
  eng::Mat4 model;
  GpuMesh* mesh = nullptr;
};

}  // namespace frontend
