#pragma once
// A small scene for the demo program and the screenshot test: a lit cube turned to show two
// faces to a low sun, a near and a far sphere in linear fog, an emissive post, a ground
// plane, a line, a point light with a flare, a quiet looping tone, and a HUD panel with the
// text "Você recebeu um pix".
#include <string>

#include "engine/core/Object.h"
#include "engine/render/RenderWorld.h"

namespace frontend {

inline constexpr const char* kDemoPanelText = "Você recebeu um pix";

struct DemoScene {
  eng::Camera* camera = nullptr;
  eng::Light* sun = nullptr;
  eng::MeshRenderer* cube = nullptr;
  eng::MeshRenderer* nearSphere = nullptr;
  eng::MeshRenderer* farSphere = nullptr;
  eng::MeshRenderer* post = nullptr;
  eng::Rgba cubeColor{0.85f, 0.12f, 0.1f, 1};
  eng::Rgba emission{0.1f, 0.9f, 0.2f, 1};
  // The HUD panel, in window pixels from the top left (as the PNG is read).
  float panelX = 0, panelY = 0, panelWidth = 0, panelHeight = 0;
  eng::Rgba panelColor{0.1f, 0.1f, 0.12f, 0.95f};
  // True when the panel is a UI-model canvas; false when drawn straight with ImGui.
  bool panelInUiModel = false;
};

// Builds it in `runtime` for a window of `width` x `height` pixels.
DemoScene BuildDemoScene(eng::Runtime& runtime, int width, int height);
// Draws the panel straight through ImGui (for builds without the UI model); call from a
// Frontend overlay.
void DrawDemoPanel(const DemoScene& scene);

}  // namespace frontend
