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
};

// Outcome of a call: ok, or an HTTP-like status with a message for the caller.
struct Status {
  int code = 200;
  std::string message;
  bool Ok() const { return code >= 200 && code < 300; }
  static Status Success() { return {}; }
  static Status Error(int code, std::string message) { return {code, std::move(message)}; }
};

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
  Status Heartbeat(const std::string& player, const std::string& id);
  Status Delete(const std::string& player, const std::string& id);
  // A player leaves, or the host removes someone. When the host leaves, the lobby ends.
  Status RemovePlayer(const std::string& player, const std::string& id, const std::string& who);
  std::vector<std::string> JoinedLobbies(const std::string& player);

  // Removes lobbies whose host stopped sending heartbeats; returns how many. Calls made
  // within a second of the last sweep do nothing unless `force`.
  std::size_t Expire(bool force = false);
  const LobbyLimits& Limits() const { return limits_; }
  std::size_t Count() const { return store_->Count(); }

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

}  // namespace roomd
