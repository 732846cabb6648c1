// Ray casts, shape casts and overlap tests.
#include <algorithm>
#include <cmath>

#include "engine/physics/detail/QueryFilter.h"

namespace eng {

using namespace detail;

namespace {

// Gathers Bullet's sweep results as QueryHits. With `all` false, each accepted hit lowers
// m_closestHitFraction so Bullet can drop what lies farther; with `all` true the fraction stays at
// its start value and one collider may be stored several times, which AllHits sorts out
// afterwards.
struct SweepCollector final : btCollisionWorld::ConvexResultCallback {
  QueryFilter filter;
  bool all = false;
  std::vector<QueryHit> hits;

  SweepCollector(const QueryFilter& f, bool collectAll) : filter(f), all(collectAll) {}
  // Replaces Bullet's own group and mask test. This is the coarse check on a whole object; an
  // object may hold several colliders, so addSingleResult checks the collider itself again.
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return filter.ObjectOk(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    const btCollisionObject* o = r.m_hitCollisionObject;
    auto* tag = static_cast<const ObjectTag*>(o->getUserPointer());
    // For a compound this index picks the child, for a mesh the triangle; a plain shape brings no
    // shape info and gets -1.
    const int idx = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    // A refused hit returns the fraction unchanged. Returning its own fraction would shorten the
    // sweep, and a skipped trigger would then hide a solid collider behind it.
    ColliderRec* c = WorldImpl::ColliderOf(o, idx);
    // Shapes already overlapping at the start are not reported.
    if (!c || !filter.ColliderOk(*c) || r.m_hitFraction <= 0) return m_closestHitFraction;
    QueryHit h;
    h.fraction = r.m_hitFraction;
    h.point = r.m_hitPointLocal;  // world space despite the name
    // Bullet may give the normal in the object's own axes. Only the rotation is applied, since a
    // normal is a direction and must not take in the object's position.
    h.normal = normalInWorldSpace ? r.m_hitNormalLocal : o->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    h.normal.safeNormalize();
    h.collider = c;
    // On a body the index names a child of its compound, not a mesh triangle, so no triangle is
    // reported.
    h.triangle = tag && tag->kind == ObjKind::Body ? -1 : idx;
    hits.push_back(h);
    // Earlier, farther hits stay in the list: a hit at 0.6 followed by one at 0.3 leaves both, and
    // NearestOf picks the 0.3.
    if (!all) m_closestHitFraction = r.m_hitFraction;
    return m_closestHitFraction;
  }
};

// Gathers the colliders that touch a probe object. A collider is added once per contact point, so
// `found` can hold duplicates until Overlap removes them.
struct OverlapCollector final : btCollisionWorld::ContactResultCallback {
  QueryFilter filter;
  const btCollisionObject* query;
  std::vector<ColliderRec*> found;

