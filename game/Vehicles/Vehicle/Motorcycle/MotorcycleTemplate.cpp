/*
 * Assembles a complete motorcycle under one root object from a catalogue entry's settings: physics
 * body, drawn model, wheel colliders, engine, seats, sounds, level of detail and camera target.
 * Small helpers create child objects and note each renderer in a shared Look, whose near and far
 * lists become the detail levels near the end. Order matters: the body and the drawn parts exist
 * before the Motorcycle component that refers to them, the grips exist before the rider's hand
 * targets, and the layer is applied last so that it reaches the whole tree.
 * RegisterMotorcycleTemplate wraps this build in a callback stored under a template name.
 */
#include "game/Vehicles/Vehicle/Motorcycle/MotorcycleTemplate.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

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
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureSynth.h"
#include "game/BASE/NetworkObjectManager.h"
#include "game/GarageSystem/VehicleHolder.h"
#include "game/Misc/CameraConfig.h"
#include "game/StateMachine/VehicleStateMachine/MotorcycleStateMachine.h"
#include "game/Vehicles/EletricSystem/VehicleEletricSystem.h"
#include "game/Vehicles/Engine/EngineSounds.h"
#include "game/Vehicles/Engine/MotorcycleEngine.h"
#include "game/Vehicles/Vehicle/Car/CarMeshes.h"
#include "game/Vehicles/Vehicle/Car/CarTemplate.h"
#include "game/Vehicles/Vehicle/Motorcycle/Motorcycle.h"
#include "game/Vehicles/Vehicle/Motorcycle/MotorcycleSettings.h"
#include "game/Vehicles/Vehicle/Motorcycle/Panel/InstrumentPanels.h"
#include "game/Vehicles/Vehicle/Motorcycle/TricksSystem/TricksController.h"
#include "game/Vehicles/Vehicle/Seats/EnterSides/MotorcycleEnterSide.h"
#include "game/Vehicles/Vehicle/Seats/EnterSides/MotorcyclePassagerEnterSide.h"
#include "game/Vehicles/Vehicle/Seats/MotorcyclePassagerSeat.h"

