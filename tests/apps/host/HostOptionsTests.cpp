// The host's command line: what the flags set, and clear refusals of bad input.
#include <gtest/gtest.h>

#include "apps/host/HostOptions.h"

namespace hostapp {
namespace {

// Runs the host's argument parser on flag lists, with no host process behind it. Good lists are
// checked field by field in the filled options, bad ones for a false return and a message.
TEST(HostOptions, OfflineByDefaultAndOnlineWithRoomd) {
  HostOptions o;
  std::string error;
  ASSERT_TRUE(ParseHostOptions({}, o, error)) << error;
  EXPECT_FALSE(o.online);
  EXPECT_EQ(o.bots, 0);
  EXPECT_EQ(o.botNumber, -1);
  // Reset first, so no value left by the previous parse can satisfy the checks below.
  o = {};
  ASSERT_TRUE(ParseHostOptions({"--roomd", "127.0.0.1:9000", "--create", "Praia", "--private", "--bots", "32",
                                "--bot-processes", "--report", "2"},
                               o, error))
      << error;
  EXPECT_TRUE(o.online);
  EXPECT_EQ(o.roomdPort, 9000);
  EXPECT_EQ(o.roomName, "Praia");
  EXPECT_TRUE(o.isPrivate);
  EXPECT_EQ(o.bots, 32);
  EXPECT_TRUE(o.botProcesses);
  EXPECT_DOUBLE_EQ(o.reportEvery, 2);
  EXPECT_EQ(o.players, 0);  // one place per bot, made by the host
  o = {};
  ASSERT_TRUE(ParseHostOptions({"--bot", "3", "--roomd", "127.0.0.1:9000", "--join", "ABC123", "--relay-via",
                                "127.0.0.1:4000", "--control", "--players", "33"},
                               o, error))
      << error;
  EXPECT_EQ(o.botNumber, 3);
  EXPECT_EQ(o.relayViaHost, "127.0.0.1");
  EXPECT_EQ(o.relayViaPort, 4000);
  EXPECT_TRUE(o.control);
  EXPECT_EQ(o.players, 33);
}

TEST(HostOptions, BadInputIsRefusedWithAMessage) {
  // Several entries sit just past a limit: 64 bots are refused where 32 pass above, and 65 players
  // where 33 pass. "--bot 1" comes with a roomd address but no "--join".
  const std::vector<std::vector<std::string>> bad = {
      {"--bots", "64"}, {"--bots", "-1"},   {"--bots"},           {"--roomd", "x"},
      {"--port", "0"},  {"--create", ""},   {"--seconds", "-2"},  {"--bot", "1", "--roomd", "127.0.0.1:1"},
      {"--talvez"},     {"--players", "1"}, {"--players", "65"}, {"--relay-via", "127.0.0.1"},
      {"--relay-via", "h:0"},
  };
  for (const auto& args : bad) {
    HostOptions o;
    // Declared inside the loop, so each refusal has to write its own message.
    std::string error;
    EXPECT_FALSE(ParseHostOptions(args, o, error)) << args[0];
    EXPECT_FALSE(error.empty()) << args[0];
  }
}

}  // namespace
}  // namespace hostapp
