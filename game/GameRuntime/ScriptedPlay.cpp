/*
 * Turns a text script into simulated player input, one step after another. ParseScript checks
 * command names, argument counts and values first, and Run relies on that when it parses the same
 * strings again without testing the results. StartScriptedPlay puts the steps in a component that
 * outlives scene loads, and its Update calls Run on the current step once a frame until Run
 * returns true. A step that spans frames keeps its place in phase_ and phaseAt_, which Update
 * resets when the next step starts. Keys, finger and mouse buttons that are down are noted in
 * members, so that OnDestroy can let go of them.
 */
#include "game/GameRuntime/ScriptedPlay.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiWorld.h"
#include "engine/device/Device.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/Misc/CameraBrain.h"
#include "game/Menu/GDPR/GDPRLOADING.h"
#include "game/Menu/GameModeManager.h"
#include "game/Menu/PlayManager.h"
#include "game/Enviroment/WheaterSystem/WheaterSystem.h"
#include "game/Misc/CameraBrain.h"
#include "game/Online/ServerInstanceManager.h"

namespace game {
namespace {

// A walk ends this near its point (metres).
constexpr float kWalkToArrival = 1.5f;

// The argument counts are checked before any rule of a single command, so code after that check
// may index args up to minArgs without a size test.
struct CommandShape {
  const char* name;
  int minArgs, maxArgs;  // maxArgs -1: any
};
// A command needs an entry here and a branch in Run: without the entry ParseScript refuses it,
// without the branch it reaches the Fail at Run's end. "wheel" has a range because its picture
// path is optional, and "type" is open-ended because its text may be several words.
constexpr CommandShape kCommands[] = {
    {"consent", 1, 1}, {"room", 1, 2},  {"waitplayer", 0, 0}, {"click", 1, 1},      {"type", 2, -1},
    {"hold", 2, 2},    {"stick", 3, 3}, {"wait", 1, 1},       {"screenshot", 1, 1}, {"quit", 0, 0},
    {"look", 3, 3},    {"rightclick", 0, 0}, {"leftclick", 0, 0}, {"wheel", 2, 3},
    {"turnto", 1, 1},  {"waitdead", 0, 0},   {"walkto", 3, 3},    {"time", 1, 1},
    {"weather", 1, 1},
};

// "HH:MM" (00:00 .. 23:59) as seconds since midnight.
bool ParseClock(const std::string& s, float& seconds) {
  // The width is fixed, so "9:30" is refused and "09:30" passes. The size test also keeps the
  // indexing below in bounds.
  if (s.size() != 5 || s[2] != ':') return false;
  for (int i : {0, 1, 3, 4})
    if (s[static_cast<std::size_t>(i)] < '0' || s[static_cast<std::size_t>(i)] > '9') return false;
  // "18:45" gives h = 18 and m = 45, so 18 * 3600 + 45 * 60 = 67500 seconds.
  const int h = (s[0] - '0') * 10 + (s[1] - '0'), m = (s[3] - '0') * 10 + (s[4] - '0');
  if (h > 23 || m > 59) return false;
  seconds = static_cast<float>(h * 3600 + m * 60);
  return true;
}

// The whole string must be the number: "1.5x" fails because parsing stops before the end, and an
// empty string or "+2" fails in from_chars itself. "inf" and "nan" do parse, so isfinite turns
// them away. A false result may still have changed `out`.
bool ParseFloat(const std::string& s, float& out) {
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && p == end && std::isfinite(out);
}

// "W" or "W+D": the keys, or nothing when one of them is not a key.
std::optional<std::vector<eng::Key>> ParseKeys(const std::string& s) {
  std::vector<eng::Key> keys;
  std::size_t from = 0;
  while (true) {
    const std::size_t plus = s.find('+', from);
    // For "W+D" the first pass cuts "W" (plus = 1) and the second starts at 2, finds no more '+'
    // and takes the rest, "D".
    const auto key = eng::ParseKey(s.substr(from, plus == std::string::npos ? std::string::npos : plus - from));
    if (!key) return std::nullopt;
    keys.push_back(*key);
    if (plus == std::string::npos) return keys;
    from = plus + 1;
  }
}

// The words were split on white space, so joining them with one space turns a run of spaces in the
// script into a single one.
std::string Joined(const std::vector<std::string>& args, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < args.size(); ++i) {
    if (i > from) out += ' ';
    out += args[i];
  }
  return out;
}

// The element named `name` that is drawn now and takes pointer events: its screen centre.
bool FindShown(eng::Runtime& rt, std::string_view name, eng::Vec2& centre, eng::GameObject*& object) {
  eng::UiWorld& ui = eng::UiWorld::Of(rt);
  // The layout is brought up to date before the draw list is read, so that the bounds used for the
  // click belong to the present state of the screen.
  ui.UpdateLayout();
  for (const eng::UiWorld::DrawItem& item : ui.DrawList()) {
    eng::GameObject* go = item.handle.Get();
    // Names need not be unique: an item that is off screen, disabled or covered is passed over and
    // the search goes on to the next one of the same name.
    if (!go || go->Name() != name || !item.layout || !item.layout->onScreen) continue;
    // An element without a Selectable is accepted; one that has it must be interactable.
    if (auto* s = go->GetComponent<eng::Selectable>(); s && !s->IsInteractable()) continue;
    const eng::Vec2 c = item.layout->screenBounds.Center();
    // Only if nothing covers it (a loading screen, a dialog): the top-most hit is it or a
    // part of it.
    eng::GameObject* hit = ui.Raycast(c);
    // The hit is often a child, such as a button's label, so the walk goes up through the parents
    // until it meets the wanted object. No hit, or a hit in another branch, means that the element
    // is covered.
    for (eng::GameObject* h = hit; h; h = h->GetTransform().Parent() ? &h->GetTransform().Parent()->GetGameObject() : nullptr)
      if (h == go) {
        centre = c;
        object = go;
        return true;
      }
  }
  return false;
}

}  // namespace

