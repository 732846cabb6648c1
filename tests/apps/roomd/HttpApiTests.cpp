// The HTTP face of the lobby and sign-in services, against a live server on loopback.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sodium.h>

#include <mutex>
#include <thread>

#include "apps/roomd/Accounts.h"
#include "apps/roomd/HttpApi.h"
#include "apps/roomd/LobbyService.h"

using namespace roomd;
using nlohmann::json;

namespace {

struct Live : ::testing::Test {
  std::unique_ptr<Accounts> accounts;
  std::unique_ptr<LobbyService> lobbies;
  std::mutex lock;
  httplib::Server server;
  std::thread thread;
  int port = 0;

  void SetUp() override {
    ASSERT_GE(sodium_init(), 0);
    accounts = std::make_unique<Accounts>(std::vector<unsigned char>(32, 7));
    lobbies = std::make_unique<LobbyService>(std::make_unique<MemoryLobbyStore>(), LobbyLimits{}, [] { return 0.0; },
                                             [](unsigned char* p, std::size_t n) { randombytes_buf(p, n); });
    InstallLobbyRoutes(server, *lobbies, *accounts, lock);
    port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
  }
  void TearDown() override {
    server.stop();
    if (thread.joinable()) thread.join();
  }
  httplib::Client Client() {
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(2);
    c.set_read_timeout(5);
    return c;
  }
  std::string SignIn(const std::string& token = {}) {
    auto c = Client();
    json body = token.empty() ? json::object() : json{{"token", token}};
    auto r = c.Post("/v1/auth/anonymous", body.dump(), "application/json");
    EXPECT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    return json::parse(r->body)["token"];
  }
  httplib::Headers Auth(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }
};

}  // namespace

TEST_F(Live, SignInIsStableAndCallsWithoutATokenAreRefused) {
  auto c = Client();
  auto first = c.Post("/v1/auth/anonymous", "{}", "application/json");
  ASSERT_TRUE(first);
  const json a = json::parse(first->body);
  auto again = c.Post("/v1/auth/anonymous", json{{"token", a["token"]}}.dump(), "application/json");
  ASSERT_TRUE(again);
  EXPECT_EQ(json::parse(again->body)["playerId"], a["playerId"]);  // signing in twice is harmless

  auto noToken = c.Post("/v1/lobbies/query", "{}", "application/json");
  ASSERT_TRUE(noToken);
  EXPECT_EQ(noToken->status, 401);
  auto forged = c.Post("/v1/lobbies/query", httplib::Headers{{"Authorization", "Bearer v1.zz"}}, "{}", "application/json");
  ASSERT_TRUE(forged);
  EXPECT_EQ(forged->status, 401);
  EXPECT_EQ(forged->body.find("v1.zz"), std::string::npos);  // no token in error texts
  auto garbage = c.Post("/v1/lobbies", Auth(a["token"]), "{not json", "application/json");
  ASSERT_TRUE(garbage);
  EXPECT_EQ(garbage->status, 400);
}

TEST_F(Live, CreateListJoinByIdAndByCodeThenDelete) {
  const std::string host = SignIn(), guest = SignIn();
  auto c = Client();
  json create = {{"name", "Sala\u200b"},
                 {"maxPlayers", 8},
                 {"isPrivate", false},
                 {"data",
                  {{"START_KEY", {{"value", "JOIN42"}, {"visibility", "member"}}},
                   {"VERSION", {{"value", "1.0"}, {"visibility", "public"}}},
                   {"GAMEMODE", {{"value", "Roleplay"}, {"visibility", "public"}}}}}};
  auto r = c.Post("/v1/lobbies", Auth(host), create.dump(), "application/json");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  const json lobby = json::parse(r->body);
  EXPECT_EQ(lobby["data"]["START_KEY"]["value"], "JOIN42");

  auto q = c.Post("/v1/lobbies/query", Auth(guest),
                  json{{"filters", {{{"field", "availableSlots"}, {"op", "gt"}, {"value", "-1"}}}}}.dump(),
                  "application/json");
  ASSERT_TRUE(q);
  const json list = json::parse(q->body)["results"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_FALSE(list[0]["data"].contains("START_KEY"));
  EXPECT_FALSE(list[0].contains("code"));

  auto j = c.Post("/v1/lobbies/" + lobby["id"].get<std::string>() + "/join", Auth(guest), "", "application/json");
  ASSERT_TRUE(j);
  ASSERT_EQ(j->status, 200);
  EXPECT_EQ(json::parse(j->body)["data"]["START_KEY"]["value"], "JOIN42");
  auto byCode = c.Post("/v1/lobbies/join-by-code", Auth(SignIn()), json{{"code", lobby["code"]}}.dump(), "application/json");
  ASSERT_TRUE(byCode);
  EXPECT_EQ(byCode->status, 200);

  auto refused = c.Delete("/v1/lobbies/" + lobby["id"].get<std::string>(), Auth(guest));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  auto del = c.Delete("/v1/lobbies/" + lobby["id"].get<std::string>(), Auth(host));
  ASSERT_TRUE(del);
  EXPECT_EQ(del->status, 204);
}
