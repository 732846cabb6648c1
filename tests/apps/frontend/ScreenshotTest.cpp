// The desktop front end under a private Xvfb: the demo scene is drawn, saved as a PNG in the
// build folder, and the PNG is checked pixel by pixel where the model says things are.
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "DemoScene.h"
#include "Frontend.h"
#include "XvfbServer.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"

#if ENG_FRONTEND_HAS_UI
#include <SDL.h>

#include "engine/input/Input.h"
#include "engine/ui/UiFactory.h"
#endif

// The GL driver keeps a few allocations until exit and is unloaded by SDL_Quit, so the leak
// checker can no longer tell whose they are; leaks of our own code are caught by the unit
// tests of the same classes.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace frontend {
namespace {

constexpr int kWidth = 800, kHeight = 600;

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> px;
  // Average colour of a (2r+1)^2 block around (x, y), rows from the top.
  eng::Rgba At(float fx, float fy, int r = 2) const {
    const int x = static_cast<int>(std::lround(fx)), y = static_cast<int>(std::lround(fy));
    float c[3] = {0, 0, 0};
    int n = 0;
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx) {
        const int xx = std::clamp(x + dx, 0, width - 1), yy = std::clamp(y + dy, 0, height - 1);
        for (int k = 0; k < 3; ++k) c[k] += px[(static_cast<std::size_t>(yy) * width + xx) * 4 + k] / 255.0f;
        ++n;
      }
    return {c[0] / n, c[1] / n, c[2] / n, 1};
  }
};

float Diff(eng::Rgba a, eng::Rgba b) {
  return std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)});
}
float Luma(eng::Rgba c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

class Screenshot : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testing::XvfbServer::FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed";
    std::string error;
    ASSERT_TRUE(xvfb.Start(kWidth, kHeight, &error)) << error;
    // No sound card is needed to draw; the mixer still runs on SDL's silent device.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  testing::XvfbServer xvfb;
};

TEST_F(Screenshot, DemoSceneShowsLitCubeFogEmissionAndThePortugueseText) {
  eng::Runtime rt({.name = "screenshot"});
  Frontend fe({.width = kWidth, .height = kHeight, .title = "screenshot", .vsync = false});
  std::string error;
  ASSERT_TRUE(fe.Open(&error)) << error;
  ASSERT_EQ(fe.Width(), kWidth);
  ASSERT_EQ(fe.Height(), kHeight);
  fe.Attach(rt);
  DemoScene scene = BuildDemoScene(rt, kWidth, kHeight);
  if (!scene.panelInUiModel) fe.SetOverlay([&](eng::Runtime&) { DrawDemoPanel(scene); });
  for (int i = 0; i < 3; ++i) {
    fe.PollEvents();
    rt.Step(1.0f / 60);
    fe.Draw();
    fe.Present();
  }
  fe.Draw();
  const std::string path = (std::filesystem::current_path() / "frontend_screenshot.png").string();
  ASSERT_TRUE(fe.SaveScreenshot(path, &error)) << error;
  std::printf("screenshot: %s (panel %s)\n", path.c_str(), scene.panelInUiModel ? "from the UI model" : "drawn with ImGui");

  Image img;
  int n = 0;
  stbi_uc* data = stbi_load(path.c_str(), &img.width, &img.height, &n, 4);
  ASSERT_NE(data, nullptr) << "the PNG reads back";
  img.px.assign(data, data + static_cast<std::size_t>(img.width) * img.height * 4);
  stbi_image_free(data);
  ASSERT_EQ(img.width, kWidth);
  ASSERT_EQ(img.height, kHeight);

  eng::Camera& cam = *scene.camera;
  auto project = [&](eng::Vec3 w, float& x, float& y) {
    const eng::Vec3 p = cam.WorldToScreenPoint(w);
    x = p.x;
    y = kHeight - 1 - p.y;  // PNG rows run from the top
    return p.z > 0 && x >= 0 && x < kWidth && y >= 0 && y < kHeight;
  };

  // 1. The cube: red where it projects, its two faces towards the camera, brighter on the
  //    face that the sun reaches more.
  const eng::Transform& ct = scene.cube->GetTransform();
  const eng::Vec3 eye = cam.GetTransform().Position();
  const eng::Vec3 toSun = -scene.sun->Direction();
  struct Face {
    float lambert;
    eng::Rgba color;
  };
  std::vector<Face> faces;
  for (eng::Vec3 local : {eng::Vec3::Right(), eng::Vec3::Left(), eng::Vec3::Forward(), eng::Vec3::Back()}) {
    const eng::Vec3 n = ct.Rotation() * local;
    const eng::Vec3 centre = ct.Position() + n * (0.8f * 0.999f);
    if (eng::Vec3::Dot(n, eye - centre) <= 0) continue;
    float x, y;
    ASSERT_TRUE(project(centre, x, y));
    faces.push_back({std::max(0.0f, eng::Vec3::Dot(n, toSun)), img.At(x, y, 3)});
  }
  ASSERT_EQ(faces.size(), 2u);
  std::sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) { return a.lambert > b.lambert; });
  for (const Face& f : faces) {
    EXPECT_GT(f.color.r, 1.8f * f.color.g) << "red cube";
    EXPECT_GT(f.color.r, 1.8f * f.color.b) << "red cube";
  }
  EXPECT_GT(faces[0].color.r, faces[1].color.r + 0.2f) << "the sunlit face is brighter";
  EXPECT_GT(faces[0].color.r, 0.6f);

  // 2. Fog: the far white sphere takes the fog colour; the near one stays white where lit.
  float fx, fy, nx, ny;
  ASSERT_TRUE(project(scene.farSphere->GetTransform().Position(), fx, fy));
  const eng::Rgba fog = eng::RenderSettings::Of(rt).FogColor;
  const eng::Rgba far = img.At(fx, fy, 3);
  EXPECT_LT(Diff(far, fog), 0.12f) << "far sphere " << far.r << "," << far.g << "," << far.b;
  ASSERT_TRUE(project(scene.nearSphere->GetTransform().Position() - eng::Vec3(0.35f, 0, 0.2f), nx, ny));
  const eng::Rgba nearLit = img.At(nx, ny, 2);
  EXPECT_GT(Luma(nearLit), Luma(fog) + 0.15f) << "near sphere lit side " << nearLit.r;
  // The far sphere is really drawn there: it differs from the sky just above it.
  float sx, sy;
  ASSERT_TRUE(project(scene.farSphere->GetTransform().Position() + eng::Vec3(0, 5, 0), sx, sy));
  EXPECT_GT(Diff(img.At(sx, sy), far), 0.04f);

  // 3. Emission: the near-black post glows in its emission colour.
  float px, py;
  ASSERT_TRUE(project(scene.post->GetTransform().Position(), px, py));
  const eng::Rgba post = img.At(px, py, 2);
  EXPECT_GT(post.g, 0.7f);
  EXPECT_GT(post.g, post.r + 0.4f);

  // 4. Sky at the top of the picture: the sky material's blue.
  const eng::Rgba sky = img.At(kWidth / 2.0f, 4);
  EXPECT_GT(sky.b, sky.r + 0.15f);

  // 5. The panel and its text: panel colour at its edges, and a line of bright glyph pixels
  //    across the middle of it (the text), on the panel's dark background.
  const eng::Rgba edge = img.At(scene.panelX + 8, scene.panelY + 8, 1);
  EXPECT_LT(Diff(edge, scene.panelColor), 0.08f) << "panel background";
  int bright = 0, minX = kWidth, maxX = 0;
  for (int y = static_cast<int>(scene.panelY + 20); y < scene.panelY + scene.panelHeight - 20; ++y)
    for (int x = static_cast<int>(scene.panelX + 10); x < scene.panelX + scene.panelWidth - 10; ++x)
      if (Luma(img.At(static_cast<float>(x), static_cast<float>(y), 0)) > 0.75f) {
        ++bright;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
      }
  EXPECT_GT(bright, 800) << "text pixels in the panel";
  EXPECT_GT(maxX - minX, scene.panelWidth * 0.5f) << "a line of text spanning the panel";
  EXPECT_LT(bright, (scene.panelWidth - 20) * (scene.panelHeight - 40) * 0.4f) << "not a filled block";
}

