/*
 * Builds the clock and the host's weather controls and ties them to the weather system. Data runs
 * in a circle: a click or drag raises OnValueChanged, which calls SetWheater or SetTime, and the
 * updates copy the system's current value back into the widget. The copy uses the WithoutNotify
 * setters, or it would count as input and be written again. The system is looked up at each use,
 * so the widgets may exist before it does.
 */
#include "game/Enviroment/WheaterSystem/WheaterControls.h"

#include "engine/core/Runtime.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "engine/ui/UiFactory.h"
#include "game/Enviroment/WheaterSystem/WheaterSystem.h"
#include "game/Menu/MenuStyle.h"

namespace game {

namespace ms = menu_style;

void ChangeWheater::Start() {
  if (!toggle) toggle = GetComponent<eng::Toggle>();
  if (eng::Toggle* t = toggle.Get()) t->OnValueChanged.Add([this](bool on) { ChangeToRain(on); });
}

void ChangeWheater::FixedUpdate() {
  WheaterSystem* w = WheaterSystem::Instance();
  // A click the system refused is undone here at the next step. Any kind but 1 shows as off.
  if (eng::Toggle* t = toggle.Get(); t && w) t->SetIsOnWithoutNotify(w->CurrentWheater.Value() == 1);
}

void ChangeWheater::ChangeToRain(bool value) {
  if (WheaterSystem* w = WheaterSystem::Instance()) w->SetWheater(value ? 1 : 0);
}

void SetDayNight::Start() {
  if (!slider) slider = GetComponent<eng::Slider>();
  if (eng::Slider* s = slider.Get()) s->OnValueChanged.Add([this](float v) { OnChange(v); });
}

void SetDayNight::Update() {
  WheaterSystem* w = WheaterSystem::Instance();
  if (eng::Slider* s = slider.Get(); s && w) s->SetValueWithoutNotify(w->time.Value());
}

void SetDayNight::OnChange(float v) {
  if (WheaterSystem* w = WheaterSystem::Instance()) w->SetTime(v);
}

void ShowDayTime::Update() {
  WheaterSystem* w = WheaterSystem::Instance();
  // 36000 s shows as "10:00", the text the clock is built with.
  if (eng::Text* t = text.Get(); t && w) t->SetText(FormatDayTime(w->time.Value()));
}

void WheaterControlsVisibility::Update() {
  WheaterSystem* w = WheaterSystem::Instance();
  // Without a weather system, or before it is spawned, the panel stays hidden even on the host.
  const bool show = w && w->IsSpawned() && w->IsServer();
  if (eng::GameObject* g = hostOnly.Get(); g && g->ActiveSelf() != show) g->SetActive(show);
}

void BuildWheaterControls(eng::Runtime& rt) {
  rt.Build("Relogio", [&](eng::GameObject& root) {
    eng::Canvas& canvas = ms::ScreenCanvas(rt, "RelogioCanvas", 5, &root.GetTransform());
    eng::GameObject& c = canvas.GetGameObject();
    // The clock: a small panel under the room's buttons, left of the driving panel's
    // suspension; the host's controls beside it.
    eng::Image& panel = eng::ui::CreateImage(c, "Hora", ms::kPanel, "builtin:rounded");
    // The host panel is 420 wide and ends 128 from the right edge, so it starts at 548; the clock
    // ends at 558, which leaves a gap of 10.
    eng::RectOf(panel.GetGameObject()).Place({1, 1}, {1, 1}, {-128 - 430, -405}, {150, 60});
    eng::Text& clock = eng::ui::CreateText(panel.GetGameObject(), "ShowDayTime", "10:00", 36, ms::kLight);
    eng::RectOf(clock.GetGameObject()).Stretch(4, 2, 4, 2);
    clock.Alignment = eng::TextAnchor::MiddleCenter;
    clock.Bold = true;
    clock.GetGameObject().AddComponent<ShowDayTime>().text = &clock;

    // The host's controls beside it.
    eng::Image& hostPanel = eng::ui::CreateImage(c, "ControlesDoTempo", ms::kPanel, "builtin:rounded");
    eng::RectTransform& host = eng::RectOf(hostPanel.GetGameObject());
    host.Place({1, 1}, {1, 1}, {-128, -405}, {420, 60});
    eng::Toggle& rain = eng::ui::CreateToggle(host.GetGameObject(), "Chuva", "Chuva");
    eng::RectOf(rain.GetGameObject()).Place({0, 0.5f}, {0, 0.5f}, {10, 0}, {140, 44});
    rain.GetGameObject().AddComponent<ChangeWheater>().toggle = &rain;
    if (eng::Transform* label = rain.GetTransform().Find("Label"))
      if (auto* text = label->GetGameObject().GetComponent<eng::Text>()) text->Color = ms::kLight;
    // The top is 86399, since SetTime would wrap 86400 to 0 and throw the handle back to the
    // start.
    eng::Slider& day = eng::ui::CreateSlider(host.GetGameObject(), "HoraDoDia", 0, TimeSystem::DayTimeLength - 1);
    eng::RectOf(day.GetGameObject()).Place({0, 0.5f}, {0, 0.5f}, {165, 0}, {240, 30});
    day.GetGameObject().AddComponent<SetDayNight>().slider = &day;
    host.GetGameObject().SetActive(false);
    // The watcher sits on the root, not on the panel it hides, so that switching the panel off
    // does not switch off the watcher too.
    root.AddComponent<WheaterControlsVisibility>().hostOnly = &host.GetGameObject();
  });
}

}  // namespace game
