#pragma once
// What BuildCity gathers for one piece before handing it to the target, and the helpers its
// source files share.
#include <string>
#include <vector>

#include "game/Enviroment/City/CityBuildTarget.h"

namespace game::detail {

struct CityPiece {
  std::string Name;
  CityTriangles Ground;
  CityVisualMesh Visual;
  CityTriangles Nav[3];               // by CityNavArea
  std::vector<CityBox> Solids;        // collide and block navigation
  std::vector<CityBox> SidewalkMarks;  // painted "Sidewalk" on whatever lies inside
  std::vector<const CityLamp*> Lamps;

  CityTriangles& NavOf(CityNavArea area) { return Nav[static_cast<int>(area)]; }
  // Ground, drawn and walked on: one flat rectangle in all three.
  void AddSurface(const CityRect& r, float y, int visualPart, CityNavArea area);
};

// Hands a gathered piece to the target.
void EmitPiece(CityPiece& piece, const CityLook& look, CityBuildTarget& target);

CityMaterial SurfaceMaterial(const char* name, eng::Rgba color, float smoothness = 0.15f);
// A facade or roof material shared by everything of that colour.
CityMaterial ColourMaterial(const char* kind, eng::Rgba color, float smoothness = 0.2f);

void BuildRoadPiece(const CityLayout& L, int road, CityPiece& piece);
void BuildBlockPiece(const CityLayout& L, int block, CityPiece& piece);
void BuildOutskirtsPiece(const CityLayout& L, CityPiece& piece);

// Shared by blocks and the outskirts.
void AddSidewalkStrip(const CityLayout& L, const CitySidewalk& strip, CityPiece& piece);
void AddLampFixture(const CityLayout& L, const CityLamp& lamp, CityPiece& piece);
void AddProp(const CityLayout& L, const CityProp& prop, CityPiece& piece);

}  // namespace game::detail
