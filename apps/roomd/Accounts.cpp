/*
 * Issues random account tokens and derives each player id from its token with a keyed hash. No
 * table is kept: the same token and secret give the same id again, so replacing the secret changes
 * every player's id.
 */
#include "apps/roomd/Accounts.h"

#include <sodium.h>

#include <stdexcept>

#include "apps/roomd/Codes.h"

namespace roomd {
namespace {
constexpr const char* kPrefix = "v1.";
constexpr std::size_t kTokenBytes = 32;

}  // namespace

Accounts::Accounts(std::vector<unsigned char> secret) : secret_(std::move(secret)) {
  // Must come before any other libsodium call. A negative result is a failure; 1 only means it was
  // already started.
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
  if (secret_.size() < 32) throw std::runtime_error("the account secret must be at least 32 bytes");
}

std::string Accounts::NewToken() const {
  unsigned char raw[kTokenBytes];
  randombytes_buf(raw, sizeof raw);
  return kPrefix + HexOf(raw, sizeof raw);
}

std::optional<std::string> Accounts::PlayerIdOf(const std::string& token) const {
  const std::size_t prefix = std::char_traits<char>::length(kPrefix);
  if (token.size() != prefix + kTokenBytes * 2 || token.compare(0, prefix, kPrefix) != 0) return std::nullopt;
  // Only lowercase digits pass, so a token has one accepted spelling and cannot lead to two ids.
  for (std::size_t i = prefix; i < token.size(); ++i) {
    const char c = token[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  unsigned char out[16];
  // The hash takes a key of limited length, so only the leading bytes of a longer secret count.
  crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(token.data()), token.size(),
                     secret_.data(), secret_.size() > crypto_generichash_KEYBYTES_MAX ? crypto_generichash_KEYBYTES_MAX
                                                                                       : secret_.size());
  return HexOf(out, sizeof out);
}

}  // namespace roomd
