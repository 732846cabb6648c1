// The game: the desktop client (a window through the front end) or the same game headless.
// It boots, asks for consent, shows the menu and, unless told otherwise, goes on into an
// offline room by clicking through the menu as a player would (see ScriptedPlay).
#include <cstdio>
#include <string>
#include <vector>

#include "apps/game/ClientApp.h"
#include "apps/game/GameOptions.h"
#include "engine/content/RunGuarded.h"

// The GL driver and the desktop's message bus keep a few allocations until exit that the
// leak checker cannot tell from ours; our own code's leaks are caught by the tests.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
  gameapp::GameOptions o;
  std::string error;
  if (!gameapp::ParseGameOptions(std::vector<std::string>(argv + 1, argv + argc), o, error)) {
    std::fprintf(stderr, "game: %s\n%s", error.c_str(), gameapp::GameUsage().c_str());
    return 2;
  }
  if (o.help) {
    std::fputs(gameapp::GameUsage().c_str(), stdout);
    return 0;
  }
  return eng::RunGuarded([&] { return gameapp::RunGame(o); });
}
