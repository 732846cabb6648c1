/*
 * Runs a network session as host, server or client, from start to stop. BeginFrame drains the
 * transport's events into connects, disconnects and payloads; EndFrame runs a tick when one is
 * due. Outgoing messages gather in a buffer per peer, with the end offset of each, and leave only
 * in RunTick, where SendPeer cuts them into datagram-sized chunks. Bad input is counted per peer,
 * and a peer that sends too much of it is disconnected. Event listeners may stop the session, so
 * the state is checked again after they run.
 */
#include "engine/net/NetworkManager.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/core/Log.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkObject.h"
#include "engine/net/NetworkVariable.h"
#include "engine/net/replication/Protocol.h"

namespace eng {

using namespace replication;

NetworkManager::NetworkManager(Runtime& runtime) : runtime_(runtime) {}

// Ends the session without raising the stop events; does nothing when no session is running.
NetworkManager::~NetworkManager() { StopInternal(false); }

NetworkManager* NetworkManager::Current() {
  Runtime* rt = Runtime::CurrentOrNull();
  return rt ? rt->GetSubsystem<NetworkManager>() : nullptr;
}

void NetworkManager::SetTransport(std::unique_ptr<Transport> transport) {
  if (IsListening()) {
    Log::Error("network: transport replaced while running; shutting down first");
    // Must come before the move below, because stopping still uses the old transport.
    Shutdown();
  }
  transport_ = std::move(transport);
}

// Kept at 1 or more because EndFrame divides by it.
void NetworkManager::SetTickRate(int ticksPerSecond) { tickRate_ = std::clamp(ticksPerSecond, 1, 120); }

bool NetworkManager::StartHost() { return StartCommon(true, true); }
bool NetworkManager::StartServer() { return StartCommon(true, false); }
bool NetworkManager::StartClient() { return StartCommon(false, true); }

bool NetworkManager::StartCommon(bool server, bool client) {
  if (IsListening()) {
    Log::Error("network: already running as {}", IsHost() ? "host" : isServer_ ? "server" : "client");
    return false;
  }
  if (!transport_) {
    Log::Error("network: no transport set");
    return false;
  }
  // The transport starts before any state is reset, so a failed start returns with the session
  // fields as they were.
  const bool ok = server ? transport_->StartServer() : transport_->StartClient();
  if (!ok) {
    Log::Error("network: the transport ({}) could not start as {}", transport_->Describe(),
               server ? "server" : "client");
    return false;
  }
  peers_.clear();
  connectedIds_.clear();
  spawned_.clear();
  playerObjects_.clear();
  dirty_.clear();
  nextObjectId_ = 1;
  tick_ = 0;
  // The first tick is due at once, not one interval later.
  nextTickTime_ = runtime_.Time().RealTime();
  isServer_ = server;
  isClient_ = client;
  // A server counts as connected from the start; a client begins unconnected.
  connected_ = server;
  localClientId_ = kServerClientId;
  // A client holds the server as its one peer, so queueing, sending and strikes work the same way
  // in both directions.
  if (!server) peers_[kServerClientId].id = kServerClientId;
  // The host is listed as a client but gets no entry in peers_, so Queue drops whatever is
  // addressed to it.
  if (server && client) connectedIds_.push_back(kServerClientId);
  if (server) {
    sceneListener_ = runtime_.Scenes().SceneLoaded.Add([this](int, std::string) {
      if (isServer_) SpawnSceneObjects();
    });
    // Scene objects are spawned before OnServerStarted, so its listeners find them.
    SpawnSceneObjects();
    OnServerStarted.Raise();
  }
  if (client && IsListening()) OnClientStarted.Raise();
  if (server && client && IsListening()) OnClientConnected.Raise(kServerClientId);
  // Asked again rather than returning true, since a listener of the events above may have shut the
  // session down.
  return IsListening();
}

void NetworkManager::Shutdown() { StopInternal(true); }

void NetworkManager::StopInternal(bool raiseEvents) {
  // Despawn hooks run during the stop and may ask for a shutdown themselves; stopping_ makes that
  // inner call return at once.
  if (!IsListening() || stopping_) return;
  stopping_ = true;
  // Copied now because the events at the end need these values after the fields are cleared.
  const bool wasServer = isServer_, wasClient = isClient_, wasHost = IsHost();
  const bool wasConnected = connected_;
  const ClientId local = localClientId_;

  // Children first, so that no object is destroyed under a child still being despawned.
  std::vector<NetworkObject*> objects = SpawnedObjects();
  std::sort(objects.begin(), objects.end(),
            [](NetworkObject* a, NetworkObject* b) { return a->NetworkObjectId() > b->NetworkObjectId(); });
  for (NetworkObject* o : objects) UnspawnLocal(*o, !o->IsSceneObject());
  spawned_.clear();
  playerObjects_.clear();
  dirty_.clear();
  if (sceneListener_) runtime_.Scenes().SceneLoaded.Remove(sceneListener_);
  sceneListener_ = 0;
  if (transport_) transport_->Shutdown();
  peers_.clear();
  connectedIds_.clear();
  isServer_ = isClient_ = connected_ = false;
  localClientId_ = kServerClientId;
  stopping_ = false;

  if (!raiseEvents) return;
  // Raised only on a pure client that had got as far as being connected; a failed connection
  // attempt gives just OnClientStopped.
  if (wasClient && !wasServer && wasConnected) OnClientDisconnected.Raise(local);
  if (wasClient) OnClientStopped.Raise(wasHost);
  if (wasServer) OnServerStopped.Raise(wasHost);
}

NetworkManager::Peer* NetworkManager::FindPeer(ClientId id) {
  auto it = peers_.find(id);
  return it == peers_.end() ? nullptr : &it->second;
}

std::uint64_t NetworkManager::BytesSentTo(ClientId client) const {
  auto it = peers_.find(client);
  return it == peers_.end() ? 0 : it->second.bytesSent;
}

NetworkObject* NetworkManager::GetSpawnedObject(std::uint64_t id) const {
  auto it = spawned_.find(id);
  if (it == spawned_.end()) return nullptr;
  // Being in the map is not enough: an entry whose object is gone or no longer spawned gives null.
  NetworkObject* o = it->second.Get();
  return o && o->IsSpawned() ? o : nullptr;
}

std::vector<NetworkObject*> NetworkManager::SpawnedObjects() const {
  std::vector<NetworkObject*> out;
  out.reserve(spawned_.size());
  for (auto& [id, ref] : spawned_)
    if (NetworkObject* o = ref.Get(); o && o->IsSpawned()) out.push_back(o);
  // Sorted by id, so callers see the same order whatever the map's own order is.
  std::sort(out.begin(), out.end(),
            [](NetworkObject* a, NetworkObject* b) { return a->NetworkObjectId() < b->NetworkObjectId(); });
  return out;
}

NetworkObject* NetworkManager::GetPlayerObject(ClientId client) const {
  auto it = playerObjects_.find(client);
  if (it == playerObjects_.end()) return nullptr;
  NetworkObject* o = it->second.Get();
  return o && o->IsSpawned() ? o : nullptr;
}

// ---- Connections ------------------------------------------------------------------------------

void NetworkManager::OnPeerConnected(ClientId id) {
  if (id == kServerClientId || peers_.count(id)) {
    Log::Error("network: transport reported a connection with a bad or duplicate id {}", id);
    return;
  }
  peers_[id].id = id;
  connectedIds_.push_back(id);
  {
    // The welcome is queued before any spawn, so on the ordered channel the client reads its id
    // and the tick rate first.
    ByteWriter& b = Body();
    b.WriteU16(kProtocolVersion);
    b.WritePackedU64(id);
    b.WritePackedU64(static_cast<std::uint64_t>(tickRate_));
    Queue(id, static_cast<std::uint8_t>(Msg::Welcome), b.Data());
  }
  // What exists already, parents before children so that every parent ref resolves.
  std::vector<NetworkObject*> objects = SpawnedObjects();
  auto depth = [](NetworkObject* o) {
    int d = 0;
    // The limit of 64 ends the walk even if the parent links form a loop.
    for (NetworkObject* p = o->NetworkParent(); p && d < 64; p = p->NetworkParent()) ++d;
    return d;
  };
  std::vector<std::pair<int, NetworkObject*>> ordered;
  for (NetworkObject* o : objects)
    if (!o->IsDestroying()) ordered.push_back({depth(o), o});
  // Stable, so objects of equal depth stay in id order. With roots 5 and 9, and 7 a child of 9,
  // the order is 5, 9, 7.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [d, o] : ordered) {
    // The peer is looked up for each object, so one that is dropped partway gets no further spawns
    // and no connected event.
    if (!o->IsSpawned() || !InitiallyVisible(*o, id) || !peers_.count(id)) continue;
    AddObserver(*o, id);
    QueueSpawn(*o, id);
  }
  if (peers_.count(id)) OnClientConnected.Raise(id);
}

