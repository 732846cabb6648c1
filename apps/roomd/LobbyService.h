#pragma once
// The lobby service's rules, apart from HTTP: who may do what, what a non-member sees,
// filters, paging, heartbeats and expiry. Every call names the signed-in player making it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/roomd/LobbyStore.h"

namespace roomd {

struct LobbyLimits {
  std::size_t maxNameBytes = 64;
  int maxPlayers = 100;
  std::size_t maxDataFields = 16;
  std::size_t maxKeyBytes = 32;
  std::size_t maxValueBytes = 512;
  std::size_t maxPageSize = 100;
  std::size_t defaultPageSize = 20;
  std::size_t maxLobbies = 10000;
  double heartbeatTimeout = 60;  // seconds without a heartbeat before a lobby expires
  // Quotas: lobbies one player may host at once, and lobbies hosted from one address (many
  // devices behind one carrier's or one café's address each host their own).
  std::size_t lobbiesPerPlayer = 3;
  std::size_t lobbiesPerAddress = 50;
  // Lobbies one query looks at: a page that is not full by then ends with a continuation.
  std::size_t maxScanPerQuery = 4096;
};

// Outcome of a call: ok, or an HTTP-like status with a message for the caller and a short
// stable name of the error (the game picks its own Portuguese text by it; empty: named
// after the status).
struct Status {
  int code = 200;
  std::string message;
  std::string error;
  bool Ok() const { return code >= 200 && code < 300; }
  static Status Success() { return {}; }
  static Status Error(int code, std::string message, std::string error = {}) {
    return {code, std::move(message), std::move(error)};
  }
};

// The stable error names that are not just the status.
namespace error_name {
inline constexpr const char* kLobbyFull = "lobby_full";
inline constexpr const char* kLobbyQuota = "quota_lobbies";
inline constexpr const char* kAllocationQuota = "quota_allocations";
inline constexpr const char* kSignInQuota = "quota_signins";
inline constexpr const char* kRateLimited = "rate_limited";
inline constexpr const char* kServiceFull = "service_full";
inline constexpr const char* kAllocationFull = "allocation_full";
inline constexpr const char* kStoreUnavailable = "store_unavailable";
inline constexpr const char* kRelayUnavailable = "relay_unavailable";
}  // namespace error_name

struct Filter {
  enum class Field { AvailableSlots, Name, MaxPlayers };
  enum class Op { Greater, GreaterOrEqual, Less, LessOrEqual, Equal, NotEqual, Contains };
  Field field = Field::AvailableSlots;
  Op op = Op::Greater;
  std::string value;
};

struct QueryRequest {
  std::vector<Filter> filters;
  bool newestFirst = true;  // the only order the service offers
  std::size_t count = 0;    // 0: default page size
  std::string continuationToken;
};

struct QueryResult {
  std::vector<Lobby> lobbies;  // already cut to what the caller may see
  std::string continuationToken;  // empty when there is no next page
};

struct CreateRequest {
  std::string address;  // the quota key of where the request came from
  std::string name;
  int maxPlayers = 0;
  bool isPrivate = false;
  std::map<std::string, DataField> data;
};

class LobbyService {
 public:
  using Clock = std::function<double()>;
  using RandomBytes = std::function<void(unsigned char*, std::size_t)>;

  LobbyService(std::unique_ptr<LobbyStore> store, LobbyLimits limits, Clock clock, RandomBytes random);

  Status Create(const std::string& player, const CreateRequest& request, Lobby& out);
  Status JoinById(const std::string& player, const std::string& id, Lobby& out);
  // Codes are matched without regard to case; private lobbies can be joined by code.
  Status JoinByCode(const std::string& player, const std::string& code, Lobby& out);
  Status Get(const std::string& player, const std::string& id, Lobby& out);
  Status Query(const std::string& player, const QueryRequest& request, QueryResult& out);
  // Keeps the lobby listed; `out` is the lobby as its host sees it (its members, so the
  // host can tell who never came or has gone).
  Status Heartbeat(const std::string& player, const std::string& id, Lobby& out);
  Status Delete(const std::string& player, const std::string& id);
  // A player leaves, or the host removes someone. When the host leaves, the lobby ends.
  Status RemovePlayer(const std::string& player, const std::string& id, const std::string& who);
  std::vector<std::string> JoinedLobbies(const std::string& player);

  // Removes lobbies whose host stopped sending heartbeats; returns how many. Calls made
  // within a second of the last sweep do nothing unless `force`.
  std::size_t Expire(bool force = false);
  const LobbyLimits& Limits() const { return limits_; }
  std::size_t Count() const { return store_->Count(); }
  LobbyStore& Store() { return *store_; }
  bool StoreReachable() const { return store_->Reachable(); }

  // What `player` may see of a lobby: member data only for members.
  static Lobby ViewFor(const Lobby& lobby, const std::string& player);

 private:
  Status Validate(const CreateRequest& r) const;
  std::string NewId();
  std::string NewCode();
  bool Matches(const Lobby& l, const Filter& f) const;

  std::unique_ptr<LobbyStore> store_;
  LobbyLimits limits_;
  Clock clock_;
  RandomBytes random_;
  double lastExpire_ = -1e18;
};

// True when `text` is valid UTF-8 (no overlongs, no surrogates).
bool IsValidUtf8(const std::string& text);
// True when valid UTF-8 `text` holds a control character (C0, DEL or C1: NUL, ESC, line
// breaks...), which no name or value shown to players may carry.
bool HasControlCharacter(const std::string& text);

}  // namespace roomd
