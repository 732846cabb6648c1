/*
 * Moves characters between the world and a seat. The server handlers check a request and then call
 * the clients, where routines do the sliding, animating and rig blending. While a boarding is
 * pending, waiting_ holds a listener on the character's OnEnterSeat event; the attachment, a
 * cancelled boarding or this side's destruction removes it. Derived sides supply the pace through
 * MoveToPosition and BlendOff. Routines keep the character as a Ref and resolve it again after a
 * wait, because it may be destroyed in between.
 */
#include "game/Vehicles/Vehicle/Seats/EnterSides/EnterSide.h"

#include <algorithm>
#include <exception>

#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkObject.h"
#include "engine/physics/Layers.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Rig/AnimatorController.h"
#include "game/Entities/Rig/RiggingController.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStates.h"
#include "game/Vehicles/Vehicle/Seats/Seat.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace game {

namespace {

// Gives null for id 0, without a network manager, for an object not spawned on this peer, or for
// one with no EntityController, so callers need a single test.
EntityController* CharacterOf(const eng::NetworkBehaviour& b, std::uint64_t id) {
  const eng::NetworkManager* net = b.GetNetworkManager();
  eng::NetworkObject* o = net && id != 0 ? net->GetSpawnedObject(id) : nullptr;
  return o ? o->GetComponent<EntityController>() : nullptr;
}

// The ground under a character getting out: everything but people, vehicles and hit volumes.
constexpr eng::LayerMask kGroundMask = eng::Layers::kAll & ~eng::Layers::Bit(eng::Layers::kHuman) &
                                       ~eng::Layers::Bit(eng::Layers::kVehicle) &
                                       ~eng::Layers::Bit(eng::Layers::kHitbox) &
                                       ~eng::Layers::Bit(eng::Layers::kBulletCollider);

// A reference can still resolve while its object is being torn down, so both the component and its
// game object are asked.
bool Alive(const EntityController* e) { return e && !e->IsDestroying() && !e->GetGameObject().IsDestroying(); }

}  // namespace

void EnterSide::Awake() { parentSeat = GetComponentInParent<Seat>(true); }

// The listeners capture this side, so they must come off characters that outlive it.
void EnterSide::OnDestroy() {
  for (Waiting& w : waiting_)
    if (EntityController* e = w.character.Get()) e->OnEnterSeat.Remove(w.listener);
  waiting_.clear();
}

// ---- Server --------------------------------------------------------------------------------------

void EnterSide::OnEnterSeatServer(eng::Packed<std::uint64_t> entity, eng::RpcParams params) {
  Seat* seat = GetParentSeat();
  if (!seat) return;
  const std::uint64_t id = entity.value;
  const eng::ClientId sender = params.SenderClientId;
  // The refusal is a text, and an empty one means the boarding may go ahead.
  if (const char* why = seat->BoardingRefusal(id, sender, true); *why) {
    const EntityController* e = CharacterOf(*this, id);
    // Racing for a seat is honest; asking for somebody else's character is not.
    if (!e || e->OwnerClientId() != sender)
      eng::Log::Info("{}: client {} asked to board character {}: {}", GetGameObject().Name(), sender, id, why);
    return;
  }
  seat->Reserve(id, *this);
  EntityController* e = CharacterOf(*this, id);
  const Vehicle* v = seat->GetVehicle();
  const VehicleOwnership o = v ? v->GetOwnershipSettings() : VehicleOwnership{};
  const eng::NetworkManager* net = GetNetworkManager();
  if (o.hasOwner && o.Owner != eng::kServerClientId && net && e) {
    const auto& clients = net->ConnectedClientIds();
    eng::NetworkObject* no = e->GetNetworkObject();
    // A connected vehicle owner who cannot see the character is shown it before the client call
    // goes out, because that client has to find the character by its id in FindAndEnter.
    if (no && std::find(clients.begin(), clients.end(), o.Owner) != clients.end() && !no->IsNetworkVisibleTo(o.Owner))
      no->NetworkShow(o.Owner);
  }
  EnterSeatClientRpc(id);
}

void EnterSide::OnExitSeatServer(eng::Packed<std::uint64_t> entity, eng::RpcParams params) {
  Seat* seat = GetParentSeat();
  const std::uint64_t id = entity.value;
  // Only the character recorded in this very seat can be taken out through this side.
  if (!seat || !seat->IsOccupied() || seat->entityOccuping() != id) return;
  const EntityController* e = CharacterOf(*this, id);
  if (!e) return;
  // The occupant's own client only (the seat's own exit call has the same rule).
  if (e->OwnerClientId() != params.SenderClientId) {
    eng::Log::Info("{}: client {} asked to take character {} out", GetGameObject().Name(), params.SenderClientId, id);
    return;
  }
  ExitSeatClientRpc(id);
}

