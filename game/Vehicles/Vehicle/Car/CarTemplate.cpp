/*
 * Turns one catalogue entry into a complete car under a root object: physics, engine, sounds,
 * look, seats and camera. RegisterCarTemplate stores a builder that hands the root to BuildCar,
 * and BuildCar calls the helpers in an order they depend on. BuildLook makes the model and returns
 * the detail levels; BuildSeats then finds that model and its steering wheel by path and appends
 * the doors to the same levels. The LODGroup takes the list only after both are done. The layer is
 * set last, so that it reaches the children made before it.
 */
#include "game/Vehicles/Vehicle/Car/CarTemplate.h"

#include <map>
#include <mutex>

#include "engine/audio/AudioSource.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Layers.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/render/ContactShadow.h"
#include "engine/render/LODGroup.h"
#include "engine/render/Material.h"
#include "game/Vehicles/ModificationSystem/CarCustomization.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "game/BASE/NetworkObjectManager.h"
#include "game/GarageSystem/VehicleHolder.h"
#include "game/Misc/CameraConfig.h"
#include "game/Vehicles/EletricSystem/Lights/CarLightsTemplate.h"
#include "game/Vehicles/EletricSystem/Radio/MusicSystem.h"
#include "game/Vehicles/EletricSystem/VehicleEletricSystem.h"
#include "game/Vehicles/Engine/CarEngine.h"
#include "game/Vehicles/Engine/EngineSounds.h"
#include "game/Vehicles/Engine/PopsAndBangs.h"
#include "game/Vehicles/Engine/Turbo.h"
#include "game/Vehicles/Vehicle/Car/Car.h"
#include "game/Vehicles/Vehicle/Car/CarMeshes.h"
#include "game/Vehicles/Vehicle/Car/CarSettings.h"
#include "game/Vehicles/Vehicle/Car/WheelSpawner.h"
#include "game/Vehicles/Vehicle/Seats/CarSeat.h"
#include "game/Vehicles/Vehicle/Seats/EnterSides/CarEnterSide.h"
#include "game/Vehicles/Vehicle/Seats/EnterSides/Door.h"

