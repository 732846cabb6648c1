// The host's whole frame (1/60 s) for a full room, in the generated city, headless:
//   Room/N/M/K/P   N bot players walking the sidewalks, each a client peer of its own over
//                  the in-memory network; M vehicles driving the lanes and K parked at the
//                  kerbs and in the lots; P of the city's pedestrians walking their loops.
//                  The host owns the vehicles and pedestrians, simulates them, culls every
//                  unit for every client and replicates what each client sees.
// The vehicles are the catalogue's five cars, worked through the driving controls by a lane
// follower (nobody at the wheel) or parked at the kerbs with the handbrake on; the
// pedestrians are the city's own. With standins=1 the vehicles are the engine-level stand-ins
// the room used before the game had cars (see RoomPopulation.h).
//
// Only the host's frame is timed (its thread's CPU time); the bots are stepped outside it.
// Reported: the median, 90th percentile and mean of the host's frame, the physics steps per
// frame, what the room holds at the end (characters on their feet, vehicles asleep, ragdoll
// bodies parked) and the host's replication bytes per client per second. The room of one set
// of arguments is built once and shared by its repetitions (--benchmark_repetitions).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "RoomPopulation.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/Transport.h"
#include "engine/physics/PhysicsWorld.h"

namespace {

// The host's frame is timed by its thread's CPU time: others building on the machine take
// the core now and then, and wall time would count their share.
double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
using Key = std::tuple<int, int, int, int, int>;

// The room of the latest arguments (repetitions of one set of arguments run one after the
// other; one room at a time keeps the process small).
bench::Room* RoomFor(const Key& key, std::string& error) {
  static std::unique_ptr<bench::Room> room;
  static Key built{-1, -1, -1, -1, -1};
  if (room && built == key) return room.get();
  room.reset();
  bench::RoomSetup setup;
  int standIns = 0;
  std::tie(setup.players, setup.driven, setup.parked, setup.pedestrians, standIns) = key;
  if (standIns) setup.vehicleKinds = {bench::EngineVehicleKind()};
  auto fresh = std::make_unique<bench::Room>(setup);
  if (!fresh->Build(error)) return nullptr;
  room = std::move(fresh);
  built = key;
  return room.get();
}

double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5));
  return v[i];
}

void BM_Room(benchmark::State& state) {
  eng::Log::SetEcho(false);
  const Key key{static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)),
                static_cast<int>(state.range(3)), static_cast<int>(state.range(4))};
  std::string error;
  bench::Room* room = RoomFor(key, error);
  if (!room) {
    state.SkipWithError(error.c_str());
    eng::Log::SetEcho(true);
    return;
  }
  eng::Runtime& host = *room->Host().Runtime;
  eng::NetworkManager& net = *room->Host().Network;
  const auto clients = net.ConnectedClientIds();
  auto bytesToClients = [&] {
    std::uint64_t sum = 0;
    for (eng::ClientId c : clients)
      if (c != eng::kServerClientId) sum += net.BytesSentTo(c);
    return sum;
  };
  const std::uint64_t bytes0 = bytesToClients();
  const std::uint64_t wire0 = net.GetTransport()->GetStats().bytesSent;
  const auto steps0 = host.Time().PhysicsStepCount();
  std::vector<double> frames;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    room->StepHost();
    const double dt = ThreadSeconds() - t0;
    state.SetIterationTime(dt);
    frames.push_back(dt);
    room->StepBots();
  }
  const double seconds = static_cast<double>(frames.size()) * room->Setup().frameSeconds;
  const double n = std::max<double>(1, static_cast<double>(room->Setup().players));
  state.counters["frame_ms_median"] = Percentile(frames, 0.5) * 1e3;
  state.counters["frame_ms_p90"] = Percentile(frames, 0.9) * 1e3;
  state.counters["physics_steps_per_frame"] =
      static_cast<double>(host.Time().PhysicsStepCount() - steps0) / static_cast<double>(frames.size());
  state.counters["msg_B_per_client_s"] = static_cast<double>(bytesToClients() - bytes0) / n / seconds;
  state.counters["wire_B_per_client_s"] =
      static_cast<double>(net.GetTransport()->GetStats().bytesSent - wire0) / n / seconds;
  const bench::Room::Census c = room->Count();
  state.counters["characters"] = c.characters;
  state.counters["walking"] = c.walking;
  state.counters["vehicles"] = c.vehicles;
  state.counters["driving"] = c.driving;
  state.counters["vehicles_asleep"] = c.vehiclesAsleep;
  state.counters["parked_asleep"] = c.parkedAsleep;
  state.counters["seen_per_client"] = c.observersPerClient;
  state.counters["host_bodies"] = static_cast<double>(room->Host().Physics->BodyCount());
  state.counters["host_colliders"] = static_cast<double>(room->Host().Physics->ColliderCount());
  state.counters["host_pairs"] = static_cast<double>(room->Host().Physics->BroadphasePairCount());
  state.counters["host_query_only"] = static_cast<double>(room->Host().Physics->QueryOnlyBodyCount());
  state.counters["host_parked"] = static_cast<double>(room->Host().Physics->ParkedBodyCount());
  eng::Log::SetEcho(true);
}
BENCHMARK(BM_Room)
    ->Name("Room")
    ->ArgNames({"players", "driven", "parked", "pedestrians", "standins"})
    ->Args({32, 60, 90, 200, 0})
    ->Args({32, 0, 0, 0, 0})
    ->Args({32, 60, 90, 0, 0})
    ->Args({32, 0, 0, 200, 0})
    ->Args({0, 60, 90, 0, 0})
    ->Args({0, 60, 0, 0, 0})
    ->Args({0, 0, 90, 0, 0})
    ->Args({0, 0, 0, 200, 0})
    ->Args({0, 0, 0, 0, 0})
    ->Args({32, 60, 90, 200, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(600);

}  // namespace
