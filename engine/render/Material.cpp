/*
 * Stores a material's properties by name and counts changes to them in a revision number. Setters
 * add a missing entry or overwrite it and then call Touch, while getters give a fixed default for
 * a missing name and never add one. Texture offset and scale live in their own map, so they can be
 * set before the texture and stay when it is replaced.
 */
#include "engine/render/Material.h"

#include <algorithm>

namespace eng {

Material::Material(std::string shaderName, std::string name)
    : shader_(std::move(shaderName)), name_(std::move(name)) {
  if (shader_ == "Lit") {
    colors_.emplace(kMainColorProperty, Rgba::White());
    colors_.emplace(kEmissionColorProperty, Rgba::Black());
    floats_.emplace("_Metallic", 0.0f);
    floats_.emplace("_Smoothness", 0.5f);
  }
}

// The members first take their defaults, then assignment fills them, so a fresh copy has revision
// 2 whatever the source's was.
Material::Material(const Material& other) { *this = other; }

Material& Material::operator=(const Material& other) {
  if (this == &other) return *this;
  shader_ = other.shader_;
  name_ = other.name_;
  renderQueue_ = other.renderQueue_;
  colors_ = other.colors_;
  floats_ = other.floats_;
  textures_ = other.textures_;
  transforms_ = other.transforms_;
  keywords_ = other.keywords_;
  // The revision is not copied but raised, so anyone comparing this material's number sees a
  // change: a material at 7 assigned from one at 3 goes to 8.
  Touch();
  return *this;
}

void Material::CopyPropertiesFrom(const Material& other) {
  // Assignment also takes the other's name, so this one is put aside first. Shader, queue and
  // keywords do change.
  std::string keep = name_;
  *this = other;
  name_ = std::move(keep);
}

int Material::RenderQueue() const {
  if (renderQueue_ >= 0) return renderQueue_;
  // Looks for the word anywhere in the shader name, with case: "Unlit/Transparent" gives 3000,
  // "Lit" gives 2000.
  return shader_.find("Transparent") != std::string::npos ? kRenderQueueTransparent : kRenderQueueGeometry;
}

void Material::SetRenderQueue(int queue) {
  renderQueue_ = std::clamp(queue, -1, 5000);
  Touch();
}

bool Material::HasProperty(std::string_view name) const {
  return colors_.count(name) || floats_.count(name) || textures_.count(name);
}

Rgba Material::GetColor(std::string_view name) const {
  auto it = colors_.find(name);
  return it == colors_.end() ? Rgba::Clear() : it->second;
}

void Material::SetColor(std::string_view name, Rgba c) {
  auto it = colors_.find(name);
  if (it == colors_.end())
    colors_.emplace(std::string(name), c);
  else
    it->second = c;
  Touch();
}

float Material::GetFloat(std::string_view name) const {
  auto it = floats_.find(name);
  return it == floats_.end() ? 0.0f : it->second;
}

void Material::SetFloat(std::string_view name, float v) {
  auto it = floats_.find(name);
  if (it == floats_.end())
    floats_.emplace(std::string(name), v);
  else
    it->second = v;
  Touch();
}

const TextureRef* Material::GetTexture(std::string_view name) const {
  auto it = textures_.find(name);
  // A slot holding an empty reference also reads as null, though HasTexture is true for it.
  return it == textures_.end() || it->second.Empty() ? nullptr : &it->second;
}

void Material::SetTexture(std::string_view name, TextureRef texture) {
  auto it = textures_.find(name);
  if (it == textures_.end())
    textures_.emplace(std::string(name), std::move(texture));
  else
    it->second = std::move(texture);
  Touch();
}

Vec2 Material::GetTextureOffset(std::string_view name) const {
  auto it = transforms_.find(name);
  return it == transforms_.end() ? Vec2{0, 0} : it->second.offset;
}

void Material::SetTextureOffset(std::string_view name, Vec2 offset) {
  auto it = transforms_.find(name);
  // A new entry starts with offset (0, 0) and scale (1, 1), so setting one leaves the other
  // neutral.
  if (it == transforms_.end()) it = transforms_.emplace(std::string(name), TextureTransform{}).first;
  it->second.offset = offset;
  Touch();
}

Vec2 Material::GetTextureScale(std::string_view name) const {
  auto it = transforms_.find(name);
  return it == transforms_.end() ? Vec2{1, 1} : it->second.scale;
}

void Material::SetTextureScale(std::string_view name, Vec2 scale) {
  auto it = transforms_.find(name);
  if (it == transforms_.end()) it = transforms_.emplace(std::string(name), TextureTransform{}).first;
  it->second.scale = scale;
  Touch();
}

void Material::EnableKeyword(std::string_view keyword) {
  // Only a keyword that was not yet in the set raises the revision, unlike the property setters,
  // which raise it even for an equal value.
  if (keywords_.emplace(std::string(keyword)).second) Touch();
}

void Material::DisableKeyword(std::string_view keyword) {
  auto it = keywords_.find(keyword);
  if (it != keywords_.end()) {
    keywords_.erase(it);
    Touch();
  }
}

}  // namespace eng
