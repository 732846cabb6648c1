/*
 * Applies the lobby rules on top of a LobbyStore, which keeps the lobbies themselves and makes the
 * changes. Input is checked here first; membership, host rights, free slots and quotas are decided
 * inside a single store call, whose StoreResult is then turned into an HTTP-like Status. Most
 * calls begin with a sweep of lobbies whose heartbeat is too old, throttled through lastExpire_.
 * What Get and Query return passes through ViewFor, which cuts a lobby down for players who are
 * not in it.
 */
#include "apps/roomd/LobbyService.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "apps/roomd/Codes.h"

namespace roomd {

// Decodes each sequence into its code point, because well-formed lead and continuation bytes alone
// do not make valid UTF-8. Empty text is valid.
bool IsValidUtf8(const std::string& s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    std::size_t len;
    std::uint32_t cp;
    if (c < 0x80) { ++i; continue; }
    if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
    else return false;
    // Keeps the continuation loop inside the buffer when the text ends in the middle of a
    // sequence.
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Refuses a code point written in more bytes than it needs: C0 AF decodes to 0x2F, which is
    // below 0x80 and so belongs in one byte.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return false;
    // The four-byte form can reach past Unicode's end (F5 80 80 80 gives 0x140000), and the
    // three-byte form can spell surrogates (ED A0 80 gives 0xD800).
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// Expects text that has already passed IsValidUtf8: only then is the byte after 0xC2 known to be
// at least 0x80, so that testing its upper bound is enough.
bool HasControlCharacter(const std::string& s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // U+0080..U+009F are 0xC2 0x80..0x9F in UTF-8.
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F) return true;
  }
  return false;
}

namespace {
// Lobbies removed by one sweep at most; a larger backlog goes in the next sweeps.
constexpr std::size_t kExpireBatch = 2000;

// The cast to unsigned char matters: toupper is undefined for negative values, which bytes above
// 0x7F become where char is signed.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
// Accepts only a whole decimal integer: "12a" fails because parsing stops before the end, and
// empty text, a leading space or "+", or a value too big for long long fails too.
bool ParseInt(const std::string& s, long long& out) {
  const char* b = s.data();
  const char* e = b + s.size();
  auto [ptr, ec] = std::from_chars(b, e, out);
  return ec == std::errc() && ptr == e;
}
}  // namespace

LobbyService::LobbyService(std::unique_ptr<LobbyStore> store, LobbyLimits limits, Clock clock, RandomBytes random)
    : store_(std::move(store)), limits_(limits), clock_(std::move(clock)), random_(std::move(random)) {}

std::string LobbyService::NewId() {
  unsigned char b[16];
  random_(b, sizeof b);
  return HexOf(b, sizeof b);
}

// Gives an empty string after 64 codes that were all taken, which Create must check for. A code
// found free here can still be taken before the insert, so Insert checks it again.
std::string LobbyService::NewCode() {
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::string code = RandomJoinCode(random_);
    if (!store_->GetByCode(code)) return code;
  }
  return {};
}

// Lengths are counted in bytes, not characters. The UTF-8 check comes before the control character
// check, which relies on it.
Status LobbyService::Validate(const CreateRequest& r) const {
  if (r.name.empty() || r.name.size() > limits_.maxNameBytes)
    return Status::Error(400, "lobby name must be 1 to " + std::to_string(limits_.maxNameBytes) + " bytes");
  if (!IsValidUtf8(r.name)) return Status::Error(400, "lobby name is not valid UTF-8");
  if (HasControlCharacter(r.name)) return Status::Error(400, "lobby name holds a control character");
  if (r.maxPlayers < 1 || r.maxPlayers > limits_.maxPlayers)
    return Status::Error(400, "maxPlayers must be 1 to " + std::to_string(limits_.maxPlayers));
  if (r.data.size() > limits_.maxDataFields)
    return Status::Error(400, "at most " + std::to_string(limits_.maxDataFields) + " data fields");
  for (auto& [k, v] : r.data) {
    if (k.empty() || k.size() > limits_.maxKeyBytes || !IsValidUtf8(k))
      return Status::Error(400, "data keys must be 1 to " + std::to_string(limits_.maxKeyBytes) + " bytes of UTF-8");
    if (v.value.size() > limits_.maxValueBytes || !IsValidUtf8(v.value))
      return Status::Error(400, "data values must be at most " + std::to_string(limits_.maxValueBytes) +
                                    " bytes of UTF-8");
    if (HasControlCharacter(k) || HasControlCharacter(v.value))
      return Status::Error(400, "data keys and values may not hold control characters");
  }
  return Status::Success();
}

