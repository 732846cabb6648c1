#pragma once
// Draws a runtime's render model with OpenGL 3.3 core: cameras in depth order (and cameras
// with target textures into their textures), meshes and skinned meshes lit by the model's
// lights (Blinn-Phong: directional lights plus the brightest point and spot lights up to
// the quality level's pixel light count), ambient light, emission ("_EMISSION" with
// "_EmissionColor"), wetness, per-object colours and main textures, linear/exponential fog,
// a sky gradient from the sky material, line renderers as camera-facing ribbons and lens
// flares as glows. The scene is drawn at the quality level's render scale (HDR targets are
// tone-mapped) and then copied to the window.
//
// Needs a current GL 3.3 context on the calling thread.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/render/Matrix4.h"

namespace eng {
class Runtime;
class Camera;
class Material;
class Mesh;
class Texture;
class RenderWorld;
class LineRenderer;
class Renderer;
}  // namespace eng

namespace frontend {

struct FrameStats {
  int drawCalls = 0;
  int camerasDrawn = 0;
  int probesServed = 0;
};

class GlRenderer {
 public:
  GlRenderer();
  ~GlRenderer();
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  // Compiles the shaders; false (with the log in `error`) when the driver refuses them.
  bool Init(std::string* error);
  // Draws the runtime's world into the default framebuffer of `width` x `height` pixels.
  FrameStats Render(eng::Runtime& runtime, int width, int height);
  // Frees GPU objects whose model objects are gone (called by Render).
  void CollectGarbage();

 private:
  struct GpuMesh;
  struct GpuTexture;
  struct Target;

  void DrawCamera(eng::Runtime& rt, eng::RenderWorld& world, const eng::Camera& cam, int width, int height);
  void DrawLine(const eng::LineRenderer& line, const eng::Camera& cam);
  void DrawFlares(eng::RenderWorld& world, const eng::Camera& cam);
  void ApplyMaterial(const eng::Material* m, bool lit);
  GpuMesh* Upload(const std::shared_ptr<eng::Mesh>& mesh);
  GpuMesh* UploadOwned(const void* key, const eng::Mesh& mesh);
  void Fill(GpuMesh& g, const eng::Mesh& mesh);
  unsigned TextureFor(const eng::Material& m, int mipLimit);
  Target* TargetFor(std::uint64_t id, int width, int height, bool hdr);
  void BindTarget(const Target& t);

  unsigned lit_ = 0, sky_ = 0, present_ = 0, flare_ = 0;
  unsigned emptyVao_ = 0, lineVao_ = 0, lineVbo_ = 0, flareVao_ = 0, flareVbo_ = 0;
  unsigned white_ = 0;
  std::unordered_map<const eng::Mesh*, std::unique_ptr<GpuMesh>> meshes_;
  std::unordered_map<const void*, std::unique_ptr<GpuMesh>> ownedMeshes_;  // baked skinned meshes
  std::unordered_map<std::uint64_t, std::unique_ptr<GpuTexture>> textures_;
  std::unordered_map<std::string, std::unique_ptr<GpuTexture>> fileTextures_;
  std::unordered_map<std::uint64_t, std::unique_ptr<Target>> targets_;
  std::unique_ptr<Target> sceneTarget_;
  std::unordered_map<const void*, std::shared_ptr<eng::Mesh>> baked_;
  std::unordered_set<const void*> liveSkinned_;
  std::string contentRoot_;
  FrameStats stats_;
  int mipLimit_ = 0;
  int pixelLights_ = 4;
};

}  // namespace frontend