void NetworkManager::OnPeerDisconnected(ClientId id) {
  auto it = peers_.find(id);
  // A second report for the same peer ends here, such as the transport's own event after Strike
  // has already removed it.
  if (it == peers_.end()) return;
  peers_.erase(it);
  std::erase(connectedIds_, id);
  // The leaving client is taken off every observer list before its objects are despawned or handed
  // to the server.
  for (NetworkObject* o : SpawnedObjects()) std::erase(o->observers_, id);
  for (NetworkObject* o : SpawnedObjects()) {
    if (!o->IsSpawned() || o->OwnerClientId() != id) continue;
    if (o->DontDestroyWithOwner)
      ChangeOwner(*o, kServerClientId);
    else
      DespawnObject(*o, true, true);
  }
  playerObjects_.erase(id);
  OnClientDisconnected.Raise(id);
}

// ---- Frame -------------------------------------------------------------------------------------

void NetworkManager::BeginFrame() {
  if (!IsListening() || !transport_) return;
  const double now = runtime_.Time().RealTime();
  TransportEvent ev;
  // Bounded, so a transport that never runs dry cannot hang the frame.
  for (int guard = 0; guard < 100000 && IsListening() && transport_ && transport_->Poll(now, ev); ++guard)
    HandleTransportEvent(ev);
}

