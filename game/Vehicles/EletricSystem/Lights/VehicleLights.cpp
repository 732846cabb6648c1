/*
 * Turns the electrics' replicated light, power and blinker values into material emission, light
 * sources and flares. The base class gives each component a private material in Awake, subscribes
 * in OnEnable and unsubscribes in OnDisable; the derived classes only decide what a change means
 * for their lamp. While the power is off, mode changes are ignored, and switching it on replays
 * the current modes through the same handler. Hazard lights listen to the blinker mode instead and
 * blink in a routine. A separate component turns light sources off with the vehicle's distance.
 */
#include "game/Vehicles/EletricSystem/Lights/VehicleLights.h"

#include <string>

#include "engine/core/Transform.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace game {

// ---- Shared ------------------------------------------------------------------------------

void VehicleLightBase::PrepareRenderers() {
  ms.clear();
  indexes.clear();
  if (!sharedMaterial) return;
  std::vector<eng::MeshRenderer*> found;
  if (auto* own = GetComponent<eng::MeshRenderer>()) found.push_back(own);
  const std::string& name = GetGameObject().Name();
  // Lets numbered siblings match: an object named "Lamp1" gives "Lamp", which is found in a child
  // named "Lamp2". An empty or one-character name gives an empty stem, which matches every child.
  const std::string stem = name.empty() ? name : name.substr(0, name.size() - 1);
  for (int c = 0; c < GetTransform().ChildCount(); ++c)
    if (eng::Transform* child = GetTransform().GetChild(c); child && child->GetGameObject().Name().find(stem) != std::string::npos)
      if (auto* r = child->GetGameObject().GetComponent<eng::MeshRenderer>()) found.push_back(r);
  for (eng::MeshRenderer* r : found) {
    const auto& slots = r->SharedMaterials();
    // Slots are compared by pointer, not by the material's content. Only the first matching slot
    // counts, so ms and indexes grow together with one entry per renderer.
    for (std::size_t i = 0; i < slots.size(); ++i)
      if (slots[i] == sharedMaterial) {
        ms.emplace_back(r);
        indexes.push_back(static_cast<int>(i));
        break;
      }
  }
}

void VehicleLightBase::Awake() {
  if (!vehicleEletricSystem) vehicleEletricSystem = GetComponentInParent<VehicleEletricSystem>(true);
  if (!sharedMaterial) return;
  // One private copy shared by this lamp's meshes: one change lights them all, and only
  // on this vehicle.
  auto copy = std::make_shared<eng::Material>(*sharedMaterial);
  for (std::size_t i = 0; i < ms.size() && i < indexes.size(); ++i) {
    eng::MeshRenderer* r = ms[i].Get();
    // A pair whose renderer is gone or whose slot is out of range is skipped; the others still get
    // the copy.
    if (!r || indexes[i] < 0 || indexes[i] >= r->MaterialCount()) continue;
    // Works on a copy of the whole list, so the renderer's other slots keep their materials.
    std::vector<std::shared_ptr<eng::Material>> slots = r->SharedMaterials();
    slots[static_cast<std::size_t>(indexes[i])] = copy;
    r->SetSharedMaterials(std::move(slots));
  }
  // Must come before OnCreated, which may edit sharedMaterial: on the original it would change the
  // lamps of other vehicles using that material.
  sharedMaterial = copy;
  OnCreated();
}

void VehicleLightBase::SetEmission(bool on) {
  if (!sharedMaterial) return;
  if (on)
    sharedMaterial->EnableKeyword(eng::kEmissionKeyword);
  else
    sharedMaterial->DisableKeyword(eng::kEmissionKeyword);
}

// A class that does not reapply, such as ReverseLights, is applied only on its first enabling.
// Later it keeps the emission it had until the next change arrives.
void VehicleLightBase::OnEnable() {
  Subscribe();
  if (ReappliesWhenEnabled() || !applied_) Apply();
  applied_ = true;
}

// Feeds the current values through the change handlers as if they had just changed: the last modes
// are default ones and the last power is the opposite of the current one. With the power off the
// mode handlers return early, and the power handler then darkens the lamp.
void VehicleLightBase::Apply() {
  const VehicleEletricSystem* e = vehicleEletricSystem.Get();
  if (!e) return;
  if (ListensToLights()) {
    OnLightModesChanged({}, e->NV_LightModes.Value());
    OnPowerChanged(!e->NV_On.Value(), e->NV_On.Value());
  } else {
    OnBlinkerModeChanged({}, e->NV_BlinkerModes.Value());
  }
}

void VehicleLightBase::Subscribe() {
  VehicleEletricSystem* e = vehicleEletricSystem.Get();
  // A nonzero id marks a live subscription, so a repeated call does not add a second listener.
  // power_ needs no test because it is set together with modes_.
  if (!e || modes_ || blinkers_) return;
  if (ListensToLights()) {
    modes_ = e->NV_LightModes.OnValueChanged.Add([this](const LightModes& a, const LightModes& b) { OnLightModesChanged(a, b); });
    power_ = e->NV_On.OnValueChanged.Add([this](const bool& a, const bool& b) { OnPowerChanged(a, b); });
  } else {
    blinkers_ = e->NV_BlinkerModes.OnValueChanged.Add(
        [this](const BlinkerMode& a, const BlinkerMode& b) { OnBlinkerModeChanged(a, b); });
  }
}

