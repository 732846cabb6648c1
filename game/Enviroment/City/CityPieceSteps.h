#pragma once
// What BuildCity gathers for one piece before handing it to the target, and the helpers its
// source files share.
#include <string>
#include <vector>

#include "game/Enviroment/City/CityBuildTarget.h"

namespace game::detail {

// How far the small details of a piece are drawn (metres, before the level's LOD bias).
inline constexpr float kDetailDrawDistance = 140.0f;    // road paint, occlusion overlays
inline constexpr float kFixtureDrawDistance = 180.0f;   // lamp posts

struct CityPiece {
  CityPiece() {
    Flat.CastShadows = false;
    Details.CastShadows = false;
    Details.DrawDistance = kDetailDrawDistance;
    Fixtures.DrawDistance = kFixtureDrawDistance;
  }

  std::string Name;
  CityTriangles Ground;
  CityVisualMesh Flat;      // drawn ground: roads, sidewalks, kerbs, land
  CityVisualMesh Details;   // on the ground, only near: road paint, occlusion overlays
  CityVisualMesh Visual;    // drawn solids: buildings, trees, benches (they throw shadows)
  CityVisualMesh Fixtures;  // solids only near: lamp posts
  CityTriangles Nav[3];               // by CityNavArea
  std::vector<CityBox> Solids;        // collide and block navigation
  std::vector<CityBox> SidewalkMarks;  // painted "Sidewalk" on whatever lies inside
  std::vector<const CityLamp*> Lamps;

  CityTriangles& NavOf(CityNavArea area) { return Nav[static_cast<int>(area)]; }
  // Ground, drawn and walked on: one flat rectangle in all three (`flatPart` of Flat).
  void AddSurface(const CityRect& r, float y, int flatPart, CityNavArea area);
};

// Hands a gathered piece to the target.
void EmitPiece(CityPiece& piece, const CityLook& look, CityBuildTarget& target);

// A material of the city's own surfaces ("City/<name>"), with its picture repeating every
// `tile` metres.
CityMaterial SurfaceMaterial(const char* name, eng::Rgba color, float smoothness = 0.15f,
                             CityTexture texture = CityTexture::None, eng::Vec2 tile = {1, 1});
// A material shared by everything of that kind and colour ("City/<kind>/#RRGGBB").
CityMaterial ColourMaterial(const char* kind, eng::Rgba color, float smoothness = 0.2f);
// The dark see-through overlay of baked occlusion.
CityMaterial OcclusionMaterial();

void BuildRoadPiece(const CityLayout& L, int road, CityPiece& piece);
void BuildBlockPiece(const CityLayout& L, int block, CityPiece& piece);
void BuildOutskirtsPiece(const CityLayout& L, CityPiece& piece);

// Shared by blocks and the outskirts.
void AddSidewalkStrip(const CityLayout& L, const CitySidewalk& strip, CityPiece& piece);
void AddLampFixture(const CityLayout& L, const CityLamp& lamp, CityPiece& piece);
void AddProp(const CityLayout& L, const CityProp& prop, CityPiece& piece);

// A building's walls (a picture per bay and floor, a door on its front, occlusion darkening
// their feet) and roof (CityFacades.cpp).
void AddBuilding(const CityLayout& L, const CityBuilding& b, CityPiece& piece);
CityFacadeStyle FacadeStyleOf(const CityBuilding& b);

// Baked occlusion on the ground (CityOcclusion.cpp): a soft dark band round the foot of a
// box, a soft dark disc, and a band along a kerb's foot on the road.
void AddFootOcclusion(const CityBox& box, float groundY, float width, float darkness, CityPiece& piece);
void AddDiscOcclusion(eng::Vec3 centre, float radius, float darkness, CityPiece& piece);
// A small square patch, darkest in its middle (under a post).
void AddSpotOcclusion(eng::Vec3 centre, float half, float darkness, CityPiece& piece);
void AddKerbOcclusion(eng::Vec3 a, eng::Vec3 b, eng::Vec3 towardsRoad, float width, float darkness, CityPiece& piece);

}  // namespace game::detail
