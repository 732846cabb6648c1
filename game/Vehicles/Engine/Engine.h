#pragma once
// A vehicle's engine and gearbox, the part every kind shares (CarEngine on cars,
// MotorcycleEngine on motorcycles). It turns on when a driver takes the wheel, and while on
// runs once per physics step: it burns fuel in role-play rooms (and stores the level on the
// proprietor's device), models the engine speed, drives the wheels through the kind's own
// step, and cross-fades its sound loops by RPM. The gearbox is the list of gears (on a car
// the last one is reverse), the current gear index (-1: neutral, during a car's shift) and
// the final drive ratio.
//
// The owner simulates; the engine state (on, accelerating, RPM, temperature, rev limiter) is
// replicated so every peer hears the same engine.
#include <memory>
#include <vector>

#include "engine/core/Curve.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkVariable.h"

namespace eng {
class AudioClip;
class AudioSource;
}  // namespace eng

namespace game {

class Vehicle;

enum class TransmissionMode : std::int32_t { Manual = 0, Automatic = 1 };

struct Gear {
  // On a car the reverse gear's ratio is negative; the drive torque does not read the ratio,
  // so its torque curve carries the sign as well.
  float ratio = 1;
  // RPM -> torque factor (times the engine's Torque): the torque at each driven wheel.
  eng::Curve torque;
  float ChangeUpRPM = 0, ChangeDownRPM = 0;  // not read

  Gear() = default;
  Gear(float ratio_, eng::Curve torque_) : ratio(ratio_), torque(std::move(torque_)) {}
};

// The RPM that a road speed gives in a gear: the gearbox reads every wheel as one of radius
// 0.28 m (circumference 2π × 0.28 m), whatever the car's own.
inline constexpr float kReferenceWheelCircumference = 1.7592919f;
// The replicated RPM of any engine stays below this (the rule an owner's write must pass).
inline constexpr float kMaxEngineRpm = 40000;

class Engine : public eng::NetworkBehaviour {
 public:
  float HorsepowerMultiplier = 1;  // not read
  // Scales the drive torque and the fuel use; torque upgrades add to it.
  float TorqueMultiplier = 1;
  // Fuel per second, in the unit of the vehicle's FuelCapacity, at idle and at MaxRPM.
  float FuelConsumptionIdle = 0.002f;
  float FuelConsumptionMax = 0.03f;
  // Minutes a full tank lasts at MaxRPM and at idle (informative).
  float TimeAcceleratingMax = 0, TimeAcceleratingIdle = 0;
  std::shared_ptr<eng::AudioClip> StartEngineAudio;
  eng::Ref<eng::AudioSource> engineSoundUp, engineSoundDown, engineSoundIdle, engineSoundLimiter, engineSoundLimiterOff;
  float Torque = 45;
  float MaxRPM = 7000;
  // Seconds in which a motorcycle engine revving against the clutch falls by MaxRPM.
  float CorteDelay = 1;
  std::vector<Gear> gears;
  // The final drive ratio; transmission upgrades replace it.
  float PinhaoCoroa = 3;
  float limitRPMDrop = 700;
  float standbyrpm = 1600;
  int currentGear = 0;
  eng::Ref<Vehicle> vehicle;
  float delayToChangeGear = 0.1f;
  bool willReachRevLimiter = true;
  eng::RoutineHandle engineRunning;

  // ---- Replicated (read: everyone, write: owner) -----------------------------------------
  eng::NetworkVariable<bool> NV_EngineOn{this, false, eng::NetworkReadPermission::Everyone,
                                         eng::NetworkWritePermission::Owner};
  eng::NetworkVariable<bool> NV_Accelerating{this, false, eng::NetworkReadPermission::Everyone,
                                             eng::NetworkWritePermission::Owner};
  eng::NetworkVariable<float> EngineRPM{this, 0.0f, eng::NetworkReadPermission::Everyone,
                                        eng::NetworkWritePermission::Owner, eng::NetworkSendMode::LatestPerTick};
  eng::NetworkVariable<float> EngineTemperature{this, 20.0f, eng::NetworkReadPermission::Everyone,
                                                eng::NetworkWritePermission::Owner};
  eng::NetworkVariable<bool> revLimiter{this, false, eng::NetworkReadPermission::Everyone,
                                        eng::NetworkWritePermission::Owner};

  float RPM() const { return EngineRPM.Value(); }
  // The engine button: flips the engine and the electrics with it.
  void ToggleEngine();
  // Owner only: the engine and the electrics on or off (the tank ran dry).
  void SetEngineState(bool on);
  // Index of the reverse gear on a car (the last one).
  int ReverseGear() const { return static_cast<int>(gears.size()) - 1; }

  // The per-step drive update (owner); the base keeps RPM between idle and MaxRPM.
  virtual void EngineRunningLoop();
  virtual void OnEngineTurnOff() = 0;

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 protected:
  // Whether the driver holds the throttle now (what the rev limiter's sound listens to).
  virtual bool ThrottleHeld() const;

 private:
  void OnEngineOnChanged(bool on, bool atStart);
  eng::Routine Running();
  // Fuel use and its saving, the engine sound's pitch, once per running step.
  void BurnFuel(float dt);
  void CalculateAudio();
  eng::Routine ChooseAudio();
  eng::Routine ChooseAudioRevLimiter();
  void SetVolume(eng::AudioSource* s, float v) const;
  void PlayLooping(eng::AudioSource* s) const;

  eng::ListenerId onListener_ = 0;
};

}  // namespace game
