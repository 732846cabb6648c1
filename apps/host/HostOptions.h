#pragma once
// The headless host's command line.
#include <string>
#include <vector>

namespace hostapp {

struct HostOptions {
  bool online = false;        // --roomd given: an online room through roomd
  std::string roomdHost = "127.0.0.1";
  int roomdPort = 7770;
  bool roomdTls = false;      // --roomd https://...
  std::string roomdCa;        // --roomd-ca
  std::string roomName = "Servidor";
  bool isPrivate = false;
  int bots = 0;
  int players = 0;            // --players: the online room's size (0: the menu's, or one per bot)
  bool botProcesses = false;
  bool runBots = true;        // bots walk (off: they stand still)
  double seconds = -1;
  double reportEvery = 0;
  int port = 27015;           // the offline room's port
  std::string dataFolder;     // empty: settings in memory only
  bool navMesh = true;
  bool flat = false;
  bool help = false;
  bool control = false;       // --control: commands on stdin, news on stdout (HostControl.h)
  std::string relayViaHost;   // --relay-via: a bot's relay datagrams go there (a test network)
  int relayViaPort = 0;
  // Internal: this process is one bot of a host (see --bot).
  int botNumber = -1;
  std::string joinCode;       // the bot's room (online)
};

bool ParseHostOptions(const std::vector<std::string>& args, HostOptions& out, std::string& error);
std::string HostUsage();

}  // namespace hostapp
