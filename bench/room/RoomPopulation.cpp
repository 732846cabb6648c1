/*
 * Builds a headless room and steps it: one host runtime plus a runtime per bot, joined through a
 * single in-memory network. Build opens the host's room, has SpawnVehicles fill it, joins the bots
 * and lets things run in; the caller then steps the host and the bots separately or together, and
 * Count takes a tally from the host's side. Vehicles come from interchangeable kinds, each naming
 * a template and a function that readies the spawned object as driven or parked. Driven ones get a
 * lane-following component on the host, which steers from the shared city layout. Code that
 * reaches into a runtime first opens a Scope on it, because calls such as Player::Owner take no
 * runtime argument.
 */
#include "RoomPopulation.h"

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <limits>
#include <random>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/net/ClientNetworkTransform.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkObject.h"
#include "engine/net/transport/MemoryTransport.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Layers.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"
#include "game/BASE/NetworkObjectManager.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/CharacterTemplate.h"
#include "game/Entities/Human/Human.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/Enviroment/City/CityLayout.h"
#include "game/GameRuntime/BotWalker.h"
#include "game/GameRuntime/DirectJoin.h"
#include "game/GameRuntime/RoomReport.h"
#include "game/GameRuntime/ScriptedPlay.h"
#include "game/Online/RoomTransports.h"
#include "game/GarageSystem/VehicleHolder.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStates.h"
#include "game/Vehicles/Vehicle/Car/Car.h"
#include "game/Vehicles/Vehicle/Car/CarDrivingControls.h"
#include "game/Vehicles/Vehicle/ParkedCars.h"
#include "engine/content/Content.h"

