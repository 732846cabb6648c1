/*
 * Reads the city's tunable values from JSON, refuses values that do not fit together, and derives
 * the street grid's geometry from them. ParseCitySettings fills one CitySettings section by
 * section through the Read helpers, and the first problem ends the load with an error at the field
 * concerned. Order matters, because later checks use values read earlier: lamps need the sidewalk
 * width, world limits need the city size, and lots need the grid, streets, sidewalks and
 * buildings. The derived methods compute from the current fields and cache nothing, so the checks
 * can call them during loading once their inputs are set.
 */
#include "game/Enviroment/City/CitySettings.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "engine/content/Content.h"
#include "engine/content/ContentReader.h"

namespace game {

using eng::ContentReader;
using eng::NumberRange;
using eng::Rgba;

// ---- Derived values ----------------------------------------------------------------------

float CitySettings::RoadHalfWidth(bool avenue) const {
  // With the default values an avenue is 2 * 0.5 + 2 * 3.5 = 8 m from centre to kerb, and a street
  // is 1 * 3.5 = 3.5 m.
  return avenue ? MedianWidth * 0.5f + AvenueLanesPerDirection * LaneWidth : StreetLanesPerDirection * LaneWidth;
}

float CitySettings::LineCoordinate(int index) const { return (index - BlockCount * 0.5f) * BlockPitch; }

float CitySettings::GridExtent() const {
  const float lo = LineCoordinate(0) - RoadHalfWidth(IsAvenueLine(0)) - SidewalkWidth;
  const float hi = LineCoordinate(BlockCount) + RoadHalfWidth(IsAvenueLine(BlockCount)) + SidewalkWidth;
  return hi - lo;
}

// Block n lies between lines n and n + 1, and each edge gives up the half width of its own road.
// By default column 0 runs from -464.5 to -371 (93.5 m, avenue on one side), while column 1
// between two streets is 98 m wide.
CityRect CitySettings::BlockOuter(int column, int row) const {
  return {LineCoordinate(column) + RoadHalfWidth(IsAvenueLine(column)),
          LineCoordinate(row) + RoadHalfWidth(IsAvenueLine(row)),
          LineCoordinate(column + 1) - RoadHalfWidth(IsAvenueLine(column + 1)),
          LineCoordinate(row + 1) - RoadHalfWidth(IsAvenueLine(row + 1))};
}

// Nothing here stops a narrow block from shrinking below zero; ParseCitySettings rejects such
// grids through its smallest-block check.
CityRect CitySettings::BlockInner(int column, int row) const { return BlockOuter(column, row).Expanded(-SidewalkWidth); }

// Halving the distance across the block keeps rows on opposite sides from meeting. In an inner
// area 86.5 m across, half is 43.25, so the default maximum of 28 applies.
float CitySettings::SideDepthLimit(const CityRect& inner, CitySide side) const {
  const bool northSouth = side == CitySide::North || side == CitySide::South;
  const float across = northSouth ? inner.Depth() : inner.Width();
  return std::min(BuildingMaxDepth, across * 0.5f);
}

void CitySettings::Frontage(const CityRect& inner, CitySide side, float& start, float& end) const {
  if (side == CitySide::North || side == CitySide::South) {
    start = inner.MinX;
    end = inner.MaxX;
    return;
  }
  // The north limit serves for both ends, since north and south share the same depth across the
  // block. With 86.5 m of land the corners take 28 m each and leave 30.5 m; at 56 m or less start
  // equals end, and east and west have no frontage at all.
  const float corner = SideDepthLimit(inner, CitySide::North);
  start = inner.MinZ + corner;
  end = inner.MaxZ - corner;
}

CityRect CitySettings::LotArea(const CityLotSettings& lot) const {
  const CityRect inner = BlockInner(lot.Column, lot.Row);
  float start = 0, end = 0;
  Frontage(inner, lot.Side, start, end);
  // start + end is twice the middle of the frontage, so halving after adding or taking the width
  // centres the lot: a frontage of 0 to 80 and a width of 30 give 25 to 55.
  const float a0 = (start + end - lot.Width) * 0.5f, a1 = (start + end + lot.Width) * 0.5f;
  switch (lot.Side) {
    case CitySide::North: return {a0, inner.MaxZ - lot.Depth, a1, inner.MaxZ};
    case CitySide::South: return {a0, inner.MinZ, a1, inner.MinZ + lot.Depth};
    case CitySide::East: return {inner.MaxX - lot.Depth, a0, inner.MaxX, a1};
    case CitySide::West: return {inner.MinX, a0, inner.MinX + lot.Depth, a1};
  }
  // Reached only when Side holds a value outside the four handled above.
  return {};
}

// ---- Loading -----------------------------------------------------------------------------

namespace {

constexpr const char* kColourProblem = "expected a colour \"#RRGGBB\" or \"#RRGGBBAA\"";

// The failure is reported against key in r, so the caller must pass the reader that the text came
// from.
Rgba ParseColour(const ContentReader& r, std::string_view key, const std::string& text) {
  Rgba c;
  if (!Rgba::FromHex(text.c_str(), c)) r.FailAt(key, kColourProblem);
  return c;
}

void ReadColour(const ContentReader& r, std::string_view key, Rgba& out) {
  std::string text;
  r.Read(key, text);
  out = ParseColour(r, key, text);
}

// A missing key leaves out untouched, which is how the defaults in CitySettings survive.
void OptionalColour(const ContentReader& r, std::string_view key, Rgba& out) {
  std::string text;
  if (r.Optional(key, text)) out = ParseColour(r, key, text);
}

// The array bounds ask for at least one entry, so a file cannot supply an empty palette. Names
// must be unique within one palette; the facade and roof palettes are checked apart and may share
// names.
std::vector<CityPaletteColor> ReadPalette(const ContentReader& root, std::string_view key) {
  std::vector<CityPaletteColor> out;
  std::set<std::string> names;
  for (const ContentReader& e : root.Array(key, 1, 64)) {
    CityPaletteColor c;
    e.Read("name", c.Name);
    if (c.Name.empty()) e.FailAt("name", "expected a non-empty name");
    if (!names.insert(c.Name).second) e.FailAt("name", fmt::format("the name \"{}\" is used twice", c.Name));
    ReadColour(e, "color", c.Color);
    e.RejectUnknownFields();
    out.push_back(std::move(c));
  }
  return out;
}

// Requires hi >= lo, failing at hi's field.
void RequireOrdered(const ContentReader& r, std::string_view loKey, float lo, std::string_view hiKey, float hi) {
  // Equal bounds pass, so a file can fix a dimension by giving the same minimum and maximum.
  if (hi < lo) r.FailAt(hiKey, fmt::format("must be at least {} ({})", loKey, lo));
}

void ReadGrid(const ContentReader& r, CitySettings& s) {
  r.Read("blockCount", s.BlockCount, NumberRange::Between(3, 63));
  if (s.BlockCount % 2 == 0) r.FailAt("blockCount", "expected an odd number (the square takes the middle block)");
  r.Read("blockPitch", s.BlockPitch, NumberRange::Between(40, 400));
  // RejectUnknownFields is given no list of names, so the reader can know the expected fields only
  // from the reads before it. Read any new field above this call.
  r.RejectUnknownFields();
}

void ReadStreets(const ContentReader& r, CitySettings& s) {
  r.Read("laneWidth", s.LaneWidth, NumberRange::Between(2.5, 5));
  r.Read("avenueEvery", s.AvenueEvery, NumberRange::Between(1, 64));
  r.Read("avenueLanesPerDirection", s.AvenueLanesPerDirection, NumberRange::Between(1, 4));
  r.Read("streetLanesPerDirection", s.StreetLanesPerDirection, NumberRange::Between(1, 4));
  r.Read("medianWidth", s.MedianWidth, NumberRange::Between(0.5, 10));
  r.Read("avenueSpeedKmh", s.AvenueSpeedKmh, NumberRange::Between(10, 130));
  r.Read("streetSpeedKmh", s.StreetSpeedKmh, NumberRange::Between(10, 130));
  r.Read("crossingWidth", s.CrossingWidth, NumberRange::Between(2, 10));
  r.RejectUnknownFields();
}

void ReadSidewalks(const ContentReader& r, CitySettings& s) {
  r.Read("width", s.SidewalkWidth, NumberRange::Between(1.5, 10));
  r.Read("kerbHeight", s.KerbHeight, NumberRange::Between(0.05, 0.3));
  r.Read("drivewayWidth", s.DrivewayWidth, NumberRange::Between(3, 20));
  r.RejectUnknownFields();
}

void ReadLamps(const ContentReader& r, CitySettings& s) {
  r.Read("spacing", s.LampSpacing, NumberRange::Between(5, 200));
  r.Read("height", s.LampHeight, NumberRange::Between(2, 20));
  r.Read("kerbOffset", s.LampKerbOffset, NumberRange::Between(0.2, 5));
  r.Optional("overhang", s.LampOverhang, NumberRange::Between(0, 5));
  r.Read("intensity", s.LampIntensity, NumberRange::Positive());
  r.Read("range", s.LampRange, NumberRange::Positive());
  r.Optional("spotAngle", s.LampSpotAngle, NumberRange::Between(1, 179));
  OptionalColour(r, "color", s.LampColor);
  r.RejectUnknownFields();
  // Keeps the pole's offset short of the sidewalk's inner edge; an equal value is refused too.
  // ReadSidewalks must have run, or this would compare with the default width.
  if (s.LampKerbOffset >= s.SidewalkWidth)
    r.FailAt("kerbOffset", fmt::format("must be less than the sidewalk width ({})", s.SidewalkWidth));
}

void ReadBuildings(const ContentReader& r, CitySettings& s) {
  r.Read("minWidth", s.BuildingMinWidth, NumberRange::Between(3, 100));
  r.Read("maxWidth", s.BuildingMaxWidth, NumberRange::Between(3, 100));
  RequireOrdered(r, "minWidth", s.BuildingMinWidth, "maxWidth", s.BuildingMaxWidth);
  r.Read("minDepth", s.BuildingMinDepth, NumberRange::Between(3, 100));
  r.Read("maxDepth", s.BuildingMaxDepth, NumberRange::Between(3, 100));
  RequireOrdered(r, "minDepth", s.BuildingMinDepth, "maxDepth", s.BuildingMaxDepth);
  r.Read("minHeight", s.BuildingMinHeight, NumberRange::Between(2.5, 300));
  r.Read("maxHeight", s.BuildingMaxHeight, NumberRange::Between(2.5, 300));
  RequireOrdered(r, "minHeight", s.BuildingMinHeight, "maxHeight", s.BuildingMaxHeight);
  r.Read("floorHeight", s.FloorHeight, NumberRange::Between(2.5, 6));
  r.Optional("tallChance", s.TallChance, NumberRange::Fraction());
  r.Optional("tallMaxHeight", s.TallMaxHeight, NumberRange::Between(2.5, 300));
  // This also runs when tallMaxHeight is absent, comparing with its default of 60. A file with a
  // maxHeight of 80 must therefore give tallMaxHeight as well.
  RequireOrdered(r, "maxHeight", s.BuildingMaxHeight, "tallMaxHeight", s.TallMaxHeight);
  r.Optional("alleyChance", s.AlleyChance, NumberRange::Fraction());
  r.Optional("alleyWidth", s.AlleyWidth, NumberRange::Between(0.5, 10));
  r.Optional("setbackChance", s.SetbackChance, NumberRange::Fraction());
  r.Optional("maxSetback", s.MaxSetback, NumberRange::Between(0, 10));
  r.RejectUnknownFields();
}

void ReadSurfaces(const ContentReader& r, CitySettings& s) {
  // Pairs each key with a pointer to its field in s, so a new surface colour needs only an entry
  // here and a default in CitySettings.
  const std::pair<std::string_view, Rgba*> fields[] = {
      {"asphalt", &s.Asphalt},       {"laneWhite", &s.LaneWhite},     {"laneYellow", &s.LaneYellow},
      {"sidewalk", &s.SidewalkColor}, {"kerb", &s.KerbColor},          {"grass", &s.Grass},
      {"paving", &s.Paving},         {"lotGround", &s.LotGround},     {"blockGround", &s.BlockGround},
      {"wall", &s.WallColor},        {"trunk", &s.TrunkColor},        {"foliage", &s.FoliageColor},
      {"lampPole", &s.LampPoleColor}, {"bench", &s.BenchColor},        {"fountain", &s.FountainColor},
      {"canopy", &s.CanopyColor},    {"window", &s.WindowColor},
  };
  for (const auto& [key, colour] : fields) OptionalColour(r, key, *colour);
  r.RejectUnknownFields();
}

void ReadSquare(const ContentReader& r, CitySettings& s) {
  r.Read("plazaRadius", s.PlazaRadius, NumberRange::Between(4, 100));
  r.Read("fountainSize", s.FountainSize, NumberRange::Between(1, 30));
  r.Read("treeSpacing", s.TreeSpacing, NumberRange::Between(4, 100));
  r.Read("benchCount", s.BenchCount, NumberRange::Between(0, 64));
  r.Read("spawnCount", s.SpawnCount, NumberRange::Between(1, 64));
  r.Read("spawnRadius", s.SpawnRadius, NumberRange::Positive());
  r.Optional("safeZone", s.SquareSafeZone);
  r.RejectUnknownFields();
  // Spawn points stand on the paved plaza, clear of the fountain (a square basin) and of the
  // benches on the plaza's rim.
  const float fountainReach = s.FountainSize * 0.5f * std::sqrt(2.0f) + 0.75f;
  // The basin's corner is the farthest point from the centre, hence half the side times the root
  // of two, plus 0.75 m of clearance. A 6 m fountain gives 4.24 + 0.75 = 4.99, so the default
  // radius of 8 passes.
  if (s.SpawnRadius <= fountainReach)
    r.FailAt("spawnRadius", fmt::format("must be more than {:.2f} so that spawn points clear the fountain", fountainReach));
  // GenerateSquare centres benches 1.2 m inside the rim and makes them 0.6 m deep, so their inner
  // faces lie 1.5 m inside it. Change these numbers together. Both checks combined also refuse a
  // fountain too large for its plaza.
  if (s.SpawnRadius >= s.PlazaRadius - 1.5f)
    r.FailAt("spawnRadius", fmt::format("must be less than plazaRadius - 1.5 ({:.2f})", s.PlazaRadius - 1.5f));
}

void ReadEdge(const ContentReader& r, CitySettings& s) {
  r.Read("wallHeight", s.WallHeight, NumberRange::Between(0.5, 20));
  r.Read("wallThickness", s.WallThickness, NumberRange::Between(0.2, 5));
  r.RejectUnknownFields();
}

// halfWidth is compared with the full city size, not half of it: a 1000 m city ends 500 m from the
// centre, so at least 500 m remain beyond its edge.
void ReadWorldLimits(const ContentReader& r, CitySettings& s) {
  r.Read("halfWidth", s.WorldHalfWidth, NumberRange::Between(100, 1e6));
  r.Read("bottom", s.WorldBottom, NumberRange::Between(-1e5, -50));
  r.Read("top", s.WorldTop, NumberRange::Between(100, 1e5));
  // Room for whatever leaves the city: falls, drives off the edge, the fall rescue.
  if (s.WorldHalfWidth < s.Size)
    r.FailAt("halfWidth", fmt::format("must be at least the city's size ({:.0f} m), well beyond its edge", s.Size));
  r.RejectUnknownFields();
}

CityLotSettings ReadLot(const ContentReader& r, const CitySettings& s) {
  CityLotSettings lot;
  r.ReadEnum("kind", lot.Kind,
             {{"GasStation", CityLotKind::GasStation},
              {"Supermarket", CityLotKind::Supermarket},
              {"Oficina", CityLotKind::Oficina},
              {"Concessionaria", CityLotKind::Concessionaria},
              {"ClothingShop", CityLotKind::ClothingShop}});
  r.Read("name", lot.Name);
  r.Read("column", lot.Column, NumberRange::Between(0, s.BlockCount - 1));
  r.Read("row", lot.Row, NumberRange::Between(0, s.BlockCount - 1));
  r.ReadEnum("side", lot.Side,
             {{"North", CitySide::North}, {"South", CitySide::South}, {"East", CitySide::East}, {"West", CitySide::West}});
  r.Read("width", lot.Width, NumberRange::Between(5, 200));
  r.Read("depth", lot.Depth, NumberRange::Between(5, 200));
  r.Optional("safeZone", lot.SafeZone);
  const ContentReader b = r.Object("building");
  b.Read("width", lot.BuildingWidth, NumberRange::Between(2, 200));
  b.Read("depth", lot.BuildingDepth, NumberRange::Between(2, 200));
  b.Read("height", lot.BuildingHeight, NumberRange::Between(2.5, 100));
  ReadColour(b, "color", lot.BuildingColor);
  b.RejectUnknownFields();
  r.RejectUnknownFields();

  if (lot.Column == s.SquareColumn() && lot.Row == s.SquareRow())
    r.FailAt("column", "the middle block is the square; put the lot in another block");
  // From here on the checks depend on the block's real size, which varies with the roads around
  // it.
  const CityRect inner = s.BlockInner(lot.Column, lot.Row);
  float start = 0, end = 0;
  s.Frontage(inner, lot.Side, start, end);
  if (lot.Width > end - start)
    r.FailAt("width", fmt::format("the lot is wider than its side of the block ({:.1f} m)", end - start));
  if (lot.Width < s.DrivewayWidth + 2)
    r.FailAt("width", fmt::format("must leave room for the driveway ({} m) and a metre either side", s.DrivewayWidth));
  const bool northSouth = lot.Side == CitySide::North || lot.Side == CitySide::South;
  const float across = northSouth ? inner.Depth() : inner.Width();
  // The limit uses the whole distance across the block, not SideDepthLimit, so a lot may reach
  // past the middle. That is why ParseCitySettings also tests lots of one block for overlap.
  if (lot.Depth > across - s.BuildingMinDepth)
    r.FailAt("depth", fmt::format("must leave {} m for the buildings behind the lot (the block is {:.1f} m deep)",
                                  s.BuildingMinDepth, across));
  if (lot.Kind == CityLotKind::GasStation && lot.Width < s.DrivewayWidth + 11)
    r.FailAt("width", fmt::format("a gas station needs at least {} m for its two pump islands", s.DrivewayWidth + 11));
  // Building problems are reported through b, so the error points into the building object and not
  // at the lot's own width or depth.
  if (lot.BuildingWidth > lot.Width) b.FailAt("width", "the building is wider than its lot");
  if (lot.BuildingDepth > lot.Depth - 8) b.FailAt("depth", "the building must leave 8 m of forecourt in its lot");
  return lot;
}

}  // namespace

CitySettings ParseCitySettings(const ContentReader& root) {
  CitySettings s;
  int seed = 0;
  // Refusing negative numbers before the cast keeps -1 from wrapping round to a huge unsigned
  // seed.
  root.Read("seed", seed, NumberRange::NonNegative());
  s.Seed = static_cast<std::uint64_t>(seed);
  root.Read("size", s.Size, NumberRange::Between(100, 10000));
  ReadGrid(root.Object("grid"), s);
  ReadStreets(root.Object("streets"), s);
  ReadSidewalks(root.Object("sidewalks"), s);
  ReadLamps(root.Object("lamps"), s);
  ReadBuildings(root.Object("buildings"), s);
  s.Palette = ReadPalette(root, "palette");
  s.RoofPalette = ReadPalette(root, "roofPalette");
  if (auto surfaces = root.OptionalObject("surfaces")) ReadSurfaces(*surfaces, s);
  ReadEdge(root.Object("edge"), s);
  ReadWorldLimits(root.Object("worldLimits"), s);

  // The grid must fit, with the wall inside the city's edge.
  const float needed = s.GridExtent() + 2 * s.WallThickness;
  // The defaults need 968 + 2 * 1 = 970 m and so fit in a size of 1000.
  if (needed > s.Size)
    root.FailAt("size", fmt::format("the street grid needs {:.1f} m (blocks, streets, outer sidewalks and walls)", needed));
  // The smallest block must hold a row of buildings on each side.
  float smallest = 1e9f;
  // Checking the diagonal is enough: a block's width depends only on its column and its depth only
  // on its row, by the same formula, so each possible measure turns up at some (c, c).
  for (int c = 0; c < s.BlockCount; ++c) {
    const CityRect inner = s.BlockInner(c, c);
    smallest = std::min({smallest, inner.Width(), inner.Depth()});
  }
  if (smallest < 2 * s.BuildingMinDepth)
    root.Object("grid").FailAt("blockPitch", fmt::format("blocks leave {:.1f} m of land, less than two buildings deep ({} m)",
                                                          smallest, 2 * s.BuildingMinDepth));

  ReadSquare(root.Object("square"), s);
  {
    const CityRect inner = s.BlockInner(s.SquareColumn(), s.SquareRow());
    // By default the middle block lies between two streets in both directions, leaving 105 - 7 - 7
    // = 91 m of land. Half is 45.5, so the plaza radius may be at most 43.5.
    const float half = std::min(inner.Width(), inner.Depth()) * 0.5f;
    if (s.PlazaRadius > half - 2)
      root.Object("square").FailAt("plazaRadius", fmt::format("must be at most {:.1f} to fit in the square", half - 2));
  }

  // Each kind may appear once, so the five kinds limit the list well before the array bound of 32
  // does.
  std::set<int> kinds;
  std::set<std::tuple<int, int, int>> places;
  const auto lots = root.Array("lots", 0, 32);
  for (const ContentReader& r : lots) {
    CityLotSettings lot = ReadLot(r, s);
    if (!kinds.insert(static_cast<int>(lot.Kind)).second)
      r.FailAt("kind", fmt::format("there is already a lot of kind {}", CityLotKindName(lot.Kind)));
    if (!places.insert({lot.Column, lot.Row, static_cast<int>(lot.Side)}).second)
      r.FailAt("side", "another lot already opens onto this side of the block");
    // Lots on different sides can still collide: north and south lots 50 m deep in 86.5 m of land
    // would share a 13.5 m strip. Only earlier, accepted lots are in s.Lots, so the error falls on
    // the later one.
    for (const CityLotSettings& other : s.Lots)
      if (other.Column == lot.Column && other.Row == lot.Row && Overlaps(s.LotArea(other), s.LotArea(lot)))
        r.FailAt("side", fmt::format("the lot overlaps the {} lot of the same block", CityLotKindName(other.Kind)));
    s.Lots.push_back(std::move(lot));
  }
  root.RejectUnknownFields();
  return s;
}

// The returned settings own their strings and vectors, so they stay valid after doc is destroyed
// here.
CitySettings LoadCitySettings(const eng::Content& content, std::string_view relativePath) {
  const eng::ContentDocument doc = content.LoadJson(relativePath);
  return ParseCitySettings(doc.Reader());
}

}  // namespace game
