#pragma once
// Plays the game from a script, through the same doors a player uses: clicks land on the
// screen where a button is drawn and go through the input and UI models, keys are pressed
// and released in the input model, text is typed into the field that has the focus. Tests,
// the non-interactive start into a room and the host's bots use it; nothing here calls a
// menu or room function directly.
//
// A script is a list of lines, one command each ('#' starts a comment):
//   consent accept|decline       answer the consent dialog if it opens (else go on)
//   room offline                 from the menu: play alone, free mode
//   room roleplay                from the menu: play alone, role-play mode
//   room create NAME             from the menu: create an online room named NAME
//   room join CODE               from the menu: join an online room by its code
//   waitplayer                   until the local player's character is in the world
//   waitdead                     until the local player's character is dead
//   click NAME                   click the button (or field) named NAME when it is shown
//   type NAME TEXT...            click the field NAME and type TEXT
//   hold KEY SECONDS             hold a key (W, A, S, D, Up, ...) for real seconds; KEY+KEY
//                                holds several together (W+D)
//   stick X Y SECONDS            drag the on-screen joystick towards (X, Y) in -1..1
//   look DX DY SECONDS           drag with the right mouse button from the screen's middle
//                                by (DX, DY) pixels (y up), as a player turns the camera
//   rightclick                   click the right mouse button at the screen's middle
//   leftclick                    click the left mouse button there (fires)
//   turnto SECONDS               drag with the right mouse button so the view turns towards
//                                the nearest other player's chest (waits for one)
//   wheel DX DY [PATH]           hold the weapon wheel's key (Q) while the mouse moves by
//                                (DX, DY) pixels (y up), then let go: picks a weapon (with
//                                PATH, a picture of the open wheel just before)
//   walkto X Z SECONDS           hold W with the view turned towards the point (x, z) of the
//                                world until the character is within 1.5 m of it (or the
//                                seconds run out), as a player steering there
//   wait SECONDS                 let time pass
//   screenshot PATH              ask the front end for a picture
//   time HH:MM                   (host) set the room's clock, as its clock control does
//   weather sol|chuva           (host) set the room's weather, as its weather toggle does
//   quit                         ask the application to quit
// Every step that waits for something gives up after its time-out (default 90 s of real
// time), logs why and marks the script failed.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/input/Keys.h"

namespace eng {
class Runtime;
}

namespace game {

struct ScriptStep {
  std::string command;
  std::vector<std::string> args;
  int line = 0;
};

// Parses a script; false with the line and reason in `error` on a bad line.
bool ParseScript(std::string_view text, std::vector<ScriptStep>& out, std::string& error);

class ScriptedPlay final : public eng::Component {
 public:
  std::vector<ScriptStep> steps;
  double StepTimeoutSeconds = 90;
  // Called for "screenshot PATH"; true when the picture was written. Unset: the step fails.
  std::function<bool(const std::string& path)> TakeScreenshot;
  // Called for "quit".
  std::function<void()> Quit;

  bool Finished() const { return next_ >= steps.size() && !running_; }
  bool Failed() const { return failed_; }
  const std::string& Error() const { return error_; }
  // The step running now (for logs), or none.
  const ScriptStep* Current() const { return running_ ? &steps[next_] : nullptr; }

  void Update() override;
  void OnDestroy() override;

 private:
  // Runs the current step for this frame; true when it is done.
  bool Run(const ScriptStep& step);
  bool Fail(const std::string& why);
  // Clicks the shown, interactable element of that name; false while there is none.
  bool ClickNamed(std::string_view name);
  bool RoomFromMenu(const ScriptStep& step);

  std::size_t next_ = 0;
  bool running_ = false;
  bool failed_ = false;
  std::string error_;
  double started_ = 0;
  int phase_ = 0;
  double phaseAt_ = 0;
  std::vector<eng::Key> held_;
  int stickFinger_ = -1;
  bool mouseHeld_ = false;
  eng::Vec2 phaseTarget_;
};

// A kept-across-loads object running `steps` on `rt`.
ScriptedPlay& StartScriptedPlay(eng::Runtime& rt, std::vector<ScriptStep> steps);

}  // namespace game
