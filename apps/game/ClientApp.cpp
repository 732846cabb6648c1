/*
 * Runs one game session from parsed options: it gathers the opening steps, builds the game's
 * runtime, opens a window when one is wanted, and loops until something asks it to stop. One
 * scripted player is given the consent answer, the room choice and the user's script, so runs with
 * and without a window enter a room the same way. Each pass steps the runtime, draws, then looks
 * at the result for progress lines and errors. The script is set up before Boot, and the exit code
 * is settled before the room is closed.
 */
#include "apps/game/ClientApp.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/device/Device.h"
#include "engine/device/WebRequest.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/GameRuntime/GameRuntime.h"
#include "game/GameRuntime/RoomReport.h"
#include "game/GameRuntime/ScriptedPlay.h"
#include "game/Misc/WebEndpoints.h"
#include "game/Online/ServerInstanceManager.h"
#include "engine/ui/Graphic.h"

#if GAME_HAS_FRONTEND
#include "Frontend.h"
#include "SdlUiInput.h"
#endif

namespace gameapp {
namespace {

// A signal handler may do little more than write a flag of this type. The frame loop reads it once
// a pass, so Ctrl+C leaves through the same closing steps as a closed window.
volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The steps that take this run into its room: the consent answer (when one is given) and
// the menu's clicks.
std::vector<game::ScriptStep> RoomSteps(const GameOptions& o) {
  std::vector<game::ScriptStep> steps;
  // The consent step precedes the room step. Menu adds no room step, leaving the choice to the
  // person or the script.
  if (!o.consent.empty()) steps.push_back({"consent", {o.consent}, 0});
  switch (o.room) {
    case RoomChoice::Offline: steps.push_back({"room", {"offline"}, 0}); break;
    case RoomChoice::Create: steps.push_back({"room", {"create", o.roomName}, 0}); break;
    case RoomChoice::Join: steps.push_back({"room", {"join", o.joinCode}, 0}); break;
    case RoomChoice::Menu: break;
  }
  return steps;
}

}  // namespace

int RunGame(const GameOptions& o, const GameHooks& hooks) {
  const auto launched = Clock::now();
  std::vector<game::ScriptStep> steps = RoomSteps(o);
  // Reads and parses the script before the runtime and window exist, so a bad one ends the run
  // early with exit code 2.
  if (!o.scriptFile.empty()) {
    std::ifstream in(o.scriptFile);
    if (!in) {
      std::fprintf(stderr, "game: não foi possível ler o roteiro %s\n", o.scriptFile.c_str());
      return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    if (!game::ParseScript(text.str(), steps, error)) {
      std::fprintf(stderr, "game: roteiro %s: %s\n", o.scriptFile.c_str(), error.c_str());
      return 2;
    }
  }
  // True for a windowed run with no script and no frame or time limit. It turns vsync on, removes
  // the step timeout and leaves room errors on screen instead of ending the run.
  const bool interactive = !o.headless && o.scriptFile.empty() && o.frames < 0 && o.seconds < 0;

  game::GameRuntimeOptions ro;
  ro.Name = "game";
  ro.Seed = static_cast<std::uint64_t>(std::time(nullptr));
  ro.DataFolder = o.dataFolder;
  ro.RoomdHost = o.roomdHost;
  ro.RoomdPort = o.roomdPort;
  ro.RoomdTls = o.roomdTls;
  ro.RoomdCaFile = o.roomdCa;
  ro.LocalRoomPort = static_cast<std::uint16_t>(o.port);
  ro.World.City = !o.flat;
  ro.World.NavMesh = o.navMesh;
  ro.QualityLevel = o.quality;
  ro.World.Pedestrians = o.pedestrians;
  game::GameRuntime peer = game::MakeGameRuntime(ro);
  eng::Runtime& rt = *peer.Runtime;
  // Points the version page at the given roomd, with the scheme following roomdTls; without
  // --roomd the endpoints are left as they were. The current set is read first so that the other
  // endpoints are kept.
  if (o.roomdGiven) {
    eng::Runtime::Scope scope(rt);
    game::WebEndpoints endpoints = game::CurrentWebEndpoints();
    endpoints.VersionPage = std::string(o.roomdTls ? "https://" : "http://") + o.roomdHost + ":" +
                            std::to_string(o.roomdPort) + "/v1/version";
    // roomd serves the version page too: under the same certificate.
    if (o.roomdTls && !o.roomdCa.empty()) eng::TrustAuthorityFor(o.roomdHost, o.roomdPort, o.roomdCa);
    game::SetWebEndpoints(endpoints);
  }

#if GAME_HAS_FRONTEND
  // Declared after peer, so it is destroyed first: the window goes before the runtime it was
  // attached to.
  std::unique_ptr<frontend::Frontend> fe;
  if (!o.headless) {
    fe = std::make_unique<frontend::Frontend>(
        frontend::FrontendOptions{.width = o.width,
                                  .height = o.height,
                                  .title = "Cidade Online",
                                  .vsync = interactive,
                                  .frameStats = o.frameTimes});
    std::string error;
    if (!fe->Open(&error)) {
      std::fprintf(stderr, "game: não foi possível abrir a janela (%s); use --headless para jogar sem janela\n",
                   error.c_str());
      return 1;
    }
    fe->Attach(rt);
    peer.Device->App().SetClipboardWriter(frontend::CopyToSystemClipboard);
  }
#else
  if (!o.headless) {
    std::fprintf(stderr, "game: este programa foi feito sem janela; use --headless\n");
    return 1;
  }
#endif

  // Without a window nobody can answer the consent dialog: decline personalised ads.
  if (o.headless && o.consent.empty()) steps.insert(steps.begin(), {"consent", {"decline"}, 0});
  game::ScriptedPlay* script = nullptr;
  {
    eng::Runtime::Scope scope(rt);
    script = &game::StartScriptedPlay(rt, std::move(steps));
    script->Quit = [&rt] { rt.GetSubsystem<eng::Device>()->App().Quit(); };
    // A person at the window may take their time over the consent dialog.
    if (interactive) script->StepTimeoutSeconds = std::numeric_limits<double>::infinity();
#if GAME_HAS_FRONTEND
    if (fe) {
      script->TakeScreenshot = [&fe, &rt, &hooks](const std::string& path) {
        std::string error;
        // Draws again so that the picture shows the state at this step, not the frame last
        // presented.
        fe->Draw();
        if (!fe->SaveScreenshot(path, &error)) {
          eng::Log::Error("captura de tela: {}", error);
          return false;
        }
        std::printf("captura de tela: %s\n", path.c_str());
        std::fflush(stdout);
        if (hooks.AfterScreenshot) hooks.AfterScreenshot(rt, path);
        return true;
      };
    }
#endif
  }
  peer.Boot();

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  // Taken after Boot so that loading time does not count into the first frame's dt.
  auto last = Clock::now();
  double nextReport = 0;
  bool walking = false;
  std::string printedCode;
  long long frame = 0;
  int exitCode = 0;
  while (!gStop) {
    // Tested before the step, so --frames 3 runs at most three steps and --frames 0 runs none.
    if (o.frames >= 0 && frame >= o.frames) break;
    if (o.seconds >= 0 && Since(launched) >= o.seconds) break;
    if (peer.Device->App().QuitRequested()) break;
#if GAME_HAS_FRONTEND
    if (fe && !fe->PollEvents()) break;
#endif
    float dt = static_cast<float>(o.stepSeconds);
    const auto now = Clock::now();
    // With no fixed step, dt is the time since the last pass, cut at 0.25 s: after a 2 s stall the
    // game advances 0.25 s, not 2.
    if (dt <= 0) dt = std::min(0.25f, std::chrono::duration<float>(now - last).count());
    last = now;
    peer.Step(dt);
    ++frame;
    if (hooks.AfterFrame) hooks.AfterFrame(rt);
#if GAME_HAS_FRONTEND
    if (fe) {
      fe->Draw();
      fe->Present();
    }
#endif
    // Without a window there is no vsync to pace the loop, so this pause keeps it from spinning. A
    // fixed step skips it and runs as fast as it can.
    if (o.headless && o.stepSeconds <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(8));

    // What watchers need: the moment the player can walk, the room's code, the players.
    {
      eng::Runtime::Scope scope(rt);
      if (!walking && game::Player::Owner()) {
        walking = true;
        std::printf("personagem pronto em %.2f s (quadro %lld)\n", Since(launched), frame);
        std::fflush(stdout);
      }
    }
    // Prints a code once, and prints again if it changes. The flush gets it at once to a program
    // reading the output through a pipe.
    if (const std::string code = game::RoomJoinCode(rt); !code.empty() && code != printedCode) {
      printedCode = code;
      std::printf("código da sala: %s\n", code.c_str());
      std::fflush(stdout);
    }
    if (o.reportEvery > 0 && rt.Time().RealTime() >= nextReport) {
      // Counts from this report, not from the planned time, so a slow frame brings no burst. With
      // --report 5, a report at 7.2 s puts the next at 12.2 s.
      nextReport = rt.Time().RealTime() + o.reportEvery;
      std::printf("%s\n", game::FormatCharacters(game::ReportCharacters(rt)).c_str());
      std::fflush(stdout);
    }
    // Unattended, a room error ends the run with its message (a person reads the panel),
    // unless the script has more to do with it (a picture of the panel, a click on it).
    const game::ScriptStep* step = script->Current();
    const bool waitingForRoom = script->Finished() || (step && step->command == "waitplayer");
    if (!interactive && waitingForRoom && peer.Rooms && peer.Rooms->ErrorShown()) {
      const eng::Text* text = peer.Rooms->ErrorText.Get();
      std::fprintf(stderr, "game: erro da sala: %s\n", text ? text->GetText().c_str() : "?");
      exitCode = 1;
      break;
    }
    if (script->Failed()) {
      std::fprintf(stderr, "game: %s\n", script->Error().c_str());
      exitCode = 1;
      break;
    }
  }
#if GAME_HAS_FRONTEND
  // A run that has already failed keeps its exit code and writes no closing screenshot.
  if (fe && !o.screenshot.empty() && exitCode == 0) {
    std::string error;
    fe->Draw();
    if (!fe->SaveScreenshot(o.screenshot, &error)) {
      std::fprintf(stderr, "game: captura de tela: %s\n", error.c_str());
      exitCode = 1;
    } else {
      std::printf("captura de tela: %s\n", o.screenshot.c_str());
    }
  }
#endif
  if (o.headless && !o.screenshot.empty()) {
    std::fprintf(stderr, "game: --screenshot precisa de uma janela\n");
    exitCode = 1;
  }
  // Closed window, SIGTERM, "Sair": the room's delete or leave reaches roomd before exit, so
  // the room leaves the list now rather than when it expires.
  game::CloseRoomBeforeExit(rt);
  std::printf("jogo fechado depois de %lld quadros\n", frame);
  return exitCode;
}

}  // namespace gameapp
