// The HTTP face of the lobby, relay and sign-in services, through roomd's own routes: sign-in,
// the lobby's life, what only a host may do, and every quota and rate answering 429 with its
// name while other players go on being served.
#include <gtest/gtest.h>
#include <sodium.h>

#include <nlohmann/json.hpp>

#include "apps/roomd/Roomd.h"
#include "tests/apps/roomd/RoomdRequests.h"

using namespace roomd;
using namespace roomd::testing;
using nlohmann::json;

namespace {

// Sends raw HTTP requests straight into Roomd::Handle and parses what comes back, so no socket is
// opened and the caller's address is just an argument. SetUp builds a service with default flags,
// and a test that needs other quotas calls Make again before it signs anyone in, which replaces
// that service. Time comes from the fixture's own clock, which stands still until a test adds to
// it, so refills can be counted exactly. Most tests sign players in first and pass their tokens to
// the later calls.
struct Routes : ::testing::Test {
  double now = 1000;
  std::unique_ptr<Roomd> service;
  void Make(std::vector<std::string> flags = {}) {
    // sodium_init returns 1 when the library is already initialised, as it is from the second Make
    // on, so only a negative result is a failure.
    ASSERT_GE(sodium_init(), 0);
    Options o;
    std::string error;
    ASSERT_TRUE(ParseOptions(flags, o, error)) << error;
    // The fixed 32-byte key spares the test a key file. The lambda reads the member at each call,
    // so raising `now` moves the service's time at once.
    service = std::make_unique<Roomd>(o, std::vector<unsigned char>(32, 7), [this] { return now; });
  }
  void SetUp() override { Make(); }
  Reply Call(const std::string& method, const std::string& path, const std::string& token = {},
             const std::string& body = {}, const std::string& ip = "127.0.0.1") {
    return ParseReply(service->Handle(RawRequest(method, path, token, body), ip));
  }
  std::string SignIn(const std::string& ip = "127.0.0.1") {
    Reply r = Call("POST", "/v1/auth/anonymous", {}, "{}", ip);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    EXPECT_EQ(r.status, 200) << r.body;
    return r.Json().value("token", "");
  }
  Reply Create(const std::string& token, const std::string& ip = "127.0.0.1", bool isPrivate = false) {
    return Call("POST", "/v1/lobbies", token,
                json{{"name", "Sala"}, {"maxPlayers", 4}, {"isPrivate", isPrivate}}.dump(), ip);
  }
};

}  // namespace

TEST_F(Routes, SignInIsStableAndCallsWithoutATokenAreRefused) {
  Reply first = Call("POST", "/v1/auth/anonymous", {}, "{}");
  ASSERT_EQ(first.status, 200);
  const json a = first.Json();
  // Sending the token back in the body signs in as the same player instead of making a new one.
  Reply again = Call("POST", "/v1/auth/anonymous", {}, json{{"token", a["token"]}}.dump());
  EXPECT_EQ(again.Json()["playerId"], a["playerId"]);  // signing in twice is harmless

  EXPECT_EQ(Call("POST", "/v1/lobbies/query", {}, "{}").status, 401);
  Reply forged = Call("POST", "/v1/lobbies/query", "v1.zz", "{}");
  EXPECT_EQ(forged.status, 401);
  EXPECT_EQ(forged.body.find("v1.zz"), std::string::npos);  // no token in error texts
  EXPECT_EQ(Call("POST", "/v1/lobbies", a["token"], "{not json").status, 400);
  Reply unknown = Call("GET", "/v1/nothing-here");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.Json()["code"], "not_found");  // our own answer, not the library's
}

