// Shows the front end's demo scene in a window: frontend_demo [--frames N] [--screenshot out.png]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DemoScene.h"
#include "Frontend.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"

int main(int argc, char** argv) {
  int frames = -1;
  std::string screenshot;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) {
      frames = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--screenshot") && i + 1 < argc) {
      screenshot = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--frames N] [--screenshot out.png]\n", argv[0]);
      return 2;
    }
  }
  eng::Runtime runtime({.name = "demo"});
  frontend::Frontend fe({.width = 960, .height = 600, .title = "Cidade Online - demo"});
  std::string error;
  if (!fe.Open(&error)) {
    std::fprintf(stderr, "cannot open the window: %s\n", error.c_str());
    return 1;
  }
  fe.Attach(runtime);
  frontend::DemoScene scene = frontend::BuildDemoScene(runtime, fe.Width(), fe.Height());
  // The panel goes through the overlay when the scene did not put it in the UI model. The lambda
  // holds scene by reference, so scene has to outlive the Run and Draw calls below.
  if (!scene.panelInUiModel) fe.SetOverlay([&](eng::Runtime&) { frontend::DrawDemoPanel(scene); });
  int drawn = 0;
  // The cube turns slowly so the light can be seen moving over it.
  fe.Run(runtime, [&] {
    scene.cube->GetTransform().Rotate({0, 0.3f, 0});
    // A negative frames sets no limit. With --frames 3 the callback returns true three times and
    // false on the fourth call, by which time the cube has turned once more.
    if (frames >= 0 && drawn >= frames) return false;
    ++drawn;
    return true;
  });
  if (!screenshot.empty()) {
    // Run has returned, so one more draw renders the scene as it now stands before saving.
    fe.Draw();
    if (!fe.SaveScreenshot(screenshot, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
