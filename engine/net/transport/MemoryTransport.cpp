/*
 * Plugs a MemoryNetwork in beneath DatagramTransport as its link. The link holds at most one port
 * at a time, and a local port of zero means closed. Opening closes first, so a port held from
 * before is released. The server takes the configured port, while a client takes an ephemeral one
 * and reports the configured port as its server.
 */
#include "engine/net/transport/MemoryTransport.h"

#include <fmt/format.h>

#include "engine/core/Log.h"

namespace eng {

namespace {

class MemoryLink : public DatagramLink {
 public:
  MemoryLink(MemoryNetwork& network, LinkAddress serverPort)
      : network_(network), serverPort_(serverPort) {}
  ~MemoryLink() override { Close(); }

  bool OpenServer() override {
    Close();
    if (!network_.Bind(serverPort_)) {
      Log::Error("memory network: port {} is already in use", serverPort_);
      return false;
    }
    local_ = serverPort_;
    return true;
  }
  bool OpenClient(LinkAddress& server) override {
    Close();
    local_ = network_.BindEphemeral();
    server = serverPort_;
    return true;
  }
  void Close() override {
    if (local_ != 0) network_.Unbind(local_);
    // With local_ at zero, sends do nothing, receives return false and a repeated Close has no
    // effect.
    local_ = 0;
  }
  void SendTo(LinkAddress to, std::span<const std::uint8_t> datagram, double now) override {
    if (local_ != 0) network_.Send(local_, to, datagram, now);
  }
  bool Receive(double now, LinkAddress& from, std::vector<std::uint8_t>& datagram) override {
    return local_ != 0 && network_.Receive(local_, now, from, datagram);
  }
  std::size_t MaxDatagram() const override { return network_.Config().maxDatagram; }
  std::string Describe() const override {
    // Only a server's own port equals serverPort_, so this comparison tells the two roles apart.
    if (local_ == serverPort_) return fmt::format("memory transport on port {}", local_);
    if (local_ != 0) return fmt::format("memory transport {} to port {}", local_, serverPort_);
    return fmt::format("memory transport for port {}", serverPort_);
  }
  LinkAddress Local() const { return local_; }

 private:
  MemoryNetwork& network_;
  LinkAddress serverPort_;
  LinkAddress local_ = 0;
};

DatagramTransportConfig Seeded(MemoryNetwork& network, DatagramTransportConfig config) {
  // NextSeed sets the lowest bit, so the replacement is never zero. It also advances the network's
  // generator, so the order in which transports are built affects the run.
  if (config.seed == 0) config.seed = network.NextSeed();
  return config;
}

}  // namespace

MemoryTransport::MemoryTransport(MemoryNetwork& network, const MemoryTransportConfig& config)
    : DatagramTransport(std::make_unique<MemoryLink>(network, config.port),
                        Seeded(network, config.transport)) {}

LinkAddress MemoryTransport::LocalPort() const {
  // The cast holds because the constructor gives the base a MemoryLink and no other link type.
  return static_cast<const MemoryLink&>(Link()).Local();
}

}  // namespace eng
