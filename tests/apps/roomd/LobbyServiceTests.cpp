// The lobby service's rules: visibility, joining, filters and paging, host-only calls, expiry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "apps/roomd/LobbyService.h"
#include "engine/core/CompilerQuirks.h"

using namespace roomd;

namespace {

// Runs LobbyService over an in-memory store with a clock and a byte source that the tests own, so
// time and ids follow from each test's own steps. Tests create lobbies through the shared fixture,
// act as different players by passing player ids, and compare the answers and their HTTP-like
// codes. Adding to the clock takes the place of sleeping, because the service reads the same
// variable through a lambda. That lambda and the byte source point into the fixture, so the
// service must not outlive it. SetUp gives each test a new service and an empty store.
struct Service : ::testing::Test {
  double now = 1000;
  unsigned counter = 0;
  std::unique_ptr<LobbyService> svc;
  void SetUp() override {
    LobbyLimits limits;
    // Small limits keep the cases short: 30 s without a heartbeat soon pass, and with pages of 3,
    // seven lobbies fill three pages (3, 3 and 1).
    limits.heartbeatTimeout = 30;
    limits.defaultPageSize = 3;
    svc = std::make_unique<LobbyService>(std::make_unique<MemoryLobbyStore>(), limits, [this] { return now; },
                                         [this](unsigned char* p, std::size_t n) {
                                           // Gives 37, 74, 111 and so on, cut to a byte, so the
                                           // seventh is 259 - 256 = 3. As 37 is odd, the bytes
                                           // repeat only after 256 of them, and they are the same
                                           // on every run.
                                           for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(++counter * 37);
                                         });
  }
  // One member key and one public key let a test tell a stranger's view from a member's. The check
  // is an EXPECT because ASSERT macros need a function that returns void; when Create fails, the
  // caller still gets a Lobby back.
  Lobby Make(const std::string& host, const std::string& name, int max = 4, bool priv = false) {
    CreateRequest r;
    r.name = name;
    r.maxPlayers = max;
    r.isPrivate = priv;
    r.data["START_KEY"] = {"RELAY123", Visibility::Member};
    r.data["VERSION"] = {"1.0", Visibility::Public};
    Lobby l;
    EXPECT_TRUE(svc->Create(host, r, l).Ok());
    return l;
  }
};

}  // namespace

TEST_F(Service, MemberDataAndCodeReachOnlyMembers) {
  Lobby l = Make("host", "Sala");
  Lobby seen;
  ASSERT_TRUE(svc->Get("stranger", l.id, seen).Ok());
  EXPECT_EQ(seen.data.count("START_KEY"), 0u);
  EXPECT_EQ(seen.data.at("VERSION").value, "1.0");
  EXPECT_TRUE(seen.code.empty());
  QueryResult q;
  ASSERT_TRUE(svc->Query("stranger", {}, q).Ok());
  ASSERT_EQ(q.lobbies.size(), 1u);
  EXPECT_EQ(q.lobbies[0].data.count("START_KEY"), 0u);
  Lobby joined;
  ASSERT_TRUE(svc->JoinById("guest", l.id, joined).Ok());
  EXPECT_EQ(joined.data.at("START_KEY").value, "RELAY123");
}

TEST_F(Service, PrivateLobbiesAreUnlistedButJoinableByCodeInAnyCase) {
  Lobby priv = Make("host", "Secreta", 4, true);
  Make("host2", "Publica");
  QueryResult q;
  ASSERT_TRUE(svc->Query("x", {}, q).Ok());
  ASSERT_EQ(q.lobbies.size(), 1u);
  EXPECT_EQ(q.lobbies[0].name, "Publica");
  Lobby out;
  // Knowing the id is not enough for a private lobby. The answer is 404, the same as for a lobby
  // that does not exist, so it does not give the lobby away.
  EXPECT_EQ(svc->JoinById("guest", priv.id, out).code, 404);
  std::string lower = priv.code;
  for (char& c : lower) c = static_cast<char>(std::tolower(c));
  ASSERT_TRUE(svc->JoinByCode("guest", lower, out).Ok());
  EXPECT_EQ(out.id, priv.id);
  EXPECT_EQ(svc->JoinByCode("guest", "NOPE99", out).code, 404);
}

TEST_F(Service, FullLobbyRefusesAndJoiningTwiceIsHarmless) {
  // The host holds one of the two seats and "a" takes the other. The second join by "a" meets a
  // full lobby and still succeeds without a second seat; only a newcomer gets 409.
  Lobby l = Make("host", "Dupla", 2);
  Lobby out;
  ASSERT_TRUE(svc->JoinById("a", l.id, out).Ok());
  ASSERT_TRUE(svc->JoinById("a", l.id, out).Ok());
  EXPECT_EQ(out.members.size(), 2u);
  EXPECT_EQ(svc->JoinById("b", l.id, out).code, 409);
}

