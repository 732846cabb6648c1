// Obstacles of NavMeshWorld: each one is carved as one or more tile-cache obstacles.
//
// Detour's tile cache tracks at most eight tile layers per obstacle and silently leaves the
// rest uncarved, so shapes wider than a tile are cut into pieces no wider than one tile
// (each then touches at most 2 x 2 tile columns). Every piece is widened by the agent's
// radius (the tile cache does not erode around obstacles) and reaches down by the agent's
// climb so that it meets the floor it stands on.
#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/nav/NavMeshWorld.h"
#include "engine/nav/detail/NavMeshState.h"

namespace eng {

namespace {

struct Piece {
  enum Kind { Aabb, Obb, Cylinder } kind = Aabb;
  float a[3] = {0, 0, 0};  // Aabb: min; Obb: centre; Cylinder: bottom centre
  float b[3] = {0, 0, 0};  // Aabb: max; Obb: half extents; Cylinder: radius, height
  float yawRadians = 0;
};

void SplitAabb(float minX, float minY, float minZ, float maxX, float maxY, float maxZ, float tile,
               std::vector<Piece>& out) {
  const int nx = std::max(1, static_cast<int>(std::ceil((maxX - minX) / tile)));
  const int nz = std::max(1, static_cast<int>(std::ceil((maxZ - minZ) / tile)));
  const float sx = (maxX - minX) / nx, sz = (maxZ - minZ) / nz;
  for (int i = 0; i < nx; ++i)
    for (int k = 0; k < nz; ++k) {
      Piece p;
      p.kind = Piece::Aabb;
      p.a[0] = minX + sx * i;
      p.a[1] = minY;
      p.a[2] = minZ + sz * k;
      p.b[0] = i == nx - 1 ? maxX : minX + sx * (i + 1);
      p.b[1] = maxY;
      p.b[2] = k == nz - 1 ? maxZ : minZ + sz * (k + 1);
      out.push_back(p);
    }
}

std::vector<Piece> PiecesOf(const NavObstacleDesc& d, float radius, float climb, float tile) {
  std::vector<Piece> out;
  if (d.Shape == NavObstacleShape::Cylinder) {
    const float r = d.Radius + radius;
    const float bottom = d.Center.y - d.Height * 0.5f - climb, top = d.Center.y + d.Height * 0.5f;
    if (2 * r <= tile) {
      Piece p;
      p.kind = Piece::Cylinder;
      p.a[0] = d.Center.x;
      p.a[1] = bottom;
      p.a[2] = d.Center.z;
      p.b[0] = r;
      p.b[1] = top - bottom;
      out.push_back(p);
      return out;
    }
    // Wider than a tile: strips across z, each as wide as the circle is within it, cover it.
    const int strips = std::max(8, static_cast<int>(std::ceil(2 * r / (tile * 0.5f))));
    const float h = 2 * r / strips;
    for (int i = 0; i < strips; ++i) {
      const float z0 = -r + h * i, z1 = z0 + h;
      const float nearest = (z0 <= 0 && z1 >= 0) ? 0.0f : std::min(std::fabs(z0), std::fabs(z1));
      const float half = std::sqrt(std::max(0.0f, r * r - nearest * nearest));
      SplitAabb(d.Center.x - half, bottom, d.Center.z + z0, d.Center.x + half, top, d.Center.z + z1, tile, out);
    }
    return out;
  }
  float hx = d.HalfExtents.x + radius, hz = d.HalfExtents.z + radius;
  const float bottom = d.Center.y - d.HalfExtents.y - climb, top = d.Center.y + d.HalfExtents.y;
  // A yaw of a whole number of quarter turns is still axis aligned.
  const float quarters = d.YawDegrees / 90.0f;
  const float nearestQuarter = std::round(quarters);
  if (std::fabs(quarters - nearestQuarter) * 90.0f < 0.01f) {
    if (static_cast<long long>(nearestQuarter) % 2 != 0) std::swap(hx, hz);
    SplitAabb(d.Center.x - hx, bottom, d.Center.z - hz, d.Center.x + hx, top, d.Center.z + hz, tile, out);
    return out;
  }
  // Turned: the tile cache bounds a turned box by a square of 1.41 times its larger half
  // size, so pieces stay under 0.7 of a tile.
  const float limit = tile * 0.7f;
  const int nx = std::max(1, static_cast<int>(std::ceil(2 * hx / limit)));
  const int nz = std::max(1, static_cast<int>(std::ceil(2 * hz / limit)));
  const float a = d.YawDegrees * kDeg2Rad, c = std::cos(a), s = std::sin(a);
  for (int i = 0; i < nx; ++i)
    for (int k = 0; k < nz; ++k) {
      const float lx = -hx + (2 * hx / nx) * (i + 0.5f), lz = -hz + (2 * hz / nz) * (k + 0.5f);
      Piece p;
      p.kind = Piece::Obb;
      p.a[0] = d.Center.x + lx * c + lz * s;
      p.a[1] = (bottom + top) * 0.5f;
      p.a[2] = d.Center.z - lx * s + lz * c;
      p.b[0] = hx / nx;
      p.b[1] = (top - bottom) * 0.5f;
      p.b[2] = hz / nz;
      p.yawRadians = a;
      out.push_back(p);
    }
  return out;
}

// The bounds the tile cache gives a piece when it looks up the tiles it touches.
void BoundsOf(const Piece& p, float mn[3], float mx[3]) {
  switch (p.kind) {
    case Piece::Aabb:
      std::copy(p.a, p.a + 3, mn);
      std::copy(p.b, p.b + 3, mx);
      return;
    case Piece::Obb: {
      const float r = 1.41f * std::max(p.b[0], p.b[2]);
      mn[0] = p.a[0] - r, mn[1] = p.a[1] - p.b[1], mn[2] = p.a[2] - r;
      mx[0] = p.a[0] + r, mx[1] = p.a[1] + p.b[1], mx[2] = p.a[2] + r;
      return;
    }
    case Piece::Cylinder:
      mn[0] = p.a[0] - p.b[0], mn[1] = p.a[1], mn[2] = p.a[2] - p.b[0];
      mx[0] = p.a[0] + p.b[0], mx[1] = p.a[1] + p.b[1], mx[2] = p.a[2] + p.b[0];
      return;
  }
}

// Lets the tile cache work through its queue (requests and tile rebuilds).
void Drain(navdetail::MeshState& m) {
  bool upToDate = false;
  for (int guard = 0; !upToDate && guard < 1000000; ++guard) {
    const dtStatus st = m.Cache->update(0, m.Nav.get(), &upToDate);
    if (dtStatusFailed(st) && !m.CarveErrorLogged) {
      m.CarveErrorLogged = true;
      Log::Error("NavMeshWorld: a tile could not be rebuilt around an obstacle");
    }
  }
}

}  // namespace

NavMeshWorld::ObstacleId NavMeshWorld::AddObstacle(const NavObstacleDesc& desc) {
  if (std::string e = desc.Validate(); !e.empty()) {
    Log::Error("NavMeshWorld: obstacle refused: {}", e);
    return 0;
  }
  const ObstacleId id = impl_->NextId++;
  impl_->Obstacles[id].Desc = desc;
  impl_->ObstaclesDirty = true;
  ++version_;  // agents re-plan on it (the carving itself waits for the next query)
  return id;
}

bool NavMeshWorld::MoveObstacle(ObstacleId id, const NavObstacleDesc& desc) {
  auto it = impl_->Obstacles.find(id);
  if (it == impl_->Obstacles.end()) return false;
  if (std::string e = desc.Validate(); !e.empty()) {
    Log::Error("NavMeshWorld: obstacle move refused: {}", e);
    return false;
  }
  auto& e = it->second;
  impl_->PendingRemoves.insert(impl_->PendingRemoves.end(), e.Refs.begin(), e.Refs.end());
  e.Refs.clear();
  e.Desc = desc;
  e.NeedsAdd = true;
  impl_->ObstaclesDirty = true;
  ++version_;
  return true;
}

bool NavMeshWorld::RemoveObstacle(ObstacleId id) {
  auto it = impl_->Obstacles.find(id);
  if (it == impl_->Obstacles.end()) return false;
  impl_->PendingRemoves.insert(impl_->PendingRemoves.end(), it->second.Refs.begin(), it->second.Refs.end());
  impl_->Obstacles.erase(it);
  impl_->ObstaclesDirty = true;
  ++version_;
  return true;
}

bool NavMeshWorld::HasObstacle(ObstacleId id) const { return impl_->Obstacles.count(id) != 0; }
int NavMeshWorld::ObstacleCount() const { return static_cast<int>(impl_->Obstacles.size()); }

void NavMeshWorld::UpdateObstacles() {
  if (!impl_->ObstaclesDirty) return;
  navdetail::MeshState* m = impl_->Mesh.get();
  if (!m) {
    impl_->PendingRemoves.clear();  // they belonged to a mesh that is gone
    impl_->ObstaclesDirty = false;
    return;
  }
  dtTileCache& cache = *m->Cache;
  for (dtObstacleRef ref : impl_->PendingRemoves) {
    dtStatus st = cache.removeObstacle(ref);
    if (dtStatusDetail(st, DT_BUFFER_TOO_SMALL)) {  // request queue full: work it off, retry
      Drain(*m);
      cache.removeObstacle(ref);
    }
  }
  impl_->PendingRemoves.clear();
  for (auto& [id, e] : impl_->Obstacles) {
    if (!e.NeedsAdd) continue;
    e.NeedsAdd = false;
    for (const Piece& p : PiecesOf(e.Desc, settings_.AgentRadius, settings_.MaxClimb, m->TileWorld)) {
      dtObstacleRef ref = 0;
      auto add = [&] {
        switch (p.kind) {
          case Piece::Aabb: return cache.addBoxObstacle(p.a, p.b, &ref);
          case Piece::Obb: return cache.addBoxObstacle(p.a, p.b, p.yawRadians, &ref);
          case Piece::Cylinder: return cache.addObstacle(p.a, p.b[0], p.b[1], &ref);
        }
        return static_cast<dtStatus>(DT_FAILURE);
      };
      dtStatus st = add();
      if (dtStatusFailed(st)) {  // queue full, or slots still held by removals: work them off
        Drain(*m);
        st = add();
      }
      if (dtStatusFailed(st)) {
        Log::Error("NavMeshWorld: obstacle {} is not carved: the mesh holds at most {} obstacle pieces", id,
                   settings_.MaxObstacles);
        break;
      }
      e.Refs.push_back(ref);
      // A piece spans at most 2 x 2 tile columns, but stacked floors add layers.
      float mn[3], mx[3];
      BoundsOf(p, mn, mx);
      dtCompressedTileRef touched[32];
      int ntouched = 0;
      cache.queryTiles(mn, mx, touched, &ntouched, 32);
      if (ntouched > DT_MAX_TOUCHED_TILES)
        Log::Error("NavMeshWorld: obstacle {} overlaps {} tile layers, more than the {} carved; parts of it may "
                   "stay walkable (use a smaller TileSize)",
                   id, ntouched, DT_MAX_TOUCHED_TILES);
    }
  }
  Drain(*m);
  impl_->ObstaclesDirty = false;
}

}  // namespace eng
