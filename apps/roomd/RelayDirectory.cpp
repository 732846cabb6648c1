/*
 * Records in Redis which instance holds which relay allocation, and passes calls between instances
 * using Redis lists as mailboxes. Forward pushes a JSON request onto the holder's queue and blocks
 * on a reply list named after the call; on the holder, the Serve thread pops the request, runs the
 * handler and pushes the answer there. A second thread repeats Maintain, which renews this
 * instance's presence and clears out lapsed ones. HolderOf relies on that presence to decide
 * whether forwarding is worthwhile. To shut down, call Stop before Leave.
 */
#include "apps/roomd/RelayDirectory.h"

#include <sodium.h>

#include <chrono>

#include "apps/roomd/Codes.h"

namespace roomd {

using nlohmann::json;

namespace {

// About three renewal intervals, so one late or failed renewal does not make a running instance
// look gone.
constexpr int kPresenceMs = 3000;
// Text, because it is passed as a command argument. It is shorter than the default 2 s timeout of
// RedisEndpoint, which leaves BLPOP time to report an empty wait first.
constexpr const char* kWaitSeconds = "1.5";  // a forwarded call's answer

// Keys: "r:<id>" the allocation {instance, player, address, code}; "rc:<code>" its id;
// "rp:<player>", "ra:<address>", "ri:<instance>" sets of ids; "inst:<instance>" presence
// ({"relay": its relay's address});
// "insts" the instances; "q:<instance>" calls waiting; "rr:<call>" an answer.
const char* const kPrelude = R"lua(
local P = ARGV[1]
local function release(id)
  local s = redis.call('GET', P .. 'r:' .. id)
  if not s then return end
  local r = cjson.decode(s)
  redis.call('DEL', P .. 'r:' .. id)
  if r.c ~= '' and redis.call('GET', P .. 'rc:' .. r.c) == id then redis.call('DEL', P .. 'rc:' .. r.c) end
  redis.call('SREM', P .. 'rp:' .. r.p, id)
  redis.call('SREM', P .. 'ra:' .. r.a, id)
  redis.call('SREM', P .. 'ri:' .. r.i, id)
end
)lua";

// ARGV: prefix, id, instance, player, address, per player, per address.
const std::string kReserve = std::string(kPrelude) + R"lua(
local id = ARGV[2]
if redis.call('EXISTS', P .. 'r:' .. id) == 1 then return 'id_taken' end
if redis.call('SCARD', P .. 'rp:' .. ARGV[4]) >= tonumber(ARGV[6]) then return 'quota_player' end
if redis.call('SCARD', P .. 'ra:' .. ARGV[5]) >= tonumber(ARGV[7]) then return 'quota_address' end
redis.call('SET', P .. 'r:' .. id, cjson.encode({i = ARGV[3], p = ARGV[4], a = ARGV[5], c = ''}))
redis.call('SADD', P .. 'rp:' .. ARGV[4], id)
redis.call('SADD', P .. 'ra:' .. ARGV[5], id)
redis.call('SADD', P .. 'ri:' .. ARGV[3], id)
return 'ok'
)lua";

// ARGV: prefix, id.
const std::string kRelease = std::string(kPrelude) + R"lua(
release(ARGV[2])
return 'ok'
)lua";

// ARGV: prefix, code, id. An allocation keeps the first code it was given.
const std::string kClaimCode = std::string(kPrelude) + R"lua(
local s = redis.call('GET', P .. 'r:' .. ARGV[3])
if not s then return {'gone'} end
local r = cjson.decode(s)
if r.c ~= '' then return {'ok', r.c} end
if redis.call('EXISTS', P .. 'rc:' .. ARGV[2]) == 1 then return {'taken'} end
r.c = ARGV[2]
redis.call('SET', P .. 'r:' .. ARGV[3], cjson.encode(r))
redis.call('SET', P .. 'rc:' .. ARGV[2], ARGV[3])
return {'ok', ARGV[2]}
)lua";

// ARGV: prefix, instance. Only once its presence has lapsed.
const std::string kForget = std::string(kPrelude) + R"lua(
local inst = ARGV[2]
if redis.call('EXISTS', P .. 'inst:' .. inst) == 1 then return 0 end
local ids = redis.call('SMEMBERS', P .. 'ri:' .. inst)
for _, id in ipairs(ids) do release(id) end
redis.call('DEL', P .. 'ri:' .. inst, P .. 'q:' .. inst)
redis.call('SREM', P .. 'insts', inst)
return #ids
)lua";

// Random bytes from libsodium, so instances can name calls without agreeing on a counter;
// Forward's 12 bytes are 96 random bits.
std::string RandomHex(std::size_t bytes) {
  std::vector<unsigned char> b(bytes);
  randombytes_buf(b.data(), b.size());
  return HexOf(b.data(), b.size());
}

}  // namespace

Status RelayDirectory::Unreachable() {
  return Status::Error(503, "the shared relay directory cannot be reached; try again", error_name::kStoreUnavailable);
}

