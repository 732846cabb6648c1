#pragma once
// The replication layer of one runtime: `runtime.AddSubsystem<NetworkManager>(runtime)`, give
// it a transport, then StartHost / StartServer / StartClient.
//
// Frame order. BeginFrame polls the transport and applies what arrived: the messages a peer
// sent in one network tick are applied together, in order, in one BeginFrame (a tick split
// over several datagrams is held until its last one is here), so a spawn, the writes after it
// and a call that followed are all applied before the object's Start. EndFrame runs a network
// tick when one is due by the runtime's real clock at TickRate (default 30 per second; at
// most one per frame): OnNetworkTick is raised, LatestPerTick variables add their values, and
// each peer's messages of the tick go out batched into as few datagrams as the transport
// allows (one Flush per tick).
//
// Ids. The server is client 0; on a host the host's own client is 0 too. Clients get the ids
// the transport gives their connections. Object ids start at 1 and are never reused in a run.
//
// Untrusted input. Every message is decoded bounds-checked; a truncated, oversized, malformed
// or unknown one is dropped and counted (Stats().malformed). A peer that sends more than
// MaxBadMessages bad messages within BadMessageWindow seconds is disconnected (a client whose
// server does so shuts down). The server refuses from clients every spawn, despawn, parent or
// ownership message, writes to fields they may not write (and sends the writer the current
// value back, so a write that raced an ownership change does not leave it out of step), and
// calls on objects they do not see; each refusal is logged and counted. Messages about objects
// that no longer exist are dropped quietly (Stats().stale): they are normal around a despawn.
//
// An owner's write is a claim, not a fact. Every owner-writable variable and list declares the
// values it may take (NetworkVariable::Validate, NetworkList::ValidateElement, ready rules in
// Validation.h: finite, inside the world, inside a range or a catalogue); the server stores
// and forwards only writes inside the rule and sends the writer the current value back
// otherwise (Stats().refusedWrites, logged once per client and variable). The server logs an
// error when it spawns an object with an owner-writable field that declares no rule
// (FieldsWithoutRule lists them; the game's tests check every template with it).
//
// Budgets. What a client sends is metered on the server by token buckets that refill with
// real time: every message it sends (field writes and calls alike) draws from one bucket of
// MessageRate per second (burst MessageBurst), and every server call also from a bucket of its
// own per client and call (RpcOptions::RatePerSecond / Burst, or DefaultCallRate /
// DefaultCallBurst). What is over budget is dropped and counted (Stats().droppedCalls,
// droppedMessages) and logged once per client and call. Each drop adds one to the client's
// flood count, which drains by FloodDrain per second; past FloodLimit the client is
// disconnected (Stats().floodDisconnects). An honest client never gets near either.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Runtime.h"
#include "engine/net/NetworkTypes.h"
#include "engine/net/Transport.h"
#include "engine/net/wire/ByteReader.h"
#include "engine/net/wire/ByteWriter.h"

namespace eng {

class NetworkFieldBase;
class RpcBase;

class NetworkManager final : public Subsystem {
 public:
  explicit NetworkManager(Runtime& runtime);
  ~NetworkManager() override;
  NetworkManager(const NetworkManager&) = delete;
  NetworkManager& operator=(const NetworkManager&) = delete;

  // The network manager of the current runtime, or null.
  static NetworkManager* Current();
  Runtime& GetRuntime() const { return runtime_; }

  // ---- Transport and starting ----
  // Set before starting (replacing it while running shuts the layer down first).
  void SetTransport(std::unique_ptr<Transport> transport);
  Transport* GetTransport() const { return transport_.get(); }
  bool StartHost();
  bool StartServer();
  bool StartClient();
  // Stops whatever runs: despawns every object locally (destroying the instantiated ones;
  // scene objects stay), stops the transport and raises the stop events. Also run when the
  // runtime shuts down.
  void Shutdown() override;

