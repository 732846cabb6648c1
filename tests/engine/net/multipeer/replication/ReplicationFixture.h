/*
 * Builds the small multiplayer rooms that the replication tests run in, together with the
 * components they replicate. AddPeer prepares a runtime with the shared templates and a transport,
 * StartRoom puts the host first, and Join steps the room until the newcomer is connected.
 * SpawnAvatar creates an object on the host, and AvatarOf finds a given peer's copy of it by
 * network id. Avatar turns value changes, calls and lifecycle hooks into strings, so tests can
 * compare what happened, and in which order, by plain equality. A test acts inside the
 * Runtime::Scope of one peer, then steps the room before checking the other copies.
 */
#pragma once
// Several runtimes in one process, each with its own network manager on a shared in-memory
// network, stepped in turn with equal clocks.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/net/AnimatorSync.h"
#include "engine/net/ClientNetworkTransform.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkList.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkObject.h"
#include "engine/net/NetworkVariable.h"
#include "engine/net/Rpc.h"
#include "engine/net/Validation.h"
#include "engine/net/transport/MemoryTransport.h"

namespace eng::test {

// A structured value for one network variable. The defaulted comparison is exact, so a NaN
// rotation would not even equal itself; the rule set in Avatar::Awake turns such values down.
struct PoseRecord {
  Vec3 position;
  float rotation = 0;
  template <typename S>
  void Serialize(S& s) {
    s(position);
    s(rotation);
  }
  bool operator==(const PoseRecord&) const = default;
};

// A character-like behaviour with one field or call of each kind the game uses.
class Avatar : public NetworkBehaviour {
 public:
  // Starts at 1.0, the top of the range its rule allows. Tests rely on this value to recognise a
  // write that was undone.
  NetworkVariable<float> NV_Health{this, 1.0f, NetworkReadPermission::Everyone, NetworkWritePermission::Owner};
  NetworkVariable<std::int32_t> Score{this, 0, NetworkReadPermission::Everyone, NetworkWritePermission::Server};
  NetworkVariable<FixedString32> Name{this, FixedString32("Convidado"), NetworkReadPermission::Everyone,
                                      NetworkWritePermission::Owner};
  NetworkVariable<bool> Flag{this, false, NetworkReadPermission::Everyone, NetworkWritePermission::Owner};
  // The one value here that other clients may not read; the rest are readable by everyone.
  NetworkVariable<std::int32_t> Secret{this, 0, NetworkReadPermission::Owner, NetworkWritePermission::Owner};
  // Asks for the latest value per tick, unlike `Flag`, whose intermediate values must all arrive.
  NetworkVariable<PoseRecord> Pose{this, {}, NetworkReadPermission::Everyone, NetworkWritePermission::Owner,
                                   NetworkSendMode::LatestPerTick};
  NetworkList<int> NL_Items{this, NetworkReadPermission::Everyone, NetworkWritePermission::Owner};
  // Sent every frame by the tests of the reliable channel: a budget that fits.
  ServerRpc<Packed<std::int32_t>, Vec3> PingServerRpc{this, &Avatar::OnPing, {.RatePerSecond = 120, .Burst = 240}};
  // The default budget.
  ServerRpc<Packed<std::int32_t>> KnockServerRpc{this, &Avatar::OnKnock};
  // Requires ownership, so a client that does not own the avatar is refused on its own side before
  // anything is sent.
  ServerRpc<bool> LockServerRpc{this, &Avatar::OnLock, {.RequireOwnership = true}};
  ClientRpc<std::int32_t> PongClientRpc{this, &Avatar::OnPong};
  // Throws for a non-zero argument, to test that a failing handler does not stop the calls behind
  // it.
  ServerRpc<int> BoomServerRpc{this, [](int v) {
                                 if (v) throw std::runtime_error("boom");
                               }};

  std::vector<std::string> events;  // in the order they happened on this peer
  struct Ping {
    int value;
    Vec3 where;
    ClientId sender;
  };
  std::vector<Ping> pings;
  std::vector<int> pongs;
  int knocks = 0;
  std::vector<ClientId> locks;

