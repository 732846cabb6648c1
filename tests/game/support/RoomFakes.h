#pragma once
// In-memory stand-ins for the online services and the room transports, for tests of rooms
// and menus with several runtimes in one process:
//  - FakeLobbyBackend: one lobby and relay service shared by every runtime of a test, with
//    roomd's rules (host-only heartbeat and delete, member-only data, private lobbies kept
//    out of queries, codes matched without regard to case, newest first, continuation
//    tokens), a record of every heartbeat and failures that a test can force.
//  - FakeRoomServices: one player's client of it; a subsystem, so calls complete in the
//    runtime's next BeginFrame as the real client's do.
//  - MemoryRoomTransports: the rooms' transports over one MemoryNetwork; a relay
//    allocation is a port of that network.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Runtime.h"
#include "engine/net/transport/MemoryNetwork.h"
#include "game/Online/RoomServices.h"
#include "game/Online/RoomTransports.h"

namespace game::testing {

class FakeLobbyBackend {
 public:
  struct StoredLobby {
    eng::services::Lobby lobby;  // full view (member data included)
    std::uint64_t order = 0;     // creation order (newest first = highest)
  };
  struct Heartbeat {
    std::string lobbyId;
    std::string player;
    double realTime = 0;  // the caller's runtime real time
  };
  struct AllocationEntry {
    std::uint32_t id = 0;
    eng::LinkAddress port = 0;
    int maxConnections = 0;
    int joined = 0;
    std::string code;
    bool open = true;
    std::map<std::uint16_t, std::string> players;  // connection -> who joined with it
  };

  std::size_t defaultPageSize = 20;
  // Forced failures: the next call of that kind fails with this text (then the entry is
  // cleared). Keys: "CreateAllocation", "GetJoinCode", "CreateLobby", "JoinLobbyById",
  // "JoinLobbyByCode", "JoinAllocation", "QueryLobbies", "GetJoinedLobbies", "SignIn",
  // "SendHeartbeatPing".
  std::map<std::string, std::string> failNext;
  // The HTTP status of a forced failure of that kind (default 500; 0: no answer), and its
  // error name.
  std::map<std::string, int> failStatus;
  std::map<std::string, std::string> failCode;
  // roomd is down: every call fails as the real client's do without an answer (status 0),
  // signing in included.
  bool unreachable = false;
  // Every call made, by kind, in order (a test counts queries with it).
  std::vector<std::string> calls;
  std::vector<Heartbeat> heartbeats;
  std::vector<std::string> joinCodes;  // every code a join by code was asked with

  std::map<std::string, StoredLobby> lobbies;
  std::vector<AllocationEntry> allocations;

  // ---- what the services do ----
  struct Outcome {
    int status = 200;
    std::string error;
    bool Ok() const { return status == 200; }
  };
  Outcome Create(const std::string& player, const std::string& name, int maxPlayers,
                 const eng::services::CreateLobbyOptions& options, eng::services::Lobby& out);
  Outcome JoinById(const std::string& player, const std::string& id, eng::services::Lobby& out);
  Outcome JoinByCode(const std::string& player, const std::string& code, eng::services::Lobby& out);
  Outcome Query(const std::string& player, const eng::services::QueryLobbiesOptions& options,
                eng::services::QueryResponse& out);
  Outcome Beat(const std::string& player, const std::string& id, double realTime, eng::services::Lobby& out);
  Outcome Delete(const std::string& player, const std::string& id);
  Outcome Remove(const std::string& player, const std::string& id, const std::string& who);
  std::vector<std::string> Joined(const std::string& player) const;
  Outcome Allocate(int maxConnections, eng::services::Allocation& out);
  Outcome JoinCode(std::uint32_t id, std::string& out);
  Outcome JoinAllocation(const std::string& player, const std::string& code, eng::services::Allocation& out);
  Outcome Connections(std::uint32_t id, std::vector<eng::services::RelayConnectionInfo>& out) const;

  // ---- test helpers ----
  // Ends an allocation as the relay does when its host goes away.
  void CloseAllocation(std::uint32_t id);
  const StoredLobby* Find(const std::string& id) const;
  int HeartbeatsFor(const std::string& lobbyId) const;
  // Takes a forced failure of this kind, if one is set.
  std::optional<std::string> TakeFailure(const std::string& kind);

