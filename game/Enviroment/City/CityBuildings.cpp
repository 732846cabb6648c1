// Rows of buildings fronting every side of every block: varied widths, depths and heights,
// the odd setback and alley, facades from the palette. North and south rows take the
// corners; east and west rows fill between them. A building never reaches into a lot or
// another building: its depth is cut short where something is already standing behind it.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "game/Enviroment/City/CityGeneratorSteps.h"

namespace game::detail {

namespace {

constexpr CitySide kSides[] = {CitySide::South, CitySide::North, CitySide::West, CitySide::East};
constexpr float kEps = 1e-3f;

std::pair<float, float> AlongRange(const CityRect& r, CitySide side) {
  return side == CitySide::North || side == CitySide::South ? std::pair{r.MinX, r.MaxX} : std::pair{r.MinZ, r.MaxZ};
}

// How far into the block (from the side's edge) the rectangle begins.
float NearIn(const CityRect& r, const CityRect& inner, CitySide side) {
  switch (side) {
    case CitySide::North: return inner.MaxZ - r.MaxZ;
    case CitySide::South: return r.MinZ - inner.MinZ;
    case CitySide::East: return inner.MaxX - r.MaxX;
    case CitySide::West: return r.MinX - inner.MinX;
  }
  return 0;
}

// The deepest a parcel fronting [a0, a1] may reach before it meets something; negative when
// something stands right on its frontage.
float RoomBehind(const std::vector<CityRect>& taken, const CityRect& inner, CitySide side, float a0, float a1,
                 float limit) {
  float room = limit;
  for (const CityRect& o : taken) {
    const auto [o0, o1] = AlongRange(o, side);
    if (std::min(o1, a1) - std::max(o0, a0) <= kEps) continue;
    const float near = NearIn(o, inner, side);
    if (near + (side == CitySide::North || side == CitySide::South ? o.Depth() : o.Width()) <= kEps) continue;
    room = std::min(room, near);
  }
  return room;
}

float BuildingHeight(CityGen& g) {
  const CitySettings& s = g.S;
  float h = g.Rng.Range(s.BuildingMinHeight, s.BuildingMaxHeight);
  if (g.Rng.Value() < s.TallChance) h = g.Rng.Range(s.BuildingMaxHeight, s.TallMaxHeight);
  const float floors = std::max(1.0f, std::round(h / s.FloorHeight));
  return std::clamp(floors * s.FloorHeight, s.BuildingMinHeight, s.TallMaxHeight);
}

void FillSide(CityGen& g, int block, CitySide side, float start, float end, std::vector<CityRect>& taken) {
  const CitySettings& s = g.S;
  const CityRect& inner = g.L.Blocks[block].Inner;
  const float limit = s.SideDepthLimit(inner, side);
  float p = start;
  while (end - p >= s.BuildingMinWidth) {
    float w = g.Rng.Range(s.BuildingMinWidth, s.BuildingMaxWidth);
    if (end - (p + w) < s.BuildingMinWidth) w = end - p;  // the last one runs to the corner
    float depth = g.Rng.Range(s.BuildingMinDepth, std::max(s.BuildingMinDepth, limit));
    const float setback = g.Rng.Value() < s.SetbackChance ? g.Rng.Range(0.5f, s.MaxSetback) : 0.0f;
    const float height = BuildingHeight(g);
    const int palette = g.Rng.Range(0, static_cast<int>(s.Palette.size()));
    const int roof = g.Rng.Range(0, static_cast<int>(s.RoofPalette.size()));
    const bool alley = g.Rng.Value() < s.AlleyChance;

    depth = std::min(depth, std::min(limit, RoomBehind(taken, inner, side, p, p + w, limit)) - setback);
    if (depth >= s.BuildingMinDepth * 0.5f) {
      const CityRect foot = SideRect(inner, side, p, p + w, setback, setback + depth);
      CityBuilding b;
      b.Block = block;
      b.Facing = side;
      b.Palette = palette;
      b.Color = s.Palette[palette].Color;
      b.RoofColor = s.RoofPalette[roof].Color;
      b.Box.Center = foot.Center(s.KerbHeight + height * 0.5f);
      b.Box.Size = {w, height, depth};
      b.Box.YawDegrees = CitySideYaw(side);
      b.Door = SidePoint(inner, side, p + w * 0.5f, -1.0f, s.KerbHeight);
      g.L.Buildings.push_back(b);
      taken.push_back(foot);
    }
    p += w;
    if (alley) p += s.AlleyWidth;
  }
}

}  // namespace

void GenerateBuildings(CityGen& g) {
  const CitySettings& s = g.S;
  CityLayout& L = g.L;
  for (int block = 0; block < static_cast<int>(L.Blocks.size()); ++block) {
    const CityBlock& b = L.Blocks[block];
    if (b.Square) continue;
    std::vector<CityRect> taken;
    for (const CityLot& lot : L.Lots)
      if (lot.Block == block) taken.push_back(lot.Area);
    for (CitySide side : kSides) {
      float start = 0, end = 0;
      s.Frontage(b.Inner, side, start, end);
      // The frontage minus the lots that open onto this side.
      std::vector<std::pair<float, float>> cuts;
      for (const CityLot& lot : L.Lots)
        if (lot.Block == block && lot.Facing == side) cuts.push_back(AlongRange(lot.Area, side));
      std::sort(cuts.begin(), cuts.end());
      float from = start;
      for (const auto& [a, z] : cuts) {
        FillSide(g, block, side, from, std::min(a, end), taken);
        from = std::max(from, z);
      }
      FillSide(g, block, side, from, end, taken);
    }
  }
}

}  // namespace game::detail
