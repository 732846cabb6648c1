/*
 * Builds the navigation mesh from triangles and volumes and holds the installed result. BuildMesh
 * checks its input, sorts triangles into tiles, voxelises the tiles on several threads, hands the
 * compressed layers to a Detour tile cache and has the cache turn them into polygons. The finished
 * state goes through InstallMesh, which puts the registered obstacles back and moves version_.
 * Clear drops the mesh but keeps the obstacle entries, so they can carve a later one.
 */
#include "engine/nav/NavMeshWorld.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include <DetourAlloc.h>
#include <Recast.h>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/nav/NavMeshSource.h"
#include "engine/nav/detail/NavMeshState.h"
#include "engine/nav/detail/TileVoxeliser.h"

namespace eng {

using navdetail::LayerBlob;
using navdetail::MeshState;

namespace {

// Smallest number of bits whose power of two reaches v: 1 gives 0, 5 gives 3 and 8 gives 3.
int CeilLog2(unsigned v) {
  int bits = 0;
  while ((1u << bits) < v) ++bits;
  return bits;
}

// Per-triangle Recast areas: walkable surfaces get their area's id, walls, ceilings and
// "Not Walkable" surfaces the solid id 0 (they still block the voxels they fill).
std::vector<unsigned char> TriangleRecastAreas(const NavMeshSources& src, float maxSlope) {
  const float minUp = std::cos(maxSlope * kDeg2Rad);
  const auto& v = src.Vertices();
  const auto& idx = src.Indices();
  // Starts filled with 0, the solid id, so a triangle the loop passes over stays solid.
  std::vector<unsigned char> out(src.TriangleCount());
  for (std::size_t t = 0; t < out.size(); ++t) {
    const int area = src.TriangleAreas()[t];
    if (area == NavAreas::kNotWalkable) continue;
    const Vec3 a = v[static_cast<std::size_t>(idx[t * 3])], b = v[static_cast<std::size_t>(idx[t * 3 + 1])],
               c = v[static_cast<std::size_t>(idx[t * 3 + 2])];
    const Vec3 n = Vec3::Cross(b - a, c - a);
    const float len = n.Magnitude();
    // n.y / len is the cosine of the angle between the face and level ground. At a MaxSlope of 45
    // it must exceed about 0.707; a ceiling has a negative n.y and fails as well. A triangle
    // without area has length 0 and is kept from the division.
    if (len > 0 && n.y / len > minUp) out[t] = navdetail::RecastAreaOf(area);
  }
  return out;
}

}  // namespace

NavMeshWorld::NavMeshWorld() : impl_(std::make_unique<Impl>()) {}
NavMeshWorld::~NavMeshWorld() = default;

NavMeshWorld& NavMeshWorld::Of(Runtime& rt) { return rt.Static<NavMeshWorld>(); }
NavMeshWorld& NavMeshWorld::Current() { return Of(Runtime::Current()); }

bool NavMeshWorld::IsBuilt() const { return impl_->Mesh != nullptr; }

// Refs belong to the mesh being dropped, so they are forgotten and the obstacles marked to be
// added again. Without a mesh nothing changes, version_ included.
void NavMeshWorld::Clear() {
  if (!impl_->Mesh) return;
  impl_->Mesh.reset();
  impl_->PendingRemoves.clear();
  for (auto& [id, e] : impl_->Obstacles) {
    e.Refs.clear();
    e.NeedsAdd = true;
  }
  ++version_;
}

// Takes enabled components only. Surfaces go first, so the volumes that clear the insides of boxes
// stand ahead of the painted ones in the list.
NavMeshSources NavMeshWorld::CollectSources(Runtime& rt) {
  NavMeshSources out;
  for (NavMeshSource* s : rt.FindObjectsOfType<NavMeshSource>())
    if (s->Enabled()) s->AppendTo(out);
  for (NavMeshAreaVolume* v : rt.FindObjectsOfType<NavMeshAreaVolume>())
    if (v->Enabled()) v->AppendTo(out);
  return out;
}

bool NavMeshWorld::BuildFromScene(Runtime& rt, const NavMeshBuildSettings& settings, const std::string& cacheFile) {
  return BuildCached(CollectSources(rt), settings, cacheFile);
}

bool NavMeshWorld::Build(const NavMeshSources& src, const NavMeshBuildSettings& s) { return BuildMesh(src, s, nullptr); }

// Works on a local MeshState and installs it only at the end, so a failure at any step leaves the
// previous mesh in place and its reason in lastError_. When snapshot is given it receives the
// saved mesh before obstacles are carved.
bool NavMeshWorld::BuildMesh(const NavMeshSources& src, const NavMeshBuildSettings& s, std::vector<std::uint8_t>* snapshot) {
  const auto started = std::chrono::steady_clock::now();
  auto fail = [&](const std::string& why) {
    lastError_ = "NavMeshWorld: build failed: " + why;
    Log::Error(lastError_);
    return false;
  };
  if (std::string e = s.Validate(); !e.empty()) return fail(e);
  if (src.Empty()) return fail("there is no geometry");
  for (std::uint8_t a : src.TriangleAreas())
    if (!areas_.IsDefined(a)) return fail(fmt::format("a triangle has area {}, which is not defined", a));
  for (const auto& v : src.Volumes())
    if (!areas_.IsDefined(v.Area)) return fail(fmt::format("an area volume has area {}, which is not defined", v.Area));

  const float cs = s.EffectiveCellSize(), ch = s.EffectiveCellHeight();
  navdetail::VoxelConfig cfg;
  cfg.CellSize = cs;
  cfg.CellHeight = ch;
  // Into whole cells; the slack keeps 0.4 / 0.1 from rounding down to 3.
  cfg.WalkableHeight = static_cast<int>(std::ceil(s.AgentHeight / ch - 1e-3f));
  // Climb rounds down while height and radius round up, so apart from the slack the grid never
  // flatters the agent: with cells of 0.1, a climb of 0.25 is 2 cells and a height of 1.85 is 19.
  cfg.WalkableClimb = static_cast<int>(std::floor(s.MaxClimb / ch + 1e-3f));
  cfg.WalkableRadius = static_cast<int>(std::ceil(s.AgentRadius / cs - 1e-3f));
  cfg.TileSize = s.TileSize;
  const Vec3 lo = src.BoundsMin(), hi = src.BoundsMax();
  cfg.Origin[0] = lo.x;
  // Cell rows sit half a cell off whole multiples of the cell height: surfaces at round
  // heights then land mid-cell, so the mesh lies a steady half cell above them instead of
  // jittering between 0 and 1 cell with rounding.
  cfg.Origin[1] = (std::floor((lo.y - 1.0f) / ch) - 0.5f) * ch;
  cfg.Origin[2] = lo.z;
  // Leaves room for an agent standing on the highest surface, with a metre to spare.
  cfg.TopY = hi.y + s.AgentHeight + 1.0f;
  if ((cfg.TopY - cfg.Origin[1]) / ch > 8000)
    return fail(fmt::format("the geometry is {} m tall, too tall for cells of {} m", hi.y - lo.y, ch));
  // At least one cell, so geometry with no extent along an axis still gets a tile.
  const int gridW = std::max(1, static_cast<int>(std::ceil((hi.x - lo.x) / cs)));
  const int gridH = std::max(1, static_cast<int>(std::ceil((hi.z - lo.z) / cs)));
  // Rounds up to whole tiles: 100 cells at a TileSize of 96 need (100 + 95) / 96 = 2.
  const int tilesX = (gridW + s.TileSize - 1) / s.TileSize;
  const int tilesZ = (gridH + s.TileSize - 1) / s.TileSize;
  // Multiplied as long long because the product of two ints could overflow before the limit is
  // tested; past it, the int below is large enough.
  if (static_cast<long long>(tilesX) * tilesZ > (1 << 20))
    return fail(fmt::format("the world spans {} x {} tiles; use bigger cells or tiles", tilesX, tilesZ));
  const int tileCount = tilesX * tilesZ;

  // Which triangles each tile (with its border) sees, lowest first (see VoxeliseTile).
  const std::vector<unsigned char> triAreas = TriangleRecastAreas(src, s.MaxSlope);
  std::vector<std::vector<int>> bins(static_cast<std::size_t>(tileCount));
  {
    // The pad widens a triangle's reach by the tile border, so a triangle just across a tile's
    // edge is binned there too.
    const float tw = cfg.TileWorld(), pad = cfg.BorderSize() * cs;
    const auto& v = src.Vertices();
    const auto& idx = src.Indices();
    // By the voxel row of the triangle's top (as Recast rounds it), so that surfaces meeting
    // in one row tie whatever their rounding, and the walkable one goes first.
    std::vector<int> order(src.TriangleCount());
    std::vector<int> top(src.TriangleCount());
    for (std::size_t t = 0; t < order.size(); ++t) {
      order[t] = static_cast<int>(t);
      const float y = std::max({v[static_cast<std::size_t>(idx[t * 3])].y, v[static_cast<std::size_t>(idx[t * 3 + 1])].y,
                                v[static_cast<std::size_t>(idx[t * 3 + 2])].y});
      // With cells of 0.1 and the lowest point at 0 the origin is -1.05, so tops at 0 and 0.04 lie
      // 10.5 and 10.9 cells up and share row 11.
      top[t] = static_cast<int>(std::ceil((y - cfg.Origin[1]) / ch));
    }
    // Stable, so triangles equal in row and area keep the order in which they were added and the
    // result does not vary between builds.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      if (top[static_cast<std::size_t>(a)] != top[static_cast<std::size_t>(b)])
        return top[static_cast<std::size_t>(a)] < top[static_cast<std::size_t>(b)];
      return triAreas[static_cast<std::size_t>(a)] > triAreas[static_cast<std::size_t>(b)];  // walkable first
    });
    // Going through the sorted order leaves each bin sorted as well, with no second sort.
    for (int ti : order) {
      const std::size_t t = static_cast<std::size_t>(ti);
      Vec3 mn = v[static_cast<std::size_t>(idx[t * 3])], mx = mn;
      for (int k = 1; k < 3; ++k) {
        mn = Vec3::Min(mn, v[static_cast<std::size_t>(idx[t * 3 + k])]);
        mx = Vec3::Max(mx, v[static_cast<std::size_t>(idx[t * 3 + k])]);
      }
      // Clamped because the pad can reach past the outer tiles, and a point on the far edge of a
      // full last tile would fall into the one after it.
      const int x0 = std::clamp(static_cast<int>(std::floor((mn.x - pad - lo.x) / tw)), 0, tilesX - 1);
      const int x1 = std::clamp(static_cast<int>(std::floor((mx.x + pad - lo.x) / tw)), 0, tilesX - 1);
      const int z0 = std::clamp(static_cast<int>(std::floor((mn.z - pad - lo.z) / tw)), 0, tilesZ - 1);
      const int z1 = std::clamp(static_cast<int>(std::floor((mx.z + pad - lo.z) / tw)), 0, tilesZ - 1);
      // Bins are stored row by row along x; the worker and the polygon step get x and z back as t
      // % tilesX and t / tilesX.
      for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x) bins[static_cast<std::size_t>(z * tilesX + x)].push_back(static_cast<int>(t));
    }
  }
  std::vector<navdetail::VoxelVolume> volumes;
  for (const auto& vol : src.Volumes()) {
    navdetail::VoxelVolume vv{};
    const float a = vol.YawDegrees * kDeg2Rad, c = std::cos(a), sn = std::sin(a);
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    // Begins inside out so that the first corner sets all four limits. They bound the turned
    // footprint: half extents of 1 at 45 degrees reach about 1.41 each way.
    vv.MinX = vv.MinZ = kInfinity;
    vv.MaxX = vv.MaxZ = -kInfinity;
    for (int k = 0; k < 4; ++k) {
      const float lx = corners[k][0] * vol.HalfExtents.x, lz = corners[k][1] * vol.HalfExtents.z;
      const float x = vol.Center.x + lx * c + lz * sn, z = vol.Center.z - lx * sn + lz * c;
      vv.Verts[k * 3] = x;
      vv.Verts[k * 3 + 1] = vol.Center.y;
      vv.Verts[k * 3 + 2] = z;
      vv.MinX = std::min(vv.MinX, x);
      vv.MaxX = std::max(vv.MaxX, x);
      vv.MinZ = std::min(vv.MinZ, z);
      vv.MaxZ = std::max(vv.MaxZ, z);
    }
    vv.MinY = vol.Center.y - vol.HalfExtents.y;
    vv.MaxY = vol.Center.y + vol.HalfExtents.y;
    // With cells of 0.1, a box from 0 to 3 clears from -0.1 to 2.85. A box thinner than half a
    // cell ends up with its top under its bottom and is dropped.
    if (vol.Interior) {
      vv.MinY -= ch;
      vv.MaxY -= 1.5f * ch;
      if (vv.MaxY < vv.MinY) continue;  // too thin to hold anything
    }
    vv.RcArea = vol.Area == NavAreas::kNotWalkable ? RC_NULL_AREA : navdetail::RecastAreaOf(vol.Area);
    volumes.push_back(vv);
  }

  // Holds pointers into src, triAreas and volumes, not copies, so these must stay unchanged until
  // the workers are done. front() has an element to return, since a set with triangles has
  // vertices.
  navdetail::VoxelInput input;
  input.Verts = &src.Vertices().front().x;
  input.VertCount = static_cast<int>(src.Vertices().size());
  input.Tris = src.Indices().data();
  input.TriAreas = triAreas.data();
  input.Volumes = &volumes;
  input.Config = cfg;
  static_assert(sizeof(Vec3) == 3 * sizeof(float), "Recast reads vertices as packed floats");

  // Voxelise the tiles in parallel; each tile's layers land in its own slot.
  std::vector<std::vector<LayerBlob>> layers(static_cast<std::size_t>(tileCount));
  // One slot per tile, like the layers, so workers write without a lock.
  std::vector<std::string> errors(static_cast<std::size_t>(tileCount));
  std::atomic<int> nextTile{0};
  std::atomic<bool> failed{false};
  // Run by several threads at once. Each has its own context and compressor, and the atomic
  // counter gives out a tile number once only. After a failure the others finish their current
  // tile and take no more.
  auto worker = [&] {
    rcContext ctx(false);
    navdetail::LayerCompressor compressor;
    for (int t = nextTile++; t < tileCount && !failed; t = nextTile++) {
      const std::size_t i = static_cast<std::size_t>(t);
      if (bins[i].empty()) continue;
      if (!navdetail::VoxeliseTile(ctx, input, t % tilesX, t / tilesX, bins[i], compressor, layers[i], errors[i]))
        failed = true;
    }
  };
  // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into 1, and
  // 32 cores into 8.
  int threads = s.BuildThreads > 0 ? s.BuildThreads
                                   : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8);
  threads = std::clamp(threads, 1, tileCount);
  {
    // The calling thread works too, so one thread fewer is started. The jthreads join when the
    // pool leaves this scope, and only then may layers and errors be read.
    std::vector<std::jthread> pool;
    for (int i = 1; i < threads; ++i) pool.emplace_back(worker);
    worker();
  }
  // The blobs are raw memory until the cache takes them, so each return before that point has to
  // call this first.
  auto freeAll = [&] {
    for (auto& l : layers) navdetail::FreeBlobs(l);
  };
  if (failed) {
    freeAll();
    // Searched in tile order, so with several failures the lowest tile's message is reported.
    for (auto& e : errors)
      if (!e.empty()) return fail(e);
    return fail("voxelisation failed");
  }
  int totalLayers = 0;
  for (auto& l : layers) totalLayers += static_cast<int>(l.size());
  if (totalLayers == 0) {
    freeAll();
    return fail("the geometry has no walkable surface (check slopes, winding and areas)");
  }
  // Detour's 32-bit polygon references hold salt (10 bits), tile and polygon bits.
  const int tileBits = std::max(1, CeilLog2(static_cast<unsigned>(totalLayers)));
  // 32 bits less 10 of salt leave 22 to share. 300 layers take 9 tile bits and leave 13, or 8192
  // polygons a tile; with fewer than 8 left, which happens above 16384 layers, the build is
  // refused.
  const int polyBits = 22 - tileBits;
  if (polyBits < 8) {
    freeAll();
    return fail(fmt::format("{} tile layers are too many to address; use a bigger TileSize or CellSize",
                            totalLayers));
  }

  auto mesh = std::make_unique<MeshState>();
  mesh->TileColumns = tileCount;
  mesh->TileLayers = totalLayers;
  mesh->TileWorld = cfg.TileWorld();
  mesh->BoundsMin[0] = cfg.Origin[0];
  mesh->BoundsMin[1] = cfg.Origin[1];
  mesh->BoundsMin[2] = cfg.Origin[2];
  mesh->BoundsMax[0] = cfg.Origin[0] + tilesX * cfg.TileWorld();
  mesh->BoundsMax[1] = cfg.TopY;
  mesh->BoundsMax[2] = cfg.Origin[2] + tilesZ * cfg.TileWorld();
  mesh->Process.MaxPolysPerTile = 1 << polyBits;
  dtTileCacheParams tcp{};
  for (int k = 0; k < 3; ++k) tcp.orig[k] = cfg.Origin[k];
  tcp.cs = cs;
  tcp.ch = ch;
  tcp.width = s.TileSize;
  tcp.height = s.TileSize;
  // The tile cache takes these three in world units, whereas cfg holds them in cells.
  tcp.walkableHeight = s.AgentHeight;
  tcp.walkableRadius = s.AgentRadius;
  tcp.walkableClimb = s.MaxClimb;
  tcp.maxSimplificationError = s.EdgeMaxError;
  tcp.maxTiles = 1 << tileBits;
  tcp.maxObstacles = s.MaxObstacles;
  mesh->Cache.reset(dtAllocTileCache());
  if (!mesh->Cache ||
      dtStatusFailed(mesh->Cache->init(&tcp, &mesh->Arena, &mesh->Compressor, &mesh->Process))) {
    freeAll();
    return fail("could not set up the tile cache");
  }
  dtNavMeshParams np{};
  for (int k = 0; k < 3; ++k) np.orig[k] = cfg.Origin[k];
  // Origin, tile size and tile limit match the cache's, so a tile has the same coordinates in
  // both.
  np.tileWidth = np.tileHeight = cfg.TileWorld();
  np.maxTiles = 1 << tileBits;
  np.maxPolys = 1 << polyBits;
  mesh->Nav.reset(dtAllocNavMesh());
  if (!mesh->Nav || dtStatusFailed(mesh->Nav->init(&np))) {
    freeAll();
    return fail("could not set up the navigation mesh");
  }
  // The cache takes the layers over one by one; what it refuses is freed here.
  bool addFailed = false;
  for (auto& l : layers) {
    for (LayerBlob& b : l) {
      // The flag makes the cache owner of the data it accepts. After the first refusal no more are
      // offered and the rest are freed.
      if (!addFailed &&
          dtStatusSucceed(mesh->Cache->addTile(b.Data, b.Size, DT_COMPRESSEDTILE_FREE_DATA, nullptr)))
        continue;
      addFailed = true;
      dtFree(b.Data);
    }
    // By now the blobs are either owned by the cache or freed, so the old pointers are dropped.
    l.clear();
  }
  if (addFailed) return fail("the tile cache refused a layer");
  for (int t = 0; t < tileCount; ++t) {
    if (bins[static_cast<std::size_t>(t)].empty()) continue;
    if (dtStatusFailed(mesh->Cache->buildNavMeshTilesAt(t % tilesX, t / tilesX, mesh->Nav.get())))
      return fail(fmt::format("could not build the polygons of tile ({}, {})", t % tilesX, t / tilesX));
  }
  // Counted while the tiles were being built, so it can be tested only after the loop.
  if (mesh->Process.Refused > 0)
    return fail(fmt::format("{} tile layers have more polygons than a tile can address; use a smaller TileSize",
                            mesh->Process.Refused));
  mesh->Query.reset(dtAllocNavMeshQuery());
  if (!mesh->Query || dtStatusFailed(mesh->Query->init(mesh->Nav.get(), impl_->MaxNodes)))
    return fail("could not set up path queries");
  // Before any obstacle carves it: what a cache keeps is the mesh of the sources alone.
  if (snapshot) {
    mesh->CacheParams = tcp;
    mesh->NavParams = np;
    *snapshot = navdetail::SaveMesh(*mesh);
  }
  InstallMesh(std::move(mesh), s);
  // Set through impl_ because mesh has been moved from. The time includes carving the obstacles.
  impl_->Mesh->BuildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  Log::Info("NavMeshWorld: built {} x {} tiles, {} layers, {} polygons in {:.2f} s", tilesX, tilesZ, totalLayers,
            Stats().Polygons, impl_->Mesh->BuildSeconds);
  return true;
}

