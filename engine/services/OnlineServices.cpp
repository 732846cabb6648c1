/*
 * Sends sign-in, lobby and relay requests over HTTP without making the caller wait for the
 * network. Request returns a Call at once and queues a Job; the one Worker thread sends jobs in
 * order over a kept connection and puts the replies in finished_. BeginFrame runs Pump, which
 * parses the replies and finishes the Calls on the thread that calls it. mutex_ guards the queue,
 * the replies, the token and the deadline. Sign-in has to complete first: other requests are
 * otherwise finished with 401 and not sent.
 */
#include "engine/services/OnlineServices.h"

#include <fcntl.h>
#include <signal.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/services/SignInToken.h"

namespace eng::services {

using nlohmann::json;

namespace {

// Also takes a body that failed to parse: it is no object, so a 502 with an HTML page reads "the
// service answered 502".
std::string ErrorText(const json& body, int status) {
  if (body.is_object() && body.contains("error") && body["error"].is_string()) return body["error"];
  return "the service answered " + std::to_string(status);
}

std::string ErrorCodeOf(const json& body) {
  if (body.is_object() && body.contains("code") && body["code"].is_string()) return body["code"];
  return {};
}

// Counts on the steady clock, so setting the system time moves neither the closing deadline nor
// the idle limit of the connection. The values mean something only against each other.
double Seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Takes exactly two lowercase hex digits per key byte: "1f" becomes 1 * 16 + 15 = 31. On a wrong
// digit `out` may be partly written, so it must not be used after false.
bool HexKey(const std::string& hex, relay::Key& out) {
  if (hex.size() != out.size() * 2) return false;
  auto nib = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int h = nib(hex[2 * i]), l = nib(hex[2 * i + 1]);
    if (h < 0 || l < 0) return false;
    out[i] = static_cast<unsigned char>(h * 16 + l);
  }
  return true;
}

// Throws nlohmann's exceptions on a malformed answer; the caller reports them.
Lobby ParseLobby(const json& j) {
  Lobby l;
  // Fields read with at() are required and throw when missing; those read with value() fall back
  // to a default.
  l.id = j.at("id").get<std::string>();
  l.name = j.at("name").get<std::string>();
  l.maxPlayers = j.at("maxPlayers").get<int>();
  l.availableSlots = j.at("availableSlots").get<int>();
  l.isPrivate = j.value("isPrivate", false);
  l.lobbyCode = j.value("code", std::string());
  l.hostId = j.value("hostId", std::string());
  for (auto& p : j.at("players")) l.players.push_back({p.value("id", std::string())});
  // Any visibility but "member", a missing one included, counts as public. An entry without a
  // value throws and so fails the whole lobby.
  for (auto& [k, v] : j.at("data").items())
    l.data[k] = {v.value("visibility", "public") == "member" ? DataVisibility::Member : DataVisibility::Public,
                 v.at("value").get<std::string>()};
  return l;
}

// Starts from an object, so that an empty map is sent as {} and not as null. The visibility words
// match those ParseLobby reads.
json DataJson(const std::map<std::string, DataObject>& data) {
  json d = json::object();
  for (auto& [k, v] : data)
    d[k] = {{"value", v.value}, {"visibility", v.visibility == DataVisibility::Member ? "member" : "public"}};
  return d;
}

Allocation ParseAllocation(const json& j) {
  Allocation a;
  a.allocationId = j.at("allocationId").get<std::uint32_t>();
  a.serverData.allocationId = a.allocationId;
  a.serverData.connection = j.at("connection").get<std::uint16_t>();
  a.serverData.host = j.at("relayHost").get<std::string>();
  a.serverData.port = j.at("relayPort").get<int>();
  // The exception ends up in Request's handler, which finishes the Call as a malformed answer
  // instead of passing on an unusable key.
  if (!HexKey(j.at("key").get<std::string>(), a.serverData.key)) throw std::runtime_error("malformed relay key");
  return a;
}

}  // namespace

// The worker's connection to roomd, kept alive between calls (one TLS handshake, not one per
// call). Only the worker uses it; Shutdown may cut a call short from another thread.
struct OnlineServices::Connection {
  // A connection quiet for this long is opened anew: roomd closes idle ones (after 30 s by
  // default), and a request sent into a closed connection would fail.
  static constexpr double kReuseWithin = 15;

  std::mutex mutex;
  std::unique_ptr<httplib::Client> client;
  double lastUsed = 0;

