/*
 * Runs an engine as routines that follow one replicated on/off value. A change of NV_EngineOn
 * reaches OnEngineOnChanged, which starts or stops Running. Running plays the start sound, checks
 * the fuel, launches a separate sound routine and then, once per physics step, burns fuel, updates
 * the pitch and calls the virtual EngineRunningLoop. The owner writes the RPM, throttle and
 * limiter state, and the sound routines on each peer turn those values into volumes. An empty tank
 * ends the run through SetEngineState, which acts only for the owner.
 */
#include "game/Vehicles/Engine/Engine.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/device/Device.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/Validation.h"
#include "game/Online/ServerInstanceManager.h"
#include "game/Vehicles/EletricSystem/VehicleEletricSystem.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace game {

namespace {

// A linear step that stops exactly at the target, so the fade-out loops that test for volumes
// above 0 do end.
float FadeTo(float value, float target, float rate, float dt) { return eng::MoveTowards(value, target, rate * dt); }

}  // namespace

void Engine::Awake() {
  vehicle = GetComponentInParent<Vehicle>();
  NV_EngineOn.Validate(eng::net::AnyValue<bool>());
  NV_Accelerating.Validate(eng::net::AnyValue<bool>());
  revLimiter.Validate(eng::net::AnyValue<bool>());
  EngineRPM.Validate(eng::net::InRange(0.0f, kMaxEngineRpm));
  EngineTemperature.Validate(eng::net::InRange(20.0f, 90.0f));
  if (Vehicle* v = vehicle.Get()) {
    const float capacity = v->FuelCapacity();
    // Capacity over use per second gives seconds, and / 60 gives minutes: 54 units at 0.03 per
    // second last 1800 s, or 30 minutes. The guard avoids dividing by zero.
    if (FuelConsumptionMax > 0) TimeAcceleratingMax = capacity / FuelConsumptionMax / 60;
    if (FuelConsumptionIdle > 0) TimeAcceleratingIdle = capacity / FuelConsumptionIdle / 60;
  }
}

void Engine::OnEnable() {
  if (Vehicle* v = vehicle.Get()) v->engine = this;
}

void Engine::OnDisable() {
  // Clears the vehicle's reference only while it still points here, so disabling an old engine
  // does not drop one that was enabled after it.
  if (Vehicle* v = vehicle.Get(); v && v->engine == this) v->engine.Reset();
}

void Engine::Start() {
  onListener_ = NV_EngineOn.OnValueChanged.Add([this](bool, bool on) { OnEngineOnChanged(on, false); });
  // An engine that is already on when this component starts raises no change event, so the current
  // value is applied by hand.
  OnEngineOnChanged(NV_EngineOn.Value(), true);
}

void Engine::OnDestroy() {
  NV_EngineOn.OnValueChanged.Remove(onListener_);
  onListener_ = 0;
}

void Engine::OnEngineOnChanged(bool on, bool atStart) {
  if (on) {
    // Ends a run still in progress, since two at once would burn fuel and step the engine twice.
    if (!engineRunning.Done()) StopRoutine(engineRunning);
    engineRunning = StartRoutine(Running());
    return;
  }
  // With no run started there is nothing to turn off, so an initial "off" skips the derived
  // class's hook.
  if (engineRunning.Valid()) {
    StopRoutine(engineRunning);
    engineRunning = {};
    OnEngineTurnOff();
    if (!atStart && IsOwner()) EngineRPM = 0;
  }
}

void Engine::ToggleEngine() {
  if (!IsOwner()) return;
  NV_EngineOn = !NV_EngineOn.Value();
  // The electrics copy the engine's state instead of flipping their own, so the two cannot end up
  // opposite after a press.
  if (Vehicle* v = vehicle.Get())
    if (VehicleEletricSystem* e = v->vehicleEletricSystem.Get()) e->NV_On = NV_EngineOn.Value();
}

