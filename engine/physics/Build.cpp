// Building Bullet shapes, objects, bodies and constraints from the components.
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/physics/detail/Poses.h"
#include "engine/physics/detail/WorldImpl.h"

namespace eng::detail {

// ---- Poses ---------------------------------------------------------------------------------

Vec3 ColliderCenter(const Collider& c) {
  if (auto* b = dynamic_cast<const BoxCollider*>(&c)) return b->Center();
  if (auto* s = dynamic_cast<const SphereCollider*>(&c)) return s->Center();
  if (auto* k = dynamic_cast<const CapsuleCollider*>(&c)) return k->Center();
  if (auto* w = dynamic_cast<const WheelCollider*>(&c)) return w->Center();
  return {};
}

// Walks from the transform up to the ancestor, applying each local scale, rotation and position on
// the way. The ancestor's own rotation and position stay out, so the result is in its frame. With
// the ancestor as the transform itself, the loop does not run.
void PoseRelativeTo(const Transform& t, Vec3 center, const Transform& ancestor, Vec3& pos, Quat& rot) {
  Vec3 p = center;
  Quat q = Quat::Identity();
  const Transform* n = &t;
  for (; n && n != &ancestor; n = n->Parent()) {
    p = n->LocalRotation() * Vec3::Scale(n->LocalScale(), p) + n->LocalPosition();
    q = n->LocalRotation() * q;
  }
  // The ancestor's scale goes into the position, because a Bullet transform carries only rotation
  // and translation: an offset of 2 under scale 3 becomes 6.
  pos = Vec3::Scale(ancestor.LossyScale(), p);
  rot = q;
}

// ---- Helpers -------------------------------------------------------------------------------

namespace {

template <typename T>
void EraseValue(std::vector<T*>& list, const T* v) {
  list.erase(std::remove(list.begin(), list.end(), v), list.end());
}

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

int Depth(const Transform& t) {
  int d = 0;
  for (const Transform* p = t.Parent(); p; p = p->Parent()) ++d;
  return d;
}

// Makes an orthonormal frame from two axes that may be zero, unnormalized or parallel. The second
// axis loses its part along the first, and the third is their cross product. The axes become the
// matrix columns, while btMatrix3x3 takes its values row by row.
btMatrix3x3 Basis(Vec3 x, Vec3 y) {
  x = x.Normalized();
  if (x == Vec3::Zero()) x = Vec3::Right();
  y = (y - x * Vec3::Dot(x, y)).Normalized();
  if (y == Vec3::Zero()) {
    // The seed must not be nearly parallel to x, or nothing would be left of it after the
    // projection; so a mostly vertical x takes the forward axis.
    const Vec3 seed = std::fabs(x.y) < 0.9f ? Vec3::Up() : Vec3::Forward();
    y = (seed - x * Vec3::Dot(x, seed)).Normalized();
  }
  const Vec3 z = Vec3::Cross(x, y);
  return btMatrix3x3(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
}

}  // namespace

// A Rigidbody counts only while it has a record in this very world. One without is passed over,
// and ResolveBody then goes on looking in the parents.
Rigidbody* WorldImpl::BodyComponentIn(const GameObject& go) const {
  for (auto& comp : go.Components())
    if (auto* rb = dynamic_cast<Rigidbody*>(comp.get()))
      if (rb->rec_ && rb->rec_->world == this) return rb;
  return nullptr;
}

// Tells whether a collider becomes a child of its body's compound. It reads the trigger flag and
// shape that BuildShape stored, so it is only current after the shape has been built.
bool WorldImpl::IsSolid(const ColliderRec& c) const {
  return c.shape && !c.trigger && c.collider->kind_ != Collider::Kind::Wheel && c.collider->kind_ != Collider::Kind::Mesh;
}

// ---- Flush -----------------------------------------------------------------------------------

void WorldImpl::Flush() {
  if (!structureDirty) return;
  structureDirty = false;
  // Attachment comes first: whether a collider gets an object of its own or a place in a compound
  // depends on its body, and ResolveBody marks shapes dirty for the next loop.
  for (auto& c : colliders)
    if (c->attachDirty) ResolveBody(*c);
  for (auto& c : colliders) {
    if (!c->shapeDirty) continue;
    // The compound points at its child shapes, so the body object must go before BuildShape frees
    // one. Removal resets childIndex on all its solids, so a second dirty collider of the same
    // body skips this step.
    if (c->body && c->childIndex >= 0) {
      RemoveBodyObject(*c->body);
      c->body->rebuild = true;
    }
    RemoveColliderObject(*c);
    BuildShape(*c);
    BuildColliderObject(*c);
    // Catches a collider that has only now become solid, such as a former trigger: it had no child
    // index, so the check above did not see it.
    if (c->body && IsSolid(*c)) c->body->rebuild = true;
    c->shapeDirty = false;
  }
  for (auto& b : bodies) {
    b->wheels.clear();
    for (ColliderRec* c : b->attached)
      if (c->collider->kind_ == Collider::Kind::Wheel) b->wheels.push_back(static_cast<WheelCollider*>(c->collider));
    // A wheel joined or left: whether it may be query-only changes.
    if ((b->body || b->parked) && WantsQueryOnly(*b) != b->queryOnly) b->rebuild = true;
  }
  // Bodies come before joints, since a constraint needs its finished Bullet bodies and their mass
  // centres, and building a body marks the joints that must follow.
  for (auto& b : bodies)
    if (b->rebuild) BuildBody(*b);
  // Sorted before UpdateLists, which fills its lists in the order of the bodies and so passes the
  // parent-first order on.
  SortBodies();
  for (auto& j : joints)
    if (j->rebuild) BuildJoint(*j);
  UpdateLists();
  // Many objects inserted one by one (a city being built) leave the broadphase's trees
  // lopsided, and every ray and shape cast walks them: rebuild them balanced.
  if (objectsAddedSinceOptimize >= kOptimizeAfterAdding) {
    broadphase.optimize();
    objectsAddedSinceOptimize = 0;
  }
  // Building never marks new work, but a malformed tree could; never loop on it.
  structureDirty = false;
}

// ---- Lists and tracking ------------------------------------------------------------------------

bool WorldImpl::WantsQueryOnly(const BodyRec& b) const {
  // A body qualifies when it is kinematic, has solids but no wheels, and none of its solids
  // accepts a layer. One solid that accepts something is enough to keep the whole body in the
  // simulated world.
  if (!b.kinematic || !b.wheels.empty() || b.solids.empty()) return false;
  for (const ColliderRec* c : b.solids)
    if (c->accepts != 0) return false;
  return true;
}

void WorldImpl::SetWatched(ColliderRec& c, bool on) {
  // The flag keeps Track and Untrack calls paired one to one, however often UpdateLists asks for
  // the same state.
  if (c.watching == on) return;
  c.watching = on;
  Transform& t = c.collider->GetTransform();
  if (on) {
    watches[&t].colliders.push_back(&c);
    t.Track();
    return;
  }
  t.Untrack();
  auto it = watches.find(&t);
  if (it == watches.end()) return;
  EraseValue(it->second.colliders, &c);
  // Several colliders and a body may share one transform, so the entry goes only when the last of
  // them has left.
  if (!it->second.body && it->second.colliders.empty()) watches.erase(it);
}

void WorldImpl::SetWatched(BodyRec& b, bool on) {
  if (b.watching == on) return;
  b.watching = on;
  Transform& t = b.rb->GetTransform();
  if (on) {
    watches[&t].body = &b;
    t.Track();
    return;
  }
  t.Untrack();
  auto it = watches.find(&t);
  if (it == watches.end()) return;
  if (it->second.body == &b) it->second.body = nullptr;
  if (!it->second.body && it->second.colliders.empty()) watches.erase(it);
}

// Rebuilds the raw pointer lists and layer masks from the records. It must run after anything that
// parks, builds or reorders bodies in Flush, because each list depends on those states.
void WorldImpl::UpdateLists() {
  simulated.clear();
  queryOnlyBodies.clear();
  wheelBodies.clear();
  bodyTriggers.clear();
  queryOnlyLayers = 0;
  parkedLayers = 0;
  for (auto& bp : bodies) {
    BodyRec& b = *bp;
    const bool inWorld = b.body != nullptr || b.parked;
    // Query-only bodies are not watched, and neither are the colliders attached to them (below).
    SetWatched(b, inWorld && !b.queryOnly);
    if (!inWorld) continue;
    if (b.queryOnly) {
      queryOnlyBodies.push_back(&b);
      queryOnlyLayers |= b.tag.layers;
      if (b.parked) parkedLayers |= b.tag.layers;
    } else {
      simulated.push_back(&b);
    }
    if (!b.wheels.empty()) wheelBodies.push_back(&b);
  }
  for (auto& cp : colliders) {
    ColliderRec& c = *cp;
    const bool wheel = c.collider->kind_ == Collider::Kind::Wheel;
    SetWatched(c, !wheel && !(c.body && c.body->queryOnly));
    // A collider with both its own object and a body can only be a trigger, since
    // BuildColliderObject makes no object for a solid that has a body.
    if (c.object && c.body) bodyTriggers.push_back(&c);
  }
  queryOnlyStale = true;
}

// Takes the collider out of the watch entries, queues and wheel list, which hold raw pointers to
// its record. The body's attached and solids lists are not touched here.
void WorldImpl::Forget(ColliderRec& c) {
  SetWatched(c, false);
  if (c.body && c.collider->kind_ == Collider::Kind::Wheel)
    EraseValue(c.body->wheels, static_cast<WheelCollider*>(c.collider));
  EraseValue(filterQueue, &c);
  EraseValue(bodyTriggers, &c);
}

// Takes the body out of the watch entries, queues and lists. Pointers held by colliders and joints
// stay as they are.
void WorldImpl::Forget(BodyRec& b) {
  SetWatched(b, false);
  EraseValue(syncQueue, &b);
  EraseValue(simulated, &b);
  EraseValue(queryOnlyBodies, &b);
  EraseValue(wheelBodies, &b);
  EraseValue(unparked, &b);
}

void WorldImpl::SortBodies() {
  // Depth counts all ancestors, not just those with bodies, so a body always sorts before the
  // bodies beneath it. Equal depths fall back to the id, which makes the order repeatable.
  for (auto& b : bodies) b->depth = Depth(b->rb->GetTransform());
  std::sort(bodies.begin(), bodies.end(), [](const std::unique_ptr<BodyRec>& a, const std::unique_ptr<BodyRec>& b) {
    return a->depth != b->depth ? a->depth < b->depth : a->id < b->id;
  });
}

void WorldImpl::ResolveBody(ColliderRec& c) {
  c.attachDirty = false;
  BodyRec* found = nullptr;
  // The nearest body wins, starting with the collider's own object; with none up to the root the
  // collider is static.
  for (const Transform* t = &c.collider->GetTransform(); t && !found; t = t->Parent())
    if (Rigidbody* rb = BodyComponentIn(t->GetGameObject())) found = rb->rec_;
  if (found == c.body) return;
  if (BodyRec* old = c.body) {
    EraseValue(old->attached, &c);
    // If the collider is part of the old compound, that whole object is taken down now, while
    // c.body still names its owner. RemoveBodyObject also saves the velocity for the rebuild.
    if (c.childIndex >= 0) {
      RemoveBodyObject(*old);
      old->rebuild = true;
    }
  }
  c.body = found;
  c.childIndex = -1;
  c.tag.body = found;
  if (found) {
    // Attached colliders stay sorted by id, so the children of the compound get the same order
    // whatever the order of attaching.
    auto it = std::lower_bound(found->attached.begin(), found->attached.end(), &c,
                               [](const ColliderRec* a, const ColliderRec* b) { return a->id < b->id; });
    found->attached.insert(it, &c);
    // Asks the component for its trigger state, because c.trigger is not refreshed until
    // BuildShape. Wheels and triggers add nothing to the compound, so they need no rebuild.
    if (c.collider->kind_ != Collider::Kind::Wheel && !c.collider->IsTrigger()) found->rebuild = true;
  }
  c.shapeDirty = true;  // between own object and compound
}

// ---- Shapes ----------------------------------------------------------------------------------

void WorldImpl::BuildShape(ColliderRec& c) {
  // The shape goes first because a mesh shape points into the vertex array and edge map freed
  // after it. Any object still using the shape must already be removed, as Flush does.
  c.shape.reset();
  c.meshArray.reset();
  c.triangleInfo.reset();
  c.meshVertices.clear();
  c.meshIndices.clear();
  c.volume = 0;
  Collider& col = *c.collider;
  const Transform& t = col.GetTransform();
  c.trigger = col.IsTrigger();
  c.center = ColliderCenter(col);
  c.scale = t.LossyScale();
  // Mirrored transforms have negative scale, which would give negative sizes; the primitive shapes
  // therefore use absolute values.
  const Vec3 s = Abs(c.scale);
  const std::string& name = col.GetGameObject().Name();

  if (auto* box = dynamic_cast<BoxCollider*>(&col)) {
    const Vec3 h = Vec3::Scale(box->Size(), s) * 0.5f;
    // Half extents have a floor of 0.0005, so a box with a size of zero on one axis still has some
    // thickness and volume.
    const btVector3 half(std::max(h.x, 0.0005f), std::max(h.y, 0.0005f), std::max(h.z, 0.0005f));
    auto shape = std::make_unique<btBoxShape>(half);
    // The collision margin shrinks with thin boxes: a smallest half extent of 0.05 gives 0.01
    // rather than 0.04, so the margin never takes up more than a fifth of it.
    shape->setMargin(std::min(0.04f, 0.2f * std::min({half.x(), half.y(), half.z()})));
    c.volume = 8 * half.x() * half.y() * half.z();
    c.shape = std::move(shape);
  } else if (auto* sphere = dynamic_cast<SphereCollider*>(&col)) {
    // A sphere cannot be stretched, so the largest axis scale counts: radius 0.5 under scale (1,
    // 2, 1) becomes 1.
    const float r = std::max(sphere->Radius() * std::max({s.x, s.y, s.z}), 0.0005f);
    c.shape = std::make_unique<btSphereShape>(r);
    c.volume = 4.0f / 3.0f * kPi * r * r * r;
  } else if (auto* cap = dynamic_cast<CapsuleCollider*>(&col)) {
    const int axis = cap->Direction();
    // The radius follows the larger scale of the two axes across the capsule, the height the scale
    // along it.
    const float rs = axis == 0 ? std::max(s.y, s.z) : (axis == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y));
    const float r = std::max(cap->Radius() * rs, 0.0005f);
    const float h = cap->Height() * s[axis];
    // Bullet wants the length between the cap centres, not the full height: height 2 with radius
    // 0.5 gives 1. A height below two radii gives 0, which leaves a sphere.
    const float cyl = std::max(h - 2 * r, 0.0f);
    if (axis == 0)
      c.shape = std::make_unique<btCapsuleShapeX>(r, cyl);
    else if (axis == 1)
      c.shape = std::make_unique<btCapsuleShape>(r, cyl);
    else
      c.shape = std::make_unique<btCapsuleShapeZ>(r, cyl);
    c.volume = kPi * r * r * cyl + 4.0f / 3.0f * kPi * r * r * r;
  } else if (auto* mesh = dynamic_cast<MeshCollider*>(&col)) {
    // Returning without a shape leaves the collider out of both worlds, since IsSolid and
    // BuildColliderObject each demand one. The flag keeps the error from repeating at every
    // rebuild.
    if (c.body) {
      if (!c.refusedLogged)
        Log::Error("mesh collider on '{}' is under a rigid body: only static meshes are simulated", name);
      c.refusedLogged = true;
      return;
    }
    const TriangleMesh* m = mesh->Mesh().get();
    if (!m || m->Indices.empty()) return;  // nothing to collide with yet
    const std::size_t nv = m->Vertices.size();
    if (m->Indices.size() % 3 != 0 || nv == 0) {
      Log::Error("mesh collider on '{}' refused: {} indices is not whole triangles", name, m->Indices.size());
      return;
    }
    // Bullet looks vertices up by index without a bounds check, so each index is tested before any
    // reaches it.
    for (std::uint32_t i : m->Indices)
      if (i >= nv) {
        Log::Error("mesh collider on '{}' refused: index {} beyond {} vertices", name, i, nv);
        return;
      }
    for (const Vec3& v : m->Vertices)
      if (!Finite(v)) {
        Log::Error("mesh collider on '{}' refused: a vertex is not finite", name);
        return;
      }
    c.meshVertices.reserve(nv);
    // Scale is baked into the copied vertices because the object's transform cannot hold it. The
    // sign is kept here, so a mirrored mesh stays mirrored.
    for (const Vec3& v : m->Vertices) c.meshVertices.push_back(ToBt(Vec3::Scale(v, c.scale)));
    c.meshIndices.assign(m->Indices.begin(), m->Indices.end());
    // The array only refers to these two buffers; they must stay alive and unmoved as long as the
    // shape exists. The vertex stride is the size of btVector3, which has a fourth, padding
    // component.
    c.meshArray = std::make_unique<btTriangleIndexVertexArray>(
        static_cast<int>(c.meshIndices.size() / 3), c.meshIndices.data(), 3 * static_cast<int>(sizeof(int)),
        static_cast<int>(nv), reinterpret_cast<btScalar*>(c.meshVertices.data()), static_cast<int>(sizeof(btVector3)));
    auto shape = std::make_unique<btBvhTriangleMeshShape>(c.meshArray.get(), true);
    c.triangleInfo = std::make_unique<btTriangleInfoMap>();
    // Stores the angles between neighbouring triangles, from which Bullet's edge utility can
    // correct contact normals at inner edges. The shape keeps a pointer to the map, so the map
    // lives in the record beside it.
    btGenerateInternalEdgeInfo(shape.get(), c.triangleInfo.get());
    c.shape = std::move(shape);
  } else {
    return;  // wheels have no shape
  }
  c.shape->setUserPointer(&c);
  UpdateTags(c);
}

void WorldImpl::UpdateTags(ColliderRec& c) {
  c.layer = c.collider->GetGameObject().Layer();
  c.exclude = c.collider->ExcludeLayers();
  // The layer's matrix row minus the collider's own exclusions: row 0b0111 with exclusion 0b0010
  // accepts 0b0101.
  c.accepts = matrix[c.layer] & ~c.exclude;
  if (c.object) {
    c.tag.layers = Layers::Bit(c.layer);
    c.tag.accepts = c.accepts;
  }
  // A solid in a compound has no object of its own, so its change must reach the tag of the body.
  if (c.body && c.childIndex >= 0) UpdateBodyTag(*c.body);
}

// Takes the union over the solids. This is coarse: with one solid on layer 1 and another on layer
// 3 the body shows both, while the exact masks stay in the collider records.
void WorldImpl::UpdateBodyTag(BodyRec& b) {
  b.tag.layers = 0;
  b.tag.accepts = 0;
  for (const ColliderRec* s : b.solids) {
    b.tag.layers |= Layers::Bit(s->layer);
    b.tag.accepts |= s->accepts;
  }
}

void WorldImpl::RefreshFilters(btCollisionObject* obj) {
  // Query-only bodies are in no pair (and not simulated) to begin with.
  if (auto* tag = obj ? static_cast<const ObjectTag*>(obj->getUserPointer()) : nullptr; tag && tag->queryOnly) return;
  if (obj && obj->getBroadphaseHandle()) {
    btBroadphaseProxy* proxy = obj->getBroadphaseHandle();
    // Old pairs go first, together with their cached contacts, so a pair that is now forbidden
    // does not live on.
    broadphase.getOverlappingPairCache()->cleanProxyFromPairs(proxy, &dispatcher);
    // The broadphase refuses pairs by layer: find this object's pairs again under the new
    // filters, also when it does not move.
    broadphase.setAabbForceUpdate(proxy, proxy->m_aabbMin, proxy->m_aabbMax, &dispatcher);
  }
  // A sleeping body would not notice that its support no longer collides with it, so it is woken.
  if (obj) obj->activate(true);
}

// ---- Own objects of static colliders and triggers --------------------------------------------

void WorldImpl::BuildColliderObject(ColliderRec& c) {
  // Solids under a body are left to the compound in BuildBody; this makes objects for static
  // colliders and for triggers, with or without a body.
  if (!c.shape || (c.body && !c.trigger)) return;
  auto obj = std::make_unique<btCollisionObject>();
  obj->setCollisionShape(c.shape.get());
  CenterWorldPose(c.collider->GetTransform(), c.center, c.pos, c.rot);
  obj->setWorldTransform(ToBt(c.pos, c.rot));
  obj->setInterpolationWorldTransform(obj->getWorldTransform());
  c.tag.kind = c.trigger ? ObjKind::Trigger : ObjKind::Static;
  c.tag.collider = &c;
  c.tag.body = c.body;
  obj->setUserPointer(&c.tag);
  c.object = std::move(obj);
  // Must follow the assignment of c.object, without which the tag's masks are not filled, and
  // precede the insertion below, where the broadphase already filters by layer.
  UpdateTags(c);
  if (c.trigger) {
    // A trigger detects overlaps without pushing anything back. It is kept awake because Bullet
    // skips pairs in which both sides are inactive, so a sleeping body inside it would be lost.
    c.object->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE |
                                btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    c.object->setActivationState(DISABLE_DEACTIVATION);
  } else {
    c.object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    c.object->setActivationState(ISLAND_SLEEPING);
  }
  // Bullet's own group and mask let every pair through, which leaves the decision to the layer
  // masks in the tags.
  world.addCollisionObject(c.object.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
  ++objectsAddedSinceOptimize;
}

void WorldImpl::RemoveColliderObject(ColliderRec& c) {
  if (!c.object) return;
  world.removeCollisionObject(c.object.get());
  c.object.reset();
}

// ---- Bodies ----------------------------------------------------------------------------------

void WorldImpl::RemoveBodyObject(BodyRec& b) {
  // Constraints refer to the Bullet body and must leave the world before it is freed. Their joints
  // are marked, so that the next pass over the joints makes them again.
  for (auto& j : joints)
    if (j->constraint && (j->own == &b || j->connected == &b)) {
      RemoveJointConstraint(*j);
      j->rebuild = true;
      structureDirty = true;
    }
  if (!b.body && !b.parked) return;
  b.parked = false;
  // Saves the motion in the component, from which BuildBody restores it, so a rebuild does not
  // stop a moving body. The kinematic flag is still that of the last build, so a body just
  // switched to kinematic is saved too.
  if (b.body && !b.kinematic) {
    b.rb->velocity_ = FromBt(b.body->getLinearVelocity());
    b.rb->angularVelocity_ = FromBt(b.body->getAngularVelocity());
  }
  if (!b.body)
    ;
  else if (b.inQueryWorld)
    queryWorld.removeCollisionObject(b.body.get());
  else
    world.removeRigidBody(b.body.get());
  b.inQueryWorld = false;
  b.body.reset();
  b.compound.reset();
  // An index of -1 says that the solid is in no compound; Flush and UpdateTags rely on it.
  for (ColliderRec* s : b.solids) s->childIndex = -1;
  b.solids.clear();
  structureDirty = true;
}

// Builds in two passes. Bullet wants the mass centre at the origin of the shape and the inertia
// along its axes, so a temporary compound in the object's frame first yields that principal frame,
// and the real one then places its children relative to it. With `wanted` set, a query-only body
// gets its object at once instead of being parked.
void WorldImpl::BuildBody(BodyRec& b, bool wanted) {
  RemoveBodyObject(b);
  b.rebuild = false;
  Rigidbody& rb = *b.rb;
  b.kinematic = rb.isKinematic_;
  Vec3 P;
  Quat R;
  WorldPose(rb, P, R);
  const Transform& bodyT = rb.GetTransform();

  b.wheels.clear();
  for (ColliderRec* c : b.attached) {
    if (IsSolid(*c)) b.solids.push_back(c);
    if (c->collider->kind_ == Collider::Kind::Wheel) b.wheels.push_back(static_cast<WheelCollider*>(c->collider));
  }
  const std::size_t n = b.solids.size();
  std::vector<btTransform> rel(n);
  float totalVolume = 0;
  btCompoundShape probe(false, static_cast<int>(n));
  for (std::size_t i = 0; i < n; ++i) {
    ColliderRec& c = *b.solids[i];
    PoseRelativeTo(c.collider->GetTransform(), c.center, bodyT, c.pos, c.rot);
    rel[i] = ToBt(c.pos, c.rot);
    totalVolume += c.volume;
    probe.addChildShape(rel[i], c.shape.get());
  }

  const float mass = rb.mass_;
  btTransform principal = btTransform::getIdentity();
  btVector3 inertia(mass / 6, mass / 6, mass / 6);  // a unit cube's, for a body with no colliders
  if (n > 0) {
    std::vector<btScalar> masses(n);
    // Mass is shared by volume: 10 over volumes 1 and 4 gives 2 and 8. Without any volume it is
    // split evenly.
    for (std::size_t i = 0; i < n; ++i)
      masses[i] = totalVolume > 0 ? mass * b.solids[i]->volume / totalVolume : mass / static_cast<float>(n);
    probe.calculatePrincipalAxisTransform(masses.data(), principal, inertia);
    // Keeps a long thin body from having almost no inertia about one axis, where a small torque
    // would spin it wildly. A largest value of 10 sets the floor at 0.001.
    const btScalar floor = std::max(inertia[inertia.maxAxis()] * 1e-4f, 1e-6f);
    for (int k = 0; k < 3; ++k) inertia[k] = std::max(inertia[k], floor);
  }
  // Only the origin moves; the axes and the inertia stay those found from the colliders.
  if (rb.customCenterOfMass_) principal.setOrigin(ToBt(rb.centerOfMass_));
  b.com = principal;
  b.inertia = FromBt(inertia);

  const btTransform toCom = principal.inverse();
  for (std::size_t i = 0; i < n; ++i) {
    ColliderRec& c = *b.solids[i];
    // The child index must equal the order of addChildShape below, as both follow b.solids.
    c.childIndex = static_cast<int>(i);
    c.localInBody = toCom * rel[i];
  }
  b.tag.kind = ObjKind::Body;
  b.tag.body = &b;
  b.tag.collider = nullptr;
  // The accept masks must be fresh before WantsQueryOnly reads them on the way to choosing a
  // world.
  for (ColliderRec* c : b.solids) UpdateTags(*c);
  UpdateBodyTag(b);
  b.queryOnly = WantsQueryOnly(b);
  b.tag.queryOnly = b.queryOnly;
  b.kinematicMoving = false;
  b.pos = P;
  b.rot = R;
  // Needs com and localInBody from above, and is worked out before parking because a parked body
  // has no object to measure.
  if (b.queryOnly) b.reach = ReachOf(b);
  if (b.queryOnly && !wanted) {
    // Parked until a query comes near.
    b.parked = true;
    // Besides the joints of this body, those with neither a constraint nor the inert mark are
    // tried again: they may have been waiting for it.
    for (auto& j : joints)
      if (j->own == &b || j->connected == &b || (!j->constraint && !j->inert)) j->rebuild = true;
    return;
  }
  b.compound = std::make_unique<btCompoundShape>(true, static_cast<int>(n));
  for (ColliderRec* c : b.solids) b.compound->addChildShape(c->localInBody, c->shape.get());
  // Bullet needs some shape even for a body without colliders.
  if (!b.empty) b.empty = std::make_unique<btEmptyShape>();
  btCollisionShape* shape = n > 0 ? static_cast<btCollisionShape*>(b.compound.get()) : b.empty.get();

  // The Bullet body sits at the mass centre with principal axes, not at the object's pose; going
  // back to the object takes the inverse of b.com.
  const btTransform worldT = ToBt(P, R) * principal;
  b.motion.target = worldT;
  // A kinematic body has no mass, and Bullet reads its pose from the motion state at each step. A
  // simulated one gets no motion state.
  btRigidBody::btRigidBodyConstructionInfo info(b.kinematic ? 0 : mass, b.kinematic ? &b.motion : nullptr, shape,
                                                b.kinematic ? btVector3(0, 0, 0) : inertia);
  info.m_startWorldTransform = worldT;
  info.m_linearDamping = 0;
  info.m_angularDamping = 0;
  info.m_linearSleepingThreshold = 0.05f;
  info.m_angularSleepingThreshold = 0.05f;
  b.body = std::make_unique<btRigidBody>(info);
  b.body->setWorldTransform(worldT);
  b.body->setInterpolationWorldTransform(worldT);
  b.body->setUserPointer(&b.tag);
  int flags = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
  if (b.kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  // Replaces the flags as a whole, including the static one Bullet sets for zero mass, which would
  // otherwise stay on a kinematic body.
  b.body->setCollisionFlags(flags);
  if (b.queryOnly) {
    b.body->forceActivationState(ISLAND_SLEEPING);
  } else if (b.kinematic) {
    b.body->setActivationState(DISABLE_DEACTIVATION);
  } else {
    // Gives back the velocity that RemoveBodyObject saved, or that was set on the component before
    // any object existed.
    b.body->setLinearVelocity(ToBt(rb.velocity_));
    b.body->setAngularVelocity(ToBt(rb.angularVelocity_));
  }
  if (b.queryOnly) {
    queryWorld.addCollisionObject(b.body.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    b.inQueryWorld = true;
  } else {
    world.addRigidBody(b.body.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
  }
  // Has to come after the insertion, since addRigidBody gives a simulated body the world's gravity
  // unless its flags already forbid it.
  ApplyBodySettings(b);
  for (auto& j : joints)
    if (j->own == &b || j->connected == &b || (!j->constraint && !j->inert)) j->rebuild = true;
}

float WorldImpl::ReachOf(const BodyRec& b) {
  // How far from the object's position its colliders reach.
  const btTransform toObject = b.com;
  float reach = 0;
  for (const ColliderRec* c : b.solids) {
    btVector3 centre;
    btScalar radius = 0;
    c->shape->getBoundingSphere(centre, radius);
    // Distance to the collider's bounding sphere plus its radius: a sphere of 0.5 centred 2 away
    // reaches 2.5. Being a plain distance, it holds for any rotation of the object.
    reach = std::max(reach, (toObject * (c->localInBody * centre)).length() + radius);
  }
  return reach;
}

void WorldImpl::Park(BodyRec& b) {
  // A body with a constraint cannot be parked, because the constraint refers to its Bullet body.
  if (!b.body || !b.queryOnly || !b.joints.empty()) return;
  if (b.inQueryWorld) queryWorld.removeCollisionObject(b.body.get());
  b.inQueryWorld = false;
  b.body.reset();
  b.compound.reset();
  // Unlike RemoveBodyObject this keeps the solids, tag and reach, which still describe the body
  // while it has no object.
  b.parked = true;
  parkedLayers |= b.tag.layers;
}

void WorldImpl::ApplyBodySettings(BodyRec& b) {
  if (!b.body) return;
  btRigidBody& body = *b.body;
  const Rigidbody& rb = *b.rb;
  // With this flag Bullet leaves the body's gravity alone, so the value set next, zero for a body
  // that does not use gravity, stays in force.
  body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
  body.setGravity(rb.useGravity_ && !b.kinematic ? ToBt(Gravity()) : btVector3(0, 0, 0));
  const std::uint32_t f = rb.constraints_;
  body.setLinearFactor(btVector3(f & kFreezePositionX ? 0 : 1, f & kFreezePositionY ? 0 : 1, f & kFreezePositionZ ? 0 : 1));
  body.setAngularFactor(btVector3(f & kFreezeRotationX ? 0 : 1, f & kFreezeRotationY ? 0 : 1, f & kFreezeRotationZ ? 0 : 1));
  if (!b.kinematic) {
    // The factors hold back only what forces and impulses add, so speed already present on a
    // frozen axis is removed here: (3, 1, 0) with X frozen becomes (0, 1, 0).
    body.setLinearVelocity(body.getLinearVelocity() * body.getLinearFactor());
    body.setAngularVelocity(body.getAngularVelocity() * body.getAngularFactor());
  }
  if (rb.collisionDetection_ != CollisionDetectionMode::Discrete && !b.kinematic && b.compound &&
      b.compound->getNumChildShapes() > 0) {
    btVector3 lo, hi;
    b.compound->getAabb(btTransform::getIdentity(), lo, hi);
    const btVector3 ext = (hi - lo) * 0.5f;
    const float smallest = ext[ext.minAxis()];
    // Sweeping starts once a step moves the body farther than its smallest half extent. With half
    // extents (1, 0.5, 0.2) that is 0.2, and the swept sphere has radius 0.16, which fits inside
    // the body.
    body.setCcdMotionThreshold(smallest);
    body.setCcdSweptSphereRadius(smallest * 0.8f);
  } else {
    // A threshold of zero switches continuous detection off, also when the mode was changed on a
    // live body.
    body.setCcdMotionThreshold(0);
    body.setCcdSweptSphereRadius(0);
  }
}

// ---- Joints ----------------------------------------------------------------------------------

void WorldImpl::RemoveJointConstraint(JointRec& j) {
  if (!j.constraint) return;
  world.removeConstraint(j.constraint.get());
  j.constraint.reset();
  // Keeps both bodies' joint lists exact; Park decides by whether that list is empty.
  if (j.own) EraseValue(j.own->joints, &j);
  if (j.connected) EraseValue(j.connected->joints, &j);
}

void WorldImpl::BuildJoint(JointRec& j) {
  // Must run while own and connected still name the old bodies, because it takes the joint out of
  // their lists.
  RemoveJointConstraint(j);
  j.rebuild = false;
  j.inert = false;
  Joint& joint = *j.joint;
  const std::string& name = joint.GetGameObject().Name();
  Rigidbody* ownRb = BodyComponentIn(joint.GetGameObject());
  j.own = ownRb ? ownRb->rec_ : nullptr;
  j.connected = nullptr;
  // A joint that returns here has no constraint and is not inert, which is how BuildBody finds it
  // to try again. The error is logged once until the joint gets past these checks.
  if (!j.own || !(j.own->body || j.own->parked)) {
    if (!j.missingLogged) Log::Error("joint on '{}' needs an enabled Rigidbody on its object", name);
    j.missingLogged = true;
    return;
  }
  Rigidbody* connRb = joint.connectedBody_.Get();
  BodyRec* conn = nullptr;
  if (connRb) {
    if (!connRb->rec_ || connRb->rec_->world != this || !(connRb->rec_->body || connRb->rec_->parked))
      return;  // waits for it
    conn = connRb->rec_;
    if (conn == j.own) {
      if (!j.missingLogged) Log::Error("joint on '{}' is connected to its own body", name);
      j.missingLogged = true;
      return;
    }
  }
  j.missingLogged = false;
  // Frames are captured once per connected body and then kept. Taking them again at every rebuild
  // would make a stretched or bent joint accept its present pose as its rest pose.
  if (j.recapture || j.capturedConnected.Get() != connRb) {
    Vec3 P;
    Quat R;
    WorldPose(*ownRb, P, R);
    const Vec3 scale = ownRb->GetTransform().LossyScale();
    // The anchor is scaled to world units, as colliders are: an anchor of 1 under scale 2 lies 2
    // away. The frame is relative to the object's pose, not to the mass centre.
    j.frameOwn = btTransform(Basis(joint.axis_, joint.secondaryAxis_), ToBt(Vec3::Scale(scale, joint.anchor_)));
    const btTransform jointWorld = ToBt(P, R) * j.frameOwn;
    if (conn) {
      Vec3 CP;
      Quat CR;
      WorldPose(*connRb, CP, CR);
      const Vec3 cs = connRb->GetTransform().LossyScale();
      // The same world frame seen from the other body, so the joint starts at zero offset and
      // angle. An explicit anchor then replaces only the origin, and the joint pulls the two
      // anchors together.
      j.frameConnected = ToBt(CP, CR).inverse() * jointWorld;
      if (!joint.autoConnectedAnchor_)
        j.frameConnected.setOrigin(ToBt(Vec3::Scale(cs, joint.connectedAnchor_)));
      else
        joint.connectedAnchor_ = FromBt(j.frameConnected.getOrigin());
    } else {
      j.frameConnected = jointWorld;
      if (!joint.autoConnectedAnchor_)
        j.frameConnected.setOrigin(ToBt(joint.connectedAnchor_));
      else
        joint.connectedAnchor_ = FromBt(jointWorld.getOrigin());
    }
    j.capturedConnected = connRb;
    j.recapture = false;
  }
  // Between two kinematic bodies (or a kinematic one and the world) a joint has nothing to
  // do: its constraint is made when one of them is simulated again (frames as captured).
  j.inert = j.own->kinematic && (!conn || conn->kinematic);
  if (j.inert) {
    // The other body is recorded even without a constraint, so that BuildBody finds this joint
    // when that body is built again, perhaps no longer kinematic.
    j.connected = conn;
    return;
  }
  // A simulated body hangs on a parked one: that one needs its object now.
  for (BodyRec* side : {j.own, conn})
    if (side && side->parked) {
      BuildBody(*side, true);
      j.rebuild = false;  // marked again by building the body, and being built now
    }
  // Converts the frames from the objects to the mass centres Bullet uses. It comes after the
  // unparking above, which computes com anew. Without a connected body the frame is already in
  // world space, which suits the fixed body.
  const btTransform frameA = conn ? conn->com.inverse() * j.frameConnected : j.frameConnected;
  const btTransform frameB = j.own->com.inverse() * j.frameOwn;
  btRigidBody& a = conn ? *conn->body : btTypedConstraint::getFixedBody();
  j.constraint = std::make_unique<btGeneric6DofSpring2Constraint>(a, *j.own->body, frameA, frameB, RO_XYZ);
  // The second argument turns collisions between the linked bodies off, hence the negation.
  world.addConstraint(j.constraint.get(), !joint.enableCollision_);
  j.connected = conn;
  j.own->joints.push_back(&j);
  if (conn) conn->joints.push_back(&j);
  j.params = true;
  ApplyJointParams(j);
}

void WorldImpl::ApplyJointParams(JointRec& j) {
  j.params = false;
  if (!j.constraint) return;
  btGeneric6DofSpring2Constraint& c = *j.constraint;
  constexpr float kFreeLo = 1, kFreeHi = -1;  // low above high: no limit
  // Stays just short of a half turn, where an angle would wrap round to the opposite sign.
  constexpr float kMaxAngle = 179.9f * kDeg2Rad;
  // Bullet measures joint angles the other way round from Quat::AngleAxis: our [lo, hi] is
  // its [-hi, -lo], and motor speeds and spring targets change sign.
  const auto angular = [&](int axis, float loDeg, float hiDeg) {
    // Limits of -10 to 80 degrees become -80 to 10 for Bullet.
    c.setLimit(axis, std::max(-hiDeg * kDeg2Rad, -kMaxAngle), std::min(-loDeg * kDeg2Rad, kMaxAngle));
  };
  // Each step corrects 80 percent of the error at a limit, and zero softness keeps the limits
  // hard.
  for (int axis = 0; axis < 6; ++axis) {
    c.setParam(BT_CONSTRAINT_STOP_ERP, 0.8f, axis);
    c.setParam(BT_CONSTRAINT_STOP_CFM, 0.0f, axis);
  }
  // Locks all six axes first, which also clears limits from an earlier call on a live constraint.
  // A fixed joint stays like this; the other kinds open their axes below.
  for (int axis = 0; axis < 3; ++axis) c.setLimit(axis, 0, 0);
  for (int axis = 3; axis < 6; ++axis) c.setLimit(axis, 0, 0);
  switch (j.joint->kind_) {
    case Joint::Kind::Fixed:
      break;
    case Joint::Kind::Hinge: {
      auto& h = static_cast<HingeJoint&>(*j.joint);
      if (h.useLimits_)
        angular(3, h.limits_.Min, h.limits_.Max);
      else
        c.setLimit(3, kFreeLo, kFreeHi);
      c.setBounce(3, h.limits_.Bounciness);
      // Passed also when false, so that a motor switched off stops on an existing constraint; the
      // spring below works the same way.
      c.enableMotor(3, h.useMotor_);
      if (h.useMotor_) {
        c.setTargetVelocity(3, -h.motor_.TargetVelocity * kDeg2Rad);
        c.setMaxMotorForce(3, h.motor_.Force);
      }
      c.enableSpring(3, h.useSpring_);
      if (h.useSpring_) {
        c.setStiffness(3, h.spring_.Spring);
        c.setDamping(3, h.spring_.Damper);
        c.setEquilibriumPoint(3, -h.spring_.TargetPosition * kDeg2Rad);
      }
      break;
    }
    case Joint::Kind::Configurable: {
      auto& k = static_cast<ConfigurableJoint&>(*j.joint);
      // Entries 0 to 2 of motion_ are the linear axes and 3 to 5 the angular ones. A linear limit
      // is symmetric: 0.5 allows -0.5 to 0.5.
      for (int axis = 0; axis < 3; ++axis) {
        const float lim = k.linearLimit_.Limit;
        switch (k.motion_[axis]) {
          case ConfigurableJointMotion::Locked: c.setLimit(axis, 0, 0); break;
          case ConfigurableJointMotion::Limited: c.setLimit(axis, -lim, lim); break;
          case ConfigurableJointMotion::Free: c.setLimit(axis, kFreeLo, kFreeHi); break;
        }
        c.setBounce(axis, k.linearLimit_.Bounciness);
      }
      // Only the X axis has separate low and high limits; Y and Z mirror one value, so 30 means
      // -30 to 30.
      const float lows[3] = {k.lowAngularX_.Limit, -k.angularY_.Limit, -k.angularZ_.Limit};
      const float highs[3] = {k.highAngularX_.Limit, k.angularY_.Limit, k.angularZ_.Limit};
      const float bounce[3] = {k.lowAngularX_.Bounciness, k.angularY_.Bounciness, k.angularZ_.Bounciness};
      for (int a = 0; a < 3; ++a) {
        switch (k.motion_[3 + a]) {
          case ConfigurableJointMotion::Locked: c.setLimit(3 + a, 0, 0); break;
          case ConfigurableJointMotion::Limited: angular(3 + a, lows[a], highs[a]); break;
          case ConfigurableJointMotion::Free: c.setLimit(3 + a, kFreeLo, kFreeHi); break;
        }
        c.setBounce(3 + a, bounce[a]);
      }
      break;
    }
  }
  // Sleeping bodies would not respond to a new motor, spring or limit, so both sides are woken.
  if (j.own && j.own->body) j.own->body->activate(true);
  if (j.connected && j.connected->body) j.connected->body->activate(true);
}

}  // namespace eng::detail
