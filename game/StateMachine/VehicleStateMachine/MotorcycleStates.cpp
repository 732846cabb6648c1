#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/nav/NavMeshObstacle.h"
#include "engine/net/NetworkObject.h"
#include "engine/physics/Rigidbody.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Rig/RagdollController.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStateMachine.h"
#include "game/StateMachine/VehicleStateMachine/MotorcycleStateMachine.h"
#include "game/Vehicles/Vehicle/Motorcycle/Motorcycle.h"
#include "game/Vehicles/Vehicle/Seats/Seat.h"

namespace game {

namespace {

// The engine's sense of rotation, found once: which sign of an angle about an axis lowers the
// right side (roll), turns to the right (yaw).
float RollSign() { return (eng::Quat::AngleAxis(10, eng::Vec3::Forward()) * eng::Vec3::Right()).y < 0 ? 1.0f : -1.0f; }
float YawSign() { return (eng::Quat::AngleAxis(10, eng::Vec3::Up()) * eng::Vec3::Forward()).x > 0 ? 1.0f : -1.0f; }

// Turns the whole machine by `q` about `pivot` (the body is moved with its object; the
// physics picks the pose up before the next step and keeps the velocity).
void TurnAbout(Motorcycle& m, eng::Quat q, eng::Vec3 pivot) {
  eng::Transform& t = m.GetTransform();
  t.SetPositionAndRotation(pivot + q * (t.Position() - pivot), (q * t.Rotation()).Normalized());
}

bool RiderSeatTaken(const Motorcycle& m) {
  const Seat* s = m.seats.empty() ? nullptr : m.seats[0].Get();
  return s && s->IsOccupied();
}

class MotorcycleState : public BaseState<MotorcycleStates> {
 public:
  MotorcycleState(MotorcycleStateMachine& machine, MotorcycleStates key) : BaseState(key), machine_(machine) {}

 protected:
  Motorcycle* Bike() const { return machine_.motorcycle.Get(); }
  eng::Rigidbody* Body() const {
    Motorcycle* m = Bike();
    return m ? m->body.Get() : nullptr;
  }
  float Step() const { return machine_.GetRuntime().Time().FixedDeltaTime(); }
  MotorcycleStateMachine& machine_;
};

// ---- Still: on the stand -------------------------------------------------------------------------

class StillState final : public MotorcycleState {
 public:
  using MotorcycleState::MotorcycleState;

  void EnterState() override {
    eng::Rigidbody* b = Body();
    if (!b) return;
    b->SetConstraints(eng::kFreezePositionX | eng::kFreezePositionZ | eng::kFreezeRotation);
    b->SetVelocity({0, b->Velocity().y, 0});
    b->SetAngularVelocity({});
    machine_.StopRoutine(c_);
    // The owner leans it (the others follow the replicated pose).
    if (machine_.IsOwner()) c_ = machine_.StartRoutine(LeanOnStand());
  }

  void ExitState() override {
    machine_.StopRoutine(c_);
    c_ = {};
    Motorcycle* m = Bike();
    if (!m) return;
    if (machine_.IsOwner()) m->GetTransform().SetRotation(Upright(*m, 0));
    if (eng::Rigidbody* b = Body()) b->SetConstraints(eng::kFreezeNone);
  }

  MotorcycleStates GetNextState() override {
    Motorcycle* m = Bike();
    return m && RiderSeatTaken(*m) ? MotorcycleStates::BeingDriven : StateKey;
  }

 private:
  // Pitch 0 at the bike's heading, leaning `roll` degrees onto its stand (the left).
  static eng::Quat Upright(const Motorcycle& m, float roll) {
    const eng::Quat heading = eng::Quat::LookRotation(m.forward());
    return heading * eng::Quat::AngleAxis(-roll * RollSign(), eng::Vec3::Forward());
  }

  eng::Routine LeanOnStand() {
    Motorcycle* m = Bike();
    if (!m) co_return;
    const eng::Quat from = m->GetTransform().Rotation();
    const eng::Quat to = Upright(*m, kStandLean);
    float progress = 0;
    while (progress < 1) {
      co_await eng::NextPhysicsStep();
      m = Bike();
      if (!m) co_return;
      progress = std::min(1.0f, progress + 4 * Step());
      m->GetTransform().SetRotation(eng::Quat::Slerp(from, to, progress));
    }
  }

  eng::RoutineHandle c_;
};

// ---- BeingDriven: ridden and balanced ------------------------------------------------------------

class BeingDrivenState final : public MotorcycleState {
 public:
  using MotorcycleState::MotorcycleState;

  void EnterState() override {
    if (eng::Rigidbody* b = Body()) lastV_ = b->Velocity();
  }

  void ExitState() override {
    if (eng::Rigidbody* b = Body()) b->SetConstraints(eng::kFreezeNone);
    if (Motorcycle* m = Bike()) m->rotationZ = 0;
  }

