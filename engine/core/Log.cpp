/*
 * Builds each log line, prints it to stderr when echo is on, and appends a copy to the captures
 * registered on the calling thread. A LogCapture joins that thread's list on construction and
 * leaves it on destruction, so Write reaches it without further setup.
 */
#include "engine/core/Log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/Runtime.h"

namespace eng {
namespace {

// Captures are per thread: each test (and each runtime stepped on it) writes on one thread.
thread_local std::vector<LogCapture*> tCaptures;

// The environment is read once, on first use; SetEcho then changes the same flag for all threads.
bool& EchoFlag() {
  static bool echo = [] {
    const char* q = std::getenv("ENG_LOG_QUIET");
    return !(q && std::strcmp(q, "1") == 0);
  }();
  return echo;
}

const char* KindName(LogKind k) {
  switch (k) {
    case LogKind::Info: return "info";
    case LogKind::Error: return "error";
    case LogKind::Exception: return "exception";
  }
  return "info";
}

}  // namespace

void Log::SetEcho(bool echo) { EchoFlag() = echo; }

void Log::Write(LogKind kind, std::string_view text) {
  std::string line;
  if (Runtime* rt = Runtime::CurrentOrNull()) {
    line.reserve(rt->Name().size() + text.size() + 3);
    line += '[';
    line += rt->Name();
    line += "] ";
  }
  line += text;
  if (EchoFlag()) std::fprintf(stderr, "%s: %s\n", KindName(kind), line.c_str());
  for (LogCapture* c : tCaptures) c->lines_.push_back({kind, line});
}

LogCapture::LogCapture() { tCaptures.push_back(this); }
// Erased by address, so captures may end in any order, but on the thread that created them.
LogCapture::~LogCapture() { std::erase(tCaptures, this); }

int LogCapture::Count(LogKind kind, std::string_view needle) const {
  int n = 0;
  for (auto& l : lines_)
    if (l.kind == kind && (needle.empty() || l.text.find(needle) != std::string::npos)) ++n;
  return n;
}

bool LogCapture::Contains(std::string_view needle) const {
  for (auto& l : lines_)
    if (l.text.find(needle) != std::string::npos) return true;
  return false;
}

}  // namespace eng
