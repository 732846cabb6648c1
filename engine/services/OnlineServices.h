#pragma once
// The game's client of roomd: anonymous sign-in, the lobby service and the relay service.
// Calls run on a worker thread and complete on the main thread (in BeginFrame), so results
// and Completed events are only ever seen from the game's own thread.
//
//   auto call = services.CreateLobby("Sala", 8, options);
//   co_await eng::WaitFor(call);
//   if (call->Ok()) lobby = call->Result(); else ShowError(call->Error());
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/core/AsyncOperation.h"
#include "engine/core/Runtime.h"
#include "engine/services/RelayProtocol.h"

namespace eng::services {

// An asynchronous call: when done, either Ok() with a Result() or an Error() text (the
// service's own message, or one about the connection), the HTTP status (0: no answer) and
// the service's stable name of the error (ErrorCode(), for example "quota_lobbies" or
// "rate_limited"; empty without an answer), by which the game picks its own text.
template <typename T>
class Call : public AsyncOperation {
 public:
  bool Ok() const { return IsDone() && ok_; }
  const T& Result() const { return result_; }
  const std::string& Error() const { return error_; }
  int StatusCode() const { return status_; }
  const std::string& ErrorCode() const { return errorCode_; }

  void Finish(bool ok, T result, std::string error, int status, std::string errorCode = {}) {
    ok_ = ok;
    result_ = std::move(result);
    error_ = std::move(error);
    status_ = status;
    errorCode_ = std::move(errorCode);
    Complete();
  }

 private:
  bool ok_ = false;
  T result_{};
  std::string error_;
  int status_ = 0;
  std::string errorCode_;
};

// The stable names of the service's errors that the game tells players about.
namespace service_error {
inline constexpr std::string_view kLobbyFull = "lobby_full";
inline constexpr std::string_view kLobbyQuota = "quota_lobbies";
inline constexpr std::string_view kAllocationQuota = "quota_allocations";
inline constexpr std::string_view kSignInQuota = "quota_signins";
inline constexpr std::string_view kRateLimited = "rate_limited";
inline constexpr std::string_view kServiceFull = "service_full";
}  // namespace service_error

enum class DataVisibility { Public, Member };

struct DataObject {
  DataVisibility visibility = DataVisibility::Public;
  std::string value;
};

struct Player {
  std::string id;
};

struct Lobby {
  std::string id;
  std::string lobbyCode;  // members only
  std::string name;
  std::string hostId;
  int maxPlayers = 0;
  int availableSlots = 0;
  bool isPrivate = false;
  std::vector<Player> players;
  std::map<std::string, DataObject> data;
};

struct CreateLobbyOptions {
  bool isPrivate = false;
  std::map<std::string, DataObject> data;
};

struct QueryFilter {
  enum class Field { AvailableSlots, Name, MaxPlayers };
  enum class Op { GT, GE, LT, LE, EQ, NE, CONTAINS };
  Field field = Field::AvailableSlots;
  std::string value;
  Op op = Op::GT;
};

struct QueryLobbiesOptions {
  int count = 0;  // 0: the service's default page size
  std::vector<QueryFilter> filters;
  std::string continuationToken;
};

struct QueryResponse {
  std::vector<Lobby> results;
  std::string continuationToken;  // empty: no further page
};

// What a relay connection needs: where the relay is and this connection's key.
struct RelayServerData {
  std::string host;
  int port = 0;
  std::uint32_t allocationId = 0;
  std::uint16_t connection = 0;  // 0 for the host
  relay::Key key{};
  std::string connectionType = "dtls";
};

struct Allocation {
  std::uint32_t allocationId = 0;
  RelayServerData serverData;
};

// Who holds one client connection of an allocation (as its host sees it).
struct RelayConnectionInfo {
  std::uint16_t connection = 0;
  std::string playerId;
  bool bound = false;  // its peer has reached the relay
};

struct Empty {};

class OnlineServices : public Subsystem {
 public:
  struct Config {
    std::string host = "127.0.0.1";
    int port = 7770;
    // HTTPS, the server's certificate checked against the system's authorities, or against
    // `caFile` alone when one is given (a private roomd's own certificate).
    bool tls = false;
    std::string caFile;
    double timeoutSeconds = 10;
    std::string tokenFile;  // where the device keeps its sign-in token (mode 0600); empty: memory only
  };

