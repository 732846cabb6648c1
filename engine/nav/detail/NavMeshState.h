#pragma once
// Internals of NavMeshWorld shared by its source files.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourTileCache.h>

#include "engine/nav/NavMeshWorld.h"
#include "engine/nav/detail/TileCacheSupport.h"

namespace eng::navdetail {

struct NavMeshDeleter {
  void operator()(dtNavMesh* p) const { dtFreeNavMesh(p); }
};
struct TileCacheDeleter {
  void operator()(dtTileCache* p) const { dtFreeTileCache(p); }
};
struct QueryDeleter {
  void operator()(dtNavMeshQuery* p) const { dtFreeNavMeshQuery(p); }
};

// One built mesh. The tile cache's helpers are declared first so they outlive it.
struct MeshState {
  LayerCompressor Compressor;
  ScratchArena Arena;
  AreaFlagsProcess Process;
  std::unique_ptr<dtNavMesh, NavMeshDeleter> Nav;
  std::unique_ptr<dtTileCache, TileCacheDeleter> Cache;
  std::unique_ptr<dtNavMeshQuery, QueryDeleter> Query;
  int TileColumns = 0;
  int TileLayers = 0;
  float TileWorld = 0;
  float BoundsMin[3] = {0, 0, 0};  // what the tiles cover
  float BoundsMax[3] = {0, 0, 0};
  double BuildSeconds = 0;
  bool CarveErrorLogged = false;
  dtTileCacheParams CacheParams{};  // as the cache and mesh were set up (kept for saving)
  dtNavMeshParams NavParams{};

  // Cuts a query box (centre, half extents) down to the mesh's bounds: Detour walks every
  // tile position inside a box, so a huge box would take forever. False when they miss.
  bool ClampBox(const float center[3], const float half[3], float outCenter[3], float outHalf[3]) const {
    for (int k = 0; k < 3; ++k) {
      const float lo = std::max(center[k] - half[k], BoundsMin[k]);
      const float hi = std::min(center[k] + half[k], BoundsMax[k]);
      if (lo > hi) return false;
      outCenter[k] = (lo + hi) * 0.5f;
      outHalf[k] = (hi - lo) * 0.5f;
    }
    return true;
  }
};

// The mesh of a build as bytes (its tile cache's compressed layers and its polygon tiles,
// before obstacles carve them), and back: null when the bytes are not such a mesh (the
// cache file's own header and checks are NavMeshCache.cpp's).
std::vector<std::uint8_t> SaveMesh(const MeshState& mesh);
std::unique_ptr<MeshState> LoadMesh(const std::uint8_t* data, std::size_t size, int maxNodes, std::string& error);

struct ObstacleEntry {
  NavObstacleDesc Desc;
  std::vector<dtObstacleRef> Refs;  // tile-cache obstacles carving it (a big one is split)
  bool NeedsAdd = true;
};

}  // namespace eng::navdetail

namespace eng {

struct NavMeshWorld::Impl {
  std::unique_ptr<navdetail::MeshState> Mesh;
  std::map<ObstacleId, navdetail::ObstacleEntry> Obstacles;  // ordered: re-carving is deterministic
  std::vector<dtObstacleRef> PendingRemoves;
  bool ObstaclesDirty = false;
  ObstacleId NextId = 1;
  int MaxNodes = 32768;
  int MaxPathPolys = 4096;
  std::vector<dtPolyRef> PathPolys;
  std::vector<float> Straight;
};

}  // namespace eng