// Works on a copy, so the lobby passed in keeps its member data, code and player ids. Member
// entries are blanked rather than removed, so the member count still holds for outsiders.
Lobby LobbyService::ViewFor(const Lobby& lobby, const std::string& player) {
  Lobby v = lobby;
  if (!lobby.HasMember(player)) {
    for (auto it = v.data.begin(); it != v.data.end();) {
      if (it->second.visibility == Visibility::Member)
        it = v.data.erase(it);
      else
        ++it;
    }
    v.code.clear();  // the code is how members bring others in
    for (auto& m : v.members) m.playerId.clear();  // others see how many, not who
  }
  return v;
}

namespace {
// A store's answer as the service's status (for the calls that change a lobby).
Status FromStore(StoreResult r) {
  switch (r) {
    case StoreResult::Ok: return Status::Success();
    case StoreResult::NotFound: return Status::Error(404, "lobby not found");
    case StoreResult::Forbidden: return Status::Error(403, "only the host may do that");
    case StoreResult::NotMember: return Status::Error(404, "player is not in the lobby");
    case StoreResult::Full: return Status::Error(409, "the lobby is full", error_name::kLobbyFull);
    case StoreResult::Unavailable:
      return Status::Error(503, "the lobby store cannot be reached; try again", error_name::kStoreUnavailable);
    default: return Status::Error(503, "could not store the lobby");
  }
}
}  // namespace

// The sweep comes first so that lobbies already expired do not count against the quotas. The
// creator goes in as the first member and takes one of the maxPlayers slots.
Status LobbyService::Create(const std::string& player, const CreateRequest& r, Lobby& out) {
  Expire();
  if (Status s = Validate(r); !s.Ok()) return s;
  Lobby l;
  l.name = r.name;
  l.maxPlayers = r.maxPlayers;
  l.isPrivate = r.isPrivate;
  l.hostId = player;
  l.hostAddress = r.address;
  l.data = r.data;
  l.members.push_back({player, 0});
  const InsertLimits limits{limits_.lobbiesPerPlayer, limits_.lobbiesPerAddress, limits_.maxLobbies};
  // The quotas are checked in the same step as the insert, so they hold across instances.
  for (int attempt = 0; attempt < 8; ++attempt) {
    // IdTaken does not say whether the id or the code clashed, so both are drawn anew on each of
    // the 8 attempts.
    l.id = NewId();
    l.code = NewCode();
    if (l.code.empty()) return Status::Error(503, "could not allocate a join code");
    switch (store_->Insert(l, limits, clock_())) {
      // Insert takes the lobby by reference and may fill in fields such as its sequence number and
      // times, so `out` is copied only after it succeeds.
      case StoreResult::Ok: out = l; return Status::Success();
      case StoreResult::IdTaken: continue;  // another instance took the code meanwhile
      case StoreResult::QuotaHost:
        return Status::Error(429, "you host " + std::to_string(limits_.lobbiesPerPlayer) + " lobbies already; close one first",
                             error_name::kLobbyQuota);
      case StoreResult::QuotaAddress:
        return Status::Error(429, "too many lobbies from your address; close one first", error_name::kLobbyQuota);
      case StoreResult::StoreFull:
        return Status::Error(503, "the service holds too many lobbies; try later", error_name::kServiceFull);
      default: return FromStore(StoreResult::Unavailable);
    }
  }
  return Status::Error(503, "could not allocate a join code");
}

Status LobbyService::JoinById(const std::string& player, const std::string& id, Lobby& out) {
  Expire();
  return FromStore(store_->Join(id, false, player, clock_(), out));
}

// The typed code is folded to upper case before the lookup, so a stored code can be found only if
// it has no lower-case letters. Passing true for byCode is what lets a player into a private
// lobby.
Status LobbyService::JoinByCode(const std::string& player, const std::string& code, Lobby& out) {
  Expire();
  return FromStore(store_->Join(Upper(code), true, player, clock_(), out));
}

Status LobbyService::Get(const std::string& player, const std::string& id, Lobby& out) {
  Expire();
  auto l = store_->Get(id);
  // An empty result can mean a missing lobby or a store that did not answer; asking Reachable
  // keeps an outage from being reported as a 404.
  if (!l && !store_->Reachable()) return FromStore(StoreResult::Unavailable);
  // A private lobby gets the same answer as a missing one, so an outsider cannot learn that the id
  // exists.
  if (!l || (l->isPrivate && !l->HasMember(player))) return Status::Error(404, "lobby not found");
  out = ViewFor(*l, player);
  return Status::Success();
}

bool LobbyService::Matches(const Lobby& l, const Filter& f) const {
  if (f.field == Filter::Field::Name) {
    // A literal match: the text is never a pattern.
    if (f.op == Filter::Op::Contains) return l.name.find(f.value) != std::string::npos;
    if (f.op == Filter::Op::Equal) return l.name == f.value;
    if (f.op == Filter::Op::NotEqual) return l.name != f.value;
    // Ordering operators on a name match nothing; Query lets them through, so the caller gets an
    // empty result, not an error.
    return false;
  }
  long long v = 0;
  if (!ParseInt(f.value, v)) return false;
  const long long x = f.field == Filter::Field::AvailableSlots ? l.AvailableSlots() : l.maxPlayers;
  switch (f.op) {
    case Filter::Op::Greater: return x > v;
    case Filter::Op::GreaterOrEqual: return x >= v;
    case Filter::Op::Less: return x < v;
    case Filter::Op::LessOrEqual: return x <= v;
    case Filter::Op::Equal: return x == v;
    case Filter::Op::NotEqual: return x != v;
    case Filter::Op::Contains: return false;
  }
  return false;
}

