/*
 * Gives a room test complete peers and the loops that run them. The constructor puts the
 * subsystems into a new runtime, registers the boot, menu and world scenes, wires the manager to
 * the fake services and transports, and only then loads the menu. StepAll and StepUntil advance
 * several peers in turn, while InStep advances its own peer alone. The backend is held by
 * reference and must outlive the peers.
 */
#include "tests/game/support/RoomPeers.h"

#include <unistd.h>

#include <atomic>
#include <utility>

namespace game::testing {

namespace {
std::atomic<int> peerCounter{0};

class RunOnce final : public eng::Component {
 public:
  std::function<void()> fn;
  void Update() override {
    // The member is emptied before the call, so the function cannot run a second time.
    if (fn) std::exchange(fn, nullptr)();
    eng::Destroy(&GetGameObject());
  }
};
}  // namespace

void RoomPeer::InStep(std::function<void()> fn) {
  {
    eng::Runtime::Scope scope(*rt_);
    rt_->CreateObject("RunOnce").AddComponent<RunOnce>().fn = std::move(fn);
  }
  rt_->Step(1.0f / 30.0f);
}

RoomPeer::RoomPeer(FakeLobbyBackend& backend, eng::MemoryNetwork& network, RoomPeerOptions options) {
  // The process id keeps test programs running side by side apart, and the counter separates peers
  // of one program even under one name, as in rooms-4242-0-host and rooms-4242-1-host.
  dir_ = std::filesystem::temp_directory_path() /
         ("rooms-" + std::to_string(::getpid()) + "-" + std::to_string(peerCounter++) + "-" + options.name);
  std::filesystem::create_directories(dir_);
  eng::Runtime::Options ro;
  ro.name = options.name;
  rt_ = std::make_unique<eng::Runtime>(ro);
  eng::Runtime::Scope scope(*rt_);
  device_ = &rt_->AddSubsystem<eng::Device>(eng::Device::Options{dir_, true});
  services_ = &rt_->AddSubsystem<FakeRoomServices>(backend, options.playerId);
  net_ = &rt_->AddSubsystem<eng::NetworkManager>(*rt_);
  transports_ = std::make_shared<MemoryRoomTransports>(network);
  transports_->backend = &backend;

  // Copied into the scene builders, which can run long after options is gone.
  auto menu = options.menuScene;
  auto world = options.worldScene;
  rt_->Scenes().Register({kBootScene, "Boot", [](eng::Runtime&) {}, {}});
  rt_->Scenes().Register({kMenuScene, std::string(kMenuSceneName), [menu](eng::Runtime& rt) {
                            rt.CreateObject("MenuRoot");
                            if (menu) menu(rt);
                          }, {}});
  // A couple of loading stages, so an asynchronous load takes a few frames as a real one does.
  rt_->Scenes().Register({kWorldScene, "World", [world](eng::Runtime& rt) {
                            rt.CreateObject("WorldRoot");
                            if (world) world(rt);
                          }, {[](eng::Runtime&) {}, [](eng::Runtime&) {}}});

  manager_ = &BuildServerInstanceManager(*rt_);
  manager_->SetServices(services_->Handle());
  manager_->SetTransports(transports_);
  rt_->Scenes().Load(kMenuScene);
}

RoomPeer::~RoomPeer() {
  {
    // The runtime ends while it is current, for its objects' last callbacks, and before its folder
    // is removed.
    eng::Runtime::Scope scope(*rt_);
    rt_.reset();
  }
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void StepAll(const std::vector<RoomPeer*>& peers, float seconds, float frameSeconds) {
  // Rounded to the nearest frame, since plain truncation would turn a quotient of 14.99 into 14
  // frames instead of 15.
  const int frames = static_cast<int>(seconds / frameSeconds + 0.5f);
  for (int i = 0; i < frames; ++i)
    for (RoomPeer* p : peers) p->Rt().Step(frameSeconds);
}

bool StepUntil(const std::vector<RoomPeer*>& peers, const std::function<bool()>& done, float maxSeconds,
               float frameSeconds) {
  const int frames = static_cast<int>(maxSeconds / frameSeconds + 0.5f);
  for (int i = 0; i < frames && !done(); ++i)
    for (RoomPeer* p : peers) p->Rt().Step(frameSeconds);
  return done();
}

}  // namespace game::testing