void NetworkManager::WaitForNetwork(double seconds) {
  if (seconds <= 0) return;
  if (IsListening() && transport_) {
    // The transport does the waiting, so arriving input can end it early; without a session this
    // is a plain sleep.
    transport_->WaitForInput(runtime_.Time().RealTime(), seconds);
  } else {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }
}

void NetworkManager::HandleTransportEvent(TransportEvent& ev) {
  switch (ev.type) {
    case TransportEventType::Connected:
      if (isServer_) OnPeerConnected(ev.peer);
      break;
    case TransportEventType::Disconnected:
      if (isServer_) {
        OnPeerDisconnected(ev.peer);
      } else {
        Log::Info("network: disconnected from the server");
        StopInternal(true);
      }
      break;
    case TransportEventType::Data: {
      // A client has only one sender, so the peer id the transport gives is ignored there.
      const ClientId from = isServer_ ? ev.peer : kServerClientId;
      // Data still arriving from a peer that was already removed is dropped without a strike.
      if (isServer_ && !peers_.count(from)) return;
      if (ev.channel != Channel::ReliableOrdered) {
        Malformed(from, "data on the unreliable channel");
        return;
      }
      ReceivePayload(from, ev.payload);
      break;
    }
  }
}

void NetworkManager::EndFrame() {
  if (!IsListening() || !transport_) return;
  const double now = runtime_.Time().RealTime();
  // The small tolerance lets a frame that lands just short of the due time tick now instead of a
  // whole frame later.
  if (now + 1e-4 < nextTickTime_) return;
  const double interval = 1.0 / tickRate_;
  // Steps from the due time, not from now, so lateness doesn't add up. At 30 ticks per second, a
  // tick due at 1.000 and run at 1.010 puts the next at 1.033.
  nextTickTime_ += interval;
  // If that same tick ran only at 1.200, 1.033 would be past, so the next is set to 1.233 and just
  // one tick runs.
  if (nextTickTime_ + 1e-4 <= now) nextTickTime_ = now + interval;  // missed ticks are not caught up
  RunTick();
}