// Takes ownership of a finished mesh. Refs and pending removals refer to the old cache and mean
// nothing in the new one, so they are dropped before UpdateObstacles runs. version_ moves last,
// when the obstacles have been handled.
void NavMeshWorld::InstallMesh(std::unique_ptr<navdetail::MeshState> mesh, const NavMeshBuildSettings& s) {
  impl_->Mesh = std::move(mesh);
  settings_ = s;
  // Obstacles registered so far carve the new mesh.
  impl_->PendingRemoves.clear();
  for (auto& [id, e] : impl_->Obstacles) {
    e.Refs.clear();
    e.NeedsAdd = true;
  }
  impl_->ObstaclesDirty = !impl_->Obstacles.empty();
  UpdateObstacles();
  lastError_.clear();
  ++version_;
}

// Counted from the live mesh on each call, so carving shows in the figures. Without a mesh only
// the obstacle count is filled in.
NavMeshStats NavMeshWorld::Stats() const {
  NavMeshStats st;
  st.Obstacles = static_cast<int>(impl_->Obstacles.size());
  const MeshState* m = impl_->Mesh.get();
  if (!m) return st;
  st.TileColumns = m->TileColumns;
  st.TileLayers = m->TileLayers;
  st.BuildSeconds = m->BuildSeconds;
  const dtNavMesh& nav = *m->Nav;
  for (int i = 0; i < nav.getMaxTiles(); ++i) {
    const dtMeshTile* tile = nav.getTile(i);
    // The mesh has a power of two of tile slots, usually more than are used; an empty slot has no
    // header.
    if (!tile || !tile->header) continue;
    st.Polygons += tile->header->polyCount;
    st.MeshBytes += static_cast<std::size_t>(tile->dataSize);
  }
  for (int i = 0; i < m->Cache->getTileCount(); ++i) {
    const dtCompressedTile* tile = m->Cache->getTile(i);
    if (tile && tile->header) st.CacheBytes += static_cast<std::size_t>(tile->dataSize);
  }
  return st;
}

}  // namespace eng