  OverlapCollector(const QueryFilter& f, const btCollisionObject* q) : filter(f), query(q) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return filter.ObjectOk(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper* w1, int, int) override {
    // A positive distance is a gap between the shapes; only touching (0) or penetrating (negative)
    // points count as overlap.
    if (cp.getDistance() > 0) return 0;
    // Bullet may pass the probe as either of the two objects, so the other one has to be picked
    // out.
    const btCollisionObjectWrapper* other = w0->getCollisionObject() == query ? w1 : w0;
    // The shape's user pointer is tried first because it can name one collider among several on
    // the same object; the object's tag is the fallback for a shape that carries none.
    auto* c = static_cast<ColliderRec*>(other->getCollisionShape()->getUserPointer());
    if (!c) {
      auto* tag = static_cast<const ObjectTag*>(other->getCollisionObject()->getUserPointer());
      c = tag ? tag->collider : nullptr;
    }
    if (c && filter.ColliderOk(*c)) found.push_back(c);
    return 0;
  }
};

// Shared entry check of rays and sweeps. It shortens maxDistance in place, so an infinite range
// becomes kMaxQueryDistance and the end point stays finite. The negated comparison also refuses a
// NaN distance. For direction (0, 0, 5) and range 20, dir becomes (0, 0, 1) and the range stays
// 20.
bool Direction(Vec3 direction, float& maxDistance, btVector3& dir) {
  const Vec3 d = direction.Normalized();
  if (d == Vec3::Zero() || !(maxDistance > 0)) return false;
  if (!std::isfinite(maxDistance) || maxDistance > kMaxQueryDistance) maxDistance = kMaxQueryDistance;
  dir = ToBt(d);
  return true;
}

// `length` must be the shortened length the cast really used, because fractions are relative to
// it: a fraction of 0.25 on a cast of 40 gives a distance of 10.
RaycastHit ToHit(const QueryHit& h, float length) {
  RaycastHit r;
  r.Point = FromBt(h.point);
  r.Normal = FromBt(h.normal);
  r.Distance = h.fraction * length;
  r.HitCollider = h.collider->collider;
  r.HitRigidbody = h.collider->body ? h.collider->body->rb : nullptr;
  r.TriangleIndex = h.triangle;
  return r;
}

// One hit per collider (its nearest), sorted by distance then collider order.
std::vector<RaycastHit> AllHits(std::vector<QueryHit> hits, float length) {
  // Grouping by id with the smallest fraction first lets unique keep each collider's nearest hit.
  // Hits (id 7, 0.5), (id 3, 0.4), (id 7, 0.2) become 3 at 0.4, 7 at 0.2, 7 at 0.5; the last is
  // dropped.
  std::sort(hits.begin(), hits.end(), [](const QueryHit& a, const QueryHit& b) {
    return a.collider->id != b.collider->id ? a.collider->id < b.collider->id : a.fraction < b.fraction;
  });
  hits.erase(std::unique(hits.begin(), hits.end(),
                         [](const QueryHit& a, const QueryHit& b) { return a.collider == b.collider; }),
             hits.end());
  // The second sort restores order along the path, here 7 then 3. Equal fractions fall back to the
  // id so the result is repeatable.
  std::sort(hits.begin(), hits.end(), [](const QueryHit& a, const QueryHit& b) {
    return a.fraction != b.fraction ? a.fraction < b.fraction : a.collider->id < b.collider->id;
  });
  std::vector<RaycastHit> out;
  out.reserve(hits.size());
  for (const QueryHit& h : hits) out.push_back(ToHit(h, length));
  return out;
}

// The result points into `hits`, so the vector must outlive its use; it is null for an empty list.
// On equal fractions the lower id wins, whatever order Bullet visited the objects in.
const QueryHit* NearestOf(const std::vector<QueryHit>& hits) {
  const QueryHit* best = nullptr;
  for (const QueryHit& h : hits)
    if (!best || h.fraction < best->fraction || (h.fraction == best->fraction && h.collider->id < best->collider->id))
      best = &h;
  return best;
}

// Must run before the ray test, so that pending changes near the ray are taken in first. The
// bounds are built per axis: from (1, 5, 0) to (4, 2, 0) they are (1, 2, 0) and (4, 5, 0).
void PrepareRay(WorldImpl& w, LayerMask mask, const btVector3& from, const btVector3& to) {
  btVector3 lo = from, hi = from;
  lo.setMin(to);
  hi.setMax(to);
  w.PrepareQuery(mask, lo, hi);
}

QueryFilter MakeFilter(LayerMask mask, QueryTriggerInteraction triggers) {
  QueryFilter f;
  f.mask = mask;
  f.triggers = triggers == QueryTriggerInteraction::Collide;
  return f;
}

// Tests a probe placed at `pose` against the world. The probe is a local object that is handed to
// ContactTest and not added to the world, so no cleanup is needed.
std::vector<Collider*> Overlap(WorldImpl& w, btCollisionShape& shape, const btTransform& pose, LayerMask mask,
                               QueryTriggerInteraction triggers) {
  btVector3 lo, hi;
  shape.getAabb(pose, lo, hi);
  w.PrepareQuery(mask, lo, hi);
  btCollisionObject probe;
  probe.setCollisionShape(&shape);
  probe.setWorldTransform(pose);
  OverlapCollector cb(MakeFilter(mask, triggers), &probe);
  w.ContactTest(probe, cb, mask);
  // Ids are unique per record, so sorting by them both fixes the order of the result and puts
  // duplicates side by side for unique.
  std::sort(cb.found.begin(), cb.found.end(), [](const ColliderRec* a, const ColliderRec* b) { return a->id < b->id; });
  cb.found.erase(std::unique(cb.found.begin(), cb.found.end()), cb.found.end());
  std::vector<Collider*> out;
  out.reserve(cb.found.size());
  for (ColliderRec* c : cb.found) out.push_back(c->collider);
  return out;
}

// Common path of sphere and box casts. `length` returns the shortened sweep length, which callers
// need to turn fractions into distances. An unusable direction or range gives no hits and leaves
// the world untouched.
std::vector<QueryHit> Sweep(WorldImpl& w, const btConvexShape& shape, Vec3 origin, Quat rot, Vec3 direction,
                            float maxDistance, LayerMask mask, QueryTriggerInteraction triggers, bool all,
                            float& length) {
  btVector3 dir;
  length = maxDistance;
  if (!Direction(direction, length, dir)) return {};
  const btTransform from = ToBt(origin, rot.Normalized());
  btTransform to = from;
  to.setOrigin(from.getOrigin() + dir * length);
  // The shape does not turn on its way, so the bounds at the start and at the end, merged, enclose
  // the whole path.
  btVector3 lo, hi, lo2, hi2;
  shape.getAabb(from, lo, hi);
  shape.getAabb(to, lo2, hi2);
  lo.setMin(lo2);
  hi.setMax(hi2);
  w.PrepareQuery(mask, lo, hi);
  SweepCollector cb(MakeFilter(mask, triggers), all);
  w.SweepTest(shape, from, to, cb, mask);
  // The list is a member of a local object, which C++ would copy here without the explicit move.
  return std::move(cb.hits);
}

}  // namespace

// `hit` is written only on success; after a miss it keeps what the caller had in it.
bool PhysicsWorld::Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance, LayerMask mask,
                           QueryTriggerInteraction triggers) {
  btVector3 dir;
  // maxDistance is this call's own copy. Direction shortens it, and the same value then sets the
  // ray's end and scales the hit's distance.
  if (!Direction(direction, maxDistance, dir)) return false;
  const btVector3 from = ToBt(origin), to = from + dir * maxDistance;
  PrepareRay(*impl_, mask, from, to);
  RayCollector cb(MakeFilter(mask, triggers), false, from, to);
  impl_->RayTest(cb, mask);
  const QueryHit* best = cb.Nearest();
  if (!best) return false;
  hit = ToHit(*best, maxDistance);
  return true;
}

