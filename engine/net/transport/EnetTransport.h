#pragma once
// The UDP transport for real play, on ENet. ENet channel 0 is ReliableOrdered, channel 1
// UnreliableSequenced; ENet does the acks, resends, fragmentation and packs a flush's
// messages into as few datagrams as its MTU allows.
//
// The server admits a peer that asks with our protocol version while it has room, gives it
// the next client id and sends, as the first message on channel 0, a hello (u32 magic,
// u8 version, packed client id); the client reports Connected once the hello is in. A peer
// that is refused (full, wrong version) or cannot be reached gets a Disconnected event.
// ENet peer pointers never leave this class: peers are named by client id only.
//
// Noise and replayed connects. Every Poll drains the socket until it is empty (bounded by
// intakeBudget seconds of work, not by a count; ENet alone stops after a few hundred
// datagrams), and WaitForInput keeps draining while the program waits for its next frame, so
// the socket does not fill up between frames. Before ENet takes a connect request, the server
// checks it: a request whose connection id another address already used (one datagram
// replayed from many sockets) is dropped, as is any while maxPending connections are half
// open (asked for, not yet confirmed by the client) or maxPendingPerAddress from the same
// address, and any from an address that already has maxPeersPerAddress connections (the
// loopback address excepted: the offline room listens on it alone, so every peer there is
// this machine's own). A half-open connection that is not confirmed within pendingTimeout is
// forgotten. So neither noise nor replays keep an honest player out or drop one.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/Transport.h"

namespace eng {

struct EnetTransportConfig {
  std::string address = "127.0.0.1";  // server: where to listen; client: the server
  std::uint16_t port = 27015;         // server: 0 takes any free port (see BoundPort)
  std::size_t maxClients = 64;
  std::size_t maxMessageSize = 256 * 1024;
  double connectTimeout = 5.0;  // client: give up connecting after this long
  // A peer not heard from for this long is dropped (ENet's own reliable-data timeout backs off
  // and may take longer): a host that dies (killed, off the network) is noticed by its
  // clients within about this long. A quiet peer is pinged four times a second.
  double timeout = 4.0;
  double garbageLimit = 20.0;   // bad messages in a burst before a peer is dropped
  // Server: half-open connections (see the top of the file).
  std::size_t maxPending = 16;
  std::size_t maxPendingPerAddress = 4;
  double pendingTimeout = 2.0;
  std::size_t maxPeersPerAddress = 16;  // not for the loopback address...
  bool capLoopback = false;             // ...unless this is set
  // Seconds of intake work one Poll may do before it leaves the rest for the next frame.
  double intakeBudget = 0.008;
  // The socket's receive buffer asked for (the system may give less: Linux caps it at
  // net.core.rmem_max, often 208 KiB).
  int receiveBuffer = 4 << 20;
};

class EnetTransport : public Transport {
 public:
  static constexpr std::size_t kDatagramPayload = 1200;

  explicit EnetTransport(const EnetTransportConfig& config = {});
  ~EnetTransport() override;
  EnetTransport(const EnetTransport&) = delete;
  EnetTransport& operator=(const EnetTransport&) = delete;

  bool StartServer() override;
  bool StartClient() override;
  void Shutdown() override;
  bool Send(ClientId to, Channel channel, std::span<const std::uint8_t> message) override;
  void DisconnectPeer(ClientId peer) override;
  bool Poll(double realTime, TransportEvent& out) override;
  void Flush(double realTime) override;
  void WaitForInput(double realTime, double seconds) override;
  std::size_t MaxMessageSize(Channel channel) const override;
  std::size_t DatagramPayload() const override { return kDatagramPayload; }
  Stats GetStats() const override;
  std::string Describe() const override;

  // The UDP port the server listens on (useful after binding port 0); 0 when not serving.
  std::uint16_t BoundPort() const;
  // On a connected client, the id the server gave it (kServerClientId otherwise).
  ClientId AssignedClientId() const;
  bool IsConnected() const;
  std::vector<ClientId> Peers() const;
  // Server: connection requests dropped before ENet saw them, and half-open connections
  // forgotten for want of a confirmation.
  struct Admission {
    std::uint64_t replayed = 0, tooManyPending = 0, tooManyFromAddress = 0, expired = 0;
  };
  Admission AdmissionStats() const;
  // Server: connections asked for and not yet confirmed (half open).
  std::size_t PendingConnections() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace eng
