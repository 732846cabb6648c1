// The relay: datagrams forwarded per second on one core (authenticate, decrypt, re-seal),
// and the round trip it adds on loopback through real sockets.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "apps/roomd/RelayServer.h"
#include "apps/roomd/RelayService.h"
#include "engine/services/RelayLink.h"

using namespace roomd;
using namespace eng::relay;

namespace {

// Source of random bytes handed to both RelayService instances below, taken from libsodium.
void Random(unsigned char* p, std::size_t n) { randombytes_buf(p, n); }

// Builds a Data datagram as the holder of grant g would send it: the grant's allocation and
// connection go in the header and its key seals the payload. The caller chooses seq and must not
// repeat one for the same grant.
std::vector<std::uint8_t> Seal16(const RelayGrant& g, std::uint64_t seq, std::span<const std::uint8_t> plain) {
  Header h;
  h.kind = Kind::Data;
  h.allocation = g.allocationId;
  h.connection = g.connection;
  h.sequence = seq;
  std::vector<std::uint8_t> d;
  Seal(h, Direction::ToRelay, g.key, plain, d);
  return d;
}

void BM_RelayForwardOneCore(benchmark::State& state) {
  InitCrypto();
  RelayService relay(10, 30, Random);
  RelayGrant host, client;
  std::string code;
  relay.Allocate("h", 4, 0, host);
  relay.JoinCode("h", host.allocationId, code);
  relay.Join("c", code, 0, client);
  std::vector<Outgoing> out;
  // Made-up endpoints: this benchmark calls the service directly and opens no socket.
  const Endpoint hostEp{1, 1}, clientEp{1, 2};
  // Each side presents itself with one empty datagram, sequence 1, before timing starts, so the
  // client's payload datagrams begin at sequence 2.
  relay.Handle(hostEp, Seal16(host, 1, {}), 0, out);
  relay.Handle(clientEp, Seal16(client, 1, {}), 0, out);
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint8_t> payload(size, 0x5a);
  // Pre-sealed datagrams (sealing is the sender's cost, not the relay's).
  std::vector<std::vector<std::uint8_t>> datagrams;
  for (std::uint64_t i = 0; i < 4096; ++i) datagrams.push_back(Seal16(client, 2 + i, payload));
  std::size_t i = 0;
  // First sequence not yet used: the batch above took 2 to 4097, so this is 4098.
  std::uint64_t seqBase = 2 + 4096;
  for (auto _ : state) {
    // Once all 4096 datagrams are spent they are sealed again under new sequences, 4098 to 8193
    // the first time, so none reaches the relay twice. The timer is stopped meanwhile, because
    // sealing is not what is measured.
    if (i == datagrams.size()) {
      state.PauseTiming();
      for (std::uint64_t k = 0; k < datagrams.size(); ++k) datagrams[k] = Seal16(client, seqBase + k, payload);
      seqBase += datagrams.size();
      i = 0;
      state.ResumeTiming();
    }
    out.clear();
    relay.Handle(clientEp, datagrams[i++], 0, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
  // Counts payload bytes only, without the header or what sealing adds.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}
BENCHMARK(BM_RelayForwardOneCore)->Arg(64)->Arg(512)->Arg(1200);

// Round trip client -> relay -> host -> relay -> client over loopback sockets, measured by
// the wall clock around each exchange.
void BM_RelayLoopbackRoundTrip(benchmark::State& state) {
  InitCrypto();
  std::mutex lock;
  RelayService relay(10, 30, Random);
  RelayServer server(relay, lock);
  std::string err;
  if (!server.Start("127.0.0.1", 0, err)) {
    state.SkipWithError(err.c_str());
    return;
  }
  RelayGrant h, c;
  std::string code;
  {
    // The server is already running and shares this mutex, so direct calls on the service are made
    // under it.
    std::lock_guard g(lock);
    relay.Allocate("h", 2, 0, h);
    relay.JoinCode("h", h.allocationId, code);
    relay.Join("c", code, 0, c);
  }
  auto data = [&](const RelayGrant& g) {
    eng::services::RelayServerData d;
    d.host = "127.0.0.1";
    d.port = server.Port();
    d.allocationId = g.allocationId;
    d.connection = g.connection;
    d.key = g.key;
    return d;
  };
  eng::services::RelayLink hostLink(data(h), true), clientLink(data(c), false);
  eng::LinkAddress serverAddr = 0;
  if (!hostLink.OpenServer() || !clientLink.OpenClient(serverAddr)) {
    state.SkipWithError("relay links did not open");
    return;
  }
  const std::vector<std::uint8_t> ping(32, 1);
  std::vector<std::uint8_t> got;
  eng::LinkAddress from = 0;
  for (auto _ : state) {
    clientLink.SendTo(0, ping, 0);
    while (!hostLink.Receive(0, from, got)) std::this_thread::yield();
    hostLink.SendTo(from, got, 0);
    while (!clientLink.Receive(0, from, got)) std::this_thread::yield();
  }
  state.SetItemsProcessed(state.iterations());
}
// Real time, because much of each trip is spent on the server's side and not in this thread's
// processor time.
BENCHMARK(BM_RelayLoopbackRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
