/*
 * Builds one complete service from its options and runs it until it is told to stop. The
 * constructor creates and connects the parts, Start checks Redis and opens the ports, and Run
 * serves HTTP on the calling thread while a sweeper thread does the periodic work. Lobby state is
 * guarded by lock_ and relay state by relayLock_, and the code here never holds both at once. With
 * Redis on, a directory shares this instance's relay allocations with the others, and the sweeper
 * reports the ended ones to it.
 */
#include "apps/roomd/Roomd.h"

#include <sodium.h>

#include <chrono>
#include <cstdio>

#include "apps/roomd/Accounts.h"
#include "apps/roomd/ApiSupport.h"
#include "apps/roomd/Codes.h"
#include "apps/roomd/HttpApi.h"
#include "apps/roomd/HttpFront.h"
#include "apps/roomd/LobbyService.h"
#include "apps/roomd/RedisLobbyStore.h"
#include "apps/roomd/RelayDirectory.h"
#include "apps/roomd/RelayRoutes.h"
#include "apps/roomd/RelayServer.h"
#include "apps/roomd/RelayService.h"
#include "apps/roomd/Router.h"
#include "apps/roomd/VersionRoute.h"

namespace roomd {
namespace {
double SteadyNow() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
void Random(unsigned char* p, std::size_t n) { randombytes_buf(p, n); }
}  // namespace

// An empty clock falls back to the steady clock. The same clock_ goes to the API context and the
// lobbies and times the stats, so a caller that passes its own clock controls all three.
Roomd::Roomd(Options options, std::vector<unsigned char> secret, Clock clock)
    : options_(std::move(options)), clock_(clock ? std::move(clock) : Clock(SteadyNow)) {
  accounts_ = std::make_unique<Accounts>(std::move(secret));
  api_ = std::make_unique<ApiContext>(*accounts_, options_.api, clock_);
  std::unique_ptr<LobbyStore> store;
  // Start casts the store back to RedisLobbyStore on the strength of this same flag, so the two
  // choices must stay in step.
  if (options_.redis)
    store = std::make_unique<RedisLobbyStore>(options_.redisEndpoint, options_.redisPrefix);
  else
    store = std::make_unique<MemoryLobbyStore>();
  lobbies_ = std::make_unique<LobbyService>(std::move(store), options_.limits, clock_, Random);
  relay_ = std::make_unique<RelayService>(options_.maxAllocations, options_.relayIdleTimeout, Random, options_.relayQuotas);
  relayServer_ = std::make_unique<RelayServer>(*relay_, relayLock_);
  relayRoutes_ = std::make_unique<RelayRoutes>(*relay_, *api_, relayLock_, options_.RelayAddress(), relayPort_);
  if (options_.redis) {
    unsigned char id[8];
    randombytes_buf(id, sizeof id);
    instance_ = HexOf(id, sizeof id);
    // Turned on only with a directory, since TakeEnded is called in the sweeper only when there is
    // one to tell.
    relay_->RecordEnded(true);
    directory_ = std::make_unique<RelayDirectory>(options_.redisEndpoint, options_.redisPrefix, instance_,
                                                  [this](const RelayCall& call) { return relayRoutes_->HandleLocal(call); });
    relayRoutes_->SetDirectory(directory_.get());
  }
  router_ = std::make_unique<Router>();
  // The library's own connection loop never runs here, as requests reach the router from memory.
  // These two values only keep the Keep-Alive header it writes in line with what the front really
  // enforces.
  router_->set_keep_alive_timeout(static_cast<time_t>(options_.front.idleTimeout));
  router_->set_keep_alive_max_count(options_.front.maxRequestsPerConnection);
  InstallLobbyRoutes(*router_, *lobbies_, *api_, lock_);
  relayRoutes_->Install(*router_);
  InstallVersionRoute(*router_, options_.latestVersion);
  front_ = std::make_unique<HttpFront>(options_.front, [this](const std::string& request, const PeerAddress& peer,
                                                              bool& close) { return router_->Handle(request, peer, close); });
}

// Members are destroyed in reverse order of declaration, so both mutexes go before the relay, the
// routes and the front that use them. Work on other threads therefore has to be ended in this
// body. Stop comes before the join because Run returns only once the front has stopped.
Roomd::~Roomd() {
  Stop();
  if (background_.joinable()) background_.join();
  relayServer_->Stop();
  if (directory_) directory_->Stop();
}

// Goes from the cheapest check to the public step: Redis must answer before a port is bound, and
// the directory starts last. A failure returns at once and leaves what was already started to the
// destructor.
bool Roomd::Start(std::string& error) {
  if (options_.redis) {
    auto& store = static_cast<RedisLobbyStore&>(lobbies_->Store());
    if (!store.Ping(error)) return false;
  }
  if (!relayServer_->Start(options_.bind, options_.relayPort, error)) return false;
  // Read back from the server because the directory entry below must carry the port actually
  // bound.
  relayPort_ = relayServer_->Port();
  if (!front_->Listen(error)) return false;
  if (directory_) directory_->Start(options_.RelayAddress() + ":" + std::to_string(relayPort_));
  return true;
}



void Roomd::Run() {
  std::thread sweeper([this] {
    int ticks = 0;
    std::vector<std::uint32_t> unreleased;
    double nextStats = clock_() + options_.statsEvery;
    while (!stopping_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (directory_) {
        // Allocations that ended here leave the shared directory (never under the relay's lock).
        std::vector<std::uint32_t> ended;
        {
          std::lock_guard g(relayLock_);
          ended = relay_->TakeEnded();
        }
        // Ids that Redis refused on an earlier tick are tried again together with the new ones.
        // Those that fail again go back into unreleased, and once it holds 100000 further failures
        // are dropped.
        ended.insert(ended.end(), unreleased.begin(), unreleased.end());
        unreleased.clear();
        // What Redis could not be told now is told later (a bounded backlog).
        for (auto id : ended)
          if (!directory_->Release(id) && unreleased.size() < 100000) unreleased.push_back(id);
      }
      if (options_.statsEvery > 0 && clock_() >= nextStats) {
        // Counted from now, not from the missed deadline, so a slow tick delays the next line
        // instead of causing a burst of them.
        nextStats = clock_() + options_.statsEvery;
        std::printf("%s\n", StatsLine().c_str());
        std::fflush(stdout);
      }
      // Ticks 1 to 9 skip the sweep and tick 10 runs it, so lobbies expire about once a second.
      if (++ticks % 10) continue;
      std::lock_guard g(lock_);
      lobbies_->Expire(true);
    }
  });
  front_->Run();
  // Needed even though Stop sets it too: if the front returns by itself, the sweeper would
  // otherwise loop on and the join would never end.
  stopping_ = true;
  sweeper.join();
  relayServer_->Stop();
  if (directory_) {
    directory_->Stop();
    directory_->Leave();  // this relay's rooms are gone with it
  }
}

// Takes the two locks one after the other, so it can't deadlock with a thread holding one of them,
// but the two halves may be from slightly different moments.
std::string Roomd::StatsLine() {
  RelayStats r;
  std::size_t allocations = 0;
  {
    std::lock_guard g(relayLock_);
    r = relay_->Stats();
    allocations = relay_->AllocationCount();
  }
  std::size_t lobbies = 0;
  {
    std::lock_guard g(lock_);
    lobbies = lobbies_->Count();
  }
  // Six 20-digit numbers and 72 characters of text make 192, so the line fits even at the largest
  // 64-bit values.
  char line[256];
  std::snprintf(line, sizeof line,
                "roomd: stats forwarded %llu forged %llu replayed %llu refused %llu allocations %zu lobbies %zu",
                static_cast<unsigned long long>(r.forwarded), static_cast<unsigned long long>(r.forged),
                static_cast<unsigned long long>(r.replayed), static_cast<unsigned long long>(r.refused), allocations,
                lobbies);
  return line;
}

// Start runs on the caller's thread, so a bind error comes back here and the ports are known on
// return. Call it once per object: assigning to a thread that is still joinable ends the program.
bool Roomd::StartInBackground(std::string& error) {
  if (!Start(error)) return false;
  background_ = std::thread([this] { Run(); });
  return true;
}

// Only asks for the end and doesn't wait for it; Run does the rest of the shutdown after the front
// returns. The destructor calls this again after a normal stop.
void Roomd::Stop() {
  stopping_ = true;
  front_->Stop();
}

int Roomd::HttpPort() const { return front_->Port(); }
int Roomd::RelayPort() const { return relayPort_; }
bool Roomd::Tls() const { return front_->Tls(); }

// Bypasses the front and its framer, so the request must already be whole and in normalised form.
// The port is a fixed filler, while the quota key is derived by the front's own function.
std::string Roomd::Handle(const std::string& request, const std::string& ip) {
  PeerAddress peer{ip, 40000, HttpFront::QuotaKeyOf(ip)};
  bool close = false;
  return router_->Handle(request, peer, close);
}

}  // namespace roomd
