// Drawing the UI model with Dear ImGui, headless: an ImGui context with its built-in font
// and no window; the checks read the vertices DrawUi produced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <vector>

#include "UiDraw.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/ui/UiFactory.h"
#include "engine/ui/UiWorld.h"
#include "engine/ui/Utf8.h"

using namespace eng;
using frontend::FrontendViewport;

namespace {

constexpr float kW = 800, kH = 400;

struct Bounds {
  float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
  int count = 0;
  void Add(ImVec2 p) {
    minX = std::min(minX, p.x), minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x), maxY = std::max(maxY, p.y);
    ++count;
  }
};

class Draw : public ::testing::Test {
 protected:
  Draw() : scope_(rt_), world_(UiWorld::Of(rt_)), canvas_(ui::CreateCanvas(rt_, "HUD")) {
    ctx_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Parallel test processes share a working folder: no imgui.ini may be read or written.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(kW, kH);
    io.DeltaTime = 1.0f / 60;
    io.Fonts->AddFontDefault();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  ~Draw() override { ImGui::DestroyContext(ctx_); }

  // Runs one ImGui frame with the UI drawn into a fresh draw list and returns its vertices.
  const ImDrawList& Frame() {
    ImGui::NewFrame();
    list_ = std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData());
    list_->_ResetForNewFrame();
    // Without anti-aliased fringes the vertices sit exactly on the shapes.
    list_->Flags &= ~(ImDrawListFlags_AntiAliasedFill | ImDrawListFlags_AntiAliasedLines);
    list_->PushClipRectFullScreen();
    list_->PushTextureID(ImGui::GetIO().Fonts->TexID);
    FrontendViewport vp;
    vp.width = kW;
    vp.height = kH;
    vp.drawList = list_.get();
    frontend::DrawUi(world_, vp);
    ImGui::EndFrame();
    return *list_;
  }

  // Vertices of one colour, in ImGui space (y down).
  Bounds VerticesOf(const ImDrawList& dl, ImU32 col) {
    Bounds b;
    for (const ImDrawVert& v : dl.VtxBuffer)
      if (v.col == col) b.Add(v.pos);
    return b;
  }

  GameObject& Root() { return canvas_.GetGameObject(); }

  Runtime rt_;
  Runtime::Scope scope_;
  UiWorld& world_;
  Canvas& canvas_;
  ImGuiContext* ctx_ = nullptr;
  std::unique_ptr<ImDrawList> list_;
};

const ImU32 kPanelColor = IM_COL32(51, 102, 204, 255);
const Rgba kPanelRgba{0.2f, 0.4f, 0.8f, 1};

}  // namespace

TEST_F(Draw, PanelWithPortugueseTextIsDrawnAtItsRectangle) {
  Image& panel = ui::CreateImage(Root(), "Panel", kPanelRgba);
  // Bottom centre, 40 up: x 100..700, y (model) 40..150 -> ImGui y 250..360.
  RectOf(panel.GetGameObject()).Place({0.5f, 0}, {0.5f, 0}, {0, 40}, {600, 110});
  Text& text = ui::CreateText(panel.GetGameObject(), "Msg", "Voc\xC3\xAA recebeu um pix", 40, Rgba::White());
  RectOf(text.GetGameObject()).Stretch();
  text.Alignment = TextAnchor::MiddleCenter;

  const ImDrawList& dl = Frame();
  const Bounds p = VerticesOf(dl, kPanelColor);
  ASSERT_EQ(p.count, 4);
  EXPECT_FLOAT_EQ(p.minX, 100);
  EXPECT_FLOAT_EQ(p.maxX, 700);
  EXPECT_FLOAT_EQ(p.minY, 250);
  EXPECT_FLOAT_EQ(p.maxY, 360);

  const Bounds t = VerticesOf(dl, IM_COL32_WHITE);
  // One quad per visible glyph (spaces draw nothing): 16 glyphs.
  EXPECT_EQ(t.count, 16 * 4);
  EXPECT_GT(t.minX, 100);
  EXPECT_LT(t.maxX, 700);
  EXPECT_GT(t.minY, 250);
  EXPECT_LT(t.maxY, 360);
  // Centred: equal margins left and right (within a glyph's bearing).
  EXPECT_NEAR(t.minX - 100, 700 - t.maxX, 6);
}