// Steps are appended as their lines pass, so after a false result `out` still holds the good lines
// before the bad one. `error` is written only on failure.
bool ParseScript(std::string_view text, std::vector<ScriptStep>& out, std::string& error) {
  std::istringstream in{std::string(text)};
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines are counted too, so the number in a message matches the line in the
    // script's text.
    ++number;
    // The cut is made at the first '#' wherever it stands, so the text of a "type" line cannot
    // contain one.
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    ScriptStep step;
    step.line = number;
    if (!(words >> step.command)) continue;
    for (std::string w; words >> w;) step.args.push_back(w);
    const CommandShape* shape = nullptr;
    for (const CommandShape& c : kCommands)
      if (step.command == c.name) shape = &c;
    const int n = static_cast<int>(step.args.size());
    auto bad = [&](const std::string& why) {
      error = "linha " + std::to_string(number) + ": " + why;
      return false;
    };
    if (!shape) return bad("comando desconhecido '" + step.command + "'");
    if (n < shape->minArgs || (shape->maxArgs >= 0 && n > shape->maxArgs))
      return bad("número errado de argumentos para '" + step.command + "'");
    float f = 0;
    if (step.command == "consent" && step.args[0] != "accept" && step.args[0] != "decline")
      return bad("consent espera accept ou decline");
    if (step.command == "room") {
      const std::string& kind = step.args[0];
      // Reads as "is the count wrong for this kind": "offline" must stand alone, "create" and
      // "join" need exactly one word more, and an unknown kind is wrong whatever the count. A room
      // name is therefore a single word.
      if ((kind == "offline" || kind == "roleplay") ? n != 1 : (kind == "create" || kind == "join") ? n != 2 : true)
        return bad("room espera offline, roleplay, create NOME ou join CODIGO");
    }
    // Run dereferences the result of ParseKeys directly, which holds only because a bad key is
    // refused here. Zero seconds is allowed.
    if (step.command == "hold" && (!ParseKeys(step.args[0]) || !ParseFloat(step.args[1], f) || f < 0))
      return bad("hold espera uma tecla e segundos");
    if (step.command == "wait" && (!ParseFloat(step.args[0], f) || f < 0)) return bad("wait espera segundos");
    if (step.command == "walkto") {
      float x = 0, z = 0;
      if (!ParseFloat(step.args[0], x) || !ParseFloat(step.args[1], z)) return bad("walkto espera X Z");
    }
    if (step.command == "stick") {
      float x = 0, y = 0;
      if (!ParseFloat(step.args[0], x) || !ParseFloat(step.args[1], y) || !ParseFloat(step.args[2], f) || f < 0)
        return bad("stick espera X Y SEGUNDOS");
    }
    if (step.command == "look") {
      float x = 0, y = 0;
      if (!ParseFloat(step.args[0], x) || !ParseFloat(step.args[1], y) || !ParseFloat(step.args[2], f) || f < 0)
        return bad("look espera DX DY SEGUNDOS");
    }
    if (step.command == "turnto" && (!ParseFloat(step.args[0], f) || f < 0)) return bad("turnto espera segundos");
    if (step.command == "wheel") {
      float x = 0, y = 0;
      if (!ParseFloat(step.args[0], x) || !ParseFloat(step.args[1], y)) return bad("wheel espera DX DY");
    }
    if (step.command == "walkto") {
      float x = 0, z = 0;
      if (!ParseFloat(step.args[0], x) || !ParseFloat(step.args[1], z) || !ParseFloat(step.args[2], f) || f < 0)
        return bad("walkto espera X Z SEGUNDOS");
    }
    if (step.command == "time" && !ParseClock(step.args[0], f)) return bad("time espera HH:MM");
    if (step.command == "weather" && step.args[0] != "sol" && step.args[0] != "chuva")
      return bad("weather espera sol ou chuva");
    out.push_back(std::move(step));
  }
  return true;
}