  bool IsServer() const { return isServer_; }
  bool IsClient() const { return isClient_; }
  bool IsHost() const { return isServer_ && isClient_; }
  bool IsListening() const { return isServer_ || isClient_; }
  // A client that has been accepted by its server (a host always is).
  bool IsConnectedClient() const { return isClient_ && connected_; }
  ClientId LocalClientId() const { return localClientId_; }
  // On the server: every connected client (0 first on a host). On a client: its own id.
  const std::vector<ClientId>& ConnectedClientIds() const { return connectedIds_; }

  // Keep running while the app is in the background (read by the app's main loop).
  bool RunInBackground = true;

  int TickRate() const { return tickRate_; }
  // Ticks per second (1..120); applies from the next tick.
  void SetTickRate(int ticksPerSecond);
  std::uint64_t CurrentTick() const { return tick_; }

  // ---- Events ----
  Event<> OnNetworkTick;
  Event<> OnServerStarted;
  Event<bool> OnServerStopped;  // wasHost
  Event<> OnClientStarted;
  Event<bool> OnClientStopped;  // wasHost
  // Server: a client connected (on a host also 0 at start). Client: accepted by the server,
  // with its own id.
  Event<ClientId> OnClientConnected;
  // Server: a client left (its objects are already cleaned up). Client: disconnected from
  // the server, with its own id.
  Event<ClientId> OnClientDisconnected;

  // ---- Objects ----
  NetworkObject* GetSpawnedObject(std::uint64_t id) const;
  std::vector<NetworkObject*> SpawnedObjects() const;
  std::size_t SpawnedCount() const { return spawned_.size(); }
  NetworkObject* GetPlayerObject(ClientId client) const;
  NetworkObject* LocalPlayerObject() const { return GetPlayerObject(localClientId_); }

  // ---- Limits and statistics ----
  int MaxBadMessages = 20;
  double BadMessageWindow = 10.0;
  // Budgets of what one client sends (see the top of the file).
  float DefaultCallRate = 10.0f;  // server calls per second, per client and call
  float DefaultCallBurst = 20.0f;
  float MessageRate = 2000.0f;    // messages of any kind per second, per client
  float MessageBurst = 4000.0f;
  double FloodLimit = 300.0;      // dropped calls and messages before a disconnect...
  double FloodDrain = 30.0;       // ...counted with this many forgiven per second
  // Where positions may lie (the ready rule net::InsideWorld checks against it): the game
  // sets it from its content; by default a box 100 km wide.
  Vec3 WorldMin{-50000, -50000, -50000}, WorldMax{50000, 50000, 50000};
  bool InsideWorld(const Vec3& p) const;
  struct Stats {
    std::uint64_t messagesReceived = 0, messagesSent = 0;
    std::uint64_t bytesQueued = 0;     // message bytes put in per-peer batches
    std::uint64_t malformed = 0;       // dropped: truncated, oversized, malformed, unknown
    std::uint64_t stale = 0;           // dropped: about objects that are gone or not seen
    std::uint64_t refused = 0;         // dropped: not allowed from that sender
    std::uint64_t refusedWrites = 0;   // owner writes outside their variable's rule
    std::uint64_t droppedCalls = 0;    // server calls over their budget
    std::uint64_t droppedMessages = 0; // messages over the client's budget
    std::uint64_t floodDisconnects = 0;
    std::uint64_t garbageDisconnects = 0;
  };
  const Stats& GetStats() const { return stats_; }
  // Message bytes sent to one client so far (server side).
  std::uint64_t BytesSentTo(ClientId client) const;

  // The apply side of a received tick, also used by the fuzz targets: `payload` is what one
  // transport message carries. Server: from client `from`; client: from the server.
  void ReceivePayload(ClientId from, std::span<const std::uint8_t> payload);

  void BeginFrame() override;
  void EndFrame() override;
  // For a program's idle time before its next frame: waits up to `seconds` while the
  // transport takes in (and answers) what arrives, so nothing piles up in the socket between
  // frames (a host under a flood of datagrams keeps its players). Sleeps when not running.
  void WaitForNetwork(double seconds);

 private:
  friend class NetworkObject;
  friend class NetworkBehaviour;
  friend class NetworkFieldBase;
  friend class RpcBase;

