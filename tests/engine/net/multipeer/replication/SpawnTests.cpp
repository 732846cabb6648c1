// Spawning, despawning, late joining and the order in which a client applies a tick.
#include "ReplicationFixture.h"

namespace eng::test {
namespace {

// StartRoom(2) gives three peers, and Client(0) is the host itself, so each later loop from 0 to 2
// covers the server's object as well as both client copies. The object is followed by its network
// id alone, because every peer holds a separate instance at its own address.
TEST_F(ReplicationTest, SpawnAndDespawnAreSeenByEveryPeer) {
  StartRoom(2);
  NetworkObject* host = SpawnAvatar();
  const std::uint64_t id = host->NetworkObjectId();
  EXPECT_NE(id, 0u);
  Settle();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    NetworkObject* o = Client(i).net->GetSpawnedObject(id);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->TemplateName(), "Avatar");
    // Both networked components, root first, then the nested child, with stable indexes.
    ASSERT_EQ(o->Behaviours().size(), 2u);
    EXPECT_NE(dynamic_cast<Avatar*>(o->Behaviours()[0]), nullptr);
    EXPECT_NE(dynamic_cast<Wheel*>(o->Behaviours()[1]), nullptr);
    EXPECT_EQ(o->Behaviours()[1]->NetworkBehaviourId(), 1u);
    EXPECT_EQ(o->GetComponentInChildren<Wheel>()->spawns, 1);
    EXPECT_EQ(o->GetComponent<Avatar>()->Count("spawn"), 1);
    EXPECT_TRUE(o->IsOwnedByServer());
  }
  // This reference is taken before the despawn so that it can be asked afterwards whether the
  // object still exists; a plain pointer could not tell.
  Ref<GameObject> onClient(&Client(1).net->GetSpawnedObject(id)->GetGameObject());
  Avatar* clientAvatar = AvatarOf(Client(1), id);
  {
    // All peers live in this one process, each with its own Runtime. Code that acts on a peer's
    // objects is wrapped in a Scope of that peer's runtime, and the block ends before the room is
    // stepped again.
    Runtime::Scope s(*Host().rt);
    host->Despawn();
  }
  Settle();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Client(i).net->GetSpawnedObject(id), nullptr) << i;
  EXPECT_FALSE(onClient) << "a client destroys its copy";
  (void)clientAvatar;
}

TEST_F(ReplicationTest, SpawnWritesAndCallAfterItAreAppliedBeforeStart) {
  StartRoom(1);
  std::uint64_t id = 0;
  {
    Runtime::Scope s(*Host().rt);
    NetworkObject* o = SpawnAvatar(1);
    id = o->NetworkObjectId();
    auto* a = o->GetComponent<Avatar>();
    // Both writes and the call follow the spawn with no step in between, so all of them belong to
    // the tick that carries the spawn.
    a->Score = 5;
    a->Score = 7;
    // The braces hold the ids of the clients that should run the call, here the owner, client 1.
    a->PongClientRpc.Send({1}, 42);
  }
  // One frame: the client applies the tick in BeginFrame, then its Start runs.
  ASSERT_TRUE(StepUntil([&] { return AvatarOf(Client(1), id) != nullptr; }, 30));
  Avatar* a = AvatarOf(Client(1), id);
  const int start = a->IndexOf("start");
  ASSERT_GE(start, 0) << "Start ran in the same frame";
  // A smaller index means earlier in the event log. Spawn, change and call are each compared with
  // start alone, so their order among themselves is left open here.
  EXPECT_LT(a->IndexOf("spawn"), start);
  EXPECT_LT(a->IndexOf("score 5->7"), start);
  EXPECT_LT(a->IndexOf("pong 42"), start);
  EXPECT_EQ(a->Score.Value(), 7);
  EXPECT_TRUE(a->IsOwner());
}

