#pragma once
// A runtime's navigation mesh: built from walkable geometry with Recast, queried with Detour,
// carved by obstacles through Detour's tile cache.
//
// The mesh is tiled: the world is cut into square tiles (Settings().TileSize cells) that are
// voxelised in parallel, and each tile keeps its compressed voxel layers so that an obstacle
// switching on or off rebuilds only the tiles it touches. Obstacle changes are applied
// lazily, before the next query (or by UpdateObstacles), so a query always sees every
// obstacle that is on at that moment. Obstacles carve the mesh widened by the agent's radius,
// and they outlive rebuilds of the mesh.
//
// Points handed to queries are first snapped to the mesh within QueryExtents (half sizes of
// a search box); a point with no mesh inside that box is "off the mesh".
//
// Single-threaded: use a world from the thread that steps its runtime.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/nav/NavAreas.h"
#include "engine/nav/NavMeshSources.h"
#include "engine/nav/NavMeshTypes.h"

namespace eng {

class Runtime;
namespace navdetail {
struct MeshState;
}

class NavMeshWorld {
 public:
  using ObstacleId = std::uint32_t;  // 0 is no obstacle

  NavMeshWorld();
  ~NavMeshWorld();
  NavMeshWorld(const NavMeshWorld&) = delete;
  NavMeshWorld& operator=(const NavMeshWorld&) = delete;

  // The runtime's own world (made on first use, destroyed with the runtime).
  static NavMeshWorld& Of(Runtime& rt);
  static NavMeshWorld& Current();

  NavAreas& Areas() { return areas_; }
  const NavAreas& Areas() const { return areas_; }

  // ---- Building ------------------------------------------------------------------------------
  // Builds the mesh from `sources`. On failure (bad settings, an undefined area, no walkable
  // surface, a world too big for the tile size) returns false, keeps the previous mesh and
  // sets LastError().
  bool Build(const NavMeshSources& sources, const NavMeshBuildSettings& settings = {});
  // Collects the runtime's active NavMeshSource and NavMeshAreaVolume components and builds
  // (through BuildCached when a cache file is named).
  bool BuildFromScene(Runtime& rt, const NavMeshBuildSettings& settings = {}, const std::string& cacheFile = {});
  // Builds through a cache file: when `cacheFile` holds the mesh of these very sources and
  // settings from this builder, it is loaded instead (a small fraction of the time);
  // otherwise (no file, other sources or settings, another builder, a damaged file) the mesh
  // is built and the file written anew (atomically). A file that cannot be written is logged
  // and does not fail the build. LastCache() tells which happened.
  bool BuildCached(const NavMeshSources& sources, const NavMeshBuildSettings& settings, const std::string& cacheFile);
  enum class CacheOutcome { None, Loaded, BuiltNoFile, BuiltStale, BuiltDamaged };
  CacheOutcome LastCache() const { return lastCache_; }
  static NavMeshSources CollectSources(Runtime& rt);
  // Drops the mesh (obstacles stay registered for the next build).
  void Clear();
  bool IsBuilt() const;
  const std::string& LastError() const { return lastError_; }
  const NavMeshBuildSettings& Settings() const { return settings_; }
  NavMeshStats Stats() const;
  // Changes with every build and every applied obstacle change (agents re-plan on it).
  std::uint64_t Version() const { return version_; }

  // ---- Queries -------------------------------------------------------------------------------
  // Plans from `from` to `to` over the areas in `areaMask`. True unless the status is
  // Invalid. Partial paths end at the reachable point closest to `to`.
  bool CalculatePath(Vec3 from, Vec3 to, std::uint32_t areaMask, NavPath& path);
  // The nearest point of the mesh (areas in the mask) within maxDistance of `point`.
  bool SamplePosition(Vec3 point, float maxDistance, std::uint32_t areaMask, NavHit& hit);
  // Walks a straight line over the mesh from `from` towards `to`; true when an edge (or an
  // excluded area) stops it before `to`, with `hit` at the stop. A start off the mesh stops
  // at once.
  bool Raycast(Vec3 from, Vec3 to, std::uint32_t areaMask, NavHit& hit);
  // The nearest mesh edge to `point` within maxRadius; false if none.
  bool FindClosestEdge(Vec3 point, std::uint32_t areaMask, NavHit& hit, float maxRadius = 50.0f);

  Vec3 QueryExtents() const { return queryExtents_; }
  void SetQueryExtents(Vec3 halfExtents);
  // Search effort of path planning: polygons visited at most, and polygons a path may hold.
  void SetSearchLimits(int maxNodes, int maxPathPolygons);

  // ---- Obstacles -----------------------------------------------------------------------------
  // 0 (with a log line) for an unusable shape.
  ObstacleId AddObstacle(const NavObstacleDesc& desc);
  bool MoveObstacle(ObstacleId id, const NavObstacleDesc& desc);
  bool RemoveObstacle(ObstacleId id);
  bool HasObstacle(ObstacleId id) const;
  int ObstacleCount() const;
  // Applies pending obstacle changes now (queries do it on their own).
  void UpdateObstacles();

 private:
  struct Impl;
  bool BuildMesh(const NavMeshSources& sources, const NavMeshBuildSettings& settings, std::vector<std::uint8_t>* snapshot);
  void InstallMesh(std::unique_ptr<navdetail::MeshState> mesh, const NavMeshBuildSettings& settings);
  CacheOutcome lastCache_ = CacheOutcome::None;
  NavAreas areas_;
  NavMeshBuildSettings settings_;
  std::string lastError_;
  Vec3 queryExtents_{2.0f, 2.0f, 2.0f};
  std::uint64_t version_ = 0;
  std::unique_ptr<Impl> impl_;
};

}  // namespace eng
