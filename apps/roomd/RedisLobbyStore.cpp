/*
 * Keeps lobbies in Redis by sending Lua scripts and a few plain read commands over pooled
 * connections. Changes go through Run, which sends a script whose reply is an array: a result word
 * first, then sometimes the stored lobby or a count; ResultOf turns that into a StoreResult and
 * fills the caller's lobby. Reads go through Call and may take several commands, so a lobby can
 * vanish between an index lookup and the read of its value, and the readers allow for that. Both
 * paths record in reachable_ whether the connection held. The time arguments of the interface are
 * ignored, since the scripts use Redis's clock.
 */
#include "apps/roomd/RedisLobbyStore.h"

#include <nlohmann/json.hpp>

namespace roomd {

using nlohmann::json;

namespace {

// What every script shares: keys under the prefix, Redis's own clock (so instances on
// several machines agree on heartbeat times), and taking a lobby out of every index.
const char* const kPrelude = R"lua(
local P = ARGV[1]
local function now()
  local t = redis.call('TIME')
  return tonumber(t[1]) + tonumber(t[2]) / 1000000
end
local function unindex(id, l)
  redis.call('DEL', P .. 'l:' .. id)
  if redis.call('GET', P .. 'c:' .. l.code) == id then redis.call('DEL', P .. 'c:' .. l.code) end
  redis.call('ZREM', P .. 'pub', id)
  for _, m in ipairs(l.members) do redis.call('SREM', P .. 'm:' .. m.playerId, id) end
  redis.call('SREM', P .. 'h:' .. l.hostId, id)
  redis.call('SREM', P .. 'a:' .. l.hostAddress, id)
  redis.call('ZREM', P .. 'hb', id)
end
local function member(l, player)
  for i, m in ipairs(l.members) do if m.playerId == player then return i end end
  return nil
end
)lua";

// ARGV: prefix, stored lobby, per host, per address, total.
const std::string kInsert = std::string(kPrelude) + R"lua(
local l = cjson.decode(ARGV[2])
if redis.call('EXISTS', P .. 'l:' .. l.id) == 1 or redis.call('EXISTS', P .. 'c:' .. l.code) == 1 then
  return {'id_taken'}
end
if redis.call('SCARD', P .. 'h:' .. l.hostId) >= tonumber(ARGV[3]) then return {'quota_host'} end
if redis.call('SCARD', P .. 'a:' .. l.hostAddress) >= tonumber(ARGV[4]) then return {'quota_address'} end
if redis.call('ZCARD', P .. 'hb') >= tonumber(ARGV[5]) then return {'store_full'} end
local t = now()
l.createdSeq = redis.call('INCR', P .. 'seq')
l.createdAt = t
for _, m in ipairs(l.members) do m.joinedAt = t end
local s = cjson.encode(l)
redis.call('SET', P .. 'l:' .. l.id, s)
redis.call('SET', P .. 'c:' .. l.code, l.id)
if not l.isPrivate then redis.call('ZADD', P .. 'pub', l.createdSeq, l.id) end
for _, m in ipairs(l.members) do redis.call('SADD', P .. 'm:' .. m.playerId, l.id) end
redis.call('SADD', P .. 'h:' .. l.hostId, l.id)
redis.call('SADD', P .. 'a:' .. l.hostAddress, l.id)
redis.call('ZADD', P .. 'hb', t, l.id)
return {'ok', s}
)lua";

// ARGV: prefix, id or code, '1' when by code, player.
const std::string kJoin = std::string(kPrelude) + R"lua(
local id = ARGV[2]
if ARGV[3] == '1' then
  id = redis.call('GET', P .. 'c:' .. ARGV[2])
  if not id then return {'not_found'} end
end
local s = redis.call('GET', P .. 'l:' .. id)
if not s then return {'not_found'} end
local l = cjson.decode(s)
local player = ARGV[4]
local isMember = member(l, player) ~= nil
if ARGV[3] ~= '1' and l.isPrivate and not isMember then return {'not_found'} end
if not isMember then
  if #l.members >= l.maxPlayers then return {'full'} end
  table.insert(l.members, {playerId = player, joinedAt = now()})
  s = cjson.encode(l)
  redis.call('SET', P .. 'l:' .. id, s)
  redis.call('SADD', P .. 'm:' .. player, id)