TEST_F(Service, QueryFiltersAreLiteralAndPagesAreNewestFirst) {
  // The clock does not move between these calls, so creation time alone cannot give the
  // newest-first order that the cases expect.
  for (const char* n : {"ab1", "xx", "ab2", "a.b", "ab3", "ab4", "[ab]"}) Make(std::string("h") + n, n);
  struct Case {
    std::vector<Filter> filters;
    std::vector<std::string> names;  // all pages together
  };
  // Each lobby has 4 seats with its host in one, so 3 are free: greater than -1 keeps them all and
  // greater than 3 keeps none. No match is a success with no names, not an error.
  const std::vector<Case> cases = {
      {{}, {"[ab]", "ab4", "ab3", "a.b", "ab2", "xx", "ab1"}},
      {{{Filter::Field::Name, Filter::Op::Contains, "ab"}}, {"[ab]", "ab4", "ab3", "ab2", "ab1"}},
      {{{Filter::Field::Name, Filter::Op::Contains, "a.b"}}, {"a.b"}},  // '.' is no wildcard
      {{{Filter::Field::Name, Filter::Op::Contains, "[ab]"}}, {"[ab]"}},
      {{{Filter::Field::AvailableSlots, Filter::Op::Greater, "-1"}}, {"[ab]", "ab4", "ab3", "a.b", "ab2", "xx", "ab1"}},
      {{{Filter::Field::AvailableSlots, Filter::Op::Greater, "3"}}, {}},
  };
  for (auto& c : cases) {
    std::vector<std::string> got;
    QueryRequest q;
    q.filters = c.filters;
    // Follows the token until it comes back empty. The bound of 10 ends the loop if a token never
    // runs out.
    for (int page = 0; page < 10; ++page) {
      QueryResult r;
      ASSERT_TRUE(svc->Query("viewer", q, r).Ok());
      EXPECT_LE(r.lobbies.size(), 3u);
      for (auto& l : r.lobbies) got.push_back(l.name);
      if (r.continuationToken.empty()) break;
      q.continuationToken = r.continuationToken;
    }
    EXPECT_EQ(got, c.names);
  }
  QueryRequest bad;
  bad.continuationToken = "not-a-token";
  QueryResult r;
  EXPECT_EQ(svc->Query("viewer", bad, r).code, 400);
  // Clears the bad token, so that the second 400 can come only from the count.
  bad = {};
  bad.count = 1000;
  EXPECT_EQ(svc->Query("viewer", bad, r).code, 400);
}

TEST_F(Service, HostOnlyCallsAndLeaving) {
  Lobby l = Make("host", "Sala");
  Lobby out;
  ASSERT_TRUE(svc->JoinById("guest", l.id, out).Ok());
  // The guest is a member, so these 403s are about its role, not about access to the lobby.
  // RemovePlayer refuses it the host's seat but lets it remove itself further down, which is how a
  // player leaves.
  EXPECT_EQ(svc->Heartbeat("guest", l.id, out).code, 403);
  EXPECT_EQ(svc->Delete("guest", l.id).code, 403);
  EXPECT_EQ(svc->RemovePlayer("guest", l.id, "host").code, 403);
  EXPECT_EQ(svc->JoinedLobbies("guest"), std::vector<std::string>{l.id});
  ASSERT_TRUE(svc->RemovePlayer("guest", l.id, "guest").Ok());
  EXPECT_TRUE(svc->JoinedLobbies("guest").empty());
  ASSERT_TRUE(svc->Heartbeat("host", l.id, out).Ok());
  EXPECT_EQ(out.members.size(), 1u);  // the host sees who is in its lobby
  ASSERT_TRUE(svc->Delete("host", l.id).Ok());
  EXPECT_EQ(svc->Get("host", l.id, out).code, 404);
}

TEST_F(Service, LobbyWithoutHeartbeatsExpires) {
  Lobby kept = Make("host", "Viva");
  Lobby dropped = Make("host2", "Morta");
  // Five steps take the clock from 1000 to 1065. The kept lobby never waits more than 13 s, the
  // other one 65 s against a limit of 30. Expire is not called, so the 404 has to come from the
  // ordinary calls.
  for (int i = 0; i < 5; ++i) {
    now += 13;  // the game's heartbeat interval
    Lobby seen;
    ASSERT_TRUE(svc->Heartbeat("host", kept.id, seen).Ok());
  }
  Lobby out;
  EXPECT_TRUE(svc->Get("x", kept.id, out).Ok());
  EXPECT_EQ(svc->Get("x", dropped.id, out).code, 404);
}