namespace game {

namespace {

// The position is local to the parent and defaults to the parent's origin. Settings given relative
// to the car's root therefore need the parent's own position subtracted first, as BuildSeats does
// for entry sides and doors.
eng::GameObject& Child(eng::GameObject& parent, std::string name, eng::Vec3 local = {}) {
  eng::GameObject& go = parent.GetRuntime().CreateObject(std::move(name), &parent.GetTransform());
  go.GetTransform().SetLocalPosition(local);
  return go;
}

// Cars of one model share each door's mesh. The settings are not part of the key, so a second call
// with the same key and other settings gets the first mesh back. The lock is held while DoorMesh
// runs: two threads asking for one door build it once, and the second waits.
std::shared_ptr<eng::Mesh> CachedDoor(const std::string& key, const DoorSettings& door) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<eng::Mesh>> cache;
  std::lock_guard lock(mutex);
  // For a new key operator[] inserts an empty pointer, which is what the test below takes as "not
  // built yet".
  auto& slot = cache[key];
  if (!slot) slot = DoorMesh(door);
  return slot;
}

// The source starts silent, at volume 0 and not playing, so the component that receives it has to
// start it and raise its volume. The clip may be null, as for the turbo. The sound is fully
// positional and fades linearly between 4 and 70 units.
eng::AudioSource& Sound(eng::GameObject& parent, const char* name, std::shared_ptr<eng::AudioClip> clip, bool loop) {
  eng::GameObject& go = Child(parent, name);
  eng::AudioSource& s = go.AddComponent<eng::AudioSource>();
  s.SetPlayOnAwake(false);
  s.SetClip(std::move(clip));
  s.SetLoop(loop);
  s.SetVolume(0);
  s.SetSpatialBlend(1);
  s.SetRolloffMode(eng::AudioRolloffMode::Linear);
  s.SetMinDistance(4);
  s.SetMaxDistance(70);
  return s;
}

// Makes the four colliders and stores each in its field of car.wheelConfig, so the Car must
// already exist. The height comes from the spring's rest position: with a radius of 0.3, a
// suspension distance of 0.2 and an initial suspension of 0.5, originY is 0.3 + 0.2 * 0.5 = 0.4.
void BuildWheelColliders(eng::GameObject& root, Car& car, const WheelsSettings& w) {
  const float radius = WheelSpawner::ColliderRadius(w.initialTireProfile, static_cast<std::int16_t>(w.initialWheelSize));
  // At rest the spring holds the wheel at its target: the wheels then touch the ground with
  // the root on it.
  const float originY = radius + w.suspensionDistance * (1 - w.initialSuspension);
  // Each row ties a name and a place to the config field it fills. Left is negative x, so swapping
  // a sign or a slot would make the car work the wrong wheel.
  const struct {
    const char* name;
    float x, z;
    eng::Ref<eng::WheelCollider>* slot;
  } wheels[4] = {{"LeftRear", -w.halfTrack, w.rearZ, &car.wheelConfig.LeftRear},
                 {"RightRear", w.halfTrack, w.rearZ, &car.wheelConfig.RightRear},
                 {"LeftFront", -w.halfTrack, w.frontZ, &car.wheelConfig.LeftFront},
                 {"RightFront", w.halfTrack, w.frontZ, &car.wheelConfig.RightFront}};
  for (const auto& d : wheels) {
    eng::GameObject& go = Child(root, d.name, {d.x, originY, d.z});
    eng::WheelCollider& c = go.AddComponent<eng::WheelCollider>();
    c.SetRadius(radius);
    c.SetMass(w.mass);
    c.SetSuspensionDistance(w.suspensionDistance);
    // The third value is the spring's target, the same initialSuspension that went into originY.
    // Changing one without the other would make the car rise or sink when it spawns.
    c.SetSuspensionSpring({w.spring, w.damper, w.initialSuspension});
    c.SetForceAppPointDistance(w.forceAppPointDistance);
    c.SetForwardFriction(w.forwardFriction);
    c.SetSidewaysFriction(w.sidewaysFriction);
    c.SetWheelDampingRate(w.dampingRate);
    *d.slot = &c;
  }
}

// Copies the engine settings, then gives the engine its clips and sources. The sources go on the
// "Sons" object while the components go on the root.
void BuildEngine(eng::GameObject& root, eng::GameObject& sounds, const CarSettings& s, const std::string& key) {
  CarEngine& engine = root.AddComponent<CarEngine>();
  const EngineSettings& e = s.engine;
  engine.Torque = e.torque;
  engine.MaxRPM = e.maxRPM;
  engine.standbyrpm = e.standbyRPM;
  engine.PinhaoCoroa = e.finalDrive;
  engine.limitRPMDrop = e.limitRPMDrop;
  // The field rpm takes the lift-off setting; the idle speed is the standbyrpm set above.
  engine.rpm = e.liftOffRpm;
  engine.RearTraction = e.rearTraction;
  engine.FuelConsumptionIdle = e.fuelConsumptionIdle;
  engine.FuelConsumptionMax = e.fuelConsumptionMax;
  engine.delayToChangeGear = e.delayToChangeGear;
  engine.willReachRevLimiter = e.willReachRevLimiter;
  engine.gears = MakeGears(e);
  engine.currentGear = 0;
  // The clips are requested with the same standby and maximum revs the engine has just been given,
  // so sound and engine agree on the rev range.
  const EngineSoundSet& clips = EngineSoundsFor(key, s.sound, e.standbyRPM, e.maxRPM);
  engine.StartEngineAudio = clips.start;
  engine.engineSoundUp = &Sound(sounds, "Motor acelerando", clips.up, true);
  engine.engineSoundDown = &Sound(sounds, "Motor desacelerando", clips.down, true);
  engine.engineSoundIdle = &Sound(sounds, "Motor em lenta", clips.idle, true);
  engine.engineSoundLimiter = &Sound(sounds, "Limitador", clips.limiter, true);
  // The one engine source that does not loop: it sounds once each time it is played.
  engine.engineSoundLimiterOff = &Sound(sounds, "Limitador solto", clips.limiterOff, false);
  // The source gets no clip here, because Turbo holds two and needs both. A car without the
  // setting has no Turbo component at all, so code that looks for one must accept null.
  if (s.turbo) {
    eng::AudioSource& source = Sound(sounds, "Turbo", nullptr, true);
    Turbo& turbo = root.AddComponent<Turbo>();
    turbo.chargeIn = TurboSounds().chargeIn;
    turbo.chargeOut = TurboSounds().chargeOut;
    turbo.source = &source;
  }
}

// The look; returns the renderers of each level of detail.
std::vector<eng::LOD> BuildLook(eng::GameObject& root, const CarSettings& s, const std::string& key) {
  const CarModelMeshes& meshes = CarMeshesFor(key, s.look);
  eng::GameObject& model = Child(root, "Modelo");
  std::vector<std::shared_ptr<eng::Material>> materials;
  // The order of kCarMaterials matters: the coarse model uses entries 0 and 2, the steering wheel
  // entry 1, and the doors entries 0 and 1. Reordering the names would repaint those parts.
  for (const char* name : kCarMaterials) materials.push_back(CarMaterial(name, s.look));
  auto& body = model.AddComponent<eng::MeshRenderer>(meshes.body, materials[0]);
  body.SetSharedMaterials(materials);
  AddCarLights(root, body, s.look);
  AddCarRadio(root);
  AddCarExhaust(root, s.look);
  eng::GameObject& far = Child(model, "Distante");
  auto& coarse = far.AddComponent<eng::MeshRenderer>(meshes.coarse, materials[0]);
  coarse.SetSharedMaterials({materials[0], materials[2]});
  coarse.SetShadowCasting(eng::ShadowCastingMode::Off);
  // Levels run from near to far. A car filling 0.2 of the screen's height is under 0.35 but over
  // 0.14, so it falls in level 1. Levels 0 and 1 share the full body and differ by the steering
  // wheel, which is in level 0 alone; levels 2 and 3 share the coarse mesh.
  std::vector<eng::LOD> levels(4);
  levels[0].ScreenRelativeTransitionHeight = 0.35f;
  levels[1].ScreenRelativeTransitionHeight = 0.14f;
  levels[2].ScreenRelativeTransitionHeight = 0.05f;
  levels[3].ScreenRelativeTransitionHeight = 0.012f;
  levels[0].Renderers = {&body};
  levels[1].Renderers = {&body};
  levels[2].Renderers = {&coarse};
  levels[3].Renderers = {&coarse};
  // The steering wheel, before the driver's seat.
  if (!s.seats.empty()) {
    // Seat positions are relative to the root, and "Modelo" sits at the root's origin, so they
    // also serve as local positions here. A first seat at (-0.4, 0.3, 0.2) puts the wheel at
    // (-0.4, 1.15, 0.5).
    const eng::Vec3 seat = s.seats[0].position;
    eng::GameObject& wheel = Child(model, kSteeringWheelObject, seat + kSteeringWheelFromSeat);
    wheel.GetTransform().SetLocalRotation(eng::Quat::Euler(-25, 0, 0));
    auto& r = wheel.AddComponent<eng::MeshRenderer>(meshes.steeringWheel, materials[1]);
    levels[0].Renderers.emplace_back(&r);
  }
  // Doors, under their seats (made with the seats, below).
  return levels;
}

// Where a seated character's body goes (the seat's object is where its feet are): hips and
// chest on the cushion and the backrest, feet in the footwell, knees up, looking ahead; the
// driver's hands on the steering wheel (they turn with it), the others' in the lap.
void BuildSeatTargets(eng::GameObject& seat, CarSeat& carSeat, eng::Transform* steeringWheel) {
  eng::GameObject& targets = Child(seat, "Alvos");
  CharacterIKTargets& t = carSeat.CharacterIKTarget;
  // This target is a point ten units ahead that gives the direction of the gaze, not the place of
  // the head.
  t.Head = &Child(targets, "Cabeca", {0, 1.2f, 10}).GetTransform();
  t.Chest = &Child(targets, "Peito", {0, 0.95f, -0.2f}).GetTransform();
  t.Hips = &Child(targets, "Quadril", {0, 0.55f, -0.15f}).GetTransform();
  t.LeftLeg = &Child(targets, "PeEsquerdo", {-0.12f, 0.15f, 0.45f}).GetTransform();
  t.RightLeg = &Child(targets, "PeDireito", {0.12f, 0.15f, 0.45f}).GetTransform();
  t.LeftKnee = &Child(targets, "JoelhoEsquerdo", {-0.14f, 0.7f, 0.3f}).GetTransform();
  t.RightKnee = &Child(targets, "JoelhoDireito", {0.14f, 0.7f, 0.3f}).GetTransform();
  // Being children of the wheel, the hand targets also take its tilt. Passengers get null here,
  // and so does a driver when no wheel was found; both then use the lap positions.
  if (steeringWheel) {
    eng::GameObject& wheel = steeringWheel->GetGameObject();
    t.LeftArm = &Child(wheel, "MaoEsquerda", {-0.16f, 0.02f, 0}).GetTransform();
    t.RightArm = &Child(wheel, "MaoDireita", {0.16f, 0.02f, 0}).GetTransform();
  } else {
    t.LeftArm = &Child(targets, "MaoEsquerda", {-0.15f, 0.62f, 0.15f}).GetTransform();
    t.RightArm = &Child(targets, "MaoDireita", {0.15f, 0.62f, 0.15f}).GetTransform();
  }
}

void BuildSeats(eng::GameObject& root, const CarSettings& s, const std::string& key, std::vector<eng::LOD>& levels) {
  eng::GameObject& seats = Child(root, kSeatsObject);
  // BuildLook must have run: the model is looked up by name and used without a null test. Renaming
  // "Modelo" there means renaming it here and in the path below.
  const auto* body = root.GetTransform().Find("Modelo")->GetGameObject().GetComponent<eng::MeshRenderer>();
  const auto& materials = body->SharedMaterials();
  eng::Transform* steeringWheel = root.GetTransform().Find(std::string("Modelo/") + kSteeringWheelObject);
  for (std::size_t i = 0; i < s.seats.size(); ++i) {
    const SeatSettings& seat = s.seats[i];
    eng::GameObject& go = Child(seats, seat.name, seat.position);
    CarSeat& carSeat = go.AddComponent<CarSeat>();
    carSeat.willGrantOwnership = seat.willGrantOwnership;
    // The flag decides who gets the wheel, but BuildLook placed the wheel from seat 0. The seat
    // with the flag must therefore be the first one for the hands to reach it.
    if (seat.willGrantOwnership) carSeat.SteeringWheel = steeringWheel;
    BuildSeatTargets(go, carSeat, seat.willGrantOwnership ? steeringWheel : nullptr);
    for (std::size_t k = 0; k < seat.sides.size(); ++k) {
      // Side positions are relative to the root while the object hangs under the seat, hence the
      // subtraction: a side at x = -1.6 for a seat at x = -0.4 becomes -1.2. The facing below
      // tests the root's x, since the local one would not tell which side of the car it is.
      eng::GameObject& side = Child(go, "Lado " + std::to_string(k), seat.sides[k].position - seat.position);
      // Facing the car's side, as a character standing there to get in.
      side.GetTransform().SetLocalRotation(eng::Quat::Euler(0, seat.sides[k].position.x < 0 ? 90.0f : -90.0f, 0));
      side.AddComponent<CarEnterSide>().mirror = seat.sides[k].mirror;
    }
    // This comes after the sides, so a seat without a door still has its places to get in. Its
    // carSeat.door is left unset.
    if (!seat.hasDoor) continue;
    // The door object stands on the hinge and the panel hangs under it, so turning the object
    // swings the panel about the hinge.
    eng::GameObject& door = Child(go, kDoorObject, seat.door.hinge - seat.position);
    Door& hinge = door.AddComponent<Door>();
    hinge.inverse = seat.door.inverse;
    carSeat.door = &hinge;
    eng::GameObject& panel = Child(door, "Painel");
    // The key joins the model's and the seat's names, so seats of one model need different names
    // or their doors would share the first mesh.
    auto& r = panel.AddComponent<eng::MeshRenderer>(CachedDoor(key + "#" + seat.name, seat.door), materials[0]);
    r.SetSharedMaterials({materials[0], materials[1]});
    // Doors are listed in the two levels that draw the full body; from level 2 on the coarse mesh
    // stands alone.
    levels[0].Renderers.emplace_back(&r);
    levels[1].Renderers.emplace_back(&r);
  }
}

}  // namespace

