#pragma once
// The pictures a runtime's UI images can name. An Image whose Sprite is a registered id
// ("minimap:city", "icon:player") is drawn with that texture (or the part of it between two
// uv corners, (0, 0) the bottom left); the front end looks sprites up here. Ids starting
// with "builtin:" are the front end's own shapes and are never registered.
//
//   eng::Sprites::Of(runtime).Set("icon:player", texture);
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Math.h"

namespace eng {

class Runtime;
class Texture2D;

class Sprites {
 public:
  struct Sprite {
    std::shared_ptr<Texture2D> texture;
    Vec2 uvMin{0, 0}, uvMax{1, 1};
  };

  static Sprites& Of(Runtime& runtime);

  // Registers (or replaces) a sprite; a null texture removes it.
  void Set(std::string id, std::shared_ptr<Texture2D> texture, Vec2 uvMin = {0, 0}, Vec2 uvMax = {1, 1});
  void Remove(std::string_view id);
  // The sprite of an id, or null.
  const Sprite* Find(std::string_view id) const;
  std::size_t Count() const { return sprites_.size(); }

 private:
  std::map<std::string, Sprite, std::less<>> sprites_;
};

}  // namespace eng
