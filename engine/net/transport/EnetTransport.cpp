/*
 * Runs ENet as a server or a client and turns its events into a queue that Poll hands out one at a
 * time. The public methods work on one State, which owns the ENet host, the mode and the client
 * table. Pump and WaitForInput call Service, which passes an ENet event to OnConnect, OnReceive or
 * OnDisconnect; these update the State and push to the queue. On a server, Intercept screens
 * datagrams during that call. A lost server connection is marked first and its host closed later,
 * since the loss may be found inside Service. Timeouts and that closing depend on regular Polls.
 */
#include "engine/net/transport/EnetTransport.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <unordered_map>

#include "engine/core/Log.h"
#include "engine/net/transport/EnetAdmission.h"
#include "engine/net/transport/Packets.h"
#include "engine/net/wire/ByteReader.h"
#include "engine/net/wire/ByteWriter.h"

namespace eng {

namespace {

constexpr std::size_t kChannelCount = 2;
constexpr std::uint32_t kHelloMagic = 0x4C454843;  // "CHEL"
// Disconnect data: our DisconnectReason values, refusals above them.
constexpr std::uint32_t kRefusedFull = 16 + static_cast<std::uint32_t>(RefuseReason::Full);
constexpr std::uint32_t kRefusedVersion = 16 + static_cast<std::uint32_t>(RefuseReason::Version);
// Room for peers beyond maxClients, so a refused one hears why instead of timing out.
constexpr std::size_t kSpareSlots = 8;
constexpr enet_uint32 kPingIntervalMs = 250;

// Data 0, which ENet reports when a peer times out, falls through to the last line. Refusals are
// offset by 16 to stay clear of the 1 to 5 used for DisconnectReason.
const char* ReasonText(std::uint32_t data) {
  if (data == kRefusedFull) return ToString(RefuseReason::Full);
  if (data == kRefusedVersion) return ToString(RefuseReason::Version);
  if (data >= 1 && data <= 5) return ToString(static_cast<DisconnectReason>(data));
  return "connection lost";
}

bool InitializeEnet() {
  // The static runs the lambda once per process, even when several threads start transports; a
  // failure is remembered too and not tried again.
  static bool ok = [] {
    if (enet_initialize() != 0) return false;
    std::atexit(enet_deinitialize);
    return true;
  }();
  return ok;
}

using SteadyClock = std::chrono::steady_clock;

std::string AddressText(const ENetAddress& address) {
  char host[64] = "?";
  enet_address_get_host_ip(&address, host, sizeof host);
  return fmt::format("{}:{}", host, address.port);
}

}  // namespace

struct EnetTransport::State {
  enum class Mode { Idle, Server, Connecting, Client };

  EnetTransportConfig config;
  Mode mode = Mode::Idle;
  ENetHost* host = nullptr;
  // Points into the host's peer array, so it must not outlive the host.
  ENetPeer* server = nullptr;  // client side
  std::map<ClientId, ENetPeer*> peers;
  std::map<ClientId, double> garbage;  // leaky bucket per client
  ClientId nextClientId = 1;
  ClientId assignedId = kServerClientId;
  std::optional<double> connectStarted;
  // Asks for the host to be destroyed at the end of a Pump, when no ENet call or event handler is
  // still using it.
  bool closeAfterPump = false;
  double now = 0.0;
  std::deque<TransportEvent> events;
  Stats stats;
  EnetAdmission admission;  // server: the checks of connect requests
  // ENet's intercept callback gets no user pointer, so Service leaves the State here for the
  // length of its call; thread_local keeps transports serviced on different threads apart.
  static thread_local State* intercepting;

  static ClientId IdOf(const ENetPeer* peer) {
    // The id itself sits in ENet's user pointer, so there is nothing to free when a slot is
    // reused. On a server, kServerClientId here marks a peer that is not a client: refused or
    // already dropped.
    return static_cast<ClientId>(reinterpret_cast<std::uintptr_t>(peer->data));
  }
  static void SetId(ENetPeer* peer, ClientId id) {
    peer->data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
  }