  MotorcycleStates GetNextState() override {
    Motorcycle* m = Bike();
    eng::Rigidbody* b = Body();
    if (!m || !b) return StateKey;
    const float pitch = m->angleOnWheelie.Value();
    const eng::Vec3 v = b->Velocity();
    const float speed = v.Magnitude();
    if (pitch > kLoopedOverPitch || pitch < kOverTheFrontPitch) return MotorcycleStates::Fallen;
    if (pitch > kStallPitch && speed <= kStallSpeed) return MotorcycleStates::Fallen;
    if (!RiderSeatTaken(*m)) return speed < kParkSpeed ? MotorcycleStates::Still : MotorcycleStates::Fallen;
    if ((v - lastV_).Magnitude() > kCrashSpeedChange) return MotorcycleStates::Fallen;
    lastV_ = v;
    return StateKey;
  }

  void UpdateState() override {
    Motorcycle* m = Bike();
    eng::Rigidbody* b = Body();
    if (!m || !b) return;
    Ride(*m, *b, Step());
  }

 private:
  void Ride(Motorcycle& m, eng::Rigidbody& b, float dt);
  eng::Vec3 lastV_;
  bool left_ = false;
};

void BeingDrivenState::Ride(Motorcycle& m, eng::Rigidbody& b, float dt) {
  const VehicleInputSystem& in = m.input;
  const eng::Vec3 v = b.Velocity();
  const eng::Vec3 fwd = m.forward();
  const float f = eng::Vec3::Dot(v, fwd);
  const float S = in.Steering;
  const float pitch = m.angleOnWheelie.Value();
  const bool front = m.FrontGrounded(), rear = m.RearGrounded();
  // 1. What touches the ground.
  if (rear) {
    m.onAir = false;
    m.onWheelie = !front && pitch > kWheelieAngle;
  } else {
    m.onAir = !front;
    m.onWheelie = false;
  }
  m.onRl = !rear && front;
  // 2. The lean.
  m.rotationZ = m.LeanTarget(S, f);
  // 3. The centre of mass on the frame's middle line.
  b.SetCenterOfMass({0, m.centerOfMass.y, 0});
  // 4, 5. The fork.
  if (S > 0) left_ = false;
  if (S < 0) left_ = true;
  float target;
  if (m.OverrideSteerAngle)
    target = m.SteerAngleValueOverride;
  else if (m.onWheelie)
    target = left_ ? pitch / 90.0f : -pitch / 90.0f;
  else
    target = S * m.SteerAngle.Evaluate(f);
  m.forksRotation = eng::MoveTowards(m.forksRotation, std::clamp(target, -1.0f, 1.0f), 5 * dt);
  // 6. Pitch damping on one wheel.
  if (m.onWheelie || m.onRl) {
    const eng::Vec3 w = eng::Quat::Inverse(m.GetTransform().Rotation()) * b.AngularVelocity();
    b.AddRelativeTorque({std::clamp(w.x, -0.1f, 0.1f) * m.mass * -0.4f, 0, 0}, eng::ForceMode::Impulse);
  }
  // 7. The fork held at its angle (the drawn fork; the front wheel itself runs straight, the
  // machine turns by yawing about its wheels).
  if (eng::Transform* fork = m.forksFront.Get())
    fork->SetLocalRotation(m.forksInitialRotation *
                           eng::Quat::AngleAxis(m.forksRotation * m.maxSteerAngle * YawSign(), eng::Vec3::Up()));
  // 8. Freezes.
  if (m.onWheelie || m.onRl || m.onAir)
    b.SetConstraints(eng::kFreezeRotationY | eng::kFreezeRotationZ);
  else
    b.SetConstraints(S == 0 ? eng::kFreezeRotationY : eng::kFreezeNone);
  // 9. The lean, forced: the roll of the right axis about the heading to rotationZ × k.
  eng::Transform& t = m.GetTransform();
  const float k = std::clamp((220.0f - pitch) / 220.0f, 0.0f, 1.0f);
  const eng::Vec3 flatRight = eng::Vec3::Cross(eng::Vec3::Up(), fwd).Normalized();
  const eng::Vec3 r = eng::Vec3::ProjectOnPlane(t.Right(), fwd).Normalized();
  const float roll = std::atan2(-r.y, eng::Vec3::Dot(r, flatRight)) * eng::kRad2Deg;
  const float a = m.rotationZ * k - roll;
  if (std::isfinite(a) && a != 0) TurnAbout(m, eng::Quat::AngleAxis(a * RollSign(), fwd), m.RearWheelPosition());
  const eng::Vec3 w = b.AngularVelocity();
  b.SetAngularVelocity(w - fwd * eng::Vec3::Dot(w, fwd));
  // 10, 11. Turning: the whole machine about a wheel.
  const float speed = v.Magnitude();
  if ((m.onWheelie || m.onRl) && S != 0) {
    const float deg = S * 90 * dt * std::min(1.0f / std::pow(2.0f, speed / 16.0f), 1.0f);
    TurnAbout(m, eng::Quat::AngleAxis(deg * YawSign(), eng::Vec3::Up()),
              m.onWheelie ? m.RearWheelPosition() : m.FrontWheelPosition());
  } else if (!m.onWheelie && !m.onRl && S != 0 && f > 1) {
    const float g = speed >= 1 ? std::clamp(1.0f - 1.0f / std::min(speed, 20.0f), 0.0f, 0.5f) : 0.0f;
    const float deg = S * 180 * dt * g;
    const eng::Quat q = eng::Quat::AngleAxis(deg * YawSign(), eng::Vec3::Up());
    TurnAbout(m, q, m.RearWheelPosition());
    // The tyres carry the speed round with the heading.
    b.SetVelocity(q * b.Velocity());
  }
  // 12. The rear brake, the reverse push, and no creeping at a standstill.
  const float B = in.Brake();
  const eng::Vec3 down = eng::Vec3::ProjectOnPlane(eng::Vec3::Down(), t.Right()).Normalized();
  if (rear) {
    if (f > 0 && m.onWheelie) {
      b.AddForceAtPosition(-fwd * (B * m.brakeforce * b.Mass() * std::clamp(pitch / 90.0f, 0.0f, 1.0f) * std::min(f, 1.0f)),
                           m.RearWheelPosition() + down * 0.3f);
    } else if (f > 0) {
      if (B > 0 && speed > 0) b.AddForce(-(v / speed) * (B * m.brakeforce * b.Mass()));
    } else if (f > -kReversePushSpeed && B > 0) {
      b.AddForce(-t.Forward() * (B * 3 * dt), eng::ForceMode::VelocityChange);
    }
    if (speed < 1 && (in.Throttle == 0 || in.Clutch >= 1) && B == 0 && !m.onWheelie)
      b.SetVelocity({0, b.Velocity().y, 0});
  }
  // 13. The front brake.
  if (f > 0 && front && in.HandBrake > 0)
    b.AddForceAtPosition(-fwd * (in.HandBrake * m.handbrakeforce * b.Mass() * std::min(1.0f, f)),
                         m.FrontWheelPosition() + down * 0.3f);
}

// ---- Fallen: on the ground -----------------------------------------------------------------------

class FallenState final : public MotorcycleState {
 public:
  using MotorcycleState::MotorcycleState;

