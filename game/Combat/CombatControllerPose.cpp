// Combat as every peer shows it: the weapon's model in the right hand or on the pivot and its
// moves between them, the aim layers and weights, the hands and the neck by inverse
// kinematics, the shot (flash, trace, sound, impact) and the aim vectors of other players.
#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/net/NetworkManager.h"
#include "engine/render/LineRenderer.h"
#include "game/Combat/CombatController.h"
#include "game/Combat/WeaponCatalogue.h"
#include "game/Combat/WeaponReferences.h"
#include "game/Entities/Rig/AnimatorController.h"

namespace game {

namespace {
constexpr float kShotSeconds = 0.05f;     // how long the flash and the trace show
constexpr float kImpactSeconds = 0.15f;   // how long the spark where it lands shows
// Times both the layer fade and the model's move in OnCombatModeChanged, so the arms and the
// weapon arrive together.
constexpr float kTransitionSeconds = 0.25f;
}  // namespace

// ---- The weapon's model --------------------------------------------------------------------------

void CombatController::SpawnWeaponVisual() {
  // The clip's event can reach every peer that plays the animation, but the owner alone has write
  // permission. The model itself is made in OnWeaponSpawnedChanged, in answer to this flag.
  if (IsOwner()) NV_WeaponSpawned = true;
}

void CombatController::DestroyWeaponVisual() {
  if (IsOwner()) NV_WeaponSpawned = false;
}

// Matches the function name stored in the clip by exact text, so renaming an event in a clip or a
// string here breaks the link silently. Other names are ignored. The float is a blend time:
// SetLeftHandIKTo1 doubles it, so 0.2 gives a 0.4 blend, while SetLeftHandIKTo0 uses it as given.
void CombatController::OnAnimationEvent(eng::Animator&, const eng::AnimationEventInfo& info) {
  const std::string& f = info.FunctionName();
  if (f == "SpawnWeaponVisual") SpawnWeaponVisual();
  else if (f == "DestroyWeaponVisual") DestroyWeaponVisual();
  else if (f == "FinishWithdrawing") FinishWithdrawing();
  else if (f == "SetLeftHandIKTo1") SetLeftHandIKTo1(info.FloatParameter());
  else if (f == "SetLeftHandIKTo0") SetLeftHandIKTo0(info.FloatParameter());
}

// Rebuilds from nothing: the old model and its hand points go first, so a repeated "spawned"
// cannot leave two models. Every early return below then leaves the references empty, which
// OnAnimatorIK and OnFirePointChanged take as having no weapon to show.
void CombatController::OnWeaponSpawnedChanged(bool spawned) {
  if (eng::GameObject* visual = weaponVisual.Get()) GetRuntime().Destroy(visual);
  weaponVisual.Reset();
  LeftArmPoint.Reset();
  RightArmPoint.Reset();
  if (!spawned) {
    if (auto* layers = GetComponent<AnimatorController>()) layers->SetLayer(kBaseLayer, 0.5f);
    return;
  }
  eng::Transform* hand = RightHand.Get();
  if (!weaponSelected || !hand) return;
  eng::GameObject* visual = GetRuntime().Instantiate(weaponSelected->visual, hand->Position(), hand->Rotation(), hand);
  if (!visual) return;
  auto* refs = visual->GetComponent<WeaponReferences>();
  const eng::Quat grip = refs && refs->RightHandIk ? refs->RightHandIk->LocalRotation() : eng::Quat::Identity();
  // Kept even when the model starts on the pivot, because MoveVisual needs this pose later to
  // bring it back to the hand.
  WeaponPositionInRightHand = weaponSelected->positionOnHand;
  // The inverse cancels the grip's own rotation, so the grip, turned -90 degrees about up, lines
  // up with the hand's axes. With no grip point the identity is used and the model ends up turned
  // +90 degrees about up.
  WeaponRotationInRightHand = eng::Quat::Inverse(grip * eng::Quat::AngleAxis(-90, eng::Vec3::Up()));
  eng::Transform& t = visual->GetTransform();
  // Already aiming (a peer that joins, or the model coming back mid-aim): straight onto the
  // pivot.
  if (NV_CombatMode.Value() && weaponPivo) {
    t.SetParent(weaponPivo.Get(), false);
    t.SetLocalPosition(eng::Vec3::Zero());
    t.SetLocalRotation(eng::Quat::Identity());
  } else {
    t.SetLocalPosition(WeaponPositionInRightHand);
    t.SetLocalRotation(WeaponRotationInRightHand);
  }
  weaponVisual = visual;
  if (refs) {
    LeftArmPoint = refs->LeftHandIk;
    RightArmPoint = refs->RightHandIk;
  }
}

// ---- Combat mode and the moves between hand and pivot ----------------------------------------

void CombatController::OnCombatModeChanged(bool on) {
  // In any other state the change leaves the layers, the weights and a running move as they are.
  if (State() != HumanStates::Default) return;
  // Two moves running at once would both write the model's local pose each frame, so the earlier
  // one must stop before a new one starts.
  for (const eng::RoutineHandle& h : transitions)
    if (h) StopRoutine(h);
  transitions.clear();
  if (!weaponSelected) return;
  // Set before the move starts, because MoveVisual clears it on each of its exits, including the
  // one where there is nothing to move.
  startingToAim = true;
  auto* layers = GetComponent<AnimatorController>();
  if (on) {
    if (layers) layers->SetLayer(kAimLayer, kTransitionSeconds);
    transitions.push_back(StartRoutine(MoveVisual(true, kTransitionSeconds)));
    HeadWeight.SetWeight(1, 0.5f);
    LeftArmWeight.SetWeight(1, 0);
    RightArmWeight.SetWeight(1, 0);
  } else {
    if (layers) layers->SetLayer(kWeaponLayer, kTransitionSeconds);
    transitions.push_back(StartRoutine(MoveVisual(false, kTransitionSeconds)));
    HeadWeight.SetWeight(0, 0.5f);
    // The left arm's weight is left alone here: OnAnimatorIK keeps that hand on the weapon outside
    // combat mode too.
    RightArmWeight.SetWeight(0, 0.5f);
  }
}

// Reparents the model, then blends its local pose to the target over `delay` seconds. With a delay
// of 0.25 and frames of 0.1 s, progress runs 0.4, 0.8, 1.2; the last is clamped to 1, so the model
// lands exactly on the target.
eng::Routine CombatController::MoveVisual(bool toPivot, float delay) {
  eng::Transform* parent = toPivot ? weaponPivo.Get() : RightHand.Get();
  eng::GameObject* visual = weaponVisual.Get();
  if (!parent || !visual) {
    startingToAim = false;
    co_return;
  }
  const eng::Vec3 targetPosition = toPivot ? eng::Vec3::Zero() : WeaponPositionInRightHand;
  const eng::Quat targetRotation = toPivot ? eng::Quat::Identity() : WeaponRotationInRightHand;
  eng::Transform& t = visual->GetTransform();
  t.SetParent(parent, true);
  if (delay <= 0) {
    t.SetLocalPosition(targetPosition);
    t.SetLocalRotation(targetRotation);
    startingToAim = false;
    co_return;
  }
  // Read after the reparenting, so that start and target are both in the new parent's space.
  const eng::Vec3 fromPosition = t.LocalPosition();
  const eng::Quat fromRotation = t.LocalRotation();
  float progress = 0;
  // The model may be destroyed between frames by OnWeaponSpawnedChanged, so it is looked up again
  // at each step. The loop still runs to its end and clears startingToAim.
  eng::Ref<eng::GameObject> held = visual;
  while (progress < 1) {
    progress += GetRuntime().Time().DeltaTime() / delay;
    const float s = eng::Clamp01(progress);
    if (eng::GameObject* v = held.Get()) {
      v->GetTransform().SetLocalPosition(eng::Vec3::Lerp(fromPosition, targetPosition, s));
      v->GetTransform().SetLocalRotation(eng::Quat::Slerp(fromRotation, targetRotation, s));
    }
    co_await eng::EndOfFrame();
  }
  startingToAim = false;
}

// ---- Reloading -----------------------------------------------------------------------------------

void CombatController::OnReloadingChanged(bool reloading) {
  auto* layers = GetComponent<AnimatorController>();
  if (reloading) {
    // Releases the left hand from the weapon so that the reload clip can move it.
    LeftArmWeight.SetWeight(0, 0.2f);
    if (layers) layers->SetLayer(kReloadLayer, 0.5f);
    PlayLayerState(kReloadLayer, "Reloading", 0);
    // The reload sound plays for the owner alone, unlike the shot's sound, which ShotRoutine plays
    // wherever it runs.
    if (IsOwner())
      if (eng::GameObject* visual = weaponVisual.Get())
        if (auto* refs = visual->GetComponent<WeaponReferences>(); refs && refs->source && refs->reloadSound)
          refs->source->PlayOneShot(refs->reloadSound);
    return;
  }
  LeftArmWeight.SetWeight(1, 0.2f);
  if (layers) layers->SetLayer(kWeaponLayer, 0.1f);
}

// ---- The shot ------------------------------------------------------------------------------------

void CombatController::OnFirePointChanged(eng::Vec3 point) {
  // The spark needs no weapon model, so the impact shows even on a peer where the model is absent;
  // the flash and trace do need it.
  if (eng::GameObject* spark = GetRuntime().Instantiate(kShotImpactTemplate, point)) GetRuntime().Destroy(spark, kImpactSeconds);
  if (weaponVisual) StartRoutine(ShotRoutine(point));
}

eng::Routine CombatController::ShotRoutine(eng::Vec3 point) {
  eng::Ref<eng::GameObject> visual = weaponVisual;
  auto* refs = visual ? visual->GetComponent<WeaponReferences>() : nullptr;
  if (!refs) co_return;
  // The weapon can be put away during the wait below, so the references are checked again before
  // the effects are switched off.
  eng::Ref<WeaponReferences> held = refs;
  if (eng::GameObject* flash = refs->flash.Get()) flash->SetActive(true);
  if (eng::LineRenderer* lr = refs->lr.Get()) {
    const eng::Vec3 from = refs->FirePoint ? refs->FirePoint->Position() : visual->GetTransform().Position();
    lr->SetPositions({from, point});
  }
  if (refs->source && refs->fireSound) refs->source->PlayOneShot(refs->fireSound);
  co_await eng::WaitForSeconds(kShotSeconds);
  if (WeaponReferences* r = held.Get()) {
    if (eng::LineRenderer* lr = r->lr.Get()) lr->SetPositionCount(0);
    if (eng::GameObject* flash = r->flash.Get()) flash->SetActive(false);
  }
}

// ---- Aim vectors of other players ------------------------------------------------------------------

void CombatController::BlendCopy(eng::Vec3& copy, eng::Vec3 from, eng::Vec3 to) {
  // The owner's copy takes the new value at once; only mirrored characters are smoothed between
  // network updates.
  if (IsOwner()) {
    copy = to;
    return;
  }
  // Over one network tick; a newer value's blend simply overwrites an older one's.
  StartRoutine(BlendRoutine(&copy, from, to));
}

// Writes through `copy` across frames, so the vector it points to must outlive the routine. At 30
// ticks per second and frames of 1/60 s, progress goes 0.5, then 1: the blend fills one tick.
// Without a usable tick rate, 30 is assumed.
eng::Routine CombatController::BlendRoutine(eng::Vec3* copy, eng::Vec3 from, eng::Vec3 to) {
  const eng::NetworkManager* net = GetNetworkManager();
  const float rate = net && net->TickRate() > 0 ? static_cast<float>(net->TickRate()) : 30.0f;
  float progress = 0;
  while (progress < 1) {
    co_await eng::EndOfFrame();
    progress += GetRuntime().Time().DeltaTime() * rate;
    *copy = eng::Vec3::Lerp(from, to, eng::Clamp01(progress));
  }
}

// ---- Inverse kinematics ----------------------------------------------------------------------------

void CombatController::OnAnimatorIK(eng::Animator& animator, int layer) {
  // The callback comes with a layer index; handling one layer keeps the goals from being set again
  // for the others. Without a model the neck is left to the animation as well.
  if (layer != kBaseLayer || !weaponVisual) return;
  // Outside combat mode the weapon hangs from the right hand, so pulling that hand towards a point
  // on the weapon would make it chase itself.
  if (NV_CombatMode.Value())
    if (eng::Transform* right = RightArmPoint.Get()) {
      animator.SetIKPosition(eng::AvatarIKGoal::RightHand, right->Position());
      animator.SetIKRotation(eng::AvatarIKGoal::RightHand, right->Rotation());
      animator.SetIKPositionWeight(eng::AvatarIKGoal::RightHand, RightArmWeight.weight);
      animator.SetIKRotationWeight(eng::AvatarIKGoal::RightHand, RightArmWeight.weight);
    }
  if (eng::Transform* left = LeftArmPoint.Get()) {
    animator.SetIKPosition(eng::AvatarIKGoal::LeftHand, left->Position());
    animator.SetIKRotation(eng::AvatarIKGoal::LeftHand, left->Rotation());
    animator.SetIKPositionWeight(eng::AvatarIKGoal::LeftHand, LeftArmWeight.weight);
    animator.SetIKRotationWeight(eng::AvatarIKGoal::LeftHand, LeftArmWeight.weight);
  }
  // The neck looks from straight ahead towards the aim, by the head weight.
  const float w = eng::Clamp01(HeadWeight.weight);
  // A zero aim direction, its value before any aim arrives, has no heading to turn the neck to.
  if (w <= 0 || aimingDirection.SqrMagnitude() < 1e-8f) return;
  const eng::Transform& body = GetTransform();
  // Brought into the body's space, then turned 20 degrees about up, so an aim straight ahead of
  // the body still turns the neck by 20 degrees at full weight.
  const eng::Vec3 aim =
      eng::Quat::AngleAxis(-20, eng::Vec3::Up()) * body.InverseTransformDirection(aimingDirection.Normalized());
  const eng::Vec3 look = eng::Vec3::Lerp(eng::Vec3::Forward(), aim, w);
  // Opposite directions cancel: an aim of (0, 0, -1) at weight 0.5 blends with forward to zero,
  // which gives no rotation to look along.
  if (look.SqrMagnitude() < 1e-8f) return;
  animator.SetBoneLocalRotation(eng::HumanBone::Neck, eng::Quat::LookRotation(look.Normalized()));
}

}  // namespace game