end
return {'ok', s}
)lua";

// ARGV: prefix, id, host.
const std::string kHeartbeat = std::string(kPrelude) + R"lua(
local s = redis.call('GET', P .. 'l:' .. ARGV[2])
if not s then return {'not_found'} end
local l = cjson.decode(s)
if l.hostId ~= ARGV[3] then return {'forbidden'} end
redis.call('ZADD', P .. 'hb', now(), ARGV[2])
return {'ok', s}
)lua";

// ARGV: prefix, id, by, who ('' with by the host: delete the lobby).
const std::string kRemove = std::string(kPrelude) + R"lua(
local id = ARGV[2]
local s = redis.call('GET', P .. 'l:' .. id)
if not s then return {'not_found'} end
local l = cjson.decode(s)
local by, who = ARGV[3], ARGV[4]
if who == '' then
  if by ~= l.hostId then return {'forbidden'} end
  unindex(id, l)
  return {'ok'}
end
if by ~= who and by ~= l.hostId then return {'forbidden'} end
local i = member(l, who)
if not i then return {'not_member'} end
if who == l.hostId then
  unindex(id, l)
  return {'ok'}
end
table.remove(l.members, i)
redis.call('SET', P .. 'l:' .. id, cjson.encode(l))
redis.call('SREM', P .. 'm:' .. who, id)
return {'ok'}
)lua";

// ARGV: prefix, timeout, limit. Oldest heartbeats first; what another sweep removed first is
// simply not there any more.
const std::string kExpire = std::string(kPrelude) + R"lua(
local before = now() - tonumber(ARGV[2])
local ids = redis.call('ZRANGEBYSCORE', P .. 'hb', '-inf', '(' .. string.format('%.6f', before), 'LIMIT', 0, tonumber(ARGV[3]))
for _, id in ipairs(ids) do
  local s = redis.call('GET', P .. 'l:' .. id)
  if s then unindex(id, cjson.decode(s)) else redis.call('ZREM', P .. 'hb', id) end
end
return {'ok', tostring(#ids)}
)lua";

// Turns the first word of a script's reply into a result. The words must match the Lua text
// exactly: one that is not listed here, an empty one included, comes out as Unavailable, so a new
// outcome in a script needs its line here too.
StoreResult Named(const std::string& name) {
  if (name == "ok") return StoreResult::Ok;
  if (name == "not_found") return StoreResult::NotFound;
  if (name == "forbidden") return StoreResult::Forbidden;
  if (name == "not_member") return StoreResult::NotMember;
  if (name == "full") return StoreResult::Full;
  if (name == "id_taken") return StoreResult::IdTaken;
  if (name == "quota_host") return StoreResult::QuotaHost;
  if (name == "quota_address") return StoreResult::QuotaAddress;
  if (name == "store_full") return StoreResult::StoreFull;
  return StoreResult::Unavailable;
}

// Scripts encode an empty Lua table as an object: an empty list may come back as {}.
const json& ArrayOrEmpty(const json& j) {
  // Static, because a reference to it is returned. The other branch returns the argument itself,
  // so the caller's JSON value must outlive the result.
  static const json empty = json::array();
  return j.is_array() ? j : empty;
}

}  // namespace

// Writes the JSON that the scripts decode, and they read fields by these names (hostId,
// hostAddress, code, members[].playerId and others), so a rename must be made in the Lua text as
// well. For a new lobby createdSeq, createdAt and the joinedAt times are placeholders that kInsert
// overwrites.
std::string LobbyToStored(const Lobby& l) {
  json members = json::array();
  for (auto& m : l.members) members.push_back({{"playerId", m.playerId}, {"joinedAt", m.joinedAt}});
  // Made an object explicitly: a default json value is null, and a lobby without data would then
  // be stored as null instead of {}. The members array above is made explicitly for the same
  // reason, as the scripts walk it with ipairs.
  json data = json::object();
  for (auto& [k, v] : l.data)
    data[k] = {{"value", v.value}, {"visibility", v.visibility == Visibility::Member ? "member" : "public"}};
  return json{{"id", l.id},
              {"code", l.code},
              {"name", l.name},
              {"maxPlayers", l.maxPlayers},
              {"isPrivate", l.isPrivate},
              {"hostId", l.hostId},
              {"hostAddress", l.hostAddress},
              {"members", members},
              {"data", data},
              {"createdSeq", l.createdSeq},
              {"createdAt", l.createdAt}}
      .dump();
}