  void EnterState() override {
    Motorcycle* m = Bike();
    if (!m) return;
    if (auto* obstacle = m->GetComponent<eng::NavMeshObstacle>()) obstacle->SetEnabled(false);
    if (eng::Rigidbody* b = Body(); b && !b->IsKinematic()) b->SetConstraints(eng::kFreezeNone);
    // The riders fly on with the bike's speed (backwards when it went over backwards).
    const float speed = m->info.Value().velocity;
    const eng::Vec3 launch = m->forward() * (m->angleOnWheelie.Value() >= 90 ? -speed : speed);
    for (const eng::Ref<Seat>& ref : m->seats) {
      Seat* s = ref.Get();
      EntityController* rider = s && s->IsOccupied() ? s->ClientObj() : nullptr;
      if (!rider || !rider->IsOwner()) continue;
      if (RagdollController* ragdoll = rider->RagdollController()) ragdoll->velocity = launch;
      if (HumanStateMachineBase* h = rider->HumanStateMachine()) h->TransitionToState(HumanStates::Ragdolling);
    }
    // The fork swings free.
    m->forksRotation = 0;
  }

  void ExitState() override {
    if (Motorcycle* m = Bike())
      if (auto* obstacle = m->GetComponent<eng::NavMeshObstacle>()) obstacle->SetEnabled(true);
  }

  MotorcycleStates GetNextState() override { return StateKey; }
};

}  // namespace

void MotorcycleStateMachine::Awake() { motorcycle = GetComponent<Motorcycle>(); }

void MotorcycleStateMachine::InitializeStates() {
  States.push_back(std::make_unique<StillState>(*this, MotorcycleStates::Still));
  States.push_back(std::make_unique<BeingDrivenState>(*this, MotorcycleStates::BeingDriven));
  States.push_back(std::make_unique<FallenState>(*this, MotorcycleStates::Fallen));
}

void MotorcycleStateMachine::OnLiftServer(eng::RpcParams) {
  // Anyone may ask (a character walking up to ride it); only the owner stands it up.
  LiftMotorcycleClientRpc.Send({OwnerClientId()});
}

void MotorcycleStateMachine::OnLiftClient() {
  if (!IsOwner() || CurrentState() != MotorcycleStates::Fallen) return;
  TransitionToState(MotorcycleStates::Still);
}

}  // namespace game
