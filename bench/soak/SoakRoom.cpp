// soak_room: one online room under load for a long time. It starts roomd, an online host and
// bot players, each a process of its own, with a UDP proxy between the bots and the relay
// that drops and delays datagrams; every period it stills the bots, compares where each
// bot's character is on the host and on the other bots that see it, and prints one row: the
// host's frame time, every process's memory, datagrams the relay dropped as forged or late,
// datagrams the system dropped from each process's full sockets, desyncs and disconnects. At
// the end it kills the host and times each bot's way back to the menu.
//
//   build/release/bench/soak/soak_room                 # 30 minutes, 32 bots, 2 % loss, 80 ± 20 ms
//   build/release/bench/soak/soak_room --minutes 2     # the quick check
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/soak/SoakProcess.h"
#include "bench/soak/SoakProxy.h"
#include "game/GameRuntime/RoomReport.h"

namespace {

using soak::Child;

// Set by SIGINT or SIGTERM: the soak stops early, and its processes with it.
volatile std::sig_atomic_t gStop = 0;
// Only sets the flag; pump sees it and main returns normally, so the children are stopped by their
// destructors.
void OnStop(int) { gStop = 1; }

// Seconds on the steady clock, so setting the system's time does not disturb deadlines or measured
// times.
double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Units differ: the run is in minutes, delay and jitter in milliseconds, period and quiet in
// seconds, and loss is a fraction from 0 up to but not including 1.
struct Options {
  double minutes = 30;
  int bots = 32;
  double loss = 0.02, delayMs = 80, jitterMs = 20;
  double period = 60;        // seconds a row covers
  double quiet = 3;          // seconds the bots stand still before positions are compared
  double desyncMetres = 0.5;
  bool flat = false;
  std::string out = "/tmp/soak-room";
};

const char* kUsage =
    "usage: soak_room [--minutes M] [--bots N] [--loss F] [--delay MS] [--jitter MS] [--period S] [--flat]\n"
    "                 [--out DIR]\n"
    "  defaults: 30 minutes, 32 bots, loss 0.02, delay 80 ms, jitter 20 ms, a row every 60 s;\n"
    "  the processes' error output goes to DIR (default /tmp/soak-room).\n";

// Every option but --flat takes the next argument as its value. An unknown option, a missing value
// or a value out of range gives false, and main then prints the usage.
bool Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--flat") {
      o.flat = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const std::string v = argv[++i];
    try {
      if (a == "--minutes") o.minutes = std::stod(v);
      else if (a == "--bots") o.bots = std::stoi(v);
      else if (a == "--loss") o.loss = std::stod(v);
      else if (a == "--delay") o.delayMs = std::stod(v);
      else if (a == "--jitter") o.jitterMs = std::stod(v);
      else if (a == "--period") o.period = std::stod(v);
      else if (a == "--out") o.out = v;
      else return false;
    } catch (...) {
      // stod and stoi throw when the text does not start with a number or the number does not fit.
      return false;
    }
  }
  // The host is asked for one place more than there are bots, so 63 bots make a room of 64. A
  // period needs at least 10 s because, with the default quiet, 8 s of it are set aside for the
  // measurement.
  return o.minutes > 0 && o.bots >= 1 && o.bots <= 63 && o.loss >= 0 && o.loss < 1 && o.period >= 10;
}

// What is known of one bot, kept up to date by pump from the lines it prints. playing is not
// cleared when the bot leaves: playing with inMenu means it got in and later dropped out, inMenu
// alone that it never got in.
struct Bot {
  int number = 0;
  std::unique_ptr<Child> process;
  bool playing = false;
  bool inMenu = false;
  // Set by a "menu" line only, not by an "erro" line; compared with the moment the host is killed.
  double menuAt = 0;
  std::string menuText;
  // Emptied before each look, so a value here is an answer received since then.
  std::optional<std::vector<game::CharacterReport>> report;
  // Memory at the end of the first period, the base for the growth figures.
  double rssFirst = 0;
};

