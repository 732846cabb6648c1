#pragma once
// Draws a runtime's UI model with Dear ImGui. Nothing here is interactive by itself: mouse,
// touch and keyboard reach the UI model through the input model (see SdlUiInput.h), and
// this code only paints what the model holds, at the rectangles its layout pass computed,
// so what is drawn and what is hit always agree.
//
// Call between ImGui::NewFrame() and ImGui::Render(), once per frame, after the runtime's
// step: DrawUi(eng::UiWorld::Of(runtime), viewport).
#include <functional>
#include <string_view>

#include <imgui.h>

#include "engine/core/Math.h"

namespace eng {
class UiWorld;
}

namespace frontend {

struct FrontendViewport {
  // The window's size in ImGui coordinates (ImGuiIO::DisplaySize: window points, y down).
  float width = 0;
  float height = 0;
  // The font loaded for the UI (DejaVuSans with the Latin-1 range) and the pixel size it
  // was loaded at; texts are scaled from it. Null: ImGui's current font.
  ImFont* font = nullptr;
  float fontPixelSize = 0;  // 0: font->FontSize
  // Optional faux bold for Text.Bold (draws twice, one pixel apart) when no bold face.
  ImFont* boldFont = nullptr;
  // Resolves a sprite id to a texture and its UV rectangle; false: drawn as a plain rect.
  std::function<bool(std::string_view sprite, ImTextureID& texture, ImVec2& uv0, ImVec2& uv1)> resolveSprite;
  // Projects world points (y up, metres) to window pixels with y UP from the bottom-left,
  // as the UI model counts them; false when behind the camera. Needed to draw world
  // canvases (speech bubbles, name plates); without it they are skipped.
  std::function<bool(eng::Vec3 world, eng::Vec2& screen)> worldToScreen;
  // Where to draw; default ImGui::GetBackgroundDrawList() (under any ImGui debug window).
  ImDrawList* drawList = nullptr;
};

// Sets the UI world's screen size (and world projection) from the viewport, runs its
// layout pass, and draws every visible canvas in order.
void DrawUi(eng::UiWorld& world, const FrontendViewport& viewport);

// Converts between the UI model's screen coordinates (y up from the bottom) and ImGui's
// (y down from the top) for a window of this height.
inline ImVec2 ToImGui(eng::Vec2 p, float windowHeight) { return ImVec2(p.x, windowHeight - p.y); }
inline eng::Vec2 FromImGui(ImVec2 p, float windowHeight) { return eng::Vec2(p.x, windowHeight - p.y); }

}  // namespace frontend
