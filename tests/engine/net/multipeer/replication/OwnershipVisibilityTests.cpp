// Ownership changes, disconnects, per-client visibility and parenting.
#include "ReplicationFixture.h"

namespace eng::test {
namespace {

TEST_F(ReplicationTest, OwnershipChangeRaisesEventsAndMovesWriteRight) {
  StartRoom(2);
  NetworkObject* o = SpawnAvatar(1);
  const std::uint64_t id = o->NetworkObjectId();
  Settle();
  // Drops the spawn-time entries so that the exact comparisons below see nothing but the ownership
  // change.
  for (int i = 0; i < 3; ++i) AvatarOf(Client(i), id)->events.clear();
  {
    Runtime::Scope s(*Host().rt);
    ASSERT_TRUE(o->ChangeOwnership(2));
  }
  Settle();
  // The old owner hears "lost" before the general change event, and the new owner hears "gained"
  // first in the same way. The host is neither, so it gets the general event alone.
  EXPECT_EQ(AvatarOf(Client(1), id)->events, (std::vector<std::string>{"lost", "owner 1->2"}));
  EXPECT_EQ(AvatarOf(Client(2), id)->events, (std::vector<std::string>{"gained", "owner 1->2"}));
  EXPECT_EQ(AvatarOf(Host(), id)->events, (std::vector<std::string>{"owner 1->2"}));
  EXPECT_TRUE(AvatarOf(Client(2), id)->IsOwner());
  EXPECT_FALSE(AvatarOf(Client(1), id)->IsOwner());
  {
    Runtime::Scope s(*Client(1).rt);
    LogCapture log;
    AvatarOf(Client(1), id)->NV_Health = 0.2f;
    // The refusal is local: the error is logged during the assignment, before any step could carry
    // the write to the host.
    EXPECT_EQ(log.Count(LogKind::Error, "refused"), 1);
  }
  {
    Runtime::Scope s(*Client(2).rt);
    AvatarOf(Client(2), id)->NV_Health = 0.3f;
  }
  Settle();
  // 0.3 shows both that the new owner's write was accepted and that client 1's 0.2 reached nobody.
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(AvatarOf(Client(i), id)->NV_Health.Value(), 0.3f) << i;
  // Back to the server: the host's own client may write again.
  {
    Runtime::Scope s(*Host().rt);
    o->RemoveOwnership();
    // Checked without stepping, because ownership moves on the host at once. The write on the next
    // line depends on that.
    EXPECT_TRUE(AvatarOf(Host(), id)->IsOwner());
    AvatarOf(Host(), id)->NV_Health = 0.9f;
  }
  Settle();
  EXPECT_FLOAT_EQ(AvatarOf(Client(2), id)->NV_Health.Value(), 0.9f);
  EXPECT_EQ(AvatarOf(Client(2), id)->Count("lost"), 1);
}

// Covers the window in which two peers disagree about who owns the object. The server's view wins,
// and the late writer's own copy has to be corrected as well.
TEST_F(ReplicationTest, WriteThatRacesAnOwnershipChangeIsPutBackInStep) {
  StartRoom(2);
  NetworkObject* o = SpawnAvatar(1);
  const std::uint64_t id = o->NetworkObjectId();
  Settle();
  {
    Runtime::Scope s(*Host().rt);
    // No step may come between this and the write below. One could deliver the change to client 1,
    // which would then refuse the write locally instead of sending it.
    o->ChangeOwnership(2);
  }
  {
    // Client 1 has not heard of the change yet: its write goes out and is refused.
    Runtime::Scope s(*Client(1).rt);
    AvatarOf(Client(1), id)->NV_Health = 0.1f;
  }
  Settle();
  // 1.0 is the initial health. Client 1 had already set 0.1 on its own copy, so finding 1.0 there
  // means the server sent the value back.
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(AvatarOf(Client(i), id)->NV_Health.Value(), 1.0f) << i;
  // Counted on the host, which shows that the write did travel and was turned down there.
  EXPECT_EQ(Host().net->GetStats().refused, 1u);
}

// Client 2 leaves with a player object and a car that is marked to stay, while client 1's object
// serves as the control.
TEST_F(ReplicationTest, DisconnectDespawnsTheClientsObjectsExceptDontDestroyWithOwner) {
  StartRoom(2);
  NetworkObject* player = SpawnAvatar(2, true);
  NetworkObject* car = SpawnAvatar(2);
  car->DontDestroyWithOwner = true;
  NetworkObject* other = SpawnAvatar(1);
  // Ids are taken while the objects are alive, because the player's pointer must not be used after
  // the disconnect has despawned it.
  const std::uint64_t playerId = player->NetworkObjectId(), carId = car->NetworkObjectId(),
                      otherId = other->NetworkObjectId();
  Settle();
  std::vector<ClientId> left;
  Host().net->OnClientDisconnected.Add([&](ClientId c) { left.push_back(c); });
  // Holds a reference to client 1's copy, so the test can later tell that the game object itself
  // is gone and not just its entry in the spawned list.
  Ref<GameObject> playerOnClient1(&Client(1).net->GetSpawnedObject(playerId)->GetGameObject());
  Client(2).net->Shutdown();
  // The host may need a while to notice, so this allows 1200 frames, 20 seconds of simulated time,
  // instead of the default 600.
  ASSERT_TRUE(StepUntil([&] { return !left.empty(); }, 1200));
  Settle();
  // Comparing the whole list also catches a disconnect event raised twice.
  EXPECT_EQ(left, (std::vector<ClientId>{2}));
  EXPECT_EQ(Host().net->ConnectedClientIds(), (std::vector<ClientId>{0, 1}));
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Client(i).net->GetSpawnedObject(playerId), nullptr);
    ASSERT_NE(Client(i).net->GetSpawnedObject(carId), nullptr);
    // An object that outlives its owner falls back to the server, and the remaining client has to
    // learn that too.
    EXPECT_TRUE(Client(i).net->GetSpawnedObject(carId)->IsOwnedByServer());
    EXPECT_NE(Client(i).net->GetSpawnedObject(otherId), nullptr);
  }
  EXPECT_FALSE(playerOnClient1);
  EXPECT_EQ(Host().net->GetPlayerObject(2), nullptr);
  EXPECT_EQ(Client(2).net->SpawnedCount(), 0u);
}