  // The first port handed to allocations (their relay "address" on the memory network).
  eng::LinkAddress firstRelayPort = 30000;

 private:
  eng::services::Lobby ViewFor(const eng::services::Lobby& l, const std::string& player) const;
  std::uint64_t nextOrder_ = 1;
  std::uint32_t nextAllocation_ = 1;
};

class FakeRoomServices final : public RoomServices, public eng::Subsystem {
 public:
  FakeRoomServices(FakeLobbyBackend& backend, std::string playerId, bool signedIn = true)
      : backend_(backend), playerId_(std::move(playerId)), signedIn_(signedIn) {}

  // A shared pointer that does not own it (the runtime owns the subsystem).
  std::shared_ptr<RoomServices> Handle() { return std::shared_ptr<RoomServices>(this, [](RoomServices*) {}); }
  void SetSignedIn(bool on) { signedIn_ = on; }

  bool IsSignedIn() const override { return signedIn_; }
  std::string PlayerId() const override { return playerId_; }
  // Fails while the backend is unreachable or a "SignIn" failure is forced; else signs in.
  ServiceCall<std::string> SignInAnonymously() override;

  ServiceCall<eng::services::Lobby> CreateLobby(const std::string& name, int maxPlayers,
                                                const eng::services::CreateLobbyOptions& options) override;
  ServiceCall<eng::services::Lobby> JoinLobbyById(const std::string& lobbyId) override;
  ServiceCall<eng::services::Lobby> JoinLobbyByCode(const std::string& code) override;
  ServiceCall<eng::services::QueryResponse> QueryLobbies(const eng::services::QueryLobbiesOptions& options) override;
  ServiceCall<eng::services::Lobby> SendHeartbeatPing(const std::string& lobbyId) override;
  ServiceCall<eng::services::Empty> DeleteLobby(const std::string& lobbyId) override;
  ServiceCall<eng::services::Empty> RemovePlayer(const std::string& lobbyId, const std::string& playerId) override;
  ServiceCall<std::vector<std::string>> GetJoinedLobbies() override;
  ServiceCall<eng::services::Allocation> CreateAllocation(int maxConnections) override;
  ServiceCall<std::string> GetJoinCode(std::uint32_t allocationId) override;
  ServiceCall<eng::services::Allocation> JoinAllocation(const std::string& joinCode) override;
  ServiceCall<std::vector<eng::services::RelayConnectionInfo>> GetAllocationConnections(
      std::uint32_t allocationId) override;

  // Completes the calls made so far (in order) at the start of the next frame.
  void BeginFrame() override;
  // A program about to exit: the calls made so far reach the backend now (unless held).
  bool FinishPendingCalls(double seconds) override;
  // Holds every call unanswered until released (a request still running).
  bool hold = false;
  std::size_t Pending() const { return pending_.size(); }

 private:
  template <typename T, typename Fn>
  ServiceCall<T> Make(const std::string& kind, Fn fn);

  FakeLobbyBackend& backend_;
  std::string playerId_;
  bool signedIn_;
  std::deque<std::function<void()>> pending_;
};

class MemoryRoomTransports final : public RoomTransports {
 public:
  explicit MemoryRoomTransports(eng::MemoryNetwork& network) : network_(network) {}

  std::unique_ptr<eng::Transport> LocalHost(const std::string& address, std::uint16_t port) override;
  std::unique_ptr<eng::Transport> Relay(const eng::services::RelayServerData& data, bool isHost) override;
  // Recorded as "release"; the allocation ends on the backend when one is given.
  void ReleaseRelay(const eng::services::RelayServerData& hostData) override;
  FakeLobbyBackend* backend = nullptr;
  // The relay connection of a client that came in over one of these fake relays.
  std::optional<std::uint16_t> RelayConnectionOf(const eng::Transport& transport, eng::ClientId peer) const override;

  struct Made {
    std::string kind;  // "local" or "relay"
    std::string address;
    int port = 0;
    bool isHost = false;
    std::string connectionType;
  };
  std::vector<Made> made;

 private:
  eng::MemoryNetwork& network_;
};

}  // namespace game::testing
