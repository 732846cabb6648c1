// Path planning and point queries of NavMeshWorld (Detour's navigation mesh query).
#include <algorithm>
#include <cfloat>
#include <cmath>

#include <DetourNode.h>

#include "engine/core/Log.h"
#include "engine/nav/NavMeshWorld.h"
#include "engine/nav/detail/NavMeshState.h"

namespace eng {

namespace {

Vec3 ToVec(const float* p) { return {p[0], p[1], p[2]}; }
bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Only the low 16 bits of the mask count, as Detour's polygon flags are 16 bits wide, so 0x10001
// acts as 0x1. A polygon passes when it shares at least one bit with them. The area costs weigh on
// the route findPath picks.
dtQueryFilter MakeFilter(const NavAreas& areas, std::uint32_t mask) {
  dtQueryFilter f;
  f.setIncludeFlags(static_cast<unsigned short>(mask & 0xFFFFu));
  f.setExcludeFlags(0);
  for (int i = 0; i < areas.Count(); ++i) f.setAreaCost(navdetail::RecastAreaOf(i), areas.Cost(i));
  return f;
}

int AreaOf(const dtNavMesh& nav, dtPolyRef ref) {
  unsigned char a = 0;
  if (dtStatusFailed(nav.getPolyArea(ref, &a))) return -1;
  return navdetail::AreaOfRecast(a);
}

// Nearest point over every polygon the box touches, by true distance (Detour's own nearest
// search ranks polygons under the point by height alone).
class NearestCollector final : public dtPolyQuery {
 public:
  // Keeps the pointer itself, so the caller's array must outlive the collector.
  NearestCollector(const dtNavMeshQuery& q, const float* p) : query_(q), point_(p) {}
  // Detour hands over the polygons in batches, so the best result is carried from one call to the
  // next. Starting at FLT_MAX lets the first measured polygon win; on a tie the earlier one stays.
  void process(const dtMeshTile*, dtPoly**, dtPolyRef* refs, int count) override {
    for (int i = 0; i < count; ++i) {
      float closest[3];
      if (dtStatusFailed(query_.closestPointOnPoly(refs[i], point_, closest, nullptr))) continue;
      const float dx = closest[0] - point_[0], dy = closest[1] - point_[1], dz = closest[2] - point_[2];
      const float d2 = dx * dx + dy * dy + dz * dz;
      if (d2 < BestDist2) {
        BestDist2 = d2;
        BestRef = refs[i];
        for (int k = 0; k < 3; ++k) Best[k] = closest[k];
      }
    }
  }
  dtPolyRef BestRef = 0;
  float Best[3] = {0, 0, 0};
  float BestDist2 = FLT_MAX;