  struct FieldStream {
    std::uint64_t object = 0;
    std::uint64_t behaviour = 0;
    std::uint64_t field = 0;
    bool operator==(const FieldStream&) const = default;
  };
  struct FieldStreamHash {
    std::size_t operator()(const FieldStream& k) const {
      return std::hash<std::uint64_t>()(k.object * 0x9e3779b97f4a7c15ull ^ (k.behaviour << 20) ^ k.field);
    }
  };
  // A field's last change as sent to or received from a peer (small fields only).
  struct FieldBaseline {
    std::uint8_t size = 0;
    std::array<std::uint8_t, 64> bytes{};
  };
  struct Peer {
    ClientId id = 0;
    ByteWriter out;                       // framed messages of the current tick
    std::vector<std::uint32_t> ends;      // end offset of each message in `out`
    std::vector<std::uint8_t> kinds;      // per message: 0, or a field change (1), coded (2)
    std::vector<std::uint8_t> assembling; // received tick not yet complete
    double strikes = 0, strikeTime = 0;
    std::uint32_t loggedDrops = 0;
    // (object id, behaviour, field) of the refused writes already logged for this client
    std::set<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> loggedRefusedWrites;
    // Budgets (server side): every message, and each call by its declaration.
    struct Bucket {
      double tokens = -1;  // -1: not used yet (starts full)
      double at = 0;
    };
    Bucket messages;
    std::map<std::pair<const void*, std::uint32_t>, Bucket> calls;
    std::set<std::pair<const void*, std::uint32_t>> loggedCalls;
    bool loggedMessages = false;
    double flood = 0, floodAt = 0;
    std::uint64_t bytesSent = 0;
    bool welcomed = false;                // client side: the server accepted us
    // The last bytes of each delta-coded field sent to this peer and of each small field
    // received from it (FieldRuns.cpp): what the next change is coded against.
    std::unordered_map<FieldStream, FieldBaseline, FieldStreamHash> sentBaselines, receivedBaselines;
  };

  // ---- lifecycle (NetworkManager.cpp) ----
  bool StartCommon(bool server, bool client);
  void StopInternal(bool raiseEvents);
  void OnPeerConnected(ClientId id);
  void OnPeerDisconnected(ClientId id);
  void RunTick();
  void SendPeer(Peer& peer);
  // ---- runs of field changes (replication/FieldRuns.cpp) ----
  void PackFieldRuns(Peer& peer);
  // Queue for a field change; `deltaCoded` as the field asks (FieldRuns.cpp codes it).
  void QueueFieldChange(ClientId to, std::span<const std::uint8_t> body, bool deltaCoded);
  void ApplyFieldChanges(ClientId from, ByteReader& in);
  ByteWriter packScratch_, packMessage_;
  void HandleTransportEvent(TransportEvent& ev);
  Peer* FindPeer(ClientId id);
  void SpawnSceneObjects();

  // ---- objects (Spawning.cpp) ----
  bool SpawnObject(NetworkObject& obj, ClientId owner, bool player, bool destroyWithScene);
  void DespawnObject(NetworkObject& obj, bool destroy, bool sendToObservers);
  void UnspawnLocal(NetworkObject& obj, bool destroy);
  bool ChangeOwner(NetworkObject& obj, ClientId owner);
  bool SetParent(NetworkObject& obj, Transform* parent, bool worldPositionStays);
  void ReplicateParent(NetworkObject& obj, bool worldPositionStays);
  void Show(NetworkObject& obj, ClientId client);
  void Hide(NetworkObject& obj, ClientId client);
  void QueueSpawn(NetworkObject& obj, ClientId client);
  bool InitiallyVisible(NetworkObject& obj, ClientId client);
  void AddObserver(NetworkObject& obj, ClientId client);
  void QueueParent(NetworkObject& obj, ClientId client, bool worldPositionStays);
  void WriteParentRef(ByteWriter& w, NetworkObject& obj);
  bool CanSee(const NetworkObject& obj, ClientId client) const;
  static std::vector<NetworkBehaviour*> CollectBehaviours(NetworkObject& obj);
  void RaiseSpawnHooks(NetworkObject& obj);
  void RaiseDespawningHooks(NetworkObject& obj);
  void RaiseDespawnHooks(NetworkObject& obj);
  void RaiseParentChanged(NetworkObject& obj);