namespace game {

namespace {

// Returns a reference to an object the runtime created under the parent, so callers can keep the
// address of its transform without owning it.
eng::GameObject& Child(eng::GameObject& parent, std::string name, eng::Vec3 local = {}) {
  eng::GameObject& go = parent.GetRuntime().CreateObject(std::move(name), &parent.GetTransform());
  go.GetTransform().SetLocalPosition(local);
  return go;
}

// Each source gets its own child object and starts silent at volume 0 without playing on awake;
// whoever runs the engine sound has to start it and raise the volume. Linear rolloff between 3 and
// 60 metres makes it fade with distance.
eng::AudioSource& Sound(eng::GameObject& parent, const char* name, std::shared_ptr<eng::AudioClip> clip, bool loop) {
  eng::AudioSource& s = Child(parent, name).AddComponent<eng::AudioSource>();
  s.SetPlayOnAwake(false);
  s.SetClip(std::move(clip));
  s.SetLoop(loop);
  s.SetVolume(0);
  s.SetSpatialBlend(1);
  s.SetRolloffMode(eng::AudioRolloffMode::Linear);
  s.SetMinDistance(3);
  s.SetMaxDistance(60);
  return s;
}

// Working state for one build: meshes and materials shared by the parts, plus the renderers
// collected for level of detail. The renderer pointers do not own anything, and the struct is gone
// when the build returns.
struct Look {
  std::shared_ptr<eng::Mesh> cube = eng::Mesh::CreatePrimitive(eng::PrimitiveType::Cube);
  std::shared_ptr<eng::Mesh> wheel = eng::Mesh::CreatePrimitive(eng::PrimitiveType::Cylinder, 12);
  std::shared_ptr<eng::Mesh> tube = eng::Mesh::CreatePrimitive(eng::PrimitiveType::Cylinder, 8);
  std::shared_ptr<eng::Material> paint, trim, chrome, tyre, headlight, taillight;
  std::vector<eng::Renderer*> near, far;
};

// A box of the look, `far` when it is also drawn from afar.
eng::Transform& Part(Look& look, eng::GameObject& parent, const char* name, eng::Vec3 at, eng::Vec3 size,
                     const std::shared_ptr<eng::Material>& material, bool far = false, eng::Vec3 euler = {}) {
  eng::GameObject& go = Child(parent, name, at);
  // The size is the object's own scale, so anything parented to a part would be stretched with it.
  // Things that must keep their proportions are therefore made with Child beside the part, not
  // under it.
  go.GetTransform().SetLocalScale(size);
  go.GetTransform().SetLocalRotation(eng::Quat::Euler(euler.x, euler.y, euler.z));
  auto& r = go.AddComponent<eng::MeshRenderer>(look.cube, material);
  // A part joins the near list in any case and the far list on request, so the far look is a
  // subset of the near one.
  look.near.push_back(&r);
  if (far) look.far.push_back(&r);
  return go.GetTransform();
}

// A drawn wheel: the object spins about its x axis; the tyre and the hub under it.
eng::Transform& DrawnWheel(Look& look, eng::GameObject& parent, const char* name, eng::Vec3 at, float radius) {
  eng::GameObject& w = Child(parent, name, at);
  eng::GameObject& tyre = Child(w, "Pneu");
  // The tilt and the flattening sit on a child, which leaves the wheel object unrotated and
  // unscaled. Spinning the parent about x then turns tyre and spokes together without shearing
  // them.
  tyre.GetTransform().SetLocalRotation(eng::Quat::Euler(0, 0, 90));
  tyre.GetTransform().SetLocalScale({radius * 2, 0.06f, radius * 2});
  auto& t = tyre.AddComponent<eng::MeshRenderer>(look.wheel, look.tyre);
  look.near.push_back(&t);
  look.far.push_back(&t);
  // Two crossed bars of 1.3 radii, shorter than the tyre's diameter of 2 radii, make the spin
  // visible. They are left out of the far list, where just the tyre is drawn.
  Part(look, w, "Raio", {}, {0.13f, radius * 1.3f, 0.05f}, look.chrome);
  Part(look, w, "Raio 2", {}, {0.13f, 0.05f, radius * 1.3f}, look.chrome);
  return w.GetTransform();
}

// Creates the body targets a seated character is posed by. Feet and knees are given for the right
// side and mirrored in x for the left, so callers pass positive x values. The hands come from
// outside because they belong to other parts, such as the fork's grips, and move with those.
void Targets(eng::GameObject& seat, Seat& s, eng::Vec3 hips, eng::Vec3 chest, eng::Vec3 feet, eng::Vec3 knees,
             eng::Transform* leftHand, eng::Transform* rightHand) {
  eng::GameObject& t = Child(seat, "Alvos");
  CharacterIKTargets& k = s.CharacterIKTarget;
  // The head target lies 10 metres ahead at 1.6 metres height, so it serves as a point to look at
  // and not as a place for the head.
  k.Head = &Child(t, "Cabeca", {0, 1.6f, 10}).GetTransform();
  k.Hips = &Child(t, "Quadril", hips).GetTransform();
  k.Chest = &Child(t, "Peito", chest).GetTransform();
  k.LeftLeg = &Child(t, "PeEsquerdo", {-feet.x, feet.y, feet.z}).GetTransform();
  k.RightLeg = &Child(t, "PeDireito", feet).GetTransform();
  k.LeftKnee = &Child(t, "JoelhoEsquerdo", {-knees.x, knees.y, knees.z}).GetTransform();
  k.RightKnee = &Child(t, "JoelhoDireito", knees).GetTransform();
  k.LeftArm = leftHand;
  k.RightArm = rightHand;
}

// A bar of the digital display: the left half lit, the right dark; scrolling the texture by
// -0.5 .. 0 of its width lights none of the bar .. all of it.
std::shared_ptr<eng::Material> DisplayBar(eng::Rgba lit) {
  static std::mutex mutex;
  static std::map<std::uint32_t, std::shared_ptr<eng::Texture2D>> cache;
  // Packs the colour into 24 bits: {1.0, 0.55, 0.1} gives 255, 140 and 25, or 0xFF8C19. Alpha is
  // not in the key, so two colours differing in alpha alone would share a texture.
  const std::uint32_t key = static_cast<std::uint32_t>(lit.r * 255) << 16 | static_cast<std::uint32_t>(lit.g * 255) << 8 |
                            static_cast<std::uint32_t>(lit.b * 255);
  std::shared_ptr<eng::Texture2D> texture;
  {
    // The cache is static and thus shared by all builds in the process; the lock covers both the
    // lookup and the filling of the slot.
    std::lock_guard lock(mutex);
    auto& slot = cache[key];
    if (!slot) {
      slot = eng::Texture2D::Create(64, 4);
      slot->SetName("Painel/barra");
      slot->SetWrap(eng::TextureWrapMode::Clamp);
      // The colour is captured by value because the generator is stored with the texture and may
      // run after this function has returned.
      slot->SetGenerator([lit](int w, int h, std::vector<std::uint8_t>& rgba) {
        eng::SynthImage img(w, h);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) img.Set(x, y, x < w / 2 ? lit : eng::Rgba{0.05f, 0.06f, 0.07f, 1});
        img.CopyTo(rgba, w, h);
      });
    }
    texture = slot;
  }
  // The material is new on each call although the texture is cached. Scrolling moves the
  // material's texture offset, so a shared material would make the bars of different bikes move
  // together.
  auto m = eng::Material::Create("Lit", "display");
  m->SetColor(eng::Rgba{1, 1, 1, 1});
  m->SetMainTexture(eng::TextureRef(std::shared_ptr<eng::Texture>(texture)));
  // Half the texture's width is mapped onto the bar at a time, which leaves the other half to
  // scroll in.
  m->SetMainTextureScale({0.5f, 1});
  m->SetColor(eng::kEmissionColorProperty, eng::Rgba{lit.r * 0.5f, lit.g * 0.5f, lit.b * 0.5f, 1});
  m->EnableKeyword(eng::kEmissionKeyword);
  return m;
}

// The dashboard over the bars: needles on the street bike, a digital display on the rest.
void Dashboard(Look& look, eng::GameObject& fork, bool digital) {
  // The panel hangs from the fork, so it turns with the handlebars.
  eng::GameObject& dash = Child(fork, "Painel", {0, 0.16f, 0.02f});
  dash.GetTransform().SetLocalRotation(eng::Quat::Euler(-35, 0, 0));
  Part(look, dash, "Moldura", {0, 0, 0}, {0.26f, 0.12f, 0.03f}, look.trim);
  if (!digital) {
    PanelController& panel = dash.AddComponent<PanelController>();
    // The needles are ordinary parts whose transforms are handed to the controller. They start
    // turned 120 degrees about z.
    panel.SpeedPointer = &Part(look, dash, "Ponteiro velocidade", {-0.06f, 0, -0.02f}, {0.006f, 0.045f, 0.004f},
                               look.headlight, false, {0, 0, 120});
    panel.RpmPointer = &Part(look, dash, "Ponteiro giro", {0.06f, 0, -0.02f}, {0.006f, 0.045f, 0.004f}, look.taillight,
                             false, {0, 0, 120});
    panel.SpeedMax = 140;
    panel.RpmMax = 10000;
    return;
  }
  SportDigitalPanelController& panel = dash.AddComponent<SportDigitalPanelController>();
  // Makes one display bar and returns its renderer, which the panel needs in order to reach that
  // bar's own material. It joins the near list only, so the display vanishes at a distance.
  const auto bar = [&](const char* name, float y, eng::Rgba lit) -> eng::Renderer& {
    eng::GameObject& go = Child(dash, name, {0, y, -0.017f});
    go.GetTransform().SetLocalScale({0.22f, 0.025f, 0.002f});
    auto& r = go.AddComponent<eng::MeshRenderer>(look.cube, DisplayBar(lit));
    look.near.push_back(&r);
    return r;
  };
  panel.rpm = &bar("Giro", 0.025f, {1.0f, 0.55f, 0.1f, 1});
  panel.gas = &bar("Tanque", -0.025f, {0.2f, 0.85f, 0.35f, 1});
  // Maps RPM to a texture offset in a straight line: 0 gives -0.5, 5250 gives -0.25 and 10500
  // gives 0.
  panel.rpmCurve = eng::Curve::Linear(0, -0.5f, 10500, 0);
}

}  // namespace

