// The version page the game's menu checks once per run: GET /v1/version and its flag.
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <thread>
#include <vector>

#include "apps/roomd/Options.h"
#include "apps/roomd/VersionRoute.h"

using namespace roomd;

TEST(VersionRoute, ServesTheLatestVersionAsTheWholeBody) {
  Options opt;
  std::string error;
  // Parsing strips the leading zeros, so 0013 is stored and served as 13.
  ASSERT_TRUE(ParseOptions({"--latest-version", "0013"}, opt, error)) << error;
  EXPECT_EQ(opt.latestVersion, "13");  // normalised: the game parses the body as a number

  httplib::Server server;
  InstallVersionRoute(server, opt.latestVersion);
  // Binding before the thread starts gives the client its port; the wait below then makes sure the
  // server is running.
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::yield();

  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(2);
  client.set_read_timeout(5);
  auto r = client.Get("/v1/version");
  // Stop and join come before the assertions: a failed ASSERT returns from the test, and
  // destroying a thread still joinable would end the whole process.
  server.stop();
  thread.join();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "13");
  EXPECT_EQ(r->get_header_value("Cache-Control"), "no-cache");
}

TEST(VersionRoute, TheFlagTakesOnlyAWholeNumberTheGameCanRead) {
  Options defaults;
  EXPECT_EQ(defaults.latestVersion, "1");
  // 2147483648 is one above the largest 32-bit signed integer; 2147483647, accepted below, is that
  // largest value.
  for (const char* bad : {"abc", "-1", "1.5", "+2", " 3", "2147483648", "12a", ""}) {
    Options opt;
    std::string error;
    EXPECT_FALSE(ParseOptions({"--latest-version", bad}, opt, error)) << bad;
    EXPECT_NE(error.find("--latest-version"), std::string::npos) << bad;
    // A refused value must leave the default untouched.
    EXPECT_EQ(opt.latestVersion, "1") << bad;
  }
  Options opt;
  std::string error;
  EXPECT_TRUE(ParseOptions({"--latest-version", "2147483647"}, opt, error));
  EXPECT_EQ(opt.latestVersion, "2147483647");
}
