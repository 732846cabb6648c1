#pragma once
// The generator's steps, shared by its source files. Each step appends to the layout; they
// run in a fixed order (streets, lots and sidewalks, the square, buildings, furniture) and
// only the buildings draw random numbers, so the seed changes nothing else.
#include "engine/core/Random.h"
#include "game/Enviroment/City/CityLayout.h"
#include "game/Enviroment/City/CitySettings.h"

namespace game::detail {

struct CityGen {
  const CitySettings& S;
  CityLayout& L;
  eng::Random Rng;
};

// Lines, roads, intersections, segments, crossings, medians and the lane graph.
void GenerateStreets(CityGen& g);
// Blocks, lots (with their buildings and fittings), driveways and sidewalk strips.
void GenerateBlocksAndLots(CityGen& g);
// The square in the middle block: fountain, benches, trees, spawn points.
void GenerateSquare(CityGen& g);
// Rows of buildings along every side of every block that is not the square.
void GenerateBuildings(CityGen& g);
// Lamps, kerb stops, pedestrian loops, the edge walls and the safe zones.
void GenerateFurniture(CityGen& g);

// A point of a block side in side coordinates: `along` the frontage axis (x for north and
// south, z for east and west) and `in` metres from the side's edge into the block.
eng::Vec3 SidePoint(const CityRect& inner, CitySide side, float along, float in, float y);
// The rectangle between `along0..along1` and `in0..in1` of a side (same coordinates).
CityRect SideRect(const CityRect& inner, CitySide side, float along0, float along1, float in0, float in1);

}  // namespace game::detail
