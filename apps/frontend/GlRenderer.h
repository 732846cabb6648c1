#pragma once
// Draws a runtime's render model with OpenGL 3.3 core.
//
// A frame: skinned meshes are posed once; the sun's cascaded shadow maps are drawn from the
// first screen camera's view (as far and as fine as the quality level says: off, hard, or
// soft); then every camera draws in depth order (cameras with target textures into their
// textures): the sky (zenith, a horizon haze that meets the fog, the sun disc), the depth
// of the solids, opaque queues near to far, contact shadows under the things that carry
// them (when there are no sun shadows), transparent queues far to near, lens flares.
// Objects outside a camera's view are skipped.
//
// Lighting is in linear light: colours are display colours turned linear, textures are
// sampled as sRGB, the ambient light comes from sky, horizon and ground, and light
// colours from directional lights plus the brightest point and spot lights up to the
// quality level's pixel light count. Materials: main colour and texture (mipmapped, with the
// level's anisotropic filtering and texture mip limit), vertex colours (or a vertex tint,
// "_VERTEX_TINT"), emission ("_EMISSION" with "_EmissionColor"), smoothness, metallic,
// wetness; fog linear or exponential; unlit materials show their colour as set. What the
// renderer draws with comes from the render model: the sun (RenderSettings::Sun or the
// first directional light, its Shadows() choosing whether it casts), the ambient colours,
// fog and exposure of RenderSettings, each renderer's shadow casting and receiving. The scene is drawn at the quality level's render scale with its MSAA sample
// count into an 8-bit target (tone-mapped in each pass) or, with HDR, a float target that the
// present pass tone-maps, and is then copied to the window.
//
// Needs a current GL 3.3 context on the calling thread.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ShadowCascades.h"
#include "engine/core/Math.h"
#include "engine/render/Matrix4.h"

namespace eng {
class Runtime;
class Camera;
class Material;
class Mesh;
class Texture;
class RenderWorld;
struct RenderSettings;
class LineRenderer;
class Renderer;
class Light;
}  // namespace eng

namespace frontend {

struct FrameStats {
  int drawCalls = 0;
  int triangles = 0;
  int camerasDrawn = 0;
  int probesServed = 0;
  int culled = 0;            // renderers outside every camera's view
  int shadowCascades = 0;    // sun shadow maps drawn
  int shadowDrawCalls = 0;
  int contactShadows = 0;
  int samples = 0;           // MSAA samples of the screen's scene target
  int sceneWidth = 0, sceneHeight = 0;
  // With RenderFeatures::timePasses: milliseconds of each pass of the screen's frame, the
  // driver finished after each (so they add up to more than a frame without it).
  enum Pass { Sky, Shadows, Depth, Opaque, Transparent, Present, PassCount };
  double passMs[PassCount] = {};
};

// Parts of the picture that can be left out one at a time, on top of what the quality level
// allows (the front-end benchmark prices each).
struct RenderFeatures {
  bool textures = true;
  bool shadows = true;
  bool contactShadows = true;
  bool sky = true;
  bool culling = true;
  // Opaque depth first, then each pixel shaded once (a software renderer shades every
  // fragment it draws, and far views pile facades behind facades).
  bool depthPrepass = true;
  // A software renderer (Mesa's llvmpipe) filters anisotropically at many times the cost of
  // the rest of the frame, so it gets none unless this asks for it.
  bool anisotropyInSoftware = false;
  // Times each pass (FrameStats::passMs); finishing the driver between passes costs time.
  bool timePasses = false;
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

  const RenderFeatures& Features() const { return features_; }
  void SetFeatures(const RenderFeatures& f) { features_ = f; }
  // What the driver offers (found by Init).
  int MaxSamples() const { return maxSamples_; }
  float MaxAnisotropy() const { return maxAnisotropy_; }
  bool SoftwareRenderer() const { return software_; }

 private:
  struct GpuMesh;
  struct GpuTexture;
  struct Target;
  struct LitUniforms;
  struct DrawItem;