namespace bench {
namespace {

constexpr const char* kVehicleTemplate = "BenchVehicle";

// Distance on the ground plane. Height is left out, so a body riding above or below the lane's own
// points still counts as having reached its end.
float PlanDistance(eng::Vec3 a, eng::Vec3 b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// ---- The engine-level vehicle -------------------------------------------------------------

// Its body is simulated by its owner only; other peers carry it where the transform sync
// puts it.
class RemoteBodyIsKinematic final : public eng::NetworkBehaviour {
 public:
  void OnNetworkSpawn() override {
    // The owner returns early and keeps a dynamic body. Elsewhere the body turns kinematic, so
    // local physics does not pull against the synced transform.
    if (IsOwner()) return;
    if (auto* rb = GetComponent<eng::Rigidbody>()) rb->SetIsKinematic(true);
  }
};

// Runs as the template's builder, so it holds only what all peers share. The lane driver is added
// later, by prepare, on the spawned instance alone.
void BuildEngineVehicle(eng::GameObject& root) {
  eng::Runtime& rt = root.GetRuntime();
  root.SetLayer(eng::Layers::kVehicle);
  auto& rb = root.AddComponent<eng::Rigidbody>();
  rb.SetMass(1200);
  eng::GameObject& body = rt.CreateObject("Body", &root.GetTransform());
  body.SetLayer(eng::Layers::kVehicle);
  body.GetTransform().SetLocalPosition({0, 0.45f, 0});
  body.AddComponent<eng::BoxCollider>().SetSize({1.8f, 0.5f, 4.2f});
  // The box is centred at 0.45 m; the centre of mass sits 0.2 m lower, which makes the body less
  // ready to roll over in turns.
  rb.SetCenterOfMass({0, 0.25f, 0});
  // The boarding volume every vehicle carries, sensing characters only.
  auto& near = root.AddComponent<eng::SphereCollider>();
  near.SetRadius(8);
  near.SetIsTrigger(true);
  // The mask excludes all layers but kHuman. Without it the 8 m sphere would also pair with
  // neighbouring vehicles and scenery, adding broadphase work to the measurement.
  near.SetExcludeLayers(~eng::Layers::Bit(eng::Layers::kHuman));
  // Rear pair first, then front, left before right. LaneDriver addresses its wheels by index, so
  // this order and that of the names must stay as they are.
  const eng::Vec3 at[4] = {{-0.8f, 0.1f, -1.3f}, {0.8f, 0.1f, -1.3f}, {-0.8f, 0.1f, 1.3f}, {0.8f, 0.1f, 1.3f}};
  const char* names[4] = {"LeftRear", "RightRear", "LeftFront", "RightFront"};
  for (int k = 0; k < 4; ++k) {
    eng::GameObject& w = rt.CreateObject(names[k], &root.GetTransform());
    w.SetLayer(eng::Layers::kVehicle);
    w.GetTransform().SetLocalPosition(at[k]);
    auto& wc = w.AddComponent<eng::WheelCollider>();
    wc.SetRadius(0.32f);
    wc.SetSuspensionDistance(0.2f);
  }
  root.AddComponent<eng::ClientNetworkTransform>();
  root.AddComponent<RemoteBodyIsKinematic>();
  root.AddComponent<game::NetworkObjectManager>();
}

// Drives the lanes: towards the end of its lane edge, then on along an edge leaving that
// intersection (not straight back when there is another way), at a town speed.
class LaneDriver final : public eng::Component {
 public:
  // Not owned: the layout has to outlive the driver. While it is null, FixedUpdate does nothing.
  const game::CityLayout* city = nullptr;
  // Index into city->Lanes.Edges. It is used without a range check, so whoever sets it must pass a
  // valid one.
  int edge = 0;
  float cruise = 9.0f;  // m/s
  // Reseeded from the route, so vehicles differ in the turns they draw while the same vehicle
  // number starts from the same sequence in each run.
  std::mt19937 rng{1};

  void Start() override {
    body_ = GetComponent<eng::Rigidbody>();
    const eng::Transform& t = GetTransform();
    // Collects wheels in child order. The "Body" child has no WheelCollider and is passed over,
    // which leaves 0 and 1 as the rear wheels and 2 and 3 as the front ones.
    for (int i = 0; i < t.ChildCount(); ++i)
      if (auto* w = t.GetChild(i)->GetGameObject().GetComponent<eng::WheelCollider>()) wheels_.push_back(w);
  }

  void FixedUpdate() override {
    if (!city || city->Lanes.Edges.empty() || !body_ || wheels_.size() != 4) return;
    const auto& edges = city->Lanes.Edges;
    eng::Transform& t = GetTransform();
    const eng::Vec3 at = t.Position();
    // The next edge is taken 6 m before the end, so the turn starts before the crossing's far
    // side. The aim below must be read after this, as edge may have changed.
    if (PlanDistance(at, edges[static_cast<std::size_t>(edge)].End) < 6.0f) NextEdge();
    const eng::Vec3 aim = edges[static_cast<std::size_t>(edge)].End;
    const eng::Vec3 local = t.InverseTransformPoint(aim);
    // The floor of 0.1 on the forward distance keeps the angle within 90 degrees either way. A
    // point 2 m to the side and 10 m ahead gives about 11 degrees.
    const float angle = std::atan2(local.x, std::max(local.z, 0.1f)) * eng::kRad2Deg;
    const float steer = std::clamp(angle, -30.0f, 30.0f);
    const float speed = eng::Vec3::Dot(body_->Velocity(), t.Forward());
    // Past 15 degrees of steering the target falls to 60%: 9 m/s becomes 5.4.
    const float wanted = std::fabs(steer) > 15 ? cruise * 0.6f : cruise;
    const float torque = speed < wanted ? 350.0f : 0.0f;
    // Between wanted and wanted + 2 neither motor nor brake acts, so the vehicle coasts instead of
    // switching between the two at each step.
    const float brake = speed > wanted + 2.0f ? 600.0f : 0.0f;
    wheels_[0]->SetMotorTorque(torque);  // rear-wheel drive
    wheels_[1]->SetMotorTorque(torque);
    wheels_[2]->SetSteerAngle(steer);
    wheels_[3]->SetSteerAngle(steer);
    for (eng::WheelCollider* w : wheels_) w->SetBrakeTorque(brake);
    // Stuck against something for a while: back on its lane.
    stuck_ = speed < 0.5f ? stuck_ + GetRuntime().Time().FixedDeltaTime() : 0.0f;
    // The time adds up only over consecutive slow steps; one step at 0.5 m/s or more clears it.
    if (stuck_ > 5.0f) {
      const auto& e = edges[static_cast<std::size_t>(edge)];
      const eng::Vec3 dir = (e.End - e.Start).Normalized();
      t.SetPositionAndRotation(e.Start + dir * 2.0f + eng::Vec3(0, 0.4f, 0), eng::Quat::LookRotation(dir));
      // Starting at 3 m/s puts it above the 0.5 m/s limit, so the count does not begin again at
      // once.
      body_->SetVelocity(dir * 3.0f);
      stuck_ = 0;
    }
  }

 private:
  // Picks at random among the edges leaving the current one's end. Edges leading back to its start
  // are used only when there are no others, and with no way out at all the edge stays the same.
  void NextEdge() {
    const auto& graph = city->Lanes;
    const auto& current = graph.Edges[static_cast<std::size_t>(edge)];
    std::vector<int> out = graph.OutEdges(current.To);
    std::vector<int> onward;
    for (int e : out)
      if (graph.Edges[static_cast<std::size_t>(e)].To != current.From) onward.push_back(e);
    const std::vector<int>& pick = onward.empty() ? out : onward;
    if (pick.empty()) return;
    edge = pick[std::uniform_int_distribution<std::size_t>(0, pick.size() - 1)(rng)];
  }

  eng::Rigidbody* body_ = nullptr;
  std::vector<eng::WheelCollider*> wheels_;
  float stuck_ = 0;
};

// ---- The catalogue's cars -------------------------------------------------------------------

// Works a catalogue car round the lanes through the driving controls a player uses: towards
// a point 10 m ahead on its lane, on to a lane leaving each crossing (never straight back),
// at town speed; pedals on or off, as a player's fingers are. Stuck for a while (against
// another car, say): put back on its lane, as a player would call the car up again.
class CarLaneDriver final : public eng::Component {
 public:
  const game::CityLayout* city = nullptr;
  int edge = 0;
  std::mt19937 rng{1};

  void Start() override {
    car_ = GetComponent<game::Car>();
    if (!car_) return;
    // The controls live on an object of their own, not on the car. The callback has to have run
    // when Build returns, since controls_ is used two lines further on.
    GetRuntime().Build("Motorista", [&](eng::GameObject& go) { controls_ = &go.AddComponent<game::CarDrivingControls>(); });
    car_->NV_FuelAmount = 1;
    controls_->Drive(car_.Get());
  }

  void FixedUpdate() override {
    // Both references are resolved anew at each physics step, so the driver goes idle if the car
    // or its controls are gone.
    game::Car* c = car_.Get();
    game::CarDrivingControls* d = controls_.Get();
    if (!c || !d || !c->body || !city || city->Lanes.Edges.empty()) return;
    const game::CityLaneGraph& lanes = city->Lanes;
    const game::CityLaneEdge& e = lanes.Edges[static_cast<std::size_t>(edge)];
    eng::Transform& t = GetTransform();
    const eng::Vec3 at = t.Position();
    if (PlanDistance(at, e.End) < 9) {
      std::vector<int> next = lanes.OutEdges(e.To);
      // Drops the edges that lead back to where this one began. If that empties the list, the next
      // line fetches them again, so at a dead end the car does turn back.
      std::erase_if(next, [&](int n) { return lanes.Edges[static_cast<std::size_t>(n)].To == e.From; });
      if (next.empty()) next = lanes.OutEdges(e.To);
      if (!next.empty()) edge = next[std::uniform_int_distribution<std::size_t>(0, next.size() - 1)(rng)];
    }
    // Looked up again because edge may just have changed; e still refers to the lane being left.
    const game::CityLaneEdge& lane = lanes.Edges[static_cast<std::size_t>(edge)];
    const eng::Vec3 along = lane.End - lane.Start;
    // The floor keeps the divisions below finite on a lane whose ends coincide.
    const float length = std::max(0.1f, along.Magnitude());
    // The car's progress along the lane as a fraction, plus 10 m. On a 50 m lane, 20 m in: 0.4 +
    // 0.2 = 0.6, so the target lies 30 m along. The clamp keeps the target on the lane when the
    // car is well before its start or close to its end.
    const float s = std::clamp(eng::Vec3::Dot(at - lane.Start, along) / (length * length) + 10 / length, 0.0f, 1.0f);
    const eng::Vec3 target = lane.Start + along * s;
    const eng::Vec3 f = t.Forward();
    // Both directions are flattened first, so pitch and slopes do not count as steering error.
    const float angle = eng::Vec3::SignedAngle({f.x, 0, f.z}, {target.x - at.x, 0, target.z - at.z}, eng::Vec3::Up());
    // Full lock from 25 degrees on; 12.5 degrees gives half.
    d->steeringInput = std::clamp(angle / 25.0f, -1.0f, 1.0f);
    const float speed = eng::Vec3::Dot(c->body->Velocity(), f);
    const float wanted = std::fabs(angle) > 30 ? 5.0f : 10.0f;
    d->throttlePedal = speed < wanted ? 1.0f : 0.0f;
    // The 3 m/s gap above the wanted speed is for coasting. Entering a sharp turn at 10 m/s, with
    // 5 wanted, it brakes down to 8 and then rolls.
    d->brakePedal = speed > wanted + 3 ? 1.0f : 0.0f;
    // Uses the absolute speed, so a car rolling backwards is not taken for a stuck one.
    stuck_ = std::fabs(speed) < 0.5f ? stuck_ + GetRuntime().Time().FixedDeltaTime() : 0.0f;
    if (stuck_ > 8.0f) {
      const eng::Vec3 dir = along / length;
      // Cleared before the move, so the car does not carry its old motion into the new pose.
      c->body->SetVelocity({});
      t.SetPositionAndRotation(lane.Start + dir * 3.0f + eng::Vec3(0, 0.05f, 0), eng::Quat::LookRotation(dir));
      stuck_ = 0;
    }
  }

 private:
  eng::Ref<game::Car> car_;
  eng::Ref<game::CarDrivingControls> controls_;
  float stuck_ = 0;
};

// ---- The room -----------------------------------------------------------------------------

class MemoryLocalRoom final : public game::RoomTransports {
 public:
  explicit MemoryLocalRoom(eng::MemoryNetwork& network) : network_(network) {}
  std::unique_ptr<eng::Transport> LocalHost(const std::string&, std::uint16_t) override {
    return std::make_unique<eng::MemoryTransport>(network_);
  }
  std::unique_ptr<eng::Transport> Relay(const eng::services::RelayServerData&, bool) override { return nullptr; }

 private:
  // Held by reference and handed to each transport made here, so the network must outlive this
  // object.
  eng::MemoryNetwork& network_;
};

// Options common to host and bots. Build changes the world settings on the host's copy only.
game::GameRuntimeOptions Headless(std::string name) {
  game::GameRuntimeOptions o;
  o.Name = std::move(name);
  o.InMemorySettings = true;
  o.OnlineServices = false;
  o.World.Render = false;  // a headless peer keeps no meshes
  o.World.NavMesh = false;
  o.World.PlayerScreens = false;
  return o;
}

// Kinds without a registration function are skipped: the catalogue's cars leave it unset because
// the game registers their templates itself.
void RegisterRoomTemplates(eng::Runtime& rt, const RoomSetup& setup) {
  eng::Runtime::Scope scope(rt);
  for (const RoomVehicleKind& k : setup.vehicleKinds)
    if (k.registerTemplates) k.registerTemplates(rt);
}

bool HasCharacter(eng::Runtime& rt) {
  eng::Runtime::Scope scope(rt);
  return game::Player::Owner() != nullptr;
}

}  // namespace

RoomVehicleKind EngineVehicleKind() {
  RoomVehicleKind k;
  k.name = "engine-level vehicle";
  k.templateName = kVehicleTemplate;
  k.spawnHeight = 0.4f;
  // Registers under the same constant that templateName carries; SpawnVehicles looks the template
  // up by that name.
  k.registerTemplates = [](eng::Runtime& rt) { eng::RegisterNetworkTemplate(rt.Templates(), kVehicleTemplate, BuildEngineVehicle); };
  k.prepare = [](eng::GameObject& go, const RoomRoute& route, bool driven) {
    if (!driven) {
      // Left with the handbrake on, as a driver leaves a car.
      for (eng::WheelCollider* w : go.GetComponentsInChildren<eng::WheelCollider>()) w->SetBrakeTorque(800);
      return;
    }
    // The fields are filled in after AddComponent returns; until city is set the component's
    // FixedUpdate has no effect.
    auto& d = go.AddComponent<LaneDriver>();
    d.city = route.city;
    d.edge = route.edge;
    d.rng.seed(route.seed);
  };
  return k;
}

std::vector<RoomVehicleKind> CatalogueCarKinds() {
  std::vector<RoomVehicleKind> kinds;
  for (const char* model : {"Sabia", "Jequitiba", "Mandacaru", "GuaraGT", "Patrulha"}) {
    RoomVehicleKind k;
    k.name = model;
    k.templateName = game::VehicleTemplateName(model);
    // The game's templates (registered with the rest of the game's on every peer).
    k.prepare = [](eng::GameObject& go, const RoomRoute& route, bool driven) {
      game::Car* car = go.GetComponent<game::Car>();
      if (!car) return;
      if (!driven) {
        car->input.HandBrake = 1;  // as a driver leaves a car, and as the world parks its own
        return;
      }
      auto& d = go.AddComponent<CarLaneDriver>();
      d.city = route.city;
      d.edge = route.edge;
      d.rng.seed(route.seed);
    };
    kinds.push_back(std::move(k));
  }
  return kinds;
}

Room::Room(RoomSetup setup) : setup_(std::move(setup)) {}

// Takes the runtimes down in the destructor's body, bots before host, while network_ still exists.
// Their transports were built on it, and this way the order does not hang on how the members are
// declared.
Room::~Room() {
  bots_.clear();
  host_ = {};
}

// Host first, then bots. The two halves are separate functions so that a caller can time the
// host's share alone.
void Room::StepAll() {
  StepHost();
  StepBots();
}

void Room::StepHost() { host_.Step(setup_.frameSeconds); }

void Room::StepBots() {
  for (auto& b : bots_) b.Step(setup_.frameSeconds);
}

// Meant to be called once on a new Room, since it appends to bots_. On failure it returns false
// with the reason in error, and the room is not ready for use.
bool Room::Build(std::string& error) {
  game::GameRuntimeOptions ho = Headless("host");
  ho.Transports = std::make_shared<MemoryLocalRoom>(network_);
  // The city's own pedestrians, which plan their walks on the navigation mesh (kept in a
  // cache file between runs, as a host with a data folder keeps it).
  ho.World.Pedestrians = setup_.pedestrians;
  // Overrides what Headless set. A room without pedestrians does without the navigation mesh.
  ho.World.NavMesh = setup_.pedestrians > 0;
  ho.World.NavMeshCache = (std::filesystem::temp_directory_path() / "bench-room-cidade.navmesh").string();
  ho.World.ParkedCars = false;  // the room parks its own K
  host_ = game::MakeGameRuntime(ho);
  // Done before anything is spawned, and repeated for each bot below, so that both ends of the
  // network know a vehicle's template by name.
  RegisterRoomTemplates(*host_.Runtime, setup_);
  // Every peer exists (and steps) from the start: the in-memory network delivers by each
  // runtime's own clock.
  for (int i = 0; i < setup_.players; ++i) {
    bots_.push_back(game::MakeGameRuntime(Headless("bot" + std::to_string(i))));
    RegisterRoomTemplates(*bots_.back().Runtime, setup_);
  }
  {
    eng::Runtime::Scope scope(*host_.Runtime);
    // The scripted answers are in place before Boot, ready for the consent and room choices that
    // come up on the way to an offline room.
    game::StartScriptedPlay(*host_.Runtime, {{"consent", {"decline"}, 0}, {"room", {"offline"}, 0}});
  }
  host_.Boot();
  // Steps until the room is open and the host's own character exists, giving up after 2000 frames,
  // about 33 simulated seconds at 1/60 s.
  for (int f = 0; f < 2000 && !(host_.Network->IsHost() && HasCharacter(*host_.Runtime)); ++f) StepAll();
  if (!host_.Network->IsHost()) {
    error = "the host's room did not open";
    return false;
  }
  // Vehicles go in before any bot joins, so the bots arrive in a room that already holds them.
  if (!SpawnVehicles(error)) return false;
  for (int i = 0; i < setup_.players; ++i) {
    game::GameRuntime& bot = bots_[static_cast<std::size_t>(i)];
    game::JoinRoomDirect(bot, std::make_unique<eng::MemoryTransport>(network_));
    eng::Runtime::Scope scope(*bot.Runtime);
    game::StartBotWalker(*bot.Runtime, i);
  }
  // The host counts among the connected clients: 32 bots means waiting for 33.
  const std::size_t players = static_cast<std::size_t>(setup_.players + 1);
  for (int f = 0; f < 3000 && host_.Network->ConnectedClientIds().size() < players; ++f) StepAll();
  if (host_.Network->ConnectedClientIds().size() < players) {
    error = "the bots did not all arrive";
    return false;
  }
  // Everyone on the move for five seconds, the parked vehicles left alone as long.
  for (int f = 0; f < 300; ++f) StepAll();
  return true;
}

bool Room::SpawnVehicles(std::string& error) {
  // Without vehicles there is no need of a city or a list of kinds, so neither is checked.
  if (setup_.driven + setup_.parked == 0) return true;
  eng::Runtime& rt = *host_.Runtime;
  eng::Runtime::Scope scope(rt);
  const std::shared_ptr<const game::CityLayout> city = game::SharedCityLayout();
  if (!city || city->Lanes.Edges.empty()) {
    error = "no city lanes for the vehicles";
    return false;
  }
  if (setup_.vehicleKinds.empty()) {
    error = "no kind of vehicle to spawn";
    return false;
  }
  const auto& edges = city->Lanes.Edges;
  auto spawn = [&](int i, eng::Vec3 at, float yaw, bool driven, int edge) -> bool {
    // Kinds are dealt out in rotation: with five of them, vehicle 7 gets the one at index 2.
    const RoomVehicleKind& kind = setup_.vehicleKinds[static_cast<std::size_t>(i) % setup_.vehicleKinds.size()];
    at.y += kind.spawnHeight;
    eng::GameObject* go = rt.Instantiate(kind.templateName, at, eng::Quat::Euler({0, yaw, 0}));
    if (!go) {
      error = "no vehicle template '" + kind.templateName + "'";
      return false;
    }
    go->GetComponent<eng::NetworkObject>()->Spawn();
    // Comes after Spawn and only on the host's instance, so clients' copies carry no driver. The
    // route holds a raw pointer to the layout, which a driver keeps for as long as it lives.
    if (kind.prepare) kind.prepare(*go, RoomRoute{city.get(), edge, static_cast<unsigned>(i + 1)}, driven);
    (driven ? driven_ : parked_).emplace_back(go);
    return true;
  };
  // Driven ones spread over the lanes, each at the start of its own edge.
  for (int i = 0; i < setup_.driven; ++i) {
    // Spaces the vehicles evenly over the edge list: 60 on 200 edges gives 0, 3, 6, 10 and so on.
    // The indices are all different as long as there are at least as many edges as driven
    // vehicles.
    const int e = static_cast<int>((static_cast<std::size_t>(i) * edges.size()) / static_cast<std::size_t>(setup_.driven));
    const game::CityLaneEdge& edge = edges[static_cast<std::size_t>(e)];
    const eng::Vec3 d = (edge.End - edge.Start).Normalized();
    // A yaw of 0 faces +z, hence x before z in atan2: a lane along +x gives 90 degrees.
    if (!spawn(i, edge.Start + d * 3.0f, std::atan2(d.x, d.z) * eng::kRad2Deg, true, e)) return false;
  }
  // Parked ones where the world parks its own: on the kerb lanes, a car's length apart and
  // clear of the crossings.
  game::ParkingSettings parking = game::LoadParkingSettings(eng::Content());
  // The loaded settings still decide the rest of the placing; only the number and the share near
  // the spawn are replaced.
  parking.count = setup_.parked;
  parking.nearSpawn = 0;
  const std::vector<game::CityPose> places = game::KerbParkingSpots(*city, parking, {});
  // Fewer places than asked for is an error, as a smaller crowd would be measured under the wrong
  // arguments.
  if (static_cast<int>(places.size()) < setup_.parked) {
    error = "only " + std::to_string(places.size()) + " places to park";
    return false;
  }
  for (int i = 0; i < setup_.parked; ++i) {
    const game::CityPose& p = places[static_cast<std::size_t>(i)];
    // Numbering goes on from the driven ones, so the rotation of kinds and the seeds carry on too.
    // The edge of 0 is a filler: both prepare functions here return before reading the route of a
    // parked vehicle.
    if (!spawn(setup_.driven + i, p.Position, p.YawDegrees, false, 0)) return false;
  }
  return true;
}

// Reads the host's state without stepping it. Vehicles whose reference no longer resolves are left
// out of the tallies.
Room::Census Room::Count() const {
  Census c;
  eng::Runtime& rt = *host_.Runtime;
  eng::Runtime::Scope scope(rt);
  auto walking = [](eng::GameObject& go) {
    auto* e = go.GetComponent<game::EntityController>();
    // Goes by the state machine's current state, not by speed.
    return e && e->HumanStateMachine() && e->HumanStateMachine()->CurrentState() == game::HumanStates::Default;
  };
  for (const game::CharacterReport& r : game::ReportCharacters(rt)) {
    ++c.characters;
    if (auto* no = host_.Network->GetSpawnedObject(r.id)) c.walking += walking(no->GetGameObject()) ? 1 : 0;
  }
  auto asleep = [](eng::GameObject* go) {
    auto* rb = go ? go->GetComponent<eng::Rigidbody>() : nullptr;
    return rb && rb->IsSleeping();
  };
  for (const auto& r : driven_) {
    c.vehicles += r.Get() ? 1 : 0;
    c.vehiclesAsleep += asleep(r.Get()) ? 1 : 0;
    // Speed in any direction counts, and the 2 m/s threshold leaves out vehicles that are merely
    // creeping or settling.
    if (auto* rb = r.Get() ? r->GetComponent<eng::Rigidbody>() : nullptr; rb && rb->Velocity().Magnitude() > 2.0f)
      ++c.driving;
  }
  for (const auto& r : parked_) {
    c.vehicles += r.Get() ? 1 : 0;
    const bool a = asleep(r.Get());
    // Sleeping parked vehicles enter both tallies. With 85 parked and 2 driven asleep,
    // vehiclesAsleep is 87 and parkedAsleep 85.
    c.vehiclesAsleep += a ? 1 : 0;
    c.parkedAsleep += a ? 1 : 0;
  }
  std::size_t seen = 0;
  const auto& clients = host_.Network->ConnectedClientIds();
  for (const auto& go : rt.Objects())
    if (auto* no = go->GetComponent<eng::NetworkObject>(); no && no->IsSpawned())
      for (eng::ClientId id : clients)
        if (id != eng::kServerClientId && no->IsNetworkVisibleTo(id)) ++seen;
  // Averages the visible object and client pairs over the clients other than the host: 6400 pairs
  // for 32 bots give 200. All spawned network objects count, not just characters and vehicles.
  // With the host alone the result is 0, which avoids dividing by zero.
  c.observersPerClient = clients.size() > 1 ? static_cast<double>(seen) / static_cast<double>(clients.size() - 1) : 0;
  return c;
}

}  // namespace bench
