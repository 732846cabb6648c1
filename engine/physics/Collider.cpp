/*
 * Applies changes to collider settings and links each collider to its runtime's physics world.
 * Setters store the new value, then flag the record as dirty or queue a filter update, so the
 * expensive work is left to the world. The record exists only while the collider is registered,
 * and without one a setter just stores its value. Getters that depend on the simulation flush the
 * pending work first, then look at the record again.
 */
#include "engine/physics/Collider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/detail/WorldImpl.h"

namespace eng {

GameObject* RaycastHit::Object() const { return HitCollider ? &HitCollider->GetGameObject() : nullptr; }

namespace {

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// NaN needs its own test because std::max(NaN, lo) would return NaN. A non-finite value is logged
// and becomes lo; a finite one below lo is raised silently, so -5 with lo 0.001 gives 0.001.
float AtLeast(float v, float lo, const char* what, const Component& c) {
  if (!std::isfinite(v)) {
    Log::Error("{} of '{}' must be finite; {} used", what, c.GetGameObject().Name(), lo);
    return lo;
  }
  return std::max(v, lo);
}

}  // namespace

// ---- Collider -------------------------------------------------------------------------------

Collider::~Collider() {
  if (rec_ && world_) world_->impl_->RemoveCollider(*this, false);
}

void Collider::SetIsTrigger(bool trigger) {
  if (isTrigger_ == trigger) return;
  isTrigger_ = trigger;
  MarkShapeDirty();
}

void Collider::SetMaterial(const PhysicsMaterial& material) { material_ = material; }

void Collider::SetExcludeLayers(LayerMask mask) {
  if (mask == excludeLayers_) return;
  excludeLayers_ = mask;
  if (rec_ && world_) world_->impl_->QueueFilters(*rec_);
}

Rigidbody* Collider::AttachedRigidbody() const {
  if (!rec_) return nullptr;
  // A parent change may have altered which body owns this collider, so the attachment is settled
  // before it is read. The record is tested again afterwards because the flush may change it.
  if (rec_->attachDirty) world_->impl_->Flush();
  return rec_ && rec_->body ? rec_->body->rb : nullptr;
}

bool Collider::GetBounds(Vec3& min, Vec3& max) const {
  if (!rec_) return false;
  world_->impl_->Flush();
  if (!rec_) return false;
  btVector3 lo, hi;
  // A record with its own collision object is measured at that object's transform. Otherwise the
  // shape's world transform has to be worked out, and if that fails min and max stay untouched.
  if (rec_->object) {
    rec_->object->getCollisionShape()->getAabb(rec_->object->getWorldTransform(), lo, hi);
  } else if (btTransform t; world_->impl_->ChildWorldTransform(*rec_, t)) {
    rec_->shape->getAabb(t, lo, hi);
  } else {
    return false;
  }
  min = detail::FromBt(lo);
  max = detail::FromBt(hi);
  return true;
}

void Collider::OnEnable() {
  world_ = PhysicsWorld::Of(GetRuntime());
  if (!world_) {
    Log::Error("collider on '{}' has no physics world in its runtime", GetGameObject().Name());
    return;
  }
  world_->impl_->AddCollider(*this);
}

void Collider::OnDisable() {
  if (rec_ && world_) world_->impl_->RemoveCollider(*this, true);
}

void Collider::OnDestroy() {
  if (world_) world_->impl_->DeliverPendingFor(*this);
}

void Collider::OnTransformParentChanged() {
  if (!rec_) return;
  // The record's flag says what is stale, and the world's flag says that there is stale work at
  // all; set both together.
  rec_->attachDirty = true;
  world_->impl_->structureDirty = true;
}

void Collider::MarkShapeDirty() {
  if (!rec_) return;
  rec_->shapeDirty = true;
  world_->impl_->structureDirty = true;
}

// ---- Primitive colliders ----------------------------------------------------------------------

void BoxCollider::SetCenter(Vec3 c) {
  if (!Finite(c)) {
    Log::Error("box collider centre of '{}' must be finite", GetGameObject().Name());
    // A bad centre is refused and the old one kept, whereas a bad size or radius is replaced by
    // its minimum.
    return;
  }
  center_ = c;
  MarkShapeDirty();
}

void BoxCollider::SetSize(Vec3 s) {
  // The sign is dropped before clamping, so -2 becomes 2 instead of 0.001, while 0 becomes 0.001.
  s = {AtLeast(std::fabs(s.x), 0.001f, "box size", *this), AtLeast(std::fabs(s.y), 0.001f, "box size", *this),
       AtLeast(std::fabs(s.z), 0.001f, "box size", *this)};
  size_ = s;
  MarkShapeDirty();
}

void SphereCollider::SetCenter(Vec3 c) {
  if (!Finite(c)) {
    Log::Error("sphere collider centre of '{}' must be finite", GetGameObject().Name());
    return;
  }
  center_ = c;
  MarkShapeDirty();
}

void SphereCollider::SetRadius(float r) {
  radius_ = AtLeast(r, 0.001f, "sphere radius", *this);
  MarkShapeDirty();
}

void CapsuleCollider::SetCenter(Vec3 c) {
  if (!Finite(c)) {
    Log::Error("capsule collider centre of '{}' must be finite", GetGameObject().Name());
    return;
  }
  center_ = c;
  MarkShapeDirty();
}

void CapsuleCollider::SetRadius(float r) {
  radius_ = AtLeast(r, 0.001f, "capsule radius", *this);
  MarkShapeDirty();
}

void CapsuleCollider::SetHeight(float h) {
  // Height is only kept from going negative. It is not compared with the radius here, so the two
  // can be set in either order.
  height_ = AtLeast(h, 0.0f, "capsule height", *this);
  MarkShapeDirty();
}

void CapsuleCollider::SetDirection(int axis) {
  if (axis < 0 || axis > 2) {
    Log::Error("capsule direction {} of '{}' refused (0 X, 1 Y, 2 Z)", axis, GetGameObject().Name());
    return;
  }
  direction_ = axis;
  MarkShapeDirty();
}

void MeshCollider::SetMesh(std::shared_ptr<const TriangleMesh> mesh) {
  mesh_ = std::move(mesh);
  MarkShapeDirty();
}

// Takes over both arrays without copying when the caller moves them in. Indices are not checked at
// this point.
void MeshCollider::SetMesh(std::vector<Vec3> vertices, std::vector<std::uint32_t> indices) {
  auto m = std::make_shared<TriangleMesh>();
  m->Vertices = std::move(vertices);
  m->Indices = std::move(indices);
  SetMesh(std::move(m));
}

}  // namespace eng
