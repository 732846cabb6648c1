/*
 * Moves a pedestrian from node to node in two modes that share the current node and the progress
 * record. Awake, the AI step picks the goal and plans the walk, and the physics step turns that
 * plan into movement input. Asleep, the frame update moves the transform directly and the physics
 * step does nothing. Advance is the one way on to the next node in both modes, and it drops the
 * plan and restarts the stuck clock. State and ragdoll events switch the hit bodies between AI
 * steps.
 */
#include "game/Entities/Human/NPC/AI/Navigation/Pedestrian/NPCPedestrian.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/anim/rig/RigBuilder.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joints.h"
#include "engine/physics/Rigidbody.h"
#include "game/BASE/PositionSync.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/MovementInput.h"
#include "game/Entities/Human/NPC/AI/Navigation/Pedestrian/PedestrianNavigationSystem.h"
#include "game/Entities/Human/NPC/AI/WalkToObjective.h"
#include "game/Entities/Human/NPC/NPCSettings.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/Entities/Rig/RagdollController.h"
#include "game/MemoryManagementSystem/GameManager.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStates.h"

namespace game {
namespace {

// Distance on the ground plane: offsets of 3 in x and 4 in z give 5 whatever the heights, so a
// node above or below the character's origin can still be reached.
float PlanDistance(eng::Vec3 a, eng::Vec3 b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// Corners nearer than this count as passed.
constexpr float kCornerRadius = 0.5f;

}  // namespace

void NPCPedestrian::Configure(const PedestrianSettings& s) {
  walkInput = s.walkInput;
  arriveRadius = s.arriveRadius;
  stuckSeconds = s.stuckSeconds;
  // Keep wakeRadius below sleepRadius. With 110 and 90 swapped round, an unseen pedestrian 100 m
  // from a player would change between asleep and awake at every AI step.
  wakeRadius = s.wakeRadius;
  sleepRadius = s.sleepRadius;
  glideSpeed = s.glideSpeed;
  hitBodyRadius = s.hitBodyRadius;
}

// ---- State ---------------------------------------------------------------------------------------

void NPCPedestrian::Start() {
  NPC::Start();
  networkObject_ = GetComponent<eng::NetworkObject>();
  game::EntityController* e = EntityController();
  if (!e) return;
  if (HumanStateMachineBase* sm = e->HumanStateMachine())
    stateListener_ = sm->onStateChanged.Add([this](HumanStates) { UpdateHitBodies(); });
  if (game::RagdollController* ragdoll = e->RagdollController())
    ragdollListener_ = ragdoll->IsRagdolling.OnValueChanged.Add([this](const bool&, const bool&) { UpdateHitBodies(); });
  // The bodies start switched on, so the rule is applied once here without waiting for an event or
  // an AI step.
  UpdateHitBodies();
}

void NPCPedestrian::OnDestroy() {
  if (game::EntityController* e = EntityController()) {
    // The listeners capture this, so they must be gone before the pedestrian is.
    if (HumanStateMachineBase* sm = e->HumanStateMachine()) sm->onStateChanged.Remove(stateListener_);
    if (game::RagdollController* ragdoll = e->RagdollController())
      ragdoll->IsRagdolling.OnValueChanged.Remove(ragdollListener_);
  }
  stateListener_ = ragdollListener_ = 0;
  NPC::OnDestroy();
}

void NPCPedestrian::Walk(PedestrianNavigationSystem& path, int next, bool reverse) {
  loop = &path;
  // An empty loop gives -1, which makes Walking() false; it is tested first because clamp needs a
  // high bound no lower than 0.
  node = path.allNodes.empty() ? -1 : std::clamp(next, 0, static_cast<int>(path.allNodes.size()) - 1);
  backwards = reverse;
  currentObjective.reset();
  // With best_ at its maximum, the next distance measured counts as progress whatever it is.
  best_ = std::numeric_limits<float>::max();
  progressAt_ = GetRuntime().Time().GameTime();
}

bool NPCPedestrian::Walking() const {
  const PedestrianNavigationSystem* l = loop.Get();
  // The index is checked against the loop as it is now, and the node against null, so NodePosition
  // can dereference both once this returns true.
  return l && node >= 0 && node < static_cast<int>(l->allNodes.size()) && l->allNodes[static_cast<std::size_t>(node)];
}

bool NPCPedestrian::NodePosition(eng::Vec3& out) const {
  if (!Walking()) return false;
  out = loop->allNodes[static_cast<std::size_t>(node)]->position;
  return true;
}

bool NPCPedestrian::OnFoot() const {
  const game::EntityController* e = EntityController();
  const HumanStateMachineBase* sm = e ? e->HumanStateMachine() : nullptr;
  const game::RagdollController* ragdoll = e ? e->RagdollController() : nullptr;
  // A missing state machine means not on foot, while a missing ragdoll merely counts as not
  // ragdolling.
  return sm && sm->CurrentState() == HumanStates::Default && !(ragdoll && ragdoll->IsRagdolling.Value());
}

// Null when there is no objective or it is of another kind, so callers have to test it.
WalkToObjective* NPCPedestrian::Objective() const { return dynamic_cast<WalkToObjective*>(currentObjective.get()); }

bool NPCPedestrian::Seen() const {
  const eng::NetworkObject* no = networkObject_.Get();
  return no && !no->Observers().empty();
}

bool NPCPedestrian::NearAnyPlayer(float radius) const {
  const eng::Vec3 at = GetTransform().Position();
  for (const auto& ref : GameManager::PlayerList()) {
    const Player* p = ref.Get();
    if (!p || p->IsDestroying()) continue;
    if (PlanDistance(p->GetTransform().Position(), at) <= radius) return true;
  }
  return false;
}

void NPCPedestrian::Advance() {
  const PedestrianNavigationSystem* l = loop.Get();
  if (!l) return;
  // Until the next AI step plans for the new node, the physics step finds no objective and steers
  // straight at it. The count also rises for a node given up on.
  node = (backwards ? l->GetPrevious(node) : l->GetNextPath(node)).first;
  ++nodesReached_;
  currentObjective.reset();
  corner_ = 1;
  best_ = std::numeric_limits<float>::max();
  progressAt_ = GetRuntime().Time().GameTime();
}

// ---- Bodies --------------------------------------------------------------------------------------

void NPCPedestrian::SetHitBodies(bool on) {
  if (on == hitBodies_) return;
  game::EntityController* e = EntityController();
  game::RagdollController* ragdoll = e ? e->RagdollController() : nullptr;
  // Returns before hitBodies_ changes, so a later call tries again once there is a ragdoll.
  if (!ragdoll) return;
  hitBodies_ = on;
  eng::Transform* hips = ragdoll->root.Get();
  std::vector<eng::Joint*> joints;
  if (hips) joints = hips->GetGameObject().GetComponentsInChildren<eng::Joint>(true);
  if (on) {
    // Bodies, then their colliders, then the joints that hold them together.
    for (auto& rb : ragdoll->rbs)
      if (rb) rb->SetEnabled(true);
    for (auto& c : ragdoll->colliders)
      if (c) c->SetEnabled(true);
    for (eng::Joint* j : joints) j->SetEnabled(true);
    return;
  }
  // The other way round: a joint needs its bodies, and a collider left on without its body
  // would join the next body up.
  for (eng::Joint* j : joints) j->SetEnabled(false);
  for (auto& c : ragdoll->colliders)
    if (c) c->SetEnabled(false);
  for (auto& rb : ragdoll->rbs)
    if (rb) rb->SetEnabled(false);
}

void NPCPedestrian::UpdateHitBodies() {
  // This test comes before the sleep test: a thrown character needs its bones even if it is
  // asleep. A peer with no player of its own ends up with them off in the last case.
  if (!OnFoot()) {
    SetHitBodies(true);
    return;
  }
  if (sleeping_) {
    SetHitBodies(false);
    return;
  }
  const Player* local = Player::Owner();
  SetHitBodies(local && PlanDistance(local->GetTransform().Position(), GetTransform().Position()) <= hitBodyRadius);
}

void NPCPedestrian::SetSleeping(bool sleeping) {
  if (sleeping == sleeping_) return;
  game::EntityController* e = EntityController();
  if (!e) return;
  // Set before UpdateHitBodies runs below, which reads it. The plan is dropped in both directions,
  // because the glide leaves the planned corners behind.
  sleeping_ = sleeping;
  StandStill();
  currentObjective.reset();
  eng::RigBuilder* rig = GetComponent<eng::RigBuilder>();
  PositionSync* sync = GetComponent<PositionSync>();
  if (sleeping) {
    e->SetCollidersActive(false);
    if (eng::Animator* a = e->Animator()) a->SetEnabled(false);
    if (rig) rig->SetEnabled(false);
    // Nobody sees it move: its pose is sent once an AI step (in case a client is shown it
    // before it wakes) instead of every physics step.
    if (sync) sync->SetEnabled(false);
    UpdateHitBodies();
    return;
  }
  if (eng::Animator* a = e->Animator()) a->SetEnabled(true);
  if (rig) rig->SetEnabled(true);
  if (sync) sync->SetEnabled(true);
  e->SetCollidersActive(true);
  UpdateHitBodies();
  // Time spent asleep must not count towards stuckSeconds, or the first AI step awake could give
  // up a node that nothing blocks.
  best_ = std::numeric_limits<float>::max();
  progressAt_ = GetRuntime().Time().GameTime();
}

// ---- Steering ------------------------------------------------------------------------------------

void NPCPedestrian::StandStill() {
  if (input) input->walkDirection = {};
}

void NPCPedestrian::Steer(eng::Vec3 target) {
  if (!input) return;
  const eng::Vec3 at = GetTransform().Position();
  const eng::Vec2 toward(target.x - at.x, target.z - at.z);
  // The limit is a squared length, so it means 1 mm; closer than that there is no usable direction
  // to normalise.
  if (toward.SqrMagnitude() < 1e-6f) {
    StandStill();
    return;
  }
  input->lookingAt = toward.Normalized();
  // The stick is relative to lookingAt, so pure forward input walks straight at the target and
  // turning is left to lookingAt.
  input->walkDirection = {0, walkInput};
  input->running = false;
  if (WalkToObjective* o = Objective()) o->walkDirection = eng::Vec3(input->lookingAt.x, 0, input->lookingAt.y);
}

void NPCPedestrian::UpdateAi() {
  // Every peer: hit bodies near its own player.
  UpdateHitBodies();
  if (!IsOwner() || !Walking() || !OnFoot()) return;  // thrown, getting up: no walking

  // The radius depends on the present state so that it doesn't flicker at the edge. With 90 and
  // 110, an unseen pedestrian 100 m from the nearest player stays as it is: asleep it isn't within
  // 90, awake it is still within 110.
  const bool near = Seen() || NearAnyPlayer(sleeping_ ? wakeRadius : sleepRadius);
  // The two being equal means the state is wrong: asleep though near, or awake though far.
  if (sleeping_ == near) SetSleeping(!near);
  if (sleeping_) {
    if (PositionSync* sync = GetComponent<PositionSync>()) sync->NV_Transform = sync->Sample();
    return;
  }

  eng::Vec3 goal;
  NodePosition(goal);
  const double now = GetRuntime().Time().GameTime();
  const float distance = PlanDistance(GetTransform().Position(), goal);
  // Only a gain of more than 0.3 m on the best distance restarts the clock, so jostling against an
  // obstacle doesn't. From a best of 12 m, 11.8 is no progress but 11.6 is; slow gains add up,
  // since best_ stays put until they pass 0.3.
  if (distance < best_ - 0.3f) {
    best_ = distance;
    progressAt_ = now;
  } else if (now - progressAt_ > stuckSeconds) {
    // Something stands in the way (a parked car): on to the next node.
    Advance();
    NodePosition(goal);
  }
  WalkToObjective* o = Objective();
  // The goal is copied into the objective unchanged, so exact comparison detects a change of node
  // and one plan serves until then.
  if (!o || !(o->pointToWalk == goal)) {
    currentObjective = std::make_unique<WalkToObjective>(*this, goal);
    corner_ = 1;
    o = Objective();
  }
  // The flags this may set aren't read here: moving on is decided by arriveRadius in FixedUpdate
  // or by the stuck clock above.
  o->CheckIfCompleted();
}

void NPCPedestrian::FixedUpdate() {
  if (sleeping_ || !IsOwner() || !Walking()) return;
  if (!OnFoot()) {
    StandStill();
    return;
  }
  const eng::Vec3 at = GetTransform().Position();
  eng::Vec3 goal;
  NodePosition(goal);
  // Advance changes the node, so the goal has to be read again or this step would steer back to
  // the node just reached.
  if (PlanDistance(at, goal) < arriveRadius) {
    Advance();
    NodePosition(goal);
  }
  // Along the planned corners while the plan is for this node; straight on otherwise (the
  // loops run along the sidewalks, so the straight line between nodes stays on them).
  eng::Vec3 target = goal;
  if (const WalkToObjective* o = Objective();
      o && o->pointToWalk == goal && o->path.Status == eng::NavPathStatus::Complete && o->path.Corners.size() >= 2) {
    // Several corners may be passed in one step, but the last is never skipped: with four corners
    // and the character within 0.5 m of corners 1 and 2, corner_ goes from 1 to 3 and stops there.
    const auto& corners = o->path.Corners;
    while (corner_ + 1 < corners.size() && PlanDistance(at, corners[corner_]) < kCornerRadius) ++corner_;
    if (corner_ < corners.size()) target = corners[corner_];
  }
  Steer(target);
}

void NPCPedestrian::Update() {
  if (debugMode)
    if (NPCObjective* o = currentObjective.get(); o && o->Pending()) o->DebugObjective();
  if (!sleeping_ || !IsOwner() || !Walking()) return;
  // A client was shown it (it came into someone's view between two AI steps): awake at once.
  if (Seen()) {
    SetSleeping(false);
    return;
  }
  // Asleep: glide along the loop at walking pace, facing the way it goes.
  float step = glideSpeed * GetRuntime().Time().DeltaTime();
  eng::Transform& t = GetTransform();
  eng::Vec3 at = t.Position();
  // Distance left over at a node carries on towards the next: a step of 0.5 m with the node 0.2 m
  // away leaves 0.3 m. Coinciding nodes use up none of the step, so the limit of four keeps the
  // loop from running for ever.
  for (int guard = 0; guard < 4 && step > 0; ++guard) {
    eng::Vec3 goal;
    NodePosition(goal);
    // Height counts here, unlike in PlanDistance: the glide follows the line between nodes up and
    // down, as the walking body is off.
    const eng::Vec3 d = goal - at;
    const float length = d.Magnitude();
    if (length <= step) {
      at = goal;
      step -= length;
      Advance();
      continue;
    }
    at += d * (step / length);
    // Turns once per node, and not when the node is almost straight above or below, where there is
    // no horizontal direction to face.
    if (node != facing_ && d.x * d.x + d.z * d.z > 1e-8f) {
      t.SetRotation(eng::Quat::LookRotation(eng::Vec3(d.x, 0, d.z)));
      facing_ = node;
    }
    step = 0;
  }
  t.SetPosition(at);
}

}  // namespace game
