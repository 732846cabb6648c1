/*
 * Reports the built-in version unless the current runtime holds a non-empty override.
 */
#include "game/Menu/Version.h"

#include "engine/core/Runtime.h"

namespace game {
namespace {
struct VersionOverride {
  std::string value;
};
}  // namespace

std::string ApplicationVersion() {
  // With no current runtime there is no override to look up.
  if (eng::Runtime::CurrentOrNull()) {
    const auto& v = eng::PerRuntime<VersionOverride>().value;
    if (!v.empty()) return v;
  }
  return std::string(kApplicationVersion);
}

void SetApplicationVersion(std::string_view version) { eng::PerRuntime<VersionOverride>().value = std::string(version); }

}  // namespace game