  std::string Describe() const {
    switch (mode) {
      case Mode::Idle: return fmt::format("enet transport {}:{} (stopped)", config.address, config.port);
      case Mode::Server: return fmt::format("enet transport {}:{} (server)", config.address, BoundPort());
      case Mode::Connecting: return fmt::format("enet transport to {}:{} (connecting)", config.address, config.port);
      case Mode::Client:
        return fmt::format("enet transport to {}:{} (client {})", config.address, config.port, assignedId);
    }
    return "enet transport";
  }

  std::uint16_t BoundPort() const {
    if (!host || mode != Mode::Server) return 0;
    ENetAddress address{};
    // Asks the socket, since config.port may be 0 and the system then picks the port.
    if (enet_socket_get_address(host->socket, &address) != 0) return 0;
    return address.port;
  }

  void Push(TransportEventType type, ClientId peer, Channel channel = Channel::ReliableOrdered,
            std::vector<std::uint8_t> payload = {}) {
    events.push_back(TransportEvent{type, peer, channel, std::move(payload)});
  }

  // Moves ENet's 32-bit counters into the running totals and zeroes them, so that nothing is
  // counted twice, they have less chance to wrap, and the totals outlive the host.
  void TakeHostCounters() {
    if (!host) return;
    stats.bytesSent += host->totalSentData;
    stats.bytesReceived += host->totalReceivedData;
    stats.datagramsSent += host->totalSentPackets;
    stats.datagramsReceived += host->totalReceivedPackets;
    host->totalSentData = host->totalReceivedData = 0;
    host->totalSentPackets = host->totalReceivedPackets = 0;
  }

  // Returns null when ENet cannot create the host. The waiting-data bound has a floor of 8 MiB,
  // which is also what the default message size gives: 32 * 256 KiB = 8 MiB.
  ENetHost* CreateHost(const ENetAddress* address, std::size_t peerCount) {
    ENetHost* created = enet_host_create(address, peerCount, kChannelCount, 0, 0);
    if (created) {
      // ENet refuses (and drops the peer for) anything bigger than our largest message.
      created->maximumPacketSize = config.maxMessageSize + 64;
      // Bounds what one peer can make us buffer for it.
      created->maximumWaitingData = std::max<std::size_t>(32 * config.maxMessageSize, 8 << 20);
      // Room for a burst between two drains (the system may give less).
      enet_socket_set_option(created->socket, ENET_SOCKOPT_RCVBUF, config.receiveBuffer);
      // ENet seeds its connection ids from the clock and an address, so two processes
      // started together (forked children above all) would ask with the same id, which the
      // server takes for a replay: seed them from the system's entropy.
      std::random_device entropy;
      created->randomSeed = entropy();
    }
    return created;
  }

  // ---- Admission of connect requests (server) -----------------------------------------------

  // Sees every datagram before ENet; a connect request the admission refuses never reaches it.
  static int ENET_CALLBACK Intercept(ENetHost* host, ENetEvent*) {
    // Returning 0 lets ENet handle the datagram as usual: traffic that is no connect request, and
    // requests that Admit accepts.
    State* s = intercepting;
    if (!s || s->host != host || s->mode != Mode::Server) return 0;
    const std::optional<enet_uint32> id = ConnectRequestId(host->receivedData, host->receivedDataLength);
    if (!id) return 0;
    if (s->admission.Admit(*host, host->receivedAddress, *id)) return 0;
    ++s->stats.dropped;
    return 1;  // taken: ENet never sees it
  }

  void SetTimeouts(ENetPeer* peer) const {
    // At least one second, whatever the config says. A timeout of 4 s gives ENet a minimum and a
    // maximum of 4000 ms; 10 s gives 5000 and 10000.
    const auto maxMs = static_cast<enet_uint32>(std::max(1.0, config.timeout) * 1000);
    enet_peer_timeout(peer, ENET_PEER_TIMEOUT_LIMIT, std::min<enet_uint32>(maxMs, 5000), maxMs);
    // A peer that sends nothing reliable is pinged, and the timeout runs from the first
    // unanswered ping: ping often enough that a silent death is still noticed in time.
    enet_peer_ping_interval(peer, kPingIntervalMs);
  }

