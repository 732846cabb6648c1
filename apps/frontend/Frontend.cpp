// Ties an SDL window, an OpenGL context, ImGui and an audio device to one attached runtime. Open
// builds these up and Close takes them down; a failure half way through Open ends in Close too, so
// Close copes with any partly opened state. A frame is PollEvents, a step of the runtime, Draw and
// Present, in that order, and a screenshot belongs between the last two. Draw also passes the
// playing voices to the mixer, which the audio callback reads on SDL's own thread.
#define GL_GLEXT_PROTOTYPES 1
#include "Frontend.h"

#include <SDL.h>
#include <GL/gl.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "AudioMixer.h"
#include "GlRenderer.h"
#include "SpriteTextures.h"
#include "engine/audio/AudioWorld.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/render/RenderWorld.h"

#if ENG_FRONTEND_HAS_UI
#include "SdlUiInput.h"
#include "UiDraw.h"
#include "engine/input/Input.h"
#include "engine/ui/UiWorld.h"
#endif

namespace frontend {

// Holds the input translator, so the header needs no UI types. Without the UI model it is empty,
// and ui_ exists in either build.
struct UiBridge {
#if ENG_FRONTEND_HAS_UI
  SdlUiInput input;
#endif
};

namespace {

// SDL gives the length in bytes and a stereo float frame takes 8, so 1024 frames arrive as 8192
// bytes. `user` is the mixer set as userdata in Open, which has to outlive the open device.
void AudioCallback(void* user, Uint8* stream, int bytes) {
  auto* mixer = static_cast<AudioMixer*>(user);
  mixer->Mix(reinterpret_cast<float*>(stream), bytes / static_cast<int>(2 * sizeof(float)));
}

}  // namespace

// lastStats_ is filled here so that LastFrameStats() can be called before the first Draw().
Frontend::Frontend(FrontendOptions options)
    : options_(std::move(options)), statsShown_(options_.frameStats), lastStats_(std::make_unique<FrameStats>()) {}

const FrameStats& Frontend::LastFrameStats() const { return *lastStats_; }

Frontend::~Frontend() { Close(); }

bool Frontend::HasUiModel() { return ENG_FRONTEND_HAS_UI != 0; }

bool Frontend::Open(std::string* error) {
  if (window_) return true;
  // Reports, logs and cleans up in one place. The SDL error text is copied into `why` before Close
  // makes further SDL calls.
  auto fail = [&](std::string why) {
    if (error) *error = why;
    eng::Log::Error("front end: {}", why);
    Close();
    return false;
  };
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return fail(std::string("SDL video: ") + SDL_GetError());
  // These attributes count only if set before the window and its context are created.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  width_ = std::max(options_.width, 64);
  height_ = std::max(options_.height, 64);
  window_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width_, height_,
                             SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
  if (!window_) return fail(std::string("window: ") + SDL_GetError());
  gl_ = SDL_GL_CreateContext(window_);
  if (!gl_) return fail(std::string("OpenGL 3.3 context: ") + SDL_GetError());
  SDL_GL_MakeCurrent(window_, gl_);
  SDL_GL_SetSwapInterval(options_.vsync ? 1 : 0);
  // On high-density screens the drawable has more pixels than the window's own size; width_ and
  // height_ hold the drawable's.
  SDL_GL_GetDrawableSize(window_, &width_, &height_);

  // The renderer and ImGui's OpenGL backend need the context made current above.
  renderer_ = std::make_unique<GlRenderer>();
  std::string why;
  if (!renderer_->Init(&why)) return fail(why);
  InitImGui();
  ui_ = std::make_unique<UiBridge>();
  sprites_ = std::make_unique<SpriteTextures>();

  // Sound is optional: a failure below is logged, mixer_ stays empty and Open still succeeds.
  if (options_.audio) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      eng::Log::Error("front end: no sound: {}", SDL_GetError());
    } else {
      mixer_ = std::make_unique<AudioMixer>(48000);
      SDL_AudioSpec want{}, have{};
      want.freq = 48000;
      want.format = AUDIO_F32SYS;
      want.channels = 2;
      want.samples = 1024;
      want.callback = &AudioCallback;
      want.userdata = mixer_.get();
      // With no changes allowed, SDL converts for the device itself, so the callback gets the
      // requested format and `have` need not be looked at.
      audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
      if (audioDevice_ == 0) {
        eng::Log::Error("front end: no sound device: {}", SDL_GetError());
        mixer_.reset();
      } else {
        // SDL opens a device paused; this starts the callbacks.
        SDL_PauseAudioDevice(audioDevice_, 0);
      }
    }
  }
  return true;
}