TEST_F(Routes, CreateListJoinByIdAndByCodeThenDelete) {
  const std::string host = SignIn(), guest = SignIn();
  // The name ends in a zero-width space, and the lobby must still be created. The three data
  // entries differ in visibility: START_KEY is for members, the others are public.
  json create = {{"name", "Sala\u200b"},
                 {"maxPlayers", 8},
                 {"isPrivate", false},
                 {"data",
                  {{"START_KEY", {{"value", "JOIN42"}, {"visibility", "member"}}},
                   {"VERSION", {{"value", "1.0"}, {"visibility", "public"}}},
                   {"GAMEMODE", {{"value", "Roleplay"}, {"visibility", "public"}}}}}};
  Reply r = Call("POST", "/v1/lobbies", host, create.dump());
  ASSERT_EQ(r.status, 200) << r.body;
  const json lobby = r.Json();
  const std::string id = lobby["id"];
  EXPECT_EQ(lobby["data"]["START_KEY"]["value"], "JOIN42");

  // "More than -1 free slots" holds even for a full lobby, so the filter should drop nothing.
  const json list =
      Call("POST", "/v1/lobbies/query", guest,
           json{{"filters", {{{"field", "availableSlots"}, {"op", "gt"}, {"value", "-1"}}}}}.dump())
          .Json()["results"];
  ASSERT_EQ(list.size(), 1u);
  // The guest has not joined yet, so its listing must hold neither the member-only entry nor the
  // join code.
  EXPECT_FALSE(list[0]["data"].contains("START_KEY"));
  EXPECT_FALSE(list[0].contains("code"));

  Reply j = Call("POST", "/v1/lobbies/" + id + "/join", guest);
  ASSERT_EQ(j.status, 200);
  EXPECT_EQ(j.Json()["data"]["START_KEY"]["value"], "JOIN42");
  // A third player signs in inside this call and joins by code. With the host and the guest that
  // makes the three players the heartbeat reports below.
  EXPECT_EQ(Call("POST", "/v1/lobbies/join-by-code", SignIn(), json{{"code", lobby["code"]}}.dump()).status, 200);

  // The heartbeat answers with the lobby as its host sees it: who joined.
  Reply beat = Call("POST", "/v1/lobbies/" + id + "/heartbeat", host);
  ASSERT_EQ(beat.status, 200);
  EXPECT_EQ(beat.Json()["players"].size(), 3u);
  EXPECT_FALSE(beat.Json()["players"][1]["id"].get<std::string>().empty());
  // The guest is a member by now, so the 403 shows that membership alone does not allow a
  // heartbeat.
  EXPECT_EQ(Call("POST", "/v1/lobbies/" + id + "/heartbeat", guest).status, 403);

  Reply mine = Call("GET", "/v1/players/me/lobbies", guest);
  EXPECT_EQ(mine.Json()["lobbies"], json::array({id}));
  EXPECT_EQ(Call("DELETE", "/v1/lobbies/" + id, guest).status, 403);
  EXPECT_EQ(Call("DELETE", "/v1/lobbies/" + id, host).status, 204);
  // Deleting the lobby must also take it out of the lists of players who had joined it.
  EXPECT_EQ(Call("GET", "/v1/players/me/lobbies", guest).Json()["lobbies"], json::array());
}

TEST_F(Routes, OnlyTheHostSeesWhoHoldsItsRelayConnections) {
  const std::string host = SignIn(), guest = SignIn();
  Reply alloc = Call("POST", "/v1/relay/allocations", host, R"({"maxConnections":4})");
  ASSERT_EQ(alloc.status, 200) << alloc.body;
  // The id arrives as a JSON number and is turned into text for the paths below.
  const std::string id = std::to_string(alloc.Json()["allocationId"].get<std::uint32_t>());
  const std::string code = Call("POST", "/v1/relay/allocations/" + id + "/join-code", host).Json()["joinCode"];
  ASSERT_EQ(Call("POST", "/v1/relay/join", guest, json{{"joinCode", code}}.dump()).status, 200);

  Reply seen = Call("GET", "/v1/relay/allocations/" + id + "/connections", host);
  ASSERT_EQ(seen.status, 200) << seen.body;
  const json conns = seen.Json()["connections"];
  ASSERT_EQ(conns.size(), 1u);
  EXPECT_EQ(conns[0]["connection"], 1);
  // Signing in again with the guest's token gives back its player id, so the test need not know
  // how a token is built.
  EXPECT_EQ(conns[0]["playerId"], Call("POST", "/v1/auth/anonymous", {}, json{{"token", guest}}.dump()).Json()["playerId"]);
  EXPECT_EQ(conns[0]["bound"], false);  // it never reached the relay
  EXPECT_EQ(Call("GET", "/v1/relay/allocations/" + id + "/connections", guest).status, 403);
  // An allocation that does not exist answers 404, while one that belongs to somebody else answers
  // 403.
  EXPECT_EQ(Call("GET", "/v1/relay/allocations/99999/connections", host).status, 404);
}

