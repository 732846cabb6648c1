/*
 * Plays the online lobby and relay services, and the network under them, in memory. Each
 * FakeRoomServices call is queued and answered in a later BeginFrame(), which checks the planned
 * failures and then asks FakeLobbyBackend, the keeper of lobbies and allocations. An allocation's
 * port travels in the relay data to MemoryRoomTransports, which builds memory transports on that
 * port for host and clients. A table from client port to relay connection lets the host's side
 * tell which connection a peer came through.
 */
#include "tests/game/support/RoomFakes.h"

#include <algorithm>
#include <cctype>

#include "engine/net/transport/MemoryTransport.h"

namespace game::testing {

using eng::services::Allocation;
using eng::services::DataVisibility;
using eng::services::Empty;
using eng::services::Lobby;
using eng::services::QueryFilter;
using eng::services::QueryResponse;

namespace {
std::string Upper(std::string s) {
  // toupper is undefined for negative values, which a plain char can hold, hence the unsigned
  // cast.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
bool HasMember(const Lobby& l, const std::string& player) {
  return std::any_of(l.players.begin(), l.players.end(), [&](auto& p) { return p.id == player; });
}
// Must follow each change to `players`, since the joins and Query() go by the stored number: 4
// places with 1 player leave 3.
void Recount(Lobby& l) { l.availableSlots = l.maxPlayers - static_cast<int>(l.players.size()); }
}  // namespace

std::optional<std::string> FakeLobbyBackend::TakeFailure(const std::string& kind) {
  // A planned failure is used up by the call that takes it, so the next call of that kind goes
  // through.
  auto it = failNext.find(kind);
  if (it == failNext.end()) return std::nullopt;
  std::string text = it->second;
  failNext.erase(it);
  return text;
}

// What `player` may see of a lobby. Members get it whole; others get a copy without member-only
// data, lobby code and player ids. The player entries themselves stay, so their number can still
// be read.
Lobby FakeLobbyBackend::ViewFor(const Lobby& l, const std::string& player) const {
  if (HasMember(l, player)) return l;
  Lobby v = l;
  // erase returns the next element, so the loop moves on in its body; stepping from an erased
  // element would be invalid.
  for (auto it = v.data.begin(); it != v.data.end();)
    it = it->second.visibility == DataVisibility::Member ? v.data.erase(it) : std::next(it);
  v.lobbyCode.clear();
  for (auto& p : v.players) p.id.clear();
  return v;
}

FakeLobbyBackend::Outcome FakeLobbyBackend::Create(const std::string& player, const std::string& name, int maxPlayers,
                                                   const eng::services::CreateLobbyOptions& options, Lobby& out) {
  // The checks come before an order number is taken, so a refused lobby uses none up.
  if (name.empty()) return {400, "the lobby needs a name"};
  if (maxPlayers < 1 || maxPlayers > 100) return {400, "maxPlayers must be 1..100"};
  StoredLobby s;
  // One number gives the id, the code and the age that Query() sorts by: order 3 becomes "lobby-3"
  // with code "CODE3".
  s.order = nextOrder_++;
  s.lobby.id = "lobby-" + std::to_string(s.order);
  s.lobby.lobbyCode = "CODE" + std::to_string(s.order);
  s.lobby.name = name;
  s.lobby.hostId = player;
  s.lobby.maxPlayers = maxPlayers;
  s.lobby.isPrivate = options.isPrivate;
  s.lobby.data = options.data;
  // The creator is host and first player, so a lobby for 4 starts with 3 free slots.
  s.lobby.players.push_back({player});
  Recount(s.lobby);
  out = s.lobby;
  lobbies[s.lobby.id] = s;
  return {};
}

FakeLobbyBackend::Outcome FakeLobbyBackend::JoinById(const std::string& player, const std::string& id, Lobby& out) {
  auto it = lobbies.find(id);
  // A private lobby looks missing to anyone not in it, with the same 404 as an unknown id.
  if (it == lobbies.end() || (it->second.lobby.isPrivate && !HasMember(it->second.lobby, player)))
    return {404, "lobby not found"};
  Lobby& l = it->second.lobby;
  // Joining again succeeds without a second entry, even when the lobby is full.
  if (!HasMember(l, player)) {
    if (l.availableSlots <= 0) return {409, "the lobby is full"};
    l.players.push_back({player});
    Recount(l);
  }
  out = l;
  return {};
}

FakeLobbyBackend::Outcome FakeLobbyBackend::JoinByCode(const std::string& player, const std::string& code, Lobby& out) {
  // Noted as typed and before the lookup, so codes that match nothing are recorded too.
  joinCodes.push_back(code);
  for (auto& [id, s] : lobbies)
    if (Upper(s.lobby.lobbyCode) == Upper(code)) {
      Lobby& l = s.lobby;
      if (!HasMember(l, player)) {
        if (l.availableSlots <= 0) return {409, "the lobby is full"};
        l.players.push_back({player});
        Recount(l);
      }
      out = l;
      return {};
    }
  return {404, "lobby not found"};
}

// Lists public lobbies newest first, a page at a time; the token is the order number of the last
// lobby shown. With orders 5 to 1 and a count of 2, the first page holds 5 and 4 with token "4",
// the next 3 and 2 with token "2", and the last holds 1 with no token.
FakeLobbyBackend::Outcome FakeLobbyBackend::Query(const std::string& player,
                                                  const eng::services::QueryLobbiesOptions& options,
                                                  QueryResponse& out) {
  std::vector<const StoredLobby*> all;
  for (auto& [id, s] : lobbies)
    if (!s.lobby.isPrivate) all.push_back(&s);
  std::sort(all.begin(), all.end(), [](auto* a, auto* b) { return a->order > b->order; });
  // Without a token the limit is the largest number, so the list starts at the newest lobby.
  std::uint64_t before = UINT64_MAX;
  if (!options.continuationToken.empty()) before = std::stoull(options.continuationToken);
  const std::size_t count = options.count > 0 ? static_cast<std::size_t>(options.count) : defaultPageSize;
  // Clears what the caller passed in, so an old token can't survive into the last page.
  out = {};
  std::uint64_t last = 0;
  bool more = false;
  for (auto* s : all) {
    if (s->order >= before) continue;
    bool ok = true;
    for (const QueryFilter& f : options.filters) {
      if (f.field == QueryFilter::Field::Name) {
        // An operator the fake doesn't know is refused, so a test can't pass on a filter that was
        // silently ignored. A lobby must meet all the filters, and names are compared with case.
        if (f.op != QueryFilter::Op::CONTAINS) return {400, "only contains is faked for names"};
        ok = ok && s->lobby.name.find(f.value) != std::string::npos;
      } else if (f.field == QueryFilter::Field::AvailableSlots) {
        if (f.op != QueryFilter::Op::GT) return {400, "only greater-than is faked for slots"};
        ok = ok && s->lobby.availableSlots > std::stoi(f.value);
      }
    }
    if (!ok) continue;
    // Looked at only once a further lobby has passed the filters, so `more` means there is
    // something to fetch: a last page that is exactly full gets no token.
    if (out.results.size() == count) {
      more = true;
      break;
    }
    out.results.push_back(ViewFor(s->lobby, player));
    last = s->order;
  }
  if (more) out.continuationToken = std::to_string(last);
  return {};
}

FakeLobbyBackend::Outcome FakeLobbyBackend::Beat(const std::string& player, const std::string& id, double realTime,
                                                 Lobby& out) {
  auto it = lobbies.find(id);
  if (it == lobbies.end()) return {404, "lobby not found"};
  // Only accepted pings get into `heartbeats`; one from a player who isn't the host leaves no
  // trace there.
  if (it->second.lobby.hostId != player) return {403, "only the host may send heartbeats"};
  heartbeats.push_back({id, player, realTime});
  out = it->second.lobby;
  return {};
}

FakeLobbyBackend::Outcome FakeLobbyBackend::Delete(const std::string& player, const std::string& id) {
  auto it = lobbies.find(id);
  if (it == lobbies.end()) return {404, "lobby not found"};
  if (it->second.lobby.hostId != player) return {403, "only the host may delete the lobby"};
  lobbies.erase(it);
  return {};
}

FakeLobbyBackend::Outcome FakeLobbyBackend::Remove(const std::string& player, const std::string& id,
                                                   const std::string& who) {
  auto it = lobbies.find(id);
  if (it == lobbies.end()) return {404, "lobby not found"};
  Lobby& l = it->second.lobby;
  // Players may take themselves out; taking out somebody else needs the host.
  if (player != who && player != l.hostId) return {403, "only the host may remove other players"};
  if (!HasMember(l, who)) return {404, "player is not in the lobby"};
  // A lobby doesn't outlive its host's leaving: it is erased with everyone in it, and no new host
  // is chosen.
  if (who == l.hostId) {
    lobbies.erase(it);
    return {};
  }
  std::erase_if(l.players, [&](auto& p) { return p.id == who; });
  Recount(l);
  return {};
}

std::vector<std::string> FakeLobbyBackend::Joined(const std::string& player) const {
  std::vector<std::string> ids;
  for (auto& [id, s] : lobbies)
    if (HasMember(s.lobby, player)) ids.push_back(id);
  return ids;
}

FakeLobbyBackend::Outcome FakeLobbyBackend::Allocate(int maxConnections, Allocation& out) {
  if (maxConnections < 1) return {400, "an allocation needs at least one connection"};
  AllocationEntry a;
  a.id = nextAllocation_++;
  // Each allocation has its own port on the memory network, which keeps rooms apart: id 2 gets
  // firstRelayPort + 2 and the code "relay2".
  a.port = static_cast<eng::LinkAddress>(firstRelayPort + a.id);
  a.maxConnections = maxConnections;
  a.code = "relay" + std::to_string(a.id);
  allocations.push_back(a);
  out.allocationId = a.id;
  out.serverData.host = "memory";
  out.serverData.port = static_cast<int>(a.port);
  out.serverData.allocationId = a.id;
  // Connection 0 is the host's; JoinAllocation() numbers the clients from 1.
  out.serverData.connection = 0;
  out.serverData.connectionType = "udp";  // the game must ask for "dtls" itself
  return {};
}

FakeLobbyBackend::Outcome FakeLobbyBackend::JoinCode(std::uint32_t id, std::string& out) {
  for (auto& a : allocations)
    if (a.id == id && a.open) {
      out = a.code;
      return {};
    }
  return {404, "allocation not found"};
}

FakeLobbyBackend::Outcome FakeLobbyBackend::JoinAllocation(const std::string& player, const std::string& code,
                                                           Allocation& out) {
  for (auto& a : allocations)
    if (a.code == code && a.open) {
      // `joined` is both the count and the last number given out, and nothing here lowers it. With
      // maxConnections 2 the clients get 1 and 2 and a third is refused; the host doesn't count
      // towards the limit.
      if (a.joined >= a.maxConnections) return {409, "the allocation is full"};
      ++a.joined;
      a.players[static_cast<std::uint16_t>(a.joined)] = player;
      out.allocationId = a.id;
      out.serverData.host = "memory";
      out.serverData.port = static_cast<int>(a.port);
      out.serverData.allocationId = a.id;
      out.serverData.connection = static_cast<std::uint16_t>(a.joined);
      out.serverData.connectionType = "udp";
      return {};
    }
  return {404, "join code not found"};
}

FakeLobbyBackend::Outcome FakeLobbyBackend::Connections(std::uint32_t id,
                                                        std::vector<eng::services::RelayConnectionInfo>& out) const {
  for (auto& a : allocations)
    if (a.id == id && a.open) {
      out.clear();
      // Lists each client that ever joined, always with true, since no step here takes a player
      // out of an allocation.
      for (auto& [conn, player] : a.players) out.push_back({conn, player, true});
      return {};
    }
  return {404, "allocation not found"};
}

void FakeLobbyBackend::CloseAllocation(std::uint32_t id) {
  // The entry stays in the list, only closed: its code, joins and connections answer 404 from now
  // on, while a test can still look at it.
  for (auto& a : allocations)
    if (a.id == id) a.open = false;
}

// Null for an unknown id. The pointer leads into the stored lobbies, so don't keep it past the
// lobby's removal.
const FakeLobbyBackend::StoredLobby* FakeLobbyBackend::Find(const std::string& id) const {
  auto it = lobbies.find(id);
  return it == lobbies.end() ? nullptr : &it->second;
}

int FakeLobbyBackend::HeartbeatsFor(const std::string& lobbyId) const {
  return static_cast<int>(
      std::count_if(heartbeats.begin(), heartbeats.end(), [&](auto& h) { return h.lobbyId == lobbyId; }));
}

// ---- FakeRoomServices --------------------------------------------------------------------

template <typename T, typename Fn>
ServiceCall<T> FakeRoomServices::Make(const std::string& kind, Fn fn) {
  // Shared by the caller and the queued answer, so the call lives on until it is finished even if
  // the caller drops it.
  auto call = std::make_shared<eng::services::Call<T>>();
  // Logged when asked, so calls that are held back or fail later are in the list too.
  backend_.calls.push_back(kind);
  // Like the real client: the service is reached when the call is answered, not before.
  pending_.push_back([this, call, kind, fn] {
    // The order matters: while the service is unreachable or the player isn't signed in, a planned
    // failure is not used up and waits for the first call that gets past both.
    if (backend_.unreachable) {
      call->Finish(false, T{}, "could not reach the online services (Connection)", 0);
      return;
    }
    if (!signedIn_) {
      call->Finish(false, T{}, "not signed in", 401);
      return;
    }
    if (auto failure = backend_.TakeFailure(kind)) {
      // Without an entry the failure is a 500 with an empty code. Both entries stay after use,
      // unlike the failure itself, so they also shape later failures of this kind.
      auto status = backend_.failStatus.find(kind);
      auto code = backend_.failCode.find(kind);
      call->Finish(false, T{}, *failure, status == backend_.failStatus.end() ? 500 : status->second,
                   code == backend_.failCode.end() ? std::string() : code->second);
      return;
    }
    T result{};
    FakeLobbyBackend::Outcome o = fn(result);
    call->Finish(o.Ok(), std::move(result), o.error, o.status);
  });
  return call;
}

// Doesn't go through Make(), which would refuse it with "not signed in".
ServiceCall<std::string> FakeRoomServices::SignInAnonymously() {
  auto call = std::make_shared<eng::services::Call<std::string>>();
  backend_.calls.push_back("SignIn");
  pending_.push_back([this, call] {
    if (backend_.unreachable) {
      call->Finish(false, {}, "could not reach the online services (Connection)", 0);
      return;
    }
    if (auto failure = backend_.TakeFailure("SignIn")) {
      call->Finish(false, {}, *failure, 500);
      return;
    }
    // Set when the answer is given. Answers run in the order of asking, so a call queued right
    // behind the sign-in already counts as signed in.
    signedIn_ = true;
    call->Finish(true, playerId_, {}, 200);
  });
  return call;
}

void FakeRoomServices::BeginFrame() {
  // While held, calls pile up in order and none is answered.
  if (hold) return;
  std::deque<std::function<void()>> now;
  // An answer may start new calls. They land in the emptied queue and wait for the next frame, and
  // the loop below runs over a list that no longer changes.
  now.swap(pending_);
  for (auto& f : now) f();
}

// Makes a single pass and doesn't use the time limit. False means calls are left: they are held,
// or the answers asked for more.
bool FakeRoomServices::FinishPendingCalls(double) {
  BeginFrame();
  return pending_.empty();
}

ServiceCall<Lobby> FakeRoomServices::CreateLobby(const std::string& name, int maxPlayers,
                                                 const eng::services::CreateLobbyOptions& options) {
  // The arguments are copied into the lambda because it runs in a later frame, when the caller's
  // references may be gone. The calls below do the same.
  return Make<Lobby>("CreateLobby",
                     [=, this](Lobby& out) { return backend_.Create(playerId_, name, maxPlayers, options, out); });
}
ServiceCall<Lobby> FakeRoomServices::JoinLobbyById(const std::string& lobbyId) {
  return Make<Lobby>("JoinLobbyById", [=, this](Lobby& out) { return backend_.JoinById(playerId_, lobbyId, out); });
}
ServiceCall<Lobby> FakeRoomServices::JoinLobbyByCode(const std::string& code) {
  return Make<Lobby>("JoinLobbyByCode", [=, this](Lobby& out) { return backend_.JoinByCode(playerId_, code, out); });
}
ServiceCall<QueryResponse> FakeRoomServices::QueryLobbies(const eng::services::QueryLobbiesOptions& options) {
  return Make<QueryResponse>("QueryLobbies",
                             [=, this](QueryResponse& out) { return backend_.Query(playerId_, options, out); });
}
ServiceCall<Lobby> FakeRoomServices::SendHeartbeatPing(const std::string& lobbyId) {
  // The time is the caller's, taken when the ping is sent.
  const double now = eng::Runtime::CurrentOrNull() ? eng::Runtime::Current().Time().RealTime() : 0.0;
  return Make<Lobby>("SendHeartbeatPing", [=, this](Lobby& out) { return backend_.Beat(playerId_, lobbyId, now, out); });
}
ServiceCall<Empty> FakeRoomServices::DeleteLobby(const std::string& lobbyId) {
  return Make<Empty>("DeleteLobby", [=, this](Empty&) { return backend_.Delete(playerId_, lobbyId); });
}
ServiceCall<Empty> FakeRoomServices::RemovePlayer(const std::string& lobbyId, const std::string& who) {
  return Make<Empty>("RemovePlayer", [=, this](Empty&) { return backend_.Remove(playerId_, lobbyId, who); });
}
ServiceCall<std::vector<std::string>> FakeRoomServices::GetJoinedLobbies() {
  // Joined() can't fail and returns its list, so an empty Outcome is added to report success.
  return Make<std::vector<std::string>>("GetJoinedLobbies", [this](std::vector<std::string>& out) {
    out = backend_.Joined(playerId_);
    return FakeLobbyBackend::Outcome{};
  });
}
ServiceCall<Allocation> FakeRoomServices::CreateAllocation(int maxConnections) {
  return Make<Allocation>("CreateAllocation",
                          [=, this](Allocation& out) { return backend_.Allocate(maxConnections, out); });
}
ServiceCall<std::string> FakeRoomServices::GetJoinCode(std::uint32_t allocationId) {
  return Make<std::string>("GetJoinCode", [=, this](std::string& out) { return backend_.JoinCode(allocationId, out); });
}
ServiceCall<Allocation> FakeRoomServices::JoinAllocation(const std::string& joinCode) {
  return Make<Allocation>("JoinAllocation",
                          [=, this](Allocation& out) { return backend_.JoinAllocation(playerId_, joinCode, out); });
}
ServiceCall<std::vector<eng::services::RelayConnectionInfo>> FakeRoomServices::GetAllocationConnections(
    std::uint32_t allocationId) {
  return Make<std::vector<eng::services::RelayConnectionInfo>>(
      "GetAllocationConnections",
      [=, this](std::vector<eng::services::RelayConnectionInfo>& out) { return backend_.Connections(allocationId, out); });
}

// ---- MemoryRoomTransports ----------------------------------------------------------------

std::unique_ptr<eng::Transport> MemoryRoomTransports::LocalHost(const std::string& address, std::uint16_t port) {
  // Each request is noted in `made` with its address, port and host flag, so tests can check what
  // the game asked for.
  made.push_back({"local", address, port, true, ""});
  eng::MemoryTransportConfig config;
  config.port = port;
  return std::make_unique<eng::MemoryTransport>(network_, config);
}

namespace {
// Which relay connection each fake relay client's memory port stands for, per network (the
// host's side only sees the port a client sends from).
std::map<std::pair<const eng::MemoryNetwork*, eng::LinkAddress>, std::uint16_t>& RelayPorts() {
  // One table for the whole process. The network is part of the key because two networks may use
  // the same port number.
  static std::map<std::pair<const eng::MemoryNetwork*, eng::LinkAddress>, std::uint16_t> ports;
  return ports;
}

// A memory client that keeps its row in RelayPorts() for as long as it is started, which is how
// RelayConnectionOf() can place it.
class FakeRelayClient final : public eng::MemoryTransport {
 public:
  FakeRelayClient(eng::MemoryNetwork& network, const eng::MemoryTransportConfig& config, std::uint16_t connection)
      : MemoryTransport(network, config), network_(network), connection_(connection) {}
  // A row left behind would give this client's connection to whoever gets the same port next.
  ~FakeRelayClient() override { Forget(); }
  bool StartClient() override {
    // Drops the row of an earlier start first, since a new start may come with a different port.
    Forget();
    const bool ok = MemoryTransport::StartClient();
    port_ = LocalPort();
    // Entered only after a successful start with a real port; 0 stands for "no row", as in
    // Forget().
    if (ok && port_ != 0) RelayPorts()[{&network_, port_}] = connection_;
    return ok;
  }
  void Shutdown() override {
    Forget();
    MemoryTransport::Shutdown();
  }

