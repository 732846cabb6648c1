// Components joining and leaving the world.
#include <algorithm>

#include "engine/core/Log.h"
#include "engine/physics/detail/WorldImpl.h"

namespace eng::detail {

namespace {

// Frees the record: `rec` dangles afterwards, so other pointers to it must be cleared first. The
// last entry is swapped into the gap, which avoids shifting the list but does not keep its order.
template <typename T>
void EraseRec(std::vector<std::unique_ptr<T>>& list, const T* rec) {
  auto it = std::find_if(list.begin(), list.end(), [rec](const std::unique_ptr<T>& p) { return p.get() == rec; });
  if (it == list.end()) return;
  if (it != list.end() - 1) std::iter_swap(it, list.end() - 1);
  list.pop_back();
}

// For lists that do not own their entries: it drops every occurrence of the pointer, keeps the
// order of the rest and frees nothing.
template <typename T>
void EraseValue(std::vector<T*>& list, const T* v) {
  list.erase(std::remove(list.begin(), list.end(), v), list.end());
}

}  // namespace

// Only registers the collider; its Bullet shape is built later, which structureDirty asks for.
// Adding twice does nothing. The first component to join also gives the world its runtime.
void WorldImpl::AddCollider(Collider& c) {
  if (c.rec_) return;
  if (!runtime) {
    runtime = &c.GetRuntime();
    layerChangesSeen = runtime->LayerChanges();
  }
  auto rec = std::make_unique<ColliderRec>();
  rec->world = this;
  rec->collider = &c;
  // Colliders, bodies and joints draw from one counter, so an id also tells which joined earlier.
  rec->id = nextId++;
  c.rec_ = rec.get();
  colliders.push_back(std::move(rec));
  structureDirty = true;
}

// Takes the collider's touching pairs out, detaches it everywhere, then frees its record. Exits
// come last because callbacks may run any game code and must find the world consistent: at once
// when the collider is being destroyed, otherwise queued in pendingExits.
void WorldImpl::RemoveCollider(Collider& c, bool report) {
  ColliderRec* r = c.rec_;
  if (!r) return;
  std::vector<PairState> exits;
  for (auto it = pairs.begin(); it != pairs.end();) {
    if (it->a.Get() == &c || it->b.Get() == &c) {
      exits.push_back(std::move(*it));
      it = pairs.erase(it);
    } else {
      ++it;
    }
  }
  if (BodyRec* b = r->body) {
    EraseValue(b->attached, r);
    if (r->childIndex >= 0) {
      // The compound still points at this collider's shape: take the body out until rebuilt.
      RemoveBodyObject(*b);
      b->rebuild = true;
    }
  }
  RemoveColliderObject(*r);
  Forget(*r);
  if (!ignoredPairs.empty())
    for (auto it = ignoredPairs.begin(); it != ignoredPairs.end();) {
      // A key packs two collider ids: 0x0000000900000005 is the pair 5 and 9, and goes when either
      // of them leaves.
      const auto lo = static_cast<std::uint32_t>(*it & 0xFFFFFFFFu), hi = static_cast<std::uint32_t>(*it >> 32);
      if (lo == r->id || hi == r->id)
        it = ignoredPairs.erase(it);
      else
        ++it;
    }
  c.rec_ = nullptr;
  EraseRec(colliders, r);
  structureDirty = true;
  if (!report || shuttingDown) return;
  if (c.IsDestroying())
    DeliverExitsNow(exits);
  else
    for (auto& e : exits) pendingExits.push_back(std::move(e));
}

// Delivers exits queued by an earlier disable. They are moved to a local list first, so callbacks
// that add to pendingExits cannot disturb the loop.
void WorldImpl::DeliverPendingFor(Collider& c) {
  if (shuttingDown || pendingExits.empty()) return;
  std::vector<PairState> mine;
  for (auto it = pendingExits.begin(); it != pendingExits.end();) {
    if (it->a.Get() == &c || it->b.Get() == &c) {
      mine.push_back(std::move(*it));
      it = pendingExits.erase(it);
    } else {
      ++it;
    }
  }
  if (!mine.empty()) DeliverExitsNow(mine);
}

// Makes the colliders at and below `root` look for their body again; those not registered with
// this world are passed over.
void WorldImpl::MarkSubtreeAttach(GameObject& root) {
  for (Collider* c : root.GetComponentsInChildren<Collider>(true))
    if (c->rec_ && c->rec_->world == this) c->rec_->attachDirty = true;
  structureDirty = true;
}

void WorldImpl::AddBody(Rigidbody& rb) {
  if (rb.rec_) return;
  if (!runtime) {
    runtime = &rb.GetRuntime();
    layerChangesSeen = runtime->LayerChanges();
  }
  auto rec = std::make_unique<BodyRec>();
  rec->world = this;
  rec->rb = &rb;
  rec->id = nextId++;
  rb.rec_ = rec.get();
  bodies.push_back(std::move(rec));
  MarkSubtreeAttach(rb.GetGameObject());
  // Joints waiting for a body may now be built.
  for (auto& j : joints)
    if (!j->constraint && !j->inert) j->rebuild = true;
  structureDirty = true;
}

// Colliders and joints hold plain pointers to the body record, so they are all cleared before it
// is freed. The colliders stay registered and are marked to regroup and get new shapes.
void WorldImpl::RemoveBody(Rigidbody& rb) {
  BodyRec* b = rb.rec_;
  if (!b) return;
  RemoveBodyObject(*b);
  Forget(*b);
  for (ColliderRec* c : b->attached) {
    c->body = nullptr;
    c->childIndex = -1;
    c->tag.body = nullptr;
    c->attachDirty = true;
    c->shapeDirty = true;
  }
  // Colliders further down that found no nearer body come back to whatever is above.
  for (auto& j : joints) {
    // The Bullet constraint refers to the body and has to go, but the joint's record stays and is
    // marked for another try at building.
    if (j->own == b || j->connected == b) {
      RemoveJointConstraint(*j);
      if (j->own == b) j->own = nullptr;
      if (j->connected == b) j->connected = nullptr;
      j->rebuild = true;
    }
  }
  rb.rec_ = nullptr;
  EraseRec(bodies, b);
  structureDirty = true;
}

void WorldImpl::AddJoint(Joint& j) {
  if (j.rec_) return;
  auto rec = std::make_unique<JointRec>();
  rec->world = this;
  rec->joint = &j;
  rec->id = nextId++;
  j.rec_ = rec.get();
  joints.push_back(std::move(rec));
  structureDirty = true;
}

void WorldImpl::RemoveJoint(Joint& j) {
  JointRec* r = j.rec_;
  if (!r) return;
  RemoveJointConstraint(*r);
  j.rec_ = nullptr;
  EraseRec(joints, r);
}

}  // namespace eng::detail
