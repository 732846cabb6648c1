/*
 * Runs connections over a DatagramLink: a handshake matched by nonce, then one PeerSession per
 * peer that turns messages into datagrams and back. Incoming traffic goes from Poll or
 * WaitForInput through Pump to HandleServer or HandleClient, and the results are queued in events_
 * for Poll to hand out. Outgoing messages wait in their session after Send until Flush passes them
 * to the link, so a caller has to keep calling both Poll and Flush. mode_ decides which of these
 * paths is open, and CloseLink returns it to Idle. Peers live in peers_ by id; the server also
 * keeps byAddress_ in step with it.
 */
#include "engine/net/transport/DatagramTransport.h"

#include <algorithm>
#include <chrono>
#include <random>

#include "engine/core/Log.h"

namespace eng {

// Takes ownership of the link, which must not be null: the methods dereference it unchecked.
DatagramTransport::DatagramTransport(std::unique_ptr<DatagramLink> link,
                                     const DatagramTransportConfig& config)
    : link_(std::move(link)), config_(config), rng_(config.seed) {
  // Zero means no seed was given, so two 32-bit draws fill the high and low halves. Any other seed
  // makes the nonces and tokens repeat from run to run.
  if (rng_ == 0) {
    std::random_device entropy;
    rng_ = (static_cast<std::uint64_t>(entropy()) << 32) ^ entropy();
  }
}

// link_ is still alive here, so connected peers get their closing notices before the members are
// destroyed.
DatagramTransport::~DatagramTransport() { Shutdown(); }

std::uint64_t DatagramTransport::Random() {
  // splitmix64: tiny, and the same sequence everywhere for a given seed.
  std::uint64_t z = (rng_ += 0x9E3779B97F4A7C15ull);
  // The state itself just counts up by a constant; these steps scramble a copy of it. Each step is
  // reversible, so two different states never give the same result.
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

SessionConfig DatagramTransport::MakeSessionConfig() const {
  SessionConfig session;
  session.maxDatagram = link_->MaxDatagram();
  session.maxMessageSize = config_.maxMessageSize;
  session.keepAlive = config_.keepAlive;
  session.timeout = config_.timeout;
  return session;
}

// The link's size is raised to kMinDatagram before the subtraction, because an unsigned result
// would wrap to a huge number for a link that reports less than kOverhead.
std::size_t DatagramTransport::DatagramPayload() const {
  return std::max(link_->MaxDatagram(), PeerSession::kMinDatagram) - PeerSession::kOverhead;
}

// Only the reliable channel may exceed one datagram, up to the configured limit; other messages
// must fit into a single datagram's payload.
std::size_t DatagramTransport::MaxMessageSize(Channel channel) const {
  return channel == Channel::ReliableOrdered ? config_.maxMessageSize : DatagramPayload();
}

std::string DatagramTransport::Describe() const {
  switch (mode_) {
    case Mode::Idle: return link_->Describe() + " (stopped)";
    case Mode::Server: return link_->Describe() + " (server)";
    case Mode::Connecting: return link_->Describe() + " (connecting)";
    case Mode::Client: return fmt::format("{} (client {})", link_->Describe(), assignedId_);
  }
  return link_->Describe();
}

std::vector<ClientId> DatagramTransport::Peers() const {
  std::vector<ClientId> ids;
  for (const auto& [id, peer] : peers_) ids.push_back(id);
  return ids;
}

std::optional<LinkAddress> DatagramTransport::PeerAddress(ClientId peer) const {
  auto it = peers_.find(peer);
  if (it == peers_.end()) return std::nullopt;
  return it->second.address;
}

std::optional<double> DatagramTransport::RoundTrip(ClientId peer) const {
  auto it = peers_.find(peer);
  if (it == peers_.end()) return std::nullopt;
  return it->second.session->Reliable().SmoothedRtt();
}

// ---------------------------------------------------------------- lifetime

bool DatagramTransport::StartServer() {
  if (mode_ != Mode::Idle) {
    Log::Error("{}: already started", Describe());
    return false;
  }
  if (!link_->OpenServer()) return false;
  mode_ = Mode::Server;
  nextClientId_ = 1;
  Log::Info("{}: listening", Describe());
  return true;
}

bool DatagramTransport::StartClient() {
  if (mode_ != Mode::Idle) {
    Log::Error("{}: already started", Describe());
    return false;
  }
  // OpenClient fills in serverAddress_, which HandleClient later compares with the sender of every
  // datagram. On failure the mode stays Idle, so the start can be tried again.
  if (!link_->OpenClient(serverAddress_)) return false;
  mode_ = Mode::Connecting;
  // A new nonce per attempt keeps a late answer to an earlier attempt from being taken for this
  // one.
  nonce_ = Random();
  // No time is passed in here, so the connect timeout starts counting at the first
  // ServiceConnecting call.
  connectStarted_.reset();
  assignedId_ = kServerClientId;
  return true;
}

// Notices go out first, while the sessions still hold their tokens and the link is open.
// Undelivered events are discarded and no Disconnected events are queued, unlike in DropPeer.
// Calling it again does nothing.
void DatagramTransport::Shutdown() {
  if (mode_ == Mode::Idle) return;
  for (const auto& [id, peer] : peers_) SendNotice(peer, DisconnectReason::Closed);
  peers_.clear();
  byAddress_.clear();
  events_.clear();
  CloseLink();
}

// Leaves events_ alone, so a Disconnected event queued around this call can still be fetched with
// Poll in Idle mode.
void DatagramTransport::CloseLink() {
  link_->Close();
  mode_ = Mode::Idle;
  assignedId_ = kServerClientId;
}

// ---------------------------------------------------------------- sending

bool DatagramTransport::Send(ClientId to, Channel channel, std::span<const std::uint8_t> message) {
  if (message.size() > MaxMessageSize(channel)) {
    Log::Error("{}: refused a message of {} bytes on channel {} (the limit is {})", Describe(),
               message.size(), static_cast<int>(channel), MaxMessageSize(channel));
    return false;
  }
  Peer* peer = mode_ == Mode::Server || mode_ == Mode::Client ? FindPeer(to) : nullptr;
  if (!peer) return false;
  // Queued means accepted by the session, not sent: the datagrams leave in Flush.
  switch (peer->session->Send(channel, message)) {
    case PeerSession::SendResult::Queued:
      return true;
    case PeerSession::SendResult::TooBig:
      return false;
    case PeerSession::SendResult::BacklogFull:
      Log::Error("{}: peer {} cannot keep up with its reliable data; disconnecting it",
                 Describe(), to);
      // This destroys the Peer that the local pointer refers to, so it must not be used
      // afterwards. On a client it also closes the link.
      DropPeer(to, DisconnectReason::Backlog, true);
      return false;
  }
  return false;
}

void DatagramTransport::Flush(double realTime) {
  now_ = realTime;
  if (mode_ == Mode::Connecting) {
    ServiceConnecting(realTime);
    return;
  }
  if (mode_ != Mode::Server && mode_ != Mode::Client) return;
  std::vector<std::vector<std::uint8_t>> datagrams;
  for (auto& [id, peer] : peers_) {
    datagrams.clear();
    peer.session->Flush(realTime, datagrams);
    for (const auto& datagram : datagrams) SendRaw(peer.address, datagram);
  }
}

// Stamps the datagram with now_, the time given to the latest Poll or Flush, since callers such as
// Send and Shutdown have no time of their own.
void DatagramTransport::SendRaw(LinkAddress to, std::span<const std::uint8_t> datagram) {
  link_->SendTo(to, datagram, now_);
  stats_.bytesSent += datagram.size();
  ++stats_.datagramsSent;
}

void DatagramTransport::SendNotice(const Peer& peer, DisconnectReason reason) {
  // Unreliable like everything on the link: a few copies make its loss unlikely, and the
  // peer's timeout covers the rest.
  auto notice = EncodePacket(DisconnectNotice{peer.session->Token(), reason});
  for (int i = 0; i < 3; ++i) SendRaw(peer.address, notice);
}

// ---------------------------------------------------------------- receiving

void DatagramTransport::WaitForInput(double realTime, double seconds) {
  // A negative wait counts as zero. An arriving datagram does not end the wait: it is pumped into
  // events_ for a later Poll, and the loop goes on until the deadline.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(0.0, seconds));
  const auto start = std::chrono::steady_clock::now();
  while (mode_ != Mode::Idle) {
    const auto at = std::chrono::steady_clock::now();
    const double left = std::chrono::duration<double>(deadline - at).count();
    if (left <= 0) return;
    link_->WaitForDatagram(left);
    // Times as the clock has moved on since the frame began.
    Pump(realTime + std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  // Reached when the transport is Idle, from the start or because Pump closed the link. The base
  // class gets whatever is left of the wait.
  Transport::WaitForInput(realTime, std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count());
}

bool DatagramTransport::Poll(double realTime, TransportEvent& out) {
  now_ = realTime;
  // The link is read only when no event is waiting, so events come out in the order they were
  // queued and the backlog is worked off before more is taken in.
  if (events_.empty()) Pump(realTime);
  if (events_.empty()) return false;
  out = std::move(events_.front());
  events_.pop_front();
  return true;
}

void DatagramTransport::Pump(double now) {
  LinkAddress from = 0;
  std::vector<std::uint8_t> datagram;
  // Until the link is empty, for as long as the budget allows (the rest waits a frame).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(config_.intakeBudget);
  // The mode is checked again on each pass because a handler may have closed the link. The budget
  // is tested after handling, so even a zero budget lets one datagram through per call.
  while (mode_ != Mode::Idle && link_->Receive(now, from, datagram)) {
    ++stats_.datagramsReceived;
    stats_.bytesReceived += datagram.size();
    if (mode_ == Mode::Server) {
      HandleServer(from, datagram, now);
    } else {
      HandleClient(from, datagram, now);
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
  }
  // Tested after the intake, so data read in this call is queued ahead of the Disconnected event.
  if ((mode_ == Mode::Client || mode_ == Mode::Connecting) && link_->ServerGone()) {
    Log::Info("{}: the way to the server is gone (the room was closed)", Describe());
    if (mode_ == Mode::Client) {
      DropPeer(kServerClientId, DisconnectReason::Closed, false);
    } else {
      // While connecting there is no server entry in peers_, so DropPeer would do nothing; the
      // link is closed and the event queued by hand.
      CloseLink();
      events_.push_back(TransportEvent{TransportEventType::Disconnected, kServerClientId, Channel::ReliableOrdered, {}});
    }
    return;
  }
  if (mode_ == Mode::Connecting) ServiceConnecting(now);

  // Ids are collected first because DropPeer erases from peers_, which would invalidate the
  // iterator of a loop running over it.
  std::vector<ClientId> expired;
  for (const auto& [id, peer] : peers_) {
    if (peer.session->TimedOut(now)) expired.push_back(id);
  }
  for (ClientId id : expired) {
    const PeerSession& session = *peers_.at(id).session;
    const auto unacked = session.Reliable().OldestUnackedSince();
    Log::Info("{}: peer {} timed out (nothing heard for {:.1f} s; oldest reliable unit unacked for {:.1f} s, {} in "
              "flight, {} resends, rto {:.2f} s)",
              Describe(), id, session.Silence(now), unacked ? now - *unacked : 0.0, session.Reliable().UnitsInFlight(),
              session.Reliable().Resends(), session.Reliable().Rto());
    DropPeer(id, DisconnectReason::Timeout, true);
  }
}

void DatagramTransport::HandleServer(LinkAddress from, std::span<const std::uint8_t> datagram,
                                     double now) {
  // This may be null: a stranger can only open a connection. Its other datagrams are counted as
  // dropped, while those of a known peer also add to its garbage count.
  Peer* peer = FindPeerByAddress(from);
  auto kind = PeekPacketKind(datagram);
  if (kind == PacketKind::ConnectRequest) {
    HandleConnectRequest(from, datagram, now);
    return;
  }
  if (peer && kind == PacketKind::Data) {
    HandleData(*peer, datagram, now);
    return;
  }
  if (peer && kind == PacketKind::Disconnect) {
    DisconnectNotice notice;
    // The token has to match, so a notice left over from an earlier session at the same address
    // cannot end the current one.
    if (DecodePacket(datagram, notice) && notice.token == peer->session->Token()) {
      Log::Info("{}: client {} left ({})", Describe(), peer->id, ToString(notice.reason));
      DropPeer(peer->id, notice.reason, false);
      return;
    }
  }
  ++stats_.dropped;
  if (peer) CountGarbage(*peer, now);
}

void DatagramTransport::HandleConnectRequest(LinkAddress from,
                                             std::span<const std::uint8_t> datagram, double now) {
  Peer* existing = FindPeerByAddress(from);
  ConnectRequest request;
  if (!DecodePacket(datagram, request)) {
    ++stats_.dropped;
    if (existing) CountGarbage(*existing, now);
    return;
  }
  // Checked before the existing session is touched, so a request with another version leaves that
  // session running.
  if (request.version != kProtocolVersion) {
    SendRaw(from, EncodePacket(ConnectRefuse{request.nonce, RefuseReason::Version}));
    return;
  }
  if (existing) {
    if (existing->nonce == request.nonce) {
      // Our accept was lost: repeat it.
      SendRaw(from, EncodePacket(ConnectAccept{request.nonce, existing->session->Token(),
                                               existing->id}));
      return;
    }
    // The same address starting over (a restarted client): its old session is dead.
    DropPeer(existing->id, DisconnectReason::Closed, false);
  }
  // Comes after the old session of a restarted client was dropped, so its place is free again:
  // with 64 of 64 clients connected, one of them can still reconnect.
  if (peers_.size() >= config_.maxClients) {
    SendRaw(from, EncodePacket(ConnectRefuse{request.nonce, RefuseReason::Full}));
    return;
  }
  // The token is the low half of a 64-bit draw and could come out as zero, so it is drawn again
  // until it is not.
  std::uint32_t token = 0;
  while (token == 0) token = static_cast<std::uint32_t>(Random());
  // Ids keep counting up while the server runs, so a client that reconnects gets a new one and is
  // not confused with its old session.
  const ClientId id = nextClientId_++;
  Peer peer;
  peer.id = id;
  peer.address = from;
  peer.nonce = request.nonce;
  peer.session = std::make_unique<PeerSession>(token, MakeSessionConfig(), now);
  peer.garbageAt = now;
  peers_.emplace(id, std::move(peer));
  byAddress_[from] = id;
  SendRaw(from, EncodePacket(ConnectAccept{request.nonce, token, id}));
  Log::Info("{}: client {} connected", Describe(), id);
  events_.push_back(TransportEvent{TransportEventType::Connected, id, Channel::ReliableOrdered, {}});
}

void DatagramTransport::HandleClient(LinkAddress from, std::span<const std::uint8_t> datagram,
                                     double now) {
  if (from != serverAddress_) {
    ++stats_.dropped;
    return;
  }
  auto kind = PeekPacketKind(datagram);
  if (mode_ == Mode::Connecting) {
    if (kind == PacketKind::ConnectAccept) {
      ConnectAccept accept;
      if (DecodePacket(datagram, accept) && accept.nonce == nonce_) {
        Peer server;
        server.id = kServerClientId;
        server.address = serverAddress_;
        server.nonce = nonce_;
        server.session = std::make_unique<PeerSession>(accept.token, MakeSessionConfig(), now);
        server.garbageAt = now;
        // The server is stored under kServerClientId and not entered in byAddress_, since the
        // client side looks it up by id.
        peers_.emplace(kServerClientId, std::move(server));
        assignedId_ = accept.clientId;
        mode_ = Mode::Client;
        Log::Info("{}: connected", Describe());
        events_.push_back(TransportEvent{TransportEventType::Connected, kServerClientId,
                                         Channel::ReliableOrdered, {}});
        return;
      }
    } else if (kind == PacketKind::ConnectRefuse) {
      ConnectRefuse refuse;
      if (DecodePacket(datagram, refuse) && refuse.nonce == nonce_) {
        Log::Info("{}: the server refused the connection ({})", Describe(),
                  ToString(refuse.reason));
        CloseLink();
        events_.push_back(TransportEvent{TransportEventType::Disconnected, kServerClientId,
                                         Channel::ReliableOrdered, {}});
        return;
      }
    }
    // Data of a server whose accept we have not seen yet lands here too; it is resent.
    ++stats_.dropped;
    return;
  }

  Peer* server = FindPeer(kServerClientId);
  if (!server) return;
  if (kind == PacketKind::Data) {
    HandleData(*server, datagram, now);
    return;
  }
  if (kind == PacketKind::Disconnect) {
    DisconnectNotice notice;
    if (DecodePacket(datagram, notice) && notice.token == server->session->Token()) {
      Log::Info("{}: the server closed the connection ({})", Describe(), ToString(notice.reason));
      DropPeer(kServerClientId, notice.reason, false);
      return;
    }
  }
  // The server answers each repeated request with another accept. With requests at 0 and 0.25 s
  // and a round trip of 0.3 s, the second accept arrives at 0.55 s, after the connection is up,
  // and must not count as garbage.
  if (kind == PacketKind::ConnectAccept) {
    ConnectAccept accept;
    if (DecodePacket(datagram, accept) && accept.nonce == nonce_) return;  // a repeat
  }
  ++stats_.dropped;
  CountGarbage(*server, now);
}

// The peer may be destroyed on return, through CountGarbage or DropPeer, so callers must not touch
// it afterwards.
void DatagramTransport::HandleData(Peer& peer, std::span<const std::uint8_t> datagram, double now) {
  switch (peer.session->OnDatagram(datagram, now)) {
    case PeerSession::Input::Accepted: {
      Channel channel = Channel::ReliableOrdered;
      std::vector<std::uint8_t> payload;
      // One datagram may yield no message or several, so the session is emptied before returning.
      while (peer.session->PopMessage(channel, payload)) {
        events_.push_back(
            TransportEvent{TransportEventType::Data, peer.id, channel, std::move(payload)});
      }
      return;
    }
    case PeerSession::Input::Dropped:
      ++stats_.dropped;
      CountGarbage(peer, now);
      return;
    case PeerSession::Input::Broken:
      ++stats_.dropped;
      Log::Error("{}: peer {} sent a corrupt reliable stream; disconnecting it", Describe(),
                 peer.id);
      DropPeer(peer.id, DisconnectReason::Garbage, true);
      return;
  }
}

// Called from both Flush and Pump; lastRequest_ keeps the requests connectRetry apart however
// often that happens.
void DatagramTransport::ServiceConnecting(double now) {
  if (!connectStarted_) {
    connectStarted_ = now;
    // Backdated by one interval so that the first request goes out at once. With the defaults,
    // requests go out at 0, 0.25, 0.5 s and so on, at most 20 of them before the attempt ends at 5
    // s.
    lastRequest_ = now - config_.connectRetry;
  }
  if (now - *connectStarted_ >= config_.connectTimeout) {
    Log::Info("{}: no answer from the server, giving up", Describe());
    CloseLink();
    events_.push_back(TransportEvent{TransportEventType::Disconnected, kServerClientId,
                                     Channel::ReliableOrdered, {}});
    return;
  }
  if (now - lastRequest_ >= config_.connectRetry) {
    lastRequest_ = now;
    SendRaw(serverAddress_, EncodePacket(ConnectRequest{kProtocolVersion, nonce_}));
  }
}

void DatagramTransport::CountGarbage(Peer& peer, double now) {
  // Drains one per second since the last bad datagram, not below zero, then adds this one: a count
  // of 5 becomes 3 after three seconds. With a limit of 20, the 21st in an instant burst drops the
  // peer.
  peer.garbage = std::max(0.0, peer.garbage - (now - peer.garbageAt)) + 1.0;
  peer.garbageAt = now;
  if (peer.garbage > config_.garbageLimit) {
    Log::Error("{}: peer {} keeps sending malformed data; disconnecting it", Describe(), peer.id);
    DropPeer(peer.id, DisconnectReason::Garbage, true);
  }
}

void DatagramTransport::DropPeer(ClientId id, DisconnectReason reason, bool notify) {
  Peer* peer = FindPeer(id);
  if (!peer) return;
  // The notice needs the session's token and the address, so it is sent before the entry is
  // erased. The address mapping also goes first, as it is read through the same pointer.
  if (notify) SendNotice(*peer, reason);
  byAddress_.erase(peer->address);
  peers_.erase(id);
  events_.push_back(
      TransportEvent{TransportEventType::Disconnected, id, Channel::ReliableOrdered, {}});
  if (mode_ == Mode::Client) CloseLink();
}

// An unknown id is ignored. For a known one the local side also gets a Disconnected event through
// Poll.
void DatagramTransport::DisconnectPeer(ClientId peer) {
  if (FindPeer(peer)) DropPeer(peer, DisconnectReason::Kicked, true);
}

// The pointer stays valid while other peers are added or removed, as std::map does not move its
// entries, but not once this peer is dropped.
DatagramTransport::Peer* DatagramTransport::FindPeer(ClientId id) {
  auto it = peers_.find(id);
  return it == peers_.end() ? nullptr : &it->second;
}

DatagramTransport::Peer* DatagramTransport::FindPeerByAddress(LinkAddress address) {
  auto it = byAddress_.find(address);
  return it == byAddress_.end() ? nullptr : FindPeer(it->second);
}

}  // namespace eng