ScriptedPlay& StartScriptedPlay(eng::Runtime& rt, std::vector<ScriptStep> steps) {
  ScriptedPlay* out = nullptr;
  rt.Build("ScriptedPlay", [&](eng::GameObject& go) {
    out = &go.AddComponent<ScriptedPlay>();
    out->steps = std::move(steps);
  });
  // A "room" step starts in the menu and the steps after it play in the world scene, so the object
  // has to survive the load between them.
  rt.KeepAcrossLoads(out->GetGameObject());
  return *out;
}

// Input is shared by the whole runtime, so a script that is destroyed in the middle of a step must
// not leave a key, finger or button down behind it.
void ScriptedPlay::OnDestroy() {
  eng::Input& input = eng::Input::Of(GetRuntime());
  for (eng::Key k : held_) input.ReleaseKey(k);
  if (stickFinger_ >= 0) input.TouchCancel(stickFinger_);
  // mouseHeld_ does not say which button is down, so both are released.
  if (mouseHeld_) {
    input.ReleaseMouseButton(eng::MouseButton::Right);
    input.ReleaseMouseButton(eng::MouseButton::Left);
  }
}

// Needs next_ to point at the running step, whose line and command go into the message, so the
// message is built before next_ moves. It returns false so that Run can end with "return
// Fail(...)".
bool ScriptedPlay::Fail(const std::string& why) {
  const ScriptStep& s = steps[next_];
  error_ = "roteiro, linha " + std::to_string(s.line) + " (" + s.command + "): " + why;
  eng::Log::Error("{}", error_);
  failed_ = true;
  running_ = false;
  // Moving past the last step makes Finished() true as well, so a caller has to ask Failed() to
  // tell a broken script from a completed one.
  next_ = steps.size();
  return false;
}

