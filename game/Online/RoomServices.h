#pragma once
// What rooms and the room browser ask of the online services: sign-in state, the lobby
// calls and the relay calls. The game runs it over the engine's services client (roomd);
// tests put an in-memory service in its place where a failure must be forced.
#include <memory>
#include <string>
#include <vector>

#include "engine/services/OnlineServices.h"

namespace game {

template <typename T>
using ServiceCall = std::shared_ptr<eng::services::Call<T>>;

class RoomServices {
 public:
  virtual ~RoomServices() = default;

  virtual bool IsSignedIn() const = 0;
  virtual std::string PlayerId() const = 0;
  // Signs in (again): a service that was down at start is tried anew when the player asks
  // for something online. The player id when it succeeds.
  virtual ServiceCall<std::string> SignInAnonymously() = 0;

  virtual ServiceCall<eng::services::Lobby> CreateLobby(const std::string& name, int maxPlayers,
                                                        const eng::services::CreateLobbyOptions& options) = 0;
  virtual ServiceCall<eng::services::Lobby> JoinLobbyById(const std::string& lobbyId) = 0;
  virtual ServiceCall<eng::services::Lobby> JoinLobbyByCode(const std::string& code) = 0;
  virtual ServiceCall<eng::services::QueryResponse> QueryLobbies(const eng::services::QueryLobbiesOptions& options) = 0;
  // The answer is the lobby as its host sees it (its members).
  virtual ServiceCall<eng::services::Lobby> SendHeartbeatPing(const std::string& lobbyId) = 0;
  virtual ServiceCall<eng::services::Empty> DeleteLobby(const std::string& lobbyId) = 0;
  virtual ServiceCall<eng::services::Empty> RemovePlayer(const std::string& lobbyId, const std::string& playerId) = 0;
  virtual ServiceCall<std::vector<std::string>> GetJoinedLobbies() = 0;

  virtual ServiceCall<eng::services::Allocation> CreateAllocation(int maxConnections) = 0;
  virtual ServiceCall<std::string> GetJoinCode(std::uint32_t allocationId) = 0;
  virtual ServiceCall<eng::services::Allocation> JoinAllocation(const std::string& joinCode) = 0;
  // Host only: who holds each client connection of the allocation.
  virtual ServiceCall<std::vector<eng::services::RelayConnectionInfo>> GetAllocationConnections(
      std::uint32_t allocationId) = 0;

  // For a program about to exit: lets the calls already made reach the service, waiting at
  // most `seconds`; true when nothing was left unsent.
  virtual bool FinishPendingCalls(double seconds) { return true; }
};

// The rooms' services over the engine's client of roomd (the runtime's OnlineServices).
class OnlineRoomServices final : public RoomServices {
 public:
  explicit OnlineRoomServices(eng::services::OnlineServices& services) : services_(services) {}

  bool IsSignedIn() const override { return services_.IsSignedIn(); }
  std::string PlayerId() const override { return services_.PlayerId(); }
  ServiceCall<std::string> SignInAnonymously() override { return services_.SignInAnonymously(); }

  ServiceCall<eng::services::Lobby> CreateLobby(const std::string& name, int maxPlayers,
                                                const eng::services::CreateLobbyOptions& options) override {
    return services_.CreateLobby(name, maxPlayers, options);
  }
  ServiceCall<eng::services::Lobby> JoinLobbyById(const std::string& lobbyId) override {
    return services_.JoinLobbyById(lobbyId);
  }
  ServiceCall<eng::services::Lobby> JoinLobbyByCode(const std::string& code) override {
    return services_.JoinLobbyByCode(code);
  }
  ServiceCall<eng::services::QueryResponse> QueryLobbies(const eng::services::QueryLobbiesOptions& options) override {
    return services_.QueryLobbies(options);
  }
  ServiceCall<eng::services::Lobby> SendHeartbeatPing(const std::string& lobbyId) override {
    return services_.SendHeartbeatPing(lobbyId);
  }
  ServiceCall<eng::services::Empty> DeleteLobby(const std::string& lobbyId) override {
    return services_.DeleteLobby(lobbyId);
  }
  ServiceCall<eng::services::Empty> RemovePlayer(const std::string& lobbyId, const std::string& playerId) override {
    return services_.RemovePlayer(lobbyId, playerId);
  }
  ServiceCall<std::vector<std::string>> GetJoinedLobbies() override { return services_.GetJoinedLobbies(); }

  ServiceCall<eng::services::Allocation> CreateAllocation(int maxConnections) override {
    return services_.CreateAllocation(maxConnections);
  }
  ServiceCall<std::string> GetJoinCode(std::uint32_t allocationId) override {
    return services_.GetJoinCode(allocationId);
  }
  ServiceCall<eng::services::Allocation> JoinAllocation(const std::string& joinCode) override {
    return services_.JoinAllocation(joinCode);
  }
  ServiceCall<std::vector<eng::services::RelayConnectionInfo>> GetAllocationConnections(
      std::uint32_t allocationId) override {
    return services_.GetAllocationConnections(allocationId);
  }
  bool FinishPendingCalls(double seconds) override { return services_.FinishPendingCalls(seconds); }

 private:
  eng::services::OnlineServices& services_;
};

}  // namespace game