  // Leaves the event queue alone, so a Disconnected pushed just before still reaches the app
  // through Poll. The counters are taken first because destroying the host loses them.
  void Close() {
    if (host) {
      TakeHostCounters();
      enet_host_destroy(host);
    }
    host = nullptr;
    server = nullptr;
    peers.clear();
    garbage.clear();
    // The pending times are keyed by pointers into the destroyed host, and a new host may get the
    // same addresses.
    admission.Forget();
    mode = Mode::Idle;
    assignedId = kServerClientId;
    connectStarted.reset();
    closeAfterPump = false;
  }

  bool Send(ENetPeer* peer, Channel channel, std::span<const std::uint8_t> message) {
    const bool reliable = channel == Channel::ReliableOrdered;
    // ENet copies the message into the packet, so the caller may reuse its buffer on return. The
    // packet belongs to ENet once enet_peer_send succeeds; on failure it is still ours to destroy.
    ENetPacket* packet = enet_packet_create(message.data(), message.size(),
                                            reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!packet) return false;
    if (enet_peer_send(peer, static_cast<enet_uint8>(channel), packet) < 0) {
      enet_packet_destroy(packet);
      return false;
    }
    return true;
  }

  // Drops a client at once: the app sees Disconnected now, ENet's own event later is ignored.
  void Drop(ClientId id, DisconnectReason reason) {
    auto it = peers.find(id);
    if (it == peers.end()) return;
    // Clearing the id first makes OnReceive count late data as dropped and OnDisconnect ignore
    // ENet's event, so the app hears of the loss once.
    SetId(it->second, kServerClientId);
    enet_peer_disconnect(it->second, static_cast<enet_uint32>(reason));
    peers.erase(it);
    garbage.erase(id);
    Push(TransportEventType::Disconnected, id);
  }

  void CountGarbage(ClientId id) {
    ++stats.dropped;
    // With a limit of 20, the 21st bad message of a burst ends the connection. Drop erases this
    // entry, so bucket must not be read after that call.
    double& bucket = garbage[id];
    bucket += 1.0;
    if (bucket > config.garbageLimit) {
      Log::Error("{}: peer {} keeps sending malformed data; disconnecting it", Describe(), id);
      if (mode == Mode::Server) {
        Drop(id, DisconnectReason::Garbage);
      } else {
        LoseServer(DisconnectReason::Garbage, true);
      }
    }
  }

  // Client side: the connection to the server is over.
  void LoseServer(DisconnectReason reason, bool notify) {
    // Going Idle makes OnReceive and OnDisconnect ignore what still arrives. The host stays up for
    // now: this may be running inside Service, and a disconnect queued here still has to be
    // flushed, by Pump or by DisconnectPeer.
    if (notify && server) enet_peer_disconnect(server, static_cast<enet_uint32>(reason));
    Push(TransportEventType::Disconnected, kServerClientId);
    closeAfterPump = true;
    mode = Mode::Idle;
  }

  void OnConnect(ENetEvent& event) {
    if (mode == Mode::Connecting || mode == Mode::Client) return;  // waits for the hello
    ENetPeer* peer = event.peer;
    // Until the checks below pass, the peer counts as no client, so the app is not told of a
    // refused one. The client sends its protocol version as the connect request's data, which lets
    // a mismatch be caught before a message is read.
    SetId(peer, kServerClientId);
    if (event.data != kProtocolVersion) {
      Log::Info("{}: refused {} (protocol version {})", Describe(), AddressText(peer->address), event.data);
      enet_peer_disconnect(peer, kRefusedVersion);
      return;
    }
    if (peers.size() >= config.maxClients) {
      Log::Info("{}: refused {} (server full)", Describe(), AddressText(peer->address));
      enet_peer_disconnect(peer, kRefusedFull);
      return;
    }
    // Ids go up from 1 and are not reused while the server runs, so a message meant for a client
    // that left cannot reach a newcomer.
    const ClientId id = nextClientId++;
    SetId(peer, id);
    SetTimeouts(peer);
    peers[id] = peer;
    ByteWriter hello;
    hello.WriteU32(kHelloMagic);
    hello.WriteU8(kProtocolVersion);
    hello.WritePackedU64(id);
    // Queued before the app hears of the client, so the hello goes ahead of whatever the app sends
    // on the reliable channel.
    Send(peer, Channel::ReliableOrdered, hello.Data());
    Log::Info("{}: client {} connected from {}", Describe(), id, AddressText(peer->address));
    Push(TransportEventType::Connected, id);
  }

