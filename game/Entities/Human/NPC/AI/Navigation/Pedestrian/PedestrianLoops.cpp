#include "game/Entities/Human/NPC/AI/Navigation/Pedestrian/PedestrianLoops.h"

#include <algorithm>
#include <cmath>

#include "game/Enviroment/City/CityLayout.h"

namespace game {
namespace {

constexpr float kNodeGap = 20.0f;

// The rectangle a walker follows round a block: the middle of its sidewalk ring.
CityRect Ring(const CityLayout& city, const CityBlock& block, float sidewalk) {
  return block.Outer.Expanded(-sidewalk * 0.5f);
}

// Closes the corner list into a loop of nodes no more than kNodeGap apart, at `y`.
PedestrianLoop Subdivide(const std::vector<eng::Vec2>& corners, float y, int crossings) {
  PedestrianLoop loop;
  loop.crossings = crossings;
  for (std::size_t c = 0; c < corners.size(); ++c) {
    const eng::Vec2 a = corners[c], b = corners[(c + 1) % corners.size()];
    const float length = eng::Vec2::Distance(a, b);
    if (length < 0.01f) continue;
    const int steps = std::max(1, static_cast<int>(std::ceil(length / kNodeGap)));
    for (int k = 0; k < steps; ++k) {
      const eng::Vec2 p = eng::Vec2::LerpUnclamped(a, b, static_cast<float>(k) / steps);
      loop.nodes.emplace_back(p.x, y, p.y);
    }
  }
  return loop;
}

// The width of the blocks' sidewalk ring (from any strip of a block).
float SidewalkWidth(const CityLayout& city) {
  for (const CitySidewalk& w : city.Sidewalks) {
    if (w.Block < 0) continue;
    const bool alongX = w.KerbSide == CitySide::North || w.KerbSide == CitySide::South;
    return alongX ? w.Area.Depth() : w.Area.Width();
  }
  return 3.5f;
}

}  // namespace

std::vector<PedestrianLoop> PedestrianLoopsOf(const CityLayout& city) {
  std::vector<PedestrianLoop> loops;
  const float sidewalk = SidewalkWidth(city);
  const float y = city.KerbHeight;
  // Round each block.
  for (const CityBlock& b : city.Blocks) {
    const CityRect r = Ring(city, b, sidewalk);
    loops.push_back(Subdivide({{r.MinX, r.MinZ}, {r.MinX, r.MaxZ}, {r.MaxX, r.MaxZ}, {r.MaxX, r.MinZ}}, y, 0));
  }
  // Round each pair of neighbours: the street between them is crossed at its two ends,
  // where the crossings meet the middle of the rings' end strips.
  for (const CityBlock& a : city.Blocks) {
    const int east = city.BlockAt(a.Column + 1, a.Row);
    if (east >= 0) {
      const CityRect ra = Ring(city, a, sidewalk), rb = Ring(city, city.Blocks[static_cast<std::size_t>(east)], sidewalk);
      const float south = std::max(ra.MinZ, rb.MinZ), north = std::min(ra.MaxZ, rb.MaxZ);
      loops.push_back(Subdivide({{ra.MinX, ra.MinZ},
                                 {ra.MinX, ra.MaxZ},
                                 {ra.MaxX, north},
                                 {rb.MinX, north},
                                 {rb.MinX, rb.MaxZ},
                                 {rb.MaxX, rb.MaxZ},
                                 {rb.MaxX, rb.MinZ},
                                 {rb.MinX, south},
                                 {ra.MaxX, south},
                                 {ra.MaxX, ra.MinZ}},
                                y, 2));
    }
    const int north = city.BlockAt(a.Column, a.Row + 1);
    if (north >= 0) {
      const CityRect ra = Ring(city, a, sidewalk), rb = Ring(city, city.Blocks[static_cast<std::size_t>(north)], sidewalk);
      const float west = std::max(ra.MinX, rb.MinX), eastX = std::min(ra.MaxX, rb.MaxX);
      loops.push_back(Subdivide({{ra.MinX, ra.MinZ},
                                 {ra.MinX, ra.MaxZ},
                                 {west, ra.MaxZ},
                                 {west, rb.MinZ},
                                 {rb.MinX, rb.MinZ},
                                 {rb.MinX, rb.MaxZ},
                                 {rb.MaxX, rb.MaxZ},
                                 {rb.MaxX, rb.MinZ},
                                 {eastX, rb.MinZ},
                                 {eastX, ra.MaxZ},
                                 {ra.MaxX, ra.MaxZ},
                                 {ra.MaxX, ra.MinZ}},
                                y, 2));
    }
  }
  return loops;
}

}  // namespace game
