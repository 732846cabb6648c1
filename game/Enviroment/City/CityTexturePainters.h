#pragma once
// The painters behind CityTextureFor, one per kind; each fills a square picture in the
// material's colours. Shared by the texture files of the city.
#include <cstdint>

#include "engine/render/TextureSynth.h"
#include "game/Enviroment/City/CityMeshData.h"

namespace game::detail {

// rgb times f (alpha kept), and a mix of two colours.
eng::Rgba Shade(eng::Rgba c, float f);
eng::Rgba Mix(eng::Rgba a, eng::Rgba b, float t);
// A stable seed from a material's colours.
std::uint32_t SeedOf(const CityMaterial& m);

// Ground (CityGroundTextures.cpp).
void PaintAsphalt(eng::SynthImage& img, const CityMaterial& m);
void PaintLanePaint(eng::SynthImage& img, const CityMaterial& m);
void PaintSidewalkTiles(eng::SynthImage& img, const CityMaterial& m);
void PaintCalcada(eng::SynthImage& img, const CityMaterial& m);
void PaintKerb(eng::SynthImage& img, const CityMaterial& m);
void PaintGrass(eng::SynthImage& img, const CityMaterial& m);
void PaintDirt(eng::SynthImage& img, const CityMaterial& m);
void PaintConcrete(eng::SynthImage& img, const CityMaterial& m);

// Buildings and things (CityFacadeTextures.cpp).
void PaintFacade(eng::SynthImage& img, const CityMaterial& m);
void PaintRoofSlab(eng::SynthImage& img, const CityMaterial& m);
void PaintRoofTiles(eng::SynthImage& img, const CityMaterial& m);
void PaintPlaster(eng::SynthImage& img, const CityMaterial& m);
void PaintBark(eng::SynthImage& img, const CityMaterial& m);
void PaintLeaves(eng::SynthImage& img, const CityMaterial& m);
void PaintWood(eng::SynthImage& img, const CityMaterial& m);
void PaintStone(eng::SynthImage& img, const CityMaterial& m);
void PaintMetal(eng::SynthImage& img, const CityMaterial& m);

}  // namespace game::detail
