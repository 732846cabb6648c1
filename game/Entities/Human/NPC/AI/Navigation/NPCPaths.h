#pragma once
// The world's pedestrian loops and a grid of their nodes for finding the nodes near a point.
//
// Grid: 255 x 255 cells of 50 m on the ground plane; a point (x, y, z) lies in column
// floor(x / 50) + 128 and row floor(z / 50) + 128 (y ignored), so the grid covers x and z
// from -6400 up to (not including) 6350. A point outside has no cell: it finds no nodes, and
// a node there is left out of the grid. The grid is rebuilt whole when an NPCPaths is
// created (or Rebuild() is called) and kept until the next build.
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Runtime.h"
#include "game/Entities/Human/NPC/AI/Navigation/NavNode.h"

namespace game {

class PedestrianNavigationSystem;

class NPCPaths : public eng::Component {
 public:
  static constexpr int kCells = 255;
  static constexpr float kCellSize = 50.0f;
  static constexpr int kCellOffset = 128;

  struct Cell {
    int column = 0, row = 0;
    bool operator==(const Cell&) const = default;
  };
  using Grid = std::vector<std::vector<std::shared_ptr<NavNode>>>;  // kCells x kCells, column-major

  // Every pedestrian loop of the world (set by the world's builder).
  std::vector<eng::Ref<PedestrianNavigationSystem>> paths;
  // A probe point for inspecting the grid.
  eng::Vec3 position;
  bool update = false;
  bool firsttime = true;

  static NPCPaths* Instance() { return InstanceSlot().Get(); }
  static std::vector<eng::Ref<PedestrianNavigationSystem>>& Paths() {
    struct Tag {};
    return eng::PerRuntime<std::vector<eng::Ref<PedestrianNavigationSystem>>, Tag>();
  }

  // The cell of a point, none outside the grid.
  static std::optional<Cell> CellOf(eng::Vec3 p);
  // A copy of the nodes of the cell holding `position` (only that cell, in build order).
  static std::vector<std::shared_ptr<NavNode>> GetNearestsNode(eng::Vec3 position);
  // The nodes of a cell (empty outside the grid or before any build).
  static const std::vector<std::shared_ptr<NavNode>>& NodesIn(Cell cell);

  // Empties every cell and files each loop's nodes, loops in order, nodes in order (a node of
  // two loops is filed twice). Sets Instance and Paths to this one.
  void Rebuild();

  void Awake() override;
  void OnDestroy() override;

 private:
  static Grid& StaticGrid() {
    struct Tag {};
    return eng::PerRuntime<Grid, Tag>();
  }
  static eng::Ref<NPCPaths>& InstanceSlot() {
    struct Tag {};
    return eng::PerRuntime<eng::Ref<NPCPaths>, Tag>();
  }
};

}  // namespace game