// Local axes are x to the right, y up and z forward, with y = 0 at the ground under the wheels and
// z = 0 midway between the axles. Most heights are written relative to the wheel radius, so a bike
// with larger wheels sits higher as a whole.
void BuildMotorcycle(eng::GameObject& root, const VehicleReference& entry, std::uint16_t vehicleId) {
  // The entry must carry motorcycle settings; the pointer is followed without a test.
  const MotorcycleSettings& s = *entry.motorcycle;
  root.SetName(s.displayName);
  const float r = s.wheelRadius, half = s.wheelbase / 2;

  // The parts that move, first: the motorcycle takes hold of them when created.
  eng::Rigidbody& body = root.AddComponent<eng::Rigidbody>();
  body.SetMass(s.mass);
  body.SetDrag(s.drag);
  body.SetAngularDrag(s.angularDrag);
  body.SetCenterOfMass({0, s.centerOfMassHeight, 0});
  body.SetCollisionDetection(eng::CollisionDetectionMode::ContinuousSpeculative);
  eng::GameObject& frame = Child(root, "Quadro");
  auto& box = frame.AddComponent<eng::BoxCollider>();
  // The main box reaches from 0.075 above the hub height to 0.625 above it, which keeps it clear
  // of the ground and leaves ground contact to the wheel colliders.
  box.SetCenter({0, r + 0.35f, 0});
  box.SetSize({0.35f, 0.55f, s.wheelbase * 0.9f});
  auto& bars = frame.AddComponent<eng::BoxCollider>();
  bars.SetCenter({0, r + 0.75f, half - 0.25f});
  bars.SetSize({0.7f, 0.15f, 0.2f});

  Look look;
  CarLookSettings colours;
  colours.paint = s.paint;
  colours.trim = s.trim;
  look.paint = CarMaterial("paint", colours);
  look.trim = CarMaterial("trim", colours);
  look.chrome = CarMaterial("chrome", colours);
  look.headlight = CarMaterial("headlight", colours);
  look.taillight = CarMaterial("taillight", colours);
  // Tyres share the trim material, so a model's trim colour also colours its tyres.
  look.tyre = look.trim;

  eng::GameObject& model = Child(root, "Modelo");
  const float seatY = r + 0.5f;
  Part(look, model, "Tanque", {0, seatY + 0.12f, half * 0.35f}, {0.34f, 0.24f, 0.5f}, look.paint, true, {-8, 0, 0});
  Part(look, model, "Banco", {0, seatY + 0.02f, -half * 0.35f}, {0.28f, 0.1f, 0.75f}, look.trim, true);
  Part(look, model, "Rabeta", {0, seatY + 0.02f, -half * 0.95f}, {0.24f, 0.14f, 0.35f}, look.paint, true, {10, 0, 0});
  Part(look, model, "Motor", {0, r + 0.12f, 0.05f}, {0.3f, 0.32f, 0.45f}, look.chrome, true);
  Part(look, model, "Quadro", {0, r + 0.32f, 0.1f}, {0.08f, 0.08f, s.wheelbase * 0.55f}, look.trim, false, {-12, 0, 0});
  Part(look, model, "Escapamento", {0.18f, r - 0.02f, -half * 0.45f}, {0.09f, 0.09f, 0.7f}, look.chrome, false, {-6, 0, 0});
  Part(look, model, "Lanterna", {0, seatY, -half * 1.13f}, {0.14f, 0.06f, 0.04f}, look.taillight);

  // The fork: its pivot at the steering head, leaning back a little.
  eng::GameObject& fork = Child(model, "Garfo", {0, r + 0.72f, half - 0.2f});
  Part(look, fork, "Bengala esquerda", {-0.1f, -0.4f, 0.1f}, {0.05f, 0.85f, 0.05f}, look.chrome, false, {-14, 0, 0});
  Part(look, fork, "Bengala direita", {0.1f, -0.4f, 0.1f}, {0.05f, 0.85f, 0.05f}, look.chrome, false, {-14, 0, 0});
  Part(look, fork, "Guidao", {0, 0.08f, -0.05f}, {0.7f, 0.04f, 0.04f}, look.trim, true);
  Part(look, fork, "Farol", {0, -0.02f, 0.15f}, {0.18f, 0.16f, 0.06f}, look.headlight);
  eng::Transform& grip = Part(look, fork, "Manopla", {0.33f, 0.08f, -0.05f}, {0.1f, 0.05f, 0.05f}, look.trim);
  // The hand targets are plain unscaled objects at the ends of the bar, separate from the drawn
  // grip, so the throttle grip's turning does not move the rider's hand.
  eng::Transform& leftGrip = Child(fork, "MaoEsquerda", {-0.3f, 0.1f, -0.05f}).GetTransform();
  eng::Transform& rightGrip = Child(fork, "MaoDireita", {0.3f, 0.1f, -0.05f}).GetTransform();
  // The digital display is chosen by the rev limit: a maxRPM of 10000 still gets needles, and
  // anything above it gets the bars.
  Dashboard(look, fork, s.engine.maxRPM > 10000);
  // Cancels the fork's offset: the hub is 0.72 below the pivot, at height r, and 0.2 ahead of it,
  // exactly at z = half.
  eng::Transform& front = DrawnWheel(look, fork, "Roda dianteira", {0, r - (r + 0.72f), 0.2f}, r);
  // Sits 0.05 above the top of the tyre, measured from the same hub position.
  eng::Transform& mud = Part(look, fork, "Paralama", {0, r - (r + 0.72f) + r + 0.05f, 0.2f}, {0.14f, 0.04f, 0.45f}, look.paint);
  // The swing arm pivots at hub height, 0.15 behind the middle. With a wheelbase of 1.35, half is
  // 0.675, so the arm is 0.525 long and the rear hub ends at z = -0.675, under its collider.
  eng::GameObject& arm = Child(model, "Balanca", {0, r, -0.15f});
  Part(look, arm, "Braco", {0, 0, -(half - 0.15f) / 2}, {0.22f, 0.06f, half - 0.15f}, look.trim);
  eng::Transform& rear = DrawnWheel(look, arm, "Roda traseira", {0, 0, -(half - 0.15f)}, r);

  Motorcycle& m = root.AddComponent<Motorcycle>();
  m.vehicleId = vehicleId;
  m.catalogueName = entry.name;
  m.brakeforce = s.brakeforce;
  m.handbrakeforce = s.handbrakeforce;
  m.SetFuelCapacity(s.fuelCapacity);
  m.maxSteerAngle = s.maxSteerAngle;
  // The signs are opposed: an input of -1 gives +maxLean and +1 gives -maxLean, with 0 upright.
  m.LeanCurve = eng::Curve::Linear(-1, s.maxLean, 1, -s.maxLean);
  m.centerOfMass = {0, s.centerOfMassHeight, 0.2f};
  m.willRemoveCluth = s.willRemoveCluth;
  m.wheelieMultiplier = s.engine.wheelieMultiplier;
  m.forksFront = &fork.GetTransform();
  m.forksRear = &arm.GetTransform();
  m.mudguard = &mud;
  m.fVisualWheel = &front;
  m.rVisualWheel = &rear;
  for (const bool isFront : {false, true}) {
    // The collider is mounted half the suspension travel above the hub. With r = 0.3 and a travel
    // of 0.12 it sits at 0.36, so a wheel halfway down its travel has its hub at 0.3, level with
    // the drawn wheel.
    eng::GameObject& go = Child(root, isFront ? "RodaDianteira" : "RodaTraseira",
                                {0, r + s.suspensionDistance * 0.5f, isFront ? half : -half});
    auto& w = go.AddComponent<eng::WheelCollider>();
    w.SetRadius(r);
    w.SetMass(10);
    w.SetSuspensionDistance(s.suspensionDistance);
    w.SetSuspensionSpring({s.spring, s.damper, 0.5f});
    w.SetForwardFriction({0.4f, 1.0f, 0.8f, 0.6f, 1.2f});
    w.SetSidewaysFriction({0.2f, 1.0f, 0.5f, 0.8f, 1.6f});
    (isFront ? m.fWheel : m.rWheel) = &w;
  }
  root.AddComponent<MotorcycleStateMachine>();

  // The boarding volume: only characters touch it.
  auto& near = root.AddComponent<eng::SphereCollider>();
  near.SetRadius(4.0f);
  near.SetIsTrigger(true);
  // The mask excludes each layer but the human one, so other vehicles and scenery do not set off
  // the trigger.
  near.SetExcludeLayers(~eng::Layers::Bit(eng::Layers::kHuman));

  eng::GameObject& sounds = Child(root, "Sons", {0, r, 0});
  MotorcycleEngine& engine = root.AddComponent<MotorcycleEngine>();
  const MotorcycleEngineSettings& e = s.engine;
  engine.Torque = e.launchAccel;
  engine.MaxRPM = e.maxRPM;
  engine.standbyrpm = e.standbyRPM;
  engine.PinhaoCoroa = e.finalDrive;
  engine.limitRPMDrop = e.limitRPMDrop;
  engine.FuelConsumptionIdle = e.fuelConsumptionIdle;
  engine.FuelConsumptionMax = e.fuelConsumptionMax;
  engine.delayToChangeGear = e.delayToChangeGear;
  engine.rpmMultiplier = e.rpmMultiplier;
  engine.wheelieTop = e.wheelieTop;
  // The curves are scaled to first gear's peak, so Torque above stays the push in first gear and
  // higher gears pull less. Gear indices start at 0, which is first gear.
  engine.gears = MakeMotorcycleGears(e);
  engine.currentGear = 0;
  // The sounds depend on the idle and maximum RPM as well as on the sound settings, so these must
  // be the same values the engine gets.
  const EngineSoundSet& clips = EngineSoundsFor(entry.name, s.sound, e.standbyRPM, e.maxRPM);
  engine.StartEngineAudio = clips.start;
  engine.engineSoundUp = &Sound(sounds, "Motor acelerando", clips.up, true);
  engine.engineSoundDown = &Sound(sounds, "Motor desacelerando", clips.down, true);
  engine.engineSoundIdle = &Sound(sounds, "Motor em lenta", clips.idle, true);
  engine.engineSoundLimiter = &Sound(sounds, "Limitador", clips.limiter, true);
  // The one clip that does not loop: it plays out once when triggered.
  engine.engineSoundLimiterOff = &Sound(sounds, "Limitador solto", clips.limiterOff, false);
  root.AddComponent<VehicleEletricSystem>();
  root.AddComponent<NetworkObjectManager>();

  // The seats: the rider's feet on the pegs, hands on the grips; the pillion behind,
  // hands on the rider's waist (or on the grab rail while nobody rides).
  eng::GameObject& seats = Child(root, kSeatsObject);
  // The rider's seat is created before the pillion's. The driving screen takes seat 0 as the
  // rider's and looks there for the TricksController.
  eng::GameObject& rider = Child(seats, "Piloto", {0, 0, -0.05f});
  MotorcycleSeat& riderSeat = rider.AddComponent<MotorcycleSeat>();
  riderSeat.willGrantOwnership = true;
  riderSeat.properties = {0, 10, 30, 20};
  Targets(rider, riderSeat, {0, seatY + 0.1f, -0.1f}, {0, seatY + 0.55f, 0.1f}, {0.2f, r + 0.05f, 0.05f},
          {0.22f, seatY + 0.15f, 0.35f}, &leftGrip, &rightGrip);
  // The entry point is 0.8 to the left, turned 90 degrees about y so that it faces the bike. The
  // next line finds it again by name, so both strings must match.
  Child(rider, "Lado 0", {-0.8f, 0, 0}).GetTransform().SetLocalRotation(eng::Quat::Euler(0, 90, 0));
  rider.GetTransform().Find("Lado 0")->GetGameObject().AddComponent<MotorcycleEnterSide>();
  TricksController& tricks = rider.AddComponent<TricksController>();
  tricks.tricks = DefaultTricks();
  RotateHandHandle& handle = grip.GetGameObject().AddComponent<RotateHandHandle>();
  (void)handle;
  // One-seat models skip this block entirely and have no second seat object.
  if (s.pillion) {
    eng::GameObject& back = Child(seats, "Garupa", {0, 0, -0.45f});
    MotorcyclePassagerSeat& p = back.AddComponent<MotorcyclePassagerSeat>();
    p.properties = {0, 5, 20, 15};
    eng::Transform& rail = Child(back, "Alca", {0, seatY + 0.05f, -0.2f}).GetTransform();
    eng::Transform& railL = Child(back, "AlcaEsquerda", {-0.18f, seatY + 0.05f, -0.15f}).GetTransform();
    eng::Transform& railR = Child(back, "AlcaDireita", {0.18f, seatY + 0.05f, -0.15f}).GetTransform();
    (void)rail;
    p.leftHandDefault = &railL;
    p.rightHandDefault = &railR;
    // The waist points are children of the rider's seat, while the default points belong to the
    // pillion's own; the seat is given both pairs to choose from.
    p.leftHandHolding = &Child(rider, "CinturaEsquerda", {-0.17f, seatY + 0.35f, -0.05f}).GetTransform();
    p.rightHandHolding = &Child(rider, "CinturaDireita", {0.17f, seatY + 0.35f, -0.05f}).GetTransform();
    // The hands follow these two objects, which start where the rail points are. They are
    // separate, so they can be moved to the waist without displacing the rail points.
    eng::Transform& lh = Child(back, "MaoEsquerda", {-0.18f, seatY + 0.05f, -0.15f}).GetTransform();
    eng::Transform& rh = Child(back, "MaoDireita", {0.18f, seatY + 0.05f, -0.15f}).GetTransform();
    Targets(back, p, {0, seatY + 0.15f, -0.05f}, {0, seatY + 0.6f, 0.0f}, {0.22f, r + 0.05f, 0.15f},
            {0.24f, seatY + 0.1f, 0.3f}, &lh, &rh);
    Child(back, "Lado 0", {-0.8f, 0, 0}).GetTransform().SetLocalRotation(eng::Quat::Euler(0, 90, 0));
    back.GetTransform().Find("Lado 0")->GetGameObject().AddComponent<MotorcyclePassagerEnterSide>();
  }

  // Levels 1 and 2 draw the same far parts, and the full set appears from a relative screen height
  // of 0.2 up. The thresholds must fall from level to level.
  std::vector<eng::LOD> levels(3);
  levels[0].ScreenRelativeTransitionHeight = 0.2f;
  levels[1].ScreenRelativeTransitionHeight = 0.05f;
  levels[2].ScreenRelativeTransitionHeight = 0.01f;
  levels[0].Renderers.assign(look.near.begin(), look.near.end());
  levels[1].Renderers.assign(look.far.begin(), look.far.end());
  levels[2].Renderers.assign(look.far.begin(), look.far.end());
  auto& lod = root.AddComponent<eng::LODGroup>();
  lod.SetLODs(std::move(levels));
  // Must follow SetLODs, since the bounds come from the renderers in the levels.
  lod.RecalculateBounds();
  root.AddComponent<eng::ContactShadow>().SetSpread(0.8f);

  eng::GameObject& eye = Child(root, "CameraAlvo", {0, s.cameraHeight, 0});
  CameraConfig& camera = root.AddComponent<CameraConfig>();
  camera.cameraOptions.target = &eye.GetTransform();
  camera.cameraOptions.distance = s.cameraDistance;
  // Has to stay at the end: objects added after this call would keep their default layer.
  root.SetLayerRecursively(eng::Layers::kVehicle);
}

void RegisterMotorcycleTemplate(eng::Runtime& rt, const std::string& templateName, const VehicleReference& entry,
                                std::uint16_t vehicleId) {
  // Keeps the address, not a copy, so the catalogue entry must stay alive and in place for as long
  // as the template can be built. Its settings are read anew at each build.
  const VehicleReference* e = &entry;
  eng::RegisterNetworkTemplate(rt.Templates(), templateName,
                               [e, vehicleId](eng::GameObject& root) { BuildMotorcycle(root, *e, vehicleId); });
}

}  // namespace game