// Needs the window and a current context. imgui_ is set last, and PollEvents and Close touch ImGui
// only when it is set.
void Frontend::InitImGui() {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // no imgui.ini next to the game
  ImGui::StyleColorsDark();
  ImGui_ImplSDL2_InitForOpenGL(window_, gl_);
  ImGui_ImplOpenGL3_Init("#version 330");
  // Basic Latin and the Latin-1 supplement: every Portuguese letter.
  if (std::filesystem::exists(options_.fontPath)) {
    // ImGui asserts on a font file it cannot open, so the path is tested first and a missing file
    // leads to the built-in font below.
    font_ = io.Fonts->AddFontFromFileTTF(options_.fontPath.c_str(), options_.fontPixelSize, nullptr,
                                         io.Fonts->GetGlyphRangesDefault());
  }
  if (!font_) {
    eng::Log::Error("front end: font {} not found; accented letters will not show", options_.fontPath);
    font_ = io.Fonts->AddFontDefault();
  }
  imgui_ = true;
}

// The order matters. Closing the device ends the callbacks before the mixer they use is destroyed,
// GL objects are released while the context still exists, and the context goes before its window.
// Handles are cleared on the way, so a second call, such as the destructor's after an explicit
// Close, does not free them twice.
void Frontend::Close() {
  Detach();
  if (audioDevice_) {
    SDL_CloseAudioDevice(audioDevice_);
    audioDevice_ = 0;
  }
  mixer_.reset();
  if (imgui_) {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    imgui_ = false;
    font_ = nullptr;
  }
  renderer_.reset();
  sprites_.reset();
  ui_.reset();
  if (gl_) {
    SDL_GL_DeleteContext(gl_);
    gl_ = nullptr;
  }
  if (window_) {
    SDL_DestroyWindow(window_);
    window_ = nullptr;
  }
  SDL_Quit();
}

// Detaches first, so the previous runtime no longer counts as having a front end. Attach after
// Open, as the sizes passed on here are 0 until then.
void Frontend::Attach(eng::Runtime& runtime) {
  Detach();
  runtime_ = &runtime;
  eng::RenderWorld::Of(runtime).SetFrontEnd(true);
  eng::RenderWorld::Of(runtime).SetScreenSize(width_, height_);
#if ENG_FRONTEND_HAS_UI
  eng::InstallUi(runtime);
  eng::UiWorld::Of(runtime).SetScreenSize({static_cast<float>(width_), static_cast<float>(height_)});
#endif
}

// The attached runtime must still be alive, because its render world is written to. Close and the
// destructor come through here as well.
void Frontend::Detach() {
  if (runtime_) eng::RenderWorld::Of(*runtime_).SetFrontEnd(false);
  // An empty list silences the mixer at once; otherwise the last voices would play on.
  if (mixer_) mixer_->SetVoices({});
  runtime_ = nullptr;
}

