#pragma once
// One lamp function of a vehicle (headlights, brake lights, reverse lights, hazard lights)
// drawn with one material shared by any number of meshes: each component makes its own
// copy of the material, installs it in every renderer's slot, and switches its emission
// from the electrics' replicated values. Headlights and brake lights also drive light
// sources (and the brake lights lens flares).
#include <memory>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "game/Vehicles/EletricSystem/VehicleEletricSystem.h"

namespace eng {
class LensFlare;
class Light;
class Material;
class MeshRenderer;
}  // namespace eng

namespace game {

class VehicleLightBase : public eng::Component {
 public:
  eng::Ref<VehicleEletricSystem> vehicleEletricSystem;
  std::shared_ptr<eng::Material> sharedMaterial;
  std::vector<eng::Ref<eng::MeshRenderer>> ms;
  std::vector<int> indexes;  // for each renderer, the slot holding sharedMaterial

  // Keeps the renderers (this object's and those of direct children whose name contains
  // this object's name without its last character) with a slot holding sharedMaterial.
  void PrepareRenderers();
  void SetEmission(bool on);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override { OnDisable(); }

 protected:
  virtual bool ListensToLights() const { return true; }
  virtual bool ReappliesWhenEnabled() const { return true; }
  virtual void OnLightModesChanged(const LightModes&, const LightModes&) {}
  virtual void OnPowerChanged(bool, bool) {}
  virtual void OnBlinkerModeChanged(const BlinkerMode&, const BlinkerMode&) {}
  virtual void OnCreated() {}
  void Apply();

 private:
  void Subscribe();
  eng::ListenerId modes_ = 0, power_ = 0, blinkers_ = 0;
  bool applied_ = false;
};

class Headlights final : public VehicleLightBase {
 public:
  std::vector<eng::Ref<eng::GameObject>> lights;

 protected:
  void OnLightModesChanged(const LightModes& last, const LightModes& current) override;
  void OnPowerChanged(bool last, bool current) override;

 private:
  void Show(bool on);
};

class BrakeLights final : public VehicleLightBase {
 public:
  static constexpr float kLightIntensity = 5;
  std::vector<eng::Ref<eng::Light>> lights;
  std::vector<eng::Ref<eng::LensFlare>> flares;
  float OnHeadlightsOnOffset = 0.2f;
  eng::Rgba emissionColor;

 protected:
  void OnCreated() override;
  void OnLightModesChanged(const LightModes& last, const LightModes& current) override;
  void OnPowerChanged(bool last, bool current) override;

 private:
  void Show(float share);
};

class ReverseLights final : public VehicleLightBase {
 protected:
  bool ReappliesWhenEnabled() const override { return false; }
  void OnLightModesChanged(const LightModes& last, const LightModes& current) override;
  void OnPowerChanged(bool last, bool current) override;
};

class WarningLights final : public VehicleLightBase {
 protected:
  bool ListensToLights() const override { return false; }
  void OnBlinkerModeChanged(const BlinkerMode& last, const BlinkerMode& current) override;

 private:
  eng::Routine Blink();
  eng::RoutineHandle blink_;
};

// Switches the light source on its object off while its vehicle is far from the camera.
class VehicleRealtimeLightOptimization final : public eng::Component {
 public:
  void Start() override;
  void OnDestroy() override;

 private:
  eng::ListenerId listener_ = 0;
};

}  // namespace game
