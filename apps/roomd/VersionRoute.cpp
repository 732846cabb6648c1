#include "apps/roomd/VersionRoute.h"

#include <httplib.h>

namespace roomd {

void InstallVersionRoute(httplib::Server& server, std::string latestVersion) {
  server.Get("/v1/version", [body = std::move(latestVersion)](const httplib::Request&, httplib::Response& res) {
    // A newly published version must be seen at the next start, not after a cache expires.
    res.set_header("Cache-Control", "no-cache");
    res.set_content(body, "text/plain");
  });
}

}  // namespace roomd
