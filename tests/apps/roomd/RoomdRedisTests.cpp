// Several roomd instances on one Redis (a redis-server of the test's own): one lobby list,
// atomic joins, expiry, paging, relay allocations found from any instance and quotas that
// count every instance; an instance killed under live rooms leaves the others serving.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/game/support/RedisProcess.h"
#include "tests/game/support/RoomProcesses.h"

using game::testing::RedisProcess;
using game::testing::RoomdProcess;
using game::testing::SecretFile;
using nlohmann::json;

namespace {

// Monotonic seconds, so a change of the wall clock can't move the deadlines built on it. Only the
// difference between two calls means anything.
double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A status of 0 means no HTTP answer came at all, and body is then null. Tests check the status
// before they index a const body, since operator[] on a const json needs the key to be there.
struct Answer {
  int status = 0;
  json body;
};

// One signed-in player talking to one instance.
struct Player {
  int port = 0;
  std::string token;
  // Opens a new connection for each call and keeps no state, so one Player can be copied into
  // threads and used from several at once. The body goes out with POST only; GET and DELETE drop
  // it.
  Answer Call(const std::string& method, const std::string& path, const json& body = json::object()) const {
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(2);
    c.set_read_timeout(5);
    httplib::Headers h;
    // Signing in is the call made without a token: SignIn starts from a Player whose token is
    // empty.
    if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
    httplib::Result r = method == "GET"      ? c.Get(path, h)
                        : method == "DELETE" ? c.Delete(path, h)
                                             : c.Post(path, h, body.dump(), "application/json");
    if (!r) return {};
    // An empty body, as a 204 has, reads as an empty object. Parsing with exceptions off turns
    // malformed text into a discarded value instead of throwing out of the test.
    return {r->status, json::parse(r->body.empty() ? "{}" : r->body, nullptr, false)};
  }
  // The same player (same token) through another instance.
  Player Via(int otherPort) const { return {otherPort, token}; }
};

// Falls back to an empty token when the answer carries none, which lets a test check a sign-in by
// looking at the token alone.
Player SignIn(int port) {
  Player p{port, {}};
  p.token = p.Call("POST", "/v1/auth/anonymous").body.value("token", "");
  return p;
}

// The START_KEY entry is marked for members, so a test can tell from its presence in an answer
// that the caller was taken in as one.
json NewLobby(const std::string& name, int maxPlayers, bool isPrivate = false) {
  return {{"name", name}, {"maxPlayers", maxPlayers}, {"isPrivate", isPrivate},
          {"data", {{"START_KEY", {{"value", "CODE12"}, {"visibility", "member"}}}}}};
}

// Keeps the order of the answer, because several tests compare it. An answer object without
// results gives an empty list, the same as a query that found nothing.
std::vector<std::string> Names(const Answer& a) {
  std::vector<std::string> out;
  for (auto& l : a.body.value("results", json::array())) out.push_back(l.value("name", ""));
  return out;
}

// Each test gets its own Redis, secret file and pair of instances, so lobbies never carry over
// from one test to the next. The instances are declared last and therefore destroyed first, while
// the Redis and the secret file they were started with still exist.
struct RoomdRedis : ::testing::Test {
  RedisProcess redis;
  SecretFile secret;
  std::unique_ptr<RoomdProcess> a, b;

  void SetUp() override {
    // A fatal failure here keeps the test body from running, so no test dereferences a or b when
    // they were never made.
    ASSERT_TRUE(redis.Running()) << redis.Error();
    Start("");
  }
  // Both instances get identical flags: the same Redis gives them one set of lobbies, the same
  // secret lets each accept the other's tokens. A test that needs other flags resets a and b
  // first, because assigning a new process to the pointer would start it before the old one is
  // destroyed.
  void Start(const std::string& extra) {
    const std::string flags = "--redis " + redis.Address() + " --secret-file " + secret.Path() + " " + extra;
    a = std::make_unique<RoomdProcess>(flags);
    b = std::make_unique<RoomdProcess>(flags);
    ASSERT_TRUE(a->Running()) << a->Error();
    ASSERT_TRUE(b->Running()) << b->Error();
  }
};

}  // namespace

