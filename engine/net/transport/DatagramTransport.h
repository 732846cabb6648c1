#pragma once
// The Transport of our own protocol over any DatagramLink: connection handshake, sessions
// with a reliable ordered and an unreliable sequenced channel, keep-alives, timeouts and the
// handling of hostile input. The in-memory transport and the relay transport are this class
// with their own link.
//
// Handshake: the client repeats ConnectRequest (with a fresh random nonce) until the server
// answers ConnectAccept (the nonce, a session token and the client id: 1, 2, ... in the
// order clients arrive) or ConnectRefuse (full, wrong version), or until the connect
// timeout. Data datagrams carry the session token; a datagram from an unknown address or
// with the wrong token is dropped. A Disconnect notice (sent a few times, it is unreliable)
// ends a session at once; otherwise silence ends it after the timeout, so a host that dies is
// noticed by its clients within about the timeout, and at once when the link hears that the
// way to the server is gone (DatagramLink::ServerGone: the relay's notice that the room's
// allocation ended). Each Poll drains the link until it is empty, bounded by intakeBudget
// seconds of work, and WaitForInput drains it while the program waits for its next frame.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/net/Transport.h"
#include "engine/net/transport/DatagramLink.h"
#include "engine/net/transport/Packets.h"
#include "engine/net/transport/PeerSession.h"

namespace eng {

struct DatagramTransportConfig {
  std::size_t maxClients = 64;     // server: further clients are refused as "full"
  std::size_t maxMessageSize = 256 * 1024;
  double connectTimeout = 5.0;     // client: give up connecting after this long
  double connectRetry = 0.25;      // client: repeat the request this often
  double timeout = 4.0;            // silence (or reliable data unacked) this long drops a peer
  double keepAlive = 0.5;
  double intakeBudget = 0.008;     // seconds of intake work per Poll
  // Malformed datagrams a peer may send in a burst before it is dropped; the count drains
  // by one per second, so a rare bad datagram never adds up.
  double garbageLimit = 20.0;
  std::uint64_t seed = 0;          // nonces and tokens; 0 draws from the system's entropy
};

class DatagramTransport : public Transport {
 public:
  DatagramTransport(std::unique_ptr<DatagramLink> link, const DatagramTransportConfig& config);
  ~DatagramTransport() override;

  bool StartServer() override;
  bool StartClient() override;
  void Shutdown() override;
  bool Send(ClientId to, Channel channel, std::span<const std::uint8_t> message) override;
  void DisconnectPeer(ClientId peer) override;
  bool Poll(double realTime, TransportEvent& out) override;
  void Flush(double realTime) override;
  void WaitForInput(double realTime, double seconds) override;
  std::size_t MaxMessageSize(Channel channel) const override;
  std::size_t DatagramPayload() const override;
  Stats GetStats() const override { return stats_; }
  std::string Describe() const override;

  // On a connected client, the id the server gave it (kServerClientId otherwise).
  ClientId AssignedClientId() const { return assignedId_; }
  bool IsServer() const { return mode_ == Mode::Server; }
  bool IsConnected() const { return mode_ == Mode::Client; }
  // Server: the connected clients; client: {kServerClientId} once connected.
  std::vector<ClientId> Peers() const;
  // Server: the link address a connected client came from (for the relay, its connection).
  std::optional<LinkAddress> PeerAddress(ClientId peer) const;
  // Round-trip estimate of a peer's reliable channel, once measured.
  std::optional<double> RoundTrip(ClientId peer) const;
  DatagramLink& Link() { return *link_; }
  const DatagramLink& Link() const { return *link_; }

 private:
  enum class Mode { Idle, Server, Connecting, Client };
  struct Peer {
    ClientId id = 0;
    LinkAddress address = 0;
    std::uint64_t nonce = 0;  // of the request that opened it (repeated requests re-accept)
    std::unique_ptr<PeerSession> session;
    double garbage = 0.0;
    double garbageAt = 0.0;
  };

  void Pump(double now);
  void HandleServer(LinkAddress from, std::span<const std::uint8_t> datagram, double now);
  void HandleClient(LinkAddress from, std::span<const std::uint8_t> datagram, double now);
  void HandleConnectRequest(LinkAddress from, std::span<const std::uint8_t> datagram, double now);
  void HandleData(Peer& peer, std::span<const std::uint8_t> datagram, double now);
  void ServiceConnecting(double now);
  void CountGarbage(Peer& peer, double now);
  // Ends a session: optional notice to the peer, a Disconnected event, and on a client the
  // end of the connection.
  void DropPeer(ClientId id, DisconnectReason reason, bool notify);
  Peer* FindPeer(ClientId id);
  Peer* FindPeerByAddress(LinkAddress address);
  void SendRaw(LinkAddress to, std::span<const std::uint8_t> datagram);
  void SendNotice(const Peer& peer, DisconnectReason reason);
  SessionConfig MakeSessionConfig() const;
  std::uint64_t Random();
  void CloseLink();

  std::unique_ptr<DatagramLink> link_;
  DatagramTransportConfig config_;
  Mode mode_ = Mode::Idle;
  double now_ = 0.0;
  std::uint64_t rng_;

  std::map<ClientId, Peer> peers_;
  std::unordered_map<LinkAddress, ClientId> byAddress_;
  ClientId nextClientId_ = 1;
  std::deque<TransportEvent> events_;
  Stats stats_;

  // Client side.
  LinkAddress serverAddress_ = 0;
  std::uint64_t nonce_ = 0;
  std::optional<double> connectStarted_;
  double lastRequest_ = 0.0;
  ClientId assignedId_ = kServerClientId;
};

}  // namespace eng
