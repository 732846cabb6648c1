/*
 * Builds a room of several runtimes inside one process for gtest, joined by one in-memory network.
 * StartRoom adds the host and then lets clients in through Join; both go through AddPeer, which
 * registers the test templates and builds the subsystems and scene objects but leaves the network
 * unstarted. Nothing runs by itself: Step advances the runtimes one after another, and StepUntil
 * does so until a condition holds. Spawn works on the host, so the host has to be the first entry
 * of peers_.
 */
#include "tests/game/support/RoomFixture.h"

#include <fmt/format.h>

#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/core/Transform.h"
#include "engine/net/transport/MemoryTransport.h"
#include "engine/ui/Graphic.h"
#include "game/BASE/NamePlate/NamePlateConfig.h"
#include "game/BASE/NetworkObjectManager.h"
#include "tests/game/support/AnimatorSyncSupport.h"
#include "game/BASE/PositionSync.h"
#include "game/Combat/Hitbox.h"
#include "game/Combat/WeaponCatalogue.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/Entities/Human/Player/PropHolder.h"
#include "game/Entities/Rig/RagdollController.h"
#include "game/Entities/Rig/RiggingController.h"
#include "game/Misc/CameraConfig.h"
#include "game/Online/ServerInstanceManager.h"
#include "game/SpawnManager/SpawnManager.h"

