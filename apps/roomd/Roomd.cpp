#include "apps/roomd/Roomd.h"

#include <sodium.h>

#include <chrono>

#include "apps/roomd/Accounts.h"
#include "apps/roomd/ApiSupport.h"
#include "apps/roomd/HttpApi.h"
#include "apps/roomd/HttpFront.h"
#include "apps/roomd/LobbyService.h"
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

Roomd::Roomd(Options options, std::vector<unsigned char> secret, Clock clock)
    : options_(std::move(options)), clock_(clock ? std::move(clock) : Clock(SteadyNow)) {
  accounts_ = std::make_unique<Accounts>(std::move(secret));
  api_ = std::make_unique<ApiContext>(*accounts_, options_.api, clock_);
  lobbies_ = std::make_unique<LobbyService>(std::make_unique<MemoryLobbyStore>(), options_.limits, clock_, Random);
  relay_ = std::make_unique<RelayService>(options_.maxAllocations, options_.relayIdleTimeout, Random, options_.relayQuotas);
  relayServer_ = std::make_unique<RelayServer>(*relay_, relayLock_);
  router_ = std::make_unique<Router>();
  router_->set_keep_alive_timeout(static_cast<time_t>(options_.front.idleTimeout));
  router_->set_keep_alive_max_count(options_.front.maxRequestsPerConnection);
  InstallLobbyRoutes(*router_, *lobbies_, *api_, lock_);
  InstallRelayRoutes(*router_, *relay_, *api_, relayLock_, options_.RelayAddress(), relayPort_);
  InstallVersionRoute(*router_, options_.latestVersion);
  front_ = std::make_unique<HttpFront>(options_.front, [this](const std::string& request, const PeerAddress& peer,
                                                              bool& close) { return router_->Handle(request, peer, close); });
}

Roomd::~Roomd() {
  Stop();
  if (background_.joinable()) background_.join();
  relayServer_->Stop();
}

bool Roomd::Start(std::string& error) {
  if (!relayServer_->Start(options_.bind, options_.relayPort, error)) return false;
  relayPort_ = relayServer_->Port();
  return front_->Listen(error);
}

void Roomd::Run() {
  std::thread sweeper([this] {
    int ticks = 0;
    while (!stopping_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (++ticks % 10) continue;
      std::lock_guard g(lock_);
      lobbies_->Expire(true);
    }
  });
  front_->Run();
  stopping_ = true;
  sweeper.join();
  relayServer_->Stop();
}

bool Roomd::StartInBackground(std::string& error) {
  if (!Start(error)) return false;
  background_ = std::thread([this] { Run(); });
  return true;
}

void Roomd::Stop() {
  stopping_ = true;
  front_->Stop();
}

int Roomd::HttpPort() const { return front_->Port(); }
int Roomd::RelayPort() const { return relayPort_; }
bool Roomd::Tls() const { return front_->Tls(); }

std::string Roomd::Handle(const std::string& request, const std::string& ip) {
  PeerAddress peer{ip, 40000, HttpFront::QuotaKeyOf(ip)};
  bool close = false;
  return router_->Handle(request, peer, close);
}

}  // namespace roomd
