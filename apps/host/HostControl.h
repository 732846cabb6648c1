#pragma once
// The host's and its bots' line protocol for a program that drives them (the soak): commands
// come on standard input, one a line, and are read without ever blocking a frame; answers and
// news go to standard output, one a line.
//
//   bot:  "still" / "walk"  the bot stands / walks on;  "report"  its characters
//         ("jogadores: ..." as RoomReport writes it);  news: "sala" once it plays in the
//         room, "menu TEXT" once it is back in the menu (TEXT: the last room error)
//   host: "report" its characters;  "frames" the step times since the last ask:
//         "quadros N mediana MS p99 MS pior MS";  "quit" closes the room
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/services/OnlineServices.h"
#include "game/Online/RoomTransports.h"

namespace hostapp {

class ControlInput {
 public:
  // The next whole line on standard input, if one has come; never waits.
  std::optional<std::string> Poll();
  bool Closed() const { return closed_; }

 private:
  std::string buffer_;
  bool closed_ = false;
};

// Writes one line to standard output at once.
void Say(const std::string& line);

// The step times of one period.
class FrameTimes {
 public:
  void Add(double seconds) { samples_.push_back(seconds); }
  // "quadros N mediana MS p99 MS pior MS", and a new period begins.
  std::string Take();

 private:
  std::vector<double> samples_;
};

// The real relay transports, with every datagram sent to `host`:`port` instead of the relay
// the grant names (a test network in between, such as the soak's lossy proxy).
std::shared_ptr<game::RoomTransports> RelayTransportsVia(const std::string& host, int port);

}  // namespace hostapp