bool Frontend::PollEvents() {
  SDL_Event ev;
  int ww = width_, wh = height_;
  // Mouse events are in window units and not in drawable pixels, so the UI input is given the
  // window's size.
  if (window_) SDL_GetWindowSize(window_, &ww, &wh);
  while (SDL_PollEvent(&ev)) {
    if (imgui_) ImGui_ImplSDL2_ProcessEvent(&ev);
    if (ev.type == SDL_QUIT) quit_ = true;
    // Repeats are ignored, or holding F3 would make the readout flicker.
    if (ev.type == SDL_KEYDOWN && ev.key.keysym.sym == SDLK_F3 && !ev.key.repeat) statsShown_ = !statsShown_;
    if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_CLOSE) quit_ = true;
#if ENG_FRONTEND_HAS_UI
    if (runtime_) {
      eng::Input& input = eng::Input::Of(*runtime_);
      // A key let go while another window has the focus sends no release here, and would stay
      // held.
      if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ui_->input.ReleaseAll(input);
      ui_->input.HandleEvent(ev, input, ww, wh);
    }
#endif
  }
#if ENG_FRONTEND_HAS_UI
  if (runtime_) ui_->input.SyncTextInput(eng::UiWorld::Of(*runtime_));
#endif
  // quit_ is not cleared here, so later calls keep returning false.
  return !quit_;
}

// Opens and finishes one ImGui frame; whatever draws with ImGui, the overlay included, has to run
// between NewFrame and Render. It also runs without a runtime, when just the readout can appear.
void Frontend::DrawUiLayer() {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  ImGui::PushFont(static_cast<ImFont*>(font_));
#if ENG_FRONTEND_HAS_UI
  if (runtime_) {
    const ImGuiIO& io = ImGui::GetIO();
    FrontendViewport vp;
    vp.width = io.DisplaySize.x;
    vp.height = io.DisplaySize.y;
    vp.font = static_cast<ImFont*>(font_);
    vp.fontPixelSize = options_.fontPixelSize;
    eng::Runtime* rt = runtime_;
    if (eng::Camera* cam = eng::Camera::MainOf(*rt)) {
      // Scales drawable pixels to ImGui's units: 2560 pixels across a 1280 wide window give 0.5.
      // The max avoids dividing by a zero size.
      const float scaleX = io.DisplaySize.x / std::max(width_, 1), scaleY = io.DisplaySize.y / std::max(height_, 1);
      vp.worldToScreen = [cam, scaleX, scaleY](eng::Vec3 world, eng::Vec2& screen) {
        const eng::Vec3 p = cam->WorldToScreenPoint(world);
        // A point behind the near plane has no sensible place on the screen.
        if (p.z <= cam->NearClipPlane()) return false;
        screen = {p.x * scaleX, p.y * scaleY};
        return true;
      };
    }
    // Sprites the runtime registered (pictures of its own), with the texture's rows bottom
    // first: the top of an image shows the texture's top.
    vp.resolveSprite = [this, rt](std::string_view sprite, ImTextureID& texture, ImVec2& uv0, ImVec2& uv1) {
      unsigned id = 0;
      eng::Vec2 lo, hi;
      if (!sprites_ || !sprites_->Resolve(*rt, sprite, id, lo, hi)) return false;
      texture = reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(id));
      uv0 = ImVec2(lo.x, hi.y);
      uv1 = ImVec2(hi.x, lo.y);
      return true;
    };
    DrawUi(eng::UiWorld::Of(*rt), vp);
    sprites_->Collect();
  }
#endif
  if (overlay_ && runtime_) overlay_(*runtime_);
  if (statsShown_) DrawFrameStats();
  ImGui::PopFont();
  ImGui::Render();
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

// Renews the mean once at least a second has passed and keeps the old value until then: 60 frames
// in 1.02 s give 17 ms. The steady clock is not upset by changes to the system time.
void Frontend::CountFrame() {
  const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  if (windowStart_ < 0) windowStart_ = now;
  lastFrameAt_ = now;
  ++windowFrames_;
  if (now - windowStart_ >= 1.0) {
    meanFrameMs_ = (now - windowStart_) * 1000.0 / windowFrames_;
    windowStart_ = now;
    windowFrames_ = 0;
  }
}

