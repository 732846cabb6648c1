#pragma once
// Plain values of the navigation layer: build settings, planned paths, query hits and
// obstacle shapes.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace eng {

// How a mesh is built for one kind of agent. Lengths in metres, angles in degrees.
struct NavMeshBuildSettings {
  float AgentRadius = 0.4f;  // the mesh keeps this far from walls and drops
  float AgentHeight = 1.8f;  // clearance needed under ceilings
  float MaxClimb = 0.4f;     // steps (kerbs) up to this high are walked over
  float MaxSlope = 45.0f;    // steeper surfaces are not walkable
  // Voxel size across and up; 0 picks AgentRadius / 2 and a tenth of a metre.
  float CellSize = 0.0f;
  float CellHeight = 0.0f;
  // Tile edge in cells (16..255). Bigger tiles mean fewer tiles (a city needs fewer than
  // about 4000) but a dearer rebuild when an obstacle switches.
  int TileSize = 96;
  // How far (in cells) polygon edges may stray from the voxel outline.
  float EdgeMaxError = 1.3f;
  // Obstacles the mesh can carry at once (a big one takes several slots).
  int MaxObstacles = 4096;
  // Threads that voxelise tiles; 0 uses the machine's cores (at most 8).
  int BuildThreads = 0;

  float EffectiveCellSize() const { return CellSize > 0 ? CellSize : AgentRadius * 0.5f; }
  float EffectiveCellHeight() const { return CellHeight > 0 ? CellHeight : 0.1f; }
  // Empty when the settings are usable, else what is wrong with them.
  std::string Validate() const;
};

enum class NavPathStatus {
  Complete,  // reaches the destination
  Partial,   // the destination cannot be reached; ends at the closest reachable point
  Invalid,   // no path (a point is off the mesh, no mesh, no area allowed)
};

// A planned path: its corners are the straight path's turning points in world space, from
// the (snapped) start to the (snapped) end.
struct NavPath {
  NavPathStatus Status = NavPathStatus::Invalid;
  std::vector<Vec3> Corners;

  void Clear() {
    Status = NavPathStatus::Invalid;
    Corners.clear();
  }
  // Length along the corners.
  float Length() const;
};

// The result of a point or ray query on the mesh.
struct NavHit {
  bool Hit = false;
  Vec3 Position;         // the point found on the mesh
  Vec3 Normal;           // the edge's outward normal (edge queries), else up
  float Distance = 0;    // from the query point (or ray start) to Position
  int Area = -1;         // area of the polygon at Position
};

enum class NavObstacleShape { Box, Cylinder };

// An obstacle in world space. A box is centred at Center with HalfExtents and turned by
// YawDegrees about Y (navigation meshes are carved in plan, so only yaw counts). A cylinder
// is upright, centred at Center, of Radius and full Height.
struct NavObstacleDesc {
  NavObstacleShape Shape = NavObstacleShape::Box;
  Vec3 Center;
  Vec3 HalfExtents{0.5f, 0.5f, 0.5f};
  float YawDegrees = 0;
  float Radius = 0.5f;
  float Height = 1.0f;

  static NavObstacleDesc Box(Vec3 center, Vec3 size, float yawDegrees = 0) {
    NavObstacleDesc d;
    d.Shape = NavObstacleShape::Box;
    d.Center = center;
    d.HalfExtents = size * 0.5f;
    d.YawDegrees = yawDegrees;
    return d;
  }
  static NavObstacleDesc Cylinder(Vec3 center, float radius, float height) {
    NavObstacleDesc d;
    d.Shape = NavObstacleShape::Cylinder;
    d.Center = center;
    d.Radius = radius;
    d.Height = height;
    return d;
  }
  // True when it lies inside the shape (for tests and debugging).
  bool Contains(Vec3 p) const;
  // Empty when usable, else what is wrong.
  std::string Validate() const;
};

// Figures of a built mesh.
struct NavMeshStats {
  int TileColumns = 0;     // tiles across x times tiles across z
  int TileLayers = 0;      // walkable layers stored (a column has one per floor)
  int Polygons = 0;
  std::size_t MeshBytes = 0;   // Detour tiles
  std::size_t CacheBytes = 0;  // compressed voxel layers kept to re-carve obstacles
  double BuildSeconds = 0;
  int Obstacles = 0;
};

}  // namespace eng
