#pragma once
// The pictures on the city's surfaces, painted by code in the content's colours: asphalt
// with grain and stones, worn lane paint, sidewalk tiles, the praça's black and white waves
// of small stones, kerb stones, grass, earth, concrete, plaster, bark, leaves, wood, stone,
// painted metal, facade bays with windows and doors per style, and roofs.
//
// A texture is shared by every runtime of the process (one per kind, style and colours) and
// its pixels are painted the first time something reads them, so a peer that never draws
// never pays for them.
#include <memory>

#include "game/Enviroment/City/CityMeshData.h"

namespace eng {
class Texture2D;
}

namespace game {

// The texture of a material, or null when it has none.
std::shared_ptr<eng::Texture2D> CityTextureFor(const CityMaterial& material);
// Its size in pixels (square).
int CityTextureSize(CityTexture kind);

}  // namespace game
