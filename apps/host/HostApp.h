#pragma once
// The headless host's run: it boots a peer, clicks through the menu into an offline room or
// creates an online one through roomd (as a player would), prints where the room is, lets
// bots in (each a peer of its own, in this process or a child process) and steps everything
// by the wall clock, printing the players and the host's step cost when asked.
#include "apps/host/HostOptions.h"

namespace hostapp {

int RunHost(const HostOptions& options);
// One bot as a process of its own (the host starts these with --bot N).
int RunBotProcess(const HostOptions& options);

}  // namespace hostapp
