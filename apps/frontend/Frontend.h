#pragma once
// The desktop front end: an SDL2 window with an OpenGL 3.3 context that turns one runtime's
// models into pixels and samples, and mouse, keyboard and touch into its input model.
//
//   frontend::Frontend fe({.width = 1280, .height = 720, .title = "Cidade Online"});
//   if (!fe.Open(&error)) ...;
//   fe.Attach(runtime);
//   fe.Run(runtime);              // until the window closes; steps the runtime by wall clock
//
// or frame by frame (tests, tools):
//   fe.PollEvents(); runtime.Step(dt); fe.Draw(); fe.SaveScreenshot("shot.png"); fe.Present();
//
// Draw() draws the render model from its cameras (see GlRenderer.h), then the UI model with
// Dear ImGui (DejaVu Sans with the Latin-1 range, so "ç ã õ é ê" show), and hands the audio
// model's playing voices to the SDL2 audio mixer (volume x master, pitch, loop).
//
// F3 (or FrontendOptions::frameStats) shows the frame-time readout on the left:
// the mean frame time and rate over the last second, the scene's resolution, samples, draw
// calls, triangles and shadow maps.
#include <functional>
#include <memory>
#include <string>

struct SDL_Window;

namespace eng {
class Runtime;
}

namespace frontend {

class GlRenderer;
class AudioMixer;
class SpriteTextures;

inline constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct FrontendOptions {
  int width = 1280;
  int height = 720;
  std::string title = "Cidade Online";
  bool vsync = true;
  bool audio = true;            // open an audio device (a failure only logs)
  std::string fontPath = kDefaultFontPath;
  float fontPixelSize = 32;
  bool frameStats = false;      // the readout from the start (F3 toggles it)
};

struct FrameStats;

class Frontend {
 public:
  explicit Frontend(FrontendOptions options = {});
  ~Frontend();
  Frontend(const Frontend&) = delete;
  Frontend& operator=(const Frontend&) = delete;

  // Opens the window, GL context, ImGui and audio; false with the reason in `error`.
  bool Open(std::string* error = nullptr);
  bool IsOpen() const { return window_ != nullptr; }
  void Close();

  // The runtime whose models are drawn, heard and fed (one at a time). Marks its render
  // world as having a front end and installs the input and UI models' frame hooks.
  void Attach(eng::Runtime& runtime);
  void Detach();

  // Feeds this frame's window events into the input model. False once the window was asked
  // to close.
  bool PollEvents();
  // Draws the attached runtime's world and UI into the back buffer and updates the mix.
  void Draw();
  // Writes the back buffer as drawn by the last Draw() to a PNG file.
  bool SaveScreenshot(const std::string& path, std::string* error = nullptr);
  void Present();

  // Runs frames until the window closes or `keepRunning` returns false: events, a step of
  // the runtime by the wall-clock time since the last frame (at most 0.25 s), draw, present.
  void Run(eng::Runtime& runtime, const std::function<bool()>& keepRunning = {});

  // Extra ImGui drawing each frame, after the UI model (tools, debug panels).
  void SetOverlay(std::function<void(eng::Runtime&)> overlay) { overlay_ = std::move(overlay); }
  // Whether the UI model is drawn by the UI layer (false: only the overlay draws).
  static bool HasUiModel();

  // The readout's state, and what the last Draw() drew.
  bool FrameStatsShown() const { return statsShown_; }
  void ShowFrameStats(bool on) { statsShown_ = on; }
  const FrameStats& LastFrameStats() const;
  // Mean time between the last second's Draw() calls, in milliseconds (0 before there is one).
  double MeanFrameMilliseconds() const { return meanFrameMs_; }
  GlRenderer* Renderer() { return renderer_.get(); }

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool HasAudio() const { return audioDevice_ != 0; }
  AudioMixer* Mixer() { return mixer_.get(); }

 private:
  void InitImGui();
  void DrawUiLayer();
  void DrawFrameStats();
  void CountFrame();

  FrontendOptions options_;
  SDL_Window* window_ = nullptr;
  void* gl_ = nullptr;
  bool imgui_ = false;
  void* font_ = nullptr;  // ImFont*
  unsigned audioDevice_ = 0;
  std::unique_ptr<GlRenderer> renderer_;
  std::unique_ptr<SpriteTextures> sprites_;
  std::unique_ptr<AudioMixer> mixer_;
  std::unique_ptr<struct UiBridge> ui_;
  eng::Runtime* runtime_ = nullptr;
  std::function<void(eng::Runtime&)> overlay_;
  int width_ = 0, height_ = 0;
  bool quit_ = false;
  bool statsShown_ = false;
  std::unique_ptr<FrameStats> lastStats_;
  double meanFrameMs_ = 0;
  double windowStart_ = -1, lastFrameAt_ = -1;
  int windowFrames_ = 0;
};

}  // namespace frontend