bool PhysicsWorld::Raycast(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask,
                           QueryTriggerInteraction triggers) {
  RaycastHit hit;
  return Raycast(origin, direction, hit, maxDistance, mask, triggers);
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask,
                                                 QueryTriggerInteraction triggers) {
  btVector3 dir;
  if (!Direction(direction, maxDistance, dir)) return {};
  const btVector3 from = ToBt(origin), to = from + dir * maxDistance;
  PrepareRay(*impl_, mask, from, to);
  RayCollector cb(MakeFilter(mask, triggers), true, from, to);
  impl_->RayTest(cb, mask);
  return AllHits(std::move(cb.hits), maxDistance);
}

bool PhysicsWorld::SphereCast(Vec3 origin, float radius, Vec3 direction, RaycastHit& hit, float maxDistance,
                              LayerMask mask, QueryTriggerInteraction triggers) {
  // The negated comparison refuses zero, negative and NaN radii; the second test refuses infinity.
  if (!(radius > 0) || !std::isfinite(radius)) return false;
  btSphereShape shape(radius);
  float length = 0;
  auto hits = Sweep(*impl_, shape, origin, Quat::Identity(), direction, maxDistance, mask, triggers, false, length);
  const QueryHit* best = NearestOf(hits);
  if (!best) return false;
  hit = ToHit(*best, length);
  return true;
}

