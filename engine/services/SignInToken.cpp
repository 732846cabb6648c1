/*
 * Loads and stores a sign-in token, holding both directions to the same strict format. Reading
 * goes from a guarded open through a bounded read to ParseTokenFile, and `token` is set only once
 * everything has passed. Writing checks the token, fills and syncs a temporary file, renames it
 * into place and then syncs the folder.
 */
#include "engine/services/SignInToken.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace eng::services {

namespace {
constexpr std::string_view kPrefix = "v1.";
constexpr std::size_t kHexDigits = 64;
constexpr std::size_t kMaxFileBytes = 4096;

// Has to run straight after the failing call, since a later close or unlink may overwrite errno.
std::string Reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }
}  // namespace

bool IsWellFormedToken(std::string_view t) {
  if (t.size() != kPrefix.size() + kHexDigits || t.substr(0, kPrefix.size()) != kPrefix) return false;
  for (char c : t.substr(kPrefix.size()))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::optional<std::string> ParseTokenFile(std::string_view bytes) {
  std::string_view line = bytes;
  if (const auto nl = line.find('\n'); nl != std::string_view::npos) {
    // Only one line: what follows the line break may be nothing more than the break itself.
    if (nl + 1 != line.size()) return std::nullopt;
    line = line.substr(0, nl);
  }
  // Accepts a file saved with a CRLF line break; only one carriage return is dropped.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!IsWellFormedToken(line)) return std::nullopt;
  return std::string(line);
}

TokenFileState ReadTokenFile(const std::string& path, std::string& token) {
  token.clear();
  // O_NOFOLLOW makes a link at the last path component fail to open, which is reported as Damaged.
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, which S_ISREG
  // then refuses.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? TokenFileState::Missing : TokenFileState::Damaged;
  struct stat st {};
  std::string bytes;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
            static_cast<std::size_t>(st.st_size) <= kMaxFileBytes;
  if (ok) {
    // One byte more than the limit, so a file that grew after fstat shows itself: 4097 bytes read
    // means too big.
    char buf[kMaxFileBytes + 1];
    std::size_t got = 0;
    while (got < sizeof buf) {
      const ssize_t n = ::read(fd, buf + got, sizeof buf - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      got += static_cast<std::size_t>(n);
    }
    ok = ok && got <= kMaxFileBytes;
    bytes.assign(buf, got);
  }
  ::close(fd);
  if (!ok) return TokenFileState::Damaged;
  auto parsed = ParseTokenFile(bytes);
  if (!parsed) return TokenFileState::Damaged;
  token = *parsed;
  return TokenFileState::Read;
}

bool WriteTokenFile(const std::string& path, const std::string& token, std::string& error) {
  if (!IsWellFormedToken(token)) {
    error = "not a token";
    return false;
  }
  // mkstemp opens with O_CREAT | O_EXCL and mode 0600: never someone else's file or a link.
  std::string tmp = path + ".XXXXXX";
  // mkstemp writes the real name over the X's in `tmp`, which rename and unlink use later. Being
  // beside the target keeps the rename within one folder.
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    error = Reason("cannot create a file beside the token");
    return false;
  }
  bool ok = true;
  if (::fchmod(fd, 0600) != 0) {
    error = Reason("cannot make the token file private");
    ok = false;
  }
  const std::string line = token + "\n";
  // A short write counts as a failure, so a partial token is not renamed into place.
  if (ok && ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    error = Reason("cannot write the token");
    ok = false;
  }
  // Synced before the rename, so that after a crash the final name does not lead to contents that
  // never reached the disk.
  if (ok && ::fsync(fd) != 0) {
    error = Reason("cannot write the token");
    ok = false;
  }
  ::close(fd);
  // rename replaces whatever is at `path` (a link included) without following it.
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    error = Reason("cannot put the token in place");
    ok = false;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  const std::string folder = std::filesystem::path(path).parent_path().string();
  // Syncing the folder makes the rename itself durable. It is best effort: the token is already in
  // place, so a failure here is not reported. A bare file name has an empty parent, hence ".".
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace eng::services
