// The game program's command line: what each flag sets, and clear refusals of bad input.
#include <gtest/gtest.h>

#include "apps/game/GameOptions.h"

namespace gameapp {
namespace {

// Each call parses into a fresh GameOptions, so whatever the arguments leave alone keeps its
// default. The check is non-fatal: on a refusal the test fails with the parser's message, yet the
// options still come back and the caller's own checks run too.
GameOptions Parse(std::vector<std::string> args) {
  GameOptions o;
  std::string error;
  EXPECT_TRUE(ParseGameOptions(args, o, error)) << error;
  return o;
}

TEST(GameOptions, DefaultsGoIntoAnOfflineRoomWithAWindow) {
  const GameOptions o = Parse({});
  EXPECT_EQ(o.room, RoomChoice::Menu) << "a player at the window starts in the menu";
  EXPECT_EQ(Parse({"--offline"}).room, RoomChoice::Offline) << "the quick start, on request";
  EXPECT_EQ(Parse({"--headless"}).room, RoomChoice::Offline) << "nobody could click the menu";
  // An explicit room choice wins over the one that --headless implies.
  EXPECT_EQ(Parse({"--headless", "--menu"}).room, RoomChoice::Menu);
  EXPECT_FALSE(o.headless);
  EXPECT_EQ(o.roomdHost, "127.0.0.1");
  EXPECT_EQ(o.roomdPort, 7770);
  EXPECT_EQ(o.port, 27015);
  EXPECT_TRUE(o.navMesh);
  // -1 stands for "not given": the flag itself refuses -1 and accepts 0, so a request for no
  // pedestrians stays distinct from no request.
  EXPECT_EQ(o.pedestrians, -1);
}

TEST(GameOptions, FlagsSetTheirFields) {
  // --join is given along with --headless, so this also shows that the offline default does not
  // override it. The roomd address has no scheme here and splits at the colon into host and port.
  GameOptions o = Parse({"--headless", "--roomd", "10.0.0.2:9000", "--join", "ABC123", "--frames", "30", "--step",
                         "0.02", "--size", "800x600", "--consent", "decline", "--report", "0.5", "--no-navmesh",
                         "--pedestrians", "0"});
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.room, RoomChoice::Join);
  EXPECT_EQ(o.joinCode, "ABC123");
  EXPECT_EQ(o.roomdHost, "10.0.0.2");
  EXPECT_EQ(o.roomdPort, 9000);
  EXPECT_EQ(o.frames, 30);
  EXPECT_DOUBLE_EQ(o.stepSeconds, 0.02);
  EXPECT_EQ(o.width, 800);
  EXPECT_EQ(o.height, 600);
  EXPECT_EQ(o.consent, "decline");
  EXPECT_DOUBLE_EQ(o.reportEvery, 0.5);
  EXPECT_FALSE(o.navMesh);
  EXPECT_EQ(o.pedestrians, 0);
  EXPECT_EQ(o.quality, -1) << "the stored level unless asked";
  EXPECT_FALSE(o.frameTimes);
  o = Parse({"--quality", "2", "--frame-times"});
  EXPECT_EQ(o.quality, 2);
  EXPECT_TRUE(o.frameTimes);
  o = Parse({"--create", "Praia"});
  EXPECT_EQ(o.room, RoomChoice::Create);
  EXPECT_EQ(o.roomName, "Praia");
  EXPECT_FALSE(o.roomdTls);
  // The https scheme turns TLS on and is left out of the stored host; RoomdAddressText below puts
  // the three parts back into the same text.
  o = Parse({"--roomd", "https://salas.example:8443", "--roomd-ca", "/etc/salas-ca.pem"});
  EXPECT_TRUE(o.roomdTls);
  EXPECT_EQ(o.roomdHost, "salas.example");
  EXPECT_EQ(o.roomdPort, 8443);
  EXPECT_EQ(o.roomdCa, "/etc/salas-ca.pem");
  EXPECT_EQ(RoomdAddressText(o.roomdHost, o.roomdPort, o.roomdTls), "https://salas.example:8443");
  // A lone trailing slash is accepted, while a real path after the port is among the refusals
  // below.
  o = Parse({"--roomd", "http://10.0.0.2:9000/"});
  EXPECT_FALSE(o.roomdTls);
  EXPECT_EQ(o.roomdPort, 9000);
}

TEST(GameOptions, BadInputIsRefusedWithAMessage) {
  // Each row is a whole command line. Some sit just past a limit, such as 70000 for a port that
  // ends at 65535. "nan" needs its own row because it compares false with every number, so a plain
  // "less than" check would let it through.
  const std::vector<std::vector<std::string>> bad = {
      {"--roomd", "semporta"},    {"--roomd", "host:0"},       {"--roomd", "host:70000"}, {"--frames", "-1"},
      {"--frames", "dez"},        {"--step", "0"},             {"--step", "2"},           {"--size", "10x10"},
      {"--create", ""},           {"--create", "nome longo"},  {"--create", "123456789012"},
      {"--consent", "talvez"},    {"--port", "0"},             {"--seconds"},             {"--nada"},
      {"--create", "A", "--join", "B"},                          {"--seconds", "nan"},
      {"--quality", "-1"},        {"--quality", "alta"},
      {"--roomd", "ftp://host:1"}, {"--roomd", "https://user@host:1"}, {"--roomd", "https://host:1/path"},
      {"--roomd-ca", "ca.pem"},  // only with https
      {"--pedestrians", "-1"},   {"--pedestrians", "1001"},   {"--pedestrians", "muitos"},
  };
  for (const auto& args : bad) {
    // Options and message are new for each row, so text left by an earlier refusal cannot satisfy
    // the check for a message.
    GameOptions o;
    std::string error;
    EXPECT_FALSE(ParseGameOptions(args, o, error)) << args[0];
    EXPECT_FALSE(error.empty()) << args[0];
  }
}

}  // namespace
}  // namespace gameapp
