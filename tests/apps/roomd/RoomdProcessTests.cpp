// roomd as its own process on loopback: it starts, answers, refuses what it must, expires
// lobbies without heartbeats and ends on SIGTERM.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>

#include "engine/services/RelayProtocol.h"

extern char** environ;

namespace {

using nlohmann::json;

struct RoomdProcess {
  pid_t pid = -1;
  int httpPort = 0, relayPort = 0;
  FILE* out = nullptr;

  bool Start(std::vector<std::string> extra) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::vector<std::string> args = {ROOMD_PATH, "--http-port", "0", "--relay-port", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    const int rc = posix_spawn(&pid, ROOMD_PATH, &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) return false;
    out = fdopen(fds[0], "r");
    char line[512];
    // The first line names both ports.
    if (!fgets(line, sizeof line, out)) return false;
    std::smatch m;
    const std::string s(line);
    if (!std::regex_search(s, m, std::regex(R"(http://127\.0\.0\.1:(\d+), relay on udp 127\.0\.0\.1:(\d+))"))) return false;
    httpPort = std::stoi(m[1]);
    relayPort = std::stoi(m[2]);
    return true;
  }
  int Stop() {
    if (pid <= 0) return -1;
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 500; ++i) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    pid = -1;
    return -1;
  }
  ~RoomdProcess() {
    Stop();
    if (out) fclose(out);
  }
};

httplib::Client Client(int port) {
  httplib::Client c("127.0.0.1", port);
  c.set_connection_timeout(2);
  c.set_read_timeout(5);
  return c;
}

}  // namespace

TEST(RoomdProcess, ServesRefusesExpiresAndStopsCleanly) {
  RoomdProcess roomd;
  ASSERT_TRUE(roomd.Start({"--lobby-timeout", "1"}));
  auto c = Client(roomd.httpPort);

  auto noToken = c.Post("/v1/lobbies", R"({"name":"x","maxPlayers":2})", "application/json");
  ASSERT_TRUE(noToken);
  EXPECT_EQ(noToken->status, 401);

  auto sign = c.Post("/v1/auth/anonymous", "{}", "application/json");
  ASSERT_TRUE(sign);
  const std::string token = json::parse(sign->body)["token"];
  httplib::Headers auth = {{"Authorization", "Bearer " + token}};
  auto created = c.Post("/v1/lobbies", auth, R"({"name":"Sala","maxPlayers":4})", "application/json");
  ASSERT_TRUE(created);
  ASSERT_EQ(created->status, 200);
  const std::string id = json::parse(created->body)["id"];

  // A forged relay datagram gets no answer.
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(roomd.relayPort));
  to.sin_addr.s_addr = htonl(0x7f000001);
  eng::relay::InitCrypto();
  eng::relay::Header h;
  h.kind = eng::relay::Kind::Bind;
  h.allocation = 12345;
  h.sequence = 1;
  std::vector<std::uint8_t> d;
  ASSERT_TRUE(eng::relay::Seal(h, eng::relay::Direction::ToRelay, eng::relay::RandomKey(), {}, d));
  sendto(s, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  timeval tv{0, 300000};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  char buf[2048];
  EXPECT_LT(recv(s, buf, sizeof buf, 0), 0);
  close(s);

  // Without heartbeats the lobby is gone after its timeout (1 s here; the sweep runs every second).
  bool gone = false;
  for (int i = 0; i < 40 && !gone; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto r = c.Get("/v1/lobbies/" + id, auth);
    gone = r && r->status == 404;
  }
  EXPECT_TRUE(gone);
  EXPECT_EQ(roomd.Stop(), 0);
}

TEST(RoomdProcess, ServesTheLatestVersionGivenOnItsCommandLine) {
  RoomdProcess roomd;
  ASSERT_TRUE(roomd.Start({"--latest-version", "13"}));
  auto r = Client(roomd.httpPort).Get("/v1/version");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "13");
  EXPECT_EQ(roomd.Stop(), 0);
}

TEST(RoomdProcess, BadFlagsAreRefusedWithUsage) {
  for (std::vector<std::string> args : {std::vector<std::string>{"--http-port", "99999"},
                                        std::vector<std::string>{"--nope", "1"},
                                        std::vector<std::string>{"--secret-file", "/nonexistent/secret"}}) {
    std::string cmd = std::string(ROOMD_PATH);
    for (auto& a : args) cmd += " " + a;
    cmd += " >/dev/null 2>&1";
    const int rc = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) != 0) << cmd;
  }
}
