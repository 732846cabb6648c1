// Synced transforms, the culling tree, owner-only components and the owner-driven animator
// across a host and clients.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "game/BASE/NetworkObjectManager.h"
#include "game/BASE/OwnerComponent.h"
#include "game/BASE/PositionSync.h"
#include "game/SpawnManager/SpawnManager.h"
#include "tests/game/support/RoomFixture.h"

namespace game::test {
namespace {

class NetworkHelpersTest : public RoomTest {
 protected:
  NetworkHelpersTest() {
    onPeerCreated = [](Peer& p) {
      eng::RegisterNetworkTemplate(p.rt->Templates(), "OwnerOnly",
                                   [](eng::GameObject& root) { root.AddComponent<OwnerComponent>(); });
    };
  }
  static eng::Transform& T(Peer& p, std::uint64_t id) { return p.net->GetSpawnedObject(id)->GetTransform(); }
  // The host's top-level culling units, in order.
  std::vector<NetworkObjectManager*> TopLevel() {
    std::vector<NetworkObjectManager*> out;
    for (auto& r : Host().spawnManager->NetworkObjectManagers) out.push_back(r.Get());
    return out;
  }
  NetworkObjectManager* Unit(std::uint64_t id) { return Host().Find<NetworkObjectManager>(id); }
  void Seat(std::uint64_t character, std::uint64_t vehicle) {
    eng::Runtime::Scope scope(*Host().rt);
    ASSERT_TRUE(Host().net->GetSpawnedObject(character)->TrySetParent(Host().net->GetSpawnedObject(vehicle)));
  }
  void Unseat(std::uint64_t character) {
    eng::Runtime::Scope scope(*Host().rt);
    ASSERT_TRUE(Host().net->GetSpawnedObject(character)->TryRemoveParent());
  }
};

TEST_F(NetworkHelpersTest, OtherPeersFollowTheOwnersPoseWithinATick) {
  StartRoom(2);
  const auto id = SpawnCharacter(1, {0, 0, 0});
  Settle();
  eng::Transform& owner = T(Client(1), id);
  owner.SetPositionAndRotation({3, 1, -4}, eng::Quat::Euler(0, 120, 0));
  Settle();
  for (Peer* p : {&Host(), &Client(2)}) {
    const eng::Transform& t = T(*p, id);
    EXPECT_NEAR(eng::Vec3::Distance(t.Position(), {3, 1, -4}), 0, 1e-4f) << p->rt->Name();
    EXPECT_NEAR(eng::DeltaAngle(t.EulerAngles().y, 120), 0, 0.01f) << p->rt->Name();
    EXPECT_NEAR(p->Find<PositionSync>(id)->NV_Transform.Value().rotation, 120, 0.01f) << p->rt->Name();
  }
}

// A character that comes into another player's view in the middle of the host's glide (the
// host's culling shows it from where the host's copy is, a step behind the owner's last pose)
// and then stands still: that player's copy still ends where the owner stands.
TEST_F(NetworkHelpersTest, ACharacterShownMidGlideEndsWhereItsOwnerStands) {
  StartRoom(2);
  SpawnCharacter(2, {0, 0, 0});
  const auto id = SpawnCharacter(1, {100, 0, 0});  // beyond the culling radius of client 2
  auto stepAndCull = [&](int frames) {
    for (int f = 0; f < frames; ++f) {
      Step();
      eng::Runtime::Scope scope(*Host().rt);
      Host().spawnManager->CullNetworkObjects();
    }
  };
  stepAndCull(8);
  ASSERT_EQ(Client(2).net->GetSpawnedObject(id), nullptr);
  T(Client(1), id).SetPosition({30, 0, 0});  // one step into its view, then still
  stepAndCull(8);
  ASSERT_NE(Client(2).net->GetSpawnedObject(id), nullptr);
  EXPECT_NEAR(T(Host(), id).Position().x, 30, 1e-4f);
  EXPECT_NEAR(T(Client(2), id).Position().x, 30, 1e-4f);
}

TEST_F(NetworkHelpersTest, RemoteCopyGlidesBetweenUpdates) {
  StartRoom(1);
  const auto id = SpawnCharacter(1, {0, 0, 0});
  Settle();
  eng::Transform& remote = T(Host(), id);
  T(Client(1), id).SetPosition({3, 0, 0});
  // Some frame on the host shows a point strictly between the old and the new position.
  bool between = false;
  for (int f = 0; f < 20 && !between; ++f) {
    Step();
    between = remote.Position().x > 0.01f && remote.Position().x < 2.99f;
  }
  EXPECT_TRUE(between);
  Settle();
  EXPECT_NEAR(remote.Position().x, 3, 1e-4f);
}

TEST_F(NetworkHelpersTest, SeatedRemoteCharacterDoesNotGlide) {
  StartRoom(2);
  const auto car = Spawn("TestCar", eng::kServerClientId, {10, 0, 0});
  const auto id = SpawnCharacter(1, {10, 0, 1});
  Settle();
  Seat(id, car);
  Settle();
  ASSERT_NE(T(Client(2), id).Parent(), nullptr);
  T(Client(1), id).SetPosition({30, 0, 30});  // the owner's copy moves; the vehicle does not
  Settle();
  for (Peer* p : {&Host(), &Client(2)})
    EXPECT_NEAR(eng::Vec3::Distance(T(*p, id).Position(), {10, 0, 1}), 0, 1e-4f) << p->rt->Name();
}

TEST_F(NetworkHelpersTest, SeatedCharacterMovesIntoItsVehicleAndBack) {
  StartRoom(1);
  const auto car = Spawn("TestCar", eng::kServerClientId, {5, 0, 0});
  const auto bike = Spawn("TestMotorcycle", eng::kServerClientId, {-5, 0, 0});
  const auto id = SpawnCharacter(1);
  Settle();
  NetworkObjectManager* c = Unit(id);
  NetworkObjectManager* v = Unit(car);
  NetworkObjectManager* b = Unit(bike);
  EXPECT_EQ(TopLevel(), (std::vector<NetworkObjectManager*>{v, b, c}));

  Seat(id, car);
  Settle();
  EXPECT_EQ(TopLevel(), (std::vector<NetworkObjectManager*>{v, b}));
  ASSERT_EQ(v->objs.size(), 1u);
  EXPECT_EQ(v->objs[0].Get(), c);
  EXPECT_EQ(c->lastP.Get(), v);
  EXPECT_TRUE(v->ContainsObjFromOwner(1));
  EXPECT_FALSE(v->ContainsObjFromOwner(eng::kServerClientId));

  Seat(id, bike);  // straight from one vehicle to another: listed in the second only
  Settle();
  EXPECT_TRUE(v->objs.empty());
  ASSERT_EQ(b->objs.size(), 1u);

  Unseat(id);
  Settle();
  EXPECT_EQ(TopLevel(), (std::vector<NetworkObjectManager*>{v, b, c}));  // back at the end
  EXPECT_TRUE(b->objs.empty());
  // Clients keep their own lists untouched by parenting: only the host culls.
  EXPECT_EQ(Client(1).spawnManager->NetworkObjectManagers.size(), 3u);
}

TEST_F(NetworkHelpersTest, DestroyedUnitsLeaveTheTree) {
  StartRoom(1);
  const auto car = Spawn("TestCar", eng::kServerClientId, {5, 0, 0});
  const auto driver = SpawnCharacter(1);
  const auto passenger = SpawnCharacter(eng::kServerClientId, {}, false);
  Settle();
  Seat(driver, car);
  Seat(passenger, car);
  Settle();
  NetworkObjectManager* v = Unit(car);
  ASSERT_EQ(v->objs.size(), 2u);
  const eng::Ref<NetworkObjectManager> gone = v->objs[0];
  {
    eng::Runtime::Scope scope(*Host().rt);
    Host().net->GetSpawnedObject(driver)->Despawn(true);
  }
  Settle();
  ASSERT_EQ(v->objs.size(), 1u);
  EXPECT_EQ(v->objs[0].Get(), Unit(passenger));
  EXPECT_EQ(TopLevel(), (std::vector<NetworkObjectManager*>{v}));
  v->objs.insert(v->objs.begin(), gone);  // a destroyed entry, as a culling pass may meet one
  v->ClearNullReferences();
  ASSERT_EQ(v->objs.size(), 1u);
  EXPECT_EQ(v->objs[0].Get(), Unit(passenger));
}

TEST_F(NetworkHelpersTest, OwnerComponentStaysOnlyOnTheOwnersCopy) {
  StartRoom(2);
  eng::LogCapture log;
  const auto id = Spawn("OwnerOnly", 1);
  Settle();
  EXPECT_NE(Client(1).Find<OwnerComponent>(id), nullptr);
  EXPECT_EQ(Host().Find<OwnerComponent>(id), nullptr);
  EXPECT_EQ(Client(2).Find<OwnerComponent>(id), nullptr);
  EXPECT_EQ(log.Count(eng::LogKind::Info, "Here"), 3);
}

TEST_F(NetworkHelpersTest, OwnersAnimatorDrivesTheOthers) {
  StartRoom(1);
  const auto id = SpawnCharacter(1);
  Settle();
  eng::Animator* owner = Client(1).Find<eng::Animator>(id);
  eng::Animator* remote = Host().Find<eng::Animator>(id);
  ASSERT_NE(owner, nullptr);
  ASSERT_NE(remote, nullptr);
  ASSERT_EQ(remote->GetLayerWeight(1), 0.0f);
  owner->SetLayerWeight(1, 1.0f);
  Settle();
  EXPECT_EQ(remote->GetLayerWeight(1), 1.0f);
  remote->SetLayerWeight(1, 0.0f);  // a non-owner's change goes nowhere
  Settle();
  EXPECT_EQ(owner->GetLayerWeight(1), 1.0f);
}

}  // namespace
}  // namespace game::test
