/*
 * Turns the rear wheel's spin, the throttle and the clutch into the engine's RPM and into forces
 * on the bike's body. On the owner, EngineRunningLoop runs the base step, works out the RPM, then
 * calls Drive if the engine is on and the rear wheel grounded. Drive uses the controller, body and
 * gear index without testing them, so it depends on the checks made there.
 */
#include "game/Vehicles/Engine/MotorcycleEngine.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"
#include "game/Vehicles/Vehicle/Motorcycle/Motorcycle.h"

namespace game {

void MotorcycleEngine::OnEnable() {
  Engine::OnEnable();
  controller = GetComponentInParent<Motorcycle>();
}

bool MotorcycleEngine::ThrottleHeld() const {
  const Motorcycle* m = controller.Get();
  return m && (m->input.Throttle > 0 || m->DoWheelie);
}

// A missing wheel or a gear outside the list gives idle. Steering of 1 either way takes a fifth
// off the RPM before the clamp.
float MotorcycleEngine::WheelRpm(int gear) const {
  const Motorcycle* m = controller.Get();
  const eng::WheelCollider* w = m ? m->rWheel.Get() : nullptr;
  if (!w || gear < 0 || gear >= static_cast<int>(gears.size())) return standbyrpm;
  const float spin = std::fabs(w->Rpm()) * 2 * eng::kPi / 60;  // rad/s
  const float r = w->Radius();
  const float rpm = spin * (1 - 0.2f * std::fabs(m->input.Steering)) / (r * 2 * eng::kPi) * 60 *
                    (gears[static_cast<std::size_t>(gear)].ratio * PinhaoCoroa);
  return std::clamp(rpm, standbyrpm, standbyrpm + MaxRPM);
}

// With wheelieTop at 45 and a fade of 15, a pitch of 30 gives 1, 37.5 gives 0.5, 45 gives 0 and 60
// gives -1.
float MotorcycleEngine::WheelieHoldShare(float pitch) const {
  return std::clamp((wheelieTop - pitch) / kWheelieHoldFade, -1.0f, 1.0f);
}

void MotorcycleEngine::EngineRunningLoop() {
  Engine::EngineRunningLoop();
  if (!IsOwner()) return;
  Motorcycle* m = controller.Get();
  if (!m || gears.empty()) return;
  currentGear = std::clamp(currentGear, 0, static_cast<int>(gears.size()) - 1);
  eng::Rigidbody* b = m->body.Get();
  if (!b) return;
  const float dt = GetRuntime().Time().FixedDeltaTime();
  VehicleInputSystem& in = m->input;
  realRpm = WheelRpm(currentGear);
  if (in.Clutch == 0) {
    if (in.Throttle == 0 && !m->onWheelie) {
      const float f = eng::Vec3::Dot(m->forward(), b->Velocity());
      const float ratio = std::fabs(gears[static_cast<std::size_t>(currentGear)].ratio);
      // Capping the slowdown at the forward speed keeps engine braking from pushing the bike
      // backwards: a ratio of 3 takes off 3 m/s each second, and less once the bike is slower than
      // 3 m/s.
      if (f > 0) b->AddForce(-m->forward() * (std::min(f, ratio) * dt), eng::ForceMode::VelocityChange);
    }
    EngineRPM = RPM() + (realRpm - RPM()) * std::clamp(4 * dt, 0.0f, 1.0f);
  } else {
    EngineRPM = std::clamp(RPM() + MaxRPM * dt * in.Throttle * 2, standbyrpm, 2 * MaxRPM);
    const float fall = CorteDelay > 0 ? MaxRPM * dt / CorteDelay : MaxRPM;
    EngineRPM = std::clamp(RPM() - fall * (1 - in.Throttle), standbyrpm, 2 * MaxRPM);
  }
  if (NV_EngineOn.Value() && m->RearGrounded()) Drive(dt);
}

void MotorcycleEngine::Drive(float dt) {
  Motorcycle& m = *controller.Get();
  eng::Rigidbody& b = *m.body.Get();
  VehicleInputSystem& in = m.input;
  const eng::WheelCollider& w = *m.rWheel.Get();
  // The push goes in at the contact: below the wheel's centre, along the ground.
  eng::WheelHit hit;
  eng::Vec3 d = eng::Vec3::Down();
  if (w.GetGroundHit(hit)) d = -hit.Normal;
  d = eng::Vec3::ProjectOnPlane(d, m.GetTransform().Right());
  d = d.Magnitude() < 0.00001f ? eng::Vec3::Zero() : d.Normalized();
  const float s = in.Clutch != 0 && in.Throttle != 0 ? 1.0f : -1.0f;
  EngineTemperature = std::clamp(EngineTemperature.Value() + s * dt, 20.0f, 90.0f);
  if (in.Clutch != 0) {
    // Revving free: the rev cut.
    if (willRev) {
      // Two thresholds keep the cut from flickering: with MaxRPM 10000 and limitRPMDrop 500 it
      // sets above 10000 and clears at 9500 or less.
      if (down) {
        in.Throttle = 0;
        if (RPM() <= MaxRPM - limitRPMDrop) down = false;
      } else if (RPM() > MaxRPM) {
        down = true;
      }
    }
    return;
  }
  const Gear& gear = gears[static_cast<std::size_t>(currentGear)];
  // The smoothed RPM lags behind the wheel, so the torque curve is read at the larger of the two.
  const float g = gear.torque.Evaluate(std::max(RPM(), realRpm)) * Torque * TorqueMultiplier;
  const eng::Vec3 at = m.RearWheelPosition() + d * 0.3f;
  b.AddForceAtPosition(m.forward() * (in.Throttle * g * b.Mass()), at);
  // The sign of a nose-up turn about the frame's right axis.
  const float noseUp = (eng::Quat::AngleAxis(10, eng::Vec3::Right()) * eng::Vec3::Forward()).y > 0 ? 1.0f : -1.0f;
  if (m.DoWheelie && !m.onWheelie && in.Brake() == 0) {
    EngineRPM = RPM() + (MaxRPM - RPM()) * std::clamp(6 * dt, 0.0f, 1.0f);
    b.AddRelativeTorque({noseUp * 12 * m.mass * in.Throttle * m.wheelieMultiplier, 0, 0});
  }
  if (m.onWheelie && rpmMultiplier > 0) {
    // The pitch's own turning speed about the frame's right axis (rad/s, nose up positive)
    // damps the hold, so the wheelie settles instead of swinging.
    const float pitchRate = eng::Vec3::Dot(b.AngularVelocity(), m.GetTransform().Right()) * noseUp;
    // At rpmMultiplier 0.5 the full hold is 18 per kg; halfway through the fade it is 9, and
    // pitching up at 1 rad/s takes off 2, leaving 7.
    const float hold = (9 / rpmMultiplier) * WheelieHoldShare(m.AngleOnWheelie()) - kWheelieDamping * pitchRate;
    b.AddRelativeTorque({noseUp * hold * m.mass * in.Throttle, 0, 0});
  }
}

}  // namespace game