void Frontend::DrawFrameStats() {
  const FrameStats& s = *lastStats_;
  // snprintf cuts the text off at the buffer's end if it is ever longer.
  char text[512];
  std::snprintf(text, sizeof text,
                "quadro %.1f ms (%.0f q/s)\ncena %dx%d, %d amostras\n%d chamadas, %d mil triângulos\n"
                "sombras: %d mapas, %d chamadas; contato %d",
                meanFrameMs_, meanFrameMs_ > 0 ? 1000.0 / meanFrameMs_ : 0.0, s.sceneWidth, s.sceneHeight, s.samples,
                s.drawCalls, s.triangles / 1000, s.shadowCascades, s.shadowDrawCalls, s.contactShadows);
  // On the left, a little above the middle: the corners and the top row hold the map, the
  // room's and the car's buttons, the bottom the sticks and pedals.
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  ImFont* font = static_cast<ImFont*>(font_);
  const ImGuiIO& io = ImGui::GetIO();
  // Follows the UI font, 17.6 for the default 32, but stays at 14 or more to be legible.
  const float size = std::max(14.0f, options_.fontPixelSize * 0.55f);
  const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0, text);
  const float x = 12, y = std::floor(io.DisplaySize.y * 0.43f);
  dl->AddRectFilled(ImVec2(x - 8, y - 6), ImVec2(x + extent.x + 8, y + extent.y + 6), IM_COL32(0, 0, 0, 170), 6);
  dl->AddText(font, size, ImVec2(x, y), IM_COL32(255, 255, 255, 255), text);
}

void Frontend::Draw() {
  if (!window_) return;
  // Asked anew on each call, so a resized window is drawn at its new size.
  SDL_GL_GetDrawableSize(window_, &width_, &height_);
  CountFrame();
  if (runtime_) {
    // Lasts to the end of this block, so it covers the rendering, the UI and the reading of the
    // voices.
    eng::Runtime::Scope scope(*runtime_);
    *lastStats_ = renderer_->Render(*runtime_, width_, height_);
    DrawUiLayer();
    if (mixer_) mixer_->SetVoices(eng::AudioWorld::Of(*runtime_).Voices());
  } else {
    // With no runtime the renderer does not run, so the window is cleared to black here before the
    // UI goes on top.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width_, height_);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    DrawUiLayer();
  }
}

// Call it after Draw and before Present, since a swap leaves the back buffer's contents undefined.
bool Frontend::SaveScreenshot(const std::string& path, std::string* error) {
  if (!window_) {
    if (error) *error = "no window";
    return false;
  }
  std::vector<std::uint8_t> px(static_cast<std::size_t>(width_) * height_ * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  // GL rows start at the bottom; PNG rows at the top.
  std::vector<std::uint8_t> flipped(px.size());
  const std::size_t row = static_cast<std::size_t>(width_) * 4;
  // In a 720-row picture, row 0 of the file is row 719 of the buffer.
  for (int y = 0; y < height_; ++y)
    std::copy_n(px.data() + (height_ - 1 - y) * row, row, flipped.data() + y * row);
  // Blending leaves varying alpha in the buffer, which would make the PNG see-through in places.
  for (std::size_t i = 3; i < flipped.size(); i += 4) flipped[i] = 255;
  if (!stbi_write_png(path.c_str(), width_, height_, 4, flipped.data(), static_cast<int>(row))) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

void Frontend::Present() {
  if (window_) SDL_GL_SwapWindow(window_);
}

// Attaches only when this runtime is not the current one. keepRunning is asked after the events,
// and not at all once closing was requested.
void Frontend::Run(eng::Runtime& runtime, const std::function<bool()>& keepRunning) {
  if (runtime_ != &runtime) Attach(runtime);
  auto last = std::chrono::steady_clock::now();
  while (PollEvents() && (!keepRunning || keepRunning())) {
    const auto now = std::chrono::steady_clock::now();
    // After a stall of 2 s the runtime steps by 0.25 s and not by one huge jump.
    const float dt = std::min(std::chrono::duration<float>(now - last).count(), 0.25f);
    last = now;
    runtime.Step(dt);
    Draw();
    Present();
  }
}

}  // namespace frontend