// The values are set first, by whichever peer may write them, and have to reach the host before
// the new client joins. The late copy is then compared field by field, and its event log shows
// that the state came with the spawn and not as a series of changes.
TEST_F(ReplicationTest, LateJoinerReceivesCurrentValuesWithoutChangeEvents) {
  StartRoom(1);
  NetworkObject* o = SpawnAvatar(1);
  const std::uint64_t id = o->NetworkObjectId();
  Settle();
  {
    // Health, name, secret and list belong to the owner and are written on client 1. Score belongs
    // to the server and is written on the host below. Swapping the two would get the writes
    // refused.
    Runtime::Scope s(*Client(1).rt);
    Avatar* mine = AvatarOf(Client(1), id);
    mine->NV_Health = 0.25f;
    mine->Name = FixedString32("Zé");
    mine->Secret = 99;
    mine->NL_Items.Add(3);
    mine->NL_Items.Add(4);
  }
  {
    Runtime::Scope s(*Host().rt);
    o->GetComponent<Avatar>()->Score = 12;
  }
  // The owner's writes must have arrived at the host before Join. Otherwise they could reach the
  // late client as ordinary changes and add entries to its event log.
  Settle();
  PeerRt& late = Join();
  Settle();
  Avatar* a = AvatarOf(late, id);
  ASSERT_NE(a, nullptr);
  EXPECT_FLOAT_EQ(a->NV_Health.Value(), 0.25f);
  EXPECT_EQ(a->Name.Value(), "Zé");
  EXPECT_EQ(a->Score.Value(), 12);
  EXPECT_EQ(a->NL_Items.Items(), (std::vector<int>{3, 4}));
  EXPECT_EQ(a->Secret.Value(), 0) << "owner-only field not sent to others";
  EXPECT_EQ(AvatarOf(Host(), id)->Secret.Value(), 99) << "the server holds it";
  // The whole log is compared, so a single "health" or "list" entry caused by the initial values
  // would fail the test.
  EXPECT_EQ(a->events, (std::vector<std::string>{"spawn", "start"}));
}

TEST_F(ReplicationTest, PlayerObjectAndLocalPlayer) {
  StartRoom(2);
  // The second argument makes the avatar the player object of client 2, which the lookups below
  // confirm from the host's side and from the client's.
  NetworkObject* o = SpawnAvatar(2, true);
  const std::uint64_t id = o->NetworkObjectId();
  Settle();
  EXPECT_EQ(Host().net->GetPlayerObject(2), o);
  EXPECT_TRUE(AvatarOf(Client(2), id)->IsLocalPlayer());
  EXPECT_FALSE(AvatarOf(Client(1), id)->IsLocalPlayer());
  // The host stores the player object of client 2, but that does not make it the host's own local
  // player.
  EXPECT_FALSE(AvatarOf(Host(), id)->IsLocalPlayer());
  EXPECT_EQ(Client(2).net->LocalPlayerObject(), Client(2).net->GetSpawnedObject(id));
}

TEST_F(ReplicationTest, ClientsMayNotSpawnDespawnParentOrChangeOwnership) {
  StartRoom(1);
  NetworkObject* o = SpawnAvatar(1);
  const std::uint64_t id = o->NetworkObjectId();
  Settle();
  // The scope and the log capture last to the end of the test, so every call below is made as
  // client 1 and its errors are collected.
  Runtime::Scope s(*Client(1).rt);
  LogCapture log;
  NetworkObject* mine = Client(1).net->GetSpawnedObject(id);
  // This crate exists on the client alone and has not been spawned, which makes it a candidate for
  // Spawn and, below, a would-be parent.
  GameObject* extra = Client(1).rt->Instantiate("Crate");
  EXPECT_FALSE(extra->GetComponent<NetworkObject>()->Spawn());
  // Client 1 owns this object, yet ownership gives no right to pass it on or to reparent it.
  EXPECT_FALSE(mine->ChangeOwnership(kServerClientId));
  EXPECT_FALSE(mine->TrySetParent(extra->GetComponent<NetworkObject>()));
  mine->Despawn();
  // Nothing is read back from Despawn itself, so its refusal is seen from the object still being
  // spawned.
  EXPECT_TRUE(mine->IsSpawned());
  EXPECT_GE(log.Count(LogKind::Error, "only the server"), 3);
}

