#include "game/LightingSystem/RealtimeLighting.h"

#include <algorithm>

#include "engine/core/Transform.h"
#include "engine/render/Light.h"

namespace game {

void RealtimeLighting::Awake() {
  l = GetComponent<eng::Light>();
  if (eng::Light* light = l.Get()) {
    initialIntensity = light->Intensity();
    light->SetEnabled(false);
    light->SetIntensity(0);
  }
  lights()[CellOf(GetTransform().Position())].emplace_back(this);
}

void RealtimeLighting::OnDestroy() {
  // The lamps of a scene go away together; the next scene's lamps build the grid again.
  lights().clear();
}

void RealtimeLighting::OnEnable() {
  // Switched on (night falls): the lamp shows what was last asked of it.
  if (on) {
    Fade(true);
  } else if (eng::Light* light = l.Get()) {
    light->SetIntensity(0);
    light->SetEnabled(false);
  }
}

void RealtimeLighting::SetOn(bool value) {
  if (value == on) return;
  on = value;
  Fade(value);
}

void RealtimeLighting::Fade(bool value) {
  eng::Light* light = l.Get();
  if (!GetGameObject().ActiveInHierarchy()) {
    if (light) {
      light->SetIntensity(0);
      light->SetEnabled(false);
    }
    return;
  }
  StopRoutine(fade_);
  fade_ = StartRoutine(FadeTo(value ? initialIntensity : 0.0f));
}

eng::Routine RealtimeLighting::FadeTo(float target) {
  eng::Light* light = l.Get();
  if (!light) co_return;
  if (target != 0) light->SetEnabled(true);
  float p = 0;
  while (p <= 1) {
    p += GetRuntime().Time().FixedDeltaTime() * kFadeRate;
    light->SetIntensity(light->Intensity() + (target - light->Intensity()) * std::clamp(p, 0.0f, 1.0f));
    co_await eng::NextPhysicsStep();
  }
  if (target == 0) light->SetEnabled(false);
  fade_ = {};
}

}  // namespace game
