// The host's command line: what the flags set, and clear refusals of bad input.
#include <gtest/gtest.h>

#include "apps/host/HostOptions.h"

namespace hostapp {
namespace {

TEST(HostOptions, OfflineByDefaultAndOnlineWithRoomd) {
  HostOptions o;
  std::string error;
  ASSERT_TRUE(ParseHostOptions({}, o, error)) << error;
  EXPECT_FALSE(o.online);
  EXPECT_EQ(o.bots, 0);
  EXPECT_EQ(o.botNumber, -1);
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
}

TEST(HostOptions, BadInputIsRefusedWithAMessage) {
  const std::vector<std::vector<std::string>> bad = {
      {"--bots", "64"}, {"--bots", "-1"},   {"--bots"},           {"--roomd", "x"},
      {"--port", "0"},  {"--create", ""},   {"--seconds", "-2"},  {"--bot", "1", "--roomd", "127.0.0.1:1"},
      {"--talvez"},
  };
  for (const auto& args : bad) {
    HostOptions o;
    std::string error;
    EXPECT_FALSE(ParseHostOptions(args, o, error)) << args[0];
    EXPECT_FALSE(error.empty()) << args[0];
  }
}

}  // namespace
}  // namespace hostapp
