#pragma once
// Query filtering shared by the world's queries and the wheels' ground probes.
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <vector>

#include "engine/physics/detail/WorldImpl.h"

namespace eng::detail {

inline constexpr float kMaxQueryDistance = 100000.0f;

struct QueryFilter {
  LayerMask mask = Layers::kAll;
  bool triggers = false;
  const BodyRec* ignoreBody = nullptr;
  // Set for probes that stand in for a contact (a wheel's): only colliders that may touch
  // this layer count, as in a collision.
  LayerMask touching = 0;

  bool ObjectOk(const btCollisionObject* o) const {
    auto* tag = static_cast<const ObjectTag*>(o->getUserPointer());
    if (!tag || !(tag->layers & mask)) return false;
    if (tag->kind == ObjKind::Trigger && !triggers) return false;
    if (ignoreBody && tag->body == ignoreBody) return false;
    if (touching && !(tag->accepts & touching)) return false;
    return true;
  }
  bool ColliderOk(const ColliderRec& c) const {
    return (mask & Layers::Bit(c.layer)) && (triggers || !c.trigger) && (!ignoreBody || c.body != ignoreBody) &&
           (!touching || (c.accepts & touching));
  }
};

struct QueryHit {
  float fraction = 1;
  btVector3 point{0, 0, 0};
  btVector3 normal{0, 1, 0};
  ColliderRec* collider = nullptr;
  int triangle = -1;
};

// Casts a ray; hits are collected (all of them, or only ever nearer ones).
struct RayCollector final : btCollisionWorld::RayResultCallback {
  QueryFilter filter;
  bool all = false;
  btVector3 from, to;
  std::vector<QueryHit> hits;
  bool exactBoxes = false;  // set by CastRay, which tests the boxes itself
  static bool Exact(const ColliderRec& c);

  RayCollector(const QueryFilter& f, bool collectAll, const btVector3& a, const btVector3& b)
      : filter(f), all(collectAll), from(a), to(b) {
    // Mesh triangles are solid from their front only.
    m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return filter.ObjectOk(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    const btCollisionObject* o = r.m_collisionObject;
    auto* tag = static_cast<const ObjectTag*>(o->getUserPointer());
    const int idx = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    ColliderRec* c = WorldImpl::ColliderOf(o, idx);
    // A ray that starts inside a shape does not report it. Boxes are cast exactly (CastRay).
    if (!c || !filter.ColliderOk(*c) || r.m_hitFraction <= 0 || (exactBoxes && Exact(*c))) return m_closestHitFraction;
    QueryHit h;
    h.fraction = r.m_hitFraction;
    h.point = from.lerp(to, r.m_hitFraction);
    h.normal = normalInWorldSpace ? r.m_hitNormalLocal : o->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    h.normal.safeNormalize();
    h.collider = c;
    h.triangle = tag && tag->kind == ObjKind::Body ? -1 : idx;
    hits.push_back(h);
    m_collisionObject = o;
    if (!all) m_closestHitFraction = r.m_hitFraction;
    return m_closestHitFraction;
  }
  // Nearest hit, ties broken by collider order.
  const QueryHit* Nearest() const {
    const QueryHit* best = nullptr;
    for (const QueryHit& h : hits)
      if (!best || h.fraction < best->fraction || (h.fraction == best->fraction && h.collider->id < best->collider->id))
        best = &h;
    return best;
  }
};

// Casts the collector's ray through a broadphase's objects: Bullet's test for every shape but
// boxes, which get an exact slab test (Bullet's convex cast misses or misplaces rays on large
// boxes).
void CastRay(btBroadphaseInterface& broadphase, RayCollector& cb);

}  // namespace eng::detail