TEST_F(Draw, EndMarkersAreNotDrawnAndHiddenThingsAreNot) {
  Text& a = ui::CreateText(Root(), "A", "ab", 20, Rgba::Red());
  Text& b = ui::CreateText(Root(), "B", "ab" + std::string(utf8::kEndMarker), 20, Rgba::Green());
  const ImDrawList& dl = Frame();
  EXPECT_EQ(VerticesOf(dl, IM_COL32(255, 0, 0, 255)).count, 8);
  EXPECT_EQ(VerticesOf(dl, IM_COL32(0, 255, 0, 255)).count, 8) << "the zero-width marker is stripped";

  b.SetEnabled(false);
  a.GetGameObject().SetActive(false);
  ui::CreateImage(Root(), "Faded", Rgba::Blue()).GetGameObject().AddComponent<CanvasGroup>().Alpha = 0;
  const ImDrawList& dl2 = Frame();
  EXPECT_EQ(dl2.VtxBuffer.Size, 0);
  canvas_.SetEnabled(false);
  EXPECT_EQ(Frame().VtxBuffer.Size, 0);
}

TEST_F(Draw, FillAmountAndMaskClipping) {
  Image& bar = ui::CreateImage(Root(), "Fuel", kPanelRgba);
  RectOf(bar.GetGameObject()).Place({0, 0}, {0, 0}, {100, 100}, {200, 20});
  bar.Type = ImageType::Filled;
  bar.Method = FillMethod::Horizontal;
  bar.SetFillAmount(0.25f);
  Bounds b = VerticesOf(Frame(), kPanelColor);
  EXPECT_FLOAT_EQ(b.minX, 100);
  EXPECT_FLOAT_EQ(b.maxX, 150);
  bar.Origin = 1;  // filled from the right
  b = VerticesOf(Frame(), kPanelColor);
  EXPECT_FLOAT_EQ(b.minX, 250);
  EXPECT_FLOAT_EQ(b.maxX, 300);
  bar.SetFillAmount(0);
  EXPECT_EQ(VerticesOf(Frame(), kPanelColor).count, 0);

  // A mask pushes its rectangle as the clip rectangle of what lies inside it.
  Image& view = ui::CreateImage(Root(), "View", Rgba::White());
  RectOf(view.GetGameObject()).Place({0, 0}, {0, 0}, {400, 100}, {100, 50});
  view.GetGameObject().AddComponent<Mask>().ShowMaskGraphic = false;
  ui::CreateImage(view.GetGameObject(), "Inside", Rgba::Red());
  const ImDrawList& dl = Frame();
  EXPECT_EQ(VerticesOf(dl, IM_COL32_WHITE).count, 0) << "the mask's own graphic is hidden";
  bool clipped = false;
  for (const ImDrawCmd& cmd : dl.CmdBuffer)
    if (cmd.ElemCount > 0 && cmd.ClipRect.x == 400 && cmd.ClipRect.z == 500 && cmd.ClipRect.y == 250 &&
        cmd.ClipRect.w == 300)
      clipped = true;
  EXPECT_TRUE(clipped);
}

TEST_F(Draw, RotatedElementsAndBuiltinShapes) {
  Image& needle = ui::CreateImage(Root(), "Needle", kPanelRgba);
  RectOf(needle.GetGameObject()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 10});
  RectOf(needle.GetGameObject()).SetRotationZ(90);
  Bounds b = VerticesOf(Frame(), kPanelColor);
  EXPECT_NEAR(b.maxX - b.minX, 10, 1e-3f);
  EXPECT_NEAR(b.maxY - b.minY, 100, 1e-3f);

  needle.GetGameObject().SetActive(false);
  Image& dot = ui::CreateImage(Root(), "Dot", kPanelRgba, "builtin:circle");
  RectOf(dot.GetGameObject()).Place({0, 0}, {0.5f, 0.5f}, {100, 100}, {40, 40});
  b = VerticesOf(Frame(), kPanelColor);
  EXPECT_GT(b.count, 40);
  EXPECT_NEAR(b.minX, 80, 1e-3f);
  EXPECT_NEAR(b.maxX, 120, 1e-3f);
}

TEST_F(Draw, DrawingSetsTheScreenAndLaysOut) {
  world_.SetScreenSize({10, 10});
  Frame();
  EXPECT_EQ(world_.ScreenSize(), Vec2(kW, kH));
  EXPECT_GT(world_.LayoutPass(), 0);
}