  void OnReceive(ENetEvent& event) {
    // This points into the ENet packet, which Service destroys once this method returns, so the
    // Data events below get their own copy of the bytes.
    const std::span<const std::uint8_t> data(event.packet->data, event.packet->dataLength);
    const std::uint8_t channelId = event.channelID;
    const bool knownChannel = channelId < kChannelCount;
    const Channel channel = static_cast<Channel>(channelId);
    const bool fits = knownChannel && data.size() <= MaxMessageSize(channel);

    if (mode == Mode::Server) {
      const ClientId id = IdOf(event.peer);
      if (id == kServerClientId) {
        ++stats.dropped;  // from a refused peer on its way out
      } else if (!fits) {
        CountGarbage(id);
      } else {
        Push(TransportEventType::Data, id, channel, {data.begin(), data.end()});
      }
      return;
    }
    if (mode == Mode::Connecting) {
      if (channelId != 0) {
        ++stats.dropped;  // unreliable data racing the hello
        return;
      }
      ByteReader r(data);
      const bool magic = r.ReadU32() == kHelloMagic;
      const std::uint8_t version = r.ReadU8();
      const ClientId id = r.ReadPackedU64();
      // Later bad messages fill the garbage bucket, but one bad hello ends the connection at once,
      // as there is no id to go on with. kServerClientId is refused as an id because it names the
      // server.
      if (!r.Finish() || !magic || version != kProtocolVersion || id == kServerClientId) {
        ++stats.dropped;
        Log::Error("{}: the server's hello is malformed; disconnecting", Describe());
        LoseServer(DisconnectReason::Garbage, true);
        return;
      }
      assignedId = id;
      mode = Mode::Client;
      SetTimeouts(server);
      Log::Info("{}: connected", Describe());
      Push(TransportEventType::Connected, kServerClientId);
      return;
    }
    if (mode == Mode::Client) {
      if (!fits) {
        CountGarbage(kServerClientId);
      } else {
        Push(TransportEventType::Data, kServerClientId, channel, {data.begin(), data.end()});
      }
    }
  }

  void OnDisconnect(ENetEvent& event) {
    if (mode == Mode::Server) {
      const ClientId id = IdOf(event.peer);
      SetId(event.peer, kServerClientId);
      if (id == kServerClientId || !peers.count(id)) return;  // refused or already dropped
      Log::Info("{}: client {} left ({})", Describe(), id, ReasonText(event.data));
      peers.erase(id);
      garbage.erase(id);
      Push(TransportEventType::Disconnected, id);
      return;
    }
    if (mode == Mode::Connecting || mode == Mode::Client) {
      Log::Info("{}: disconnected by the server ({})", Describe(), ReasonText(event.data));
      server = nullptr;  // ENet has reset it
      LoseServer(DisconnectReason::Closed, false);
    }
  }

