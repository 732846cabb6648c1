#pragma once
// GPU copies of the pictures a runtime registers as UI sprites (engine/render/Sprites.h):
// uploaded on first use and again when the texture's pixels change, freed when the texture
// is gone. Needs the front end's GL context.
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "engine/core/Math.h"

namespace eng {
class Runtime;
class Texture2D;
}  // namespace eng

namespace frontend {

class SpriteTextures {
 public:
  SpriteTextures() = default;
  ~SpriteTextures();
  SpriteTextures(const SpriteTextures&) = delete;
  SpriteTextures& operator=(const SpriteTextures&) = delete;

  // The GL texture and uv corners ((0, 0) bottom left) of a runtime's sprite; false for an
  // id the runtime has not registered.
  bool Resolve(eng::Runtime& runtime, std::string_view id, unsigned& texture, eng::Vec2& uvMin, eng::Vec2& uvMax);
  // Frees the copies of textures that no longer exist.
  void Collect();

 private:
  struct Slot {
    std::weak_ptr<eng::Texture2D> source;
    std::uint64_t revision = 0;
    unsigned id = 0;
  };
  std::unordered_map<std::uint64_t, Slot> slots_;
};

}  // namespace frontend
