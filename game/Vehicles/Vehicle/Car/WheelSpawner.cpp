/*
 * Keeps a car's drawn wheels, its wheel colliders and its stored tuning in step with replicated
 * values. A change of model, size, profile or suspension reaches a listener, which rebuilds or
 * adjusts the wheels and, if StoresSettings allows it, writes the value under the car's save path.
 * In each physics step the owner poses the wheels from the colliders and packs steering and travel
 * into bytes; the other devices rebuild the pose from those bytes and the car's replicated speed.
 * Start must have copied the car's wheel configuration before any of this can find a wheel.
 */
#include "game/Vehicles/Vehicle/Car/WheelSpawner.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/device/Device.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/Validation.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/LODGroup.h"
#include "engine/render/Renderer.h"
#include "game/GarageSystem/VehicleHolder.h"
#include "game/Vehicles/Vehicle/Car/Car.h"

namespace game {

namespace {

// Clamps before narrowing, so that full right steering (256) becomes 255 instead of wrapping round
// to 0.
std::uint8_t Byte(float v) { return static_cast<std::uint8_t>(std::clamp(static_cast<int>(v), 0, 255)); }

// Null on a runtime without a device; callers then skip storage or fall back to the initial
// values.
eng::StoredSettings* Settings(eng::Runtime& rt) {
  eng::Device* d = rt.GetSubsystem<eng::Device>();
  return d ? &d->Settings() : nullptr;
}

std::vector<eng::Renderer*> OwnRenderers(eng::GameObject& go) { return go.GetComponents<eng::Renderer>(); }

// Empty for a missing object or child, so callers can pass a tyre that was not created. Inactive
// children count too.
std::vector<eng::Renderer*> ChildRenderers(eng::GameObject* go, int child) {
  if (!go || child >= go->GetTransform().ChildCount()) return {};
  return go->GetTransform().GetChild(child)->GetGameObject().GetComponentsInChildren<eng::Renderer>(true);
}

}  // namespace

float WheelSpawner::ColliderRadius(float tireProfile, std::int16_t size) {
  // The second factor comes to size / 15. A size of 15 with profile 50 gives 0.27 - 0.031 = 0.239;
  // a size of 18 with profile 0 gives 0.324.
  return (0.27f - tireProfile / 100.0f * 0.062f) * ((static_cast<float>(size) - 15.0f) / 15.0f + 1.0f);
}

void WheelSpawner::Awake() {
  const VehicleHolder* holder = VehicleHolder::Instance();
  const std::size_t models = holder ? holder->wheels.size() : 0;
  // Without a catalogue the limit is still 1, so that index 0 stays valid.
  wheels.Validate(eng::net::IndexBelow<std::int16_t>(std::max<std::size_t>(models, 1)));
  wheelSize.Validate(eng::net::InRange<std::int16_t>(kMinWheelSize, kMaxWheelSize));
  TireProfile.Validate(eng::net::InRange(0.0f, 100.0f));
  Suspension.Validate(eng::net::InRange(0.0f, 1.0f));
  // Whole bytes: every value is a steering or a travel the wheels can show.
  for (auto* b : {&steering, &Suspension0, &Suspension1, &Suspension2, &Suspension3})
    b->Validate(eng::net::AnyValue<std::uint8_t>());
  // The model's own values until the owner (or the spawn) says otherwise.
  if (!IsSpawned()) {
    wheels = initialWheel;
    wheelSize = initialWheelSize;
    TireProfile = initialTireProfile;
    Suspension = initialSuspensionDistance;
    // 128 is the middle of the byte: OtherStep reads it as straight wheels and no travel.
    steering = 128;
    for (auto* b : {&Suspension0, &Suspension1, &Suspension2, &Suspension3}) *b = 128;
  }
}

void WheelSpawner::Start() {
  car = GetComponent<Car>();
  // A copy, not a reference: GenerateWheels has to hand the new wheels back to the car.
  if (Car* c = car.Get()) wheelConfig = c->wheelConfig;
  lodGroup = GetComponent<eng::LODGroup>();
  // The handles are kept because the callbacks capture this object; OnDestroy removes them before
  // it is gone.
  listeners_[0] = wheels.OnValueChanged.Add([this](std::int16_t last, std::int16_t curr) { OnChangeWheels(last, curr); });
  listeners_[1] = wheelSize.OnValueChanged.Add([this](std::int16_t, std::int16_t curr) { OnChangeWheelSize(curr); });
  listeners_[2] = TireProfile.OnValueChanged.Add([this](float, float curr) { OnChangeTireProfile(curr); });
  listeners_[3] = Suspension.OnValueChanged.Add([this](float, float curr) { OnSuspensionChanged(curr); });
  // Apply what there is now: the model's values, or the ones the spawn brought.
  OnChangeWheels(-1, wheels.Value());
  OnSuspensionChanged(Suspension.Value());
  // The stored values only once the placement message has given the save path.
  if (Car* c = car.Get()) {
    if (c->Placed())
      LoadStored();
    else
      placedListener_ = c->OnPlaced.Add([this] { LoadStored(); });
  }
}

void WheelSpawner::OnDestroy() {
  wheels.OnValueChanged.Remove(listeners_[0]);
  wheelSize.OnValueChanged.Remove(listeners_[1]);
  TireProfile.OnValueChanged.Remove(listeners_[2]);
  Suspension.OnValueChanged.Remove(listeners_[3]);
  if (Car* c = car.Get()) c->OnPlaced.Remove(placedListener_);
}

void WheelSpawner::LoadStored() {
  const Car* c = car.Get();
  // Refreshed on every call. The early return leaves loaded_ unset, so a call without ownership or
  // a path does not use up the single load.
  save = c ? c->SavePath() : std::string();
  if (loaded_ || !IsOwner() || save.empty()) return;
  loaded_ = true;
  const eng::StoredSettings* s = Settings(GetRuntime());
  if (!s) return;
  const VehicleHolder* holder = VehicleHolder::Instance();
  const int models = holder ? static_cast<int>(holder->wheels.size()) : 0;
  // Stored data from an older catalogue or a damaged file is checked like a peer's value.
  const int model = s->GetInt(save + "WheelSelected", initialWheel);
  // With 10 models in the catalogue a stored 12 falls back to the initial wheel, whereas sizes are
  // clamped to the nearest limit.
  wheels = static_cast<std::int16_t>(model >= 0 && model < models ? model : initialWheel);
  const int size = s->GetInt(save + "WheelSize", initialWheelSize);
  wheelSize = static_cast<std::int16_t>(std::clamp<int>(size, kMinWheelSize, kMaxWheelSize));
  const float profile = s->GetFloat(save + "TireProfile", initialTireProfile);
  // The finite test is needed because clamp lets NaN through: both its comparisons are false.
  TireProfile = std::isfinite(profile) ? std::clamp(profile, 0.0f, 100.0f) : initialTireProfile;
  const float suspension = s->GetFloat(save + "Suspension", initialSuspensionDistance);
  Suspension = std::isfinite(suspension) ? std::clamp(suspension, 0.0f, 1.0f) : initialSuspensionDistance;
}

// Network ownership alone is not enough: the car's ownership settings must also name this client.
// The change handlers run on every device, and this keeps the others from writing their own
// storage. True also implies that `car` is set, so callers use it without a check.
bool WheelSpawner::StoresSettings() const {
  const Car* c = car.Get();
  if (!c || c->SavePath().empty() || !IsOwner()) return false;
  const VehicleOwnership o = c->GetOwnershipSettings();
  const eng::NetworkManager* net = GetNetworkManager();
  return o.hasOwner && net && o.Owner == net->LocalClientId();
}

// Compares the wheel model alone, not size, profile or suspension. Without a save path or storage
// the initial wheel stands in for the stored one.
bool WheelSpawner::HasChanged() const {
  const Car* c = car.Get();
  const eng::StoredSettings* s = Settings(GetRuntime());
  const std::string path = c ? c->SavePath() : std::string();
  const int stored = s && !path.empty() ? s->GetInt(path + "WheelSelected", initialWheel) : initialWheel;
  return wheels.Value() != stored;
}

void WheelSpawner::SaveWheels() {
  if (!StoresSettings()) return;
  if (eng::StoredSettings* s = Settings(GetRuntime())) s->SetInt(car->SavePath() + "WheelSelected", wheels.Value());
}

// Puts the stored wheel model back, as often as it is called and without touching the other
// values. An owner with nowhere to read from gets the initial wheel; on other devices nothing
// changes.
void WheelSpawner::LoadWheels() {
  const Car* c = car.Get();
  const eng::StoredSettings* s = Settings(GetRuntime());
  if (!IsOwner() || !c || !s || c->SavePath().empty()) {
    if (IsOwner()) wheels = initialWheel;
    return;
  }
  const VehicleHolder* holder = VehicleHolder::Instance();
  const int models = holder ? static_cast<int>(holder->wheels.size()) : 0;
  const int model = s->GetInt(c->SavePath() + "WheelSelected", initialWheel);
  wheels = static_cast<std::int16_t>(model >= 0 && model < models ? model : initialWheel);
}

// ---- Changes ------------------------------------------------------------------------------

void WheelSpawner::OnChangeWheels(std::int16_t last, std::int16_t curr) {
  // Start passes -1 when there are no generated wheels to remove. Otherwise the old ones must go
  // first, since GenerateWheels overwrites their references.
  if (last != -1) DestroyWheels();
  GenerateWheels(curr);
  // Makes OwnerStep pose the new wheels even if the car is asleep.
  posed_ = false;
  // New wheels come at the template's own scale and profile, so both are applied again.
  OnChangeWheelSize(wheelSize.Value());
  OnChangeTireProfile(TireProfile.Value());
  if (StoresSettings())
    if (eng::StoredSettings* s = Settings(GetRuntime())) s->SetInt(car->SavePath() + "WheelSelected", curr);
}

void WheelSpawner::OnChangeWheelSize(std::int16_t size) {
  // Comes to size / 14: 14 gives 1 and 21 gives 1.5. The tyre is a child of the wheel and scales
  // with it.
  const float scale = (static_cast<float>(size) - 14.0f) / 14.0f + 1.0f;
  for (auto& w : wheelConfig.wheels)
    if (eng::Transform* t = w.Get()) t->SetLocalScale({scale, scale, scale});
  ResizeColliders();
  if (StoresSettings())
    if (eng::StoredSettings* s = Settings(GetRuntime())) s->SetInt(car->SavePath() + "WheelSize", size);
}

void WheelSpawner::OnChangeTireProfile(float profile) {
  for (auto& tire : Tires)
    if (eng::GameObject* t = tire.Get())
      for (eng::SkinnedMeshRenderer* r : t->GetComponentsInChildren<eng::SkinnedMeshRenderer>(true))
        if (r->SharedMesh() && r->SharedMesh()->BlendShapeCount() > 0) r->SetBlendShapeWeight(0, profile);
  ResizeColliders();
  if (StoresSettings())
    if (eng::StoredSettings* s = Settings(GetRuntime())) s->SetFloat(car->SavePath() + "TireProfile", profile);
}

void WheelSpawner::ResizeColliders() {
  // The radius depends on both values, so the size and the profile handler both end up here.
  const float r = ColliderRadius(TireProfile.Value(), wheelSize.Value());
  for (eng::WheelCollider* w : wheelConfig.Colliders())
    if (w) w->SetRadius(r);
}

void WheelSpawner::OnSuspensionChanged(float value) {
  eng::WheelCollider* reference = wheelConfig.LeftRear.Get();
  if (!reference) return;
  // The left rear spring serves as the pattern: only its target position is changed, and the whole
  // spring then goes to all four colliders. Without that collider nothing is set or stored.
  eng::JointSpring spring = reference->SuspensionSpring();
  spring.TargetPosition = value;
  for (eng::WheelCollider* w : wheelConfig.Colliders())
    if (w) w->SetSuspensionSpring(spring);
  if (StoresSettings())
    if (eng::StoredSettings* s = Settings(GetRuntime())) s->SetFloat(car->SavePath() + "Suspension", value);
}

void WheelSpawner::DestroyWheels() {
  for (int i = 0; i < 4; ++i) {
    // The tyre hangs under its wheel, so its reference is just reset below.
    if (eng::Transform* t = wheelConfig.wheels[static_cast<std::size_t>(i)].Get()) GetRuntime().Destroy(&t->GetGameObject());
    wheelConfig.wheels[static_cast<std::size_t>(i)].Reset();
    Tires[static_cast<std::size_t>(i)].Reset();
  }
  if (eng::LODGroup* g = lodGroup.Get()) {
    // Drops the references that are no longer valid and keeps the rest, such as the renderers of
    // the car's body.
    std::vector<eng::LOD> levels = g->GetLODs();
    for (eng::LOD& l : levels)
      std::erase_if(l.Renderers, [](const eng::Ref<eng::Renderer>& r) { return !r.Valid(); });
    g->SetLODs(std::move(levels));
  }
}

void WheelSpawner::GenerateWheels(std::int16_t model) {
  const VehicleHolder* holder = VehicleHolder::Instance();
  // An index outside the catalogue is logged and creates nothing; the car's own wheel list then
  // stays as it was.
  if (!holder || model < 0 || static_cast<std::size_t>(model) >= holder->wheels.size()) {
    eng::Log::Error("{}: wheel model {} is not in the catalogue", GetGameObject().Name(), model);
    return;
  }
  const std::string& wheelTemplate = holder->wheels[static_cast<std::size_t>(model)];
  eng::Runtime& rt = GetRuntime();
  eng::Transform& root = GetTransform();
  std::vector<eng::LOD> levels;
  // Read once, extended by all four wheels and written back after the loop, so the renderers
  // already in the group are kept.
  if (eng::LODGroup* g = lodGroup.Get()) levels = g->GetLODs();
  const auto colliders = wheelConfig.Colliders();
  for (int i = 0; i < 4; ++i) {
    const auto at = static_cast<std::size_t>(i);
    eng::GameObject* w = rt.Instantiate(wheelTemplate, {}, {}, &root);
    if (!w) continue;
    w->SetName(std::string("Roda ") + std::to_string(i));
    eng::GameObject* tire = rt.Instantiate(holder->tire, {}, {}, &w->GetTransform());
    if (tire) tire->SetName("Pneu");
    if (const eng::WheelCollider* c = colliders[at]) {
      // The wheel is a child of the car's root, so the collider's local pose is taken as one in
      // the root's space.
      w->GetTransform().SetLocalPosition(c->GetTransform().LocalPosition());
      w->GetTransform().SetLocalRotation(c->GetTransform().LocalRotation() *
                                         (WheelConfig::IsLeft(i) ? eng::Quat::Euler(0, 180, 0) : eng::Quat()));
    }
    wheelConfig.wheels[at] = &w->GetTransform();
    Tires[at] = tire;
    for (std::size_t level = 0; level < levels.size() && level < 4; ++level) {
      std::vector<eng::Renderer*> add;
      if (level == 0) {
        add = OwnRenderers(*w);
        if (tire) for (eng::Renderer* r : OwnRenderers(*tire)) add.push_back(r);
      } else {
        // Level 1 is child 0, up to level 3 as child 2. The tyre was attached to the wheel after
        // those children, so it is not picked up here and adds its own renderers below.
        add = ChildRenderers(w, static_cast<int>(level) - 1);
        for (eng::Renderer* r : ChildRenderers(tire, static_cast<int>(level) - 1)) add.push_back(r);
      }
      for (eng::Renderer* r : add) levels[level].Renderers.emplace_back(r);
    }
  }
  if (eng::LODGroup* g = lodGroup.Get()) g->SetLODs(std::move(levels));
  // The car holds its own copy of the configuration, which would otherwise still point at the old
  // wheels.
  if (Car* c = car.Get()) c->wheelConfig.wheels = wheelConfig.wheels;
}

// ---- Each physics step ------------------------------------------------------------------------

eng::NetworkVariable<std::uint8_t>& WheelSpawner::SuspensionByte(int i) {
  switch (i) {
    case 0: return Suspension0;
    case 1: return Suspension1;
    case 2: return Suspension2;
    default: return Suspension3;
  }
}

// Before the spawn nothing is posed. After it, the owner's step writes the steering and suspension
// bytes and the other devices only read them.
void WheelSpawner::FixedUpdate() {
  if (!IsSpawned()) return;
  if (IsOwner())
    OwnerStep();
  else
    OtherStep(GetRuntime().Time().FixedDeltaTime());
}

void WheelSpawner::OwnerStep() {
  const Car* c = car.Get();
  if (!c) return;
  const float s = std::clamp(c->input.Steering, -1.0f, 1.0f);
  // A sleeping car's wheels stand where they stood (a street full of parked cars costs
  // nothing here).
  const eng::Rigidbody* b = c->body.Get();
  // Skips the step only if the steering is unchanged and the current wheels have been posed at
  // least once.
  if (b && b->IsSleeping() && s == lastSteering_ && posed_) return;
  lastSteering_ = s;
  posed_ = true;
  // The front wheel on the side of the turn steers half as much again: at -1 the left one gets -45
  // degrees and the right one -30. The angles are set before the colliders are asked for their
  // pose.
  if (eng::WheelCollider* lf = wheelConfig.LeftFront.Get()) lf->SetSteerAngle(s * 30 * (s < 0 ? 1.5f : 1.0f));
  if (eng::WheelCollider* rf = wheelConfig.RightFront.Get()) rf->SetSteerAngle(s * 30 * (s > 0 ? 1.5f : 1.0f));
  const auto colliders = wheelConfig.Colliders();
  const eng::Quat flip = eng::Quat::Euler(0, 180, 0);
  for (int i = 0; i < 4; ++i) {
    const eng::WheelCollider* w = colliders[static_cast<std::size_t>(i)];
    eng::Transform* t = wheelConfig.wheels[static_cast<std::size_t>(i)].Get();
    if (!w || !t) continue;
    eng::Vec3 position;
    eng::Quat rotation;
    w->GetWorldPose(position, rotation);
    t->SetPositionAndRotation(position, WheelConfig::IsLeft(i) ? rotation * flip : rotation);
    // Height against the collider's rest position, in local space, so the car's own tilt does not
    // count.
    const float travel = t->LocalPosition().y - w->GetTransform().LocalPosition().y;
    // One unit is 1/64 of travel, and the range is about -2 to 2. A travel of -0.1 gives 121.6,
    // cut to 121, which the others read as -0.109.
    SuspensionByte(i) = Byte(travel * 64 + 128);
  }
  steering = Byte(s * 128 + 128);
}

void WheelSpawner::OtherStep(float dt) {
  const Car* c = car.Get();
  if (!c) return;
  // Back to degrees: 0 gives -45, 128 gives 0 and 255 about 44.6. Both front wheels take the same
  // angle here.
  const float L = (static_cast<float>(steering.Value()) - 128) / 128 * 45;
  const auto colliders = wheelConfig.Colliders();
  for (int i = 0; i < 4; ++i) {
    const eng::WheelCollider* w = colliders[static_cast<std::size_t>(i)];
    eng::Transform* t = wheelConfig.wheels[static_cast<std::size_t>(i)].Get();
    if (!w || !t) continue;
    const eng::Transform& ct = w->GetTransform();
    const float lift = (static_cast<float>(SuspensionByte(i).Value()) - 128) / 64;
    t->SetLocalPosition(ct.LocalPosition() + eng::Vec3::Up() * lift);
    const bool left = WheelConfig::IsLeft(i);
    // A left wheel is turned half round, so its X axis points the other way and the spin is
    // negated to roll in the same direction.
    const float spin = left ? -wheel : wheel;
    const float yaw = (WheelConfig::IsFront(i) ? L : 0) + (left ? 180.0f : 0.0f);
    t->SetLocalRotation(ct.LocalRotation() * eng::Quat::Euler(spin, yaw, 0));
  }
  // Rolling from the replicated speed, on the wheels' own circumference, kept within a turn.
  const eng::WheelCollider* any = wheelConfig.LeftRear.Get();
  // The fallback radius keeps the division below valid when the left rear collider is gone.
  const float circumference = 2 * eng::kPi * (any ? any->Radius() : 0.45f);
  // Distance over circumference, in degrees: 0.3 covered on a circumference of 1.5 turns the wheel
  // by 72. The result is shown in the next step, as the wheels are already posed.
  wheel = std::fmod(wheel + c->info.Value().velocity * dt * 360 / circumference, 360.0f);
  // fmod keeps the sign, so in reverse -10 becomes 350.
  if (wheel < 0) wheel += 360;
}

}  // namespace game
