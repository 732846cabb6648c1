#pragma once
// The game program's run: the peer, the window (unless headless), the steps into the room,
// the frame loop and what it prints for people and tests watching (the moment the character
// can walk, the room's code, where the players are). main() only parses the command line.
#include <functional>
#include <string>

#include "apps/game/GameOptions.h"

namespace eng {
class Runtime;
}

namespace gameapp {

// For tests that run the program's own loop in their process.
struct GameHooks {
  // After a scripted screenshot is written, while the frame it shows is still current.
  std::function<void(eng::Runtime&, const std::string& path)> AfterScreenshot;
  // After every frame's step.
  std::function<void(eng::Runtime&)> AfterFrame;
};

// Runs the game until it quits; the exit code (0 fine, 1 failed, 2 bad input).
int RunGame(const GameOptions& options, const GameHooks& hooks = {});

}  // namespace gameapp
