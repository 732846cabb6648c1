// Fuzzes the reading of the device's sign-in token file: any bytes (damaged, another
// program's, half-written) give either a well-formed token, the same one each time and
// found in those bytes, or nothing.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/services/SignInToken.h"

namespace {
void Check(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto token = eng::services::ParseTokenFile(bytes);
  if (!token) return 0;
  Check(eng::services::IsWellFormedToken(*token));
  Check(bytes.substr(0, token->size()) == *token);
  Check(size <= token->size() + 2);  // the token and at most its line break
  Check(eng::services::ParseTokenFile(*token) == token);
  return 0;
}