void NetworkManager::RunTick() {
  ++tick_;
  // Listeners run before the flush, so a field they write here, as ClientNetworkTransform does,
  // goes out in this same tick.
  OnNetworkTick.Raise();
  if (!IsListening() || !transport_) return;
  FlushDirtyFields();
  for (auto& [id, peer] : peers_) SendPeer(peer);
  transport_->Flush(runtime_.Time().RealTime());
}

void NetworkManager::SendPeer(Peer& peer) {
  if (peer.ends.empty()) return;
  PackFieldRuns(peer);
  const std::size_t cap = std::max<std::size_t>(transport_->DatagramPayload(), 64);
  const std::size_t maxMessage = transport_->MaxMessageSize(Channel::ReliableOrdered);
  // Taken after PackFieldRuns, since a change to the buffer could leave an earlier span pointing
  // at old memory.
  std::span<const std::uint8_t> data = peer.out.Data();
  std::vector<std::uint8_t> chunk;
  std::size_t start = 0, i = 0;
  bool endSent = false;
  std::size_t sinceEnd = 0;
  while (i < peer.ends.size()) {
    // One message is always taken, so one larger than a datagram travels in a chunk of its own.
    // With a cap of 1200 and ends at 500, 1100 and 1300, the chunks cover 0 to 1100 and 1100 to
    // 1300.
    std::size_t end = peer.ends[i++];
    // Greedy: take messages while the chunk (flags byte + messages) fits one datagram.
    while (i < peer.ends.size() && 1 + peer.ends[i] - start <= cap) end = peer.ends[i++];
    sinceEnd += end - start;
    // A receiver holds at most kMaxTickBytes of one tick: a huge tick (a late join into a
    // very large world) is applied in parts rather than refused.
    const bool last = i == peer.ends.size() || sinceEnd >= kMaxTickBytes / 2;
    if (last) sinceEnd = 0;
    chunk.clear();
    chunk.push_back(last ? kBatchEndOfTick : 0);
    chunk.insert(chunk.end(), data.begin() + static_cast<std::ptrdiff_t>(start),
                 data.begin() + static_cast<std::ptrdiff_t>(end));
    if (chunk.size() > maxMessage) {
      Log::Error("network: a message of {} bytes to client {} is over the transport's limit {}; dropped",
                 chunk.size(), peer.id, maxMessage);
    } else if (transport_->Send(peer.id, Channel::ReliableOrdered, chunk)) {
      peer.bytesSent += chunk.size();
      endSent = last;
    }
    start = end;
  }
  // endSent follows the last chunk that went out. If the closing chunk was dropped or failed, the
  // flag goes alone so the receiver can still finish the tick.
  if (!endSent) {
    const std::uint8_t flag = kBatchEndOfTick;
    transport_->Send(peer.id, Channel::ReliableOrdered, std::span<const std::uint8_t>(&flag, 1));
  }
  peer.out.Clear();
  peer.ends.clear();
  peer.kinds.clear();
}

// ---- Output ------------------------------------------------------------------------------------

ByteWriter& NetworkManager::Body() {
  // There is one shared buffer, so a body must be queued before Body is called again; Queue copies
  // it into the peer's own buffer.
  body_.Clear();
  return body_;
}

