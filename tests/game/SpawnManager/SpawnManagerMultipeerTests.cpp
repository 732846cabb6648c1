// The spawn manager with a host and clients in one process: characters spawned on request
// (and refused when asked twice or out of range), personal vehicles, the clean-up after a
// player leaves, and the host's visibility culling at 75 units.
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <stdexcept>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/device/Device.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkObject.h"
#include "engine/net/NetworkVariable.h"
#include "engine/net/transport/MemoryNetwork.h"
#include "engine/net/transport/MemoryTransport.h"
#include "engine/net/wire/ByteReader.h"
#include "engine/net/wire/ByteWriter.h"
#include "game/BASE/NetworkObjectManager.h"
#include "game/BASE/PositionSync.h"
#include "game/Entities/EntityController.h"
#include "game/SpawnManager/SpawnManager.h"
#include "game/SpawnManager/SpawnPoints.h"
#include "game/Menu/Multiplayer/RoomPlayers.h"
#include "tests/game/support/Doubles.h"
#include "tests/game/support/RoomFixture.h"

namespace game::test {
namespace {

constexpr eng::Vec3 kSpawnPoint{10, 0, 20};

// A personal vehicle as the spawn manager sees it: the server writes the proprietor record
// and places the vehicle on its owner's device.
class PersonalCar final : public Vehicle, public PersonalVehicle {
 public:
  eng::NetworkVariable<VehicleOwnership> OwnershipSettings{this, VehicleOwnership{}, eng::NetworkReadPermission::Everyone,
                                                           eng::NetworkWritePermission::Server};
  eng::ClientRpc<eng::Vec3, eng::Quat, eng::Packed<std::int32_t>> PlaceClientRpc{this, &PersonalCar::OnPlace};
  int placements = 0;

  VehicleKind Kind() const override { return VehicleKind::Car; }
  Seat* FindClosestSeatNonOccupied(EntityController&) override { return nullptr; }
  VehicleOwnership GetOwnershipSettings() const override { return OwnershipSettings.Value(); }
  eng::Vec3 BodyVelocity() const override { return {}; }
  void SetOwnershipSettings(const VehicleOwnership& o) override { OwnershipSettings = o; }
  void SetPositionAndRotationFor(eng::ClientId client, eng::Vec3 p, eng::Quat r, int personalId) override {
    PlaceClientRpc.Send({client}, p, r, eng::Packed<std::int32_t>(personalId));
  }

