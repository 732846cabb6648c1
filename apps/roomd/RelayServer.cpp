#include "apps/roomd/RelayServer.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "apps/roomd/ApiSupport.h"
#include "apps/roomd/Codes.h"

namespace roomd {
namespace {
double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

RelayServer::RelayServer(RelayService& service, std::mutex& lock) : service_(service), lock_(lock) {}
RelayServer::~RelayServer() { Stop(); }

bool RelayServer::Start(const std::string& address, int port, std::string& error) {
  fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd_ < 0) {
    error = "cannot open a UDP socket";
    return false;
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) {
    error = "bad relay address " + address;
    return false;
  }
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    error = "cannot bind the relay to " + address + ":" + std::to_string(port);
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  socklen_t len = sizeof a;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { Loop(); });
  return true;
}

void RelayServer::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void RelayServer::Loop() {
  std::vector<std::uint8_t> buf(eng::relay::kMaxDatagram + 1);
  std::vector<Outgoing> out;
  double lastTick = Now();
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    ::poll(&p, 1, 50);
    // Drain what is there, then send the answers.
    for (int i = 0; i < 256; ++i) {
      sockaddr_in from{};
      socklen_t len = sizeof from;
      const ssize_t n = ::recvfrom(fd_, buf.data(), buf.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
      if (n < 0) break;
      Endpoint ep{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
      std::lock_guard g(lock_);
      service_.Handle(ep, std::span<const std::uint8_t>(buf.data(), static_cast<std::size_t>(n)), Now(), out);
    }
    const double now = Now();
    if (now - lastTick >= 0.5) {
      lastTick = now;
      std::lock_guard g(lock_);
      service_.Tick(now, out);
    }
    for (auto& o : out) {
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_addr.s_addr = htonl(o.to.ip);
      to.sin_port = htons(o.to.port);
      ::sendto(fd_, o.bytes.data(), o.bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    out.clear();
  }
}

void InstallRelayRoutes(httplib::Server& server, RelayService& relay, ApiContext& api, std::mutex& lock,
                        const std::string& relayHost, const int& relayPort) {
  using nlohmann::json;
  auto grant = [relayHost, &relayPort](httplib::Response& res, const RelayGrant& g) {
    SendJson(res, json{{"allocationId", g.allocationId},
                       {"connection", g.connection},
                       {"key", HexOf(g.key.data(), g.key.size())},
                       {"relayHost", relayHost},
                       {"relayPort", relayPort}});
  };
  // The allocation id of the path: at most ten digits, and within 32 bits.
  auto allocationOf = [](const httplib::Request& req, std::uint32_t& id) {
    const unsigned long long v = std::stoull(std::string(req.matches[1]));
    if (v > 0xFFFFFFFFull) return false;
    id = static_cast<std::uint32_t>(v);
    return true;
  };

  server.Post("/v1/relay/allocations", [=, &relay, &lock, &api](const httplib::Request& req, httplib::Response& res) {
    auto player = Authenticate(req, res, api);
    if (!player) return;
    json j;
    if (!ParseBody(req, res, j)) return;
    if (!j.contains("maxConnections") || !j["maxConnections"].is_number_integer())
      return SendError(res, 400, "\"maxConnections\" must be an integer");
    const json& m = j["maxConnections"];
    const long long n = m.is_number_unsigned() ? (m.get<std::uint64_t>() > 1000 ? -1 : static_cast<long long>(m.get<std::uint64_t>()))
                                               : m.get<long long>();
    std::lock_guard g(lock);
    RelayGrant gr;
    Status s = relay.Allocate(*player, n > 1000 || n < 0 ? -1 : static_cast<int>(n), Now(), gr, AddressOf(req));
    if (!s.Ok()) return SendError(res, s);
    grant(res, gr);
  });

  server.Post(R"(/v1/relay/allocations/(\d{1,10})/join-code)", [=, &relay, &lock, &api](const httplib::Request& req,
                                                                                          httplib::Response& res) {
    auto player = Authenticate(req, res, api);
    if (!player) return;
    std::uint32_t id = 0;
    if (!allocationOf(req, id)) return SendError(res, 404, "allocation not found");
    std::lock_guard g(lock);
    std::string code;
    Status s = relay.JoinCode(*player, id, code);
    if (!s.Ok()) return SendError(res, s);
    SendJson(res, json{{"joinCode", code}});
  });

  server.Get(R"(/v1/relay/allocations/(\d{1,10})/connections)", [=, &relay, &lock, &api](const httplib::Request& req,
                                                                                           httplib::Response& res) {
    auto player = Authenticate(req, res, api);
    if (!player) return;
    std::uint32_t id = 0;
    if (!allocationOf(req, id)) return SendError(res, 404, "allocation not found");
    std::vector<RelayConnection> conns;
    {
      std::lock_guard g(lock);
      Status s = relay.Connections(*player, id, conns);
      if (!s.Ok()) return SendError(res, s);
    }
    json list = json::array();
    for (auto& c : conns) list.push_back({{"connection", c.connection}, {"playerId", c.player}, {"bound", c.bound}});
    SendJson(res, json{{"connections", list}});
  });

  server.Post("/v1/relay/join", [=, &relay, &lock, &api](const httplib::Request& req, httplib::Response& res) {
    auto player = Authenticate(req, res, api);
    if (!player) return;
    json j;
    if (!ParseBody(req, res, j)) return;
    if (!j.contains("joinCode") || !j["joinCode"].is_string() || j["joinCode"].get<std::string>().size() > 32)
      return SendError(res, 400, "\"joinCode\" must be a short string");
    std::lock_guard g(lock);
    RelayGrant gr;
    Status s = relay.Join(*player, j["joinCode"], Now(), gr);
    if (!s.Ok()) return SendError(res, s);
    grant(res, gr);
  });
}

}  // namespace roomd
