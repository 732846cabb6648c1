// host: a headless room host with optional bot players (load tests, a one-machine
// multiplayer demo).
#include <cstdio>
#include <string>
#include <vector>

#include "apps/host/HostApp.h"
#include "apps/host/HostOptions.h"
#include "engine/content/RunGuarded.h"

int main(int argc, char** argv) {
  hostapp::HostOptions o;
  std::string error;
  if (!hostapp::ParseHostOptions(std::vector<std::string>(argv + 1, argv + argc), o, error)) {
    std::fprintf(stderr, "host: %s\n%s", error.c_str(), hostapp::HostUsage().c_str());
    return 2;
  }
  if (o.help) {
    std::fputs(hostapp::HostUsage().c_str(), stdout);
    return 0;
  }
  return eng::RunGuarded([&] { return o.botNumber >= 0 ? hostapp::RunBotProcess(o) : hostapp::RunHost(o); });
}
