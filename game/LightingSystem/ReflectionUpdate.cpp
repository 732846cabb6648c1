/*
 * Keeps a reflection probe at the local player's pivot and renders it at a fixed interval. The
 * quality setting works by switching the probe's object on or off: the Render routine keeps
 * looping either way and skips a probe that is not active.
 */
#include "game/LightingSystem/ReflectionUpdate.h"

#include <exception>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/device/Device.h"
#include "engine/render/ReflectionProbe.h"
#include "game/Entities/Human/Player/Player.h"

namespace game {

// One event per runtime; the local Tag keeps it apart from other per-runtime objects of the same
// type.
eng::Event<ReflectionsQuality>& ReflectionQualityChanged() {
  struct Tag {};
  return eng::PerRuntime<eng::Event<ReflectionsQuality>, Tag>();
}

// Completes whichever of the probe and its object is not set from the other, then searches the
// children for a probe if there is still none.
void ReflectionUpdate::Awake() {
  if (!probe) {
    if (eng::GameObject* o = reflectionProbeObj.Get()) probe = o->GetComponent<eng::ReflectionProbe>();
    if (!probe) probe = GetComponentInChildren<eng::ReflectionProbe>(true);
  }
  if (!reflectionProbeObj)
    if (eng::ReflectionProbe* p = probe.Get()) reflectionProbeObj = &p->GetGameObject();
  listener_ = ReflectionQualityChanged().Add([this](ReflectionsQuality q) { OnQualityChanged(q); });
  // The stored choice counts from the start, not only after the player changes it.
  int stored = 0;
  if (eng::Device* device = GetRuntime().GetSubsystem<eng::Device>())
    stored = device->Settings().GetInt(kReflectionQualitySetting, 0);
  // Any stored value other than 1, or no Device, means Simple.
  OnQualityChanged(stored == 1 ? ReflectionsQuality::Realistic : ReflectionsQuality::Simple);
}

// The listener captures a plain `this`, so it must not outlive the component.
void ReflectionUpdate::OnDestroy() { ReflectionQualityChanged().Remove(listener_); }

void ReflectionUpdate::Start() {
  rp();
  if (eng::ReflectionProbe* p = probe.Get()) p->SetRenderDynamicObjects(false);
  StartRoutine(Render());
}

void ReflectionUpdate::rp() {
  if (eng::ReflectionProbe* p = probe.Get()) p->SetRefreshMode(eng::ReflectionProbeRefreshMode::ViaScripting);
}

void ReflectionUpdate::OnQualityChanged(ReflectionsQuality quality) {
  if (eng::GameObject* o = reflectionProbeObj.Get()) o->SetActive(quality == ReflectionsQuality::Realistic);
}

void ReflectionUpdate::Update() {
  Player* owner = Player::Owner();
  eng::GameObject* o = reflectionProbeObj.Get();
  if (!owner || !o) return;  // no local player yet
  if (eng::Transform* pivot = owner->Pivo.Get()) o->GetTransform().SetPosition(pivot->Position());
}

eng::Routine ReflectionUpdate::Render() {
  while (true) {
    // Catching inside the loop lets a failed render be logged and tried again after the interval
    // instead of ending the routine.
    try {
      if (eng::ReflectionProbe* p = probe.Get(); p && p->IsActiveAndEnabled()) p->RenderProbe();
    } catch (const std::exception& e) {
      eng::Log::Error("reflection probe: {}", e.what());
    }
    co_await eng::WaitForRealSeconds(kRenderInterval);
  }
}

}  // namespace game
