#pragma once
// The datagram link of a relay room: a UDP socket to roomd's relay speaking the relay's
// authenticated, encrypted format (RelayProtocol.h). The room's own transport protocol
// (handshake, reliable and unreliable channels) runs over it unchanged:
//
//   auto transport = eng::services::MakeRelayTransport(allocation.serverData, isHost);
//
// Addresses are relay connection indexes: the host is 0, clients 1..N. A client can only
// ever reach the host; the relay refuses anything else.
#include <memory>
#include <string>

#include "engine/net/transport/DatagramLink.h"
#include "engine/net/transport/DatagramTransport.h"
#include "engine/services/OnlineServices.h"
#include "engine/services/RelayProtocol.h"

namespace eng::services {

class RelayLink final : public DatagramLink {
 public:
  RelayLink(RelayServerData data, bool isHost);
  ~RelayLink() override;

  bool OpenServer() override;
  bool OpenClient(LinkAddress& server) override;
  void Close() override;
  void SendTo(LinkAddress to, std::span<const std::uint8_t> datagram, double now) override;
  bool Receive(double now, LinkAddress& from, std::vector<std::uint8_t>& datagram) override;
  std::size_t MaxDatagram() const override { return relay::kMaxPayload; }
  std::string Describe() const override;

  // Opening without waiting on the caller's thread: BeginOpen sends the first bind and
  // returns; PollOpen (once a frame) resends it, reads the relay's answer and says how far it
  // got. Once Open, OpenServer/OpenClient return at once with the link as it is.
  enum class OpenProgress { Pending, Open, Failed };
  bool BeginOpen();
  OpenProgress PollOpen();

  // The relay told this client that the allocation ended (its host went away); the transport
  // reads it as ServerGone and ends the connection at once.
  bool AllocationClosed() const { return closed_; }
  bool ServerGone() const override { return !isHost_ && closed_; }
  void WaitForDatagram(double seconds) override;
  std::uint64_t Dropped() const { return dropped_; }

  // What one datagram the relay sealed for this connection (already opened and checked) holds
  // for the transport: true with its sender and bytes for a Data datagram; otherwise false,
  // `closed` set by the notice that the allocation ended and `malformed` for a short one.
  static bool Unpack(bool isHost, const relay::Header& h, std::vector<std::uint8_t>& plain, LinkAddress& from,
                     std::vector<std::uint8_t>& datagram, bool& closed, bool& malformed);

 private:
  friend bool ReleaseRelayAllocation(const RelayServerData& hostData);
  bool Open();
  bool OpenSocket();
  void SendKind(relay::Kind kind, std::span<const std::uint8_t> plain);
  bool ReadOne(relay::Header& h, std::vector<std::uint8_t>& plain);

  RelayServerData data_;
  bool isHost_;
  int fd_ = -1;
  bool bound_ = false;
  bool closed_ = false;
  std::uint64_t sendSeq_ = 0;
  relay::ReplayWindow window_;
  double lastBind_ = -1e9;
  double openStarted_ = 0, openLastTry_ = -1e9;
  bool opening_ = false;
  std::uint64_t dropped_ = 0;
};

// A transport over the relay for a host (isHost) or a client of one allocation.
std::unique_ptr<DatagramTransport> MakeRelayTransport(const RelayServerData& data, bool isHost,
                                                      DatagramTransportConfig config = {});

// Ends a host's allocation at once (one sealed close to the relay), for an allocation given
// up before any link opened on it; otherwise the relay keeps it until its host has been
// silent for the idle time-out. Nothing is waited for; false when nothing could be sent.
bool ReleaseRelayAllocation(const RelayServerData& hostData);

}  // namespace eng::services