  // Gives each owner-writable value its rule and hooks up the event log. `Score` has no rule
  // because only the server writes it. Test values must fit these rules: the largest item the
  // lossy test adds is 297, below the limit of 1000.
  void Awake() override {
    NV_Health.Validate(net::InRange(0.0f, 1.0f));
    // The box check looks at the position alone, so the rotation needs its own test for infinity
    // and NaN.
    Pose.Validate([](const PoseRecord& p) {
      return net::InsideBox({-1000, -100, -1000}, {1000, 500, 1000})(p.position) && std::isfinite(p.rotation);
    });
    NL_Items.ValidateElement(net::IndexBelow<int>(1000));
    Name.Validate(net::PlainText<FixedString32>());
    Flag.Validate(net::AnyValue<bool>());
    Secret.Validate(net::AnyValue<std::int32_t>());
    NV_Health.OnValueChanged.Add([this](float a, float b) { events.push_back(fmt::format("health {}->{}", a, b)); });
    Score.OnValueChanged.Add([this](int a, int b) { events.push_back(fmt::format("score {}->{}", a, b)); });
    Flag.OnValueChanged.Add([this](bool a, bool b) { events.push_back(fmt::format("flag {}->{}", a, b)); });
    Name.OnValueChanged.Add([this](const FixedString32& a, const FixedString32& b) {
      events.push_back(fmt::format("name {}->{}", a.View(), b.View()));
    });
    NL_Items.OnListChanged.Add([this](const NetworkListEvent<int>& e) {
      // The event type is logged as its number, so a change from 0 to 5 in the enum's order would
      // change the expected strings.
      events.push_back(fmt::format("list {} {} {}", static_cast<int>(e.Type), e.Index, e.Value));
    });
  }
  void Start() override { events.push_back("start"); }
  void OnNetworkSpawn() override { events.push_back("spawn"); }
  void OnNetworkDespawn() override { events.push_back("despawn"); }
  // On the server before a despawn: takes everything parented under the object off when
  // `releaseChildren` (a vehicle lets its passengers out).
  bool releaseChildren = false;
  void OnNetworkDespawning() override {
    events.push_back("despawning");
    if (!releaseChildren) return;
    // Looks for direct network children, so something parented under a passenger stays with that
    // passenger. The `true` keeps world poses, which leaves the passengers where they were when
    // the vehicle goes.
    for (NetworkObject* o : GetNetworkManager()->SpawnedObjects())
      if (o != GetNetworkObject() && o->NetworkParent() == GetNetworkObject()) o->TryRemoveParent(true);
  }
  void OnGainedOwnership() override { events.push_back("gained"); }
  void OnLostOwnership() override { events.push_back("lost"); }
  void OnOwnershipChanged(ClientId a, ClientId b) override { events.push_back(fmt::format("owner {}->{}", a, b)); }
  // A null parent means the object was detached and is logged as "parent none".
  void OnNetworkObjectParentChanged(NetworkObject* p) override {
    events.push_back(p ? "parent " + p->GetGameObject().Name() : std::string("parent none"));
  }

  // Matches whole strings, so "lost" does not count an entry such as "owner 1->2".
  int Count(const std::string& e) const { return static_cast<int>(std::count(events.begin(), events.end(), e)); }
  // Gives the position of the first match, or -1 when there is none. An absent event therefore
  // compares as earlier than a present one, so check for presence before comparing order.
  int IndexOf(const std::string& e) const {
    auto it = std::find(events.begin(), events.end(), e);
    return it == events.end() ? -1 : static_cast<int>(it - events.begin());
  }

 private:
  void OnPing(std::int32_t v, Vec3 where, RpcParams p) {
    // The sender comes from the call's parameters and not from an argument, so tests can check it
    // against what the client claims in `v`.
    pings.push_back({v, where, p.SenderClientId});
    events.push_back(fmt::format("ping {}", v));
  }
  void OnLock(bool, RpcParams p) { locks.push_back(p.SenderClientId); }
  // Counts calls without logging them, which suits the budget tests, where the number served is
  // what matters.
  void OnKnock(std::int32_t) { ++knocks; }
  void OnPong(std::int32_t v) {
    pongs.push_back(v);
    events.push_back(fmt::format("pong {}", v));
  }
};

// A second networked component on a nested child object of the template.
class Wheel : public NetworkBehaviour {
 public:
  NetworkVariable<float> NV_Spin{this, 0.0f, NetworkReadPermission::Everyone, NetworkWritePermission::Owner};
  int spawns = 0;
  // The rule is set in the constructor, so it is in place as soon as the component exists.
  Wheel() { NV_Spin.Validate(net::Finite<float>()); }
  void OnNetworkSpawn() override { ++spawns; }
};

// An animator stand-in: parameters 0 float, 1 int, 2 bool, 3 trigger; two layers.
class FakeAnimator : public Component, public IAnimatorSyncTarget {
 public:
  float f = 0;
  int i = 0;
  bool b = false;
  int triggers = 0;
  // Written by PlayState and SetLayerWeight and read back by GetLayerState, so state applied from
  // the network looks like state the animator reached itself.
  AnimatorLayerState layers[2];
  // Records layer and state hash for each PlayState call, which shows repeated plays that the
  // final layer state would hide.
  std::vector<std::pair<int, std::int32_t>> played;

