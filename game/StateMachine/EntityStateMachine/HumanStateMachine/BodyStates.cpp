// The states of a body out of the walker's control: ragdolling, getting up, dead, and the
// clothing shop.
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/render/Renderer.h"
#include "game/Canvas/DeathCanvas/DeathCanvas.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Rig/AnimatorController.h"
#include "game/Entities/Rig/RagdollController.h"
#include "game/Entities/Rig/RiggingController.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStateObjects.h"
#include "game/Vehicles/Vehicle/Seats/Seat.h"

namespace game {

namespace {
eng::Vec3 Horizontal(eng::Vec3 v) { return {v.x, 0, v.z}; }
}  // namespace

// ---- Ragdolling ---------------------------------------------------------------------------------

void RagdollingState::EnterState() {
  SetMovementEnabled(false);
  SetAnimatorEnabled(false);
  ResetRigTargets();
  if (RagdollController* ragdoll = Ragdoll()) ragdoll->ActivateRagdoll();
  ReleaseSeatIfOwner();
  Detach();
  if (AnimatorController* layers = Layers()) layers->ResetAll();
  GiveCameraOwnOptions(true);
}

void RagdollingState::ExitState() {
  if (RagdollController* ragdoll = Ragdoll()) ragdoll->DeactivateRagdoll();
  SetAnimatorEnabled(true);
  // Decide leaves the timer past kStillSeconds when it asks for GettingUp, so without this the
  // next fall would end at its first still step.
  timer = 0;
}

// Death wins over everything else, and the still time must be unbroken: one step at kStillSpeed or
// faster starts it again. The timer is tested before the step is added, so with a limit of 1 s and
// steps of 0.25 s the fifth still call brings it to 1.25 and the sixth returns GettingUp.
HumanStates RagdollingState::Decide(float rootSpeed, float health, float stepSeconds) {
  if (health <= 0) return HumanStates::Dead;
  if (rootSpeed < kStillSpeed) {
    if (timer > kStillSeconds) return HumanStates::GettingUp;
    timer += stepSeconds;
    return StateKey;
  }
  timer = 0;
  return StateKey;
}

HumanStates RagdollingState::GetNextState() {
  RagdollController* ragdoll = Ragdoll();
  // A missing ragdoll counts as speed 0, so for any positive kStillSpeed the state still ends
  // after the wait.
  const float speed = ragdoll ? ragdoll->RootSpeed() : 0.0f;
  return Decide(speed, context.Health(), context.GetRuntime().Time().FixedDeltaTime());
}

// ---- GettingUp ----------------------------------------------------------------------------------

void GettingUpState::EnterState() {
  SetMovementEnabled(true);
  if (AnimatorController* layers = Layers()) layers->SetLayer(0, 0);
  Level();
  RagdollController* ragdoll = Ragdoll();
  RiggingController* rig = Rig();
  eng::Transform* root = ragdoll ? ragdoll->root.Get() : nullptr;
  eng::Transform* head = rig ? rig->HeadT.Get() : nullptr;
  eng::Transform& t = context.GetTransform();
  // Cleared because the value outlives an entry: with no root or head bone the body keeps its
  // rotation and plays the back animation.
  faceDown = false;
  if (root && head) {
    const eng::Vec3 toHead = (head->Position() - root->Position()).Normalized();
    // A root whose forward points below the horizon means the body lies on its front: straight
    // down is 180 degrees from up, straight up is 0.
    faceDown = eng::Vec3::Angle(root->Forward(), eng::Vec3::Up()) > 90.0f;
    // The body rises facing where its head lies when face down, and away from its head when on its
    // back.
    const eng::Vec3 facing = Horizontal(faceDown ? toHead : -toHead);
    // A head straight above or below the root flattens to a zero vector, which gives no heading to
    // turn to, so the old rotation stays.
    if (facing.Normalized() != eng::Vec3::Zero()) t.SetRotation(eng::Quat::LookRotation(facing));
  }
  PlayLayer0(faceDown ? "GettingUpFront" : "GettingUpBack");
}

HumanStates GettingUpState::GetNextState() {
  // The animation sets the length of this state, not a timer. Health is not looked at here;
  // DefaultState tests it once it is current.
  if (Layer0HasTag("Movement")) return HumanStates::Default;
  return StateKey;
}

// ---- Dead ---------------------------------------------------------------------------------------

void DeadState::EnterState() {
  Seat* seat = TargetSeat();
  // Only a body in a seat other than a motorcycle's stays where it is; on foot or on a motorcycle
  // it falls as a ragdoll.
  ragdolled = !seat || seat->Kind() == SeatKind::Motorcycle;
  if (ragdolled) {
    SetMovementEnabled(false);
    SetAnimatorEnabled(false);
    ResetRigTargets();
    if (RagdollController* ragdoll = Ragdoll()) ragdoll->ActivateRagdoll();
    GiveCameraOwnOptions(true);
    ReleaseSeatIfOwner();
    Detach();
    if (AnimatorController* layers = Layers()) layers->ResetAll();
  } else {
    // Slumped in the seat: hips and legs stay on the seat's targets.
    if (RiggingController* rig = Rig()) {
      rig->ResetTargets();
      if (seat) {
        const CharacterIKTargets& t = seat->CharacterIKTarget;
        rig->SetTargets(nullptr, nullptr, t.Hips.Get(), t.LeftLeg.Get(), nullptr, t.RightLeg.Get(), nullptr, nullptr,
                        nullptr);
      }
      rig->SetWeights(1);
    }
    PlayLayer0("Dead");
  }
  // Each peer runs this entry, but the death screen belongs only to the player who died.
  if (IsLocalPlayer())
    if (DeathCanvas* screen = DeathCanvas::Instance()) screen->Show();
}

void DeadState::ExitState() {
  ReleaseSeatIfOwner();  // a revived passenger gets out
  // This also runs after a death slumped in a seat, where this state neither activated the ragdoll
  // nor stopped the animator, so both calls must tolerate that.
  if (RagdollController* ragdoll = Ragdoll()) ragdoll->DeactivateRagdoll();
  SetAnimatorEnabled(true);
}

// The exact opposite of the `<= 0` tests that lead here, so health 0 stays in Dead and cannot flip
// between the two states.
HumanStates DeadState::GetNextState() { return context.Health() > 0 ? HumanStates::Default : StateKey; }

// ---- CustomizingClothing ------------------------------------------------------------------------

void CustomizingClothingState::SetRenderersShown(bool shown) {
  // Without this return a second hide would empty hidden_, find the renderers already off and
  // leave nothing to bring back on exit.
  if (shown == !hiding_) return;  // already so: an entry run again hides nothing more
  hiding_ = !shown;
  if (!shown) {
    // Only what was shown comes back: pieces the wardrobe hides stay hidden.
    hidden_.clear();
    for (eng::Renderer* r : context.GetGameObject().GetComponentsInChildren<eng::Renderer>(true))
      if (r->Enabled()) {
        r->SetEnabled(false);
        hidden_.emplace_back(r);
      }
    return;
  }
  // Touches only what was recorded on hiding; a renderer added since then keeps its own setting.
  for (auto& r : hidden_)
    if (r) r->SetEnabled(true);
  hidden_.clear();
}

void CustomizingClothingState::EnterState() {
  SetMovementEnabled(false);
  // The owner keeps seeing its character while it changes clothes; the other peers do not.
  if (!IsOwner()) SetRenderersShown(false);
}

void CustomizingClothingState::ExitState() {
  SetMovementEnabled(true);
  if (!IsOwner()) SetRenderersShown(true);
}

}  // namespace game
