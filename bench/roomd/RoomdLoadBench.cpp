// roomd under load: requests a second and latency percentiles of query, join and heartbeat
// with 10,000 lobbies listed and 100 honest clients at once (each on its own kept-alive
// connection), alone and with 50 slow clients trickling their requests a byte at a time.
// roomd runs in this process on loopback (its HTTP front, routes and store as the program
// runs them); its quotas are raised, since every client here comes from one machine.
//
//   bench_roomd --benchmark_filter=Load     (ROOMD_BENCH_SECONDS: time per case, default 3;
//                                            ROOMD_BENCH_WORKERS: roomd's workers, default 4)
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include <nlohmann/json.hpp>

#include "apps/roomd/Accounts.h"
#include "apps/roomd/LobbyService.h"
#include "apps/roomd/Roomd.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLobbies = 10000;
constexpr int kClients = 100;
constexpr int kSlowClients = 50;

double Seconds() {
  const char* env = std::getenv("ROOMD_BENCH_SECONDS");
  return env && std::atof(env) > 0 ? std::atof(env) : 3.0;
}

// ROOMD_BENCH_WORKERS: roomd's worker threads (default 4, as roomd's own default).
std::string Workers() {
  const char* env = std::getenv("ROOMD_BENCH_WORKERS");
  return env && std::atoi(env) > 0 ? env : "4";
}

std::string Token(int i) {
  unsigned char b[32] = {};
  b[0] = static_cast<unsigned char>(i);
  b[1] = static_cast<unsigned char>(i >> 8);
  static const char* hex = "0123456789abcdef";
  std::string t = "v1.";
  for (unsigned char c : b) t += {hex[c >> 4], hex[c & 15]};
  return t;
}

