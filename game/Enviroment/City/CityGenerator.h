#pragma once
// Makes the city's layout from its settings and a seed. Pure and deterministic: the same
// settings and seed give the same layout on every machine. The street grid, sidewalks,
// crossings, lots, the square and the lamps follow from the settings alone; the seed varies
// the buildings (their widths, depths, heights, setbacks, alleys and colours).
#include <cstdint>

#include "game/Enviroment/City/CityLayout.h"
#include "game/Enviroment/City/CitySettings.h"

namespace game {

// With the settings' own seed.
CityLayout GenerateCity(const CitySettings& settings);
CityLayout GenerateCity(const CitySettings& settings, std::uint64_t seed);

}  // namespace game