#if ENG_FRONTEND_HAS_UI
// Window events reach the input and UI models: a held D key moves "Horizontal", and a mouse
// click where a button is drawn clicks it.
TEST_F(Screenshot, WindowEventsFeedTheInputAndUiModels) {
  eng::Runtime rt({.name = "input"});
  Frontend fe({.width = kWidth, .height = kHeight, .title = "input", .vsync = false, .audio = false});
  std::string error;
  ASSERT_TRUE(fe.Open(&error)) << error;
  fe.Attach(rt);
  auto& canvas = eng::ui::CreateCanvas(rt, "HUD");
  auto& button = eng::ui::CreateButton(canvas.GetGameObject(), "Enter", "Entrar");
  // Bottom-left corner at (100, 100) in the model's y-up pixels: rows 400..500 of the window.
  eng::RectOf(button.GetGameObject()).Place({0, 0}, {0, 0}, {100, 100}, {200, 100});
  int clicks = 0;
  button.OnClick.Add([&] { ++clicks; });
  auto frame = [&] {
    fe.PollEvents();
    rt.Step(1.0f / 60);
    fe.Draw();
    fe.Present();
  };
  frame();

  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_D;
  key.key.keysym.sym = SDLK_d;
  SDL_PushEvent(&key);
  for (int i = 0; i < 10; ++i) frame();
  eng::Input& input = eng::Input::Of(rt);
  EXPECT_TRUE(input.GetKey(eng::Key::D));
  EXPECT_GT(input.GetAxis("Horizontal"), 0.3f);
  key.type = SDL_KEYUP;
  SDL_PushEvent(&key);
  frame();
  EXPECT_FALSE(input.GetKey(eng::Key::D));

  const int windowX = 200, windowY = kHeight - 150;  // the button's middle, y down
  SDL_Event move{};
  move.type = SDL_MOUSEMOTION;
  move.motion.x = windowX;
  move.motion.y = windowY;
  SDL_PushEvent(&move);
  SDL_Event press{};
  press.type = SDL_MOUSEBUTTONDOWN;
  press.button.button = SDL_BUTTON_LEFT;
  press.button.state = SDL_PRESSED;
  press.button.x = windowX;
  press.button.y = windowY;
  SDL_PushEvent(&press);
  frame();
  SDL_Event release = press;
  release.type = SDL_MOUSEBUTTONUP;
  release.button.state = SDL_RELEASED;
  SDL_PushEvent(&release);
  frame();
  EXPECT_EQ(clicks, 1);
}
#endif

}  // namespace
}  // namespace frontend