// Hiding removes the object from one client alone. Showing it again must build a new copy from the
// values of that moment, including those written while it was hidden.
TEST_F(ReplicationTest, HideAndShowRespawnWithCurrentState) {
  StartRoom(2);
  NetworkObject* o = SpawnAvatar();
  const std::uint64_t id = o->NetworkObjectId();
  Settle();
  {
    Runtime::Scope s(*Host().rt);
    o->NetworkHide(1);
    EXPECT_FALSE(o->IsNetworkVisibleTo(1));
    EXPECT_TRUE(o->IsNetworkVisibleTo(2));
    EXPECT_TRUE(o->IsNetworkVisibleTo(0));
    // The avatar was spawned with the server as owner, so the host may write the owner-writable
    // list and health as well as the score.
    auto* a = o->GetComponent<Avatar>();
    a->Score = 40;  // not sent to the hidden client
    a->NL_Items.Add(8);
    a->NV_Health = 0.75f;
  }
  Settle();
  EXPECT_EQ(Client(1).net->GetSpawnedObject(id), nullptr);
  EXPECT_EQ(AvatarOf(Client(2), id)->Score.Value(), 40);
  {
    Runtime::Scope s(*Host().rt);
    o->NetworkShow(1);
  }
  Settle();
  // Looked up afresh because the earlier copy on client 1 was despawned by the hide.
  Avatar* again = AvatarOf(Client(1), id);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Score.Value(), 40);
  EXPECT_FLOAT_EQ(again->NV_Health.Value(), 0.75f);
  EXPECT_EQ(again->NL_Items.Items(), (std::vector<int>{8}));
  // Each copy keeps its own `events`, so a reused one would show two spawns here.
  EXPECT_EQ(again->Count("spawn"), 1) << "a fresh copy ran its spawn hook";
  EXPECT_EQ(AvatarOf(Client(2), id)->Count("spawn"), 1) << "the others were not re-spawned";
  {
    Runtime::Scope s(*Host().rt);
    LogCapture log;
    // Id 0 is the host's own client, which shares the server's objects, so the request is refused
    // with an error.
    o->NetworkHide(0);
    EXPECT_EQ(log.Count(LogKind::Error, "cannot be hidden"), 1);
  }
}

