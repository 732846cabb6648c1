// Street lamps along every sidewalk, kerbside stops for pick-ups and drop-offs, walking
// loops round the blocks, the wall along the city's edge and the safe zones.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "game/Enviroment/City/CityGeneratorSteps.h"

namespace game::detail {

using eng::Vec3;

namespace {

// North and south kerbs run along x, so their strips are measured in x and crossed in z; east and
// west are the other way round.
bool AlongX(CitySide kerb) { return kerb == CitySide::North || kerb == CitySide::South; }

// A point of a strip: `along` on its length axis, `fromKerb` metres in from its kerb edge.
Vec3 StripPoint(const CitySidewalk& w, float along, float fromKerb, float y) {
  const CityRect& r = w.Area;
  // North and east kerbs lie on the strip's maximum edge, so the inset is subtracted there and
  // added for the other two. With a north kerb at z 10, `fromKerb` 0.5 gives z 9.5.
  switch (w.KerbSide) {
    case CitySide::North: return {along, y, r.MaxZ - fromKerb};
    case CitySide::South: return {along, y, r.MinZ + fromKerb};
    case CitySide::East: return {r.MaxX - fromKerb, y, along};
    case CitySide::West: return {r.MinX + fromKerb, y, along};
  }
  return {};
}

// Stretches of a strip's length that must stay clear because a crossing meets the strip
// there (kerb edge or end), widened by a metre.
std::vector<std::pair<float, float>> ClearZones(const CityLayout& L, const CitySidewalk& w) {
  std::vector<std::pair<float, float>> zones;
  const bool alongX = AlongX(w.KerbSide);
  for (const CityCrossing& c : L.Crossings) {
    // The centimetre of growth lets a crossing that merely touches the strip's edge count as
    // meeting it.
    if (!Overlaps(c.Area.Expanded(0.01f), w.Area, 0.0f)) continue;
    zones.push_back(alongX ? std::pair{c.Area.MinX - 1, c.Area.MaxX + 1} : std::pair{c.Area.MinZ - 1, c.Area.MaxZ + 1});
  }
  return zones;
}

// Spaces lamps evenly along each strip and centres the row. A lamp that falls in a clear zone is
// dropped, not moved, so the others keep their places and a gap stays at the crossing.
void AddLamps(CityGen& g) {
  const CitySettings& s = g.S;
  CityLayout& L = g.L;
  constexpr float kEndMargin = 1.0f;
  for (int index = 0; index < static_cast<int>(L.Sidewalks.size()); ++index) {
    const CitySidewalk& w = L.Sidewalks[index];
    const bool alongX = AlongX(w.KerbSide);
    const float a0 = alongX ? w.Area.MinX : w.Area.MinZ;
    const float a1 = alongX ? w.Area.MaxX : w.Area.MaxZ;
    const float usable = a1 - a0 - 2 * kEndMargin;
    if (usable < 0) continue;
    // One lamp more than the whole gaps that fit, so LampSpacing must be above zero. A 50 m strip
    // at 20 m spacing has 48 m usable, hence 3 lamps, at 5, 25 and 45 m.
    const int count = static_cast<int>(std::floor(usable / s.LampSpacing)) + 1;
    const float first = a0 + (a1 - a0 - (count - 1) * s.LampSpacing) * 0.5f;
    const auto zones = ClearZones(L, w);
    const Vec3 out = CitySideDirection(w.KerbSide);
    for (int k = 0; k < count; ++k) {
      const float at = first + k * s.LampSpacing;
      const bool blocked = std::any_of(zones.begin(), zones.end(), [&](const auto& z) { return at >= z.first && at <= z.second; });
      if (blocked) continue;
      CityLamp lamp;
      lamp.Base = StripPoint(w, at, s.LampKerbOffset, s.KerbHeight);
      lamp.YawDegrees = CitySideYaw(w.KerbSide);
      lamp.Height = s.LampHeight;
      lamp.Light = lamp.Base + Vec3(0, s.LampHeight, 0) + out * s.LampOverhang;
      // An index into L.Sidewalks, so it holds only while that list keeps its order.
      lamp.Sidewalk = index;
      lamp.Along = at - a0;
      L.Lamps.push_back(lamp);
    }
  }
}

// Puts one stop at the middle of each strip of 12 m or longer, skipping strips round a square
// block.
void AddKerbStops(CityGen& g) {
  const CitySettings& s = g.S;
  CityLayout& L = g.L;
  for (const CitySidewalk& w : L.Sidewalks) {
    // The negative test must come first, as Block is then used as an index.
    if (w.Block < 0 || L.Blocks[w.Block].Square) continue;
    const bool alongX = AlongX(w.KerbSide);
    const float a0 = alongX ? w.Area.MinX : w.Area.MinZ;
    const float a1 = alongX ? w.Area.MaxX : w.Area.MaxZ;
    if (a1 - a0 < 12) continue;
    L.KerbStops.push_back({StripPoint(w, (a0 + a1) * 0.5f, s.SidewalkWidth * 0.5f, s.KerbHeight), CitySideYaw(w.KerbSide)});
  }
}

// Builds one ring per block, along the middle line of its sidewalk.
void AddPedestrianLoops(CityGen& g) {
  const CitySettings& s = g.S;
  CityLayout& L = g.L;
  constexpr float kNodeGap = 20.0f;
  for (int block = 0; block < static_cast<int>(L.Blocks.size()); ++block) {
    const CityRect r = L.Blocks[block].Outer.Expanded(-s.SidewalkWidth * 0.5f);
    const Vec3 corners[4] = {{r.MinX, s.KerbHeight, r.MinZ}, {r.MinX, s.KerbHeight, r.MaxZ},
                             {r.MaxX, s.KerbHeight, r.MaxZ}, {r.MaxX, s.KerbHeight, r.MinZ}};
    CityPedestrianLoop loop;
    loop.Block = block;
    for (int c = 0; c < 4; ++c) {
      const Vec3 a = corners[c], b = corners[(c + 1) % 4];
      const int steps = std::max(1, static_cast<int>(std::ceil(Vec3::Distance(a, b) / kNodeGap)));
      // Each side leaves out its end corner, which the next side adds as its own start, so no
      // corner appears twice and the last node joins back to the first. A 50 m side takes 3 steps,
      // with nodes at 0, 16.7 and 33.3 m.
      for (int k = 0; k < steps; ++k) loop.Nodes.push_back(Vec3::LerpUnclamped(a, b, static_cast<float>(k) / steps));
    }
    L.PedestrianLoops.push_back(std::move(loop));
  }
}

void AddWalls(CityGen& g) {
  const CitySettings& s = g.S;
  CityLayout& L = g.L;
  const float h = s.WallHeight, t = s.WallThickness, half = s.Size * 0.5f;
  const float y = s.KerbHeight + h * 0.5f;
  // Outer faces lie on the city's edge. The z walls are shortened by two thicknesses to fit
  // between the x walls without overlapping at the corners: size 200 and thickness 1 give them 198
  // m.
  const CityBox boxes[4] = {
      {{0, y, half - t * 0.5f}, {s.Size, h, t}, 0},
      {{0, y, -half + t * 0.5f}, {s.Size, h, t}, 0},
      {{half - t * 0.5f, y, 0}, {t, h, s.Size - 2 * t}, 0},
      {{-half + t * 0.5f, y, 0}, {t, h, s.Size - 2 * t}, 0},
  };
  for (const CityBox& b : boxes) L.Props.push_back({CityPropKind::Wall, b, -1});
}

void AddSafeZones(CityGen& g) {
  const CitySettings& s = g.S;
  CityLayout& L = g.L;
  constexpr float kZoneHeight = 8.0f;
  const auto zone = [&](std::string name, const CityRect& r) {
    CitySafeZone z;
    z.Name = std::move(name);
    z.Center = r.Center(s.KerbHeight + kZoneHeight * 0.5f);
    z.Size = {r.Width(), kZoneHeight, r.Depth()};
    // The largest circle that fits in the area: 30 by 20 m gives a radius of 10.
    z.Radius = std::min(r.Width(), r.Depth()) * 0.5f;
    L.SafeZones.push_back(std::move(z));
  };
  if (s.SquareSafeZone) zone("Praça", L.Square.Area);
  for (const CityLot& lot : L.Lots)
    if (lot.SafeZone) zone(lot.Name, lot.Area);
}

}  // namespace

// Needs the sidewalks, crossings, blocks, lots and square already in the layout. None of these
// steps draws from g.Rng.
void GenerateFurniture(CityGen& g) {
  AddLamps(g);
  AddKerbStops(g);
  AddPedestrianLoops(g);
  AddWalls(g);
  AddSafeZones(g);
}

}  // namespace game::detail
