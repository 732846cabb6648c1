#pragma once
// A material: a shader name and named properties (colours, floats, textures with offset and
// scale), keywords and a render queue. Renderers hold materials through shared pointers:
// one material may sit in the slots of many renderers (a "shared" material), and a renderer
// makes its own copy the first time code asks it for its material (see Renderer.h).
//
// Common names: "_BaseColor" (main colour), "_BaseMap" (main texture), "_EmissionColor" with
// the keyword "_EMISSION", "_VERTEX_TINT" (see below), "_Metallic", "_Smoothness", "_Wetness"; sky materials use "_Tint",
// "_SkyTint", "_Exposure", "_SunSize", "_AtmosphereThickness". Any other name is allowed.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "engine/core/Math.h"
#include "engine/render/Texture.h"

namespace eng {

inline constexpr std::string_view kMainColorProperty = "_BaseColor";
inline constexpr std::string_view kMainTextureProperty = "_BaseMap";
inline constexpr std::string_view kEmissionColorProperty = "_EmissionColor";
inline constexpr std::string_view kEmissionKeyword = "_EMISSION";
// With this keyword a lit material's main texture carries a mask in its alpha: where it is 1
// the vertex colour (a display colour) tints the picture, where it is 0 the picture keeps its
// own colours; the vertex alpha is then baked occlusion (1: none). One material so serves
// every wall colour of a city (and draws them in one go).
inline constexpr std::string_view kVertexTintKeyword = "_VERTEX_TINT";

// Render queues as shaders use them: opaque geometry, then alpha-tested, then transparent.
inline constexpr int kRenderQueueBackground = 1000;
inline constexpr int kRenderQueueGeometry = 2000;
inline constexpr int kRenderQueueAlphaTest = 2450;
inline constexpr int kRenderQueueTransparent = 3000;
inline constexpr int kRenderQueueOverlay = 4000;

class Material {
 public:
  // A lit material ("Lit") starts with _BaseColor white, _EmissionColor black, _Metallic 0,
  // _Smoothness 0.5; other shaders start empty.
  explicit Material(std::string shaderName = "Lit", std::string name = {});
  // A copy of every property; it shares nothing with `other` afterwards.
  Material(const Material& other);
  Material& operator=(const Material& other);

  static std::shared_ptr<Material> Create(std::string shaderName = "Lit", std::string name = {}) {
    return std::make_shared<Material>(std::move(shaderName), std::move(name));
  }
  // Copies the properties of `other` into this material (keeps this one's name).
  void CopyPropertiesFrom(const Material& other);

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& ShaderName() const { return shader_; }
  void SetShaderName(std::string shader) { shader_ = std::move(shader); Touch(); }

  // -1 means the shader's own queue (geometry, or transparent for "Transparent" shaders).
  int RenderQueue() const;
  void SetRenderQueue(int queue);
  int RenderQueueOverride() const { return renderQueue_; }

  // ---- Properties ---------------------------------------------------------------------------
  bool HasProperty(std::string_view name) const;
  bool HasColor(std::string_view name) const { return colors_.count(name) > 0; }
  bool HasFloat(std::string_view name) const { return floats_.count(name) > 0; }
  bool HasTexture(std::string_view name) const { return textures_.count(name) > 0; }

  // Missing colours read as clear (0, 0, 0, 0), missing floats as 0, as shaders see them.
  Rgba GetColor(std::string_view name) const;
  void SetColor(std::string_view name, Rgba c);
  float GetFloat(std::string_view name) const;
  void SetFloat(std::string_view name, float v);
  int GetInt(std::string_view name) const { return static_cast<int>(GetFloat(name)); }
  void SetInt(std::string_view name, int v) { SetFloat(name, static_cast<float>(v)); }
  // Null when the property holds no texture.
  const TextureRef* GetTexture(std::string_view name) const;
  void SetTexture(std::string_view name, TextureRef texture);
  Vec2 GetTextureOffset(std::string_view name) const;
  void SetTextureOffset(std::string_view name, Vec2 offset);
  Vec2 GetTextureScale(std::string_view name) const;  // (1, 1) unless set
  void SetTextureScale(std::string_view name, Vec2 scale);

  // The main colour and texture ("_BaseColor", "_BaseMap").
  Rgba Color() const { return GetColor(kMainColorProperty); }
  void SetColor(Rgba c) { SetColor(kMainColorProperty, c); }
  const TextureRef* MainTexture() const { return GetTexture(kMainTextureProperty); }
  void SetMainTexture(TextureRef t) { SetTexture(kMainTextureProperty, std::move(t)); }
  Vec2 MainTextureOffset() const { return GetTextureOffset(kMainTextureProperty); }
  void SetMainTextureOffset(Vec2 o) { SetTextureOffset(kMainTextureProperty, o); }
  Vec2 MainTextureScale() const { return GetTextureScale(kMainTextureProperty); }
  void SetMainTextureScale(Vec2 s) { SetTextureScale(kMainTextureProperty, s); }

  // ---- Keywords -----------------------------------------------------------------------------
  void EnableKeyword(std::string_view keyword);
  void DisableKeyword(std::string_view keyword);
  bool IsKeywordEnabled(std::string_view keyword) const { return keywords_.count(keyword) > 0; }
  const std::set<std::string, std::less<>>& Keywords() const { return keywords_; }

  const std::map<std::string, Rgba, std::less<>>& Colors() const { return colors_; }
  const std::map<std::string, float, std::less<>>& Floats() const { return floats_; }
  const std::map<std::string, TextureRef, std::less<>>& Textures() const { return textures_; }

  // Bumped on every change; front ends and tests compare it.
  std::uint64_t Revision() const { return revision_; }

 private:
  struct TextureTransform {
    Vec2 offset{0, 0};
    Vec2 scale{1, 1};
  };
  void Touch() { ++revision_; }

  std::string shader_;
  std::string name_;
  int renderQueue_ = -1;
  std::map<std::string, Rgba, std::less<>> colors_;
  std::map<std::string, float, std::less<>> floats_;
  std::map<std::string, TextureRef, std::less<>> textures_;
  std::map<std::string, TextureTransform, std::less<>> transforms_;
  std::set<std::string, std::less<>> keywords_;
  std::uint64_t revision_ = 1;
};

}  // namespace eng