// Reads a stored lobby back, from Redis directly or from a script's reply. Fields read with at()
// are required, and a missing or wrongly typed one throws and ends as nullopt; those read with
// value() fall back to a default when absent.
std::optional<Lobby> LobbyFromStored(const std::string& text) {
  // The false turns parse exceptions off: malformed text gives a discarded value, which the next
  // line tests.
  const json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  try {
    Lobby l;
    l.id = j.at("id").get<std::string>();
    l.code = j.at("code").get<std::string>();
    l.name = j.at("name").get<std::string>();
    l.maxPlayers = j.at("maxPlayers").get<int>();
    l.isPrivate = j.at("isPrivate").get<bool>();
    l.hostId = j.at("hostId").get<std::string>();
    l.hostAddress = j.at("hostAddress").get<std::string>();
    for (auto& m : ArrayOrEmpty(j.at("members")))
      l.members.push_back({m.at("playerId").get<std::string>(), m.value("joinedAt", 0.0)});
    // The contains test has to come first, since j is const and operator[] must not be used there
    // for a missing key. A visibility other than "member" is read as public.
    if (j.contains("data") && j["data"].is_object())
      for (auto& [k, v] : j["data"].items())
        l.data[k] = {v.at("value").get<std::string>(),
                     v.value("visibility", "public") == "member" ? Visibility::Member : Visibility::Public};
    // The type of the default decides the type read: a plain 0 would read the sequence number as
    // an int and cut off large values.
    l.createdSeq = j.value("createdSeq", std::uint64_t{0});
    l.createdAt = j.value("createdAt", 0.0);
    return l;
  } catch (const json::exception&) {
    return std::nullopt;  // not one of ours: treated as gone
  }
}

// Opens no connection: the pool makes clients on demand, so a wrong endpoint shows at the first
// command, which is what Ping is for.
RedisLobbyStore::RedisLobbyStore(RedisEndpoint endpoint, std::string prefix)
    : pool_(std::move(endpoint)), prefix_(std::move(prefix)) {}

// Fails on a lost connection and equally on an error Redis itself answers with. The message names
// host and port but not the password; on success `error` is left as it was.
bool RedisLobbyStore::Ping(std::string& error) {
  RedisReply r = Call({"PING"});
  if (r.IsError()) {
    error = "redis at " + pool_.Endpoint().host + ":" + std::to_string(pool_.Endpoint().port) + ": " + r.text;
    return false;
  }
  return true;
}

// Sends one plain command. The lease is a temporary that ends with the statement, so no connection
// stays taken between two calls, and a method that needs several commands may use a different
// connection for each.
RedisReply RedisLobbyStore::Call(const std::vector<std::string>& args) const {
  RedisReply r = pool_.Take()->Command(args);
  // Follows `lost`, not IsError: Redis answering with an error is still reachable. The flag is
  // shared by all threads and tells how the latest call went.
  reachable_ = !r.lost;
  return r;
}

// Puts the prefix in front, because the scripts take it from ARGV[1]. What a caller passes
// therefore starts at ARGV[2]: Heartbeat's {id, host} arrives as ARGV[2] and ARGV[3].
RedisReply RedisLobbyStore::Run(const std::string& script, std::vector<std::string> args) const {
  args.insert(args.begin(), prefix_);
  RedisReply r = pool_.Take()->Script(script, args);
  reachable_ = !r.lost;
  return r;
}