  // Holds the mutex only while it picks the client, not during the request itself; otherwise Stop
  // would have to wait for the very call it is meant to cut short.
  httplib::Client& Get(const Config& config) {
    std::lock_guard g(mutex);
    const double now = Seconds();
    // Closes the socket but keeps the client and its settings; the next request connects again. A
    // call 10 s after the last one began reuses the connection, one after 20 s opens a new one.
    if (client && now - lastUsed > kReuseWithin) client->stop();
    lastUsed = now;
    if (!client) {
      // A bare IPv6 address needs brackets to keep its colons apart from the port's: "::1" with
      // port 8443 becomes "[::1]:8443".
      const std::string host = config.host.find(':') != std::string::npos ? "[" + config.host + "]" : config.host;
      client = std::make_unique<httplib::Client>((config.tls ? "https://" : "http://") + host + ":" +
                                                 std::to_string(config.port));
      client->set_keep_alive(true);
      // The head and the body go out as two writes: without this the body waits for the
      // service's delayed acknowledgement of the head (40 ms on Linux).
      client->set_tcp_nodelay(true);
      if (config.tls) {
        client->enable_server_certificate_verification(true);
        if (!config.caFile.empty()) client->set_ca_cert_path(config.caFile);
      }
    }
    return *client;
  }
  void Stop() {
    std::lock_guard g(mutex);
    if (client) client->stop();
  }
};

OnlineServices::OnlineServices(Config config) : config_(std::move(config)), connection_(std::make_unique<Connection>()) {
  // TLS writes to the socket without MSG_NOSIGNAL: a service that goes away while a call is
  // written must cost that call, not the process (SIGPIPE ends it by default).
  if (config_.tls) {
    struct sigaction current {};
    // Replaced only while it is the default, so a handler the program has installed itself stays
    // in place.
    if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) std::signal(SIGPIPE, SIG_IGN);
  }
  // Started last, because Worker uses config_ and connection_ straight away.
  thread_ = std::thread([this] { Worker(); });
}

OnlineServices::~OnlineServices() { Shutdown(); }

// May be called more than once; the destructor calls it too, and later calls return at the flag.
// Jobs still queued are not sent and their Calls stay unfinished, so call FinishPendingCalls first
// when they matter.
void OnlineServices::Shutdown() {
  {
    std::lock_guard g(mutex_);
    if (stop_) return;
    stop_ = true;
  }
  wake_.notify_all();
  connection_->Stop();  // a call under way ends now instead of at its time limit
  if (thread_.joinable()) thread_.join();
}

// Waits until the worker has nothing queued or in flight; false means time ran out. The deadline
// also shortens the limit of jobs the worker takes from now on. The replies are then only in
// finished_: a Pump is still needed to finish their Calls.
bool OnlineServices::FinishPendingCalls(double seconds) {
  std::unique_lock g(mutex_);
  deadline_ = Seconds() + std::max(0.0, seconds);
  return idle_.wait_for(g, std::chrono::duration<double>(std::max(0.0, seconds)),
                        [&] { return queue_.empty() && inFlight_ == 0; });
}

// Includes replies that have arrived but not been pumped, since their Calls are still open to the
// caller.
std::size_t OnlineServices::PendingCalls() const {
  std::lock_guard g(mutex_);
  return queue_.size() + inFlight_ + finished_.size();
}

void OnlineServices::Enqueue(Job job) {
  {
    std::lock_guard g(mutex_);
    queue_.push_back(std::move(job));
  }
  wake_.notify_one();
}