  int ParameterCount() const override { return 4; }
  // The index must be 0 to 3, matching ParameterCount; there is no range check.
  SyncParameterType ParameterType(int k) const override {
    static constexpr SyncParameterType types[] = {SyncParameterType::Float, SyncParameterType::Int,
                                                      SyncParameterType::Bool, SyncParameterType::Trigger};
    return types[k];
  }
  // The getters and setters ignore the index because there is just one parameter of each type.
  float GetFloat(int) const override { return f; }
  int GetInt(int) const override { return i; }
  bool GetBool(int) const override { return b; }
  void SetFloat(int, float v) override { f = v; }
  void SetInt(int, int v) override { i = v; }
  void SetBool(int, bool v) override { b = v; }
  // A trigger has no lasting value to read back, so the calls are counted.
  void SetTrigger(int) override { ++triggers; }
  int LayerCount() const override { return 2; }
  AnimatorLayerState GetLayerState(int l) const override { return layers[l]; }
  void PlayState(int l, std::int32_t hash, float t) override {
    layers[l].stateHash = hash;
    layers[l].normalizedTime = t;
    played.push_back({l, hash});
  }
  void SetLayerWeight(int l, float w) override { layers[l].weight = w; }
  // Just two hashes count as known states; a test can use another number to stand for an unknown
  // one.
  bool HasState(int, std::int32_t hash) const override { return hash == 1234 || hash == 5678; }
};

// A component whose owner-writable value forgot its rule (the one the server warns about).
class Forgetful : public NetworkBehaviour {
 public:
  // Has no Validate call on purpose, so do not add one: the missing rule is what this component is
  // for.
  NetworkVariable<float> NV_Speed{this, 0.0f, NetworkReadPermission::Everyone, NetworkWritePermission::Owner};
  NetworkVariable<float> NV_ServerOnly{this, 0.0f};  // the server writes: needs no rule
};

// Creates the child in the parent's own runtime and returns it, so calls can be chained to build
// deeper levels.
inline GameObject& AddChild(GameObject& parent, const char* name) {
  return parent.GetRuntime().CreateObject(name, &parent.GetTransform());
}

// "Avatar": Avatar on the root, Wheel on Body/Wheel. "Crate": a bare network object.
inline void RegisterTestTemplates(Runtime& rt) {
  // Every peer must register the same names and hierarchy, since a spawn is rebuilt from the
  // template on the receiving side. Tests find the seat by the path "Body/Seat".
  RegisterNetworkTemplate(rt.Templates(), "Avatar", [](GameObject& root) {
    root.AddComponent<Avatar>();
    GameObject& body = AddChild(root, "Body");
    AddChild(body, "Seat");
    AddChild(body, "Wheel").AddComponent<Wheel>();
  });
  RegisterNetworkTemplate(rt.Templates(), "Crate", nullptr);
  RegisterNetworkTemplate(rt.Templates(), "Forgetful", [](GameObject& root) {
    // The component sits on a child and not on the root, so finding it takes a search through the
    // hierarchy.
    AddChild(root, "Inside").AddComponent<Forgetful>();
  });
  RegisterNetworkTemplate(rt.Templates(), "Animated", [](GameObject& root) {
    // The animator is added first because the sync component is handed a pointer to it.
    auto& anim = root.AddComponent<FakeAnimator>();
    root.AddComponent<OwnerNetworkAnimator>().SetTarget(&anim);
    root.AddComponent<ClientNetworkTransform>();
  });
}

// `rt` owns the manager, and the manager owns the transport, so the two raw pointers are valid for
// as long as the runtime lives.
struct PeerRt {
  std::unique_ptr<Runtime> rt;
  NetworkManager* net = nullptr;
  MemoryTransport* transport = nullptr;
};

class ReplicationTest : public ::testing::Test {
 protected:
  explicit ReplicationTest(MemoryNetworkConfig config = {}) : network_(config) {}

