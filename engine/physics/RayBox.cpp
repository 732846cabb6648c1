// Ray casts with an exact test for box colliders. Bullet casts a ray at a convex shape by an
// iterative convex cast that, on large boxes, misses or places the hit too early (measured on a
// 1 km ground slab: nearly half of the short downward probes a walker makes missed, and shallow
// rays hit up to metres short); a box is a plain slab test, so boxes get that, and Bullet keeps
// every other shape.
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>

#include <cmath>

#include "engine/physics/detail/QueryFilter.h"

namespace eng::detail {

namespace {

// Where a ray (from, to) enters a box of `half` extents posed at `pose`: the fraction along
// the ray and the world normal of the face it enters by. None when it misses, when it starts
// inside, or beyond `to`.
bool RayBox(const btVector3& from, const btVector3& to, const btTransform& pose, const btVector3& half,
            btScalar& fraction, btVector3& normal) {
  const btTransform inv = pose.inverse();
  const btVector3 a = inv * from, b = inv * to;
  const btVector3 d = b - a;
  btScalar enter = -BT_LARGE_FLOAT, leave = BT_LARGE_FLOAT;
  int axis = -1;
  btScalar sign = 0;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(d[i]) < btScalar(1e-12)) {
      if (a[i] < -half[i] || a[i] > half[i]) return false;  // parallel and outside this slab
      continue;
    }
    btScalar t0 = (-half[i] - a[i]) / d[i], t1 = (half[i] - a[i]) / d[i];
    btScalar s = -1;  // entering by the face at -half
    if (t0 > t1) {
      std::swap(t0, t1);
      s = 1;
    }
    if (t0 > enter) {
      enter = t0;
      axis = i;
      sign = s;
    }
    leave = std::min(leave, t1);
    if (enter > leave) return false;
  }
  if (axis < 0 || enter <= 0 || enter > 1) return false;  // inside at the start, or out of reach
  fraction = enter;
  btVector3 n(0, 0, 0);
  n[axis] = sign;
  normal = pose.getBasis() * n;
  return true;
}

bool IsBox(const btCollisionShape* s) { return s && s->getShapeType() == BOX_SHAPE_PROXYTYPE; }

// One walk of the broadphase, as Bullet's own ray test does: each object whose bounds the ray
// crosses is tested by Bullet, and its boxes by the slab test.
struct Walk final : btBroadphaseRayCallback {
  RayCollector& cb;
  btTransform fromT, toT;
  explicit Walk(RayCollector& collector) : cb(collector) {
    fromT.setIdentity();
    fromT.setOrigin(cb.from);
    toT.setIdentity();
    toT.setOrigin(cb.to);
    btVector3 dir = cb.to - cb.from;
    const btScalar length = dir.length();
    dir /= length;
    for (int i = 0; i < 3; ++i) {
      m_rayDirectionInverse[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
      m_signs[i] = m_rayDirectionInverse[i] < 0;
    }
    m_lambda_max = length;
  }

  void Box(const btCollisionObject* o, const btCollisionShape* shape, const btTransform& pose, int child) {
    ColliderRec* c = WorldImpl::ColliderOf(o, child);
    if (!c || !cb.filter.ColliderOk(*c)) return;
    btScalar fraction = 1;
    btVector3 normal;
    if (!RayBox(cb.from, cb.to, pose, static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin(), fraction,
                normal))
      return;
    if (!cb.all && fraction > cb.m_closestHitFraction) return;
    QueryHit h;
    h.fraction = static_cast<float>(fraction);
    h.point = cb.from.lerp(cb.to, fraction);
    h.normal = normal.normalized();
    h.collider = c;
    h.triangle = -1;
    cb.hits.push_back(h);
    if (!cb.all) cb.m_closestHitFraction = fraction;
    cb.m_collisionObject = o;
  }

  bool process(const btBroadphaseProxy* proxy) override {
    if (!cb.all && cb.m_closestHitFraction == btScalar(0)) return false;
    auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (!cb.needsCollision(o->getBroadphaseHandle())) return true;
    const btCollisionShape* shape = o->getCollisionShape();
    if (IsBox(shape)) {
      Box(o, shape, o->getWorldTransform(), -1);
      return true;
    }
    // Bullet for the rest (its box results are left out by the collector), then the boxes.
    btCollisionWorld::rayTestSingle(fromT, toT, o, shape, o->getWorldTransform(), cb);
    if (shape && shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
      const auto* compound = static_cast<const btCompoundShape*>(shape);
      for (int i = 0; i < compound->getNumChildShapes(); ++i)
        if (IsBox(compound->getChildShape(i)))
          Box(o, compound->getChildShape(i), o->getWorldTransform() * compound->getChildTransform(i), i);
    }
    return true;
  }
};

}  // namespace

bool RayCollector::Exact(const ColliderRec& c) { return IsBox(c.shape.get()); }

void CastRay(btBroadphaseInterface& broadphase, RayCollector& cb) {
  const btScalar length2 = (cb.to - cb.from).length2();
  if (length2 <= btScalar(0)) return;
  cb.exactBoxes = true;
  Walk walk(cb);
  // A short ray's candidates are the objects whose bounds meet the ray's own bounds (a few
  // more than the ray crosses, each tested all the same): for the few metres of a ground or
  // wheel probe the box walk costs a fraction of the ray walk.
  constexpr btScalar kShortRay = 4;
  if (length2 <= kShortRay * kShortRay) {
    btVector3 lo = cb.from, hi = cb.from;
    lo.setMin(cb.to);
    hi.setMax(cb.to);
    broadphase.aabbTest(lo, hi, walk);
    return;
  }
  broadphase.rayTest(cb.from, cb.to, walk);
}

}  // namespace eng::detail
