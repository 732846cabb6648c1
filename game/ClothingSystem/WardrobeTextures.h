#pragma once
// The wardrobe's textures, drawn in code from each piece's texture description: a colour and
// a pattern (stripes, a band, dots, check, denim, camouflage, hair strands, a printed word on
// the chest, a team shirt with its number, a helmet's visor), and the skin's face. Each is
// made once per description for the whole process.
#include <memory>
#include <string_view>

#include "engine/core/Math.h"
#include "game/ClothingSystem/WardrobeContent.h"

namespace eng {
class Texture2D;
}

namespace game {

std::shared_ptr<eng::Texture2D> SharedWardrobeTexture(const WardrobeTexture& texture);
// The head's skin with eyes, brows and a mouth at the front.
std::shared_ptr<eng::Texture2D> SharedFaceTexture(eng::Rgba skin);
// Letters of the wardrobe's print font (A-Z, 0-9): 5 columns by 7 rows, bit 4 the left.
const unsigned char* PrintGlyph(char c);

}  // namespace game