  void Pump(double realTime) {
    now = realTime;
    if (!host) return;
    if (mode == Mode::Connecting) {
      // The wait counts from the first Pump, as StartClient is given no time: first polled at 10.0
      // with a limit of 5, the client gives up at 15.0. enet_peer_reset raises no event, so
      // Disconnected is pushed by hand.
      if (!connectStarted) connectStarted = realTime;
      if (realTime - *connectStarted >= config.connectTimeout) {
        Log::Info("{}: no answer from the server, giving up", Describe());
        if (server) enet_peer_reset(server);
        server = nullptr;
        Push(TransportEventType::Disconnected, kServerClientId);
        Close();
        return;
      }
    }
    // Drain the bucket of bad input by one per second of real time.
    static constexpr double kDrain = 1.0;
    // A bucket at 5.0 falls to 3.0 after two seconds. It stops at zero, so a quiet spell earns no
    // credit towards later bad messages.
    for (auto& [id, bucket] : garbage) bucket = std::max(0.0, bucket - kDrain * (realTime - lastDrain));
    lastDrain = realTime;

    // Until the socket is empty: ENet takes a few hundred datagrams per call and then says
    // "nothing" although more wait, so go on while some do, for as long as the budget allows.
    const auto deadline = SteadyClock::now() + std::chrono::duration<double>(config.intakeBudget);
    int result = 0;
    while (host && !closeAfterPump) {
      // The budget is checked after this call, so even a budget of zero handles one round of
      // input.
      result = Service(0);
      if (result < 0) break;
      if (SteadyClock::now() >= deadline) break;
      if (result > 0) continue;
      enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
      if (enet_socket_wait(host->socket, &condition, 0) != 0 || !(condition & ENET_SOCKET_WAIT_RECEIVE)) break;
    }
    if (result < 0) Log::Error("{}: socket error while receiving", Describe());
    // Expiry and the silence check come after the intake, so that confirmations and traffic just
    // read count before a slot or a peer is given up.
    if (host && mode == Mode::Server) admission.ExpirePending(*host);
    CheckSilence();
    TakeHostCounters();
    if (closeAfterPump) {
      closeAfterPump = false;
      if (host) enet_host_flush(host);  // lets a disconnect notice out
      Close();
    }
  }

  // Drops the peers not heard from for the timeout (the server, on a client). ENet notes
  // when each peer last sent anything; a live one sends at least its pings.
  void CheckSilence() {
    if (!host) return;
    const enet_uint32 now = enet_time_get();
    const auto limit = static_cast<enet_uint32>(std::max(1.0, config.timeout) * 1000);
    auto silent = [&](const ENetPeer* p) {
      if (!p || p->state != ENET_PEER_STATE_CONNECTED) return false;
      // Unsigned subtraction copes with the wrap: last heard at 0xFFFFFF00 and now at 500 gives
      // 756 ms. A last time slightly ahead, 105 against a now of 100, gives a huge value, which
      // the next line takes as not silent.
      const enet_uint32 since = now - p->lastReceiveTime;  // ENet's clock wraps: a "future" time is now
      return since < 0x80000000u && since > limit;
    };
    if (mode == Mode::Client && silent(server)) {
      Log::Info("{}: nothing heard from the server for {:.1f} s; disconnecting", Describe(), config.timeout);
      LoseServer(DisconnectReason::Timeout, true);
      return;
    }
    if (mode != Mode::Server) return;
    // Collected first because Drop erases from peers, which would invalidate the loop over it.
    std::vector<ClientId> quiet;
    for (const auto& [id, peer] : peers)
      if (silent(peer)) quiet.push_back(id);
    for (ClientId id : quiet) {
      Log::Info("{}: nothing heard from client {} for {:.1f} s; dropping it", Describe(), id, config.timeout);
      Drop(id, DisconnectReason::Timeout);
    }
  }

  // One ENet service call (waiting up to `waitMs`), its event handled: 1 an event, 0 none.
  int Service(enet_uint32 waitMs) {
    ENetEvent event;
    intercepting = this;
    const int result = enet_host_service(host, &event, waitMs);
    intercepting = nullptr;
    // Zero means nothing happened within the wait; a negative value is an ENet error, on which the
    // callers stop their loops.
    if (result <= 0) return result;
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT: OnConnect(event); break;
      case ENET_EVENT_TYPE_RECEIVE:
        OnReceive(event);
        enet_packet_destroy(event.packet);
        break;
      case ENET_EVENT_TYPE_DISCONNECT: OnDisconnect(event); break;
      case ENET_EVENT_TYPE_NONE: break;
    }
    return 1;
  }

  std::size_t MaxMessageSize(Channel channel) const {
    return channel == Channel::ReliableOrdered ? config.maxMessageSize : kDatagramPayload;
  }

  double lastDrain = 0.0;
};

thread_local EnetTransport::State* EnetTransport::State::intercepting = nullptr;