TEST_F(ReplicationTest, SceneObjectsBindByKeyOnEveryPeer) {
  // Both peers create the object by hand instead of receiving it from a template. The equal scene
  // key is what ties the two instances together, and each peer builds its own before it starts
  // networking.
  auto build = [](Runtime& rt) {
    GameObject& go = rt.CreateObject("SpawnManager");
    go.AddComponent<NetworkObject>().SetSceneKey("SpawnManager");
    go.AddComponent<Avatar>();
  };
  PeerRt& h = AddPeer("host");
  build(*h.rt);
  ASSERT_TRUE(h.net->StartHost());
  PeerRt& c = AddPeer("client");
  build(*c.rt);
  ASSERT_TRUE(c.net->StartClient());
  ASSERT_TRUE(StepUntil([&] { return c.net->SpawnedCount() == 1; }));
  NetworkObject* onHost = h.rt->Find("SpawnManager")->GetComponent<NetworkObject>();
  NetworkObject* onClient = c.rt->Find("SpawnManager")->GetComponent<NetworkObject>();
  EXPECT_TRUE(onHost->IsSpawned());
  // The host's id must lead to the very instance the client built, which the pointer comparison
  // proves; a second copy made by the spawn would have another address.
  EXPECT_EQ(c.net->GetSpawnedObject(onHost->NetworkObjectId()), onClient);
  {
    Runtime::Scope s(*h.rt);
    onHost->GetComponent<Avatar>()->Score = 3;
  }
  Settle();
  EXPECT_EQ(onClient->GetComponent<Avatar>()->Score.Value(), 3);
  // The server stopping unspawns the client's copy but leaves it in its scene.
  h.net->Shutdown();
  ASSERT_TRUE(StepUntil([&] { return !c.net->IsListening(); }, 1200));
  // One more frame, so that an object whose destruction was merely queued would be gone by the
  // time it is looked up.
  Step();
  EXPECT_NE(c.rt->Find("SpawnManager"), nullptr);
  EXPECT_FALSE(onClient->IsSpawned());
}

TEST_F(ReplicationTest, HostShutdownStopsClientsAndDestroysTheirCopies) {
  StartRoom(1);
  const std::uint64_t id = SpawnAvatar(1)->NetworkObjectId();
  Settle();
  Ref<GameObject> copy(&Client(1).net->GetSpawnedObject(id)->GetGameObject());
  int stopped = 0, disconnected = 0;
  // Adding a negated bool counts just the calls that report a pure client. A call with wasHost set
  // would leave the counter at 0 and fail the check below.
  Client(1).net->OnClientStopped.Add([&](bool wasHost) { stopped += !wasHost; });
  Client(1).net->OnClientDisconnected.Add([&](ClientId c) { disconnected += c == 1; });
  int serverStopped = 0;
  Host().net->OnServerStopped.Add([&](bool wasHost) { serverStopped += wasHost; });
  Host().net->Shutdown();
  // Checked before the next step, so the event has to be raised inside Shutdown and not on a later
  // frame.
  EXPECT_EQ(serverStopped, 1);
  ASSERT_TRUE(StepUntil([&] { return !Client(1).net->IsListening(); }, 1200));
  Step();
  EXPECT_EQ(stopped, 1);
  EXPECT_EQ(disconnected, 1);
  EXPECT_FALSE(copy);
}

}  // namespace
}  // namespace eng::test

namespace eng::test {
namespace {

// Networked components are addressed by index, with Avatar at 0 and Wheel at 1. If the wheel moved
// down to 0 once the avatar component was gone, its traffic would land on the wrong component at
// the other end, so the gap has to stay.
TEST_F(ReplicationTest, DestroyingOneNetworkedComponentKeepsTheOthersIndexes) {
  StartRoom(1);
  NetworkObject* o = SpawnAvatar(1);
  const std::uint64_t id = o->NetworkObjectId();
  Settle();
  // The client loses its Avatar component; the server keeps writing it and the wheel.
  {
    Runtime::Scope s(*Client(1).rt);
    Client(1).rt->Destroy(AvatarOf(Client(1), id));
  }
  Step();
  {
    Runtime::Scope s(*Host().rt);
    o->GetComponent<Avatar>()->Score = 9;
    // Client 1 no longer has the component that this call and the score write are meant for. It
    // has to skip both and carry on with the rest of the tick.
    o->GetComponent<Avatar>()->PongClientRpc(1);
  }
  {
    Runtime::Scope s(*Client(1).rt);
    Client(1).net->GetSpawnedObject(id)->GetComponentInChildren<Wheel>()->NV_Spin = 2.0f;
  }
  Settle();
  EXPECT_FLOAT_EQ(o->GetComponentInChildren<Wheel>()->NV_Spin.Value(), 2.0f);
  // Traffic for a component that was destroyed locally is an expected case and must not be counted
  // as a malformed message.
  EXPECT_EQ(Client(1).net->GetStats().malformed, 0u);
  // A late joiner still gets a spawn it can apply when the server lost a component.
  {
    Runtime::Scope s(*Host().rt);
    Host().rt->Destroy(o->GetComponent<Avatar>());
  }
  Step();
  PeerRt& late = Join();
  Settle();
  // The server's avatar component is gone as well by now, so this spawn is built from an object
  // with a gap at index 0, and the wheel's value must still find its place.
  ASSERT_NE(late.net->GetSpawnedObject(id), nullptr);
  EXPECT_FLOAT_EQ(late.net->GetSpawnedObject(id)->GetComponentInChildren<Wheel>()->NV_Spin.Value(), 2.0f);
}

}  // namespace
}  // namespace eng::test