void Engine::SetEngineState(bool on) {
  if (!IsOwner()) return;
  NV_EngineOn = on;
  if (Vehicle* v = vehicle.Get())
    if (VehicleEletricSystem* e = v->vehicleEletricSystem.Get()) e->NV_On = on;
}

bool Engine::ThrottleHeld() const {
  const Vehicle* v = vehicle.Get();
  return v && v->input.Throttle > 0;
}

void Engine::EngineRunningLoop() {
  if (!IsOwner()) return;
  // Derived classes call this first and may then write their own RPM over it, as CarEngine does
  // from road speed.
  EngineRPM = std::clamp(EngineRPM.Value(), standbyrpm, MaxRPM);
}

// ---- The running engine ---------------------------------------------------------------------

eng::Routine Engine::Running() {
  if (IsOwner()) EngineRPM = standbyrpm;
  if (StartEngineAudio) {
    if (eng::AudioSource* idle = engineSoundIdle.Get()) {
      idle->Stop();
      idle->SetVolume(1);
      idle->PlayOneShot(StartEngineAudio);
    }
    // Waits two thirds of the clip, 2 s for a 3 s one, before the loops begin. Fuel is checked
    // only afterwards, so an empty vehicle still plays its start sound.
    co_await eng::WaitForSeconds(StartEngineAudio->Length() / 1.5f);
  }
  Vehicle* v = vehicle.Get();
  if (!v) co_return;
  if (v->NV_FuelAmount.Value() == 0) {
    SetEngineState(false);
    co_return;
  }
  // The sound routine's handle is not kept. It watches NV_EngineOn itself and fades out after the
  // engine goes off, which it could not do inside this routine, because that one is stopped at
  // once.
  StartRoutine(willReachRevLimiter ? ChooseAudioRevLimiter() : ChooseAudio());
  while (NV_EngineOn.Value()) {
    // Fetched again each step because the vehicle may be gone after a suspension.
    v = vehicle.Get();
    if (!v) co_return;
    if (v->NV_FuelAmount.Value() == 0) {
      SetEngineState(false);
      co_return;
    }
    const float dt = GetRuntime().Time().FixedDeltaTime();
    BurnFuel(dt);
    try {
      CalculateAudio();
    } catch (const std::exception&) {
      // A sound that cannot be updated never stops the engine.
    }
    EngineRunningLoop();
    co_await eng::NextPhysicsStep();
  }
}

void Engine::BurnFuel(float dt) {
  Vehicle* v = vehicle.Get();
  if (!v || ServerInstanceManager::CurrentConfig().GameMode != GameMode::RoleplayMode) return;
  if (IsOwner()) {
    // Share of the way from idle to MaxRPM: with 1600 and 7000, 4300 RPM gives 0.5. The default
    // consumptions then give 0.002 + 0.5 × 0.028 = 0.016 per second.
    const float x = MaxRPM > standbyrpm ? std::clamp((RPM() - standbyrpm) / (MaxRPM - standbyrpm), 0.0f, 1.0f) : 0.0f;
    const float consumption = FuelConsumptionIdle + x * (FuelConsumptionMax - FuelConsumptionIdle);
    // NV_FuelAmount is a share of the tank from 0 to 1, hence the division by capacity. At 0.016
    // per second, a 0.02 s step and 50 units it drops by 0.0000064. The clamp lands on exactly 0,
    // which the running loop tests for.
    v->NV_FuelAmount =
        std::clamp(v->NV_FuelAmount.Value() - TorqueMultiplier * dt * consumption / v->FuelCapacity(), 0.0f, 1.0f);
  }
  // The proprietor's device keeps the level, whoever drives; a vehicle that is not a
  // garage's has no save path and stores nothing.
  const VehicleOwnership o = v->GetOwnershipSettings();
  const eng::NetworkManager* net = GetNetworkManager();
  if (o.hasOwner && net && net->IsClient() && o.Owner == net->LocalClientId() && !v->SavePath().empty())
    if (eng::Device* d = GetRuntime().GetSubsystem<eng::Device>())
      d->Settings().SetFloat(v->SavePath() + "Fuel", v->NV_FuelAmount.Value());
}