// Reads the reply shape the scripts share. An error reply is not an array and so becomes
// Unavailable. `out` is written only for Ok with a readable lobby in the second element; with any
// other outcome the caller's object keeps its contents.
StoreResult RedisLobbyStore::ResultOf(const RedisReply& r, Lobby* out) const {
  if (r.type != RedisReply::Type::Array || r.elements.empty()) return StoreResult::Unavailable;
  const StoreResult result = Named(r.elements[0].text);
  if (result == StoreResult::Ok && out && r.elements.size() > 1) {
    auto l = LobbyFromStored(r.elements[1].text);
    if (!l) return StoreResult::NotFound;
    *out = std::move(*l);
  }
  return result;
}

// `lobby` is input and output: the script sets its sequence number and times, and the stored text
// it returns replaces the caller's copy. Limits are compared with >= before adding, so a perHost
// of 3 lets a host's third lobby in and refuses the fourth with QuotaHost. The quota checks and
// the writes share one script, so two instances cannot both take the last place.
StoreResult RedisLobbyStore::Insert(Lobby& lobby, const InsertLimits& limits, double) {
  return ResultOf(Run(kInsert, {LobbyToStored(lobby), std::to_string(limits.perHost), std::to_string(limits.perAddress),
                                std::to_string(limits.total)}),
                  &lobby);
}

// A missing lobby, an unreadable one and a failed command all give nullopt; Reachable() is what
// hints at the last case.
std::optional<Lobby> RedisLobbyStore::Get(const std::string& id) const {
  RedisReply r = Call({"GET", prefix_ + "l:" + id});
  if (r.type != RedisReply::Type::String) return std::nullopt;
  return LobbyFromStored(r.text);
}

// Two separate reads: if the lobby is removed after its code was looked up, Get finds nothing and
// the answer is nullopt, the same as for an unknown code.
std::optional<Lobby> RedisLobbyStore::GetByCode(const std::string& code) const {
  RedisReply r = Call({"GET", prefix_ + "c:" + code});
  if (r.type != RedisReply::Type::String) return std::nullopt;
  return Get(r.text);
}

// kJoin compares the flag with '1', so it must be sent as exactly that text. A player who is
// already a member gets Ok and the stored lobby without being added again, even when the lobby is
// full. A private lobby joined by id answers NotFound to a non-member, which does not reveal that
// it exists.
StoreResult RedisLobbyStore::Join(const std::string& idOrCode, bool byCode, const std::string& player, double,
                                  Lobby& out) {
  return ResultOf(Run(kJoin, {idOrCode, byCode ? "1" : "0", player}), &out);
}

// Moves the lobby's score in the "hb" set to Redis's current time, if `host` is its host; the JSON
// value is not rewritten.
StoreResult RedisLobbyStore::Heartbeat(const std::string& id, const std::string& host, double, Lobby& out) {
  return ResultOf(Run(kHeartbeat, {id, host}), &out);
}

// The empty third argument selects the branch of kRemove that deletes the whole lobby. No output
// is passed, as that script answers with the word alone.
StoreResult RedisLobbyStore::Delete(const std::string& id, const std::string& host) {
  return ResultOf(Run(kRemove, {id, host, ""}), nullptr);
}

StoreResult RedisLobbyStore::RemoveMember(const std::string& id, const std::string& by, const std::string& who) {
  // Needed because kRemove reads an empty `who` as a request to delete the lobby: without this
  // check, a host passing an empty name would lose the lobby instead of getting NotMember.
  // Removing the host by name does end the lobby.
  if (who.empty()) return StoreResult::NotMember;
  return ResultOf(Run(kRemove, {id, by, who}), nullptr);
}

// Removes up to `limit` lobbies whose last heartbeat is strictly older than the timeout: at Redis
// time 1000 with a timeout of 30, a heartbeat at 969.9 goes and one at exactly 970 stays.
std::size_t RedisLobbyStore::Expire(double, double timeout, std::size_t limit) {
  char t[32];
  std::snprintf(t, sizeof t, "%.3f", timeout);
  RedisReply r = Run(kExpire, {t, std::to_string(limit)});
  // The second element is a count here, not a lobby, so ResultOf gets no output to parse it into.
  // The count also includes heartbeat entries whose lobby value was already gone.
  if (ResultOf(r, nullptr) != StoreResult::Ok || r.elements.size() < 2) return 0;
  return static_cast<std::size_t>(std::stoull(r.elements[1].text));
}