TEST_F(Routes, OnePlayerOrAddressOverItsQuotaGets429WhileOthersAreServed) {
  // The request rates are set far above what the test uses, so a 429 here comes from a quota and
  // not from the rate limit.
  Make({"--lobbies-per-player", "2", "--lobbies-per-address", "3", "--allocations-per-player", "1",
        "--allocations-per-address", "2", "--signins-per-address", "5", "--requests-per-player", "1000",
        "--requests-per-address", "1000"});
  const std::string a = SignIn("10.0.0.1"), b = SignIn("10.0.0.1"), c = SignIn("10.0.0.2");

  // Lobbies: two for a player, three for an address.
  EXPECT_EQ(Create(a, "10.0.0.1").status, 200);
  EXPECT_EQ(Create(a, "10.0.0.1").status, 200);
  // Player a already has its two lobbies. The refused attempt must not count for the address,
  // which stays at two, or b's first lobby below would not fit under three.
  Reply over = Create(a, "10.0.0.1");
  EXPECT_EQ(over.status, 429);
  EXPECT_EQ(over.Json()["code"], "quota_lobbies");
  EXPECT_EQ(Create(b, "10.0.0.1").status, 200);
  EXPECT_EQ(Create(b, "10.0.0.1").status, 429);  // the address is full, not b
  EXPECT_EQ(Create(c, "10.0.0.2").status, 200);  // another address is served

  // Relay allocations: one for a player, two for an address.
  const std::string alloc = R"({"maxConnections":4})";
  EXPECT_EQ(Call("POST", "/v1/relay/allocations", a, alloc, "10.0.0.1").status, 200);
  Reply allocOver = Call("POST", "/v1/relay/allocations", a, alloc, "10.0.0.1");
  EXPECT_EQ(allocOver.status, 429);
  EXPECT_EQ(allocOver.Json()["code"], "quota_allocations");
  EXPECT_EQ(Call("POST", "/v1/relay/allocations", b, alloc, "10.0.0.1").status, 200);
  EXPECT_EQ(Call("POST", "/v1/relay/allocations", SignIn("10.0.0.3"), alloc, "10.0.0.1").status, 429);
  EXPECT_EQ(Call("POST", "/v1/relay/allocations", c, alloc, "10.0.0.2").status, 200);

  // Sign-ins: five a minute from one address (two used above), refilled as time passes.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Call("POST", "/v1/auth/anonymous", {}, "{}", "10.0.0.1").status, 200);
  Reply signOver = Call("POST", "/v1/auth/anonymous", {}, "{}", "10.0.0.1");
  EXPECT_EQ(signOver.status, 429);
  EXPECT_EQ(signOver.Json()["code"], "quota_signins");
  EXPECT_EQ(Call("POST", "/v1/auth/anonymous", {}, "{}", "10.0.0.9").status, 200);
  // Five a minute is one per 60 / 5 = 12 s, and the extra half second keeps the check off the
  // exact boundary.
  now += 12.5;  // one sign-in comes back every 12 s
  EXPECT_EQ(Call("POST", "/v1/auth/anonymous", {}, "{}", "10.0.0.1").status, 200);

  // IPv6 addresses share a quota per /64, the block one device gets.
  const std::string v6 = SignIn("2001:db8:1:2::10");
  EXPECT_EQ(Create(v6, "2001:db8:1:2::10").status, 200);
  EXPECT_EQ(Create(SignIn("2001:db8:1:2::11"), "2001:db8:1:2:ffff::1").status, 200);
  EXPECT_EQ(Create(SignIn("2001:db8:1:2::12"), "2001:db8:1:2::12").status, 200);
  // The fourth lobby for 2001:db8:1:2::/64 is over the limit of three. Each of the four has a
  // different owner, so the quota of two per player plays no part, and signing in from another /64
  // does not help.
  EXPECT_EQ(Create(SignIn("2001:db8:1:3::1"), "2001:db8:1:2::13").status, 429);
}

TEST_F(Routes, RequestRatesPerPlayerAndPerAddressRefillWithTime) {
  Make({"--requests-per-player", "2", "--requests-per-address", "5", "--signins-per-address", "100"});
  const std::string a = SignIn("10.0.0.1"), b = SignIn("10.0.0.2");
  int served = 0;
  // The clock does not move during the loop, so nothing refills: with a rate of 2 the first four
  // calls pass and the other six are refused.
  for (int i = 0; i < 10; ++i) served += Call("GET", "/v1/players/me/lobbies", a, {}, "10.0.0.1").status == 200;
  EXPECT_EQ(served, 4);  // a burst of twice the rate
  Reply limited = Call("GET", "/v1/players/me/lobbies", a, {}, "10.0.0.1");
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.Json()["code"], "rate_limited");
  EXPECT_EQ(Call("GET", "/v1/players/me/lobbies", b, {}, "10.0.0.2").status, 200);  // another player
  // One second gives the player two requests back, enough for the call below.
  now += 1;
  EXPECT_EQ(Call("GET", "/v1/players/me/lobbies", a, {}, "10.0.0.1").status, 200);

  // The address's own rate covers players made up on the spot, who never signed in.
  served = 0;
  for (int i = 0; i < 20; ++i) {
    // The last digit cycles through 16 values, so 20 calls use 16 tokens and none more than twice.
    // That is below the burst of 4 a player has, so only the address can run out.
    const std::string fresh = "v1." + std::string(63, '0') + "0123456789abcdef"[i % 16];
    served += Call("GET", "/v1/players/me/lobbies", fresh, {}, "10.0.0.3").status == 200;
  }
  // Twice the address rate of 5, from an address that had made no request before the loop.
  EXPECT_EQ(served, 10);
}
