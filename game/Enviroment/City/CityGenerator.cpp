/*
 * Turns settings and a seed into a finished city layout. It copies the settings, fills in empty
 * palettes, records the basic sizes and colours, then passes one shared state through the steps,
 * each adding to the same layout.
 */
#include "game/Enviroment/City/CityGenerator.h"

#include "game/Enviroment/City/CityGeneratorSteps.h"

namespace game {

CityLayout GenerateCity(const CitySettings& settings) { return GenerateCity(settings, settings.Seed); }

CityLayout GenerateCity(const CitySettings& given, std::uint64_t seed) {
  // Buildings draw their colours from the palettes; an empty one (settings made in code)
  // falls back to the defaults rather than indexing nothing.
  CitySettings settings = given;
  if (settings.Palette.empty()) settings.Palette = CitySettings{}.Palette;
  if (settings.RoofPalette.empty()) settings.RoofPalette = CitySettings{}.RoofPalette;
  CityLayout layout;
  layout.Seed = seed;
  layout.Size = settings.Size;
  layout.KerbHeight = settings.KerbHeight;
  layout.BlockCount = settings.BlockCount;
  const CitySettings& s = settings;
  // Filled by position, so the order here must match the fields of Look; two swapped colours would
  // still compile.
  layout.Look = {s.Asphalt,   s.LaneWhite, s.LaneYellow, s.SidewalkColor, s.KerbColor,     s.Grass,
                 s.Paving,    s.LotGround, s.BlockGround, s.WallColor,    s.TrunkColor,    s.FoliageColor,
                 s.LampPoleColor, s.BenchColor, s.FountainColor, s.CanopyColor, s.WindowColor, s.LampColor, s.LampIntensity,
                 s.LampRange, s.LampSpotAngle, s.CrossingWidth};
  // Holds references to the local settings and layout, so the steps write straight into what is
  // returned.
  detail::CityGen g{settings, layout, eng::Random(seed)};
  detail::GenerateStreets(g);
  detail::GenerateBlocksAndLots(g);
  detail::GenerateSquare(g);
  detail::GenerateBuildings(g);
  detail::GenerateFurniture(g);
  return layout;
}

}  // namespace game