// For an even count this is the upper of the two middle values: 1, 2, 3, 4 gives 3. Empty input
// gives 0.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Returns the word after name: in "forged 12 replayed 3", asking for "forged" gives "12". A
// missing name gives an empty string, which the callers' strtoull turns into 0.
std::string Field(const std::string& line, const std::string& name) {
  std::istringstream in(line);
  for (std::string w; in >> w;)
    if (w == name) {
      std::string v;
      in >> v;
      return v;
    }
  return {};
}

// The machine's load (runnable processes, a minute's average): the soak shares it.
double LoadAverage() {
  double load = 0;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = 0;
    std::fclose(f);
  }
  return load;
}

double Distance(const eng::Vec3& a, const eng::Vec3& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// Brings up roomd, the proxy, the host and then the bots, since each needs a port or code from
// those before it; then measures period by period, and last kills the host. The processes are held
// by local objects, so every early return stops those already started. It returns 2 for bad
// arguments and 1 for a failed or interrupted run.
int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, o)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // A child that has died must show up as a failed write in Child::Send, not end the soak.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGINT, OnStop);
  std::signal(SIGTERM, OnStop);
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Three levels up from the program: build/release/bench/soak/soak_room leads to build/release,
  // under which roomd and the host are looked for.
  const auto build = exe.parent_path().parent_path().parent_path();
  const std::string roomdBin = (build / "apps/roomd/roomd").string(), hostBin = (build / "apps/host/host").string();
  for (const auto& b : {roomdBin, hostBin})
    if (!std::filesystem::exists(b)) {
      std::fprintf(stderr, "soak: %s is missing: build the host and roomd targets\n", b.c_str());
      return 1;
    }
  std::filesystem::create_directories(o.out);

  // roomd, with request rates and connection caps that let every bot of this one address in.
  Child roomd;
  roomd.Start({roomdBin, "--http-port", "0", "--relay-port", "0", "--stats", "5", "--requests-per-address", "2000",
               "--signins-per-address", "2000", "--connections-per-address", "256"},
              o.out + "/roomd.log");
  int httpPort = 0, relayPort = 0;
  // roomd was given port 0 twice, so the real ports are read from the line it prints. Other lines
  // leave httpPort at 0 and the wait goes on, for 10 s at most.
  for (double end = Now() + 10; Now() < end && !httpPort;) {
    if (auto line = roomd.Poll()) {
      std::sscanf(line->c_str(), "roomd: lobby on http://127.0.0.1:%d, relay on udp 127.0.0.1:%d", &httpPort, &relayPort);
    } else {
      usleep(10000);
    }
  }
  if (!httpPort) {
    std::fprintf(stderr, "soak: roomd did not start (see %s/roomd.log)\n", o.out.c_str());
    return 1;
  }
  const std::string roomdAddress = "127.0.0.1:" + std::to_string(httpPort);

  soak::ProxyOptions po;
  po.serverPort = relayPort;
  po.loss = o.loss;
  po.delaySeconds = o.delayMs / 1000;
  po.jitterSeconds = o.jitterMs / 1000;
  soak::UdpProxy proxy(po);
  if (!proxy.Start()) {
    std::fprintf(stderr, "soak: the proxy could not bind\n");
    return 1;
  }

  Child host;
  std::vector<std::string> hostArgs = {hostBin, "--roomd", roomdAddress, "--create", "Soak", "--players",
                                       std::to_string(o.bots + 1), "--control"};
  if (o.flat) hostArgs.push_back("--flat");
  // The host is not told of the proxy; only the bots get --relay-via, so the loss and delay are on
  // their side of the relay.
  host.Start(hostArgs, o.out + "/host.log");
  std::string code;
  // Allows 120 s for the room code, but gives up at once when the host process ends.
  for (double end = Now() + 120; Now() < end && code.empty() && host.Alive();) {
    if (auto line = host.Poll()) {
      if (line->rfind("código da sala: ", 0) == 0) code = line->substr(std::string("código da sala: ").size());
    } else {
      usleep(10000);
    }
  }
  if (code.empty()) {
    std::fprintf(stderr, "soak: the host made no room (see %s/host.log)\n", o.out.c_str());
    return 1;
  }
  std::printf("soak: roomd on %s, relay %d behind the proxy on %d (loss %.1f %%, %.0f ± %.0f ms), room %s\n",
              roomdAddress.c_str(), relayPort, proxy.Port(), 100 * o.loss, o.delayMs, o.jitterMs, code.c_str());
  std::fflush(stdout);

  std::vector<Bot> bots(static_cast<std::size_t>(o.bots));
  for (int i = 0; i < o.bots; ++i) {
    Bot& b = bots[static_cast<std::size_t>(i)];
    b.number = i;
    b.process = std::make_unique<Child>();
    std::vector<std::string> args = {hostBin, "--bot", std::to_string(i), "--roomd", roomdAddress, "--join", code,
                                     "--relay-via", "127.0.0.1:" + std::to_string(proxy.Port()), "--control"};
    if (o.flat) args.push_back("--flat");
    b.process->Start(args, o.out + "/bot" + std::to_string(i) + ".log");
    // Spaces the starts 100 ms apart, so 32 bots take a little over 3 s to launch.
    usleep(100000);
  }

  // Reads what every process says for `seconds` (or until `done` holds).
  std::optional<std::vector<game::CharacterReport>> hostReport;
  std::string hostFrames, roomdStats;
  int disconnects = 0;
  // Waiting during the run goes through here, so the pipes keep being emptied and no process
  // blocks on a full one. It returns at the deadline, when done holds or when a signal has come; a
  // negative time returns at once.
  auto pump = [&](double seconds, const std::function<bool()>& done) {
    const double end = Now() + seconds;
    while (Now() < end && !gStop) {
      std::vector<pollfd> fds;
      for (Child* c : {&roomd, &host})
        if (c->OutputFd() >= 0) fds.push_back({c->OutputFd(), POLLIN, 0});
      for (auto& b : bots)
        if (b.process->OutputFd() >= 0) fds.push_back({b.process->OutputFd(), POLLIN, 0});
      ::poll(fds.data(), fds.size(), 20);
      // Each process is read until Poll has nothing left, because one read may bring several lines
      // and the system's poll knows nothing of those already buffered.
      while (auto line = roomd.Poll())
        if (line->rfind("roomd: stats", 0) == 0) roomdStats = *line;
      while (auto line = host.Poll()) {
        if (line->rfind("jogadores:", 0) == 0) hostReport = game::ParseCharacters(*line);
        if (line->rfind("quadros", 0) == 0) hostFrames = *line;
      }
      for (auto& b : bots)
        while (auto line = b.process->Poll()) {
          if (*line == "sala") b.playing = true;
          // "menu TEXT" keeps what follows the five characters of "menu "; a bare "menu" leaves
          // the text empty.
          if (line->rfind("menu ", 0) == 0 || *line == "menu") {
            b.inMenu = true;
            b.menuAt = Now();
            b.menuText = line->size() > 5 ? line->substr(5) : "";
          }
          if (line->rfind("erro", 0) == 0) {  // it could not get in
            b.inMenu = true;
            b.menuText = *line;
            std::printf("soak: bot %d: %s\n", b.number, line->c_str());
          }
          if (line->rfind("jogadores:", 0) == 0) b.report = game::ParseCharacters(*line);
        }
      if (done && done()) return;
    }
  };

  const double joinStart = Now();
  // Waits until each bot is either in or turned away; one that reports neither uses up the full
  // 240 s.
  pump(240, [&] {
    return std::all_of(bots.begin(), bots.end(), [](const Bot& b) { return b.playing || b.inMenu; });
  });
  int joined = 0;
  for (auto& b : bots) joined += b.playing && !b.inMenu;
  std::printf("soak: %d of %d bots in the room after %.1f s\n\n", joined, o.bots, Now() - joinStart);
  std::printf("| min | host frame p50 / p99 / worst ms | roomd MiB | host MiB | bots MiB median (max) | relay forged / late | "
              "proxy dropped | socket overflow roomd / host / bots / proxy | pairs compared | desyncs (lasting) | worst m | disconnects | bots crashed | load |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  std::fflush(stdout);
  host.Send("frames");  // the period starts now

  const double start = Now();
  // Rounded up to whole periods: 2.5 minutes at 60 s a row gives 3 rows.
  const int periods = static_cast<int>(std::ceil(o.minutes * 60 / o.period));
  double roomdFirst = 0, hostFirst = 0;
  // The sources count from their start, so the previous values are kept and each row prints the
  // difference. The first row therefore includes what happened while the bots were joining.
  unsigned long long forgedBefore = 0, lateBefore = 0;
  std::uint64_t droppedBefore = 0, overflowBefore[4] = {0, 0, 0, 0};
  FILE* desyncLog = std::fopen((o.out + "/desyncs.txt").c_str(), "w");
  // Every process's resident memory each period, one line a period: roomd, host, bot 0..N-1.
  FILE* memoryLog = std::fopen((o.out + "/memory.txt").c_str(), "w");
  if (memoryLog) {
    std::fprintf(memoryLog, "# MiB resident; min roomd host");
    for (int i = 0; i < o.bots; ++i) std::fprintf(memoryLog, " bot%d", i);
    std::fprintf(memoryLog, "\n");
  }
  int crashed = 0, lastingTotal = 0, desyncTotal = 0;
  double worstEver = 0;
  std::vector<double> hostRss, roomdRss;
  for (int period = 1; period <= periods; ++period) {
    // Counted from the start of the run, so a slow measurement does not push later rows back. With
    // a period of 60 and quiet of 3 the first wait ends at 52 s, leaving 8 s for the two still
    // spells and the looks.
    pump(start + period * o.period - 2 * o.quiet - 2 - Now(), {});
    if (gStop) {
      std::printf("\nsoak: stopped by a signal during period %d; its processes are stopped\n", period);
      return 1;  // every child is stopped on the way out
    }
    // Things go quiet: every bot stands still, then every peer says where each character is.
    for (auto& b : bots) {
      b.report.reset();
      b.process->Send("still");
    }
    pump(o.quiet, {});
    int compared = 0;
    // Two looks, `quiet` seconds apart: a desync still there at the second is a lasting one.
    auto look = [&](bool frames) {
      // Old answers are cleared before asking, or the wait below could end on them.
      hostReport.reset();
      hostFrames.clear();
      for (auto& b : bots) b.report.reset();
      host.Send("report");
      // Asked in the first look only: the request also starts a new frame period, and a second one
      // would cut that period short.
      if (frames) host.Send("frames");
      for (auto& b : bots) b.process->Send("report");
      pump(5, [&] {
        if (!hostReport || (frames && hostFrames.empty())) return false;
        // Bots that have ended, never got in or are back in the menu are not waited for.
        for (auto& b : bots)
          if (b.process->Alive() && b.playing && !b.inMenu && !b.report) return false;
        return true;
      });
      // The bots' characters only (owned by their clients): the host's own and the NPC
      // pedestrians (the server's) walk on while the bots stand still.
      std::map<std::uint64_t, eng::Vec3> onHost;
      // If the host did not answer within the 5 s the map stays empty, and nothing is compared in
      // this look.
      if (hostReport)
        for (auto& c : *hostReport)
          if (c.owner != 0) onHost[c.id] = c.position;
      // Keyed by the bot that sees and the character seen, so one character misplaced on three
      // bots counts as three desyncs.
      std::map<std::pair<int, std::uint64_t>, double> found;
      for (auto& b : bots) {
        if (!b.report) continue;
        for (auto& c : *b.report) {
          auto it = onHost.find(c.id);
          // A character the host did not report has no position to compare with and is skipped,
          // not counted as a desync.
          if (it == onHost.end()) continue;
          const double d = Distance(c.position, it->second);
          // Counted in the first look alone, so the row does not show each pair twice.
          if (frames) ++compared;
          if (d <= o.desyncMetres) continue;
          found[{b.number, c.id}] = d;
          if (desyncLog)
            std::fprintf(desyncLog, "period %d%s bot %d character %llu%s: bot (%.2f, %.2f, %.2f) host (%.2f, %.2f, %.2f) %.2f m\n",
                         period, frames ? "" : " (second look)", b.number, static_cast<unsigned long long>(c.id),
                         c.mine ? " (its own)" : "", c.position.x, c.position.y, c.position.z, it->second.x,
                         it->second.y, it->second.z, d);
        }
      }
      return found;
    };
    const auto first = look(true);
    // The second look clears hostFrames, so the first look's line is saved here and put back for
    // the row.
    const std::string periodFrames = hostFrames;
    pump(o.quiet, {});
    const auto second = look(false);
    hostFrames = periodFrames;
    for (auto& b : bots) b.process->Send("walk");
    double worst = 0;
    int lasting = 0;
    // Only pairs already apart in the first look are counted; one that shows up first in the
    // second look appears in the log file but not in the row.
    for (auto& [key, d] : first) {
      worst = std::max(worst, d);
      lasting += second.count(key);
    }
    std::set<std::pair<int, std::uint64_t>> desyncs;
    for (auto& [key, d] : first) desyncs.insert(key);
    desyncTotal += static_cast<int>(desyncs.size());
    lastingTotal += lasting;
    worstEver = std::max(worstEver, worst);

    int nowCrashed = 0, nowDisconnected = 0;
    std::vector<double> botRss;
    for (auto& b : bots) {
      // Both counts are taken afresh over all bots, so a bot that crashed in period 2 is counted
      // in each later row as well.
      if (!b.process->Alive()) ++nowCrashed;
      if (b.playing && b.inMenu) ++nowDisconnected;
      const double rss = b.process->ResidentMiB();
      // A process that has gone reads as 0 and is left out, so it does not pull the median down.
      if (rss > 0) botRss.push_back(rss);
      if (period == 1) b.rssFirst = rss;
    }
    crashed = nowCrashed;
    disconnects = nowDisconnected;
    const double roomdMiB = roomd.ResidentMiB(), hostMiB = host.ResidentMiB();
    if (period == 1) {
      roomdFirst = roomdMiB;
      hostFirst = hostMiB;
    }
    roomdRss.push_back(roomdMiB);
    hostRss.push_back(hostMiB);
    if (memoryLog) {
      std::fprintf(memoryLog, "%g %.1f %.1f", period * o.period / 60, roomdMiB, hostMiB);
      for (auto& b : bots) std::fprintf(memoryLog, " %.1f", b.process->ResidentMiB());
      std::fprintf(memoryLog, "\n");
      std::fflush(memoryLog);
    }
    // Taken from the last stats line roomd printed, so the figures can trail the moment of the row
    // by some seconds.
    const unsigned long long forged = std::strtoull(Field(roomdStats, "forged").c_str(), nullptr, 10);
    const unsigned long long late = std::strtoull(Field(roomdStats, "replayed").c_str(), nullptr, 10);
    const std::uint64_t dropped = proxy.Stats().dropped;
    std::uint64_t botOverflow = 0;
    for (auto& b : bots) botOverflow += soak::UdpSocketDrops(b.process->Pid());
    // In the order of the table's heading; this process stands for the proxy, whose sockets it
    // holds.
    const std::uint64_t overflow[4] = {soak::UdpSocketDrops(roomd.Pid()), soak::UdpSocketDrops(host.Pid()), botOverflow,
                                       soak::UdpSocketDrops(::getpid())};
    std::printf("| %g | %s / %s / %s | %.1f | %.1f | %.1f (%.1f) | %llu / %llu | %llu | %llu / %llu / %llu / %llu | %d | %zu (%d) | %.2f | %d | %d | %.0f |\n",
                period * o.period / 60, Field(hostFrames, "mediana").c_str(), Field(hostFrames, "p99").c_str(),
                Field(hostFrames, "pior").c_str(), roomdMiB,
                hostMiB, Median(botRss), botRss.empty() ? 0.0 : *std::max_element(botRss.begin(), botRss.end()),
                forged - forgedBefore, late - lateBefore, static_cast<unsigned long long>(dropped - droppedBefore),
                static_cast<unsigned long long>(overflow[0] - overflowBefore[0]),
                static_cast<unsigned long long>(overflow[1] - overflowBefore[1]),
                static_cast<unsigned long long>(overflow[2] - overflowBefore[2]),
                static_cast<unsigned long long>(overflow[3] - overflowBefore[3]),
                compared, desyncs.size(), lasting, worst, disconnects, crashed, LoadAverage());
    std::fflush(stdout);
    if (desyncLog) std::fflush(desyncLog);
    forgedBefore = forged;
    lateBefore = late;
    droppedBefore = dropped;
    std::copy(std::begin(overflow), std::end(overflow), std::begin(overflowBefore));
    // Checked after the row is printed, so the period in which either one ended is still shown.
    if (!host.Alive() || !roomd.Alive()) {
      std::printf("\nsoak: %s ended during the run\n", host.Alive() ? "roomd" : "the host");
      return 1;
    }
  }

  // Memory after the first period, against the end.
  auto growth = [](double first, double last) { return first > 0 ? 100 * (last - first) / first : 0.0; };
  std::vector<double> botGrowth;
  for (auto& b : bots)
    if (b.process->Alive() && b.rssFirst > 0) botGrowth.push_back(growth(b.rssFirst, b.process->ResidentMiB()));
  if (!roomdRss.empty())
    std::printf("\nresident MiB, first period -> last: roomd %.1f -> %.1f, host %.1f -> %.1f\n", roomdFirst,
                roomdRss.back(), hostFirst, hostRss.back());
  std::printf("bots' growth %%:");
  // A bot that has ended reads as 0 MiB and so shows -100.0 here, while the median below leaves it
  // out.
  for (auto& b : bots)
    std::printf(" %d:%+.1f", b.number, b.rssFirst > 0 ? growth(b.rssFirst, b.process->ResidentMiB()) : 0.0);
  std::printf("\n");
  std::printf("memory growth after the first period: roomd %+.1f %%, host %+.1f %%, bots median %+.1f %% (max %+.1f %%)\n",
              growth(roomdFirst, roomd.ResidentMiB()), growth(hostFirst, host.ResidentMiB()), Median(botGrowth),
              botGrowth.empty() ? 0.0 : *std::max_element(botGrowth.begin(), botGrowth.end()));
  std::printf("desyncs over the run: %d (lasting %d), worst %.2f m; bots crashed %d, disconnected %d\n", desyncTotal,
              lastingTotal, worstEver, crashed, disconnects);

  // The host dies: each bot should be back in the menu with the closed-room text.
  const double killedAt = Now();
  // SIGKILL leaves the host no chance to announce the end, so the bots' return does not depend on
  // a farewell from it.
  host.Signal(SIGKILL);
  // Ends early once each bot that got in is back in the menu or its process has ended.
  pump(60, [&] {
    return std::all_of(bots.begin(), bots.end(), [](Bot& b) { return !b.playing || b.inMenu || !b.process->Alive(); });
  });
  std::vector<double> times;
  std::map<std::string, int> texts;
  int stuck = 0;
  for (auto& b : bots) {
    if (!b.playing) continue;
    // A bot that was in the menu before the kill counts neither as returned nor as stuck. One that
    // got in and whose process ended without a "menu" line counts as stuck.
    if (b.inMenu && b.menuAt >= killedAt) {
      times.push_back(b.menuAt - killedAt);
      ++texts[b.menuText];
    } else if (!b.inMenu) {
      ++stuck;
    }
  }
  std::sort(times.begin(), times.end());
  std::printf("host killed: %zu bots back in the menu, %d still in the room after 60 s; seconds min %.2f median %.2f max %.2f\n",
              times.size(), stuck, times.empty() ? 0.0 : times.front(), Median(times),
              times.empty() ? 0.0 : times.back());
  for (auto& [text, n] : texts) std::printf("  %d x \"%s\"\n", n, text.c_str());
  std::printf("each bot's seconds back to the menu:");
  for (auto& b : bots) {
    if (!b.playing) std::printf(" %d:never-in", b.number);
    else if (b.inMenu && b.menuAt >= killedAt) std::printf(" %d:%.2f", b.number, b.menuAt - killedAt);
    else std::printf(" %d:%s", b.number, b.inMenu ? "left-before" : "stuck");
  }
  std::printf("\n");
  std::fflush(stdout);
  // The bots go first, while roomd still runs; the host and the proxy are cleaned up by their
  // destructors.
  for (auto& b : bots) b.process->Stop(2);
  roomd.Stop(5);
  // Only crashes, as counted in the last period, and stuck bots fail the run; desyncs, disconnects
  // and memory growth are printed but do not change the result.
  return crashed == 0 && stuck == 0 ? 0 : 1;
}