 private:
  void OnPlace(eng::Vec3 p, eng::Quat r, eng::Packed<std::int32_t>) {
    ++placements;
    GetTransform().SetPositionAndRotation(p, r);
  }
};

// A component whose replicated state cannot be written while `armed`: showing its object to a
// client fails, as a broken component would.
struct Fragile {
  static inline bool armed = false;
  template <typename S>
  void Serialize(S& s) {
    if (armed) throw std::runtime_error("broken component");
    s(value);
  }
  bool operator==(const Fragile&) const = default;
  std::int32_t value = 0;
};
class FragileState : public eng::NetworkBehaviour {
 public:
  eng::NetworkVariable<Fragile> NV_State{this, Fragile{}};
};

struct SmPeer {
  std::unique_ptr<eng::Runtime> rt;
  eng::NetworkManager* net = nullptr;
  SpawnManager* sm = nullptr;
  eng::ClientId Id() const { return net->LocalClientId(); }
  bool Has(std::uint64_t id) const { return net->GetSpawnedObject(id) != nullptr; }
};

class SpawnManagerTest : public ::testing::Test {
 protected:
  // A peer with the world's spawn manager; `character` is its stored "Character" index.
  SmPeer& AddPeer(const std::string& name, int character = 0) {
    auto p = std::make_unique<SmPeer>();
    p->rt = std::make_unique<eng::Runtime>(eng::Runtime::Options{name, 7, 0.02f});
    eng::Runtime& rt = *p->rt;
    eng::Runtime::Scope scope(rt);
    RegisterTestTemplates(rt);
    RegisterSpawnManagerTemplate(rt);
    eng::RegisterNetworkTemplate(rt.Templates(), "Fragile", [](eng::GameObject& root) {
      root.AddComponent<FragileState>();
      root.AddComponent<NetworkObjectManager>();
    });
    eng::RegisterNetworkTemplate(rt.Templates(), "PersonalCar", [](eng::GameObject& root) {
      root.AddComponent<PersonalCar>();
      root.AddComponent<NetworkObjectManager>();
    });
    eng::Device::Options deviceOptions;
    deviceOptions.inMemorySettings = true;
    rt.AddSubsystem<eng::Device>(deviceOptions).Settings().SetInt("Character", character);
    p->net = &rt.AddSubsystem<eng::NetworkManager>(rt);
    p->net->SetTransport(std::make_unique<eng::MemoryTransport>(network_));
    eng::GameObject& spawn = rt.CreateObject("SpawnPoint 0");
    spawn.GetTransform().SetPositionAndRotation(kSpawnPoint, eng::Quat::Euler(0, 90, 0));
    eng::GameObject* go = rt.Instantiate("SpawnManager");
    p->sm = go->GetComponent<SpawnManager>();
    p->sm->Spawn = &spawn.GetTransform();
    p->sm->players = {"TestCharacter"};
    p->sm->vehicles = {"", "PersonalCar"};
    peers_.push_back(std::move(p));
    return *peers_.back();
  }
  SmPeer& Host() { return *peers_[0]; }
  // A host and `clients` clients (with their stored "Character" indexes, 0 by default). All
  // peers are made before any of them steps: the in-memory network delivers by each
  // runtime's own clock, so peers must share their age.
  std::vector<SmPeer*> StartRoom(int clients, std::vector<int> characters = {}) {
    std::vector<SmPeer*> out;
    AddPeer("host");
    for (int i = 0; i < clients; ++i)
      out.push_back(&AddPeer("client" + std::to_string(i + 1),
                             i < static_cast<int>(characters.size()) ? characters[static_cast<std::size_t>(i)] : 0));
    EXPECT_TRUE(Host().net->StartHost());
    for (SmPeer* c : out) {
      EXPECT_TRUE(c->net->StartClient());
      EXPECT_TRUE(StepUntil([&] { return c->net->IsConnectedClient(); }));
    }
    Settle();
    return out;
  }
  void Step(int frames = 1) {
    for (int f = 0; f < frames; ++f)
      for (auto& p : peers_) p->rt->Step(1.0f / 60);
  }
  void Settle() { Step(12); }
  bool StepUntil(const std::function<bool()>& done, int maxFrames = 600) {
    for (int f = 0; f < maxFrames; ++f) {
      if (done()) return true;
      Step();
    }
    return done();
  }
  static void On(SmPeer& p, const std::function<void()>& fn) {
    eng::Runtime::Scope scope(*p.rt);
    fn();
  }
  // The host's character object of a client, and its network id.
  eng::GameObject* CharacterOf(eng::ClientId c) { return Host().sm->CharacterOf(c); }
  std::uint64_t CharacterId(eng::ClientId c) {
    eng::GameObject* go = CharacterOf(c);
    return go ? go->GetComponent<eng::NetworkObject>()->NetworkObjectId() : 0;
  }
  // Moves a character where its owner is, and lets the pose reach the host.
  void MoveCharacter(SmPeer& owner, eng::Vec3 to) {
    eng::NetworkObject* no = owner.net->GetSpawnedObject(CharacterId(owner.Id()));
    ASSERT_NE(no, nullptr);
    no->GetTransform().SetPosition(to);
    Settle();
  }
  std::uint64_t SpawnOnHost(const std::string& templ, eng::Vec3 at, eng::ClientId owner = eng::kServerClientId) {
    eng::Runtime::Scope scope(*Host().rt);
    eng::GameObject* go = Host().rt->Instantiate(templ, at);
    auto* no = go->GetComponent<eng::NetworkObject>();
    EXPECT_TRUE(no->SpawnWithOwnership(owner));
    Settle();
    return no->NetworkObjectId();
  }
  eng::NetworkObject* OnHost(std::uint64_t id) { return Host().net->GetSpawnedObject(id); }
  void MoveOnHost(std::uint64_t id, eng::Vec3 to) {
    OnHost(id)->GetTransform().SetPosition(to);
    Settle();
  }
  // Seats a character in a vehicle (the seat parents it on the server).
  void Seat(std::uint64_t character, std::uint64_t vehicle) {
    On(Host(), [&] { ASSERT_TRUE(OnHost(character)->TrySetParent(OnHost(vehicle))); });
    Settle();
  }