// Walks public lobbies from the newest down, reading a page of the index and then the lobby values
// with one MGET. Returns how many index entries it went through, including those whose lobby was
// gone or unreadable, so `maxVisited` bounds the reading done and not the number of calls to
// `visit`.
std::size_t RedisLobbyStore::ScanPublic(std::uint64_t beforeSeq, std::size_t maxVisited,
                                        const std::function<bool(const Lobby&)>& visit) const {
  // Batches grow from a page's worth: most queries stop within the first, and a lobby read
  // is a JSON value parsed.
  std::size_t batch = 32;
  std::size_t seen = 0;
  // "(" makes the bound exclusive: a beforeSeq of 41 starts at 40. The largest value means no
  // bound.
  std::string upper = beforeSeq == UINT64_MAX ? "+inf" : "(" + std::to_string(beforeSeq);
  while (seen < maxVisited) {
    // With a maxVisited of 100 the pages are 32, 64 and 4; without such a cap they double up to
    // 512. The loop condition keeps `want` above zero.
    const std::size_t want = std::min(batch, maxVisited - seen);
    batch = std::min<std::size_t>(batch * 2, 512);
    RedisReply ids = Call({"ZREVRANGEBYSCORE", prefix_ + "pub", upper, "-inf", "WITHSCORES", "LIMIT", "0",
                           std::to_string(want)});
    // WITHSCORES gives id and score alternately, so an entry takes two elements. Stopping on fewer
    // than two also keeps MGET from being sent without keys.
    if (ids.type != RedisReply::Type::Array || ids.elements.size() < 2) break;
    std::vector<std::string> get = {"MGET"};
    for (std::size_t i = 0; i + 1 < ids.elements.size(); i += 2) get.push_back(prefix_ + "l:" + ids.elements[i].text);
    RedisReply values = Call(get);
    if (values.type != RedisReply::Type::Array) break;
    for (std::size_t i = 0; i < values.elements.size(); ++i) {
      // MGET answers in key order with nil for a missing key, so value i belongs to the score at 2
      // * i + 1. The bound moves before the skip below, so removed entries are not fetched again;
      // scores come from INCR and are distinct, so the exclusive bound skips no neighbour.
      upper = "(" + ids.elements[2 * i + 1].text;
      ++seen;
      if (values.elements[i].type != RedisReply::Type::String) continue;  // removed meanwhile
      auto l = LobbyFromStored(values.elements[i].text);
      if (l && !visit(*l)) return seen;
    }
    // A short page means the index is exhausted, which saves one more query: 20 entries against a
    // `want` of 32 ends the scan.
    if (ids.elements.size() / 2 < want) break;
  }
  return seen;
}

// Asks the index alone, without reading the lobby. A failed command answers false.
bool RedisLobbyStore::AnyPublicBefore(std::uint64_t beforeSeq) const {
  RedisReply r = Call({"ZREVRANGEBYSCORE", prefix_ + "pub", "(" + std::to_string(beforeSeq), "-inf", "LIMIT", "0", "1"});
  return r.type == RedisReply::Type::Array && !r.elements.empty();
}

// A Redis set has no order, so the ids are sorted as text to give callers a repeatable list. A
// reply without elements gives an empty one.
std::vector<std::string> RedisLobbyStore::LobbiesOfMember(const std::string& player) const {
  std::vector<std::string> ids;
  RedisReply r = Call({"SMEMBERS", prefix_ + "m:" + player});
  for (auto& e : r.elements) ids.push_back(e.text);
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Counts the heartbeat set, since kInsert puts private and public lobbies alike there and unindex
// takes them out; kInsert checks the total limit against the same set. A failed command counts as
// 0.
std::size_t RedisLobbyStore::Count() const {
  RedisReply r = Call({"ZCARD", prefix_ + "hb"});
  return r.type == RedisReply::Type::Integer ? static_cast<std::size_t>(r.integer) : 0;
}

}  // namespace roomd
