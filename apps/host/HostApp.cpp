/*
 * Runs windowless game peers at no more than 60 frames a second. The host run boots a peer, steps
 * it until its room is ready, and only then brings in bots, because an online bot needs the join
 * code that exists from that point on. A second loop then steps the host and its in-process bots
 * until something ends the run, after which child bots are stopped and the room is closed. A bot
 * in its own process goes through the same set-up and a similar loop, ending also when its parent
 * is gone. Signals reach these loops through one shared stop flag.
 */
#include "apps/host/HostApp.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "apps/game/GameOptions.h"
#include "apps/host/HostControl.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/device/Device.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/transport/EnetTransport.h"
#include "game/GameRuntime/BotWalker.h"
#include "game/GameRuntime/DirectJoin.h"
#include "game/GameRuntime/GameRuntime.h"
#include "game/GameRuntime/RoomReport.h"
#include "game/GameRuntime/ScriptedPlay.h"
#include "game/Online/ServerInstanceManager.h"
#include "engine/ui/Graphic.h"

extern char** environ;

namespace hostapp {
namespace {

// The handler does nothing but set this flag, since very little is allowed inside a signal
// handler. The loops read it once a frame.
volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Pace() holds the loops to this frame length.
constexpr double kFrameSeconds = 1.0 / 60;
constexpr double kRoomTimeoutSeconds = 60;
// The room size the menu offers by default: a room for more bots is made by the host itself.
constexpr int kMenuRoomSize = 10;

// An explicit --players wins. Otherwise the room has the menu's size or a place for each bot plus
// the host, whichever is larger: 5 bots give 10, 20 bots give 21.
int RoomSize(const HostOptions& o) { return o.players > 0 ? o.players : std::max(kMenuRoomSize, o.bots + 1); }
// True for any online size other than the menu's, smaller ones included: --players 4 also takes
// this path.
bool BigRoom(const HostOptions& o) { return o.online && RoomSize(o) != kMenuRoomSize; }

game::GameRuntimeOptions PeerOptions(const HostOptions& o, std::string name, bool bot) {
  game::GameRuntimeOptions ro;
  ro.Name = std::move(name);
  // The time counts whole seconds, so the number keeps child bots started within the same second
  // apart: bot 0 adds 2, bot 1 adds 3.
  ro.Seed = static_cast<std::uint64_t>(std::time(nullptr)) + static_cast<std::uint64_t>(o.botNumber + 2);
  // A bot gets no data folder even when the options name one, and its settings stay in memory. The
  // host keeps settings in memory only when no folder was given.
  ro.DataFolder = bot ? std::string() : o.dataFolder;
  ro.InMemorySettings = bot || o.dataFolder.empty();
  ro.OnlineServices = o.online;
  ro.RoomdHost = o.roomdHost;
  ro.RoomdPort = o.roomdPort;
  ro.RoomdTls = o.roomdTls;
  ro.RoomdCaFile = o.roomdCa;
  ro.LocalRoomPort = static_cast<std::uint16_t>(o.port);
  ro.World.City = !o.flat;
  // Nobody looks at a headless peer: no meshes; bots need no navigation either.
  ro.World.Render = false;
  ro.World.NavMesh = !bot && o.navMesh;
  ro.World.PlayerScreens = false;
  // Only bots are sent through the --relay-via address; the host's own relay traffic keeps the
  // default transports.
  if (bot && !o.relayViaHost.empty()) ro.Transports = RelayTransportsVia(o.relayViaHost, o.relayViaPort);
  return ro;
}

// A bot peer on its way into the room: through the menu and the lobby online, straight to
// the offline room's port otherwise.
game::GameRuntime MakeBot(const HostOptions& o, int number, const std::string& joinCode) {
  game::GameRuntime bot = game::MakeGameRuntime(PeerOptions(o, "robo" + std::to_string(number), true));
  eng::Runtime& rt = *bot.Runtime;
  eng::Runtime::Scope scope(rt);
  // Shown names count from 1 while bot numbers count from 0: bot 0 appears as "Robô 1".
  bot.Device->Settings().SetString("username", "Robô " + std::to_string(number + 1));
  if (o.runBots) game::StartBotWalker(rt, number);
  if (o.online) {
    // The script is set before Boot(), so its steps are waiting when the menu comes up. The
    // offline branch has no menu to click through and hands its transport to JoinRoomDirect
    // instead.
    game::StartScriptedPlay(rt, {{"consent", {"decline"}, 0}, {"room", {"join", joinCode}, 0}});
    bot.Boot();
  } else {
    eng::EnetTransportConfig c;
    c.address = "127.0.0.1";
    c.port = static_cast<std::uint16_t>(o.port);
    game::JoinRoomDirect(bot, std::make_unique<eng::EnetTransport>(c));
  }
  return bot;
}

// Starts this same executable again with only the options a bot needs. Returns the child's pid, or
// -1 when it could not be started; the caller keeps only positive pids, so a failed start is never
// signalled or waited for.
pid_t SpawnBotProcess(const HostOptions& o, int number, const std::string& joinCode) {
  std::vector<std::string> args = {"/proc/self/exe", "--bot", std::to_string(number)};
  if (o.online) {
    args.insert(args.end(), {"--roomd", gameapp::RoomdAddressText(o.roomdHost, o.roomdPort, o.roomdTls), "--join", joinCode});
    if (!o.roomdCa.empty()) args.insert(args.end(), {"--roomd-ca", o.roomdCa});
  } else {
    args.insert(args.end(), {"--port", std::to_string(o.port)});
  }
  if (o.flat) args.push_back("--flat");
  if (!o.runBots) args.push_back("--still");
  // These pointers lead into the strings of `args`, which must stay unchanged until the spawn is
  // done. The null pointer ends the list.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output is dropped so that it does not mix with the host's own lines; its
  // standard error stays connected.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // posix_spawn returns the error number itself instead of setting errno, so the result is
  // compared with 0.
  const int rc = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    eng::Log::Error("host: robô {} não pôde ser iniciado", number);
    return -1;
  }
  return pid;
}

// Host step times over one report period.
struct StepCost {
  double total = 0, worst = 0;
  int frames = 0;
  void Add(double s) {
    total += s;
    worst = std::max(worst, s);
    ++frames;
  }
  // Formats the period and then resets it. Two frames of 4 ms and 8 ms give a mean of 6.00 and a
  // worst of 8.00; a period without frames gives zeros instead of dividing by zero.
  std::string Take() {
    char buf[128];
    std::snprintf(buf, sizeof buf, "passo do host: média %.2f ms, pior %.2f ms em %d quadros",
                  frames ? 1000 * total / frames : 0.0, 1000 * worst, frames);
    *this = {};
    return buf;
  }
};

// Waits for the next frame; a peer's network takes in what arrives meanwhile, so a flood of
// datagrams at the host's port does not fill its socket between frames.
void Pace(Clock::time_point frameStart, eng::NetworkManager* net = nullptr) {
  // A frame that took 5 ms leaves about 11.7 ms to wait. One that ran over returns at once, and
  // the excess is not taken from later waits.
  const double spent = Since(frameStart);
  if (spent >= kFrameSeconds) return;
  if (net)
    net->WaitForNetwork(kFrameSeconds - spent);
  else
    std::this_thread::sleep_for(std::chrono::duration<double>(kFrameSeconds - spent));
}

}  // namespace

