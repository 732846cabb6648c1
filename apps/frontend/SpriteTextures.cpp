// Gives the UI a GL texture for a sprite id. Resolve looks the sprite up, takes the slot keyed by
// its texture's id, uploads the pixels if the revision has moved on, and hands back the GL name
// with the sprite's uv corners, so sprites cut from one texture share one upload. Collect and the
// destructor delete the GL names, so the GL context must be current there too.
#define GL_GLEXT_PROTOTYPES 1
#include "SpriteTextures.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "engine/render/Sprites.h"
#include "engine/render/Texture.h"

namespace frontend {

SpriteTextures::~SpriteTextures() {
  for (auto& [key, slot] : slots_) glDeleteTextures(1, &slot.id);
}

bool SpriteTextures::Resolve(eng::Runtime& runtime, std::string_view id, unsigned& texture, eng::Vec2& uvMin,
                             eng::Vec2& uvMax) {
  const eng::Sprites::Sprite* sprite = eng::Sprites::Of(runtime).Find(id);
  // The upload below passes the bytes as four 8-bit channels, so other formats are refused.
  if (!sprite || !sprite->texture || sprite->texture->Format() != eng::TextureFormat::RGBA32) return false;
  const eng::Texture2D& t = *sprite->texture;
  Slot& slot = slots_[t.Id()];
  if (!slot.id) {
    glGenTextures(1, &slot.id);
    slot.source = sprite->texture;
  }
  if (slot.revision != t.Revision()) {
    glBindTexture(GL_TEXTURE_2D, slot.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.Width(), t.Height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, t.Bytes().data());
    if (t.HasMipmaps()) glGenerateMipmap(GL_TEXTURE_2D);
    const bool point = t.Filter() == eng::FilterMode::Point;
    // GL's default minifying filter expects mipmaps; without them the texture would count as
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    point ? GL_NEAREST : (t.HasMipmaps() ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, point ? GL_NEAREST : GL_LINEAR);
    const GLint wrap = t.Wrap() == eng::TextureWrapMode::Clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    slot.revision = t.Revision();
  }
  texture = slot.id;
  uvMin = sprite->uvMin;
  uvMax = sprite->uvMax;
  return true;
}

void SpriteTextures::Collect() {
  for (auto it = slots_.begin(); it != slots_.end();) {
    if (it->second.source.expired()) {
      glDeleteTextures(1, &it->second.id);
      it = slots_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace frontend
