#pragma once
// The relay's datagram format, shared by roomd and the game's relay transport.
//
// Every datagram between a peer and the relay is
//   header (16 bytes, sent in the clear and authenticated):
//     version u8 | kind u8 | allocation u32 | connection u16 | sequence u64   (little-endian)
//   body: ChaCha20-Poly1305 (IETF) ciphertext of the plaintext below, with the header as
//         associated data, under the connection's own key (handed out by the lobby service
//         over its authenticated HTTP API, never sent over UDP and never logged).
// The nonce is the direction (0 peer->relay, 1 relay->peer), three zero bytes and the
// sequence, so one key never meets one nonce twice. Sequences only grow; the receiver keeps a
// replay window of the last 1024 sequences and drops anything seen or older than the window
// (wide, because a burst of datagrams, a big message cut into units, may arrive in any order
// on a path that reorders: a narrow window drops the burst's first ones every time).
//
// Connection 0 is the allocation's host; clients are 1..N. Plaintext by kind:
//   Bind  (peer->relay): empty. Tells the relay where the peer is; answered by BindAck.
//   Data  host->relay: to u16 | payload;   relay->host: from u16 | payload
//         client->relay: payload (always to the host);   relay->client: payload
//   Event (relay->host): what u8 (1 joined, 2 left) | connection u16
//   Close (peer->relay): empty. The host's Close ends the allocation; a client's, its seat.
//   BindAck (relay->peer): empty.   Closed (relay->client): empty (the allocation ended).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace eng::relay {

inline constexpr std::uint8_t kVersion = 1;
inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::size_t kTagSize = 16;
inline constexpr std::size_t kKeySize = 32;
inline constexpr std::size_t kMaxDatagram = 1400;
inline constexpr std::size_t kMaxPayload = kMaxDatagram - kHeaderSize - kTagSize - 2;
inline constexpr std::uint16_t kHostConnection = 0;

enum class Kind : std::uint8_t { Bind = 1, BindAck = 2, Data = 3, Event = 4, Close = 5, Closed = 6 };
enum class Direction : std::uint8_t { ToRelay = 0, FromRelay = 1 };
enum class EventWhat : std::uint8_t { Joined = 1, Left = 2 };

using Key = std::array<unsigned char, kKeySize>;

struct Header {
  std::uint8_t version = kVersion;
  Kind kind = Kind::Data;
  std::uint32_t allocation = 0;
  std::uint16_t connection = 0;
  std::uint64_t sequence = 0;
};

// Seals `plaintext` into a datagram; false when it is too large.
bool Seal(const Header& h, Direction dir, const Key& key, std::span<const std::uint8_t> plaintext,
          std::vector<std::uint8_t>& out);
// Reads the header alone (to find the key); false when the datagram is malformed.
bool PeekHeader(std::span<const std::uint8_t> datagram, Header& h);
// Authenticates and decrypts; false for anything forged, damaged or of another version.
bool Open(std::span<const std::uint8_t> datagram, Direction dir, const Key& key, Header& h,
          std::vector<std::uint8_t>& plaintext);

// Sliding replay window over sequence numbers.
class ReplayWindow {
 public:
  static constexpr std::uint64_t kSize = 1024;
  // True (and remembered) when `seq` is new and not older than the window.
  bool Accept(std::uint64_t seq);
  std::uint64_t Highest() const { return highest_; }

 private:
  bool Seen(std::uint64_t seq) const { return (bits_[(seq % kSize) / 64] >> (seq % 64)) & 1u; }
  void Mark(std::uint64_t seq, bool on);
  std::uint64_t highest_ = 0;
  std::array<std::uint64_t, kSize / 64> bits_{};  // sequence s seen: bit s % kSize (within the window)
  bool any_ = false;
};

// Socket buffers of a relay socket (the relay's own, and each peer's to it): 4 MiB each way,
// so the bursts of a room (a big message cut into units, a frame that came late under load)
// wait in the socket instead of being dropped by the system. The system may grant less
// (net.core.rmem_max / wmem_max): returns the receive buffer it granted, in bytes.
inline constexpr int kSocketBuffer = 4 * 1024 * 1024;
int SizeSocketBuffers(int fd);

// Makes libsodium ready (safe to call many times); false when it cannot start.
bool InitCrypto();
Key RandomKey();

}  // namespace eng::relay