int RunHost(const HostOptions& o) {
  // Both the room timeout and --seconds count from here, so booting is part of them.
  const auto launched = Clock::now();
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  // Writing to a closed pipe now returns an error instead of ending the process. An ignored signal
  // stays ignored across exec, so spawned bots inherit this.
  std::signal(SIGPIPE, SIG_IGN);

  game::GameRuntime host = game::MakeGameRuntime(PeerOptions(o, "host", false));
  eng::Runtime& rt = *host.Runtime;
  {
    eng::Runtime::Scope scope(rt);
    host.Device->Settings().SetString("username", "Host");
    // With a room of another size the script ends after the consent step, and the loop below
    // creates the room once the menu is ready.
    std::vector<game::ScriptStep> steps = {{"consent", {"decline"}, 0}};
    if (!o.online)
      steps.push_back({"room", {"offline"}, 0});
    else if (!BigRoom(o))
      steps.push_back({"room", {"create", o.roomName}, 0});
    game::StartScriptedPlay(rt, std::move(steps));
  }
  host.Boot();

  // The room first: bots join what exists.
  std::string code;
  // Keeps the creation request to a single one, as its conditions may hold again on later frames.
  bool asked = false;
  auto last = Clock::now();
  while (!gStop) {
    const auto start = Clock::now();
    // A long stall advances the game by at most a quarter of a second: after 2 s without a step,
    // dt is 0.25 and not 2.
    const float dt = std::min(0.25f, std::chrono::duration<float>(start - last).count());
    last = start;
    host.Step(dt);
    if (BigRoom(o) && !asked && rt.Scenes().ActiveIndex() == game::kMenuScene && !host.Rooms->Busy() &&
        host.Services->IsSignedIn()) {
      // Another size than the menu's: the host makes the room itself (by default with a place
      // for each bot; the name as the menu's field would hand it over, end marker included).
      asked = true;
      eng::Runtime::Scope scope(rt);
      host.Rooms->CreateServer(o.roomName + "\xE2\x80\x8B", RoomSize(o), o.isPrivate, 0);
    }
    // The network may be hosting before the world scene is active, so both are required. An online
    // room must also have its join code, or the bots could not be told where to go.
    const bool hosting = host.Network->IsHost() && rt.Scenes().ActiveIndex() == game::kWorldScene;
    if (o.online) code = game::RoomJoinCode(rt);
    if (hosting && (!o.online || !code.empty())) break;
    if (host.Rooms->ErrorShown()) {
      const eng::Text* text = host.Rooms->ErrorText.Get();
      std::fprintf(stderr, "host: erro da sala: %s\n", text ? text->GetText().c_str() : "?");
      return 1;
    }
    if (Since(launched) > kRoomTimeoutSeconds) {
      std::fprintf(stderr, "host: a sala não ficou pronta em %.0f s\n", kRoomTimeoutSeconds);
      return 1;
    }
    Pace(start, host.Network);
  }
  if (gStop) return 0;
  if (o.online)
    std::printf("código da sala: %s\n", code.c_str());
  else
    std::printf("sala offline pronta em 127.0.0.1:%d\n", o.port);
  std::printf("host pronto em %.2f s\n", Since(launched));
  // Output to a pipe is buffered, so without the flush a program waiting for these lines might not
  // see them until much later.
  std::fflush(stdout);

  std::vector<game::GameRuntime> bots;
  std::vector<pid_t> children;
  for (int i = 0; i < o.bots; ++i) {
    if (o.botProcesses) {
      if (const pid_t pid = SpawnBotProcess(o, i, code); pid > 0) children.push_back(pid);
    } else {
      bots.push_back(MakeBot(o, i, code));
    }
  }
  if (o.bots > 0) {
    std::printf("%d robôs %s\n", o.bots, o.botProcesses ? "em processos próprios" : "neste processo");
    std::fflush(stdout);
  }

  // Both collect the same step times but are emptied by different readers: `cost` by the --report
  // timer, `frames` by the "frames" command. Sharing one would let each cut the other's period
  // short.
  StepCost cost;
  FrameTimes frames;
  ControlInput control;
  double nextReport = rt.Time().RealTime() + o.reportEvery;
  while (!gStop) {
    if (o.control) {
      bool quit = false;
      // Takes every line that has come. "quit" is only noted here, so commands that arrived with
      // it are still answered before the loop ends.
      while (auto line = control.Poll()) {
        if (*line == "report") Say(game::FormatCharacters(game::ReportCharacters(rt)));
        else if (*line == "frames") Say(frames.Take());
        else if (*line == "quit") quit = true;
      }
      // The end of standard input counts as "quit", so a controlled host does not outlive the
      // program driving it.
      if (quit || control.Closed()) break;
    }
    // The default of -1 means no limit, while 0 ends the run on the first pass.
    if (o.seconds >= 0 && Since(launched) >= o.seconds) break;
    if (host.Device->App().QuitRequested()) break;
    const auto start = Clock::now();
    const float dt = std::min(0.25f, std::chrono::duration<float>(start - last).count());
    last = start;
    host.Step(dt);
    // Measured before the in-process bots are stepped, so the figures hold the host's work alone.
    cost.Add(Since(start));
    frames.Add(Since(start));
    for (auto& b : bots) b.Step(dt);
    if (o.reportEvery > 0 && rt.Time().RealTime() >= nextReport) {
      // Counted from now and not from the missed time, so a long stall is followed by one report
      // and not a burst of them.
      nextReport = rt.Time().RealTime() + o.reportEvery;
      std::printf("%s\n%s\n", game::FormatCharacters(game::ReportCharacters(rt)).c_str(), cost.Take().c_str());
      std::fflush(stdout);
    }
    Pace(start, host.Network);
  }
  // All children get the signal before any is waited for, so they shut down side by side.
  for (pid_t pid : children) kill(pid, SIGTERM);
  for (pid_t pid : children) {
    int status = 0;
    // Polls for up to 5 s (50 times 100 ms). waitpid gives 0 only while the child still runs; once
    // it has been collected here, the check below gets -1 and skips the kill.
    for (int i = 0; i < 50 && waitpid(pid, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (waitpid(pid, &status, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
  }
  // The room leaves the list now, not when roomd expires it.
  for (auto& b : bots) game::CloseRoomBeforeExit(*b.Runtime);
  game::CloseRoomBeforeExit(rt);
  bots.clear();
  std::printf("sala fechada\n");
  return 0;
}

int RunBotProcess(const HostOptions& o) {
  // A bot goes with its host.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  // When the parent dies the child is handed to another process and getppid() changes, which ends
  // the loop below even without the signal.
  const pid_t parent = getppid();
  game::GameRuntime bot = MakeBot(o, o.botNumber, o.joinCode);
  ControlInput control;
  // Each flag is set once and never cleared, so "sala" is said at most once and the bot reports a
  // single ending: "erro" if it never got in, "menu" if it had played.
  bool playing = false, backInMenu = false;
  auto last = Clock::now();
  while (!gStop && getppid() == parent) {
    if (bot.Device->App().QuitRequested()) break;
    const auto start = Clock::now();
    const float dt = std::min(0.25f, std::chrono::duration<float>(start - last).count());
    last = start;
    bot.Step(dt);
    if (o.control) {
      eng::Runtime& rt = *bot.Runtime;
      while (auto line = control.Poll()) {
        if (*line == "still" || *line == "walk") {
          eng::Runtime::Scope scope(rt);
          // The null test covers a bot without a walker; --still starts none.
          if (auto* walker = rt.FindObjectOfType<game::BotWalker>()) walker->Paused = *line == "still";
        } else if (*line == "report") {
          Say(game::FormatCharacters(game::ReportCharacters(rt)));
        }
      }
      if (control.Closed()) break;
      // News of where the bot is: in the room once its character plays, back in the menu
      // (with the room's last error) once the room is over for it.
      if (!playing && rt.Scenes().ActiveIndex() == game::kWorldScene && bot.Network->IsConnectedClient() &&
          !game::ReportCharacters(rt).empty()) {
        playing = true;
        Say("sala");
      }
      if (!playing && !backInMenu && bot.Rooms->ErrorShown()) {  // it never got in
        backInMenu = true;
        const eng::Text* text = bot.Rooms->ErrorText.Get();
        // Only the first line of the error goes out, because the protocol is one message a line.
        // Without a line break, find() gives npos and substr() keeps the whole text.
        Say("erro " + (text ? text->GetText().substr(0, text->GetText().find('\n')) : std::string()));
      }
      if (playing && !backInMenu && rt.Scenes().ActiveIndex() == game::kMenuScene && !bot.Network->IsListening()) {
        backInMenu = true;
        Say("menu " + bot.Device->Settings().GetString("error"));
      }
    }
    Pace(start, bot.Network);
  }
  game::CloseRoomBeforeExit(*bot.Runtime);
  return 0;
}

}  // namespace hostapp