EnetTransport::EnetTransport(const EnetTransportConfig& config) : state_(std::make_unique<State>()) {
  state_->config = config;
  state_->admission = EnetAdmission(config);
}

// Connected peers are told of the closing even if the app did not call Shutdown itself.
EnetTransport::~EnetTransport() { Shutdown(); }

bool EnetTransport::StartServer() {
  State& s = *state_;
  if (s.mode != State::Mode::Idle) {
    Log::Error("{}: already started", s.Describe());
    return false;
  }
  if (!InitializeEnet()) {
    Log::Error("enet transport: ENet failed to initialise");
    return false;
  }
  ENetAddress address{};
  if (enet_address_set_host(&address, s.config.address.c_str()) != 0) {
    Log::Error("enet transport: cannot resolve the address \"{}\"", s.config.address);
    return false;
  }
  address.port = s.config.port;
  // With the default 64 clients this makes 72 slots, so a 65th can still complete its connection
  // and have OnConnect refuse it with a reason.
  s.host = s.CreateHost(&address, s.config.maxClients + kSpareSlots);
  if (!s.host) {
    Log::Error("enet transport: cannot listen on {}:{} (port in use or address unavailable)",
               s.config.address, s.config.port);
    return false;
  }
  // Installed before the first service call, so the very first datagram is already screened.
  s.host->intercept = &State::Intercept;
  s.mode = State::Mode::Server;
  s.nextClientId = 1;
  // Starts with zeroed counters and no remembered requests; the Forget that Close calls clears
  // just the pending times.
  s.admission = EnetAdmission(s.config);
  Log::Info("{}: listening", s.Describe());
  return true;
}

bool EnetTransport::StartClient() {
  State& s = *state_;
  if (s.mode != State::Mode::Idle) {
    Log::Error("{}: already started", s.Describe());
    return false;
  }
  if (!InitializeEnet()) {
    Log::Error("enet transport: ENet failed to initialise");
    return false;
  }
  ENetAddress address{};
  if (enet_address_set_host(&address, s.config.address.c_str()) != 0 || s.config.port == 0) {
    Log::Error("enet transport: cannot resolve the server address \"{}:{}\"", s.config.address,
               s.config.port);
    return false;
  }
  address.port = s.config.port;
  // No address and a single slot: the system picks the local port, and the host talks to one
  // server.
  s.host = s.CreateHost(nullptr, 1);
  if (!s.host) {
    Log::Error("enet transport: cannot open a socket");
    return false;
  }
  s.server = enet_host_connect(s.host, &address, kChannelCount, kProtocolVersion);
  if (!s.server) {
    Log::Error("enet transport: cannot start connecting to {}:{}", s.config.address, s.config.port);
    s.Close();
    return false;
  }
  s.mode = State::Mode::Connecting;
  s.connectStarted.reset();
  return true;
}

void EnetTransport::Shutdown() {
  State& s = *state_;
  if (!s.host) return;
  if (s.mode == State::Mode::Server) {
    for (auto& [id, peer] : s.peers) {
      // This sends its notice at once. An ordinary disconnect needs further servicing, which
      // cannot happen as the host is destroyed below.
      enet_peer_disconnect_now(peer, static_cast<enet_uint32>(DisconnectReason::Closed));
    }
  } else if (s.server) {
    enet_peer_disconnect_now(s.server, static_cast<enet_uint32>(DisconnectReason::Closed));
  }
  // Events not yet polled are thrown away, and no Disconnected is reported for the peers closed
  // here.
  s.events.clear();
  s.Close();
}

bool EnetTransport::Send(ClientId to, Channel channel, std::span<const std::uint8_t> message) {
  State& s = *state_;
  // The limit depends on the channel: an unreliable message of 1201 bytes is refused, while a
  // reliable one may be as large as maxMessageSize.
  if (message.size() > MaxMessageSize(channel)) {
    Log::Error("{}: refused a message of {} bytes on channel {} (the limit is {})", s.Describe(),
               message.size(), static_cast<int>(channel), MaxMessageSize(channel));
    return false;
  }
  ENetPeer* peer = nullptr;
  if (s.mode == State::Mode::Server) {
    auto it = s.peers.find(to);
    if (it != s.peers.end()) peer = it->second;
  } else if (s.mode == State::Mode::Client && to == kServerClientId) {
    peer = s.server;
  }
  // True means queued, not delivered: the message leaves with the next Flush or service call. An
  // unknown client id, or a client that is still connecting, leaves peer null and gives false.
  return peer && s.Send(peer, channel, message);
}