TEST_F(ReplicationTest, VisibilityHookDecidesWhatANewClientReceives) {
  StartRoom(1);
  NetworkObject* o = SpawnAvatar();
  // Set after the spawn but before the second client joins. That client gets id 2, the one id the
  // hook turns away, while client 1 keeps its copy.
  o->CheckObjectVisibility = [](ClientId c) { return c != 2; };
  const std::uint64_t id = o->NetworkObjectId();
  PeerRt& second = Join();
  Settle();
  EXPECT_NE(AvatarOf(Client(1), id), nullptr);
  EXPECT_EQ(AvatarOf(second, id), nullptr);
  // A server call about an object the sender does not see is dropped.
  EXPECT_EQ(Host().net->GetStats().stale, 0u);
}

TEST_F(ReplicationTest, ParentingKeepsTheWorldPoseOnEveryPeer) {
  StartRoom(2);
  // Poses travel with the spawn (this avatar has no transform sync).
  NetworkObject* car = SpawnAvatar(kServerClientId, false, {10, 0, 5}, Quat::Euler(0, 90, 0));
  // Starts at a world offset of (1, 1, 0) from a car turned by 90 degrees. The local offset under
  // the seat therefore differs from the world one, and a peer that mixed up the two spaces would
  // fail the distance checks.
  NetworkObject* driver = SpawnAvatar(1, false, {11, 1, 5});
  const std::uint64_t carId = car->NetworkObjectId(), driverId = driver->NetworkObjectId();
  Settle();
  {
    Runtime::Scope s(*Host().rt);
    Transform* seat = car->GetTransform().Find("Body/Seat");
    ASSERT_NE(seat, nullptr);
    // The `true` keeps the world pose, so the driver stays at (11, 1, 5) while its parent changes.
    ASSERT_TRUE(driver->TrySetParent(seat, true));
  }
  Settle();
  // This client joins after the parenting, so it must get the parent from the spawn data and not
  // from a change message.
  PeerRt& late = Join();
  Settle();
  for (PeerRt* p : {&Host(), &Client(1), &Client(2), &late}) {
    SCOPED_TRACE(p->rt->Name());
    NetworkObject* d = p->net->GetSpawnedObject(driverId);
    ASSERT_NE(d, nullptr);
    // The seat is a plain child with no network object of its own. The network parent is therefore
    // the car, while the transform parent checked below is the seat.
    EXPECT_EQ(d->NetworkParent(), p->net->GetSpawnedObject(carId));
    ASSERT_NE(d->GetTransform().Parent(), nullptr);
    EXPECT_EQ(d->GetTransform().Parent()->GetGameObject().Name(), "Seat");
    EXPECT_LT(Vec3::Distance(d->GetTransform().Position(), Vec3(11, 1, 5)), 1e-4f);
  }
  // The event names the parent network object, whose game object is called "Avatar", and not the
  // seat.
  EXPECT_EQ(AvatarOf(Client(1), driverId)->Count("parent Avatar"), 1);
  {
    Runtime::Scope s(*Host().rt);
    ASSERT_TRUE(driver->TryRemoveParent());
  }
  Settle();
  NetworkObject* d = Client(2).net->GetSpawnedObject(driverId);
  EXPECT_EQ(d->GetTransform().Parent(), nullptr);
  EXPECT_LT(Vec3::Distance(d->GetTransform().Position(), Vec3(11, 1, 5)), 1e-4f);
  EXPECT_EQ(AvatarOf(Client(2), driverId)->Count("parent none"), 1);
  // A plain SetParent on the server is replicated the same way.
  {
    Runtime::Scope s(*Host().rt);
    // Goes through the transform directly and attaches to the car's root, so here the network
    // parent and the transform parent are the same object.
    driver->GetTransform().SetParent(&car->GetTransform(), true);
  }
  Settle();
  EXPECT_EQ(Client(2).net->GetSpawnedObject(driverId)->NetworkParent(), Client(2).net->GetSpawnedObject(carId));
  EXPECT_LT(Vec3::Distance(d->GetTransform().Position(), Vec3(11, 1, 5)), 1e-4f);
}