  PeerRt& AddPeer(const std::string& name) {
    auto p = std::make_unique<PeerRt>();
    Runtime::Options o;
    o.name = name;
    p->rt = std::make_unique<Runtime>(o);
    RegisterTestTemplates(*p->rt);
    p->net = &p->rt->AddSubsystem<NetworkManager>(*p->rt);
    auto t = std::make_unique<MemoryTransport>(network_);
    // The pointer is saved before ownership moves into the manager on the next line.
    p->transport = t.get();
    p->net->SetTransport(std::move(t));
    peers_.push_back(std::move(p));
    // Peers are held by pointer, so this reference stays valid when later peers make the vector
    // grow.
    return *peers_.back();
  }
  // Host plus `clients` connected clients.
  void StartRoom(int clients) {
    // The host must be the first peer, because Host() and Client(0) both mean entry 0. A failed
    // ASSERT here leaves StartRoom but not the test that called it.
    PeerRt& h = AddPeer("host");
    ASSERT_TRUE(h.net->StartHost());
    for (int i = 0; i < clients; ++i) Join();
  }
  PeerRt& Join() {
    // Needs a host in the list already. The size is read before AddPeer appends, so the first
    // client after the host is named "client0" although its index and id are 1.
    PeerRt& c = AddPeer(fmt::format("client{}", peers_.size() - 1));
    // EXPECT is used because gtest's ASSERT macros need a function returning void.
    EXPECT_TRUE(c.net->StartClient());
    EXPECT_TRUE(StepUntil([&] { return c.net->IsConnectedClient(); }));
    return c;
  }
  PeerRt& Host() { return *peers_[0]; }
  PeerRt& Client(int i) { return *peers_[static_cast<std::size_t>(i)]; }  // 1-based like ids

  // Advances every peer by one frame, in the order they were added, before any peer starts its
  // next frame. This keeps the clocks level.
  void Step(int frames = 1) {
    for (int f = 0; f < frames; ++f)
      for (auto& p : peers_) p->rt->Step(frameSeconds_);
  }
  // Tests the condition before each step and once more after the last, so a condition that already
  // holds costs no frames. The default limit of 600 frames is 10 seconds of simulated time.
  bool StepUntil(const std::function<bool()>& done, int maxFrames = 600) {
    for (int f = 0; f < maxFrames; ++f) {
      if (done()) return true;
      Step();
    }
    return done();
  }
  // A few ticks, enough for anything queued to arrive everywhere on a perfect network.
  void Settle() { Step(8); }

  // Instantiates and spawns an avatar on the host (inside the host's runtime scope).
  NetworkObject* SpawnAvatar(ClientId owner = kServerClientId, bool player = false, Vec3 position = {},
                             Quat rotation = {}) {
    Runtime::Scope scope(*Host().rt);
    GameObject* go = Host().rt->Instantiate("Avatar", position, rotation);
    EXPECT_NE(go, nullptr);
    auto* no = go->GetComponent<NetworkObject>();
    // Both calls make `owner` the owning client; the player variant also registers the object as
    // that client's player object.
    const bool ok = player ? no->SpawnAsPlayerObject(owner) : no->SpawnWithOwnership(owner);
    EXPECT_TRUE(ok);
    return no;
  }
  // Returns null when this peer has no such object, so it doubles as a wait condition. Look the
  // copy up again after a hide or despawn instead of keeping the pointer.
  static Avatar* AvatarOf(PeerRt& p, std::uint64_t id) {
    NetworkObject* o = p.net->GetSpawnedObject(id);
    return o ? o->GetComponent<Avatar>() : nullptr;
  }

  // Must stay declared before `peers_`. Members are destroyed in reverse order, so the transports,
  // which are built on this network, go before it does.
  MemoryNetwork network_;
  std::vector<std::unique_ptr<PeerRt>> peers_;
  float frameSeconds_ = 1.0f / 60.0f;
};

}  // namespace eng::test
