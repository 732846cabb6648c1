/*
 * Sorts the nodes of the pedestrian loops into a flat grid, so that finding nodes near a point
 * reads one cell instead of every loop. Rebuild registers the instance and its loops, then fills
 * the grid; lookups use the same point-to-cell mapping as the build and need no instance at hand.
 */
#include "game/Entities/Human/NPC/AI/Navigation/NPCPaths.h"

#include <cmath>

#include "engine/core/Log.h"
#include "game/Entities/Human/NPC/AI/Navigation/Pedestrian/PedestrianNavigationSystem.h"

namespace game {
namespace {

std::size_t Index(NPCPaths::Cell c) {
  return static_cast<std::size_t>(c.column) * NPCPaths::kCells + static_cast<std::size_t>(c.row);
}

}  // namespace

std::optional<NPCPaths::Cell> NPCPaths::CellOf(eng::Vec3 p) {
  if (!std::isfinite(p.x) || !std::isfinite(p.z)) return std::nullopt;
  // Floor rather than truncation keeps the cells beside zero as wide as the rest: x = -10 gives -1
  // + 128 = 127, x = 10 gives 128. The range is tested while still in double, because a value too
  // large for int must not be cast.
  const double column = std::floor(static_cast<double>(p.x) / kCellSize) + kCellOffset;
  const double row = std::floor(static_cast<double>(p.z) / kCellSize) + kCellOffset;
  if (column < 0 || column >= kCells || row < 0 || row >= kCells) return std::nullopt;
  return Cell{static_cast<int>(column), static_cast<int>(row)};
}

const std::vector<std::shared_ptr<NavNode>>& NPCPaths::NodesIn(Cell cell) {
  static const std::vector<std::shared_ptr<NavNode>> kNone;
  const Grid& grid = StaticGrid();
  if (cell.column < 0 || cell.column >= kCells || cell.row < 0 || cell.row >= kCells) return kNone;
  if (grid.size() != static_cast<std::size_t>(kCells) * kCells) return kNone;
  // This refers into the grid itself, so a caller must not hold it across a Rebuild.
  return grid[Index(cell)];
}

std::vector<std::shared_ptr<NavNode>> NPCPaths::GetNearestsNode(eng::Vec3 p) {
  const std::optional<Cell> cell = CellOf(p);
  if (!cell) return {};
  return NodesIn(*cell);
}

void NPCPaths::Rebuild() {
  InstanceSlot() = this;
  Paths() = paths;
  Grid& grid = StaticGrid();
  grid.assign(static_cast<std::size_t>(kCells) * kCells, {});
  int outside = 0;
  for (const auto& ref : paths) {
    const PedestrianNavigationSystem* loop = ref.Get();
    if (!loop) continue;
    for (const auto& node : loop->allNodes) {
      if (!node) continue;
      const std::optional<Cell> cell = CellOf(node->position);
      if (!cell) {
        ++outside;
        continue;
      }
      grid[Index(*cell)].push_back(node);
    }
  }
  if (outside > 0) eng::Log::Error("pedestrian paths: {} nodes lie outside the node grid and were left out", outside);
  update = false;
  firsttime = false;
}

void NPCPaths::Awake() { Rebuild(); }

void NPCPaths::OnDestroy() {
  // An older instance destroyed after a newer one has registered must leave the newer one's
  // entries alone.
  if (InstanceSlot().Get() == this) {
    InstanceSlot().Reset();
    Paths().clear();
  }
}

}  // namespace game
