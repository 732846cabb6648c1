/*
 * Builds a fixed scene through the engine's own objects and keeps pointers to the parts a caller
 * may want to look at or change. BuildDemoScene sets the render settings, fills the world and then
 * works out the HUD panel's place in pixels. With the UI model built in, the panel becomes a
 * canvas; otherwise DrawDemoPanel paints the same rectangle and text from the stored layout, and
 * has to run inside an ImGui frame. The pointers hold only as long as the objects live.
 */
#include "DemoScene.h"

#include <imgui.h>

#include "Frontend.h"
#include "engine/audio/AudioWorld.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"

#if ENG_FRONTEND_HAS_UI
#include "engine/ui/UiFactory.h"
#include "engine/ui/UiWorld.h"
#endif

namespace frontend {

using namespace eng;

namespace {

// Each shape gets a material of its own, named after the object, so the emission set on the post
// later stays on the post.
MeshRenderer& Shape(Runtime& rt, const char* name, PrimitiveType type, Vec3 pos, Rgba color, Vec3 scale = Vec3::One()) {
  GameObject& go = rt.CreateObject(name);
  go.GetTransform().SetPosition(pos);
  go.GetTransform().SetLocalScale(scale);
  auto m = Material::Create("Lit", name);
  m->SetColor(color);
  m->SetFloat("_Smoothness", 0.3f);
  return go.AddComponent<MeshRenderer>(Mesh::CreatePrimitive(type), m);
}

}  // namespace

DemoScene BuildDemoScene(Runtime& rt, int width, int height) {
  DemoScene s;
  RenderSettings& settings = RenderSettings::Of(rt);
  settings.Fog = true;
  settings.FogMode = FogMode::Linear;
  settings.FogColor = {0.62f, 0.68f, 0.75f, 1};
  // Measured from the camera to their centres, the near sphere is about 6.7 away and the far one
  // about 39.5. With fog from 6 to 40 that is roughly 2 percent fog against 98.
  settings.FogStartDistance = 6;
  settings.FogEndDistance = 40;
  settings.AmbientLight = {0.35f, 0.38f, 0.45f, 1};
  settings.AmbientIntensity = 0.6f;
  auto sky = Material::Create("Skybox/Procedural", "Sky");
  sky->SetColor("_SkyTint", {0.45f, 0.62f, 0.85f, 1});
  sky->SetFloat("_Exposure", 1.0f);
  settings.Skybox = sky;

  GameObject& camGo = rt.CreateObject("Main Camera");
  camGo.SetTag("MainCamera");
  camGo.GetTransform().SetPosition({0, 2.2f, -7});
  // Aims at the cube's centre.
  camGo.GetTransform().LookAt({0, 0.8f, 0});
  s.camera = &camGo.AddComponent<Camera>();
  s.camera->SetFarClipPlane(200);
  camGo.AddComponent<AudioListener>();

  // A low sun from the left, so the cube's left face is lit and its right face is not.
  GameObject& sunGo = rt.CreateObject("Sun");
  sunGo.GetTransform().SetRotation(Quat::LookRotation(Vec3(1, -0.45f, 0.35f).Normalized()));
  s.sun = &sunGo.AddComponent<Light>(LightType::Directional);
  s.sun->SetColor({1, 0.96f, 0.88f, 1});
  s.sun->SetIntensity(1.6f);
  settings.Sun = s.sun;

  Shape(rt, "Ground", PrimitiveType::Plane, {0, 0, 10}, {0.35f, 0.42f, 0.3f, 1}, {6, 1, 6});
  // The colour comes from the struct's default, so whoever holds the DemoScene can read what the
  // cube was made with.
  s.cube = &Shape(rt, "Cube", PrimitiveType::Cube, {0, 0.8f, 0}, s.cubeColor, {1.6f, 1.6f, 1.6f});
  // The turn about the vertical axis points an edge at the camera, which stands at x = 0, so two
  // side faces show.
  s.cube->GetTransform().SetRotation(Quat::Euler(0, 45, 0));
  s.nearSphere = &Shape(rt, "NearSphere", PrimitiveType::Sphere, {-2.6f, 0.6f, -1}, Rgba::White(), {1.2f, 1.2f, 1.2f});
  s.farSphere = &Shape(rt, "FarSphere", PrimitiveType::Sphere, {6, 3, 32}, Rgba::White(), {6, 6, 6});
  s.post = &Shape(rt, "Post", PrimitiveType::Cylinder, {2.6f, 0.9f, 0.5f}, {0.05f, 0.05f, 0.05f, 1}, {0.5f, 0.9f, 0.5f});
  // The post's base colour is nearly black, so what shows on it is mostly the emission.
  Material* glow = s.post->GetMaterial();
  glow->EnableKeyword(kEmissionKeyword);
  glow->SetColor(kEmissionColorProperty, s.emission);

  GameObject& lamp = rt.CreateObject("Lamp");
  // Right above the post and about 3.1 from the cube's centre, so with a range of 4 the lamp
  // reaches the cube too.
  lamp.GetTransform().SetPosition({2.6f, 2.4f, 0.5f});
  auto& point = lamp.AddComponent<Light>(LightType::Point);
  point.SetColor({0.4f, 1, 0.5f, 1});
  point.SetIntensity(1.5f);
  point.SetRange(4);
  lamp.AddComponent<LensFlare>().SetBrightness(0.6f);

  GameObject& kiteTail = rt.CreateObject("Line");
  auto& line = kiteTail.AddComponent<LineRenderer>();
  line.SetPositions({{-4, 3.5f, 3}, {-3, 3, 3}, {-2, 3.3f, 3}, {-1, 2.9f, 3}});
  line.SetStartWidth(0.12f);
  line.SetEndWidth(0.03f);
  line.SetColors({1, 0.9f, 0.2f, 1}, {1, 0.3f, 0.1f, 1});

  GameObject& radio = rt.CreateObject("Radio");
  auto& source = radio.AddComponent<AudioSource>();
  // Playback is started by hand below, once clip, loop and volume are in place.
  source.SetPlayOnAwake(false);
  source.SetClip(AudioClip::Sine("tone", 330, 1.0f, 48000, 0.2f));
  source.SetLoop(true);
  source.SetVolume(0.3f);
  source.Play();

  // The HUD panel, centred near the bottom.
  s.panelWidth = 600;
  s.panelHeight = 110;
  // In a 1280 x 720 window the panel's top left corner lands at 340, 570.
  s.panelX = (width - s.panelWidth) * 0.5f;
  s.panelY = height - s.panelHeight - 40;
#if ENG_FRONTEND_HAS_UI
  auto& canvas = ui::CreateCanvas(rt, "HUD");
  // The same place as the pixel layout above: the centre is 40 + 55 = 95 up from the bottom, which
  // in a 720 pixel window is 625 down from the top, or 570 + 55.
  auto& panel = ui::CreateImage(canvas.GetGameObject(), "Panel", s.panelColor);
  // Anchored to the bottom centre, 40 px up (y up from the bottom in the UI model).
  RectOf(panel.GetGameObject()).Place({0.5f, 0}, {0.5f, 0.5f}, {0, 40 + s.panelHeight * 0.5f}, {s.panelWidth, s.panelHeight});
  auto& text = ui::CreateText(panel.GetGameObject(), "Msg", kDemoPanelText, 40, Rgba::White());
  // The text fills the whole panel, so centring it in its own rectangle centres it in the panel.
  RectOf(text.GetGameObject()).Stretch();
  text.Alignment = TextAnchor::MiddleCenter;
  s.panelInUiModel = true;
#endif
  return s;
}

void DrawDemoPanel(const DemoScene& s) {
  // The background list lies behind ImGui windows, so a debug window stays readable over the
  // panel.
  ImDrawList* dl = ImGui::GetBackgroundDrawList();
  const ImVec2 a(s.panelX, s.panelY), b(s.panelX + s.panelWidth, s.panelY + s.panelHeight);
  dl->AddRectFilled(a, b, ImGui::ColorConvertFloat4ToU32({s.panelColor.r, s.panelColor.g, s.panelColor.b, s.panelColor.a}));
  ImFont* font = ImGui::GetFont();
  const float size = 40;
  // Measured at the size it is drawn with; half of the space left over goes on either side.
  const ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, 0, kDemoPanelText);
  dl->AddText(font, size, ImVec2(a.x + (s.panelWidth - ts.x) * 0.5f, a.y + (s.panelHeight - ts.y) * 0.5f),
              IM_COL32_WHITE, kDemoPanelText);
}

}  // namespace frontend