namespace game::test {
namespace {

// Three layers (base, upper body, phone), one empty state each.
std::shared_ptr<const eng::AnimatorController> CharacterController() {
  // Built on the first call and then shared by the characters of all runtimes, so nothing may
  // change it after Finalize.
  static const std::shared_ptr<const eng::AnimatorController> controller = [] {
    auto c = std::make_shared<eng::AnimatorController>();
    c->name = "TestCharacter";
    for (const char* name : {"Base", "Upper", "Phone"}) {
      eng::AnimatorLayer layer;
      layer.name = name;
      layer.defaultWeight = layer.name == "Base" ? 1.0f : 0.0f;
      eng::AnimatorState idle;
      idle.name = "Idle";
      layer.states.push_back(idle);
      c->layers.push_back(std::move(layer));
    }
    c->Finalize("test character");
    return std::shared_ptr<const eng::AnimatorController>(c);
  }();
  return controller;
}

eng::GameObject& Child(eng::GameObject& parent, const char* name, eng::Vec3 local = {}) {
  eng::GameObject& go = parent.GetRuntime().CreateObject(name, &parent.GetTransform());
  go.GetTransform().SetLocalPosition(local);
  return go;
}

}  // namespace

std::shared_ptr<const WeaponCatalogue> TestWeaponCatalogue() {
  static const std::shared_ptr<const WeaponCatalogue> catalogue = [] {
    auto c = std::make_shared<WeaponCatalogue>();
    Weapon w;
    w.name = "Teste";
    w.visual = "Arma Teste";
    w.damage = 200;
    w.fireRate = 0.1f;
    w.img = "weapon:0";
    c->weapons.push_back(w);
    WeaponLook look;
    look.parts.push_back({});
    c->looks.push_back(look);
    return std::shared_ptr<const WeaponCatalogue>(c);
  }();
  return catalogue;
}

void RegisterTestTemplates(eng::Runtime& rt) {
  RegisterWeaponContent(rt, TestWeaponCatalogue());
  eng::RegisterNetworkTemplate(rt.Templates(), "TestMachine", [](eng::GameObject& root) { root.AddComponent<TestMachine>(); });
  eng::RegisterNetworkTemplate(rt.Templates(), "TestCharacter", [](eng::GameObject& root) {
    root.SetName("Character");
    root.AddComponent<EntityController>();
    root.AddComponent<TestHumanMachine>();
    root.AddComponent<PositionSync>();
    root.AddComponent<NetworkObjectManager>();
    root.AddComponent<RagdollController>();
    root.AddComponent<TestCombat>();
    root.AddComponent<TestWalker>();
    Child(root, "Body", {0, 1, 0}).AddComponent<Hitbox>();
    Player& player = root.AddComponent<Player>();
    player.OwnerIcon = "icon:owner";
    player.OtherIcon = "icon:other";
    root.AddComponent<NamePlateConfig>();
    root.AddComponent<eng::Animator>().SetRuntimeAnimatorController(CharacterController());
    AddAnimatorSync(root);
    eng::GameObject& hand = Child(root, "LeftHand", {0.3f, 1.2f, 0});
    root.AddComponent<RiggingController>().LeftHand = &hand.GetTransform();
    eng::GameObject& target = Child(root, "CameraTarget");
    root.AddComponent<CameraConfig>().cameraOptions.target = &target.GetTransform();
  });
  RegisterTestVehicles(rt);
  // This template and PhoneVisual go in without RegisterNetworkTemplate and add no NetworkObject,
  // so Spawn cannot be used on them.
  rt.Templates().Register("NamePlate", [](eng::GameObject& root) {
    root.AddComponent<eng::Text>();
    Child(root, "Ghost").SetActive(false);
  });
  rt.Templates().Register("PhoneVisual", [](eng::GameObject&) {});
}

// The peer comes back with its network not started; StartRoom and Join do that. It lives behind a
// unique_ptr, so the reference stays valid when peers_ grows, until TearDown clears the list.
Peer& RoomTest::AddPeer(const std::string& name) {
  auto p = std::make_unique<Peer>();
  eng::Runtime::Options o;
  o.name = name;
  p->rt = std::make_unique<eng::Runtime>(o);
  eng::Runtime& rt = *p->rt;
  eng::Runtime::Scope scope(rt);
  RegisterTestTemplates(rt);
  eng::Device::Options deviceOptions;
  deviceOptions.inMemorySettings = true;
  p->device = &rt.AddSubsystem<eng::Device>(deviceOptions);
  p->net = &rt.AddSubsystem<eng::NetworkManager>(rt);
  p->net->SetTransport(std::make_unique<eng::MemoryTransport>(network_));
  rt.Build("World", [&](eng::GameObject& world) {
    p->spawnManager = &world.AddComponent<SpawnManager>();
    p->canvas = &world.AddComponent<TestCanvas>();
    p->phone = &world.AddComponent<TestPhone>();
  });
  rt.Build("Props", [](eng::GameObject& props) {
    props.AddComponent<PropHolder>().props.push_back(Prop{"PhoneVisual", {0.1f, 0, 0}, {0, 90, 0}});
  });
  // mode_ is read here, so a test has to set it before adding the peer; a later change does not
  // reach this room object.
  rt.Build("Room", [&](eng::GameObject& room) { room.AddComponent<ServerInstanceManager>().config.GameMode = mode_; });
  // A warning object for the HUD's safe-zone test.
  eng::GameObject& warning = rt.CreateObject("SafeZoneWarning");
  warning.SetActive(false);
  p->canvas->safezoneWarning = &warning;
  // The hook gets a fully built peer that is not in peers_ yet, so Host, Client and Step do not
  // reach it from there.
  if (onPeerCreated) onPeerCreated(*p);
  peers_.push_back(std::move(p));
  return *peers_.back();
}

// ASSERT_TRUE returns from this function only: if the host fails to start, no client joins, but
// the calling test goes on unless it checks for the failure.
void RoomTest::StartRoom(int clients) {
  Peer& h = AddPeer("host");
  ASSERT_TRUE(h.net->StartHost());
  for (int i = 0; i < clients; ++i) Join();
}

Peer& RoomTest::Join() {
  // The size is taken before the peer is added: with only the host present the name is client1,
  // matching the index that Client(1) uses.
  Peer& c = AddPeer(fmt::format("client{}", peers_.size()));
  EXPECT_TRUE(c.net->StartClient());
  EXPECT_TRUE(StepUntil([&] { return c.net->IsConnectedClient(); }));
  return c;
}

void RoomTest::Step(int frames) {
  for (int f = 0; f < frames; ++f)
    for (auto& p : peers_) p->rt->Step(frameSeconds_);
}

// Checks before each step, so a condition that already holds costs no frame, and once more after
// the last. At 1/60 s a frame, the default 600 frames are 10 s of game time.
bool RoomTest::StepUntil(const std::function<bool()>& done, int maxFrames) {
  for (int f = 0; f < maxFrames; ++f) {
    if (done()) return true;
    Step();
  }
  return done();
}

// Returns the network id that Peer::Find takes on the host or a client. If no object is made, the
// result is 0 and a recorded failure; a refused spawn is recorded too, but the id is still
// returned.
std::uint64_t RoomTest::Spawn(const std::string& templateName, eng::ClientId owner, eng::Vec3 position, bool player) {
  eng::Runtime::Scope scope(*Host().rt);
  eng::GameObject* go = Host().rt->Instantiate(templateName, position);
  EXPECT_NE(go, nullptr) << templateName;
  if (!go) return 0;
  auto* no = go->GetComponent<eng::NetworkObject>();
  const bool ok = player ? no->SpawnAsPlayerObject(owner) : no->SpawnWithOwnership(owner);
  EXPECT_TRUE(ok);
  return no->NetworkObjectId();
}

}  // namespace game::test