std::vector<RaycastHit> PhysicsWorld::SphereCastAll(Vec3 origin, float radius, Vec3 direction, float maxDistance,
                                                    LayerMask mask, QueryTriggerInteraction triggers) {
  if (!(radius > 0) || !std::isfinite(radius)) return {};
  btSphereShape shape(radius);
  float length = 0;
  auto hits = Sweep(*impl_, shape, origin, Quat::Identity(), direction, maxDistance, mask, triggers, true, length);
  return AllHits(std::move(hits), length);
}

namespace {
// A flat box is refused too: each half extent must be above zero, and a NaN fails the finite test.
bool ValidHalfExtents(Vec3 h) {
  return std::isfinite(h.x) && std::isfinite(h.y) && std::isfinite(h.z) && h.x > 0 && h.y > 0 && h.z > 0;
}
// The collision margin is a fifth of the smallest half extent, capped at 0.04, so that it cannot
// swallow a thin box. A half extent of 0.05 gives 0.01; from 0.2 upwards the cap holds.
std::unique_ptr<btBoxShape> QueryBox(Vec3 h) {
  auto box = std::make_unique<btBoxShape>(ToBt(h));
  box->setMargin(std::min(0.04f, 0.2f * std::min({h.x, h.y, h.z})));
  return box;
}
}  // namespace

bool PhysicsWorld::BoxCast(Vec3 center, Vec3 halfExtents, Vec3 direction, RaycastHit& hit, Quat orientation,
                           float maxDistance, LayerMask mask, QueryTriggerInteraction triggers) {
  if (!ValidHalfExtents(halfExtents)) return false;
  auto shape = QueryBox(halfExtents);
  float length = 0;
  auto hits = Sweep(*impl_, *shape, center, orientation, direction, maxDistance, mask, triggers, false, length);
  const QueryHit* best = NearestOf(hits);
  if (!best) return false;
  hit = ToHit(*best, length);
  return true;
}

std::vector<RaycastHit> PhysicsWorld::BoxCastAll(Vec3 center, Vec3 halfExtents, Vec3 direction, Quat orientation,
                                                 float maxDistance, LayerMask mask, QueryTriggerInteraction triggers) {
  if (!ValidHalfExtents(halfExtents)) return {};
  auto shape = QueryBox(halfExtents);
  float length = 0;
  auto hits = Sweep(*impl_, *shape, center, orientation, direction, maxDistance, mask, triggers, true, length);
  return AllHits(std::move(hits), length);
}

std::vector<Collider*> PhysicsWorld::OverlapBox(Vec3 center, Vec3 halfExtents, Quat orientation, LayerMask mask,
                                                QueryTriggerInteraction triggers) {
  if (!ValidHalfExtents(halfExtents)) return {};
  auto shape = QueryBox(halfExtents);
  return Overlap(*impl_, *shape, ToBt(center, orientation.Normalized()), mask, triggers);
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(Vec3 center, float radius, LayerMask mask,
                                                   QueryTriggerInteraction triggers) {
  if (!(radius > 0) || !std::isfinite(radius)) return {};
  btSphereShape shape(radius);
  return Overlap(*impl_, shape, ToBt(center, Quat::Identity()), mask, triggers);
}

// Builds the full overlap list and only looks whether it is empty, so it costs as much as
// OverlapSphere; a bad radius gives false.
bool PhysicsWorld::CheckSphere(Vec3 center, float radius, LayerMask mask, QueryTriggerInteraction triggers) {
  return !OverlapSphere(center, radius, mask, triggers).empty();
}

}  // namespace eng
