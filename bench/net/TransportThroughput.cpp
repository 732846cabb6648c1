// Reliable channel throughput over the in-memory network: one server sends batches of
// reliable messages to one client until all have arrived, stepping both ends at 60 Hz of
// simulated time. Reports messages and payload bytes per second of CPU, and the bytes put
// on the wire (both directions: data, acks, resends, keep-alives) per payload byte.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/Log.h"
#include "engine/net/transport/MemoryTransport.h"

namespace eng {
namespace {

void BM_ReliableThroughput(benchmark::State& state) {
  Log::SetEcho(false);
  const auto messageSize = static_cast<std::size_t>(state.range(0));
  const double loss = static_cast<double>(state.range(1)) / 100.0;
  MemoryNetworkConfig netConfig;
  netConfig.latency = 0.03;
  netConfig.jitter = loss > 0 ? 0.02 : 0.0;
  netConfig.loss = loss;
  netConfig.seed = 11;
  MemoryNetwork network(netConfig);
  MemoryTransport server(network), client(network);
  server.StartServer();
  client.StartClient();

  double now = 0.0;
  std::size_t received = 0;
  TransportEvent event;
  auto step = [&] {
    now += 1.0 / 60.0;
    while (server.Poll(now, event)) {}
    while (client.Poll(now, event)) received += event.type == TransportEventType::Data;
    server.Flush(now);
    client.Flush(now);
  };
  while (!client.IsConnected()) step();

  // About 64 KiB per batch, at least one message.
  const std::size_t perBatch = std::max<std::size_t>(1, 65536 / messageSize);
  const std::vector<std::uint8_t> message(messageSize, 0x5A);
  const auto wireBefore = server.GetStats().bytesSent + client.GetStats().bytesSent;
  std::size_t messages = 0;
  for (auto _ : state) {
    received = 0;
    for (std::size_t i = 0; i < perBatch; ++i) server.Send(1, Channel::ReliableOrdered, message);
    while (received < perBatch) step();
    messages += perBatch;
  }
  const auto wire = server.GetStats().bytesSent + client.GetStats().bytesSent - wireBefore;
  state.SetItemsProcessed(static_cast<std::int64_t>(messages));
  state.SetBytesProcessed(static_cast<std::int64_t>(messages * messageSize));
  state.counters["wire_per_payload_byte"] =
      static_cast<double>(wire) / static_cast<double>(messages * messageSize);
}
BENCHMARK(BM_ReliableThroughput)
    ->ArgNames({"bytes", "loss%"})
    ->ArgsProduct({{16, 64, 512, 4096, 65536}, {0, 10}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace eng
