/*
 * Keeps a runtime's map from sprite id to texture and uv corners. Set with a null texture goes
 * through Remove, and a pointer from Find stays good until that entry is removed.
 */
#include "engine/render/Sprites.h"

#include "engine/core/Runtime.h"
#include "engine/render/Texture.h"

namespace eng {

Sprites& Sprites::Of(Runtime& runtime) { return runtime.Static<Sprites>(); }

void Sprites::Set(std::string id, std::shared_ptr<Texture2D> texture, Vec2 uvMin, Vec2 uvMax) {
  if (!texture) {
    Remove(id);
    return;
  }
  sprites_[std::move(id)] = Sprite{std::move(texture), uvMin, uvMax};
}

void Sprites::Remove(std::string_view id) {
  if (auto it = sprites_.find(id); it != sprites_.end()) sprites_.erase(it);
}

const Sprites::Sprite* Sprites::Find(std::string_view id) const {
  auto it = sprites_.find(id);
  return it == sprites_.end() ? nullptr : &it->second;
}

}  // namespace eng
