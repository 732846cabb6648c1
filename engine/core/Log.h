#pragma once
// The engine's log: plain lines of three kinds (information, error, exception).
// Lines go to stderr and to every active LogCapture (tests capture them).
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace eng {

enum class LogKind { Info, Error, Exception };

struct LogLine {
  LogKind kind;
  std::string text;  // the message, prefixed by the runtime's name when one is being stepped
};

class Log {
 public:
  static void Info(std::string_view text) { Write(LogKind::Info, text); }
  static void Error(std::string_view text) { Write(LogKind::Error, text); }
  static void Exception(const std::exception& e) { Write(LogKind::Exception, e.what()); }
  static void Exception(std::string_view text) { Write(LogKind::Exception, text); }

  template <typename... A>
    requires(sizeof...(A) > 0)
  static void Info(fmt::format_string<A...> f, A&&... a) {
    Write(LogKind::Info, fmt::format(f, std::forward<A>(a)...));
  }
  template <typename... A>
    requires(sizeof...(A) > 0)
  static void Error(fmt::format_string<A...> f, A&&... a) {
    Write(LogKind::Error, fmt::format(f, std::forward<A>(a)...));
  }

  static void Write(LogKind kind, std::string_view text);
  // Whether lines are also printed to stderr (default true; ENG_LOG_QUIET=1 turns it off).
  static void SetEcho(bool echo);
};

// Collects every line written while it lives (nested captures each see all lines).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogLine>& Lines() const { return lines_; }
  // Number of lines of `kind` whose text contains `needle`.
  int Count(LogKind kind, std::string_view needle = {}) const;
  bool Contains(std::string_view needle) const;
  void Clear() { lines_.clear(); }

 private:
  friend class Log;
  std::vector<LogLine> lines_;
};

}  // namespace eng