// ---- Every client: boarding ------------------------------------------------------------------------

void EnterSide::OnEnterSeatClient(eng::Packed<std::uint64_t> entity) { StartRoutine(FindAndEnter(entity.value)); }

// The call can reach a peer before the character has spawned there, so the lookup is repeated once
// per physics step, up to Seat::kLookupAttempts times. If the character never turns up, the
// routine ends without doing anything.
eng::Routine EnterSide::FindAndEnter(std::uint64_t entity) {
  for (int attempt = 0; attempt < Seat::kLookupAttempts; ++attempt) {
    if (EntityController* e = CharacterOf(*this, entity)) {
      if (RiggingController* rig = e->RiggingController()) rig->ResetTargets();
      EnterVehicle(*e);
      co_return;
    }
    co_await eng::NextPhysicsStep();
  }
}

void EnterSide::EnterVehicle(EntityController& character) {
  Seat* seat = GetParentSeat();
  if (!seat) return;
  // A repeated call for the same character drops the earlier listener first, so one character has
  // one entry in waiting_.
  StopWaiting(&character);
  eng::Ref<EntityController> ref(&character);
  const eng::ListenerId listener = character.OnEnterSeat.Add([this, ref](Seat* s) {
    if (EntityController* c = ref.Get()) OnSeatAttached(*c, s);
  });
  waiting_.push_back({ref, listener});
  // Held where it stands, no walking body, until the seat takes it (or the boarding is off).
  character.SetCollidersActive(false);
  // The claim goes out after the listener is in place, so an attachment that follows it cannot be
  // missed.
  if (character.IsOwner()) seat->EnterSeatServerRpc(character.NetworkObjectId());
  // The seat's record came first on this peer: the seat has it already.
  if (character.TargetSeat() == seat) OnSeatAttached(character, seat);
}

// Also drops entries whose character is gone; those have no event left to unsubscribe from.
void EnterSide::StopWaiting(EntityController* character) {
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    EntityController* c = it->character.Get();
    if (!c || c == character) {
      if (c) c->OnEnterSeat.Remove(it->listener);
      it = waiting_.erase(it);
    } else {
      ++it;
    }
  }
}

void EnterSide::OnSeatAttached(EntityController& character, Seat* seat) {
  if (seat != GetParentSeat()) {
    // Seated elsewhere: this boarding is over.
    StopWaiting(&character);
    return;
  }
  StopWaiting(&character);
  if (seat->Controller)
    if (auto* layers = character.GetComponent<AnimatorController>()) layers->SetRuntimeAnimatorController(seat->Controller);
  if (eng::Animator* a = character.Animator(); a && a->HasController() && a->HasParameter("Mirror"))
    a->SetBool("Mirror", mirror);
  if (RiggingController* rig = character.RiggingController()) {
    const CharacterIKTargets& t = seat->CharacterIKTarget;
    rig->ResetTargets();
    // The arguments do not follow the field order of CharacterIKTargets: chest comes before hips,
    // and left before right. Keep this in mind when adding a target.
    rig->SetTargets(t.Head.Get(), t.Chest.Get(), t.Hips.Get(), t.LeftLeg.Get(), t.LeftKnee.Get(), t.RightLeg.Get(),
                    t.RightKnee.Get(), t.LeftArm.Get(), t.RightArm.Get());
  }
  StartRoutine(MoveToPosition(&character));
}

void EnterSide::OnCancelEnterSeatClient(eng::Packed<std::uint64_t> entity) {
  EntityController* e = CharacterOf(*this, entity.value);
  if (!e) return;
  StopWaiting(e);
  // Still on foot here: it walks again.
  const HumanStateMachineBase* sm = e->HumanStateMachine();
  // The walking body comes back only if no seat has taken the character and it is in its default
  // state; otherwise its colliders stay as they are.
  if (!e->TargetSeat() && sm && sm->CurrentState() == HumanStates::Default) e->SetCollidersActive(true);
}