 private:
  void Forget() {
    if (port_ != 0) RelayPorts().erase({&network_, port_});
    // Makes a second call do nothing, as when Shutdown() is followed by the destructor.
    port_ = 0;
  }
  eng::MemoryNetwork& network_;
  std::uint16_t connection_;
  eng::LinkAddress port_ = 0;
};
}  // namespace

std::unique_ptr<eng::Transport> MemoryRoomTransports::Relay(const eng::services::RelayServerData& data, bool isHost) {
  made.push_back({"relay", data.host, data.port, isHost, data.connectionType});
  eng::MemoryTransportConfig config;
  config.port = static_cast<eng::LinkAddress>(data.port);
  // Only clients need the table: the host looks up its peers' ports and is never looked up itself.
  if (!isHost) return std::make_unique<FakeRelayClient>(network_, config, data.connection);
  return std::make_unique<eng::MemoryTransport>(network_, config);
}

// Goes from the peer to its address and from there to the relay connection. Gives nothing when the
// transport has no datagram addresses, the peer's address isn't known, or the address isn't a
// started relay client's, as with a client of LocalHost().
std::optional<std::uint16_t> MemoryRoomTransports::RelayConnectionOf(const eng::Transport& transport,
                                                                     eng::ClientId peer) const {
  const auto* datagrams = dynamic_cast<const eng::DatagramTransport*>(&transport);
  const auto address = datagrams ? datagrams->PeerAddress(peer) : std::nullopt;
  if (!address) return std::nullopt;
  auto it = RelayPorts().find({&network_, *address});
  if (it == RelayPorts().end()) return std::nullopt;
  return it->second;
}

void MemoryRoomTransports::ReleaseRelay(const eng::services::RelayServerData& hostData) {
  made.push_back({"release", hostData.host, hostData.port, true, hostData.connectionType});
  // Closing stops new joins by code; transports already made are left as they are. Without a
  // backend the release is only noted.
  if (backend) backend->CloseAllocation(hostData.allocationId);
}

}  // namespace game::testing
