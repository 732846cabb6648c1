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
  double timeout = 10.0;        // reliable data unacked this long drops a peer
  double garbageLimit = 20.0;   // bad messages in a burst before a peer is dropped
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

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace eng