 private:
  const dtNavMeshQuery& query_;
  const float* point_;
};

// The polygon nearest to `p` (by true distance) within the box p +- half, and the point on
// it; 0 when the box holds no polygon the filter lets through.
dtPolyRef Nearest(const navdetail::MeshState& m, const dtQueryFilter& f, Vec3 p, Vec3 half, float out[3],
                  float* distance = nullptr) {
  const float pos[3] = {p.x, p.y, p.z};
  const float ext[3] = {half.x, half.y, half.z};
  float c[3], h[3];
  // ClampBox gives the box to search, but distances are still measured from `pos`. On a return of
  // 0, `out` and `distance` are not written.
  if (!m.ClampBox(pos, ext, c, h)) return 0;
  NearestCollector nearest(*m.Query, pos);
  m.Query->queryPolygons(c, h, &f, &nearest);
  if (!nearest.BestRef) return 0;
  std::copy(nearest.Best, nearest.Best + 3, out);
  if (distance) *distance = std::sqrt(nearest.BestDist2);
  return nearest.BestRef;
}

// After a search that could not reach the goal: Detour ends such a path at the polygon
// whose entry point came nearest, which can be well off the truly nearest point. Every
// polygon the search reached is in its node pool with its parent, so pick the one whose
// surface comes closest to the goal and rebuild the corridor to it.
void ClosestReachable(const dtNavMeshQuery& q, float goal[3], std::vector<dtPolyRef>& polys, int& count) {
  // The pool holds the last search run on q, so this must come after findPath and before another
  // search reuses it. Indices start at 1; 0 means no node, which is also the start's parent and
  // ends the chain below.
  const dtNodePool* pool = q.getNodePool();
  const dtNode* best = nullptr;
  float bestD2 = FLT_MAX, bestPoint[3] = {goal[0], goal[1], goal[2]};
  for (int i = 1; i <= pool->getNodeCount(); ++i) {
    const dtNode* node = pool->getNodeAtIdx(static_cast<unsigned>(i));
    if (!node || !node->id) continue;
    float c[3];
    if (dtStatusFailed(q.closestPointOnPoly(node->id, goal, c, nullptr))) continue;
    const float d2 = (c[0] - goal[0]) * (c[0] - goal[0]) + (c[1] - goal[1]) * (c[1] - goal[1]) +
                     (c[2] - goal[2]) * (c[2] - goal[2]);
    if (d2 < bestD2) {
      bestD2 = d2;
      best = node;
      std::copy(c, c + 3, bestPoint);
    }
  }
  if (!best) return;
  std::vector<dtPolyRef> chain;
  for (const dtNode* n = best; n; n = pool->getNodeAtIdx(n->pidx)) {
    chain.push_back(n->id);
    if (chain.size() > static_cast<std::size_t>(pool->getMaxNodes())) return;  // a loop would be a bug in the pool
  }
  // The chain runs from the end back to the start, hence the reverse order. assign grows `polys`
  // when needed, so the corridor may be longer than the buffer findPath had. The early returns
  // above leave Detour's own corridor and `goal` untouched.
  polys.assign(chain.rbegin(), chain.rend());
  count = static_cast<int>(polys.size());
  std::copy(bestPoint, bestPoint + 3, goal);
}

}  // namespace

void NavMeshWorld::SetQueryExtents(Vec3 halfExtents) {
  if (!Finite(halfExtents) || !(halfExtents.x > 0 && halfExtents.y > 0 && halfExtents.z > 0)) {
    Log::Error("NavMeshWorld: query extents must be above 0");
    return;
  }
  queryExtents_ = halfExtents;
}

void NavMeshWorld::SetSearchLimits(int maxNodes, int maxPathPolygons) {
  if (maxNodes < 16 || maxNodes > 65535 || maxPathPolygons < 2 || maxPathPolygons > 1 << 20) {
    Log::Error("NavMeshWorld: search limits {} nodes, {} polygons are out of range", maxNodes, maxPathPolygons);
    return;
  }
  impl_->MaxPathPolys = maxPathPolygons;
  if (impl_->MaxNodes != maxNodes) {
    impl_->MaxNodes = maxNodes;
    // Detour sizes its node pool in init, so an existing query has to be set up anew for the limit
    // to take effect.
    if (impl_->Mesh) impl_->Mesh->Query->init(impl_->Mesh->Nav.get(), maxNodes);
  }
}

bool NavMeshWorld::CalculatePath(Vec3 from, Vec3 to, std::uint32_t areaMask, NavPath& path) {
  path.Clear();
  // Queued obstacle changes rebuild tiles, which can make polygon refs outdated, so they are
  // applied before the first lookup.
  UpdateObstacles();
  navdetail::MeshState* m = impl_->Mesh.get();
  if (!m || !Finite(from) || !Finite(to) || (areaMask & 0xFFFFu) == 0) return false;
  const dtNavMeshQuery& q = *m->Query;
  const dtQueryFilter filter = MakeFilter(areas_, areaMask);
  float startPos[3], endPos[3];
  const dtPolyRef startRef = Nearest(*m, filter, from, queryExtents_, startPos);
  const dtPolyRef endRef = Nearest(*m, filter, to, queryExtents_, endPos);
  if (!startRef || !endRef) return false;

  auto& polys = impl_->PathPolys;
  // ClosestReachable may have left the buffer at the length of an earlier corridor, so it is
  // brought back to full size on each call.
  polys.resize(static_cast<std::size_t>(impl_->MaxPathPolys));
  int count = 0;
  const dtStatus st = q.findPath(startRef, endRef, startPos, endPos, &filter, polys.data(), &count,
                                 impl_->MaxPathPolys);
  if (dtStatusFailed(st) || count == 0) return false;
  // findPath also succeeds when it only gets near the goal; the last polygon tells the two cases
  // apart.
  bool reached = polys[static_cast<std::size_t>(count - 1)] == endRef;
  if (!reached) {
    ClosestReachable(q, endPos, polys, count);
    reached = polys[static_cast<std::size_t>(count - 1)] == endRef;  // only the corridor buffer was short
  }
  auto& straight = impl_->Straight;
  // A corridor of n polygons has n - 1 borders, which with start and end normally gives at most n
  // + 1 corners. The spare slot matters because Detour reports a completely filled buffer as too
  // small. For 5 polygons there is room for 7 points, or 21 floats; a retry doubles that to 14
  // points.
  int maxStraight = count + 2;
  int corners = 0;
  for (;;) {
    straight.resize(static_cast<std::size_t>(maxStraight) * 3);
    const dtStatus ss = q.findStraightPath(startPos, endPos, polys.data(), count, straight.data(), nullptr, nullptr,
                                           &corners, maxStraight, 0);
    if (dtStatusFailed(ss)) return false;
    if (!dtStatusDetail(ss, DT_BUFFER_TOO_SMALL)) break;
    maxStraight *= 2;
  }
  path.Corners.reserve(static_cast<std::size_t>(corners));
  for (int i = 0; i < corners; ++i) path.Corners.push_back(ToVec(&straight[static_cast<std::size_t>(i) * 3]));
  path.Status = reached ? NavPathStatus::Complete : NavPathStatus::Partial;
  return true;
}

bool NavMeshWorld::SamplePosition(Vec3 point, float maxDistance, std::uint32_t areaMask, NavHit& hit) {
  hit = NavHit{};
  UpdateObstacles();
  navdetail::MeshState* m = impl_->Mesh.get();
  if (!m || !Finite(point) || !(maxDistance >= 0) || (areaMask & 0xFFFFu) == 0) return false;
  const dtQueryFilter filter = MakeFilter(areas_, areaMask);
  // The cap keeps the box finite when maxDistance is infinite.
  const float reach = std::min(maxDistance, 1.0e9f);
  float best[3], distance = 0;
  const dtPolyRef ref = Nearest(*m, filter, point, {reach, reach, reach}, best, &distance);
  // The box reaches beyond the radius at its corners: with maxDistance 2, a spot 1.5 away in both
  // x and z is inside the box but 2.12 off, and is refused.
  if (!ref || distance > maxDistance) return false;
  hit.Hit = true;
  hit.Position = ToVec(best);
  hit.Distance = distance;
  hit.Normal = Vec3::Up();
  hit.Area = AreaOf(*m->Nav, ref);
  return true;
}

bool NavMeshWorld::Raycast(Vec3 from, Vec3 to, std::uint32_t areaMask, NavHit& hit) {
  hit = NavHit{};
  UpdateObstacles();
  navdetail::MeshState* m = impl_->Mesh.get();
  if (!m || !Finite(from) || !Finite(to)) return false;
  const dtNavMeshQuery& q = *m->Query;
  const dtQueryFilter filter = MakeFilter(areas_, areaMask);
  float startPos[3];
  // An empty mask lets no polygon through, so it is handled like a start off the mesh: blocked at
  // `from`.
  const dtPolyRef startRef = (areaMask & 0xFFFFu) ? Nearest(*m, filter, from, queryExtents_, startPos) : 0;
  if (!startRef) {  // nowhere to walk from: blocked where it stands
    hit.Hit = true;
    hit.Position = from;
    return true;
  }
  // The end is not snapped to the mesh; Detour's raycast works in the xz plane and ignores its
  // height.
  const float endPos[3] = {to.x, to.y, to.z};
  float t = 0, normal[3] = {0, 0, 0};
  dtPolyRef visited[256];
  int nvisited = 0;
  if (dtStatusFailed(q.raycast(startRef, startPos, endPos, &filter, &t, normal, visited, &nvisited, 256)))
    return false;
  // t is the fraction of the way covered, or FLT_MAX when the ray gets to the end. From x = 0 to x
  // = 10 with t = 0.4, the hit lies at x = 4.
  const bool blocked = t <= 1.0f;
  const float f = blocked ? t : 1.0f;
  float p[3] = {startPos[0] + (endPos[0] - startPos[0]) * f, startPos[1], startPos[2] + (endPos[2] - startPos[2]) * f};
  const dtPolyRef last = nvisited > 0 ? visited[nvisited - 1] : startRef;
  float h = 0;
  // p was given the start's height; the last polygon crossed supplies the surface height there,
  // and if that lookup fails the start's height stays.
  if (dtStatusSucceed(q.getPolyHeight(last, p, &h))) p[1] = h;
  hit.Hit = blocked;
  hit.Position = ToVec(p);
  hit.Normal = blocked ? ToVec(normal) : Vec3::Up();
  hit.Distance = Vec3::Distance(ToVec(startPos), hit.Position);
  hit.Area = AreaOf(*m->Nav, last);
  return blocked;
}

bool NavMeshWorld::FindClosestEdge(Vec3 point, std::uint32_t areaMask, NavHit& hit, float maxRadius) {
  hit = NavHit{};
  UpdateObstacles();
  navdetail::MeshState* m = impl_->Mesh.get();
  if (!m || !Finite(point) || !(maxRadius > 0) || (areaMask & 0xFFFFu) == 0) return false;
  const dtNavMeshQuery& q = *m->Query;
  const dtQueryFilter filter = MakeFilter(areas_, areaMask);
  float center[3];
  // The search runs from the snapped `center`, so hit.Distance is measured from there and not from
  // `point`.
  const dtPolyRef ref = Nearest(*m, filter, point, queryExtents_, center);
  if (!ref) return false;
  float dist = 0, pos[3] = {0, 0, 0}, normal[3] = {0, 0, 0};
  const float radius = std::min(maxRadius, 1.0e4f);
  if (dtStatusFailed(q.findDistanceToWall(ref, center, radius, &filter, &dist, pos, normal))) return false;
  // findDistanceToWall begins with the search radius and only shrinks it, so with radius 5 and no
  // edge near, dist comes back as 5.
  if (dist >= radius) return false;  // no edge inside the radius
  hit.Hit = true;
  hit.Position = ToVec(pos);
  hit.Normal = ToVec(normal);
  hit.Distance = dist;
  hit.Area = AreaOf(*m->Nav, ref);
  return true;
}

}  // namespace eng