// Steps that are done at once follow each other within one frame, while the first unfinished one
// ends the frame's work. A failed script does nothing more.
void ScriptedPlay::Update() {
  if (failed_) return;
  const double now = GetRuntime().Time().RealTime();
  while (next_ < steps.size()) {
    if (!running_) {
      running_ = true;
      // The multi-frame steps compare the time with phaseAt_, and an equal value means that it is
      // still the frame in which the phase began. This rests on RealTime staying the same
      // throughout a frame.
      started_ = phaseAt_ = now;
      phase_ = 0;
      eng::Log::Info("roteiro: {} {}", steps[next_].command, Joined(steps[next_].args, 0));
    }
    if (!Run(steps[next_])) {
      // The limit covers the whole step, including the seconds it was asked to last, so
      // StepTimeoutSeconds must be larger than the longest step. The test of failed_ keeps a
      // step's own error from being replaced by the time-out's.
      if (!failed_ && now - started_ > StepTimeoutSeconds) Fail("tempo esgotado");
      return;
    }
    running_ = false;
    ++next_;
  }
}

// Press and release go out in the same frame, so callers let a frame pass before they count on the
// click's effect. A false result is no error: they try again next frame until the step times out.
bool ScriptedPlay::ClickNamed(std::string_view name) {
  eng::Vec2 centre;
  eng::GameObject* go = nullptr;
  if (!FindShown(GetRuntime(), name, centre, go)) return false;
  eng::Input& input = eng::Input::Of(GetRuntime());
  input.MoveMouse(centre);
  input.PressMouseButton(eng::MouseButton::Left);
  input.ReleaseMouseButton(eng::MouseButton::Left);
  return true;
}

// Goes through numbered phases: 0 sets the play mode and clicks play, 1 picks the solo mode or
// focuses the text field, 2 types, 3 confirms, 4 is done. Solo rooms jump from 1 to 4. Done means
// that the last button was clicked, not that the world has loaded, which is what "waitplayer" is
// for.
bool ScriptedPlay::RoomFromMenu(const ScriptStep& step) {
  eng::Runtime& rt = GetRuntime();
  const std::string& kind = step.args[0];
  const double now = rt.Time().RealTime();
  // Let the frame of a click pass before looking again.
  if (now == phaseAt_ && phase_ > 0) return false;
  switch (phase_) {
    case 0: {  // the menu, with the play-mode switch showing the wanted mode
      if (rt.Scenes().ActiveIndex() != kMenuScene) return false;
      PlayManager* play = rt.FindObjectOfType<PlayManager>();
      GameModeManager* mode = play ? play->gmm.Get() : nullptr;
      if (!mode) return false;
      const bool alone = kind == "offline" || kind == "roleplay";
      const int wanted = alone ? 0 : 1;
      // The two solo kinds share mode 0 and part ways in phase 1. The mode is read again after the
      // click on the switch, and play is clicked only once it shows the wanted value.
      if (mode->mode != wanted) {
        if (ClickNamed(wanted == 0 ? "Offline" : "Online")) phaseAt_ = now;
        return false;
      }
      if (ClickNamed("Jogar")) {
        phase_ = 1;
        phaseAt_ = now;
      }
      return false;
    }
    case 1:
      if (kind == "offline" || kind == "roleplay") {
        if (!ClickNamed(kind == "roleplay" ? "ModoRoleplay" : "ModoLivre")) return false;
        phase_ = 4;
        phaseAt_ = now;
        return false;
      }
      // The click gives the field the focus, and the text follows in a later frame.
      if (!ClickNamed(kind == "create" ? "ServerName" : "LobbyCode")) return false;
      phase_ = 2;
      phaseAt_ = now;
      return false;
    case 2:
      eng::Input::Of(rt).TypeText(step.args[1]);
      phase_ = 3;
      phaseAt_ = now;
      return false;
    case 3:
      if (!ClickNamed(kind == "create" ? "Host" : "Entrar")) return false;
      phase_ = 4;
      phaseAt_ = now;
      return false;
    default:
      return true;
  }
}

