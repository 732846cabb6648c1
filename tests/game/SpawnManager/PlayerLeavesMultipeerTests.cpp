// A player leaving a room of the game's own peers (the real characters, the world's spawn
// manager and culling): the host's culling passes on without an error.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/transport/MemoryNetwork.h"
#include "engine/net/transport/MemoryTransport.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/GameRuntime/DirectJoin.h"
#include "game/MemoryManagementSystem/GameManager.h"
#include "game/GameRuntime/GameRuntime.h"
#include "game/GameRuntime/ScriptedPlay.h"
#include "game/Online/RoomTransports.h"
#include "game/SpawnManager/SpawnManager.h"

namespace game {
namespace {

// Runs a host and two clients as whole game runtimes in one process, joined by one in-memory
// network, and checks what the host holds and logs once both clients are gone. The host gets its
// transport through the room class, while each client is handed its own when it joins. One loop
// steps them all, and each wait has a frame limit, so a start that stalls fails an assertion
// instead of hanging.
class MemoryLocalRoom final : public RoomTransports {
 public:
  explicit MemoryLocalRoom(eng::MemoryNetwork& network) : network_(network) {}
  std::unique_ptr<eng::Transport> LocalHost(const std::string&, std::uint16_t) override {
    return std::make_unique<eng::MemoryTransport>(network_);
  }
  std::unique_ptr<eng::Transport> Relay(const eng::services::RelayServerData&, bool) override { return nullptr; }

 private:
  eng::MemoryNetwork& network_;
};

GameRuntimeOptions Headless(std::string name) {
  GameRuntimeOptions o;
  o.Name = std::move(name);
  o.InMemorySettings = true;
  o.OnlineServices = false;
  o.World.Render = false;
  o.World.NavMesh = false;
  o.World.PlayerScreens = false;
  o.World.Pedestrians = 0;
  o.World.ParkedCars = false;
  return o;
}

TEST(PlayerLeaves, TheHostsCullingGoesOnWithoutAnError) {
  // Declared before the runtimes so that it is destroyed after them, since the room keeps a
  // reference to it.
  eng::MemoryNetwork network;
  GameRuntimeOptions ho = Headless("host");
  ho.Transports = std::make_shared<MemoryLocalRoom>(network);
  GameRuntime host = MakeGameRuntime(ho);
  std::vector<GameRuntime> clients;
  for (int i = 0; i < 2; ++i) clients.push_back(MakeGameRuntime(Headless("client" + std::to_string(i))));
  // The host steps first in each frame; a client slot emptied later in the test has no runtime and
  // is skipped.
  auto step = [&](int frames) {
    for (int f = 0; f < frames; ++f) {
      host.Step(1.0f / 30);
      for (auto& c : clients)
        if (c.Runtime) c.Step(1.0f / 30);
    }
  };
  {
    eng::Runtime::Scope scope(*host.Runtime);
    StartScriptedPlay(*host.Runtime, {{"consent", {"decline"}, 0}, {"room", {"offline"}, 0}});
  }
  host.Boot();
  for (int f = 0; f < 600 && !host.Network->IsHost(); ++f) step(1);
  ASSERT_TRUE(host.Network->IsHost());
  for (auto& c : clients) ASSERT_TRUE(JoinRoomDirect(c, std::make_unique<eng::MemoryTransport>(network)));
  // The host counts among the connected ids, so two clients make three.
  for (int f = 0; f < 600 && host.Network->ConnectedClientIds().size() < 3; ++f) step(1);
  ASSERT_EQ(host.Network->ConnectedClientIds().size(), 3u);
  SpawnManager* sm = nullptr;
  // Each call also refreshes sm, which stays null until the wait below first runs this.
  auto players = [&] {
    eng::Runtime::Scope scope(*host.Runtime);
    sm = SpawnManager::Singleton();
    return GameManager::PlayerList().size();
  };
  for (int f = 0; f < 300 && players() < 3; ++f) step(1);
  ASSERT_EQ(players(), 3u);
  ASSERT_NE(sm, nullptr);
  step(30);
  // Taken after a further second (30 frames at 1/30), so clean-ups during joining do not count
  // against the departures.
  const int cleanups = sm->GetStats().cleanups;

  // One client leaves as a player closing the game does, the other is shut down from under.
  eng::LogCapture log;
  {
    eng::Runtime::Scope scope(*clients[1].Runtime);
    clients[1].Network->Shutdown();
  }
  step(60);
  // Drops the whole runtime with no Shutdown call here, unlike the other client, whose runtime
  // lives on and is still stepped.
  clients[0] = {};
  step(60);
  EXPECT_EQ(players(), 1u);
  EXPECT_EQ(log.Count(eng::LogKind::Error), 0) << (log.Lines().empty() ? "" : log.Lines().back().text);
  EXPECT_FALSE(log.Contains("Cleaning lists"));
  EXPECT_EQ(sm->GetStats().cleanups, cleanups);
}

}  // namespace
}  // namespace game
