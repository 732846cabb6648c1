/*
 * Supplies the transports rooms run on: ENet for a local host and a relay link for online rooms.
 * Both kinds of opening sit behind PendingTransport, which the caller polls until Ready and then
 * empties with Take. RelayConnectionOf maps a connected peer back to its relay connection.
 */
#include "game/Online/RoomTransports.h"

#include "engine/net/transport/DatagramTransport.h"
#include "engine/net/transport/EnetTransport.h"
#include "engine/services/RelayLink.h"

namespace game {
namespace {

class ReadyNow final : public PendingTransport {
 public:
  // transport_ is declared before failed_, so it is already set when failed_ tests it; `t` has
  // been moved from by then. Storing the result keeps Poll at Ready after Take has emptied
  // transport_.
  explicit ReadyNow(std::unique_ptr<eng::Transport> t) : transport_(std::move(t)), failed_(!transport_) {}
  State Poll() override { return failed_ ? State::Failed : State::Ready; }
  std::unique_ptr<eng::Transport> Take() override { return std::move(transport_); }

 private:
  std::unique_ptr<eng::Transport> transport_;
  bool failed_;
};

// A relay link being opened: its bind goes out at once, the relay's answer is read a poll at
// a time.
class OpeningRelay final : public PendingTransport {
 public:
  OpeningRelay(const eng::services::RelayServerData& data, bool isHost)
      : link_(std::make_unique<eng::services::RelayLink>(data, isHost)) {
    if (!link_->BeginOpen()) failed_ = true;
  }
  State Poll() override {
    if (failed_ || !link_) return State::Failed;
    switch (link_->PollOpen()) {
      case eng::services::RelayLink::OpenProgress::Open: return State::Ready;
      case eng::services::RelayLink::OpenProgress::Pending: return State::Pending;
      case eng::services::RelayLink::OpenProgress::Failed: break;
    }
    // Makes the failure final: later polls return Failed without asking the link again, and Take
    // gives null.
    failed_ = true;
    return State::Failed;
  }
  std::unique_ptr<eng::Transport> Take() override {
    if (failed_ || !link_) return nullptr;
    // The link moves into the transport, so this object is spent: a second Take returns null and
    // Poll reports Failed.
    return std::make_unique<eng::DatagramTransport>(std::move(link_), eng::DatagramTransportConfig{});
  }

 private:
  std::unique_ptr<eng::services::RelayLink> link_;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<PendingTransport> ReadyTransport(std::unique_ptr<eng::Transport> transport) {
  return std::make_unique<ReadyNow>(std::move(transport));
}

std::optional<std::uint16_t> RoomTransports::RelayConnectionOf(const eng::Transport& transport, eng::ClientId peer) const {
  // The relay's transports are datagram transports whose link addresses are connections.
  const auto* datagrams = dynamic_cast<const eng::DatagramTransport*>(&transport);
  if (!datagrams) return std::nullopt;
  const auto address = datagrams->PeerAddress(peer);
  // Checked before narrowing to 16 bits, which would otherwise wrap: 0x10005 would pass for
  // connection 5. Zero counts as no connection.
  if (!address || *address == 0 || *address > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(*address);
}

std::unique_ptr<eng::Transport> RealRoomTransports::LocalHost(const std::string& address, std::uint16_t port) {
  eng::EnetTransportConfig config;
  config.address = address;
  config.port = port;
  return std::make_unique<eng::EnetTransport>(config);
}

std::unique_ptr<eng::Transport> RealRoomTransports::Relay(const eng::services::RelayServerData& data, bool isHost) {
  return eng::services::MakeRelayTransport(data, isHost);
}

// Replaces the default, which wraps Relay() as ready at once; here the bind is sent during
// construction and the caller's polls read the answer.
std::unique_ptr<PendingTransport> RealRoomTransports::OpenRelay(const eng::services::RelayServerData& data,
                                                                bool isHost) {
  return std::make_unique<OpeningRelay>(data, isHost);
}

void RealRoomTransports::ReleaseRelay(const eng::services::RelayServerData& hostData) {
  eng::services::ReleaseRelayAllocation(hostData);
}

}  // namespace game