// Called again every frame with the same step until it returns true, so whatever stands outside a
// phase test is repeated and must bear that. Phase numbers have a meaning only within one command.
bool ScriptedPlay::Run(const ScriptStep& step) {
  eng::Runtime& rt = GetRuntime();
  eng::Input& input = eng::Input::Of(rt);
  const double now = rt.Time().RealTime();
  const std::string& c = step.command;

  if (c == "consent") {
    if (GDPRLOADING* dialog = rt.FindObjectOfType<GDPRLOADING>()) {
      if (dialog->DialogOpen()) {
        // The phase test lets the answer be clicked once; after that the step waits for the dialog
        // to close.
        if (phase_ == 0 && ClickNamed(step.args[0] == "accept" ? "Aceitar" : "Recusar")) {
          phase_ = 1;
          phaseAt_ = now;
        }
        return false;
      }
      // Answered (now or on an earlier start): done once the menu is on its way.
      return phase_ == 1 || dialog->Load() != nullptr;
    }
    // With no dialog object in the scene, reaching the menu or a later scene counts as answered.
    return rt.Scenes().ActiveIndex() >= kMenuScene;
  }
  if (c == "room") return RoomFromMenu(step);
  if (c == "waitplayer") {
    Player* p = Player::Owner();
    return p && rt.Scenes().ActiveIndex() == kWorldScene && p->IsActiveAndEnabled();
  }
  if (c == "waitdead") {
    Player* p = Player::Owner();
    EntityController* e = p ? p->EntityController() : nullptr;
    // A player or character that does not exist yet counts as not dead, so the step keeps waiting.
    return e && e->IsDead();
  }
  if (c == "click") {
    if (phase_ == 0 && ClickNamed(step.args[0])) {
      phase_ = 1;
      phaseAt_ = now;
    }
    // Ends one frame after the click, so that the next step meets its result.
    return phase_ == 1 && now > phaseAt_;
  }
  if (c == "type") {
    if (phase_ == 0) {
      if (ClickNamed(step.args[0])) {
        phase_ = 1;
        phaseAt_ = now;
      }
      return false;
    }
    // Takes three frames at least: the click that focuses the field, the text, and one more so the
    // text is taken in before the next step.
    if (phase_ == 1 && now > phaseAt_) {
      input.TypeText(Joined(step.args, 1));
      phase_ = 2;
      phaseAt_ = now;
    }
    return phase_ == 2 && now > phaseAt_;
  }
  if (c == "hold") {
    float seconds = 0;
    ParseFloat(step.args[1], seconds);
    if (phase_ == 0) {
      held_ = *ParseKeys(step.args[0]);
      for (eng::Key k : held_) input.PressKey(k);
      phase_ = 1;
      phaseAt_ = now;
    }
    // The time runs from the press: W pressed at 10.0 for 2 seconds is released in the first frame
    // at or after 12.0. With 0 seconds the key goes down and up in the same call.
    if (now - phaseAt_ < seconds) return false;
    for (eng::Key k : held_) input.ReleaseKey(k);
    held_.clear();
    return true;
  }
  if (c == "stick") {
    float x = 0, y = 0, seconds = 0;
    ParseFloat(step.args[0], x);
    ParseFloat(step.args[1], y);
    ParseFloat(step.args[2], seconds);
    if (phase_ == 0) {
      eng::Vec2 centre;
      eng::GameObject* go = nullptr;
      if (!FindShown(rt, "Joystick", centre, go)) return false;
      const eng::UiRect& r = eng::RectOf(*go).Layout().screenBounds;
      // An id of 0 or more marks the finger as down for OnDestroy, and -1 means none.
      stickFinger_ = 7;
      input.TouchBegin(stickFinger_, centre);
      // The offset is a share of half the stick's size: X = 0.5 on a stick 200 pixels wide gives a
      // target 50 pixels right of its centre. This frame moves the finger half the way, the next
      // one the rest.
      const eng::Vec2 to = centre + eng::Vec2(x * r.width * 0.5f, y * r.height * 0.5f);
      input.TouchMove(stickFinger_, (centre + to) * 0.5f);
      phase_ = 1;
      phaseAt_ = now;
      phaseTarget_ = to;
      return false;
    }
    if (phase_ == 1) {
      input.TouchMove(stickFinger_, phaseTarget_);
      phase_ = 2;
    }
    if (now - phaseAt_ < seconds) return false;
    input.TouchEnd(stickFinger_, phaseTarget_);
    stickFinger_ = -1;
    return true;
  }
  if (c == "wheel") {
    // The wheel key held while the mouse moves by (DX, DY) pixels from the middle.
    const eng::Vec2 middle = eng::UiWorld::Of(rt).ScreenSize() * 0.5f;
    float dx = 0, dy = 0;
    ParseFloat(step.args[0], dx);
    ParseFloat(step.args[1], dy);
    constexpr double kMoveSeconds = 0.3;
    if (phase_ == 0) {
      // The mouse is centred a frame before the key goes down, so the movement with the wheel open
      // starts from the middle.
      input.MoveMouse(middle);
      phase_ = 1;
      phaseAt_ = now;
      return false;
    }
    if (phase_ == 1) {
      if (now == phaseAt_) return false;
      held_ = {eng::Key::Q};
      input.PressKey(eng::Key::Q);
      phase_ = 2;
      phaseAt_ = now;
      return false;
    }
    // After 0.15 of the 0.3 seconds t is 0.5, so a DX of 100 has brought the mouse 50 pixels right
    // of the middle.
    const float t = eng::Clamp01(static_cast<float>((now - phaseAt_) / kMoveSeconds));
    input.MoveMouse(middle + eng::Vec2(dx, dy) * t);
    if (t < 1 || now == phaseAt_) return false;
    if (phase_ == 2) {  // one more frame at the end so the wheel sees the last movement
      phase_ = 3;
      return false;
    }
    if (step.args.size() == 3) {  // the picture of the open wheel, before letting go
      if (!TakeScreenshot) return Fail("sem janela para a captura de tela");
      if (!TakeScreenshot(step.args[2])) return Fail("a captura de tela falhou");
    }
    for (eng::Key k : held_) input.ReleaseKey(k);
    held_.clear();
    return true;
  }
  if (c == "turnto") {
    // The right-button drag that turns the view towards the nearest other player's
    // character, as far as the look sensitivity says that many pixels turn.
    if (phase_ == 0) {
      Player* self = Player::Owner();
      EntityController* own = self ? self->EntityController() : nullptr;
      CameraBrain* camera = CameraBrain::Instance();
      if (!own || !camera) return false;
      const eng::Vec3 from = own->GetTransform().Position();
      const EntityController* nearest = nullptr;
      float best = 0;
      for (Player* p : rt.FindObjectsOfType<Player>()) {
        const EntityController* e = p->EntityController();
        if (!e || e == own) continue;
        const float d = eng::Vec3::Distance(e->GetTransform().Position(), from);
        // The first candidate is taken because `nearest` is still null, so the starting 0 in
        // `best` is never compared.
        if (!nearest || d < best) nearest = e, best = d;
      }
      if (!nearest) return false;  // until someone else is in the world
      // At the chest, from where the aim ray starts (the camera's pivot: the view orbits it).
      const CameraAim& aim = CameraBrain::Aim();
      // Stepping back by kAimStartAhead along the aim direction leads from the ray's start to the
      // pivot. While PhysicsStep is negative the camera's own position is used instead.
      const eng::Vec3 origin = aim.PhysicsStep >= 0 ? aim.Origin - aim.Direction * CameraBrain::kAimStartAhead
                                                    : camera->ViewTransform().Position();
      const eng::Vec3 to = nearest->GetTransform().Position() + eng::Vec3(0, 1.2f, 0) - origin;
      // Yaw is measured from +z towards +x, so a target straight along +x gives 90 degrees. In the
      // next line a target below the origin gives a positive pitch: 1 down and 1 away is 45.
      const float yaw = std::atan2(to.x, to.z) / eng::kDeg2Rad;
      const float pitch = std::atan2(-to.y, std::sqrt(to.x * to.x + to.z * to.z)) / eng::kDeg2Rad;
      eng::Device* device = rt.GetSubsystem<eng::Device>();
      const float sens = device ? device->Settings().GetFloat("sens", 0.3f) : 0.3f;
      // Zero or a negative sensitivity would break the division below, so 0.3 takes its place.
      const float k = sens > 0 ? sens : 0.3f;
      // Degrees to turn divided by degrees per pixel. From yaw 350 to yaw 10 the short way is +20,
      // which at 0.3 is about 67 pixels to the right. Dragging up lowers the pitch, hence current
      // minus wanted.
      phaseTarget_ = {eng::DeltaAngle(camera->Rotation().y, yaw) / k, (camera->Rotation().x - pitch) / k};
      const eng::Vec2 middle = eng::UiWorld::Of(rt).ScreenSize() * 0.5f;
      input.MoveMouse(middle);
      phase_ = 1;
      phaseAt_ = now;
      return false;
    }
    float seconds = 0;
    ParseFloat(step.args[0], seconds);
    const eng::Vec2 middle = eng::UiWorld::Of(rt).ScreenSize() * 0.5f;
    if (phase_ == 1) {
      if (now == phaseAt_) return false;
      input.PressMouseButton(eng::MouseButton::Right);
      mouseHeld_ = true;
      phase_ = 2;
      phaseAt_ = now;
      return false;
    }
    // Out past the drag threshold and back, so even a small turn is a drag (never the
    // right click that toggles aiming).
    const float t = seconds > 0 ? eng::Clamp01(static_cast<float>((now - phaseAt_) / seconds)) : 1.0f;
    // For a target of (60, 5) the far point is (60, 45). The mouse is at (30, 22.5) when t is
    // 0.25, at the far point when t is 0.5, back at (60, 25) when t is 0.75, and exactly on the
    // target at 1.
    const eng::Vec2 past = phaseTarget_ + eng::Vec2(0, phaseTarget_.y >= 0 ? 40.0f : -40.0f);
    input.MoveMouse(middle + (t < 0.5f ? past * (2 * t) : eng::Vec2::Lerp(past, phaseTarget_, 2 * t - 1)));
    if (t < 1 || now == phaseAt_) return false;
    // Phases 2 to 5 all run this code, which gives three extra frames at the final position.
    if (phase_ < 5) {  // held a few more frames: the view takes the last movement before the release
      ++phase_;
      return false;
    }
    input.ReleaseMouseButton(eng::MouseButton::Right);
    mouseHeld_ = false;
    return true;
  }
  if (c == "walkto") {
    // W held, the view turned each frame towards the point, as a player steering there.
    float x = 0, z = 0, seconds = 0;
    ParseFloat(step.args[0], x);
    ParseFloat(step.args[1], z);
    ParseFloat(step.args[2], seconds);
    Player* p = Player::Owner();
    CameraBrain* camera = CameraBrain::Instance();
    if (phase_ == 0) {
      if (!p || !camera) return false;
      input.PressKey(eng::Key::W);
      held_ = {eng::Key::W};
      phase_ = 1;
      phaseAt_ = now;
    }
    const eng::Vec3 at = p ? p->GetTransform().Position() : eng::Vec3{};
    // The second component holds world z, so the distance ignores height and atan2(to.x, to.y)
    // further down is the yaw: a point straight along +x gives 90 degrees.
    const eng::Vec2 to(x - at.x, z - at.z);
    const bool arrived = p && to.Magnitude() < kWalkToArrival;
    // Running out of seconds ends the step as done, not failed, so the script goes on and the log
    // tells how far away the character stopped.
    if (!arrived && now - phaseAt_ < seconds) {
      // Too close to the point there is no direction to face. Only the yaw is replaced; the pitch
      // stays as it was.
      if (camera && to.Magnitude() > 1e-3f)
        camera->SetRotation({camera->Rotation().x, eng::Rad2Deg(std::atan2(to.x, to.y))});
      return false;
    }
    input.ReleaseKey(eng::Key::W);
    held_.clear();
    if (!arrived) eng::Log::Info("roteiro: walkto parou a {:.1f} m do ponto", to.Magnitude());
    return true;
  }
  if (c == "look" || c == "rightclick" || c == "leftclick") {
    // A mouse button, pressed at the middle of the screen (where the view is): the right one
    // turns the view (or toggles aiming), the left one fires.
    const eng::MouseButton button = c == "leftclick" ? eng::MouseButton::Left : eng::MouseButton::Right;
    const eng::Vec2 middle = eng::UiWorld::Of(rt).ScreenSize() * 0.5f;
    float dx = 0, dy = 0, seconds = 0;
    if (c == "look") {
      ParseFloat(step.args[0], dx);
      ParseFloat(step.args[1], dy);
      ParseFloat(step.args[2], seconds);
    }
    if (phase_ == 0) {
      input.MoveMouse(middle);
      phase_ = 1;
      phaseAt_ = now;
      return false;
    }
    if (phase_ == 1) {
      if (now == phaseAt_) return false;
      input.PressMouseButton(button);
      mouseHeld_ = true;
      phase_ = 2;
      phaseAt_ = now;
      return false;
    }
    // The two clicks leave `seconds` and the offsets at 0, so t is 1 at once and the button comes
    // up in the frame after the press without any movement. For "look 100 0 2", one second in, the
    // mouse is 50 pixels right of the middle.
    const float t = seconds > 0 ? eng::Clamp01(static_cast<float>((now - phaseAt_) / seconds)) : 1.0f;
    input.MoveMouse(middle + eng::Vec2(dx, dy) * t);
    if (t < 1 || now == phaseAt_) return false;
    input.ReleaseMouseButton(button);
    mouseHeld_ = false;
    return true;
  }
  if (c == "wait") {
    float seconds = 0;
    ParseFloat(step.args[0], seconds);
    return now - started_ >= seconds;
  }
  if (c == "screenshot") {
    if (!TakeScreenshot) return Fail("sem janela para a captura de tela");
    if (!TakeScreenshot(step.args[0])) return Fail("a captura de tela falhou");
    return true;
  }
  if (c == "quit") {
    // Without a handler the step still counts as done and the script carries on.
    if (Quit) Quit();
    return true;
  }
  if (c == "time" || c == "weather") {
    // As the host's clock and weather controls do: only the room's host sets them.
    WheaterSystem* w = WheaterSystem::Instance();
    if (!w || !w->IsSpawned()) return false;  // the world is still loading
    // Fails at once, with a reason, rather than waiting for the time-out.
    if (!w->IsServer()) return Fail("só o anfitrião da sala muda o relógio e o tempo");
    if (c == "time") {
      float seconds = 0;
      ParseClock(step.args[0], seconds);
      w->SetTime(seconds);
    } else {
      w->SetWheater(step.args[0] == "chuva" ? 1 : 0);
    }
    return true;
  }
  // Reached when `steps` was filled without ParseScript or a command in the table has no branch
  // above.
  return Fail("comando desconhecido");
}

}  // namespace game