// One roomd with 10,000 lobbies, each hosted by its own player; client i hosts lobby i.
struct Fixture {
  std::unique_ptr<roomd::Roomd> service;
  std::vector<std::string> lobbyIds;
  Fixture() {
    if (sodium_init() < 0) std::abort();
    roomd::Options o;
    std::string error;
    roomd::ParseOptions({"--http-port", "0", "--relay-port", "0", "--requests-per-player", "1e6",
                         "--requests-per-address", "1e6", "--connections-per-address", "1000", "--max-lobbies",
                         "20000", "--lobby-timeout", "3600", "--http-workers", Workers()},
                        o, error);
    // ROOMD_BENCH_REDIS=HOST:PORT measures the same with the lobbies in that Redis (keys under
    // a prefix of this run's own).
    if (const char* redis = std::getenv("ROOMD_BENCH_REDIS"); redis && *redis) {
      if (!roomd::ParseRedisEndpoint(redis, o.redisEndpoint)) std::abort();
      o.redis = true;
      o.redisPrefix = "bench" + std::to_string(::getpid()) + ":";
    }
    const std::vector<unsigned char> secret(32, 5);
    service = std::make_unique<roomd::Roomd>(o, secret);
    if (!service->StartInBackground(error)) std::abort();
    roomd::Accounts accounts(secret);
    std::lock_guard g(service->LobbyLock());
    for (int i = 0; i < kLobbies; ++i) {
      roomd::CreateRequest r;
      r.name = "Sala " + std::to_string(i);
      r.maxPlayers = 100;
      r.address = "10." + std::to_string(i / 65536) + "." + std::to_string((i / 256) % 256) + "." + std::to_string(i % 256);
      r.data["START_KEY"] = {"ABCDEF", roomd::Visibility::Member};
      r.data["VERSION"] = {"1", roomd::Visibility::Public};
      r.data["GAMEMODE"] = {"FreeMode", roomd::Visibility::Public};
      roomd::Lobby l;
      if (!service->Lobbies().Create(*accounts.PlayerIdOf(Token(i)), r, l).Ok()) std::abort();
      lobbyIds.push_back(l.id);
    }
  }
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

// Connections that send one byte of a request head every 100 ms from 127.0.0.2..6, opening
// a new connection when roomd closes one (at its request time limit).
class SlowClients {
 public:
  SlowClients(int port, int count) {
    for (int i = 0; i < count; ++i) sockets_.push_back(Open(port, i));
    thread_ = std::thread([this, port] {
      const std::string head = "POST /v1/lobbies/query HTTP/1.1\r\nHost: roomd\r\n";
      for (std::size_t step = 0; !stop_; ++step) {
        for (std::size_t i = 0; i < sockets_.size(); ++i)
          if (::send(sockets_[i], head.data() + step % head.size(), 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
            ::close(sockets_[i]);
            sockets_[i] = Open(port, static_cast<int>(i));
          }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
  }
  ~SlowClients() {
    stop_ = true;
    thread_.join();
    for (int s : sockets_) ::close(s);
  }

 private:
  static int Open(int port, int i) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(0x7f000002 + i % 5);
    ::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(0x7f000001);
    ::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to);
    return s;
  }
  std::vector<int> sockets_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

enum class Kind { Query, Join, Heartbeat, MyLobbies };

void BM_Load(benchmark::State& state) {
  const Kind kind = static_cast<Kind>(state.range(0));
  const bool slow = state.range(1) != 0;
  Fixture& f = Shared();
  const int port = f.service->HttpPort();
  std::unique_ptr<SlowClients> slowpokes;
  if (slow) slowpokes = std::make_unique<SlowClients>(port, kSlowClients);
  const double duration = Seconds();

  for (auto _ : state) {
    std::vector<std::vector<double>> latencies(kClients);
    std::atomic<long> errors{0};
    std::vector<std::thread> clients;
    const auto start = Clock::now();
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&, c] {
        httplib::Client http("127.0.0.1", port);
        http.set_keep_alive(true);
        http.set_tcp_nodelay(true);  // as the game's client: a body is not held back behind its head
        http.set_read_timeout(30);
        const httplib::Headers auth = {{"Authorization", "Bearer " + Token(c)}};
        std::mt19937 rng(static_cast<unsigned>(c));
        const std::string query =
            R"({"filters":[{"field":"availableSlots","op":"gt","value":"-1"}],"count":20})";
        while (std::chrono::duration<double>(Clock::now() - start).count() < duration) {
          const auto t0 = Clock::now();
          const std::string path = kind == Kind::Query  ? std::string("/v1/lobbies/query")
                                   : kind == Kind::Join ? "/v1/lobbies/" + f.lobbyIds[rng() % f.lobbyIds.size()] + "/join"
                                                        : "/v1/lobbies/" + f.lobbyIds[c] + "/heartbeat";
          httplib::Result r = http.Post(path, auth, kind == Kind::Query ? query : std::string(), "application/json");
          if (!r || (r->status != 200 && r->status != 409)) ++errors;
          latencies[c].push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        }
      });
    }
    for (auto& t : clients) t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(elapsed);
    std::vector<double> all;
    for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    auto pct = [&](double p) { return all.empty() ? 0.0 : all[std::min(all.size() - 1, static_cast<std::size_t>(p * all.size()))] * 1e3; };
    state.counters["req/s"] = static_cast<double>(all.size()) / elapsed;
    state.counters["p50_ms"] = pct(0.50);
    state.counters["p99_ms"] = pct(0.99);
    state.counters["p999_ms"] = pct(0.999);
    state.counters["max_ms"] = all.empty() ? 0 : all.back() * 1e3;
    state.counters["errors"] = static_cast<double>(errors.load());
  }
  state.SetLabel(std::string(kind == Kind::Query ? "query" : kind == Kind::Join ? "join" : "heartbeat") +
                 (slow ? ", 50 slow clients" : ""));
}

// One request of each kind through the routes alone (no socket), on one thread: what a
// worker spends on it.
void BM_RouteOnly(benchmark::State& state) {
  const Kind kind = static_cast<Kind>(state.range(0));
  Fixture& f = Shared();
  // Player 5000 hosts its lobby and has joined none (the join case uses player 0).
  const std::string auth = "Authorization: Bearer " + Token(kind == Kind::MyLobbies ? 5000 : 0) + "\r\n";
  const std::string body = kind == Kind::Query
                               ? R"({"filters":[{"field":"availableSlots","op":"gt","value":"-1"}],"count":20})"
                               : "";
  std::mt19937 rng(1);
  for (auto _ : state) {
    const std::string path = kind == Kind::Query       ? std::string("/v1/lobbies/query")
                             : kind == Kind::Join      ? "/v1/lobbies/" + f.lobbyIds[rng() % f.lobbyIds.size()] + "/join"
                             : kind == Kind::MyLobbies ? std::string("/v1/players/me/lobbies")
                                                       : "/v1/lobbies/" + f.lobbyIds[0] + "/heartbeat";
    const std::string request = std::string(kind == Kind::MyLobbies ? "GET " : "POST ") + path +
                                " HTTP/1.1\r\nHost: roomd\r\n" + auth + "Content-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    benchmark::DoNotOptimize(f.service->Handle(request));
  }
  state.SetLabel(kind == Kind::Query ? "query" : kind == Kind::Join ? "join" : kind == Kind::MyLobbies ? "my lobbies" : "heartbeat");
}

// The expiry sweep with 10,000 lobbies none of which is due (what roomd runs every second).
void BM_ExpirySweep(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    std::lock_guard g(f.service->LobbyLock());
    benchmark::DoNotOptimize(f.service->Lobbies().Expire(true));
  }
  state.SetLabel(std::to_string(f.service->Lobbies().Count()) + " lobbies");
}

}  // namespace

BENCHMARK(BM_RouteOnly)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExpirySweep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Load)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
