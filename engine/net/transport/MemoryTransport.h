#pragma once
// Our protocol over a MemoryNetwork: what tests use in place of UDP. The server binds
// `port`; a client takes an ephemeral port and connects to `port`. The network must outlive
// the transport.
#include <cstdint>

#include "engine/net/transport/DatagramTransport.h"
#include "engine/net/transport/MemoryNetwork.h"

namespace eng {

struct MemoryTransportConfig {
  LinkAddress port = 27015;
  DatagramTransportConfig transport;  // a zero seed is replaced by one from the network
};

class MemoryTransport : public DatagramTransport {
 public:
  explicit MemoryTransport(MemoryNetwork& network, const MemoryTransportConfig& config = {});

  // The port this end is bound to while started (0 when stopped).
  LinkAddress LocalPort() const;
};

}  // namespace eng