void Engine::CalculateAudio() {
  Vehicle* v = vehicle.Get();
  if (IsOwner() && v) NV_Accelerating = v->input.Throttle > 0;
  const float span = MaxRPM - standbyrpm;
  // With standbyrpm 1600 and MaxRPM 7000 the span is 5400, so the pitch is about 0.3 at idle, 1 at
  // 5400 RPM and 1.3 at MaxRPM. An empty span falls back to 1.
  const float pitch = span > 0 ? RPM() / span : 1.0f;
  if (eng::AudioSource* up = engineSoundUp.Get()) up->SetPitch(pitch);
  if (eng::AudioSource* down = engineSoundDown.Get()) down->SetPitch(pitch);
}

// ---- Sound ----------------------------------------------------------------------------------

void Engine::SetVolume(eng::AudioSource* s, float v) const {
  if (s) s->SetVolume(v);
}

void Engine::PlayLooping(eng::AudioSource* s) const {
  if (!s) return;
  s->SetLoop(true);
  // Loops start silent, and the calling routine raises their volumes step by step.
  s->SetVolume(0);
  s->Play();
}

eng::Routine Engine::ChooseAudio() {
  eng::AudioSource* upS = engineSoundUp.Get();
  eng::AudioSource* downS = engineSoundDown.Get();
  eng::AudioSource* idleS = engineSoundIdle.Get();
  PlayLooping(upS);
  PlayLooping(downS);
  PlayLooping(idleS);
  float up = 0, down = 0, idle = 0;
  while (NV_EngineOn.Value()) {
    const float dt = GetRuntime().Time().FixedDeltaTime();
    // Full volume at standbyrpm, half at 500 RPM above it, silent from 1000 above.
    idle = std::clamp(1 - (RPM() - standbyrpm) / 1000, 0.0f, 1.0f);
    if (RPM() > standbyrpm + 250) {
      const bool accelerating = NV_Accelerating.Value();
      // At 5 per second a full cross-fade between the two loops takes 0.2 s. Closer to idle than
      // 250 RPM, both fade and leave the idle loop.
      up = std::clamp(up + (accelerating ? 5 : -5) * dt, 0.0f, 1.0f);
      down = std::clamp(down + (accelerating ? -5 : 5) * dt, 0.0f, 1.0f);
    } else {
      up = std::clamp(up - 5 * dt, 0.0f, 1.0f);
      down = std::clamp(down - 5 * dt, 0.0f, 1.0f);
    }
    SetVolume(upS = engineSoundUp.Get(), up);
    SetVolume(downS = engineSoundDown.Get(), down);
    SetVolume(idleS = engineSoundIdle.Get(), idle);
    co_await eng::NextPhysicsStep();
  }
  // The engine is off, but this routine lives on until the loops are silent: 0.4 s from full
  // volume at 2.5 per second.
  while (idle > 0 || up > 0 || down > 0) {
    const float dt = GetRuntime().Time().FixedDeltaTime();
    idle = FadeTo(idle, 0, 2.5f, dt);
    up = FadeTo(up, 0, 2.5f, dt);
    down = FadeTo(down, 0, 2.5f, dt);
    SetVolume(engineSoundUp.Get(), up);
    SetVolume(engineSoundDown.Get(), down);
    SetVolume(engineSoundIdle.Get(), idle);
    co_await eng::NextPhysicsStep();
  }
}