// Filters are checked in full before the scan, so a bad one gives a 400 even when no lobby would
// have been compared with it.
Status LobbyService::Query(const std::string& player, const QueryRequest& q, QueryResult& out) {
  Expire();
  std::size_t count = q.count == 0 ? limits_.defaultPageSize : q.count;
  if (count > limits_.maxPageSize)
    return Status::Error(400, "count must be at most " + std::to_string(limits_.maxPageSize));
  for (auto& f : q.filters) {
    if (f.field != Filter::Field::Name) {
      long long v;
      if (!ParseInt(f.value, v)) return Status::Error(400, "numeric filter needs an integer value");
      if (f.op == Filter::Op::Contains) return Status::Error(400, "contains applies to the name only");
    }
    if (f.value.size() > limits_.maxNameBytes) return Status::Error(400, "filter value too long");
  }
  std::uint64_t before = UINT64_MAX;
  if (!q.continuationToken.empty()) {
    long long t = 0;
    // The token is the sequence number of the last lobby looked at, in decimal; the next page
    // takes only lobbies with smaller numbers.
    if (!ParseInt(q.continuationToken, t) || t <= 0) return Status::Error(400, "bad continuation token");
    before = static_cast<std::uint64_t>(t);
  }
  out = {};
  // Newest first over the public lobbies only, looking at a bounded number of them: a page
  // that is not full by then says where the next one starts.
  std::uint64_t last = before;
  bool full = false;
  const std::size_t seen = store_->ScanPublic(before, limits_.maxScanPerQuery, [&](const Lobby& l) {
    // Set before the filters run, so lobbies that fail them are passed over for good. With count 2
    // and lobbies 9, 8, 7, 6 of which 8 does not match, the page holds 9 and 7, the token is "7"
    // and the next page starts at 6.
    last = l.createdSeq;
    for (auto& f : q.filters)
      if (!Matches(l, f)) return true;
    out.lobbies.push_back(ViewFor(l, player));
    full = out.lobbies.size() == count;
    return !full;
  });
  // Checked after the scan, since a scan cut short by an outage would otherwise pass for a short
  // last page.
  if (!store_->Reachable()) return FromStore(StoreResult::Unavailable);
  const bool budgetSpent = seen == limits_.maxScanPerQuery;
  // A scan that ran out of lobbies by itself needs no token. AnyPublicBefore holds the token back
  // when nothing older is left, though with filters a next page may still turn out empty.
  if ((full || budgetSpent) && last > 1 && store_->AnyPublicBefore(last)) out.continuationToken = std::to_string(last);
  return Status::Success();
}

// The sweep runs before the heartbeat is stored, so a host who comes back after the timeout can
// find the lobby gone and get a 404.
Status LobbyService::Heartbeat(const std::string& player, const std::string& id, Lobby& out) {
  Expire();
  const StoreResult r = store_->Heartbeat(id, player, clock_(), out);
  if (r == StoreResult::Forbidden) return Status::Error(403, "only the host may send heartbeats");
  return FromStore(r);
}

Status LobbyService::Delete(const std::string& player, const std::string& id) {
  const StoreResult r = store_->Delete(id, player);
  if (r == StoreResult::Forbidden) return Status::Error(403, "only the host may delete the lobby");
  return FromStore(r);
}

// The store decides who may remove whom; only its Forbidden answer is reworded here, and the rest
// goes through FromStore.
Status LobbyService::RemovePlayer(const std::string& player, const std::string& id, const std::string& who) {
  const StoreResult r = store_->RemoveMember(id, player, who);
  if (r == StoreResult::Forbidden) return Status::Error(403, "only the host may remove other players");
  return FromStore(r);
}

std::vector<std::string> LobbyService::JoinedLobbies(const std::string& player) {
  Expire();
  return store_->LobbiesOfMember(player);
}

// lastExpire_ starts far in the past, so the first call sweeps. It is set even when nothing is
// removed, and a backlog of 5000 lobbies takes three sweeps: 2000, 2000 and 1000.
std::size_t LobbyService::Expire(bool force) {
  const double now = clock_();
  if (!force && now - lastExpire_ < 1.0) return 0;
  lastExpire_ = now;
  // Oldest heartbeats first, from the store's index: the sweep costs what it removes.
  return store_->Expire(now, limits_.heartbeatTimeout, kExpireBatch);
}

}  // namespace roomd