  // ---- fields and calls (Routing.cpp) ----
  void RouteFieldChange(NetworkFieldBase& field, std::span<const std::uint8_t> payload,
                        ClientId except);
  void MarkDirty(NetworkFieldBase& field);
  void FlushDirtyFields();
  bool RouteServerRpc(RpcBase& rpc, std::span<const std::uint8_t> args);
  bool RouteClientRpc(RpcBase& rpc, std::span<const std::uint8_t> args,
                      std::span<const ClientId> targets, bool all);
  void QueueFieldReset(NetworkFieldBase& field, ClientId client);

  // ---- receiving (Receive.cpp) ----
  void ApplyTick(ClientId from, std::span<const std::uint8_t> batch);
  void Dispatch(ClientId from, std::uint8_t type, ByteReader& in);
  void ClientWelcome(ByteReader& in);
  void ClientSpawn(ByteReader& in);
  void ClientDespawn(ByteReader& in);
  void ClientOwnership(ByteReader& in);
  void ClientParent(ByteReader& in);
  void ApplyField(ClientId from, ByteReader& in, bool reset);
  void ApplyRpc(ClientId from, ByteReader& in);
  // Budgets (Budgets.cpp): false (the thing is dropped and counted) when over.
  bool SpendMessage(Peer& peer);
  bool SpendCall(Peer& peer, const RpcBase& rpc, const NetworkObject& obj);
  bool Take(Peer::Bucket& bucket, double rate, double burst);
  void Flooded(Peer& peer);
  // Server: logs the owner-writable fields of a freshly spawned object that have no rule
  // (once per template and field).
  void ReportMissingRules(const NetworkObject& obj);
  std::set<std::string> reportedMissingRules_;
  void Malformed(ClientId from, std::string_view what);
  // Not allowed from that sender; `strike` when an honest peer never sends it.
  void Refused(ClientId from, std::string_view what, bool strike = false);
  void Strike(ClientId from, std::string_view what);
  // An owner's write that its variable's rule refused (counted; logged once per variable).
  void RefusedWrite(ClientId from, NetworkObject& obj, std::uint64_t behaviour, std::uint64_t field);
  void Stale() { ++stats_.stale; }
  Transform* ReadParentRef(ByteReader& in, bool& ok);

  // ---- message output ----
  // Appends one framed message (type + body in `scratch`) to a peer's tick.
  void Queue(ClientId to, std::uint8_t type, std::span<const std::uint8_t> body);
  ByteWriter& Body();  // cleared scratch for building one message body

  Runtime& runtime_;
  std::unique_ptr<Transport> transport_;
  bool isServer_ = false, isClient_ = false, connected_ = false;
  bool stopping_ = false;
  ClientId localClientId_ = kServerClientId;
  std::vector<ClientId> connectedIds_;
  std::map<ClientId, Peer> peers_;
  std::unordered_map<std::uint64_t, Ref<NetworkObject>> spawned_;
  std::map<ClientId, Ref<NetworkObject>> playerObjects_;
  std::uint64_t nextObjectId_ = 1;
  int tickRate_ = 30;
  std::uint64_t tick_ = 0;
  double nextTickTime_ = 0;
  struct DirtyField {
    Ref<NetworkObject> object;
    std::uint32_t behaviour, field;
  };
  std::vector<DirtyField> dirty_;
  ListenerId sceneListener_ = 0;
  ByteWriter body_, spawnBody_, fieldScratch_;
  Stats stats_;
};

// The owner-writable fields of an object and its children that declare no rule, as
// "Component field N" texts (empty: every one has its rule). Works on any instantiated
// template, spawned or not.
std::vector<std::string> FieldsWithoutRule(GameObject& root);

}  // namespace eng
