#pragma once
// Peers of room tests: one runtime each, with an in-memory device, a network manager, the
// fake online services of one player, in-memory room transports, the three scenes of the
// build list and the server instance manager, started in the menu scene.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Runtime.h"
#include "engine/device/Device.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/transport/MemoryNetwork.h"
#include "game/Online/ServerInstanceManager.h"
#include "tests/game/support/RoomFakes.h"

namespace game::testing {

struct RoomPeerOptions {
  std::string name = "peer";
  std::string playerId = "player";
  // Builds the menu scene's objects (the real menu screens for menu tests).
  std::function<void(eng::Runtime&)> menuScene;
  std::function<void(eng::Runtime&)> worldScene;

  static RoomPeerOptions Named(std::string name, std::string playerId) {
    RoomPeerOptions o;
    o.name = std::move(name);
    o.playerId = std::move(playerId);
    return o;
  }
};

class RoomPeer {
 public:
  RoomPeer(FakeLobbyBackend& backend, eng::MemoryNetwork& network, RoomPeerOptions options);
  ~RoomPeer();
  RoomPeer(const RoomPeer&) = delete;
  RoomPeer& operator=(const RoomPeer&) = delete;

  eng::Runtime& Rt() { return *rt_; }
  eng::Device& Device() { return *device_; }
  eng::NetworkManager& Net() { return *net_; }
  FakeRoomServices& Services() { return *services_; }
  MemoryRoomTransports& Transports() { return *transports_; }
  ServerInstanceManager& Manager() { return *manager_; }

  std::string StoredError() { return device_->Settings().GetString("error"); }
  int Scene() const { return rt_->Scenes().ActiveIndex(); }
  // Runs `fn` with this runtime current (as its own callbacks would).
  template <typename Fn>
  decltype(auto) In(Fn&& fn) {
    eng::Runtime::Scope scope(*rt_);
    return fn();
  }
  // Runs `fn` from an Update of the next frame, as a button press does (a scene load it asks
  // for then happens at the end of that step, not under the caller), and steps that frame.
  void InStep(std::function<void()> fn);

 private:
  std::filesystem::path dir_;
  std::unique_ptr<eng::Runtime> rt_;
  eng::Device* device_ = nullptr;
  eng::NetworkManager* net_ = nullptr;
  FakeRoomServices* services_ = nullptr;
  std::shared_ptr<MemoryRoomTransports> transports_;
  ServerInstanceManager* manager_ = nullptr;
};

// Steps every peer in turn, frame by frame, for `seconds` of real time.
void StepAll(const std::vector<RoomPeer*>& peers, float seconds, float frameSeconds = 1.0f / 30.0f);
// Steps until `done` holds or `maxSeconds` have passed; returns `done()`.
bool StepUntil(const std::vector<RoomPeer*>& peers, const std::function<bool()>& done, float maxSeconds = 10.0f,
               float frameSeconds = 1.0f / 30.0f);

}  // namespace game::testing
