// Turning Bullet's contact manifolds into enter / stay / exit callbacks.
#include <algorithm>
#include <type_traits>
#include <unordered_map>

#include "engine/core/Log.h"
#include "engine/physics/detail/WorldImpl.h"

namespace eng::detail {

namespace {

// Static colliders and kinematic bodies count as asleep, so a pair is awake only if at least one
// side has an active dynamic body.
bool BodyAsleep(const BodyRec* b) { return !b || !b->body || !b->body->isActive() || b->kinematic; }

// Dynamic bodies report the velocity saved before the step, because the solver has already changed
// the current one by the time contacts are collected. Without a body the velocity is zero.
Vec3 VelocityOf(const ColliderRec& c) {
  if (!c.body || !c.body->body) return {};
  return c.body->kinematic ? FromBt(c.body->body->getLinearVelocity()) : FromBt(c.body->preStepVelocity);
}

template <typename L, typename F>
void Notify(GameObject& go, F&& fn) {
  // Index loop: callbacks may add components to this object.
  for (std::size_t i = 0; i < go.Components().size(); ++i) {
    Component* c = go.Components()[i].get();
    if (!c->IsActiveAndEnabled()) continue;
    auto* l = dynamic_cast<L*>(c);
    if (!l) continue;
    // Exceptions are caught per listener, so one that throws does not keep the rest from being
    // told.
    try {
      fn(*l);
    } catch (const std::exception& e) {
      Log::Exception(e);
    } catch (...) {
      Log::Exception("unknown exception in a contact callback");
    }
  }
}

// The same through the list the world keeps for that object. The listeners are copied
// first: a callback may switch the collider off (its record goes, list and all).
template <typename L, typename F>
void Notify(ComponentsOf<L>& listeners, GameObject& go, F&& fn) {
  using Entry = typename ComponentsOf<L>::Entry;
  const std::vector<Entry>& list = listeners.Get(go);
  if (list.empty()) return;
  // Up to eight listeners are copied into a stack array, which avoids a heap allocation; a ninth
  // sends the whole list to the vector.
  constexpr std::size_t kInline = 8;
  Entry inlined[kInline];
  std::vector<Entry> spilled;
  const Entry* entries = inlined;
  const std::size_t n = list.size();
  if (n <= kInline) {
    std::copy(list.begin(), list.end(), inlined);
  } else {
    spilled = list;
    entries = spilled.data();
  }
  for (std::size_t i = 0; i < n; ++i) {
    // Checked at call time, since an earlier callback in this loop may have disabled a later
    // listener.
    if (!entries[i].component->IsActiveAndEnabled()) continue;
    try {
      fn(*entries[i].as);
    } catch (const std::exception& e) {
      Log::Exception(e);
    } catch (...) {
      Log::Exception("unknown exception in a contact callback");
    }
  }
}

template <typename L>
ComponentsOf<L>& ListenersOf(ColliderRec& r) {
  if constexpr (std::is_same_v<L, TriggerListener>)
    return r.triggerListeners;
  else
    return r.collisionListeners;
}
template <typename L>
ComponentsOf<L>& ListenersOf(BodyRec& r) {
  if constexpr (std::is_same_v<L, TriggerListener>)
    return r.triggerListeners;
  else
    return r.collisionListeners;
}

// The objects that hear about a collider: its own and its body's.
template <typename L, typename F>
void NotifySide(Collider& self, Rigidbody* rb, F&& fn) {
  GameObject& go = self.GetGameObject();
  if (ColliderRec* rec = WorldImpl::RecOf(self))
    Notify<L>(ListenersOf<L>(*rec), go, fn);
  else
    Notify<L>(go, fn);  // left the world meanwhile (exits of a removed collider)
  // When the body sits on the collider's own object, its listeners were already reached above, and
  // a second pass would call them twice.
  if (!rb || &rb->GetGameObject() == &go || rb->IsDestroying()) return;
  if (BodyRec* rec = WorldImpl::RecOf(*rb))
    Notify<L>(ListenersOf<L>(*rec), rb->GetGameObject(), fn);
  else
    Notify<L>(rb->GetGameObject(), fn);
}

enum class Phase { Enter, Stay, Exit };

// Builds the collision as one side sees it. Normals and impulse are stored relative to A, so they
// are negated for B. Relative velocity is other minus self: with A at 2 and B at -1 along x, A
// sees -3 and B sees 3. Both colliders must still exist, because the other one is dereferenced.
Collision View(const PairState& p, bool fromA, bool withContacts) {
  Collision c;
  Collider* self = fromA ? p.a.Get() : p.b.Get();
  Collider* other = fromA ? p.b.Get() : p.a.Get();
  c.ThisCollider = self;
  c.OtherCollider = other;
  c.ThisRigidbody = fromA ? p.bodyA.Get() : p.bodyB.Get();
  c.OtherRigidbody = fromA ? p.bodyB.Get() : p.bodyA.Get();
  c.OtherObject = &other->GetGameObject();
  const float sign = fromA ? 1.0f : -1.0f;
  if (withContacts) {
    c.Contacts.reserve(p.points.size());
    for (const auto& pt : p.points) c.Contacts.push_back({pt.point, pt.normal * sign, pt.separation, self, other});
    c.Impulse = p.impulseOnA * sign;
    c.RelativeVelocity = fromA ? p.velB - p.velA : p.velA - p.velB;
  }
  return c;
}

// Tells side A first, then side B. Either collider may be freed by a callback, so both are checked
// before each side and again before each listener.
void DeliverOne(const PairState& p, Phase phase) {
  for (int side = 0; side < 2; ++side) {
    Collider* self = side == 0 ? p.a.Get() : p.b.Get();
    Collider* other = side == 0 ? p.b.Get() : p.a.Get();
    Rigidbody* body = side == 0 ? p.bodyA.Get() : p.bodyB.Get();
    if (!self || !other) return;  // freed meanwhile
    if (p.trigger) {
      NotifySide<TriggerListener>(*self, body, [&](TriggerListener& l) {
        if (!p.b.Get() || !p.a.Get()) return;
        if (phase == Phase::Enter)
          l.OnTriggerEnter(*other);
        else if (phase == Phase::Stay)
          l.OnTriggerStay(*other);
        else
          l.OnTriggerExit(*other);
      });
    } else {
      // Exit collisions carry no points, impulse or relative velocity.
      const Collision c = View(p, side == 0, phase != Phase::Exit);
      NotifySide<CollisionListener>(*self, body, [&](CollisionListener& l) {
        if (!p.b.Get() || !p.a.Get()) return;
        if (phase == Phase::Enter)
          l.OnCollisionEnter(c);
        else if (phase == Phase::Stay)
          l.OnCollisionStay(c);
        else
          l.OnCollisionExit(c);
      });
    }
  }
}

}  // namespace

// Rebuilds the touching pairs from the current manifolds, then compares them with the previous set
// to decide which pairs entered, stayed or left.
void WorldImpl::CollectContacts() {
  std::vector<PairState> now;
  std::unordered_map<std::uint64_t, std::size_t> index;
  const int count = dispatcher.getNumManifolds();
  for (int m = 0; m < count; ++m) {
    const btPersistentManifold* man = dispatcher.getManifoldByIndexInternal(m);
    const int n = man->getNumContacts();
    if (n == 0) continue;
    const btCollisionObject* o0 = man->getBody0();
    const btCollisionObject* o1 = man->getBody1();
    for (int i = 0; i < n; ++i) {
      const btManifoldPoint& pt = man->getContactPoint(i);
      // A body's compound shape holds several colliders, so colliders are looked up per point. One
      // manifold can therefore feed several pairs.
      ColliderRec* c0 = ColliderOf(o0, pt.m_index0);
      ColliderRec* c1 = ColliderOf(o1, pt.m_index1);
      if (!c0 || !c1 || c0 == c1) continue;
      const bool trigger = c0->trigger || c1->trigger;
      // Triggers need touching or overlapping shapes, while solid contacts also count across a gap
      // of up to kContactOffset.
      if (pt.getDistance() > (trigger ? 0.0f : kContactOffset)) continue;
      if (!CollidersMayTouch(*c0, *c1)) continue;
      if (trigger) {
        // A trigger pair needs a body on at least one side, and a kinematic one is enough. A solid
        // pair needs a dynamic body.
        if (!c0->body && !c1->body) continue;
      } else {
        const bool dyn0 = c0->body && !c0->body->kinematic;
        const bool dyn1 = c1->body && !c1->body->kinematic;
        if (!dyn0 && !dyn1) continue;
      }
      const std::uint64_t key = PairKey(c0->id, c1->id);
      // The map holds positions, not pointers, because now may reallocate as it grows. A new key
      // gets the slot about to be filled by push_back.
      auto [it, fresh] = index.try_emplace(key, now.size());
      if (fresh) {
        PairState p;
        p.key = key;
        // The lower id becomes A whatever order Bullet uses: ids 7 and 3 give A = 3 and B = 7.
        // This keeps the sides stable between steps.
        const bool zeroIsA = c0->id < c1->id;
        ColliderRec* a = zeroIsA ? c0 : c1;
        ColliderRec* b = zeroIsA ? c1 : c0;
        p.a = a->collider;
        p.b = b->collider;
        p.bodyA = a->body ? a->body->rb : nullptr;
        p.bodyB = b->body ? b->body->rb : nullptr;
        p.trigger = trigger;
        p.asleep = BodyAsleep(a->body) && BodyAsleep(b->body);
        p.velA = VelocityOf(*a);
        p.velB = VelocityOf(*b);
        now.push_back(std::move(p));
      }
      PairState& p = now[it->second];
      // Worked out again for each point, since the pair may have been created from a manifold that
      // lists the two objects the other way round.
      const bool zeroIsA = p.a.Get() == c0->collider;
      // Bullet's normal points from object 1 towards object 0.
      const Vec3 n01 = FromBt(pt.m_normalWorldOnB);
      // The stored normal points towards A, so it is flipped when object 0 is B.
      const Vec3 normal = zeroIsA ? n01 : -n01;
      p.points.push_back({FromBt((pt.m_positionWorldOnA + pt.m_positionWorldOnB) * 0.5f), normal, pt.getDistance()});
      if (!trigger) {
        // The impulse on object 0 is the normal part plus both friction directions, summed over
        // all points of the pair.
        const btVector3 onZero = pt.m_normalWorldOnB * pt.m_appliedImpulse +
                                 pt.m_lateralFrictionDir1 * pt.m_appliedImpulseLateral1 +
                                 pt.m_lateralFrictionDir2 * pt.m_appliedImpulseLateral2;
        p.impulseOnA += zeroIsA ? FromBt(onZero) : -FromBt(onZero);
      }
    }
  }
  // The merge below needs both lists in key order; pairs is already sorted, being the result of
  // the previous call.
  std::sort(now.begin(), now.end(), [](const PairState& x, const PairState& y) { return x.key < y.key; });

  std::vector<PairState> enters, stays, exits;
  // Exits queued earlier go out with this batch. The swap leaves pendingExits empty, so exits
  // queued there by callbacks wait for a later call.
  exits.swap(pendingExits);
  std::size_t i = 0, j = 0;
  // Walks both sorted lists together. With old keys 2, 5 and new keys 5, 9, key 2 exits, 5 stays
  // and 9 enters.
  while (i < pairs.size() || j < now.size()) {
    if (j == now.size() || (i < pairs.size() && pairs[i].key < now[j].key)) {
      exits.push_back(std::move(pairs[i++]));
    } else if (i == pairs.size() || now[j].key < pairs[i].key) {
      enters.push_back(now[j++]);
    } else {
      // A pair with both sides asleep gets no stay callback but remains in now, so it does not
      // exit or enter again on waking.
      if (!now[j].asleep) stays.push_back(now[j]);
      ++i;
      ++j;
    }
  }
  // The new set is stored before any callback runs. Delivery works on the three local lists, so
  // changes that callbacks make to pairs do not disturb its loops.
  pairs = std::move(now);
  Deliver(enters, stays, exits);
}

void WorldImpl::DeliverExitsNow(std::vector<PairState>& exits) {
  if (shuttingDown) return;
  std::vector<PairState> none;
  Deliver(none, none, exits);
}

void WorldImpl::Deliver(std::vector<PairState>& enters, std::vector<PairState>& stays, std::vector<PairState>& exits) {
  if (shuttingDown) return;
  // Exits go first, so listeners hear of ended contacts before new ones.
  for (const PairState& p : exits) DeliverOne(p, Phase::Exit);
  for (const PairState& p : enters) DeliverOne(p, Phase::Enter);
  for (const PairState& p : stays) DeliverOne(p, Phase::Stay);
}

}  // namespace eng::detail
