#pragma once
// The city's tunable values (content/city/city.json), kept apart from the generated layout.
// Lengths in metres, speeds in km/h as designers think of them, colours as "#RRGGBB".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "game/Enviroment/City/CityLayout.h"

namespace eng {
class Content;
class ContentReader;
}  // namespace eng

namespace game {

struct CityPaletteColor {
  std::string Name;
  eng::Rgba Color;
};

struct CityLotSettings {
  CityLotKind Kind = CityLotKind::GasStation;
  std::string Name;      // shown to players
  int Column = 0, Row = 0;
  CitySide Side = CitySide::North;  // the street the lot opens onto
  float Width = 30;      // along the street
  float Depth = 30;      // away from the street
  float BuildingWidth = 12, BuildingDepth = 8, BuildingHeight = 4;
  eng::Rgba BuildingColor{0.9f, 0.9f, 0.9f, 1};
  bool SafeZone = true;
};

struct CitySettings {
  std::uint64_t Seed = 1;
  float Size = 1000;

  // Grid: BlockCount blocks per direction (odd, so that a block sits in the middle for the
  // square), street centre lines BlockPitch apart.
  int BlockCount = 9;
  float BlockPitch = 105;

  // Streets. Lines whose index is a multiple of AvenueEvery are avenues.
  float LaneWidth = 3.5f;
  int AvenueEvery = 3;
  int AvenueLanesPerDirection = 2;
  int StreetLanesPerDirection = 1;
  float MedianWidth = 2;
  float AvenueSpeedKmh = 60;
  float StreetSpeedKmh = 40;
  float CrossingWidth = 4;

  float SidewalkWidth = 3.5f;
  float KerbHeight = 0.15f;
  float DrivewayWidth = 7;

  float LampSpacing = 25;
  float LampHeight = 6.5f;
  float LampKerbOffset = 0.6f;  // from the kerb edge onto the sidewalk
  float LampOverhang = 1.2f;    // the head reaches out over the road
  float LampIntensity = 2.5f;
  float LampRange = 20;
  float LampSpotAngle = 110;
  eng::Rgba LampColor{1.0f, 0.85f, 0.63f, 1};

  float BuildingMinWidth = 8, BuildingMaxWidth = 20;
  float BuildingMinDepth = 12, BuildingMaxDepth = 28;
  float BuildingMinHeight = 4, BuildingMaxHeight = 24;
  float FloorHeight = 3;
  float TallChance = 0.08f;
  float TallMaxHeight = 60;
  float AlleyChance = 0.25f;
  float AlleyWidth = 2;
  float SetbackChance = 0.3f;
  float MaxSetback = 3;

  // Facades and roofs. The content file replaces these.
  std::vector<CityPaletteColor> Palette{{"amarelo", {0.95f, 0.79f, 0.3f, 1}}, {"azul", {0.29f, 0.56f, 0.76f, 1}},
                                        {"rosa", {0.91f, 0.61f, 0.71f, 1}},    {"verde", {0.44f, 0.75f, 0.45f, 1}},
                                        {"branco", {0.96f, 0.95f, 0.92f, 1}},  {"terracota", {0.78f, 0.39f, 0.23f, 1}}};
  std::vector<CityPaletteColor> RoofPalette{{"concreto", {0.54f, 0.54f, 0.54f, 1}}, {"telha", {0.63f, 0.32f, 0.18f, 1}}};

  // Surface colours.
  eng::Rgba Asphalt{0.23f, 0.23f, 0.24f, 1};
  eng::Rgba LaneWhite{0.94f, 0.94f, 0.94f, 1};
  eng::Rgba LaneYellow{0.95f, 0.76f, 0.0f, 1};
  eng::Rgba SidewalkColor{0.79f, 0.77f, 0.72f, 1};
  eng::Rgba KerbColor{0.62f, 0.6f, 0.57f, 1};
  eng::Rgba Grass{0.37f, 0.55f, 0.23f, 1};
  eng::Rgba Paving{0.85f, 0.81f, 0.75f, 1};
  eng::Rgba LotGround{0.66f, 0.66f, 0.66f, 1};
  eng::Rgba BlockGround{0.55f, 0.5f, 0.42f, 1};
  eng::Rgba WallColor{0.72f, 0.69f, 0.64f, 1};
  eng::Rgba TrunkColor{0.4f, 0.29f, 0.2f, 1};
  eng::Rgba FoliageColor{0.22f, 0.45f, 0.2f, 1};
  eng::Rgba LampPoleColor{0.3f, 0.32f, 0.34f, 1};
  eng::Rgba BenchColor{0.45f, 0.3f, 0.18f, 1};
  eng::Rgba FountainColor{0.8f, 0.8f, 0.82f, 1};
  eng::Rgba CanopyColor{0.92f, 0.2f, 0.15f, 1};
  eng::Rgba WindowColor{0.18f, 0.23f, 0.31f, 1};

  // The square in the middle block.
  float PlazaRadius = 14;
  float FountainSize = 6;
  float TreeSpacing = 12;
  int BenchCount = 8;
  int SpawnCount = 4;
  float SpawnRadius = 8;
  bool SquareSafeZone = true;

  // Ground between the outer sidewalk and the city's edge, and the wall along the edge.
  float WallHeight = 3;
  float WallThickness = 1;

  std::vector<CityLotSettings> Lots;

  // Where anything may be at all, well beyond the city (the host refuses positions outside):
  // the square [-WorldHalfWidth, WorldHalfWidth] on x and z, WorldBottom..WorldTop in height.
  float WorldHalfWidth = 4000;
  float WorldBottom = -500;
  float WorldTop = 2000;
  eng::Vec3 WorldMin() const { return {-WorldHalfWidth, WorldBottom, -WorldHalfWidth}; }
  eng::Vec3 WorldMax() const { return {WorldHalfWidth, WorldTop, WorldHalfWidth}; }

  // ---- Derived values (the street grid depends on these only, never on the seed) ----
  float RoadHalfWidth(bool avenue) const;
  bool IsAvenueLine(int index) const { return AvenueEvery > 0 && index % AvenueEvery == 0; }
  // Centre of street line `index` (0..BlockCount) in either direction.
  float LineCoordinate(int index) const;
  // Outer kerb to outer kerb of the grid, outer sidewalks included.
  float GridExtent() const;
  // A block's land inside its sidewalk ring, and the ring's outer edge (the kerbs).
  CityRect BlockOuter(int column, int row) const;
  CityRect BlockInner(int column, int row) const;
  // How deep buildings along a side may reach: half the block, at most BuildingMaxDepth.
  float SideDepthLimit(const CityRect& inner, CitySide side) const;
  // The stretch of a side's edge that buildings and lots may front on, as [start, end]
  // along x (north, south) or z (east, west). East and west sides leave the corners to the
  // north and south rows.
  void Frontage(const CityRect& inner, CitySide side, float& start, float& end) const;
  // The ground a lot takes: centred on its side's frontage, Depth metres into the block.
  CityRect LotArea(const CityLotSettings& lot) const;
  int SquareColumn() const { return BlockCount / 2; }
  int SquareRow() const { return BlockCount / 2; }
};

// The city settings of a content file ("city/city.json"); throws eng::ContentError naming
// the file and the field of the first problem.
CitySettings LoadCitySettings(const eng::Content& content, std::string_view relativePath = "city/city.json");
// The same from an already parsed document.
CitySettings ParseCitySettings(const eng::ContentReader& root);

}  // namespace game