// GCC 12 reports an overlapping copy in the key concatenation (a known false positive).
ENG_GCC_FALSE_POSITIVE_BEGIN("-Wrestrict")
TEST_F(Service, CreateValidatesAndCaps) {
  struct Case {
    std::string name;
    int max;
    std::size_t fields;
    std::size_t valueBytes;
    int code;
  };
  // Sizes go one step too far: 65 name bytes, 101 players, 17 fields, 513 value bytes. C3 28 is
  // broken UTF-8, E2 80 8B is a valid invisible character and passes, and C2 85 is a control
  // character outside ASCII. The name with a zero byte needs its length given, or it would end at
  // "a".
  const std::vector<Case> cases = {
      {"ok", 4, 1, 10, 200},         {"", 4, 1, 10, 400},       {std::string(65, 'a'), 4, 1, 10, 400},
      {"\xC3\x28", 4, 1, 10, 400},   {"ok", 0, 1, 10, 400},     {"ok", 101, 1, 10, 400},
      {"ok", 4, 17, 10, 400},        {"ok", 4, 1, 513, 400},    {"Sala\xE2\x80\x8B", 4, 1, 10, 200},
      // Control characters would reach every player's screen and log.
      {"a\x1b[2J", 4, 1, 10, 400},  {"a\nb", 4, 1, 10, 400},   {std::string("a\0b", 3), 4, 1, 10, 400},
      {"a\x7f", 4, 1, 10, 400},     {"a\xC2\x85", 4, 1, 10, 400},
  };
  for (auto& c : cases) {
    CreateRequest r;
    r.name = c.name;
    r.maxPlayers = c.max;
    for (std::size_t i = 0; i < c.fields; ++i) r.data["K" + std::to_string(i)] = {std::string(c.valueBytes, 'v'), Visibility::Public};
    Lobby l;
    // The case's index gives each one its own host, h0 to h13, so a limit on lobbies per player
    // cannot change the code.
    EXPECT_EQ(svc->Create("h" + std::to_string(&c - cases.data()), r, l).code, c.code) << c.name << " " << c.max;
  }
  for (const std::string& bad : std::vector<std::string>{"v\x1b", std::string("v\0", 2), "line\r\n"}) {
    CreateRequest r;
    r.name = "Sala";
    r.maxPlayers = 4;
    r.data["START_KEY"] = {bad, Visibility::Member};
    Lobby l;
    EXPECT_EQ(svc->Create("data", r, l).code, 400);
    // With the bad value still in the map, the second request would be refused whatever its key;
    // emptied, it tests the key alone.
    r.data.clear();
    r.data[bad] = {"ok", Visibility::Public};
    EXPECT_EQ(svc->Create("data", r, l).code, 400);
  }
}
ENG_GCC_FALSE_POSITIVE_END

TEST_F(Service, IndexesFollowMembersHeartbeatsAndPrivacy) {
  Lobby a = Make("host", "A"), b = Make("host2", "B", 4, true), c = Make("host3", "C");
  Lobby out;
  ASSERT_TRUE(svc->JoinById("guest", a.id, out).Ok());
  ASSERT_TRUE(svc->JoinByCode("guest", b.code, out).Ok());
  auto joined = svc->JoinedLobbies("guest");
  // Sorted on both sides, so the test does not depend on the order in which the ids are returned.
  std::sort(joined.begin(), joined.end());
  std::vector<std::string> want = {a.id, b.id};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(joined, want);
  ASSERT_TRUE(svc->RemovePlayer("guest", a.id, "guest").Ok());
  EXPECT_EQ(svc->JoinedLobbies("guest"), std::vector<std::string>{b.id});

  // Expiry goes by the last heartbeat: a lobby kept alive outlives an older one.
  now += 20;
  ASSERT_TRUE(svc->Heartbeat("host", a.id, out).Ok());
  now += 15;  // c and b: 35 s without a heartbeat, a: 15 s
  EXPECT_EQ(svc->Expire(true), 2u);
  EXPECT_TRUE(svc->Get("x", a.id, out).Ok());
  EXPECT_EQ(svc->Get("x", c.id, out).code, 404);
  EXPECT_TRUE(svc->JoinedLobbies("guest").empty());  // b went with its members
}

TEST_F(Service, AQueryLooksAtABoundedNumberOfLobbiesAndSaysWhereToGoOn) {
  LobbyLimits limits;
  limits.maxScanPerQuery = 4;
  // All ten lobbies below come from one host, so its limit has to allow them. The new service
  // replaces the one from SetUp and starts with an empty store.
  limits.lobbiesPerPlayer = 100;
  svc = std::make_unique<LobbyService>(std::make_unique<MemoryLobbyStore>(), limits, [this] { return now; },
                                       [this](unsigned char* p, std::size_t n) {
                                         for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(++counter * 37);
                                       });
  for (int i = 0; i < 10; ++i) Make("h", i == 1 || i == 8 ? "alvo" : "outra");
  QueryRequest q;
  q.filters = {{Filter::Field::Name, Filter::Op::Contains, "alvo"}};
  int pages = 0, found = 0;
  // Newest first, the pages look at lobbies 9 to 6, 5 to 2, then 1 and 0. The middle page finds
  // nothing and still carries a token, so a caller must go on by the token and not stop at an
  // empty page. The break comes before the increment, which leaves pages at 2 after three queries.
  for (; pages < 10; ++pages) {
    QueryResult r;
    ASSERT_TRUE(svc->Query("viewer", q, r).Ok());
    found += static_cast<int>(r.lobbies.size());
    if (r.continuationToken.empty()) break;
    q.continuationToken = r.continuationToken;
  }
  EXPECT_EQ(found, 2);
  EXPECT_EQ(pages, 2);  // 10 lobbies, 4 looked at per page: the third page is the last
}
