#pragma once
// A room in one process: a host and clients, each its own runtime with a network manager on
// a shared in-memory network, in-memory stored settings, and the world-scene objects a
// character expects (spawn manager, HUD, phone screen, props, the room's configuration).
// Runtimes are stepped in turn with equal frame lengths.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Runtime.h"
#include "engine/device/Device.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkObject.h"
#include "engine/net/transport/MemoryNetwork.h"
#include "game/Online/GameConfig.h"
#include "game/Vehicles/Vehicle/Vehicle.h"
#include "tests/game/support/Doubles.h"

namespace game {
class SpawnManager;
class WeaponCatalogue;
}

namespace game::test {

struct Peer {
  std::unique_ptr<eng::Runtime> rt;
  eng::NetworkManager* net = nullptr;
  eng::Device* device = nullptr;
  SpawnManager* spawnManager = nullptr;
  TestCanvas* canvas = nullptr;
  TestPhone* phone = nullptr;

  eng::StoredSettings& Settings() { return device->Settings(); }
  eng::ClientId Id() const { return net->LocalClientId(); }
  template <typename T>
  T* Find(std::uint64_t id) const {
    eng::NetworkObject* o = net->GetSpawnedObject(id);
    return o ? o->GetGameObject().GetComponentInChildren<T>(true) : nullptr;
  }
};

// Registers the test templates on a runtime: "TestMachine", "TestCharacter" (with one
// hitbox of multiplier 1), "TestCar", "TestMotorcycle", "NamePlate", "PhoneVisual", and the
// test weapons.
void RegisterTestTemplates(eng::Runtime& rt);
// One weapon, "Teste": damage 200, ten shots a second.
std::shared_ptr<const WeaponCatalogue> TestWeaponCatalogue();

class RoomTest : public ::testing::Test {
 protected:
  explicit RoomTest(eng::MemoryNetworkConfig config = {}) : network_(config) {}
  // The runtimes go first: their objects' last callbacks may still reach the test's members.
  void TearDown() override { peers_.clear(); }

  // Runs for every new peer before its network starts (stored settings, say).
  std::function<void(Peer&)> onPeerCreated;
  GameMode mode_ = GameMode::FreeMode;

  Peer& AddPeer(const std::string& name);
  void StartRoom(int clients);
  Peer& Join();
  Peer& Host() { return *peers_[0]; }
  Peer& Client(int i) { return *peers_[static_cast<std::size_t>(i)]; }  // 1-based

  void Step(int frames = 1);
  void StepSeconds(float seconds) { Step(static_cast<int>(seconds / frameSeconds_ + 0.5f)); }
  bool StepUntil(const std::function<bool()>& done, int maxFrames = 600);
  void Settle() { Step(8); }
  // Runs `fn` as code of peer `p` (its per-runtime statics current).
  static void On(Peer& p, const std::function<void()>& fn) {
    eng::Runtime::Scope scope(*p.rt);
    fn();
  }

  // Instantiated and spawned on the host, owned by `owner` (its player object when `player`).
  std::uint64_t Spawn(const std::string& templateName, eng::ClientId owner, eng::Vec3 position = {},
                      bool player = false);
  std::uint64_t SpawnCharacter(eng::ClientId owner, eng::Vec3 position = {}, bool player = true) {
    return Spawn("TestCharacter", owner, position, player);
  }

  eng::MemoryNetwork network_;
  std::vector<std::unique_ptr<Peer>> peers_;
  float frameSeconds_ = 1.0f / 60.0f;
};

}  // namespace game::test