RelayDirectory::RelayDirectory(RedisEndpoint endpoint, std::string prefix, std::string instance, Handler handler)
    : pool_(std::move(endpoint)), prefix_(std::move(prefix)), instance_(std::move(instance)), handler_(std::move(handler)) {}

// The threads use this object's members, and destroying a std::thread that is still joinable ends
// the process. Leave is not run from here: without it the presence key expires and another
// instance clears the allocations.
RelayDirectory::~RelayDirectory() { Stop(); }

// The address is stored before the threads exist because the keeper reads it without a lock. The
// first Maintain runs on the caller's thread, so presence has been sent by the time calls are
// served. Meant to be called once: stop_ is not reset, and assigning over a running thread would
// end the process.
void RelayDirectory::Start(const std::string& relayAddress) {
  relayAddress_ = relayAddress;
  Maintain();
  server_ = std::thread([this] { Serve(); });
  keeper_ = std::thread([this] {
    while (!stop_) {
      // Ten short sleeps in place of one second, so Stop waits around 100 ms for a sleeping
      // keeper.
      for (int i = 0; i < 10 && !stop_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (!stop_) Maintain();
    }
  });
}

// May be repeated, as joined threads are skipped. It waits for Serve's current BLPOP (up to 0.5 s)
// or for a handler in progress, so it must not be called from the handler, which runs on the
// thread being joined.
void RelayDirectory::Stop() {
  stop_ = true;
  if (server_.joinable()) server_.join();
  if (keeper_.joinable()) keeper_.join();
}

// SET with PX writes the value and its expiry in one command, so a presence key cannot be left
// behind without an expiry. The SADD is repeated because kForget takes a lapsed instance out of
// "insts", and one that comes back has to be listed again.
void RelayDirectory::Maintain() {
  auto redis = pool_.Take();
  redis->Command({"SET", prefix_ + "inst:" + instance_, json{{"relay", relayAddress_}}.dump(), "PX",
                  std::to_string(kPresenceMs)});
  redis->Command({"SADD", prefix_ + "insts", instance_});
  RedisReply all = redis->Command({"SMEMBERS", prefix_ + "insts"});
  // The EXISTS is a first look that avoids needless scripts. kForget tests the presence again
  // inside Redis, so an instance that renewed it in between keeps its allocations.
  for (auto& e : all.elements)
    if (e.text != instance_ && redis->Command({"EXISTS", prefix_ + "inst:" + e.text}).integer == 0)
      redis->Script(kForget, {prefix_, e.text});
}

// The presence must go first, since kForget does nothing while the key exists. Call it after Stop:
// a running keeper would put the presence back with its next Maintain.
void RelayDirectory::Leave() {
  auto redis = pool_.Take();
  redis->Command({"DEL", prefix_ + "inst:" + instance_});
  redis->Script(kForget, {prefix_, instance_});
}

// Quota checks and writes are one script, so instances reserving at the same moment cannot exceed
// a quota together. A count equal to the limit is refused: with a perPlayer of 2, a player holding
// two gets 429. Unlike the lobby scripts, this one answers with a bare word and not an array.
Status RelayDirectory::Reserve(std::uint32_t id, const std::string& player, const std::string& address,
                               const RelayQuotas& q) {
  RedisReply r = pool_.Take()->Script(kReserve, {prefix_, std::to_string(id), instance_, player, address,
                                                 std::to_string(q.perPlayer), std::to_string(q.perAddress)});
  if (r.IsError() || (r.type != RedisReply::Type::Status && r.type != RedisReply::Type::String)) return Unreachable();
  if (r.text == "ok") return Status::Success();
  if (r.text == "id_taken") return Status::Error(409, "allocation id taken");
  if (r.text == "quota_player")
    return Status::Error(429, "you hold " + std::to_string(q.perPlayer) + " relay allocations already",
                         error_name::kAllocationQuota);
  return Status::Error(429, "too many relay allocations from your address", error_name::kAllocationQuota);
}

// Also drops the allocation's join code and its entries in the quota sets. An id that is not in
// the directory still gives true, so releasing twice does no harm.
bool RelayDirectory::Release(std::uint32_t id) {
  return !pool_.Take()->Script(kRelease, {prefix_, std::to_string(id)}).IsError();
}

// Tells the outcomes apart by reply size: 'ok' comes with the code, 'taken' and 'gone' come alone.
// For 'gone' both flags are false and the result is empty. If the allocation already has code A,
// claiming B returns A and leaves B free. Both flags are set on each call.
std::string RelayDirectory::ClaimCode(const std::string& code, std::uint32_t id, bool& taken, bool& unreachable) {
  RedisReply r = pool_.Take()->Script(kClaimCode, {prefix_, code, std::to_string(id)});
  unreachable = r.IsError() || r.type != RedisReply::Type::Array;
  taken = r.elements.size() == 1 && r.elements[0].text == "taken";
  return r.elements.size() == 2 && r.elements[0].text == "ok" ? r.elements[1].text : std::string();
}

// An empty Holder means there is nowhere to forward to: no record, an unreadable one, an
// allocation held by this instance, or a holder whose presence has lapsed. Checking the presence
// spares the caller a wait on a queue that nobody reads.
RelayDirectory::Holder RelayDirectory::HolderOf(std::uint32_t id) {
  auto redis = pool_.Take();
  RedisReply r = redis->Command({"GET", prefix_ + "r:" + std::to_string(id)});
  if (r.IsError()) return {std::nullopt, true};
  if (r.type != RedisReply::Type::String) return {};
  const json j = json::parse(r.text, nullptr, false);
  if (!j.is_object() || !j.contains("i") || !j["i"].is_string()) return {};
  const std::string holder = j["i"];
  if (holder == instance_) return {};
  RedisReply alive = redis->Command({"EXISTS", prefix_ + "inst:" + holder});
  if (alive.IsError()) return {std::nullopt, true};
  if (alive.integer != 1) return {};
  return {holder, false};
}

// `id` is set once the stored text is a valid number, even if the Holder comes back empty, so the
// caller can still look for the allocation in its own memory.
RelayDirectory::Holder RelayDirectory::HolderOfCode(const std::string& code, std::uint32_t& id) {
  RedisReply r = pool_.Take()->Command({"GET", prefix_ + "rc:" + code});
  if (r.IsError()) return {std::nullopt, true};
  if (r.type != RedisReply::Type::String) return {};
  unsigned long long v = 0;
  try {
    v = std::stoull(r.text);
  } catch (...) {
    return {};
  }
  // Without this check the cast would wrap around: 4294967297 would become id 1, another
  // allocation.
  if (v > 0xFFFFFFFFull) return {};
  id = static_cast<std::uint32_t>(v);
  return HolderOf(id);
}

// Keeps one pooled connection for the whole exchange, so each waiting caller occupies its own for
// up to the wait time.
RelayAnswer RelayDirectory::Forward(const std::string& instance, const RelayCall& call) {
  const std::string callId = RandomHex(12);
  const json request = {{"id", callId},
                        {"op", call.op},
                        {"player", call.player},
                        {"allocationId", call.allocationId},
                        {"joinCode", call.joinCode}};
  auto redis = pool_.Take();
  const std::string queue = prefix_ + "q:" + instance;
  if (redis->Command({"RPUSH", queue, request.dump()}).IsError()) return {Unreachable(), {}};
  // Renewed with each push, so requests to an instance that stopped reading disappear 5 s after
  // the last one.
  redis->Command({"PEXPIRE", queue, "5000"});
  // An answer pushed before this command starts is not lost, because the list keeps it. The random
  // call id in the key keeps concurrent calls from taking each other's answers.
  RedisReply r = redis->Command({"BLPOP", prefix_ + "rr:" + callId, kWaitSeconds});
  // BLPOP answers with the key and the value, so the payload is element 1; a wait that ran out or
  // a lost connection has another shape and becomes 503.
  if (r.type != RedisReply::Type::Array || r.elements.size() != 2)
    return {Status::Error(503, "the relay holding that room does not answer; try again", error_name::kRelayUnavailable), {}};
  const json a = json::parse(r.elements[1].text, nullptr, false);
  if (!a.is_object()) return {Status::Error(503, "the relay holding that room answered nonsense"), {}};
  RelayAnswer out;
  out.status = {a.value("status", 503), a.value("message", std::string()), a.value("error", std::string())};
  out.body = a.value("body", json::object());
  return out;
}

// Uses a client of its own because it blocks for most of its life and would otherwise hold a
// pooled connection. The 0.5 s BLPOP limit is what lets the loop notice stop_ on an idle queue.
void RelayDirectory::Serve() {
  RedisClient redis(pool_.Endpoint());
  const std::string queue = prefix_ + "q:" + instance_;
  while (!stop_) {
    RedisReply r = redis.Command({"BLPOP", queue, "0.5"});
    // Pauses so that an unreachable Redis does not turn the loop into a busy one.
    if (r.lost) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      continue;
    }
    if (r.type != RedisReply::Type::Array || r.elements.size() != 2) continue;
    const json j = json::parse(r.elements[1].text, nullptr, false);
    // Without an id there is no list to answer on, so the request is dropped. The same happens
    // below when a field has the wrong type; the caller then gets 503 when its wait ends.
    if (!j.is_object() || !j.contains("id") || !j["id"].is_string()) continue;
    RelayCall call;
    try {
      call.op = j.value("op", std::string());
      call.player = j.value("player", std::string());
      call.allocationId = j.value("allocationId", std::uint32_t{0});
      call.joinCode = j.value("joinCode", std::string());
    } catch (const json::exception&) {
      continue;
    }
    // Runs on this thread, so calls are answered one at a time, and a slow handler can make those
    // queued behind it outlast their callers' wait.
    const RelayAnswer a = handler_(call);
    const json answer = {{"status", a.status.code}, {"message", a.status.message}, {"error", a.status.error}, {"body", a.body}};
    const std::string key = prefix_ + "rr:" + j["id"].get<std::string>();
    redis.Command({"RPUSH", key, answer.dump()});
    // Clears the answer if the caller has already given up and nobody will pop it.
    redis.Command({"PEXPIRE", key, "5000"});
  }
}

}  // namespace roomd
