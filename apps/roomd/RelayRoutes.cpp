/*
 * Answers the relay's HTTP calls: each handler authenticates the player, checks the request, and
 * then calls Allocate or passes a RelayCall to Route. Route answers from the local RelayService
 * when the allocation or code is here or no directory is set; otherwise it looks up the holder in
 * the directory and forwards the call. Apart from its quotas, the RelayService is used only with
 * lock_ held, and the directory is called only with lock_ released. Work that needs both therefore
 * goes lock, directory, lock, and the second locked step has to check the allocation again.
 */
#include "apps/roomd/RelayRoutes.h"

#include <httplib.h>

#include <cctype>
#include <chrono>

#include "apps/roomd/ApiSupport.h"
#include "apps/roomd/Codes.h"

namespace roomd {

using nlohmann::json;

namespace {
// Monotonic seconds. RelayServer.cpp reads the same clock, so the times stored here by Allocate
// and Join can be compared with the ones its thread passes to Tick.
double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
std::string Upper(std::string s) {
  // toupper is undefined for negative values, hence the cast through unsigned char for bytes above
  // 127.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
RelayAnswer Failed(Status s) { return {std::move(s), {}}; }
}  // namespace

// relayPort_ is a reference, so the grant carries the port as it stands at the time of the call,
// and the int it refers to must outlive this object.
json RelayRoutes::Grant(const RelayGrant& g) const {
  return {{"allocationId", g.allocationId},
          {"connection", g.connection},
          {"key", HexOf(g.key.data(), g.key.size())},
          {"relayHost", relayHost_},
          {"relayPort", relayPort_}};
}

RelayAnswer RelayRoutes::Allocate(const std::string& player, int n, const std::string& address) {
  RelayGrant g;
  if (!directory_) {
    // Without a directory one locked call does it all; no id is passed, so the service picks one
    // itself.
    std::lock_guard l(lock_);
    Status s = relay_.Allocate(player, n, Now(), g, address);
    return {s, s.Ok() ? Grant(g) : json()};
  }
  // Shared: the id is reserved in the directory (with every instance's quotas) before the
  // allocation is made here. Redis is never asked while the relay's lock is held.
  std::uint32_t id = 0;
  // Only a 409 from Reserve is retried, each time with a new id, and attempt 8 is the last: nine
  // reservations at most. Any other refusal is returned at once.
  for (int attempt = 0;; ++attempt) {
    {
      std::lock_guard l(lock_);
      // Asked before the directory, so a request this instance would refuse anyway reserves
      // nothing. It is asked again on each attempt because the lock was released in between.
      if (Status s = relay_.CheckAllocate(player, n, address); !s.Ok()) return Failed(s);
      id = relay_.FreshId();
    }
    const Status s = directory_->Reserve(id, player, address, relay_.Quotas());
    if (s.Ok()) break;
    if (s.code != 409 || attempt >= 8) return Failed(s);
  }
  Status s;
  {
    std::lock_guard l(lock_);
    // Other requests may have run while the directory was asked, so Allocate repeats the quota,
    // capacity and id checks under this lock.
    s = relay_.Allocate(player, n, Now(), g, address, id);
  }
  // The reservation was made first, so a local refusal has to give it back, or the id would stay
  // reserved without an allocation behind it.
  if (!s.Ok()) directory_->Release(id);
  return {s, s.Ok() ? Grant(g) : json()};
}

RelayAnswer RelayRoutes::JoinCode(const std::string& player, std::uint32_t id) {
  std::string code;
  if (!directory_) {
    std::lock_guard l(lock_);
    Status s = relay_.JoinCode(player, id, code);
    return {s, s.Ok() ? json{{"joinCode", code}} : json()};
  }
  {
    std::lock_guard l(lock_);
    // Ends here on an error or when a code exists already. CodeOf also makes the host check, so
    // only the host of an allocation without a code goes on to claim one.
    if (Status s = relay_.CodeOf(player, id, code); !s.Ok() || !code.empty())
      return {s, s.Ok() ? json{{"joinCode", code}} : json()};
  }
  // A code no allocation of any instance has: claimed in the directory first.
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::string candidate;
    {
      std::lock_guard l(lock_);
      candidate = relay_.UnusedCode();
    }
    bool taken = false, unreachable = false;
    const std::string claimed = directory_->ClaimCode(candidate, id, taken, unreachable);
    if (unreachable) return Failed(RelayDirectory::Unreachable());
    // Another allocation has this candidate; the next round draws a new one, up to 64 in all.
    if (taken) continue;
    if (claimed.empty()) return Failed(Status::Error(404, "allocation not found"));
    std::lock_guard l(lock_);
    // The allocation may have ended or received a code from a parallel request during the claim.
    // AdoptCode looks it up again, and `code` is what the allocation holds afterwards, which need
    // not be `claimed`.
    Status s = relay_.AdoptCode(player, id, claimed, code);
    return {s, s.Ok() ? json{{"joinCode", code}} : json()};
  }
  return Failed(Status::Error(503, "could not allocate a join code"));
}

RelayAnswer RelayRoutes::Join(const std::string& player, const std::string& code) {
  std::lock_guard l(lock_);
  RelayGrant g;
  Status s = relay_.Join(player, code, Now(), g);
  return {s, s.Ok() ? Grant(g) : json()};
}

RelayAnswer RelayRoutes::Connections(const std::string& player, std::uint32_t id) {
  std::vector<RelayConnection> conns;
  {
    // The list is copied out under the lock and turned into JSON after it is released.
    std::lock_guard l(lock_);
    Status s = relay_.Connections(player, id, conns);
    if (!s.Ok()) return Failed(s);
  }
  json list = json::array();
  for (auto& c : conns) list.push_back({{"connection", c.connection}, {"playerId", c.player}, {"bound", c.bound}});
  return {Status::Success(), json{{"connections", list}}};
}

// Never forwards, so a call handed over by another instance cannot travel on to a third. An
// allocation that is not here gets the service's own 404.
RelayAnswer RelayRoutes::HandleLocal(const RelayCall& call) {
  if (call.op == "join") return Join(call.player, call.joinCode);
  if (call.op == "join-code") return JoinCode(call.player, call.allocationId);
  if (call.op == "connections") return Connections(call.player, call.allocationId);
  return Failed(Status::Error(400, "unknown relay call"));
}

RelayAnswer RelayRoutes::Route(const RelayCall& call) {
  bool here = false;
  {
    std::lock_guard l(lock_);
    // A join carries only a code and the other calls only an id, so the operation decides which
    // one is looked up.
    here = call.op == "join" ? relay_.HasCode(call.joinCode) : relay_.Has(call.allocationId);
  }
  if (here || !directory_) return HandleLocal(call);
  RelayDirectory::Holder holder;
  if (call.op == "join") {
    std::uint32_t id = 0;
    // HasCode folds case by itself; the directory is given the uppercased code, and the forwarded
    // call carries the same form.
    holder = directory_->HolderOfCode(Upper(call.joinCode), id);
  } else {
    holder = directory_->HolderOf(call.allocationId);
  }
  // Tested before the missing holder, so an outage is not reported as an allocation that does not
  // exist.
  if (holder.unreachable) return Failed(RelayDirectory::Unreachable());
  if (!holder.instance) return HandleLocal(call);  // not anywhere: answered as here (404)
  RelayCall handed = call;
  if (handed.op == "join") handed.joinCode = Upper(handed.joinCode);
  return directory_->Forward(*holder.instance, handed);
}

// The handlers capture `this` and copies of the two local lambdas, which are gone once Install
// returns. This object must therefore live as long as the server can call them.
void RelayRoutes::Install(httplib::Server& server) {
  auto answer = [](httplib::Response& res, const RelayAnswer& a) {
    if (!a.status.Ok()) return SendError(res, a.status);
    SendJson(res, a.body);
  };
  // The allocation id of the path: at most ten digits, and within 32 bits.
  auto allocationOf = [](const httplib::Request& req, std::uint32_t& id) {
    // The route patterns admit one to ten digits, so stoull cannot throw: the largest value is
    // 9999999999. 4294967296 is the first one refused, and the callers answer it with 404 like an
    // unknown id.
    const unsigned long long v = std::stoull(std::string(req.matches[1]));
    if (v > 0xFFFFFFFFull) return false;
    id = static_cast<std::uint32_t>(v);
    return true;
  };

  server.Post("/v1/relay/allocations", [=, this](const httplib::Request& req, httplib::Response& res) {
    auto player = Authenticate(req, res, api_);
    if (!player) return;
    json j;
    if (!ParseBody(req, res, j)) return;
    if (!j.contains("maxConnections") || !j["maxConnections"].is_number_integer())
      return SendError(res, 400, "\"maxConnections\" must be an integer");
    const json& m = j["maxConnections"];
    // Unsigned values are compared before the cast, since one above the signed range would turn
    // negative. Anything below 0 or above 1000 becomes -1, so 5000 reaches CheckAllocate as -1 and
    // gets its 400; the real limit of 100 is applied there.
    const long long n = m.is_number_unsigned() ? (m.get<std::uint64_t>() > 1000 ? -1 : static_cast<long long>(m.get<std::uint64_t>()))
                                               : m.get<long long>();
    answer(res, Allocate(*player, n > 1000 || n < 0 ? -1 : static_cast<int>(n), AddressOf(req)));
  });

  server.Post(R"(/v1/relay/allocations/(\d{1,10})/join-code)", [=, this](const httplib::Request& req,
                                                                         httplib::Response& res) {
    auto player = Authenticate(req, res, api_);
    if (!player) return;
    std::uint32_t id = 0;
    if (!allocationOf(req, id)) return SendError(res, 404, "allocation not found");
    answer(res, Route({"join-code", *player, id, {}}));
  });

  server.Get(R"(/v1/relay/allocations/(\d{1,10})/connections)", [=, this](const httplib::Request& req,
                                                                          httplib::Response& res) {
    auto player = Authenticate(req, res, api_);
    if (!player) return;
    std::uint32_t id = 0;
    if (!allocationOf(req, id)) return SendError(res, 404, "allocation not found");
    answer(res, Route({"connections", *player, id, {}}));
  });

  server.Post("/v1/relay/join", [=, this](const httplib::Request& req, httplib::Response& res) {
    auto player = Authenticate(req, res, api_);
    if (!player) return;
    json j;
    if (!ParseBody(req, res, j)) return;
    // The length limit bounds what is passed on to the lookups and to another instance.
    if (!j.contains("joinCode") || !j["joinCode"].is_string() || j["joinCode"].get<std::string>().size() > 32)
      return SendError(res, 400, "\"joinCode\" must be a short string");
    answer(res, Route({"join", *player, 0, j["joinCode"].get<std::string>()}));
  });
}

}  // namespace roomd