void BuildCar(eng::GameObject& root, const VehicleReference& entry, std::uint16_t vehicleId) {
  const CarSettings& s = *entry.car;
  const std::string& key = entry.name;
  root.SetName(s.displayName);
  Car& car = root.AddComponent<Car>();
  car.vehicleId = vehicleId;
  car.catalogueName = entry.name;
  car.brakeforce = s.brakeforce;
  car.brakeTorque = s.brakeTorque;
  car.upForceMultiplier = s.upForceMultiplier;
  car.SetFuelCapacity(s.fuelCapacity);

  eng::Rigidbody& body = root.AddComponent<eng::Rigidbody>();
  body.SetMass(s.mass);
  body.SetDrag(s.drag);
  body.SetAngularDrag(s.angularDrag);
  body.SetCenterOfMass(s.centerOfMass);

  eng::GameObject& colliders = Child(root, "Carroceria");
  for (const BoxSettings& b : s.colliders) {
    auto& box = colliders.AddComponent<eng::BoxCollider>();
    box.SetCenter(b.center);
    box.SetSize(b.size);
  }
  // The boarding volume: only characters touch it.
  auto& near = root.AddComponent<eng::SphereCollider>();
  near.SetRadius(kBoardingRadius);
  near.SetIsTrigger(true);
  // The mask lists the layers to ignore, so inverting the human bit leaves humans as the only
  // layer the trigger reacts to.
  near.SetExcludeLayers(~eng::Layers::Bit(eng::Layers::kHuman));

  BuildWheelColliders(root, car, s.wheels);
  eng::GameObject& sounds = Child(root, "Sons", {0, 0.5f, s.wheels.frontZ});
  BuildEngine(root, sounds, s, key);

  WheelSpawner& wheels = root.AddComponent<WheelSpawner>();
  wheels.initialWheel = static_cast<std::int16_t>(s.wheels.initialWheel);
  wheels.initialWheelSize = static_cast<std::int16_t>(s.wheels.initialWheelSize);
  wheels.initialTireProfile = s.wheels.initialTireProfile;
  // What is stored here is initialSuspension, the fraction used as the spring's target, and not
  // the length in suspensionDistance.
  wheels.initialSuspensionDistance = s.wheels.initialSuspension;
  root.AddComponent<VehicleEletricSystem>();
  root.AddComponent<NetworkObjectManager>();

  std::vector<eng::LOD> levels = BuildLook(root, s, key);
  BuildSeats(root, s, key, levels);
  BuildCarCustomization(root, s);
  // Moving the levels empties the local list, so renderers have to be added before this point. The
  // bounds are recalculated afterwards because they depend on the renderers just set.
  auto& lod = root.AddComponent<eng::LODGroup>();
  lod.SetLODs(std::move(levels));
  lod.RecalculateBounds();
  // A soft patch under the car where the quality level draws no sun shadows.
  root.AddComponent<eng::ContactShadow>().SetSpread(1.1f);

  eng::GameObject& eye = Child(root, "CameraAlvo", {0, s.cameraHeight, 0});
  CameraConfig& camera = root.AddComponent<CameraConfig>();
  camera.cameraOptions.target = &eye.GetTransform();
  camera.cameraOptions.distance = s.cameraDistance;

  // Everything of the car is on the vehicles' layer.
  root.SetLayerRecursively(eng::Layers::kVehicle);
}

void RegisterCarTemplate(eng::Runtime& rt, const std::string& templateName, const VehicleReference& entry,
                         std::uint16_t vehicleId) {
  // The catalogue outlives every runtime: the builder may keep a pointer to its entry.
  const VehicleReference* e = &entry;
  // The builder captures a pointer and the id, not a copy of the settings: each run reads the
  // entry as it is at that moment.
  eng::RegisterNetworkTemplate(rt.Templates(), templateName,
                               [e, vehicleId](eng::GameObject& root) { BuildCar(root, *e, vehicleId); });
}

}  // namespace game