void NetworkManager::Queue(ClientId to, std::uint8_t type, std::span<const std::uint8_t> body) {
  Peer* p = FindPeer(to);
  if (!p) return;
  const std::size_t before = p->out.Size();
  // The length counts the type byte too: a body of 10 bytes is written with length 11.
  p->out.WritePackedU64(body.size() + 1);
  p->out.WriteU8(type);
  p->out.WriteBytes(body);
  p->ends.push_back(static_cast<std::uint32_t>(p->out.Size()));
  // kinds and ends grow together, one entry per message; 0 marks anything but a field change.
  p->kinds.push_back(0);
  stats_.bytesQueued += p->out.Size() - before;
  ++stats_.messagesSent;
}

void NetworkManager::QueueFieldChange(ClientId to, std::span<const std::uint8_t> body, bool deltaCoded) {
  Queue(to, static_cast<std::uint8_t>(replication::Msg::FieldChange), body);
  // Marks the message just queued: 2 for a delta-coded field change, 1 for any other field change.
  if (Peer* p = FindPeer(to); p && !p->kinds.empty()) p->kinds.back() = deltaCoded ? 2 : 1;
}

// ---- Misbehaving peers -------------------------------------------------------------------------

void NetworkManager::Malformed(ClientId from, std::string_view what) {
  ++stats_.malformed;
  Strike(from, what);
}

void NetworkManager::Refused(ClientId from, std::string_view what, bool strike) {
  ++stats_.refused;
  if (strike) {
    Strike(from, what);
    return;
  }
  Peer* p = FindPeer(from);
  // Strike uses the same counter, so the two together log at most 8 lines per peer; the statistics
  // still count everything.
  if (p && p->loggedDrops < 8) {
    ++p->loggedDrops;
    Log::Error("network: refused from client {}: {}", from, what);
  }
}

void NetworkManager::RefusedWrite(ClientId from, NetworkObject& obj, std::uint64_t behaviour,
                                  std::uint64_t field) {
  ++stats_.refusedWrites;
  Peer* p = FindPeer(from);
  // Each field is logged once per peer, for up to 256 different fields, and a refused write adds
  // no strike.
  if (!p || p->loggedRefusedWrites.size() >= 256) return;
  if (p->loggedRefusedWrites.emplace(obj.NetworkObjectId(), behaviour, field).second)
    Log::Error("network: client {} wrote field {}.{} of '{}' outside its allowed values; sent it back", from,
               behaviour, field, obj.GetGameObject().Name());
}

void NetworkManager::Strike(ClientId from, std::string_view what) {
  Peer* p = FindPeer(from);
  if (!p) return;
  const double now = runtime_.Time().RealTime();
  const double leak = MaxBadMessages / std::max(BadMessageWindow, 0.001);
  // Strikes drain away over time. With 20 messages allowed per 10 seconds the leak is 2 per
  // second, so 5 strikes become 3 when the next bad message comes 1.5 seconds later: 5 - 3 + 1.
  p->strikes = std::max(0.0, p->strikes - (now - p->strikeTime) * leak) + 1;
  p->strikeTime = now;
  if (p->loggedDrops < 8) {
    ++p->loggedDrops;
    Log::Error("network: dropped a bad message from {} {}: {}", isServer_ ? "client" : "the server",
               from, what);
  }
  // The limit itself is still allowed: with 20, the 21st bad message of a sudden burst
  // disconnects.
  if (p->strikes <= MaxBadMessages) return;
  ++stats_.garbageDisconnects;
  if (isServer_) {
    Log::Error("network: client {} keeps sending bad messages; disconnecting it", from);
    if (transport_) transport_->DisconnectPeer(from);
    // Cleans up at once instead of waiting for the transport's event. It erases the peer, so p
    // must not be used after this.
    OnPeerDisconnected(from);
  } else {
    Log::Error("network: the server keeps sending bad messages; disconnecting");
    StopInternal(true);
  }
}

}  // namespace eng