// Despawning a parent takes what is parented under it along (the nested objects go first),
// unless the parent lets them off in its despawning hook: they then stay, on every peer.
TEST_F(ReplicationTest, WhatTheDespawningHookLetsOffOutlivesItsParent) {
  for (const bool release : {false, true}) {
    SCOPED_TRACE(release ? "let off" : "kept");
    // The second pass needs an empty list: StartRoom appends, so Host() would otherwise still
    // return the first pass's host.
    peers_.clear();
    StartRoom(2);
    NetworkObject* car = SpawnAvatar(kServerClientId, false, {10, 0, 5});
    NetworkObject* driver = SpawnAvatar(1, false, {11, 1, 5});
    const std::uint64_t carId = car->NetworkObjectId(), driverId = driver->NetworkObjectId();
    {
      Runtime::Scope s(*Host().rt);
      ASSERT_TRUE(driver->TrySetParent(car->GetTransform().Find("Body/Seat"), true));
    }
    Settle();
    // Set on the host's copy alone, since the despawning hook that reads it runs on the server.
    car->GetComponent<Avatar>()->releaseChildren = release;
    {
      Runtime::Scope s(*Host().rt);
      car->Despawn(true);
    }
    Settle();
    for (auto& p : peers_) {
      SCOPED_TRACE(p->rt->Name());
      EXPECT_EQ(p->net->GetSpawnedObject(carId), nullptr);
      NetworkObject* d = p->net->GetSpawnedObject(driverId);
      // The driver must exist exactly when it was let off, so a single check serves both passes.
      EXPECT_EQ(d != nullptr, release);
      if (!d) continue;
      EXPECT_EQ(d->GetTransform().Parent(), nullptr);
      EXPECT_LT(Vec3::Distance(d->GetTransform().Position(), Vec3(11, 1, 5)), 1e-4f);
    }
  }
}

// The child is owned by the client that loses sight of its parent, and it must neither vanish
// along with the parent nor stay detached once the parent is back.
TEST_F(ReplicationTest, HidingAParentLeavesAVisibleChildDetachedThenReattaches) {
  StartRoom(1);
  NetworkObject* car = SpawnAvatar();
  NetworkObject* driver = SpawnAvatar(1);
  {
    Runtime::Scope s(*Host().rt);
    driver->TrySetParent(car);
  }
  const std::uint64_t carId = car->NetworkObjectId(), driverId = driver->NetworkObjectId();
  Settle();
  {
    Runtime::Scope s(*Host().rt);
    car->NetworkHide(1);
  }
  Settle();
  NetworkObject* d = Client(1).net->GetSpawnedObject(driverId);
  ASSERT_NE(d, nullptr) << "the owner's character survives its vehicle being hidden";
  EXPECT_EQ(d->GetTransform().Parent(), nullptr);
  {
    Runtime::Scope s(*Host().rt);
    car->NetworkShow(1);
  }
  Settle();
  // Uses the pointer taken before the show, so the surviving copy itself must have been attached
  // to the new copy of the car.
  EXPECT_EQ(d->NetworkParent(), Client(1).net->GetSpawnedObject(carId));
}

TEST_F(ReplicationTest, DespawningAParentDespawnsNestedNetworkObjects) {
  StartRoom(1);
  NetworkObject* car = SpawnAvatar();
  NetworkObject* rider = SpawnAvatar(1);
  {
    Runtime::Scope s(*Host().rt);
    rider->TrySetParent(car);
  }
  // Read before the despawn, which takes the rider along and leaves its pointer unusable.
  const std::uint64_t riderId = rider->NetworkObjectId();
  Settle();
  {
    Runtime::Scope s(*Host().rt);
    car->Despawn(true);
  }
  // Checked before any step: on the host the nested object goes within the Despawn call itself,
  // while the client needs the Settle that follows.
  EXPECT_EQ(Host().net->GetSpawnedObject(riderId), nullptr);
  Settle();
  EXPECT_EQ(Client(1).net->SpawnedCount(), 0u);
  EXPECT_EQ(Host().net->SpawnedCount(), 0u);
}

}  // namespace
}  // namespace eng::test