// Also called by OnDestroy. The listeners capture this, so they must be gone before the component
// is; the ids return to 0 so that the next OnEnable can subscribe again.
void VehicleLightBase::OnDisable() {
  if (VehicleEletricSystem* e = vehicleEletricSystem.Get()) {
    e->NV_LightModes.OnValueChanged.Remove(modes_);
    e->NV_On.OnValueChanged.Remove(power_);
    e->NV_BlinkerModes.OnValueChanged.Remove(blinkers_);
  }
  modes_ = power_ = blinkers_ = 0;
}

// ---- Headlights ----------------------------------------------------------------------------

void Headlights::Show(bool on) {
  SetEmission(on);
  for (const auto& l : lights)
    if (eng::GameObject* go = l.Get()) go->SetActive(on);
}

void Headlights::OnLightModesChanged(const LightModes& last, const LightModes& current) {
  const VehicleEletricSystem* e = vehicleEletricSystem.Get();
  if (!e || !e->NV_On.Value() || last.Headlights == current.Headlights) return;
  Show(current.Headlights);
}

void Headlights::OnPowerChanged(bool, bool current) {
  if (!current) {
    Show(false);
    return;
  }
  // Default last modes make headlights that are already switched on count as a change, so they
  // light up with the power.
  if (const VehicleEletricSystem* e = vehicleEletricSystem.Get()) OnLightModesChanged({}, e->NV_LightModes.Value());
}

// ---- Brake lights --------------------------------------------------------------------------

void BrakeLights::OnCreated() {
  if (!sharedMaterial) return;
  emissionColor = sharedMaterial->GetColor(eng::kEmissionColorProperty);
  sharedMaterial->EnableKeyword(eng::kEmissionKeyword);
  sharedMaterial->SetColor(eng::kEmissionColorProperty, emissionColor * 0.0f);
}

// A share of 1 is full braking light. The default headlight share of 0.2 gives a source intensity
// of 5 * 0.2 = 1 and a fifth of the emission colour.
void BrakeLights::Show(float share) {
  if (sharedMaterial) sharedMaterial->SetColor(eng::kEmissionColorProperty, emissionColor * share);
  for (const auto& l : lights)
    if (eng::Light* light = l.Get()) light->SetIntensity(kLightIntensity * share);
  for (const auto& f : flares)
    if (eng::LensFlare* flare = f.Get()) flare->SetBrightness(share);
}

void BrakeLights::OnLightModesChanged(const LightModes& last, const LightModes& current) {
  const VehicleEletricSystem* e = vehicleEletricSystem.Get();
  if (!e || !e->NV_On.Value()) return;
  // Headlights count here too, because they set the dim tail light shown when not braking. Braking
  // takes precedence over it.
  if (last.Braking == current.Braking && last.Headlights == current.Headlights) return;
  if (current.Braking)
    Show(1);
  else
    Show(current.Headlights ? OnHeadlightsOnOffset : 0.0f);
}

void BrakeLights::OnPowerChanged(bool, bool current) {
  if (!current) {
    Show(0);
    return;
  }
  if (const VehicleEletricSystem* e = vehicleEletricSystem.Get()) OnLightModesChanged({}, e->NV_LightModes.Value());
}

// ---- Reverse lights ------------------------------------------------------------------------

void ReverseLights::OnLightModesChanged(const LightModes& last, const LightModes& current) {
  const VehicleEletricSystem* e = vehicleEletricSystem.Get();
  if (!e || !e->NV_On.Value() || last.Reversing == current.Reversing) return;
  SetEmission(current.Reversing);
}

void ReverseLights::OnPowerChanged(bool, bool current) {
  if (!current) {
    SetEmission(false);
    return;
  }
  if (const VehicleEletricSystem* e = vehicleEletricSystem.Get()) OnLightModesChanged({}, e->NV_LightModes.Value());
}

// ---- Hazard lights -------------------------------------------------------------------------

void WarningLights::OnBlinkerModeChanged(const BlinkerMode&, const BlinkerMode& current) {
  // The old routine is stopped first so that two never blink the same lamp. It may have stopped in
  // its lit half, hence the emission is cleared as well.
  StopRoutine(blink_);
  blink_ = {};
  SetEmission(false);
  if (current.warningLight && IsActiveAndEnabled()) blink_ = StartRoutine(Blink());
}

// Runs dark for 0.5 s, then lit for 0.5 s, a full period of 1 s. It has no end of its own;
// OnBlinkerModeChanged stops it through blink_.
eng::Routine WarningLights::Blink() {
  bool phase = false;
  while (true) {
    SetEmission(phase);
    co_await eng::WaitForRealSeconds(0.5f);
    phase = !phase;
  }
}

// ---- Distance switch -----------------------------------------------------------------------

void VehicleRealtimeLightOptimization::Start() {
  Vehicle* v = GetComponentInParent<Vehicle>(true);
  if (!v) return;  // nothing to follow
  // Touches only the enabled flag, so the intensity or object state set by the lamp components
  // survives a trip out of range.
  listener_ = v->onDistant.Add([this](bool far) {
    if (eng::Light* l = GetComponent<eng::Light>()) l->SetEnabled(!far);
  });
}

// The listener captures this and the vehicle may outlive this object, so it is removed here.
void VehicleRealtimeLightOptimization::OnDestroy() {
  if (Vehicle* v = GetComponentInParent<Vehicle>(true)) v->onDistant.Remove(listener_);
}

}  // namespace game
