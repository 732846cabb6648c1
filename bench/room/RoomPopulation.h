#pragma once
// A full room for the host's frame benchmark: the host in the generated city, N bot players
// (client peers of their own over the in-memory network, walking the sidewalks), M driven
// and K parked vehicles and P pedestrians, all network objects the host owns and culls.
//
// The pedestrians are the city's own (the world's pedestrian spawner, walking the sidewalk
// loops on the navigation mesh). The vehicles are the catalogue's cars (CatalogueCarKinds):
// the driven ones are worked through the driving controls a player uses, pedals and
// steering set by a lane follower on the host (nobody sits at the wheel), the parked ones
// stand at the kerbs with the handbrake on, as the world's own parked cars do.
// EngineVehicleKind is the engine-level stand-in the room used before the game had cars (a
// 1,200 kg body with four wheel colliders, a boarding volume and a client-driven transform
// sync), kept to compare with. The room spreads the driven and parked vehicles over
// RoomSetup::vehicleKinds in turn.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/net/transport/MemoryNetwork.h"
#include "game/GameRuntime/GameRuntime.h"

namespace eng {
class GameObject;
class Runtime;
}  // namespace eng

namespace game {
struct CityLayout;
}

namespace bench {

// Where a driven vehicle goes: lane edges of the city's lane graph, from `edge` on.
struct RoomRoute {
  const game::CityLayout* city = nullptr;
  int edge = 0;
  unsigned seed = 1;
};

struct RoomVehicleKind {
  std::string name;
  // The network template the host spawns (and every peer must know).
  std::string templateName;
  // How far above the road or kerb it is put down.
  float spawnHeight = 0.05f;
  // Registers the template (and whatever it needs) on one peer; runs on every peer.
  std::function<void(eng::Runtime&)> registerTemplates;
  // On the host, after spawning: makes the vehicle drive `route`, or leaves it parked
  // (driven = false) with nobody at the wheel.
  std::function<void(eng::GameObject&, const RoomRoute& route, bool driven)> prepare;
};

// The engine-level stand-in vehicle (template "BenchVehicle").
RoomVehicleKind EngineVehicleKind();
// The catalogue's cars, one kind per model (the game's own templates, registered with the
// game's).
std::vector<RoomVehicleKind> CatalogueCarKinds();

struct RoomSetup {
  int players = 32;     // bot clients, each walking its own character
  int driven = 60;      // vehicles driving the lanes
  int parked = 90;      // vehicles left at the kerb and in the lots
  int pedestrians = 200;
  std::vector<RoomVehicleKind> vehicleKinds = CatalogueCarKinds();
  float frameSeconds = 1.0f / 60;
};

class Room {
 public:
  explicit Room(RoomSetup setup);
  ~Room();
  Room(const Room&) = delete;
  Room& operator=(const Room&) = delete;

  // Builds everything and lets it settle; false with `error` set when something did not come up.
  bool Build(std::string& error);
  // One host frame (timed by the caller) and one frame of every bot (not).
  void StepHost();
  void StepBots();

  game::GameRuntime& Host() { return host_; }
  std::vector<game::GameRuntime>& Bots() { return bots_; }
  const RoomSetup& Setup() const { return setup_; }

  // What the room holds now, seen from the host.
  struct Census {
    int characters = 0;       // players' and pedestrians' characters spawned on the host
    int walking = 0;          // of those, on their feet in the default state
    int vehicles = 0;
    int driving = 0;          // driven vehicles moving faster than 2 m/s
    int vehiclesAsleep = 0;   // bodies the physics world has put to sleep
    int parkedAsleep = 0;
    double observersPerClient = 0;  // network objects each client sees, on average
  };
  Census Count() const;

 private:
  void StepAll();
  bool SpawnVehicles(std::string& error);

  RoomSetup setup_;
  eng::MemoryNetwork network_;
  game::GameRuntime host_;
  std::vector<game::GameRuntime> bots_;
  std::vector<eng::Ref<eng::GameObject>> driven_, parked_;
};

}  // namespace bench