  // ---- Scene passes (GlRenderer.cpp) ----
  void DrawCamera(eng::RenderWorld& world, const eng::Camera& cam, bool screen);
  void GatherItems(eng::RenderWorld& world, const eng::Camera& cam, const eng::Mat4& viewProj, bool forShadows,
                   std::vector<DrawItem>& out);
  // ---- The lit pass's uniforms (GlLighting.cpp) ----
  void SetFrameUniforms(eng::RenderWorld& world, const eng::Camera& cam, bool screen);
  void ApplyMaterial(const eng::Material* m, bool lit);
  GpuMesh* MeshOf(const eng::Renderer& r);
  void PoseSkinnedMeshes(eng::RenderWorld& world);
  void Present(const Target& scene, int width, int height, bool tonemap);
  // With timePasses: finishes the driver and books the time since the last mark to `pass`.
  void MarkPass(int pass);
  // ---- Sky, lines, flares and contact shadows (GlEffects.cpp) ----
  void DrawSky(const eng::RenderSettings& settings, const eng::Camera& cam, const eng::Mat4& viewProj);
  void DrawLine(const eng::LineRenderer& line, const eng::Camera& cam);
  void DrawFlares(eng::RenderWorld& world, const eng::Camera& cam);
  void DrawContactShadows(eng::RenderWorld& world, const eng::Camera& cam, const eng::Mat4& viewProj);
  // ---- Sun shadows (GlShadowPass.cpp) ----
  void RenderShadows(eng::RenderWorld& world, const eng::Camera& cam);
  const eng::Light* ShadowLight(eng::RenderWorld& world) const;
  void SetShadowUniforms(bool receive);
  // ---- GPU copies (GlResources.cpp) ----
  GpuMesh* Upload(const std::shared_ptr<eng::Mesh>& mesh);
  GpuMesh* UploadOwned(const void* key, const eng::Mesh& mesh);
  void Fill(GpuMesh& g, const eng::Mesh& mesh);
  // The GL texture of a material's main texture (white when it has none); `decode` is set
  // when the texture holds display colours stored raw (camera targets).
  unsigned TextureFor(const eng::Material& m, bool& decode);
  Target* TargetFor(std::uint64_t id, int width, int height, bool hdr, int samples = 0);
  void BindTarget(const Target& t);
  void ResolveTarget(const Target& t);

  unsigned lit_ = 0, depth_ = 0, sky_ = 0, present_ = 0, flare_ = 0, contact_ = 0;
  std::unique_ptr<LitUniforms> u_;
  unsigned emptyVao_ = 0, lineVao_ = 0, lineVbo_ = 0, quadVao_ = 0, quadVbo_ = 0;
  unsigned white_ = 0;
  // The sun's shadow atlas (one column per cascade).
  unsigned shadowFbo_ = 0, shadowMap_ = 0;
  int shadowWidth_ = 0, shadowHeight_ = 0;
  CascadeSet cascades_;
  int shadowLightIndex_ = -1;  // index of the shadowed light in this frame's light list
  bool shadowSoft_ = false;
  float shadowDistance_ = 0;

  std::unordered_map<const eng::Mesh*, std::unique_ptr<GpuMesh>> meshes_;
  std::unordered_map<const void*, std::unique_ptr<GpuMesh>> ownedMeshes_;  // posed skinned meshes
  std::unordered_map<std::uint64_t, std::unique_ptr<GpuTexture>> textures_;
  std::unordered_map<std::string, std::unique_ptr<GpuTexture>> fileTextures_;
  std::unordered_map<std::uint64_t, std::unique_ptr<Target>> targets_;
  std::unique_ptr<Target> sceneTarget_;
  std::unordered_map<const void*, std::shared_ptr<eng::Mesh>> baked_;
  std::unordered_set<const void*> liveSkinned_;
  std::string contentRoot_;
  FrameStats stats_;
  RenderFeatures features_;
  int mipLimit_ = 0;
  int pixelLights_ = 4;
  int anisotropy_ = 1;
  int maxSamples_ = 0;
  float maxAnisotropy_ = 1;
  bool software_ = false;
  float exposure_ = 1;
  bool outputDisplay_ = true;  // the current target takes tone-mapped sRGB
  double passStart_ = 0;
  bool timingScreen_ = false;
};

}  // namespace frontend