void EnetTransport::DisconnectPeer(ClientId peer) {
  State& s = *state_;
  if (s.mode == State::Mode::Server) {
    s.Drop(peer, DisconnectReason::Kicked);
  } else if (s.mode == State::Mode::Client && peer == kServerClientId) {
    s.LoseServer(DisconnectReason::Closed, true);
    // Without this flush the notice just queued would be lost with the host. The Disconnected
    // event survives Close and comes out of a later Poll.
    if (s.host) enet_host_flush(s.host);
    s.Close();
  }
}

bool EnetTransport::Poll(double realTime, TransportEvent& out) {
  State& s = *state_;
  // One Pump can feed many Polls. Polling until false empties the queue and then gives the socket,
  // the timeouts and a pending close their turn.
  if (s.events.empty()) s.Pump(realTime);
  if (s.events.empty()) return false;
  out = std::move(s.events.front());
  s.events.pop_front();
  return true;
}

void EnetTransport::Flush(double realTime) {
  State& s = *state_;
  s.now = realTime;
  if (!s.host) return;
  enet_host_flush(s.host);
  s.TakeHostCounters();
}

void EnetTransport::WaitForInput(double realTime, double seconds) {
  State& s = *state_;
  const auto deadline = SteadyClock::now() + std::chrono::duration<double>(std::max(0.0, seconds));
  if (!s.host) {
    Transport::WaitForInput(realTime, seconds);
    return;
  }
  // Serviced as it arrives: acks go out, events queue for the next Polls.
  while (s.host && !s.closeAfterPump) {
    // Whole milliseconds, rounded down, so a last fraction of one is not waited for. An event does
    // not end the wait: it is queued and the loop goes on to the deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    if (left <= 0) break;
    if (s.Service(static_cast<enet_uint32>(left)) < 0) break;
  }
  // Stalled handshakes are expired here as well; the silence check and a pending close are left to
  // the next Pump.
  if (s.host && s.mode == State::Mode::Server) s.admission.ExpirePending(*s.host);
  s.TakeHostCounters();
}

EnetTransport::Admission EnetTransport::AdmissionStats() const { return state_->admission.Stats(); }

std::size_t EnetTransport::PendingConnections() const {
  const State& s = *state_;
  if (!s.host || s.mode != State::Mode::Server) return 0;
  std::size_t n = 0;
  for (const ENetPeer* p = s.host->peers; p < s.host->peers + s.host->peerCount; ++p) n += IsHalfOpen(*p) ? 1 : 0;
  return n;
}

std::size_t EnetTransport::MaxMessageSize(Channel channel) const {
  return state_->MaxMessageSize(channel);
}

Transport::Stats EnetTransport::GetStats() const {
  State& s = *state_;
  // Folds in what ENet has counted since the last take, so the figures are current even between
  // Polls.
  s.TakeHostCounters();
  return s.stats;
}

std::string EnetTransport::Describe() const { return state_->Describe(); }
std::uint16_t EnetTransport::BoundPort() const { return state_->BoundPort(); }
ClientId EnetTransport::AssignedClientId() const { return state_->assignedId; }
bool EnetTransport::IsConnected() const { return state_->mode == State::Mode::Client; }

std::vector<ClientId> EnetTransport::Peers() const {
  std::vector<ClientId> ids;
  if (state_->mode == State::Mode::Server) {
    // The map is ordered, so the ids come out ascending, which is also the order in which the
    // clients were accepted.
    for (const auto& [id, peer] : state_->peers) ids.push_back(id);
  } else if (state_->mode == State::Mode::Client) {
    ids.push_back(kServerClientId);
  }
  return ids;
}

}  // namespace eng
