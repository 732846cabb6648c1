/*
 * Builds and reads the relay's encrypted datagrams and filters repeated ones. Seal writes the
 * header and then encrypts the body against it. On arrival, PeekHeader checks the shape and yields
 * the ids needed to find the key, and Open then authenticates and decrypts. ReplayWindow is
 * separate state that Open does not consult, so a receiver has to pass the sequence to Accept
 * itself, after Open succeeds, or an unauthenticated header could move the window.
 */
#include "engine/services/RelayProtocol.h"

#include <sys/socket.h>

#include <sodium.h>

#include <cstring>

namespace eng::relay {
namespace {

void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Get32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  return v;
}
std::uint64_t Get64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return v;
}

// Both directions share one key, so the direction byte is what keeps sequence 5 to the relay and
// sequence 5 from it on different nonces. A sender must not reuse a sequence under the same key
// and direction: a repeated nonce breaks the cipher's guarantees.
void Nonce(Direction dir, std::uint64_t seq, unsigned char out[crypto_aead_chacha20poly1305_IETF_NPUBBYTES]) {
  std::memset(out, 0, crypto_aead_chacha20poly1305_IETF_NPUBBYTES);
  out[0] = static_cast<unsigned char>(dir);
  Put64(out + 4, seq);
}

// Checked before the byte is cast to Kind; the range has to follow the enum when a kind is added.
bool KnownKind(std::uint8_t k) { return k >= 1 && k <= 6; }

}  // namespace

// sodium_init gives 1 when it has already run, so only a negative result is a failure.
bool InitCrypto() { return sodium_init() >= 0; }

Key RandomKey() {
  Key k;
  randombytes_buf(k.data(), k.size());
  return k;
}

// The plaintext limit is 1400 - 16 - 16 = 1368 bytes. `plaintext` must not point into `out`, which
// is resized before the plaintext is read.
bool Seal(const Header& h, Direction dir, const Key& key, std::span<const std::uint8_t> plaintext,
          std::vector<std::uint8_t>& out) {
  if (kHeaderSize + plaintext.size() + kTagSize > kMaxDatagram) return false;
  out.resize(kHeaderSize + plaintext.size() + kTagSize);
  std::uint8_t* p = out.data();
  p[0] = h.version;
  p[1] = static_cast<std::uint8_t>(h.kind);
  Put32(p + 2, h.allocation);
  Put16(p + 6, h.connection);
  Put64(p + 8, h.sequence);
  unsigned char nonce[crypto_aead_chacha20poly1305_IETF_NPUBBYTES];
  Nonce(dir, h.sequence, nonce);
  unsigned long long clen = 0;
  // The 16 header bytes already written at p are the associated data, so no field may change after
  // this call.
  crypto_aead_chacha20poly1305_ietf_encrypt(p + kHeaderSize, &clen, plaintext.data(), plaintext.size(), p,
                                            kHeaderSize, nullptr, nonce, key.data());
  out.resize(kHeaderSize + static_cast<std::size_t>(clen));
  return true;
}

// The smallest datagram is 32 bytes, a header and a tag around an empty body. The fields are
// unproven until Open succeeds.
bool PeekHeader(std::span<const std::uint8_t> d, Header& h) {
  if (d.size() < kHeaderSize + kTagSize || d.size() > kMaxDatagram) return false;
  if (d[0] != kVersion || !KnownKind(d[1])) return false;
  h.version = d[0];
  h.kind = static_cast<Kind>(d[1]);
  h.allocation = Get32(d.data() + 2);
  h.connection = Get16(d.data() + 6);
  h.sequence = Get64(d.data() + 8);
  return true;
}

// `h` is filled before the tag is checked, so it is meaningful to the caller only when this
// returns true.
bool Open(std::span<const std::uint8_t> d, Direction dir, const Key& key, Header& h, std::vector<std::uint8_t>& plaintext) {
  if (!PeekHeader(d, h)) return false;
  unsigned char nonce[crypto_aead_chacha20poly1305_IETF_NPUBBYTES];
  Nonce(dir, h.sequence, nonce);
  plaintext.resize(d.size() - kHeaderSize - kTagSize);
  unsigned long long mlen = 0;
  if (crypto_aead_chacha20poly1305_ietf_decrypt(plaintext.data(), &mlen, nullptr, d.data() + kHeaderSize,
                                                d.size() - kHeaderSize, d.data(), kHeaderSize, nonce, key.data()) != 0) {
    plaintext.clear();
    return false;
  }
  plaintext.resize(static_cast<std::size_t>(mlen));
  return true;
}

// Sequence 1030 lands on 1030 % 1024 = 6, which is bit 6 of word 0, the same bit as sequence 6.
void ReplayWindow::Mark(std::uint64_t seq, bool on) {
  const std::uint64_t bit = std::uint64_t{1} << (seq % 64);
  std::uint64_t& word = bits_[(seq % kSize) / 64];
  word = on ? word | bit : word & ~bit;
}

int SizeSocketBuffers(int fd) {
  const int want = kSocketBuffer;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &want, sizeof want);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &want, sizeof want);
  int got = 0;
  socklen_t len = sizeof got;
  // The system may cap the request without an error, so the size is read back; 0 means it could
  // not be read.
  if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &got, &len) != 0) return 0;
  return got / 2;  // Linux reports twice what it grants (its own bookkeeping included)
}

bool ReplayWindow::Accept(std::uint64_t seq) {
  if (!any_) {
    any_ = true;
    highest_ = seq;
    Mark(seq, true);
    return true;
  }
  if (seq > highest_) {
    // The sequences the window moves past are forgotten (their bits are reused).
    if (seq - highest_ >= kSize) {
      bits_.fill(0);
    } else {
      // With the highest at 2000, accepting 2003 clears 2001 and 2002, whose bits still stand for
      // 977 and 978. Left set, they would make late arrivals look like repeats.
      for (std::uint64_t s = highest_ + 1; s < seq; ++s) Mark(s, false);
    }
    highest_ = seq;
    Mark(seq, true);
    return true;
  }
  // Here seq <= highest_, so the subtraction cannot wrap. With the highest at 2000, 977 is the
  // oldest accepted. Age is tested first because an older sequence shares its bit with a newer
  // one.
  if (highest_ - seq >= kSize || Seen(seq)) return false;
  Mark(seq, true);
  return true;
}

}  // namespace eng::relay
