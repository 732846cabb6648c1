// roomd's command line for several instances: what --redis and its companions set, and the
// combinations refused with a message.
#include <gtest/gtest.h>

#include "apps/roomd/Options.h"

using namespace roomd;

TEST(Options, RedisNamesItsEndpointAndNeedsTheSharedSecret) {
  Options o;
  std::string error;
  ASSERT_TRUE(ParseOptions({}, o, error)) << error;
  EXPECT_FALSE(o.redis);  // one command still plays: everything in memory
  o = {};
  ASSERT_TRUE(ParseOptions({"--redis", "cache.local:6380", "--secret-file", "/etc/s", "--redis-prefix", "sala:",
                            "--redis-password-file", "/etc/p", "--stats", "5"},
                           o, error))
      << error;
  EXPECT_TRUE(o.redis);
  EXPECT_EQ(o.redisEndpoint.host, "cache.local");
  EXPECT_EQ(o.redisEndpoint.port, 6380);
  EXPECT_EQ(o.redisPrefix, "sala:");
  EXPECT_EQ(o.redisPasswordFile, "/etc/p");
  EXPECT_TRUE(o.redisEndpoint.password.empty());  // read from the file at start, never a flag
  EXPECT_DOUBLE_EQ(o.statsEvery, 5);

  const std::vector<std::vector<std::string>> bad = {
      {"--redis", "127.0.0.1:6379"},  // no shared secret: instances would not know each other's players
      {"--redis", "127.0.0.1", "--secret-file", "s"},
      {"--redis", "127.0.0.1:0", "--secret-file", "s"},
      {"--redis", "127.0.0.1:70000", "--secret-file", "s"},
      {"--redis", "a b:1", "--secret-file", "s"},
      {"--redis", "h:1", "--secret-file", "s", "--redis-prefix", "with space"},
      {"--redis-password-file", "p"},
      {"--stats", "0"},
  };
  for (const auto& args : bad) {
    Options b;
    std::string why;
    EXPECT_FALSE(ParseOptions(args, b, why)) << args[0] << " " << (args.size() > 1 ? args[1] : "");
    EXPECT_FALSE(why.empty());
  }
}

TEST(Options, HelpSaysEveryLimit) {
  const std::string usage = Usage();
  for (const char* text : {"--redis HOST:PORT", "16 KiB", "64 KiB", "--lobbies-per-player", "--allocations-per-player",
                           "--requests-per-player", "--connections-per-address", "count every instance"})
    EXPECT_NE(usage.find(text), std::string::npos) << text;
}
