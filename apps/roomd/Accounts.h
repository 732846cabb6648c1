#pragma once
// Anonymous sign-in. A device keeps a random token; its player id is a keyed hash of the
// token under the server's secret, so the same token always gives the same id (across roomd
// restarts too, with the same secret) and an id cannot be turned back into a token. roomd
// stores no token.
#include <optional>
#include <string>
#include <vector>

namespace roomd {

class Accounts {
 public:
  // `secret`: at least 32 bytes, from the operator's secret file.
  explicit Accounts(std::vector<unsigned char> secret);

  // A new token (and its player id) for a device that has none.
  std::string NewToken() const;
  // The player id of a well-formed token, or none.
  std::optional<std::string> PlayerIdOf(const std::string& token) const;

 private:
  std::vector<unsigned char> secret_;
};

}  // namespace roomd
