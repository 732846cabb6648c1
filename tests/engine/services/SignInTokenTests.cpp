// The device's sign-in token file: what counts as a token, reading without following links,
// and writing privately through a new file renamed into place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/services/SignInToken.h"

using namespace eng::services;

namespace {
// Tests the sign-in token file at two levels: the parser on plain strings, then the reader and
// writer on real files. The fixture gives each disk test an empty directory and deletes it
// afterwards, and kToken is the one good value all the tests build on, 3 + 64 = 67 bytes long. The
// writing test reads its result back through ReadTokenFile, so both ends must agree on the format.
const std::string kToken = "v1." + std::string(64, 'a');

struct TokenFiles : ::testing::Test {
  std::filesystem::path dir;
  void SetUp() override {
    // The process id keeps test runs going on at the same time out of each other's directory.
    dir = std::filesystem::temp_directory_path() / ("token-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // The temporary stream closes at the end of the statement, so the bytes are in the file before a
  // reader opens it.
  void Put(const std::string& name, const std::string& bytes) { std::ofstream(dir / name, std::ios::binary) << bytes; }
};
}  // namespace

TEST(SignInToken, OnlyAWellFormedTokenOnOneLineIsRead) {
  struct Case {
    std::string bytes;
    bool ok;
  };
  // The last two cases keep the full 67 bytes, so the bad byte itself must cause the refusal, not
  // the length.
  const std::vector<Case> cases = {
      {kToken, true},
      {kToken + "\n", true},
      {kToken + "\r\n", true},
      {kToken + "\n\n", false},
      {kToken + "\nextra", false},
      {"v1." + std::string(63, 'a'), false},
      {"v1." + std::string(64, 'A'), false},  // the service writes lower case
      {"v2." + std::string(64, 'a'), false},
      {"", false},
      {"\xff\xfe garbage", false},
      {std::string("v1.") + std::string(63, 'a') + "\xc3", false},
      {std::string(kToken.data(), 10) + std::string(1, '\0') + kToken.substr(11), false},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseTokenFile(c.bytes).has_value(), c.ok) << c.bytes;
}

TEST_F(TokenFiles, DamagedMissingAndLinkedFilesAreToldApart) {
  std::string token;
  EXPECT_EQ(ReadTokenFile((dir / "none").string(), token), TokenFileState::Missing);
  Put("good", kToken + "\n");
  EXPECT_EQ(ReadTokenFile((dir / "good").string(), token), TokenFileState::Read);
  EXPECT_EQ(token, kToken);
  Put("garbage", "\x80\x81 not a token");
  EXPECT_EQ(ReadTokenFile((dir / "garbage").string(), token), TokenFileState::Damaged);
  // The good read left kToken in this string, so an empty value proves that a damaged file clears
  // the output.
  EXPECT_TRUE(token.empty());
  Put("huge", std::string(100000, 'a'));
  EXPECT_EQ(ReadTokenFile((dir / "huge").string(), token), TokenFileState::Damaged);
  std::filesystem::create_directory(dir / "folder");
  EXPECT_EQ(ReadTokenFile((dir / "folder").string(), token), TokenFileState::Damaged);
  // A link is never followed, even to a good token.
  std::filesystem::create_symlink(dir / "good", dir / "link");
  // The target was read successfully above, so only the link itself can make this Damaged.
  EXPECT_EQ(ReadTokenFile((dir / "link").string(), token), TokenFileState::Damaged);
}

TEST_F(TokenFiles, WritingReplacesALinkInsteadOfWritingThroughIt) {
  Put("victim", "precious");
  std::filesystem::create_symlink(dir / "victim", dir / "token");
  std::string error;
  ASSERT_TRUE(WriteTokenFile((dir / "token").string(), kToken, error)) << error;
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "token"));
  std::ifstream victim(dir / "victim");
  std::string kept;
  std::getline(victim, kept);
  EXPECT_EQ(kept, "precious");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "token").c_str(), &st), 0);
  // The mask drops the file type bits, leaving read and write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string token;
  EXPECT_EQ(ReadTokenFile((dir / "token").string(), token), TokenFileState::Read);
  EXPECT_EQ(token, kToken);
  // Nothing is left beside it, and only tokens are written.
  int files = 0;
  // With position 0, rfind matches only at the start of a name, so "victim" is not counted but a
  // leftover such as "token.x" would be.
  for (auto& e : std::filesystem::directory_iterator(dir)) files += e.path().filename().string().rfind("token", 0) == 0;
  EXPECT_EQ(files, 1);
  EXPECT_FALSE(WriteTokenFile((dir / "token").string(), "v1.bad", error));
  EXPECT_FALSE(WriteTokenFile((dir / "missing-folder" / "token").string(), kToken, error));
}
