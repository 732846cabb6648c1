// A room on loopback with every peer a process of its own: roomd, the headless host that
// creates an online room through the menu, its two bots (child processes that join by the
// room's code and walk), and one headless game client that joins by the code. The client's
// own report shows both bots moving.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "game/GameRuntime/RoomReport.h"
#include "tests/game/support/RoomProcesses.h"

namespace {

using game::testing::LineChannel;
using game::testing::RoomdProcess;

// A program of the build tree with its standard output read line by line and its errors
// kept in a file (printed when a test fails).
class Program {
 public:
  Program(const std::string& binary, std::vector<std::string> args, const std::filesystem::path& errors)
      : errors_(errors) {
    int out[2];
    if (::pipe(out) != 0) return;
    args.insert(args.begin(), binary);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (err >= 0) ::dup2(err, STDERR_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(binary.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    channel_ = LineChannel(out[0], -1);
  }
  ~Program() { Stop(); }

  std::optional<std::string> Read(double seconds) { return channel_.Read(seconds); }
  // The first line that starts with `prefix`, within `seconds`.
  std::optional<std::string> WaitFor(const std::string& prefix, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      auto line = Read(0.25);
      if (line && line->rfind(prefix, 0) == 0) return line;
      if (channel_.Closed()) break;
    }
    return std::nullopt;
  }
  bool Stop() {
    if (pid_ <= 0) return true;
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        channel_.Close();
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    channel_.Close();
    return false;
  }
  std::string Errors() const {
    std::string text;
    if (FILE* f = std::fopen(errors_.c_str(), "r")) {
      char buf[4096];
      for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
      std::fclose(f);
    }
    return text.size() > 6000 ? text.substr(text.size() - 6000) : text;
  }

 private:
  pid_t pid_ = -1;
  LineChannel channel_;
  std::filesystem::path errors_;
};

class HostE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("host-e2e-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TEST_F(HostE2E, AClientSeesBothBotsOfAnOnlineRoomMove) {
  RoomdProcess roomd;
  ASSERT_TRUE(roomd.Running()) << roomd.Error();
  const std::string address = "127.0.0.1:" + std::to_string(roomd.HttpPort());

  Program host(HOST_BINARY,
               {"--roomd", address, "--create", "Teste", "--bots", "2", "--bot-processes", "--no-navmesh", "--seconds",
                "150"},
               dir / "host.err");
  const auto codeLine = host.WaitFor("código da sala: ", 90);
  ASSERT_TRUE(codeLine) << host.Errors();
  const std::string code = codeLine->substr(std::string("código da sala: ").size());
  ASSERT_FALSE(code.empty());

  Program client(GAME_BINARY,
                 {"--headless", "--data", (dir / "client").string(), "--roomd", address, "--join", code, "--report",
                  "0.5", "--no-navmesh", "--seconds", "150"},
                 dir / "client.err");

  // Where each other player was first seen by the client, and how far it got since.
  std::map<std::uint64_t, game::CharacterReport> first;
  std::map<std::uint64_t, float> moved;
  std::uint64_t me = 0;
  auto botsMoved = [&] {
    int n = 0;
    for (const auto& [id, d] : moved)
      if (first[id].owner != 0 && first[id].owner != me && d > 1.5f) ++n;
    return n;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (botsMoved() < 2 && std::chrono::steady_clock::now() < deadline) {
    auto line = client.Read(0.5);
    if (!line) continue;
    auto report = game::ParseCharacters(*line);
    if (!report) continue;
    for (const game::CharacterReport& c : *report) {
      if (c.mine) me = c.owner;
      auto [it, fresh] = first.emplace(c.id, c);
      if (!fresh) {
        const eng::Vec3 d = c.position - it->second.position;
        moved[c.id] = std::max(moved[c.id], std::sqrt(d.x * d.x + d.z * d.z));
      }
    }
  }
  EXPECT_GE(botsMoved(), 2) << "client: " << client.Errors() << "\nhost: " << host.Errors();
  EXPECT_NE(me, 0u) << "the client has its own character";
  // The host and the client are in the room too: four characters in all.
  EXPECT_GE(first.size(), 4u);
  EXPECT_TRUE(client.Stop());
  EXPECT_TRUE(host.Stop());
}

// One client walks out of the praça into the street, calls up a car (the host spawns it),
// walks to its door, climbs in at the wheel and drives off; a second client's report shows that character seated in the car and carried
// along the street.
void BoardDriveAndWatch(const std::filesystem::path& dir) {
  RoomdProcess roomd;
  ASSERT_TRUE(roomd.Running()) << roomd.Error();
  const std::string address = "127.0.0.1:" + std::to_string(roomd.HttpPort());
  Program host(HOST_BINARY, {"--roomd", address, "--create", "Carro", "--no-navmesh", "--seconds", "150"},
               dir / "host.err");
  const auto codeLine = host.WaitFor("código da sala: ", 90);
  ASSERT_TRUE(codeLine) << host.Errors();
  const std::string code = codeLine->substr(std::string("código da sala: ").size());

  const std::filesystem::path script = dir / "drive.txt";
  std::ofstream(script) << "waitplayer\nwait 2\nhold W 9\nhold V 0.1\nwait 3\nhold F 0.1\nwait 6\nhold W 12\nwait 60\nwait 60\n";
  Program driver(GAME_BINARY,
                 {"--headless", "--data", (dir / "driver").string(), "--roomd", address, "--join", code, "--script",
                  script.string(), "--no-navmesh", "--pedestrians", "0", "--seconds", "150"},
                 dir / "driver.err");
  Program watcher(GAME_BINARY,
                  {"--headless", "--data", (dir / "watcher").string(), "--roomd", address, "--join", code,
                   "--report", "0.5", "--no-navmesh", "--pedestrians", "0", "--seconds", "150"},
                  dir / "watcher.err");

  // The first place the watcher saw someone else seated, and how far that one got in the seat.
  std::map<std::uint64_t, game::CharacterReport> seatedAt;
  float carried = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (carried < 4 && std::chrono::steady_clock::now() < deadline) {
    auto line = watcher.Read(0.5);
    if (!line) continue;
    auto report = game::ParseCharacters(*line);
    if (!report) continue;
    for (const game::CharacterReport& c : *report) {
      if (c.mine || c.owner == 0 || c.vehicle == 0) continue;
      auto [it, fresh] = seatedAt.emplace(c.id, c);
      if (fresh || it->second.vehicle != c.vehicle) continue;
      const eng::Vec3 d = c.position - it->second.position;
      carried = std::max(carried, std::sqrt(d.x * d.x + d.z * d.z));
    }
  }
  EXPECT_FALSE(seatedAt.empty()) << "the watcher saw the driver seated\ndriver: " << driver.Errors()
                                 << "\nwatcher: " << watcher.Errors();
  EXPECT_GE(carried, 4.0f) << "and carried along by the car\ndriver: " << driver.Errors()
                           << "\nhost: " << host.Errors();
  EXPECT_TRUE(driver.Stop()) << driver.Errors();
  // The watcher still sees the room a moment later: the host went on.
  bool reported = false;
  for (int i = 0; i < 20 && !reported; ++i)
    if (auto line = watcher.Read(0.5)) reported = game::ParseCharacters(*line).has_value();
  EXPECT_TRUE(reported) << "the room goes on\n" << host.Errors();
  EXPECT_TRUE(watcher.Stop()) << watcher.Errors();
  EXPECT_TRUE(host.Stop()) << "the host outlives the driver leaving at the wheel\n" << host.Errors();
}

// Then the driver's client leaves while at the wheel of the car it called up: its character
// goes, and with it (from the character's own end) the car; the host goes on and stops cleanly.
TEST_F(HostE2E, AClientBoardsACarTheHostSpawnedAndDrivesItAnotherSeesItAndTheHostOutlivesItsLeaving) {
  BoardDriveAndWatch(dir);
}

// The rooms roomd lists at this moment (their ids), as any signed-in player sees them.
std::vector<std::string> ListedRooms(int port) {
  httplib::Client c("127.0.0.1", port);
  c.set_connection_timeout(2);
  c.set_read_timeout(5);
  auto sign = c.Post("/v1/auth/anonymous", "{}", "application/json");
  if (!sign || sign->status != 200) return {"?"};
  const std::string token = nlohmann::json::parse(sign->body)["token"];
  auto q = c.Post("/v1/lobbies/query", httplib::Headers{{"Authorization", "Bearer " + token}}, "{}",
                  "application/json");
  if (!q || q->status != 200) return {"?"};
  const nlohmann::json answer = nlohmann::json::parse(q->body, nullptr, false);
  std::vector<std::string> ids;
  if (answer.is_object() && answer.contains("results"))
    for (auto& l : answer["results"]) ids.push_back(l.value("id", ""));
  return ids;
}

TEST_F(HostE2E, AGameThatClosesTakesItsRoomOffTheListWithinFiveSeconds) {
  RoomdProcess roomd;
  ASSERT_TRUE(roomd.Running()) << roomd.Error();
  const std::string address = "127.0.0.1:" + std::to_string(roomd.HttpPort());
  Program game(GAME_BINARY,
               {"--headless", "--data", (dir / "host").string(), "--roomd", address, "--create", "Praia", "--flat",
                "--no-navmesh", "--seconds", "150"},
               dir / "game.err");
  ASSERT_TRUE(game.WaitFor("código da sala: ", 90)) << game.Errors();
  ASSERT_EQ(ListedRooms(roomd.HttpPort()).size(), 1u);

  // The player closes the game (a closed window, SIGTERM and "Sair" all end the same way).
  const auto closed = std::chrono::steady_clock::now();
  EXPECT_TRUE(game.Stop()) << game.Errors();
  double seconds = 0;
  while (!ListedRooms(roomd.HttpPort()).empty() && seconds < 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count();
  }
  EXPECT_TRUE(ListedRooms(roomd.HttpPort()).empty());
  EXPECT_LT(seconds, 5.0);
}

}  // namespace