  explicit OnlineServices(Config config);
  ~OnlineServices() override;

  const Config& GetConfig() const { return config_; }
  bool IsSignedIn() const { return !playerId_.empty(); }
  const std::string& PlayerId() const { return playerId_; }

  // Reads the stored token (if any) and signs in; a new token is stored. Signing in twice is
  // harmless and gives the same player id. A damaged token file, or a token the service
  // refuses, is replaced by a new token (a new player id), and the log says so.
  std::shared_ptr<Call<std::string>> SignInAnonymously();

  std::shared_ptr<Call<Lobby>> CreateLobby(const std::string& name, int maxPlayers, const CreateLobbyOptions& options);
  std::shared_ptr<Call<Lobby>> JoinLobbyById(const std::string& lobbyId);
  std::shared_ptr<Call<Lobby>> JoinLobbyByCode(const std::string& code);
  std::shared_ptr<Call<QueryResponse>> QueryLobbies(const QueryLobbiesOptions& options);
  // Keeps a hosted lobby listed; the result is the lobby as its host sees it (with its
  // members' ids).
  std::shared_ptr<Call<Lobby>> SendHeartbeatPing(const std::string& lobbyId);
  std::shared_ptr<Call<Empty>> DeleteLobby(const std::string& lobbyId);
  std::shared_ptr<Call<Empty>> RemovePlayer(const std::string& lobbyId, const std::string& playerId);
  std::shared_ptr<Call<std::vector<std::string>>> GetJoinedLobbies();

  std::shared_ptr<Call<Allocation>> CreateAllocation(int maxConnections);
  std::shared_ptr<Call<std::string>> GetJoinCode(std::uint32_t allocationId);
  std::shared_ptr<Call<Allocation>> JoinAllocation(const std::string& joinCode);
  // Host only: who holds each client connection of the allocation.
  std::shared_ptr<Call<std::vector<RelayConnectionInfo>>> GetAllocationConnections(std::uint32_t allocationId);

  void BeginFrame() override;
  void Shutdown() override;
  // Completes finished calls now (BeginFrame does this every frame).
  void Pump();
  std::size_t PendingCalls() const;
  // For a program about to exit: lets the calls already made (a room's leave or delete)
  // reach the service, waiting at most `seconds` in all, each call's own time limit cut to
  // what is left. True when nothing was left unsent.
  bool FinishPendingCalls(double seconds);

 private:
  struct Reply {
    int status = 0;
    std::string body;
    std::string transportError;
  };
  struct Connection;
  struct Job {
    std::string method, path, body;
    bool auth = true;
    std::function<void(const Reply&)> done;  // runs on the main thread
  };
  void Enqueue(Job job);
  void Worker();
  Reply Perform(const Job& job, const std::string& token, double timeout);
  void SignIn(const std::shared_ptr<Call<std::string>>& call, bool retried);
  template <typename T, typename Parse>
  std::shared_ptr<Call<T>> Request(std::string method, std::string path, std::string body, Parse parse, bool auth = true);

  Config config_;
  std::string token_;
  std::string playerId_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  std::vector<std::pair<std::function<void(const Reply&)>, Reply>> finished_;
  std::size_t inFlight_ = 0;
  bool stop_ = false;
  std::condition_variable idle_;
  double deadline_ = 0;  // set by FinishPendingCalls: no call runs past it
  std::unique_ptr<Connection> connection_;  // the worker's kept-alive connection
  std::thread thread_;
};

}  // namespace eng::services
