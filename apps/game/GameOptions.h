#pragma once
// The game program's command line.
#include <cstdint>
#include <string>
#include <vector>

namespace gameapp {

enum class RoomChoice { Offline, Menu, Create, Join };

struct GameOptions {
  bool headless = false;
  // Where the run goes: the menu for a player at the window; --offline (and every run
  // without a window, where nobody could click) goes straight into an offline room.
  RoomChoice room = RoomChoice::Menu;
  std::string roomName;  // --create
  std::string joinCode;  // --join
  std::string roomdHost = "127.0.0.1";
  int roomdPort = 7770;
  bool roomdTls = false;   // --roomd https://...
  std::string roomdCa;     // --roomd-ca: the certificate authority of a private roomd
  bool roomdGiven = false;
  std::string consent;  // "", "accept" or "decline"
  std::string scriptFile;
  std::string screenshot;
  long long frames = -1;
  double seconds = -1;
  double stepSeconds = 0;  // 0: by the wall clock
  int width = 1280, height = 720;
  std::string dataFolder;
  int port = 27015;
  bool navMesh = true;
  int pedestrians = -1;  // -1: as many as the content says
  bool flat = false;
  double reportEvery = 0;
  int quality = -1;        // --quality: the graphics level for this run; -1: the stored one
  bool frameTimes = false; // --frame-times: the frame-time readout from the start (F3)
  bool help = false;
};

// The most pedestrians --pedestrians may ask for.
inline constexpr int kMaxPedestrians = 1000;

// Parses argv (without the program name); false with a Portuguese message in `error`.
bool ParseGameOptions(const std::vector<std::string>& args, GameOptions& out, std::string& error);
std::string GameUsage();
// A whole number / a finite number filling the whole text (command-line values).
bool ParseInt(const std::string& s, long long& out);
bool ParseDouble(const std::string& s, double& out);
// "HOST:PORT" into its parts; false when malformed.
bool ParseHostPort(const std::string& text, std::string& host, int& port);
// roomd's address: "HOST:PORT", "http://HOST:PORT" or "https://HOST:PORT" (TLS).
bool ParseRoomdAddress(const std::string& text, std::string& host, int& port, bool& tls);
// The address back as text, with its scheme.
std::string RoomdAddressText(const std::string& host, int port, bool tls);

}  // namespace gameapp
