// A real kill -9 of a process that uses the store: what was flushed is there afterwards and
// the file opens cleanly, wherever the kill landed.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "engine/device/StoredSettings.h"
#include "tests/engine/device/TempFolder.h"

namespace eng {
namespace {

using testing::TempFolder;

std::string IntegrityCheck(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_stmt* stmt = nullptr;
  std::string result = "no answer";
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW)
    result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return result;
}

// Runs `body(writeFd)` in a child process and returns its pid and the read end of its pipe.
template <typename Body>
pid_t SpawnChild(Body body, int* readFd) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    try {
      body(fds[1]);
    } catch (...) {
    }
    ::_exit(3);  // the body never returns while the test runs as intended
  }
  ::close(fds[1]);
  *readFd = fds[0];
  return pid;
}

// Reads `count` progress bytes from the child; false if it stopped writing (or 60 s passed:
// a hang guard, not a timing check).
bool ReadProgress(int fd, int count) {
  for (int got = 0; got < count;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 60000) <= 0) return false;
    char buffer[64];
    const ssize_t n = ::read(fd, buffer, std::min<ssize_t>(sizeof buffer, count - got));
    if (n <= 0) return false;
    got += static_cast<int>(n);
  }
  return true;
}

void KillAndReap(pid_t pid) {
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

TEST(StoredSettingsKill, AKilledProcessKeepsWhatWasFlushedAndLosesOnlyLaterChanges) {
  TempFolder dir;
  const auto folder = dir.Path();
  int progress = -1;
  const pid_t pid = SpawnChild(
      [&folder](int out) {
        StoredSettings s(folder);
        s.SetFloat("cash", 1512);
        s.SetString("username", "Convidado");
        s.SetInt("Ammo0RoleplayMode", 30);
        s.Save();
        s.Tick(0);
        s.SetInt("Ammo0RoleplayMode", 31);  // flushed by the write-behind, not by Save
        s.Tick(1.5);
        for (int i = 0; i < 1000; ++i) s.SetInt("late" + std::to_string(i), i);  // never flushed
        s.SetFloat("cash", 0);
        (void)!::write(out, "R", 1);
        for (;;) ::pause();
      },
      &progress);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(ReadProgress(progress, 1));
  KillAndReap(pid);
  ::close(progress);

  const auto file = folder / StoredSettings::kFileName;
  EXPECT_EQ(IntegrityCheck(file), "ok");
  StoredSettings s(folder);
  EXPECT_FALSE(s.SetAsideFile().has_value());
  EXPECT_EQ(s.GetFloat("cash"), 1512);
  EXPECT_EQ(s.GetString("username"), "Convidado");
  EXPECT_EQ(s.GetInt("Ammo0RoleplayMode"), 31);
  EXPECT_FALSE(s.HasKey("late0"));
  EXPECT_EQ(s.Count(), 3u);
}

// The child rewrites 200 keys per flush, forever; the kill lands mid-flush or between
// flushes. Every flush is one transaction, so all keys show one generation, at least the last
// one the child reported as flushed.
TEST(StoredSettingsKill, AKillDuringFlushesNeverLeavesAHalfWrittenOrCorruptStore) {
  TempFolder dir;
  const auto folder = dir.Path();
  constexpr int kKeys = 200;
  constexpr int kReported = 40;
  int progress = -1;
  const pid_t pid = SpawnChild(
      [&folder](int out) {
        StoredSettings s(folder);
        double now = 0;
        for (int generation = 1;; ++generation) {
          for (int i = 0; i < kKeys; ++i) s.SetInt("gen" + std::to_string(i), generation);
          s.SetString("text" + std::to_string(generation % 7), std::string(1000, 'a' + generation % 26));
          if (generation % 2 == 0) {
            s.Save();
          } else {
            s.Tick(now += 1.0);
          }
          (void)!::write(out, "G", 1);
        }
      },
      &progress);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(ReadProgress(progress, kReported));
  KillAndReap(pid);
  ::close(progress);

  const auto file = folder / StoredSettings::kFileName;
  EXPECT_EQ(IntegrityCheck(file), "ok");
  StoredSettings s(folder);
  EXPECT_FALSE(s.SetAsideFile().has_value());
  const int generation = s.GetInt("gen0", -1);
  EXPECT_GE(generation, kReported);
  for (int i = 0; i < kKeys; ++i) ASSERT_EQ(s.GetInt("gen" + std::to_string(i), -1), generation) << i;
  EXPECT_EQ(s.GetString("text" + std::to_string(generation % 7)),
            std::string(1000, static_cast<char>('a' + generation % 26)));
}

}  // namespace
}  // namespace eng