TEST_F(RoomdRedis, ALobbyMadeOnOneInstanceIsListedAndJoinedByIdAndByCodeOnTheOther) {
  Player host = SignIn(a->HttpPort());
  const Answer made = host.Call("POST", "/v1/lobbies", NewLobby("Praia", 4));
  ASSERT_EQ(made.status, 200) << made.body.dump();
  // Both are needed later: the id for joining and managing the lobby, the code for the player who
  // joins without knowing the id.
  const std::string id = made.body["id"], code = made.body["code"];

  Player viaB = SignIn(b->HttpPort());
  EXPECT_EQ(Names(viaB.Call("POST", "/v1/lobbies/query")), std::vector<std::string>{"Praia"});
  const Answer byId = viaB.Call("POST", "/v1/lobbies/" + id + "/join");
  ASSERT_EQ(byId.status, 200);
  EXPECT_EQ(byId.body["data"]["START_KEY"]["value"], "CODE12");  // a member now
  Player other = SignIn(b->HttpPort());
  std::string lower = code;
  // The cast to unsigned char matters because tolower is undefined for negative values, which a
  // plain char may hold.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(other.Call("POST", "/v1/lobbies/join-by-code", {{"code", lower}}).status, 200);

  // The host, back on its own instance, sees both through its heartbeat; the same token
  // signs in on either instance as the same player.
  const Answer hb = host.Call("POST", "/v1/lobbies/" + id + "/heartbeat");
  ASSERT_EQ(hb.status, 200);
  // The host, viaB and other: one joined by id, one by code, both through the other instance.
  EXPECT_EQ(hb.body["players"].size(), 3u);
  EXPECT_EQ(host.Via(b->HttpPort()).Call("POST", "/v1/lobbies/" + id + "/heartbeat").status, 200);
  // viaB is a member but not the host, so its heartbeat is refused. Together with the line above,
  // this shows that the right depends on the player in the token and not on the instance asked.
  EXPECT_EQ(viaB.Call("POST", "/v1/lobbies/" + id + "/heartbeat").status, 403);

  // A private lobby is joined by code only, from either instance.
  const Answer hidden = host.Call("POST", "/v1/lobbies", NewLobby("Segredo", 4, true));
  ASSERT_EQ(hidden.status, 200);
  // Knowing the id of a private lobby is not enough: the join answers 404, while the code on the
  // next line lets the same player in.
  EXPECT_EQ(viaB.Call("POST", "/v1/lobbies/" + hidden.body["id"].get<std::string>() + "/join").status, 404);
  EXPECT_EQ(viaB.Call("POST", "/v1/lobbies/join-by-code", {{"code", hidden.body["code"]}}).status, 200);
  EXPECT_EQ(Names(other.Call("POST", "/v1/lobbies/query")), std::vector<std::string>{"Praia"});

  // Leaving through one instance, deleting through the other.
  EXPECT_EQ(other.Via(a->HttpPort()).Call("DELETE", "/v1/lobbies/" + id + "/players/" +
                                                        byId.body["players"][0]["id"].get<std::string>()).status,
            403);
  EXPECT_EQ(host.Via(b->HttpPort()).Call("DELETE", "/v1/lobbies/" + id).status, 204);
  EXPECT_TRUE(Names(viaB.Call("POST", "/v1/lobbies/query")).empty());
  // viaB was in two lobbies; deleting the public one must also take it off this player's own list.
  EXPECT_EQ(viaB.Call("GET", "/v1/players/me/lobbies").body["lobbies"].size(), 1u);  // the private one
}