// Sends one job at a time, first in, first out. The lock is released around Perform, so the game
// can queue calls and pump replies while a request is under way.
void OnlineServices::Worker() {
  while (true) {
    Job job;
    std::string token;
    double timeout = config_.timeoutSeconds;
    {
      std::unique_lock g(mutex_);
      wake_.wait(g, [&] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
      // Counted under the same lock that takes the job off the queue, so FinishPendingCalls cannot
      // see both empty while this job is still to be sent.
      ++inFlight_;
      // Read when the job starts, not when it was queued, so it goes out with the newest token.
      token = token_;
      if (deadline_ > 0) timeout = std::min(timeout, deadline_ - Seconds());
    }
    Reply r;
    // After FinishPendingCalls(2) with a 10 s limit, a job taken 1.5 s in gets the remaining 0.5
    // s, and one taken at 2 s is not sent. It still gets a reply, so its Call can finish.
    if (timeout > 0.01)
      r = Perform(job, token, timeout);
    else
      r.transportError = "not sent: the program is closing";
    std::lock_guard g(mutex_);
    --inFlight_;
    finished_.emplace_back(std::move(job.done), std::move(r));
    if (queue_.empty() && inFlight_ == 0) idle_.notify_all();
  }
}

// Runs on the worker thread. Failures to reach the service come back as transportError with no
// status; an HTTP error status counts as a reply here and is judged later by the job's done
// function.
OnlineServices::Reply OnlineServices::Perform(const Job& job, const std::string& token, double timeout) {
  Reply r;
  httplib::Client& client = connection_->Get(config_);
  // Splits the limit into whole seconds and microseconds: 2.5 becomes 2 and 500000. Connecting,
  // reading and writing each get this limit.
  const auto secs = static_cast<time_t>(timeout);
  const auto usecs = static_cast<time_t>((timeout - static_cast<double>(secs)) * 1e6);
  client.set_connection_timeout(secs, usecs);
  client.set_read_timeout(secs, usecs);
  client.set_write_timeout(secs, usecs);
  httplib::Headers headers;
  if (job.auth) headers.emplace("Authorization", "Bearer " + token);
  httplib::Result res = job.method == "GET"      ? client.Get(job.path, headers)
                        : job.method == "DELETE" ? client.Delete(job.path, headers)
                                                 : client.Post(job.path, headers, job.body, "application/json");
  if (!res) {
    r.transportError = "could not reach the online services (" + httplib::to_string(res.error()) + ")";
    return r;
  }
  r.status = res->status;
  r.body = res->body;
  return r;
}

void OnlineServices::BeginFrame() { Pump(); }

void OnlineServices::Pump() {
  std::vector<std::pair<std::function<void(const Reply&)>, Reply>> done;
  {
    std::lock_guard g(mutex_);
    // Taken out under the lock and run after it is released, because a callback may start another
    // request, which locks mutex_ again. Replies that arrive meanwhile wait for the next Pump.
    done.swap(finished_);
  }
  for (auto& [fn, reply] : done) {
    // Caught for each reply, so one throwing listener does not keep the others from their answers.
    try {
      fn(reply);
    } catch (const std::exception& e) {
      Log::Exception(e);
    }
  }
}

// The common path of the service calls: `parse` turns a successful JSON body into T and may throw
// to reject it. It runs in Pump, not on the worker. Pass auth = false only for requests that work
// without a token, as sign-in does.
template <typename T, typename Parse>
std::shared_ptr<Call<T>> OnlineServices::Request(std::string method, std::string path, std::string body, Parse parse,
                                                 bool auth) {
  auto call = std::make_shared<Call<T>>();
  if (auth && !IsSignedIn()) {
    // Completed on the next frame, like every other answer.
    std::lock_guard g(mutex_);
    finished_.emplace_back([call](const Reply&) { call->Finish(false, T{}, "not signed in", 401, "unauthorized"); },
                           Reply{});
    return call;
  }
  Job job{std::move(method), std::move(path), std::move(body), auth, nullptr};
  job.done = [call, parse](const Reply& r) {
    if (!r.transportError.empty()) return call->Finish(false, T{}, r.transportError, 0);
    // An empty body counts as {}. Parsing without exceptions gives a discarded value for bad JSON,
    // so an error status is still reported as such; only a successful status goes on to reject it
    // as "not JSON".
    json j = r.body.empty() ? json::object() : json::parse(r.body, nullptr, false);
    if (r.status < 200 || r.status >= 300)
      return call->Finish(false, T{}, ErrorText(j, r.status), r.status, ErrorCodeOf(j));
    try {
      if (j.is_discarded()) throw std::runtime_error("not JSON");
      call->Finish(true, parse(j), {}, r.status);
    } catch (const std::exception& e) {
      call->Finish(false, T{}, std::string("malformed answer from the online services: ") + e.what(), r.status);
    }
  };
  Enqueue(std::move(job));
  return call;
}

// Reads the token file only while no token is in memory, so signing in again reuses the current
// one. With a missing or damaged file the token stays empty, and the service is asked for a new
// identity.
std::shared_ptr<Call<std::string>> OnlineServices::SignInAnonymously() {
  {
    std::lock_guard g(mutex_);
    if (token_.empty() && !config_.tokenFile.empty()) {
      std::string stored;
      switch (ReadTokenFile(config_.tokenFile, stored)) {
        case TokenFileState::Read: token_ = stored; break;
        case TokenFileState::Damaged:
          Log::Info("the stored sign-in token is damaged: signing in with a new one, which replaces it");
          break;
        case TokenFileState::Missing: break;
      }
    }
  }
  auto call = std::make_shared<Call<std::string>>();
  SignIn(call, false);
  return call;
}

// Makes one attempt; `call` is the caller's and finishes only with the final outcome. An empty
// token sends {}, a known one is sent in the body to be taken up again. `retried` limits the fresh
// start after a 401 to one, so a service that keeps refusing cannot cause a loop.
void OnlineServices::SignIn(const std::shared_ptr<Call<std::string>>& call, bool retried) {
  std::string token;
  {
    std::lock_guard g(mutex_);
    token = token_;
  }
  json body = token.empty() ? json::object() : json{{"token", token}};
  auto inner = Request<std::pair<std::string, std::string>>(
      "POST", "/v1/auth/anonymous", body.dump(),
      [](const json& j) { return std::make_pair(j.at("playerId").get<std::string>(), j.at("token").get<std::string>()); },
      false);
  // The raw pointer avoids a cycle (the call owns its own listeners); it is alive while it
  // raises Completed.
  inner->Completed.Add([this, inner = inner.get(), call, hadToken = !token.empty(), retried] {
    if (!inner->Ok()) {
      if (inner->StatusCode() == 401 && hadToken && !retried) {
        // A token the service does not take (another service's, or a damaged one) would
        // keep this device offline for good: start again with a new one.
        {
          std::lock_guard g(mutex_);
          token_.clear();
        }
        Log::Info("the service refused the stored sign-in token: signing in with a new one, which replaces it");
        return SignIn(call, true);
      }
      return call->Finish(false, {}, inner->Error(), inner->StatusCode(), inner->ErrorCode());
    }
    const auto& [id, newToken] = inner->Result();
    // Checked before it is kept, so a bad answer replaces neither the token in memory nor the
    // stored one.
    if (!IsWellFormedToken(newToken)) return call->Finish(false, {}, "malformed answer from the online services", 0);
    {
      std::lock_guard g(mutex_);
      token_ = newToken;
    }
    playerId_ = id;
    std::string error;
    if (!config_.tokenFile.empty()) {
      std::string stored;
      // The file is written only when its content differs. A failed write is logged but does not
      // fail the sign-in: the token in memory still serves this run.
      const bool same = ReadTokenFile(config_.tokenFile, stored) == TokenFileState::Read && stored == newToken;
      if (!same && !WriteTokenFile(config_.tokenFile, newToken, error))
        Log::Error("could not store the sign-in token in the data folder ({})", error);
      else if (!same && hadToken)
        Log::Info("a new sign-in token is stored in the data folder");
    }
    call->Finish(true, id, {}, inner->StatusCode());
  });
}

std::shared_ptr<Call<Lobby>> OnlineServices::CreateLobby(const std::string& name, int maxPlayers,
                                                         const CreateLobbyOptions& o) {
  json body = {{"name", name}, {"maxPlayers", maxPlayers}, {"isPrivate", o.isPrivate}, {"data", DataJson(o.data)}};
  return Request<Lobby>("POST", "/v1/lobbies", body.dump(), ParseLobby);
}

namespace {
// Allows 1 to 64 lowercase hex digits, so an id cannot carry a slash, a dot or a query mark into
// the request path.
bool SafeId(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}
}  // namespace

std::shared_ptr<Call<Lobby>> OnlineServices::JoinLobbyById(const std::string& id) {
  // Ids go into the path: anything but the service's own id characters is refused here.
  if (!SafeId(id)) return Request<Lobby>("POST", "/v1/lobbies/-/join", "", ParseLobby);
  return Request<Lobby>("POST", "/v1/lobbies/" + id + "/join", "", ParseLobby);
}

// The code travels in the JSON body, where dump() escapes it, so it needs no SafeId check.
std::shared_ptr<Call<Lobby>> OnlineServices::JoinLobbyByCode(const std::string& code) {
  return Request<Lobby>("POST", "/v1/lobbies/join-by-code", json{{"code", code}}.dump(), ParseLobby);
}

std::shared_ptr<Call<QueryResponse>> OnlineServices::QueryLobbies(const QueryLobbiesOptions& o) {
  // Picked by the number of the enum value: both lists must keep the order of their enums, and a
  // new enumerator needs its word here.
  static const char* fields[] = {"availableSlots", "name", "maxPlayers"};
  static const char* ops[] = {"gt", "ge", "lt", "le", "eq", "ne", "contains"};
  json filters = json::array();
  for (auto& f : o.filters)
    filters.push_back({{"field", fields[static_cast<int>(f.field)]}, {"op", ops[static_cast<int>(f.op)]}, {"value", f.value}});
  json body = {{"filters", filters}};
  // Count and continuation token are left out unless set. To get the next page, the caller passes
  // back the token of the previous response.
  if (o.count > 0) body["count"] = o.count;
  if (!o.continuationToken.empty()) body["continuationToken"] = o.continuationToken;
  return Request<QueryResponse>("POST", "/v1/lobbies/query", body.dump(), [](const json& j) {
    QueryResponse r;
    for (auto& l : j.at("results")) r.results.push_back(ParseLobby(l));
    r.continuationToken = j.value("continuationToken", std::string());
    return r;
  });
}

std::shared_ptr<Call<Lobby>> OnlineServices::SendHeartbeatPing(const std::string& id) {
  // An answer without a body (an older service) keeps the lobby listed all the same.
  return Request<Lobby>("POST", "/v1/lobbies/" + (SafeId(id) ? id : "-") + "/heartbeat", "",
                        [](const json& j) { return j.empty() ? Lobby{} : ParseLobby(j); });
}

// The answer's content is ignored: an empty body will do, though one that is not JSON still fails
// the Call.
std::shared_ptr<Call<Empty>> OnlineServices::DeleteLobby(const std::string& id) {
  return Request<Empty>("DELETE", "/v1/lobbies/" + (SafeId(id) ? id : "-"), "", [](const json&) { return Empty{}; });
}

// An id that fails SafeId is replaced by "-" in the path, so the Call still completes through the
// usual reply.
std::shared_ptr<Call<Empty>> OnlineServices::RemovePlayer(const std::string& lobbyId, const std::string& playerId) {
  const std::string path = "/v1/lobbies/" + (SafeId(lobbyId) ? lobbyId : "-") + "/players/" + (SafeId(playerId) ? playerId : "-");
  return Request<Empty>("DELETE", path, "", [](const json&) { return Empty{}; });
}

std::shared_ptr<Call<std::vector<std::string>>> OnlineServices::GetJoinedLobbies() {
  return Request<std::vector<std::string>>("GET", "/v1/players/me/lobbies", "",
                                           [](const json& j) { return j.at("lobbies").get<std::vector<std::string>>(); });
}

// The result carries the relay's address and the decoded key. JoinAllocation returns the same
// shape through ParseAllocation, so host and joining players are handled alike.
std::shared_ptr<Call<Allocation>> OnlineServices::CreateAllocation(int maxConnections) {
  return Request<Allocation>("POST", "/v1/relay/allocations", json{{"maxConnections", maxConnections}}.dump(), ParseAllocation);
}

std::shared_ptr<Call<std::string>> OnlineServices::GetJoinCode(std::uint32_t allocationId) {
  return Request<std::string>("POST", "/v1/relay/allocations/" + std::to_string(allocationId) + "/join-code", "",
                              [](const json& j) { return j.at("joinCode").get<std::string>(); });
}

std::shared_ptr<Call<Allocation>> OnlineServices::JoinAllocation(const std::string& joinCode) {
  return Request<Allocation>("POST", "/v1/relay/join", json{{"joinCode", joinCode}}.dump(), ParseAllocation);
}

// Connection number and player id are required; a missing "bound" reads as false. One malformed
// entry fails the whole list.
std::shared_ptr<Call<std::vector<RelayConnectionInfo>>> OnlineServices::GetAllocationConnections(std::uint32_t id) {
  return Request<std::vector<RelayConnectionInfo>>(
      "GET", "/v1/relay/allocations/" + std::to_string(id) + "/connections", "", [](const json& j) {
        std::vector<RelayConnectionInfo> out;
        for (auto& c : j.at("connections"))
          out.push_back({c.at("connection").get<std::uint16_t>(), c.at("playerId").get<std::string>(),
                         c.value("bound", false)});
        return out;
      });
}

}  // namespace eng::services