namespace eng::test {
namespace {

TEST_F(ReplicationTest, DedicatedServerAndConnectionEvents) {
  PeerRt& server = AddPeer("server");
  std::vector<std::string> events;
  server.net->OnServerStarted.Add([&] { events.push_back("server started"); });
  server.net->OnClientStarted.Add([&] { events.push_back("client started"); });
  server.net->OnClientConnected.Add([&](ClientId c) { events.push_back(fmt::format("connected {}", c)); });
  // Set before the start, because a joining client takes over this rate, as the check on 20 below
  // shows.
  server.net->SetTickRate(20);
  ASSERT_TRUE(server.net->StartServer());
  EXPECT_FALSE(server.net->StartHost()) << "already running";
  EXPECT_TRUE(server.net->IsServer());
  EXPECT_FALSE(server.net->IsClient());
  // Unlike a host, a dedicated server has no client of its own, so the list stays empty until
  // someone joins.
  EXPECT_TRUE(server.net->ConnectedClientIds().empty());
  PeerRt& c = Join();
  // Comparing the whole list also proves that "client started" did not fire on the dedicated
  // server.
  EXPECT_EQ(events, (std::vector<std::string>{"server started", "connected 1"}));
  EXPECT_EQ(c.net->LocalClientId(), 1u);
  EXPECT_EQ(c.net->ConnectedClientIds(), (std::vector<ClientId>{1}));
  EXPECT_EQ(c.net->TickRate(), 20) << "a client runs at its server's tick rate";
  EXPECT_EQ(server.net->ConnectedClientIds(), (std::vector<ClientId>{1}));

  NetworkObject* o = SpawnAvatar(1);
  const std::uint64_t id = o->NetworkObjectId();
  Settle();
  {
    Runtime::Scope s(*server.rt);
    AvatarOf(server, id)->PingServerRpc(1, Vec3());  // on the server itself: sender 0
    AvatarOf(server, id)->PongClientRpc(5);          // no local client to run it
  }
  // No step has run since the call, so a server call made on the server is executed on the spot,
  // while the client call leaves no trace there.
  EXPECT_EQ(AvatarOf(server, id)->pings.size(), 1u);
  EXPECT_TRUE(AvatarOf(server, id)->pongs.empty());
  {
    Runtime::Scope s(*c.rt);
    AvatarOf(c, id)->NV_Health = 0.4f;
    AvatarOf(c, id)->PingServerRpc(2, Vec3());
  }
  Settle();
  EXPECT_FLOAT_EQ(AvatarOf(server, id)->NV_Health.Value(), 0.4f);
  ASSERT_EQ(AvatarOf(server, id)->pings.size(), 2u);
  // Entry 0 is the server's own call from above, so the client's call is entry 1 and carries the
  // client's id as its sender.
  EXPECT_EQ(AvatarOf(server, id)->pings[1].sender, 1u);
  EXPECT_EQ(AvatarOf(c, id)->pongs, (std::vector<int>{5}));

  // The host announces its own client at start.
  std::vector<ClientId> hostConnected;
  server.net->Shutdown();
  // Added between Shutdown and StartHost so that it can catch the announcement made while the host
  // starts. The same manager is used again here in another role.
  server.net->OnClientConnected.Add([&](ClientId id2) { hostConnected.push_back(id2); });
  ASSERT_TRUE(server.net->StartHost());
  EXPECT_EQ(hostConnected.front(), 0u);
}

}  // namespace
}  // namespace eng::test