eng::Routine Engine::ChooseAudioRevLimiter() {
  PlayLooping(engineSoundUp.Get());
  PlayLooping(engineSoundDown.Get());
  PlayLooping(engineSoundIdle.Get());
  PlayLooping(engineSoundLimiter.Get());
  float up = 0, down = 0, idle = 0, limiter = 0, release = 0;
  bool lastLimiter = false;
  while (NV_EngineOn.Value()) {
    const float dt = GetRuntime().Time().FixedDeltaTime();
    idle = std::clamp(1 - (RPM() - standbyrpm) / 1000, 0.0f, 1.0f);
    if (RPM() > standbyrpm + 250) {
      // Only the owner decides, as it has the driver's input; other peers read the replicated
      // flag. With MaxRPM 7000 and limitRPMDrop 700 the limiter sounds above 4200 RPM while the
      // throttle is held.
      if (IsOwner()) revLimiter = RPM() > MaxRPM - 4 * limitRPMDrop && ThrottleHeld();
      if (revLimiter.Value()) {
        // The floor of 0.2 keeps the acceleration loop faintly audible under the limiter sound.
        up = std::clamp(up - 5 * dt, 0.2f, 1.0f);
        down = std::clamp(down - 5 * dt, 0.0f, 1.0f);
        limiter = std::clamp(limiter + 10 * dt, 0.0f, 1.0f);
        lastLimiter = true;
        release = 0;
      } else {
        // lastLimiter is still set only on the first step here after the limiter lets go, so the
        // release sound starts once.
        if (lastLimiter)
          if (eng::AudioSource* off = engineSoundLimiterOff.Get(); off && off->Clip()) {
            off->SetLoop(false);
            off->Stop();
            // Starts further into the release clip the quieter the limiter was: from the beginning
            // at volume 1, from 70% at 0.3.
            off->SetTime(off->Clip()->Length() * (1 - limiter));
            off->Play();
            release = 1;
          }
        const bool accelerating = NV_Accelerating.Value();
        up = std::clamp(up + (accelerating ? 5 : -5) * dt, 0.0f, 1.0f);
        down = std::clamp(down + (accelerating ? -5 : 5) * dt, 0.0f, 1.0f);
        lastLimiter = false;
        limiter = std::clamp(limiter - 5 * dt, 0.0f, 1.0f);
      }
    } else {
      up = std::clamp(up - 5 * dt, 0.0f, 1.0f);
      down = std::clamp(down - 5 * dt, 0.0f, 1.0f);
      limiter = std::clamp(limiter - 5 * dt, 0.0f, 1.0f);
    }
    const eng::AudioSource* off = engineSoundLimiterOff.Get();
    const float releaseLength = off && off->Clip() ? off->Clip()->Length() : 0.0f;
    // The release volume falls from 1 to 0 over one clip length: for a 2 s clip and a 0.02 s step,
    // by 0.01 per step. Without a clip it stays 0, which also avoids dividing by zero.
    release = releaseLength > 0 ? std::clamp(release - dt / releaseLength, 0.0f, 1.0f) : 0.0f;
    SetVolume(engineSoundUp.Get(), up);
    SetVolume(engineSoundDown.Get(), down);
    SetVolume(engineSoundIdle.Get(), idle);
    SetVolume(engineSoundLimiter.Get(), limiter);
    SetVolume(engineSoundLimiterOff.Get(), release);
    co_await eng::NextPhysicsStep();
  }
  // The limiter volume is part of the condition, so an engine switched off at the limiter keeps
  // fading until that loop is silent too.
  while (idle > 0 || up > 0 || down > 0 || limiter > 0) {
    const float dt = GetRuntime().Time().FixedDeltaTime();
    idle = FadeTo(idle, 0, 2.5f, dt);
    up = FadeTo(up, 0, 2.5f, dt);
    down = FadeTo(down, 0, 2.5f, dt);
    limiter = FadeTo(limiter, 0, 2.5f, dt);
    SetVolume(engineSoundUp.Get(), up);
    SetVolume(engineSoundDown.Get(), down);
    SetVolume(engineSoundIdle.Get(), idle);
    SetVolume(engineSoundLimiter.Get(), limiter);
    co_await eng::NextPhysicsStep();
  }
}

}  // namespace game
