#pragma once
// Starts a private virtual X display (Xvfb) for a test, on a free display number, and stops
// it when destroyed. DISPLAY is set for the process while it runs.
#include <string>
#include <sys/types.h>

namespace frontend::testing {

class XvfbServer {
 public:
  // Empty when Xvfb is not installed.
  static std::string FindXvfb();
  XvfbServer() = default;
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // Starts `Xvfb :N -screen 0 WxHx24`; false with the reason in `error`.
  bool Start(int width, int height, std::string* error);
  void Stop();
  int Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  int display_ = -1;
  std::string previousDisplay_;
  bool hadDisplay_ = false;
};

}  // namespace frontend::testing