// The result goes out through len, which the caller must keep alive until this routine ends. It
// stays 0 if the character disappears or has no usable animator, and the callers' waits and blends
// scaled by it then shrink to nothing.
eng::Routine EnterSide::SlideAndSit(eng::Ref<EntityController> character, float& len) {
  len = 0;
  EntityController* e = character.Get();
  if (!e) co_return;
  eng::Transform& t = e->GetTransform();
  const eng::Vec3 startPosition = t.Position();
  const eng::Quat startRotation = t.Rotation();
  float progress = 0;
  while (progress <= 1) {
    co_await eng::NextPhysicsStep();
    e = character.Get();
    if (!Alive(e)) co_return;
    // With a 0.02 s physics step this adds 0.1 a step, so the slide takes about ten steps, or 0.2
    // s. The clamp below keeps the last step from passing the target.
    progress += 5 * GetRuntime().Time().FixedDeltaTime();
    const float f = eng::Clamp01(progress);
    // Read afresh on each step, so the slide follows a vehicle that is moving.
    eng::Vec3 target = GetTransform().Position();
    if (!SlidesHeight()) target.y = startPosition.y;
    e->GetTransform().SetPositionAndRotation(eng::Vec3::Lerp(startPosition, target, f),
                                            eng::Quat::Slerp(startRotation, GetTransform().Rotation(), f));
  }
  if (eng::Animator* a = e->Animator(); a && a->HasController()) {
    a->SetApplyRootMotion(true);
    a->Play("Sitting", 0, 0);
  }
  // Gives the animator a step to take up the new state before its length is read.
  co_await eng::NextPhysicsStep();
  e = character.Get();
  if (!Alive(e)) co_return;
  if (eng::Animator* a = e->Animator(); a && a->HasController()) len = a->GetCurrentAnimatorStateInfo(0).length;
}

void EnterSide::PutOnSeat(EntityController& character) const {
  const Seat* seat = GetParentSeat();
  if (!seat) return;
  const eng::Transform& s = seat->GetTransform();
  character.GetTransform().SetPositionAndRotation(s.Position(), s.Rotation());
}

// ---- Every client: getting out --------------------------------------------------------------------

void EnterSide::OnExitSeatClient(eng::Packed<std::uint64_t> entity) {
  EntityController* e = CharacterOf(*this, entity.value);
  if (!e) return;
  // Only the owner changes the character's state here; the other peers go straight on to wait for
  // the exit animation.
  if (e->IsOwner())
    if (HumanStateMachineBase* sm = e->HumanStateMachine()) sm->TransitionToState(HumanStates::ExitingVehicle);
  ExitVehicle(*e);
}

void EnterSide::ExitVehicle(EntityController& character) {
  if (eng::Animator* a = character.Animator(); a && a->HasController() && a->HasParameter("Mirror"))
    a->SetBool("Mirror", mirror);
  StartRoutine(ExitRoutine(&character));
}

eng::Routine EnterSide::ExitRoutine(eng::Ref<EntityController> character) {
  // 1. The exit animation the character's state started ("Unsitting", or the jump).
  const double giveUpAt = GetRuntime().Time().GameTime() + kExitAnimationTimeout;
  // Declared outside the loop because the jump test and the blend-off length further down use the
  // sample that matched.
  eng::AnimatorStateInfo state;
  while (true) {
    EntityController* e = character.Get();
    if (!Alive(e)) co_return;
    eng::Animator* a = e->Animator();
    if (a && a->HasController()) {
      state = a->GetCurrentAnimatorStateInfo(0);
      // The tag covers both ways out; the state's name tells the jump apart later.
      if (state.IsTag("Unsitting")) break;
    }
    // Giving up ends the whole routine: the character is not moved and the rig is not blended off.
    if (GetRuntime().Time().GameTime() >= giveUpAt) co_return;
    co_await eng::NextPhysicsStep();
  }
  // 2. Standing up beside the vehicle: the body still follows the seat's targets, and comes
  // out as the rig lets go.
  if (EntityController* e = character.Get()) {
    eng::Transform& t = e->GetTransform();
    // Only the heading is kept, so a lean taken from the vehicle is dropped: pitch 20, heading 90,
    // roll 10 becomes 0, 90, 0.
    t.SetPositionAndRotation(GetTransform().Position(), eng::Quat::Euler(0, t.Rotation().EulerAngles().y, 0));
  }
  const bool jumping = state.IsName("JumpingFromVehicle");
  // Started rather than awaited, so the ground hold below runs alongside the blend.
  StartRoutine(BlendOff(character, state.length, jumping));
  // 3. On the ground until the seat lets the character go.
  co_await GroundHold(character);
}

// Runs until the seat is cleared, ownership moves away or the character is gone. The ray starts 1
// above the character and reaches 3 down, so at height 10 it finds ground between 11 and 8. With
// no hit the height is left alone.
eng::Routine EnterSide::GroundHold(eng::Ref<EntityController> character) {
  while (true) {
    EntityController* e = character.Get();
    if (!Alive(e) || !e->TargetSeat() || !e->IsOwner()) co_return;
    if (eng::PhysicsWorld* physics = eng::PhysicsWorld::Of(GetRuntime())) {
      eng::Transform& t = e->GetTransform();
      eng::RaycastHit hit;
      if (physics->Raycast(t.Position() + eng::Vec3::Up() * 1.0f, eng::Vec3::Down(), hit, 3.0f, kGroundMask,
                           eng::QueryTriggerInteraction::Ignore)) {
        eng::Vec3 p = t.Position();
        p.y = hit.Point.y;
        t.SetPosition(p);
      }
    }
    co_await eng::NextPhysicsStep();
  }
}

}  // namespace game