TEST_F(RoomdRedis, PagesAreNewestFirstAndTheirTokenGoesOnThroughAnotherInstance) {
  std::vector<Player> hosts;
  for (int i = 0; i < 5; ++i) {
    // Even numbers go to a and odd ones to b, so the newest-first order has to hold across lobbies
    // made on different instances.
    Player h = SignIn((i % 2 ? b : a)->HttpPort());
    ASSERT_EQ(h.Call("POST", "/v1/lobbies", NewLobby("Sala" + std::to_string(i), 4)).status, 200);
    hosts.push_back(h);
  }
  Player viewer = SignIn(a->HttpPort());
  std::vector<std::string> seen;
  json q = {{"count", 2}};
  // Five lobbies at two a page take three pages: Sala4 and Sala3, Sala2 and Sala1, then Sala0. The
  // limit of five only stops the loop if a token kept coming back.
  for (int page = 0; page < 5; ++page) {
    const Answer r = viewer.Via(page % 2 ? b->HttpPort() : a->HttpPort()).Call("POST", "/v1/lobbies/query", q);
    ASSERT_EQ(r.status, 200);
    for (auto& n : Names(r)) seen.push_back(n);
    if (!r.body.contains("continuationToken")) break;
    // The next page is asked of the other instance, so the token must carry or point to a position
    // that both understand.
    q["continuationToken"] = r.body["continuationToken"];
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Sala4", "Sala3", "Sala2", "Sala1", "Sala0"}));
}

TEST_F(RoomdRedis, TheLastPlaceGoesToExactlyOnePlayerOfThoseRacingThroughTwoInstances) {
  // One round could pass by luck of timing, so the race is run six times, each with a new host and
  // lobby.
  constexpr int kRounds = 6, kRacers = 8;
  for (int round = 0; round < kRounds; ++round) {
    Player host = SignIn(a->HttpPort());
    const Answer made = host.Call("POST", "/v1/lobbies", NewLobby("Ultima", 3));  // the host and two places
    ASSERT_EQ(made.status, 200);
    const std::string id = made.body["id"];
    // Three places less the host and this player leaves exactly one for the eight racers.
    ASSERT_EQ(SignIn(b->HttpPort()).Call("POST", "/v1/lobbies/" + id + "/join").status, 200);  // one place left

    std::vector<Player> racers;
    // Signing in happens before the threads start, so the race itself consists of join calls only,
    // four through each instance.
    for (int i = 0; i < kRacers; ++i) racers.push_back(SignIn((i % 2 ? b : a)->HttpPort()));
    // The racers spin on go until it is set, which brings their joins close together. The other
    // three count outcomes from several threads and must be atomic.
    std::atomic<int> go{0}, joined{0}, full{0}, other{0};
    std::vector<std::thread> threads;
    for (auto& r : racers)
      threads.emplace_back([&, r] {
        while (go.load() == 0) std::this_thread::yield();
        const Answer ans = r.Call("POST", "/v1/lobbies/" + id + "/join");
        if (ans.status == 200) ++joined;
        else if (ans.status == 409 && ans.body.value("code", "") == "lobby_full") ++full;
        else ++other;
      });
    go = 1;
    for (auto& t : threads) t.join();
    EXPECT_EQ(joined.load(), 1) << "round " << round;
    EXPECT_EQ(full.load(), kRacers - 1) << "round " << round;
    // Catches what is neither a join nor lobby_full, including status 0 for a call that got no
    // answer.
    EXPECT_EQ(other.load(), 0) << "round " << round;
    // The stored lobby must agree with the answers: three players, not four, even if the counts
    // above came out right.
    EXPECT_EQ(host.Call("POST", "/v1/lobbies/" + id + "/heartbeat").body["players"].size(), 3u);
    ASSERT_EQ(host.Call("DELETE", "/v1/lobbies/" + id).status, 204);
  }
}

TEST_F(RoomdRedis, ALobbyWhoseHostStopsHeartbeatingExpiresFromEveryInstance) {
  // Both default instances go before the new pair starts, so none with the longer-lived settings
  // is left on this Redis.
  a.reset();
  b.reset();
  Start("--lobby-timeout 1");
  Player kept = SignIn(a->HttpPort()), dropped = SignIn(b->HttpPort());
  const std::string keptId = kept.Call("POST", "/v1/lobbies", NewLobby("Viva", 4)).body["id"];
  ASSERT_EQ(dropped.Call("POST", "/v1/lobbies", NewLobby("Morta", 4)).status, 200);
  Player viewer = SignIn(b->HttpPort());
  // The wait is 2.5 times the one-second timeout, while heartbeats come about every 0.3 s. Viva is
  // therefore renewed well in time and Morta, which gets none, is well past its end.
  const double end = Now() + 2.5;
  while (Now() < end) {  // the kept lobby's host heartbeats through the other instance
    ASSERT_EQ(kept.Via(b->HttpPort()).Call("POST", "/v1/lobbies/" + keptId + "/heartbeat").status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  EXPECT_EQ(Names(viewer.Call("POST", "/v1/lobbies/query")), std::vector<std::string>{"Viva"});
  EXPECT_EQ(Names(viewer.Via(a->HttpPort()).Call("POST", "/v1/lobbies/query")), std::vector<std::string>{"Viva"});
  // Its place in the host's quota is free again.
  EXPECT_TRUE(dropped.Call("GET", "/v1/players/me/lobbies").body["lobbies"].empty());
}

TEST_F(RoomdRedis, AllocationsAreFoundFromAnyInstanceAndTheQuotasCountEveryInstance) {
  a.reset();
  b.reset();
  // With limits of one, the very next request shows whether the count is shared: each second
  // request below goes to b while the first was made on a.
  Start("--allocations-per-player 1 --lobbies-per-player 1");
  Player host = SignIn(a->HttpPort());
  const Answer alloc = host.Call("POST", "/v1/relay/allocations", {{"maxConnections", 2}});
  ASSERT_EQ(alloc.status, 200);
  // The allocation lives on the relay of the instance that made it, so the port is a's here and
  // must still be a's when b hands it out below.
  EXPECT_EQ(alloc.body["relayPort"], a->RelayPort());
  const std::string path = "/v1/relay/allocations/" + std::to_string(alloc.body["allocationId"].get<std::uint32_t>());

  // The join code asked through the other instance is the allocation's one code.
  const Answer code = host.Via(b->HttpPort()).Call("POST", path + "/join-code");
  ASSERT_EQ(code.status, 200) << code.body.dump();
  // Asking again must return the existing code; a fresh one would leave players holding different
  // codes for one room.
  EXPECT_EQ(host.Call("POST", path + "/join-code").body["joinCode"], code.body["joinCode"]);

  // A client joining through the other instance is sent to the relay that holds the room.
  Player client = SignIn(b->HttpPort());
  const Answer grant = client.Call("POST", "/v1/relay/join", {{"joinCode", code.body["joinCode"]}});
  ASSERT_EQ(grant.status, 200) << grant.body.dump();
  EXPECT_EQ(grant.body["relayPort"], a->RelayPort());
  EXPECT_EQ(grant.body["allocationId"], alloc.body["allocationId"]);
  const Answer conns = host.Via(b->HttpPort()).Call("GET", path + "/connections");
  ASSERT_EQ(conns.status, 200);
  ASSERT_EQ(conns.body["connections"].size(), 1u);
  // The grant alone creates the connection entry. No relay traffic is sent in this test, so the
  // entry stays unbound.
  EXPECT_EQ(conns.body["connections"][0]["bound"], false);
  EXPECT_EQ(client.Call("GET", path + "/connections").status, 403);  // host only, wherever asked
  EXPECT_EQ(client.Call("POST", "/v1/relay/join", {{"joinCode", "NOPE99"}}).status, 404);

  // One allocation and one lobby per player, counted over both instances.
  const Answer second = host.Via(b->HttpPort()).Call("POST", "/v1/relay/allocations", {{"maxConnections", 2}});
  EXPECT_EQ(second.status, 429);
  EXPECT_EQ(second.body["code"], "quota_allocations");
  ASSERT_EQ(host.Call("POST", "/v1/lobbies", NewLobby("Uma", 4)).status, 200);
  const Answer lobby2 = host.Via(b->HttpPort()).Call("POST", "/v1/lobbies", NewLobby("Duas", 4));
  EXPECT_EQ(lobby2.status, 429);
  EXPECT_EQ(lobby2.body["code"], "quota_lobbies");
}

TEST_F(RoomdRedis, AKilledInstanceLeavesTheOthersServingAndItsAllocationsGone) {
  Player host = SignIn(a->HttpPort());
  const Answer alloc = host.Call("POST", "/v1/relay/allocations", {{"maxConnections", 2}});
  ASSERT_EQ(alloc.status, 200);
  const std::string path = "/v1/relay/allocations/" + std::to_string(alloc.body["allocationId"].get<std::uint32_t>());
  // Fetched while a is still alive, since the loop below needs a code that was valid before the
  // kill.
  const std::string code = host.Call("POST", path + "/join-code").body["joinCode"];
  ASSERT_EQ(host.Call("POST", "/v1/lobbies", NewLobby("Sala", 4)).status, 200);
  Player survivor = SignIn(b->HttpPort());
  ASSERT_EQ(survivor.Call("POST", "/v1/lobbies", NewLobby("Outra", 4)).status, 200);

  a->Kill();
  // The list is still served (the dead host's lobby stays until its heartbeats are missed).
  EXPECT_EQ(Names(survivor.Call("POST", "/v1/lobbies/query")), (std::vector<std::string>{"Outra", "Sala"}));
  // Its relay's allocations leave the directory once its presence lapses (3 s).
  Player client = SignIn(b->HttpPort());
  int status = 0;
  // Twice the three seconds after which the presence lapses, to leave room for a slow machine.
  const double deadline = Now() + 6;
  // Polls until the first 404 or the deadline. Earlier answers are not judged, because the
  // allocation may still be listed until the presence lapses; only the last status counts.
  while (Now() < deadline && (status = client.Call("POST", "/v1/relay/join", {{"joinCode", code}}).status) != 404)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(status, 404);
  // The dead instance's allocation no longer counts against its host.
  EXPECT_EQ(host.Via(b->HttpPort()).Call("POST", "/v1/relay/allocations", {{"maxConnections", 2}}).status, 200);
}

TEST(RoomdRedisStart, WithoutRedisOrASecretRoomdRefusesToStart) {
  SecretFile secret;
  // The secret is given, so the Redis address is the one thing amiss. The second process below is
  // started without a secret file.
  RoomdProcess noRedis("--redis 127.0.0.1:1 --secret-file " + secret.Path());
  EXPECT_FALSE(noRedis.Running());
  RoomdProcess noSecret("--redis 127.0.0.1:6379");
  EXPECT_FALSE(noSecret.Running());
}

TEST_F(RoomdRedis, WithRedisGoneCallsAnswerServiceUnavailableAndSignInGoesOn) {
  Player host = SignIn(a->HttpPort());
  ASSERT_EQ(host.Call("POST", "/v1/lobbies", NewLobby("Sala", 4)).status, 200);
  redis.Stop();
  // Each call gets a body that would be valid with Redis up, so a 503 can't be mistaken for a
  // complaint about the request.
  for (const auto& [method, path] : std::vector<std::pair<std::string, std::string>>{
           {"POST", "/v1/lobbies/query"}, {"POST", "/v1/lobbies"}, {"GET", "/v1/players/me/lobbies"},
           {"POST", "/v1/relay/allocations"}}) {
    const Answer r = host.Call(method, path, method == "POST" && path == "/v1/lobbies" ? NewLobby("Outra", 4)
                                             : path == "/v1/relay/allocations"       ? json{{"maxConnections", 2}}
                                                                                     : json::object());
    EXPECT_EQ(r.status, 503) << path;
    EXPECT_EQ(r.body.value("code", ""), "store_unavailable") << path;
  }
  EXPECT_FALSE(SignIn(b->HttpPort()).token.empty());  // stateless: no Redis needed

  // Redis comes back (empty: nothing was saved): both instances serve again without a restart,
  // one list and one relay directory.
  ASSERT_TRUE(redis.Restart()) << redis.Error();
  int status = 0;
  const double deadline = Now() + 5;
  // The instances need a moment to reconnect. The loop ends at the first 200, so the lobby is made
  // once, and the list below holds it alone because the earlier Sala went with the old Redis.
  while (Now() < deadline && (status = host.Call("POST", "/v1/lobbies", NewLobby("De volta", 4)).status) != 200)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(status, 200);
  EXPECT_EQ(Names(SignIn(b->HttpPort()).Call("POST", "/v1/lobbies/query")), (std::vector<std::string>{"De volta"}));
  const Answer alloc = host.Call("POST", "/v1/relay/allocations", {{"maxConnections", 2}});
  ASSERT_EQ(alloc.status, 200);
  const std::string code =
      host.Call("POST", "/v1/relay/allocations/" + std::to_string(alloc.body["allocationId"].get<std::uint32_t>()) +
                            "/join-code")
          .body.value("joinCode", "");
  ASSERT_FALSE(code.empty());
  // A's presence is back too (within its refresh, a second): B hands the join to A's relay.
  const Player client = SignIn(b->HttpPort());
  Answer join;
  // The pause sits in the loop's step, so a successful join breaks out at once. Until a's presence
  // is back, b may not know the relay, and such answers are simply retried for up to three
  // seconds.
  for (const double until = Now() + 3; Now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(100)))
    if ((join = client.Call("POST", "/v1/relay/join", {{"joinCode", code}})).status == 200) break;
  EXPECT_EQ(join.status, 200) << join.body.dump();
  EXPECT_EQ(join.body.value("relayPort", 0), a->RelayPort());
}