  eng::MemoryNetwork network_;
  std::vector<std::unique_ptr<SmPeer>> peers_;
};

TEST_F(SpawnManagerTest, EveryPeerGetsOneCharacterAtTheSpawnPointOrBesideIt) {
  auto clients = StartRoom(2);
  SmPeer& h = Host();
  SmPeer& c1 = *clients[0];
  SmPeer& c2 = *clients[1];
  ASSERT_TRUE(StepUntil([&] { return CharacterOf(0) && CharacterOf(c1.Id()) && CharacterOf(c2.Id()); }));
  Settle();
  for (eng::ClientId c : {eng::ClientId{0}, c1.Id(), c2.Id()}) {
    eng::NetworkObject* no = CharacterOf(c)->GetComponent<eng::NetworkObject>();
    EXPECT_EQ(no->OwnerClientId(), c);
    EXPECT_TRUE(no->IsPlayerObject());
    EXPECT_FALSE(no->DestroyWithScene()) << "characters survive a scene change of the host";
    // Placed where the server put it on the owner's device too.
    SmPeer& owner = c == 0 ? h : (c == c1.Id() ? c1 : c2);
    eng::NetworkObject* mine = owner.net->GetSpawnedObject(no->NetworkObjectId());
    ASSERT_NE(mine, nullptr);
    EXPECT_LT(eng::Vec3::Distance(mine->GetTransform().Position(), no->GetTransform().Position()), 0.01f);
    EXPECT_LT(eng::Vec3::Distance(no->GetTransform().Position(), kSpawnPoint), kSpawnRingStep * kSpawnRings + 0.01f);
  }
  // The first at the spawn point, the others beside it, never inside each other.
  EXPECT_LT(eng::Vec3::Distance(CharacterOf(0)->GetTransform().Position(), kSpawnPoint), 0.01f);
  for (eng::ClientId a : {eng::ClientId{0}, c1.Id(), c2.Id()})
    for (eng::ClientId b : {eng::ClientId{0}, c1.Id(), c2.Id()})
      if (a < b) {
        eng::Vec3 d = CharacterOf(a)->GetTransform().Position() - CharacterOf(b)->GetTransform().Position();
        d.y = 0;
        EXPECT_GE(d.Magnitude(), kSpawnClearance - 1e-3f) << a << " and " << b;
      }
  EXPECT_EQ(h.sm->GetStats().charactersSpawned, 3);
  EXPECT_EQ(h.sm->allPlayers.size(), 3u);
}

TEST_F(SpawnManagerTest, EveryPeerListsEveryPlayerLiveEvenThoseCulledAway) {
  auto clients = StartRoom(2);
  SmPeer& c1 = *clients[0];
  SmPeer& c2 = *clients[1];
  ASSERT_TRUE(StepUntil([&] { return CharacterOf(0) && CharacterOf(c1.Id()) && CharacterOf(c2.Id()); }));
  Settle();
  const std::vector<std::pair<SmPeer*, const char*>> names = {{&Host(), "Host"}, {&c1, "Ana"}, {&c2, "Bia"}};
  for (auto [peer, name] : names) {
    On(*peer, [&, peer = peer, name = name] {
      peer->net->GetSpawnedObject(CharacterId(peer->Id()))->GetComponent<EntityController>()->Name =
          eng::FixedString32(name);
    });
  }
  Step(30);
  auto listed = [](SmPeer& p) {
    eng::Runtime::Scope scope(*p.rt);
    RoomPlayers* players = RoomPlayers::Current();
    return players ? players->AllPlayerNames() : std::vector<std::string>{"(none)"};
  };
  const std::vector<std::string> all = {"Host", "Ana", "Bia"};
  for (SmPeer* p : {&Host(), &c1, &c2}) EXPECT_EQ(listed(*p), all) << p->rt->Name();

  // Bia walks far away: c1 no longer has her character, but she is still in the room.
  MoveCharacter(c2, kSpawnPoint + eng::Vec3(300, 0, 0));
  ASSERT_FALSE(c1.Has(CharacterId(c2.Id())));
  EXPECT_EQ(listed(c1), all);

  // A new name reaches everyone; a player who leaves goes from every list.
  On(c1, [&] {
    c1.net->GetSpawnedObject(CharacterId(c1.Id()))->GetComponent<EntityController>()->Name = eng::FixedString32("Ana Luz");
  });
  Step(30);
  EXPECT_EQ(listed(c2), (std::vector<std::string>{"Host", "Ana Luz", "Bia"}));
  On(c2, [&] { c2.net->Shutdown(); });
  Step(60);
  EXPECT_EQ(listed(c1), (std::vector<std::string>{"Host", "Ana Luz"}));
  EXPECT_EQ(listed(Host()), (std::vector<std::string>{"Host", "Ana Luz"}));
}

TEST_F(SpawnManagerTest, CharacterRequestsAreRefusedWhenRepeatedOrOutOfRange) {
  // Clients 2..4 have stored indexes outside the template list.
  const std::vector<int> bad = {-1, 1, 1 << 30};
  auto clients = StartRoom(4, {0, bad[0], bad[1], bad[2]});
  SmPeer& h = Host();
  SmPeer& c1 = *clients[0];
  ASSERT_TRUE(StepUntil([&] { return CharacterOf(c1.Id()) != nullptr; }));
  Settle();
  const std::uint64_t first = CharacterId(c1.Id());
  for (std::size_t k = 1; k < clients.size(); ++k)
    EXPECT_EQ(CharacterOf(clients[k]->Id()), nullptr) << "stored index " << bad[k - 1];
  EXPECT_EQ(h.sm->GetStats().characterRequestsRefused, 3);

  // Asked again (a repeated or forged call): still one character, the same one.
  On(c1, [&] { c1.sm->SpawnCharacterServerRpc(eng::Packed<std::int32_t>(0)); });
  Settle();
  EXPECT_EQ(CharacterId(c1.Id()), first);
  EXPECT_EQ(h.sm->GetStats().characterRequestsRefused, 4);

  // A valid request from the refused clients still works.
  for (std::size_t k = 1; k < clients.size(); ++k) {
    SmPeer& c = *clients[k];
    On(c, [&] { c.sm->SpawnCharacterServerRpc(eng::Packed<std::int32_t>(0)); });
  }
  Settle();
  for (std::size_t k = 1; k < clients.size(); ++k) EXPECT_NE(CharacterOf(clients[k]->Id()), nullptr);
  EXPECT_EQ(h.sm->GetStats().charactersSpawned, 5);  // the host's and one per client
}

TEST_F(SpawnManagerTest, CullingHidesBeyond75UnitsAndShowsAgainWithin) {
  auto clients = StartRoom(2);
  SmPeer& h = Host();
  SmPeer& c1 = *clients[0];
  SmPeer& c2 = *clients[1];
  ASSERT_TRUE(StepUntil([&] { return CharacterOf(0) && CharacterOf(c1.Id()) && CharacterOf(c2.Id()); }));
  Settle();
  const std::uint64_t other = CharacterId(c2.Id());
  const std::uint64_t hostCharacter = CharacterId(0);
  ASSERT_TRUE(c1.Has(other));
  MoveCharacter(c1, kSpawnPoint);  // the centre of the distances below

  MoveCharacter(c2, kSpawnPoint + eng::Vec3(75, 0, 0));
  EXPECT_TRUE(c1.Has(other)) << "at exactly 75 units it stays visible";
  MoveCharacter(c2, kSpawnPoint + eng::Vec3(75.1f, 0, 0));
  EXPECT_FALSE(c1.Has(other)) << "at 75.1 units it is hidden";
  EXPECT_FALSE(OnHost(other)->IsNetworkVisibleTo(c1.Id()));
  EXPECT_TRUE(c2.Has(other)) << "a client always sees its own character";
  MoveCharacter(c2, kSpawnPoint + eng::Vec3(0, 0, 70));
  EXPECT_TRUE(c1.Has(other)) << "shown again within range";

  // The host's own character is culled for the clients like any other, but is never the
  // centre of a pass: the host keeps every object wherever its character stands.
  On(h, [&] { OnHost(hostCharacter)->GetTransform().SetPosition({900, 0, 900}); });
  Settle();
  EXPECT_FALSE(c1.Has(hostCharacter));
  MoveCharacter(c1, {-900, 0, -900});
  MoveCharacter(c2, {900, 0, -900});
  for (std::uint64_t id : {hostCharacter, CharacterId(c1.Id()), other}) EXPECT_TRUE(h.Has(id));
  EXPECT_TRUE(c1.Has(CharacterId(c1.Id())));
  EXPECT_FALSE(c1.Has(other));
}

TEST_F(SpawnManagerTest, VehiclesCarryTheirOccupantsVisibility) {
  auto clients = StartRoom(2);
  SmPeer& h = Host();
  SmPeer& c1 = *clients[0];
  SmPeer& c2 = *clients[1];
  ASSERT_TRUE(StepUntil([&] { return CharacterOf(0) && CharacterOf(c1.Id()) && CharacterOf(c2.Id()); }));
  Settle();
  const std::uint64_t rider = CharacterId(c2.Id());
  MoveCharacter(c1, kSpawnPoint);  // the centre of the distances below

  // A vehicle with c2 seated: at 75 units both stay visible to c1, at 75.1 both go.
  const std::uint64_t car = SpawnOnHost("TestCar", kSpawnPoint + eng::Vec3(5, 0, 0));
  Seat(rider, car);
  ASSERT_EQ(OnHost(car)->GetComponent<NetworkObjectManager>()->objs.size(), 1u);
  MoveOnHost(car, kSpawnPoint + eng::Vec3(0, 0, 75));
  EXPECT_TRUE(c1.Has(car));
  EXPECT_TRUE(c1.Has(rider));
  MoveOnHost(car, kSpawnPoint + eng::Vec3(0, 0, 75.1f));
  EXPECT_FALSE(c1.Has(car));
  EXPECT_FALSE(c1.Has(rider)) << "the occupant is hidden with its vehicle";
  MoveOnHost(car, kSpawnPoint + eng::Vec3(0, 0, 10));
  EXPECT_TRUE(c1.Has(car));
  EXPECT_TRUE(c1.Has(rider));

  // c1 seated in someone else's vehicle keeps it wherever it goes.
  const std::uint64_t bus = SpawnOnHost("TestCar", kSpawnPoint + eng::Vec3(-5, 0, 0));
  Seat(CharacterId(c1.Id()), bus);
  MoveOnHost(bus, {600, 0, 600});
  EXPECT_TRUE(c1.Has(bus));
  EXPECT_FALSE(c2.Has(bus)) << "but c2, far from it, does not see it";

  // c2's personal vehicle (proprietor record), driven by the host far away: c2 keeps it and
  // whoever sits in it.
  const std::uint64_t personal = SpawnOnHost("TestCar", {0, 0, 0});
  On(h, [&] {
    OnHost(personal)->GetComponent<TestVehicle>()->OwnershipSettings = VehicleOwnership{true, c2.Id()};
  });
  Seat(CharacterId(0), personal);
  MoveCharacter(c2, kSpawnPoint);
  MoveOnHost(personal, {-700, 0, 400});
  EXPECT_TRUE(c2.Has(personal));
  EXPECT_TRUE(c2.Has(CharacterId(0)));
}

TEST_F(SpawnManagerTest, PersonalVehiclesOnePerPlayerAndCleanedUpWhenThePlayerLeaves) {
  auto clients = StartRoom(1);
  SmPeer& h = Host();
  SmPeer& c1 = *clients[0];
  ASSERT_TRUE(StepUntil([&] { return CharacterOf(c1.Id()) != nullptr; }));
  // The garage's vehicles of c1: two of them with an entry already gone between.
  const std::uint64_t g1 = SpawnOnHost("TestCar", kSpawnPoint, c1.Id());
  const std::uint64_t g2 = SpawnOnHost("TestCar", kSpawnPoint, c1.Id());
  const eng::ClientId leaver = c1.Id();
  h.sm->OwnedVehiclesOf = [&, leaver](eng::ClientId c) {
    std::vector<eng::Ref<eng::GameObject>> v;
    if (c != leaver) return v;
    v.emplace_back(&OnHost(g1)->GetGameObject());
    v.emplace_back();
    v.emplace_back(&OnHost(g2)->GetGameObject());
    return v;
  };

  // Bad requests spawn nothing: an empty catalogue entry, an id past the end, a pose that
  // is not finite.
  On(c1, [&] {
    c1.sm->SpawnVehicleServerRpc(eng::Packed<std::uint16_t>(0), kSpawnPoint, {});
    c1.sm->SpawnVehicleServerRpc(eng::Packed<std::uint16_t>(9), kSpawnPoint, {});
    c1.sm->SpawnVehicleServerRpc(eng::Packed<std::uint16_t>(1), {NAN, 0, 0}, {});
  });
  Settle();
  EXPECT_EQ(h.sm->GetStats().vehiclesSpawned, 0);
  EXPECT_EQ(h.sm->GetStats().vehicleRequestsRefused, 3);

  const eng::Vec3 at = kSpawnPoint + eng::Vec3(3, 0, 0);
  On(c1, [&] { c1.sm->SpawnVehicleServerRpc(eng::Packed<std::uint16_t>(1), at, {0, 90, 0}); });
  Settle();
  ASSERT_TRUE(h.sm->playerVehicles.count(c1.Id()));
  eng::GameObject* first = h.sm->playerVehicles[c1.Id()].Get();
  ASSERT_NE(first, nullptr);
  eng::NetworkObject* firstNo = first->GetComponent<eng::NetworkObject>();
  const std::uint64_t firstId = firstNo->NetworkObjectId();
  EXPECT_EQ(firstNo->OwnerClientId(), c1.Id());
  EXPECT_EQ(first->GetComponent<PersonalCar>()->GetOwnershipSettings(), (VehicleOwnership{true, c1.Id()}));
  PersonalCar* onOwner = c1.net->GetSpawnedObject(firstId)->GetGameObject().GetComponent<PersonalCar>();
  EXPECT_EQ(onOwner->placements, 1);
  EXPECT_EQ(onOwner->GetOwnershipSettings().Owner, c1.Id());
  EXPECT_LT(eng::Vec3::Distance(onOwner->GetTransform().Position(), at), 0.01f);

  // A second one replaces the first everywhere.
  On(c1, [&] { c1.sm->SpawnVehicleServerRpc(eng::Packed<std::uint16_t>(1), at, {}); });
  Settle();
  EXPECT_FALSE(h.Has(firstId));
  EXPECT_FALSE(c1.Has(firstId));
  const std::uint64_t secondId =
      h.sm->playerVehicles[c1.Id()]->GetComponent<eng::NetworkObject>()->NetworkObjectId();
  EXPECT_NE(secondId, firstId);

  // A model the catalogue does not have changes nothing: the player keeps that car.
  Step(150);  // three seconds: past the call's pace
  On(c1, [&] { c1.sm->SpawnVehicleServerRpc(eng::Packed<std::uint16_t>(9), at, {}); });
  Settle();
  EXPECT_TRUE(h.Has(secondId));
  EXPECT_TRUE(c1.Has(secondId));
  EXPECT_EQ(h.sm->GetStats().vehicleRequestsRefused, 4);

  // The player leaves: the character goes, and with it the personal vehicle and the
  // garage's vehicles (the gone entry is skipped, the others still despawned).
  On(h, [&] {
    for (std::uint64_t id : {g1, g2}) OnHost(id)->DontDestroyWithOwner = true;
    OnHost(secondId)->DontDestroyWithOwner = true;
  });
  On(c1, [&] { c1.net->Shutdown(); });
  ASSERT_TRUE(StepUntil([&] { return CharacterOf(leaver) == nullptr; }));
  Settle();
  for (std::uint64_t id : {secondId, g1, g2}) EXPECT_FALSE(h.Has(id)) << id;
  EXPECT_FALSE(h.sm->playerVehicles.count(leaver));
}

// A player asks for vehicles beside their own character, at the pace of a menu: a vehicle
// far from the sender (on another player, say) is refused, and a flood of requests is served
// at the call's budget only; the flooder is dropped, the others play on.
TEST_F(SpawnManagerTest, VehicleSpawnsAreNearTheSenderAndAtAPlayersPace) {
  auto clients = StartRoom(2);
  SmPeer& h = Host();
  SmPeer& c1 = *clients[0];
  SmPeer& c2 = *clients[1];
  ASSERT_TRUE(StepUntil([&] { return CharacterOf(c1.Id()) && CharacterOf(c2.Id()); }));
  MoveCharacter(c2, kSpawnPoint + eng::Vec3(60, 0, 0));
  const eng::Vec3 front = kSpawnPoint + eng::Vec3(0, 2, 4);  // where the spawn menu asks
  On(c1, [&] {
    c1.sm->SpawnVehicleServerRpc(eng::Packed<std::uint16_t>(1), kSpawnPoint + eng::Vec3(60, 0, 0), {});  // on c2
    c1.sm->SpawnVehicleServerRpc(eng::Packed<std::uint16_t>(1), kSpawnPoint + eng::Vec3(0, 0, 11), {});
  });
  Settle();
  EXPECT_EQ(h.sm->GetStats().vehiclesSpawned, 0);
  EXPECT_EQ(h.sm->GetStats().vehicleRequestsRefused, 2);
  On(c1, [&] { c1.sm->SpawnVehicleServerRpc(eng::Packed<std::uint16_t>(1), front, {0, 90, 0}); });
  Settle();
  EXPECT_EQ(h.sm->GetStats().vehiclesSpawned, 1);

  // Two thousand requests in one tick: what is left of the burst is served, the rest dropped
  // until the flood ends the connection.
  const auto dropped = h.net->GetStats().droppedCalls;
  On(c1, [&] {
    for (int i = 0; i < 2000; ++i) c1.sm->SpawnVehicleServerRpc(eng::Packed<std::uint16_t>(1), front, {});
  });
  Settle();
  EXPECT_LE(h.sm->GetStats().vehiclesSpawned, 5);
  EXPECT_GT(h.net->GetStats().droppedCalls - dropped, static_cast<std::uint64_t>(h.net->FloodLimit));
  EXPECT_FALSE(c1.net->IsListening()) << "a flood like that ends the connection";
  // c2 is still served at once.
  On(c2, [&] {
    c2.sm->SpawnVehicleServerRpc(eng::Packed<std::uint16_t>(1), kSpawnPoint + eng::Vec3(62, 2, 0), {});
  });
  Settle();
  EXPECT_TRUE(h.sm->playerVehicles.count(c2.Id()));
  EXPECT_TRUE(c2.net->IsConnectedClient());
}

// The tick's pass asks only the pairs that can change; it must end where a scan of every
// client and unit pair ends, whatever the layout: occupants, personal vehicles, units near
// and far, and visibility that the last pass left behind.
TEST_F(SpawnManagerTest, TheTicksPassEndsWhereTheFullScanEnds) {
  auto clients = StartRoom(4);
  SmPeer& h = Host();
  ASSERT_TRUE(StepUntil([&] {
    for (SmPeer* c : clients)
      if (!CharacterOf(c->Id())) return false;
    return true;
  }));
  std::mt19937 rng(20260);
  std::uniform_real_distribution<float> coord(-160, 160);
  auto somewhere = [&] { return eng::Vec3(coord(rng), 0, coord(rng)); };
  std::vector<std::uint64_t> units;
  for (int i = 0; i < 40; ++i) units.push_back(SpawnOnHost("TestCar", somewhere()));
  // Two clients seated in cars, two cars owned as personal vehicles.
  Seat(CharacterId(clients[0]->Id()), units[0]);
  Seat(CharacterId(clients[1]->Id()), units[1]);
  On(h, [&] {
    OnHost(units[1])->GetComponent<TestVehicle>()->OwnershipSettings = VehicleOwnership{true, clients[2]->Id()};
    OnHost(units[2])->GetComponent<TestVehicle>()->OwnershipSettings = VehicleOwnership{true, clients[3]->Id()};
  });

  using State = std::map<std::uint64_t, std::vector<eng::ClientId>>;
  auto snapshot = [&] {
    State s;
    for (eng::NetworkObject* no : h.net->SpawnedObjects()) s[no->NetworkObjectId()] = no->Observers();
    return s;
  };
  auto restore = [&](const State& s) {
    for (auto& [id, observers] : s) {
      eng::NetworkObject* no = OnHost(id);
      for (SmPeer* c : clients) {
        const bool want = std::find(observers.begin(), observers.end(), c->Id()) != observers.end();
        if (no->OwnerClientId() == c->Id() || want == no->IsNetworkVisibleTo(c->Id())) continue;
        if (want)
          no->NetworkShow(c->Id());
        else
          no->NetworkHide(c->Id());
      }
    }
  };
  int changedRounds = 0;
  for (int round = 0; round < 6; ++round) {
    // The characters' poses travel from their owners (the ticks between cull as usual);
    // the units then move on the host, so the passes below have something to do.
    for (std::size_t k = 2; k < clients.size(); ++k) MoveCharacter(*clients[k], somewhere());
    for (std::size_t i = 0; i < units.size(); ++i)
      if (round == 0 || i % 3 == static_cast<std::size_t>(round % 3)) OnHost(units[i])->GetTransform().SetPosition(somewhere());
    // Units exactly at the radius of a client, and just past it, on every side (the grid's
    // cells are one radius wide: these sit on cell edges).
    if (round >= 4) {
      const eng::Vec3 at = OnHost(CharacterId(clients[2]->Id()))->GetComponent<PositionSync>()->NV_Transform.Value().position;
      const float r = h.sm->MaxNetworkObjectDistance + (round == 4 ? 0.0f : 0.1f);
      const eng::Vec3 offsets[] = {{r, 0, 0}, {-r, 0, 0}, {0, 0, r}, {0, 0, -r}};
      for (int k = 0; k < 4; ++k) OnHost(units[static_cast<std::size_t>(30 + k)])->GetTransform().SetPosition(at + offsets[k]);
    }
    // A personal vehicle far from its proprietor, its occupant hidden from him (as when the
    // record is written after both were culled): the passes must show the occupant.
    OnHost(units[1])->GetTransform().SetPosition({500, 0, 500});
    On(h, [&] {
      eng::NetworkObject* occupant = OnHost(CharacterId(clients[1]->Id()));
      if (round % 2 == 0 && occupant->IsNetworkVisibleTo(clients[2]->Id())) occupant->NetworkHide(clients[2]->Id());
      const State before = snapshot();
      h.sm->CullNetworkObjectsByScan();
      const State scanned = snapshot();
      restore(before);
      ASSERT_EQ(snapshot(), before);
      h.sm->CullNetworkObjects();
      EXPECT_EQ(snapshot(), scanned) << "round " << round;
      if (scanned != before) ++changedRounds;
    });
    Settle();
  }
  EXPECT_GE(changedRounds, 4) << "the layouts changed what clients see";
}

TEST_F(SpawnManagerTest, CullingCleansItsListsWhenAUnitOrPlayerIsGone) {
  auto clients = StartRoom(1);
  SmPeer& h = Host();
  SmPeer& c1 = *clients[0];
  ASSERT_TRUE(StepUntil([&] { return CharacterOf(c1.Id()) != nullptr; }));
  const std::uint64_t car = SpawnOnHost("TestCar", kSpawnPoint);
  // A list entry whose unit is gone (what a destroyed object leaves behind for one pass).
  h.sm->NetworkObjectManagers.emplace_back();
  const int before = h.sm->GetStats().cleanups;
  Step(4);
  EXPECT_GT(h.sm->GetStats().cleanups, before);
  for (const auto& ref : h.sm->NetworkObjectManagers) EXPECT_TRUE(ref);
  MoveOnHost(car, {500, 0, 0});
  EXPECT_FALSE(c1.Has(car)) << "culling goes on after the clean-up";
}

// The pass never trusts a position: whatever the host holds for one client's character (not a
// number, infinite, absurdly far) or for a unit, the cells stay in range, that client is
// treated as seeing nothing near, and every other client's visibility keeps following the
// distances. A unit whose showing fails does not stop the pass for the others.
TEST_F(SpawnManagerTest, CullingNeverTrustsPositions) {
  auto clients = StartRoom(3);
  SmPeer& h = Host();
  SmPeer& hostile = *clients[0];
  SmPeer& c2 = *clients[1];
  SmPeer& c3 = *clients[2];
  ASSERT_TRUE(StepUntil([&] { return CharacterOf(hostile.Id()) && CharacterOf(c2.Id()) && CharacterOf(c3.Id()); }));
  Settle();
  const std::uint64_t near3 = CharacterId(c3.Id());
  // The hostile client's own writes are out of the way: the host's copy is set by hand.
  eng::NetworkObject* own = hostile.net->GetSpawnedObject(CharacterId(hostile.Id()));
  own->GetGameObject().GetComponent<PositionSync>()->SetEnabled(false);
  PositionSync& held = *CharacterOf(hostile.Id())->GetComponent<PositionSync>();
  auto force = [&](eng::Vec3 p) {
    eng::ByteWriter w;
    eng::NetWrite(w, TransformSync(p, 0));
    eng::ByteReader r(w.Data());
    ASSERT_TRUE(held.NV_Transform.ReadFull(r, false));
  };
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // A unit far out of the world, and one whose showing throws.
  const std::uint64_t lost = SpawnOnHost("TestCar", kSpawnPoint);
  MoveOnHost(lost, {1e30f, nan, -1e30f});
  const std::uint64_t fragile = SpawnOnHost("Fragile", kSpawnPoint + eng::Vec3(500, 0, 0));
  ASSERT_FALSE(c2.Has(fragile));
  OnHost(fragile)->GetTransform().SetPosition(kSpawnPoint + eng::Vec3(0, 0, 10));  // to be shown to c2: fails
  const eng::Vec3 cases[] = {{nan, 0, 0}, {inf, 0, -inf}, {1e30f, 0, 1e30f}, {-1e30f, 1e30f, 0}, {3e38f, 0, -3e38f}};
  for (const eng::Vec3& bad : cases) {
    SCOPED_TRACE(testing::Message() << bad.x << " " << bad.y << " " << bad.z);
    const int passes = h.sm->GetStats().cullingPasses;
    // c3 walks up to c2 and away again while the host holds nonsense for the hostile client.
    for (eng::Vec3 at : {kSpawnPoint + eng::Vec3(300, 0, 0), kSpawnPoint + eng::Vec3(4, 0, 0)}) {
      c3.net->GetSpawnedObject(near3)->GetTransform().SetPosition(at);
      Fragile::armed = true;  // c2 would be shown the fragile unit when near it
      for (int f = 0; f < 20; ++f) {
        force(bad);
        Step();
      }
      Fragile::armed = false;
      const bool nearNow = at.x < kSpawnPoint.x + 100;
      EXPECT_EQ(c2.Has(near3), nearNow) << "c2 follows c3's distance";
      EXPECT_EQ(c3.Has(CharacterId(c2.Id())), nearNow);
      EXPECT_FALSE(c2.Has(lost)) << "a unit outside the world is seen by nobody";
      EXPECT_FALSE(hostile.Has(CharacterId(c2.Id()))) << "a centre outside the world sees nothing near";
    }
    EXPECT_GE(h.sm->GetStats().cullingPasses - passes, 20);
  }
  EXPECT_GT(h.sm->GetStats().unitFailures, 0) << "the fragile unit failed and the pass went on";
  EXPECT_FALSE(c2.Has(fragile));
  Settle();
  EXPECT_TRUE(c2.Has(fragile)) << "mended, it is shown at the next pass";
}

}  // namespace
}  // namespace game::test
