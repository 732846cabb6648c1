/*
 * Builds the settings screen as two columns of choice buttons and sliders and keeps them in step
 * with the settings. BuildSettingsScreen gives each row a function that writes a setting and one
 * that reads it back. A click or drag calls the writer; the resulting change event reaches
 * SettingsMenu, whose Refresh repaints all rows through the readers. The row functions hold plain
 * pointers to the settings objects got from the runtime, which must therefore outlive the screen.
 */
#include "game/Menu/Settings/SettingsScreen.h"

#include <cmath>
#include <string>

#include "engine/core/Runtime.h"
#include "engine/render/QualitySettings.h"
#include "engine/ui/UiFactory.h"
#include "game/Menu/Language/ConvertTextToLanguage.h"
#include "game/Menu/Language/LanguageController.h"
#include "game/Menu/MenuController.h"
#include "game/Menu/MenuStyle.h"
#include "game/Menu/Settings/GameSettings.h"
#include "game/Vehicles/Vehicle/ControlOptions.h"

namespace game {

namespace {

namespace ms = menu_style;

// Rows sit at 300 - 112 * row, so row 5 is at -260; with buttons 80 high that leaves 32 between
// rows and clears the back button at -410.
constexpr float kRowStep = 112;
constexpr float kTopRow = 300;
// Around a row centre x the label covers x - 430 to x - 100 and the choices x - 80 to x + 420.
// With centres at -450 and 450 the left column ends at -30 and the right one begins at 20, so they
// do not overlap.
constexpr float kColumnX = 450;
constexpr float kLabelWidth = 330;
constexpr float kChoiceWidth = 500;

struct Row {
  eng::GameObject& panel;
  float x, y;
};

Row RowAt(eng::GameObject& panel, int column, int row) {
  return {panel, column == 0 ? -kColumnX : kColumnX, kTopRow - row * kRowStep};
}

void RowLabel(const Row& r, const std::string& name, MenuTexts texts) {
  eng::Text& t = ms::Label(r.panel, name + "Rotulo", PickText(texts), {r.x - 430 + kLabelWidth / 2, r.y},
                           {kLabelWidth, 80}, ms::kBodyText - 2, ms::kMuted);
  t.Alignment = eng::TextAnchor::MiddleLeft;
  Translate(t, std::move(texts));
}

// A row of choice buttons; `pick(i)` runs when button i is clicked.
SettingsMenu::Choice ChoiceRow(const Row& r, const std::string& name, MenuTexts label,
                               std::vector<MenuTexts> options, std::function<void(int)> pick,
                               std::function<int()> chosen) {
  RowLabel(r, name, std::move(label));
  SettingsMenu::Choice c;
  c.chosen = std::move(chosen);
  const int n = static_cast<int>(options.size());
  const float gap = 10;
  // The buttons share the width left by the gaps: two get 245 each, three get 160 each, with
  // centres at r.x, r.x + 170 and r.x + 340.
  const float w = (kChoiceWidth - gap * (n - 1)) / n;
  const float left = r.x - 80;
  for (int i = 0; i < n; ++i) {
    const float cx = left + w / 2 + i * (w + gap);
    eng::Button& b = ms::SecondaryButton(r.panel, name + "_" + std::to_string(i), PickText(options[i]), {cx, r.y},
                                         {w, 80});
    if (eng::Text* t = ms::LabelOf(b.GetGameObject())) {
      t->FontSize = ms::kBodyText - 6;
      Translate(*t, options[i]);
    }
    // Each listener holds its own copy of pick and of its index, since both locals are gone when
    // the click comes.
    b.OnClick.Add([pick, i] { pick(i); });
    c.buttons.emplace_back(&b);
  }
  return c;
}

SettingsMenu::Readout SliderRow(const Row& r, const std::string& name, MenuTexts label, float min, float max,
                                std::function<void(float)> set, std::function<float()> value,
                                std::function<std::string(float)> format) {
  RowLabel(r, name, std::move(label));
  // The slider covers r.x - 70 to r.x + 290 and the value text r.x + 315 to r.x + 425. The text
  // starts empty; Refresh fills it through the returned value and format functions.
  const float cx = r.x - 80 + kChoiceWidth / 2;
  eng::Slider& s = eng::ui::CreateSlider(r.panel, name, min, max);
  ms::Place(s.GetGameObject(), {cx - 60, r.y}, {kChoiceWidth - 140, 48});
  s.OnValueChanged.Add(std::move(set));
  eng::Text& t = ms::Label(r.panel, name + "Valor", "", {cx + kChoiceWidth / 2 - 50, r.y}, {110, 60},
                           ms::kBodyText - 4);
  return {eng::Ref<eng::Slider>(&s), eng::Ref<eng::Text>(&t), std::move(value), std::move(format)};
}

std::string Percent(float v) { return std::to_string(static_cast<int>(std::lround(v * 100))) + "%"; }
// Writes two decimals with a comma, for values that are not negative: 0.3 becomes 30 and then
// "0,30", 1.05 becomes 105 and then "1,05". The padding zero keeps 1.05 from reading as "1,5".
std::string OneDecimal(float v) {
  const int tenths = static_cast<int>(std::lround(v * 100));
  return std::to_string(tenths / 100) + "," + (tenths % 100 < 10 ? "0" : "") + std::to_string(tenths % 100);
}

MenuTexts T(const char* pt, const char* en, const char* es) {
  return {{kLanguagePortuguese, pt}, {kLanguageEnglish, en}, {kLanguageSpanish, es}};
}

}  // namespace

void SettingsMenu::Start() {
  eng::Runtime& rt = GetRuntime();
  GameSettings& gs = GameSettings::Of(rt);
  auto refresh = [this] { Refresh(); };
  // Adds a listener and files the call that removes it. That call holds the event by reference and
  // the listeners hold this, so the event must outlive the component and OnDestroy must run the
  // removals.
  auto keep = [this](auto& event, auto listener) {
    const eng::ListenerId id = event.Add(listener);
    unsubscribe_.push_back([&event, id] { event.Remove(id); });
  };
  keep(gs.OnChangedFps, [refresh](int) { refresh(); });
  keep(gs.OnChangedQuality, [refresh](int) { refresh(); });
  keep(gs.OnChangedPostProcessing, [refresh](bool) { refresh(); });
  keep(gs.OnChangedHDR, [refresh](bool) { refresh(); });
  keep(gs.OnChangedReflection, [refresh](ReflectionQuality) { refresh(); });
  keep(gs.OnChangedTexture, [refresh](int) { refresh(); });
  keep(gs.OnChangedScale, [refresh](float) { refresh(); });
  keep(gs.OnChangedSensitivity, [refresh](float) { refresh(); });
  keep(gs.OnChangedVolume, [refresh](float) { refresh(); });
  keep(ControlOptions::Of(rt).OnOptionsChanged, [refresh](const ControlOptionsRecord&) { refresh(); });
  keep(LanguageController::Of(rt).OnLanguageChanged, [refresh](int) { refresh(); });
  Refresh();
}

// After this none of these events can call into the destroyed component; clearing the list keeps a
// removal from running twice.
void SettingsMenu::OnDestroy() {
  for (auto& u : unsubscribe_) u();
  unsubscribe_.clear();
}

void SettingsMenu::Refresh() {
  for (const Choice& c : choices) {
    // An index no button has, such as -1 for an unknown language, leaves the whole row unlit.
    const int chosen = c.chosen();
    for (std::size_t i = 0; i < c.buttons.size(); ++i)
      if (eng::Button* b = c.buttons[i].Get()) ms::ShowChosen(*b, static_cast<int>(i) == chosen);
  }
  for (const Readout& r : readouts) {
    const float v = r.value();
    if (eng::Slider* s = r.slider.Get()) {
      // Set without notifying, or the repaint would call the setter, whose event would start
      // another Refresh.
      s->SetValueWithoutNotify(v);
      s->UpdateVisuals();
    }
    if (eng::Text* t = r.text.Get()) t->SetText(r.format(v));
  }
}

SettingsScreenParts BuildSettingsScreen(eng::GameObject& canvas, eng::Vec2 buttonPosition) {
  eng::Runtime& rt = canvas.GetRuntime();
  SettingsScreenParts out;
  eng::Button& open = ms::SecondaryButton(canvas, "Configuracoes", "Configurações", buttonPosition, {300, 84});
  if (eng::Text* t = ms::LabelOf(open.GetGameObject())) Translate(*t, T("Configurações", "Settings", "Ajustes"));

  eng::Image& shade = eng::ui::CreateImage(canvas, "ConfigScreen", eng::Rgba{0, 0, 0, 0.6f});
  eng::RectOf(shade.GetGameObject()).Stretch();
  eng::GameObject& go = shade.GetGameObject();
  go.AddComponent<MenuController>();
  eng::GameObject& panel = ms::Panel(go, "Painel", {0.5f, 0.5f}, {0, 0}, {1840, 1030}).GetGameObject();
  eng::Text& title = ms::Label(panel, "Title", "Configurações", {0, 445}, {900, 70}, ms::kTitleText);
  title.Bold = true;
  Translate(title, T("Configurações", "Settings", "Ajustes"));
  SettingsMenu& menu = go.AddComponent<SettingsMenu>();

  GameSettings* gs = &GameSettings::Of(rt);
  ControlOptions* co = &ControlOptions::Of(rt);
  LanguageController* lc = &LanguageController::Of(rt);
  // Both on/off rows list on first, so button 0 means on and button 1 means off.
  const MenuTexts on = T("Ligado", "On", "Activado"), off = T("Desligado", "Off", "Desactivado");

  // Left column: play.
  menu.choices.push_back(ChoiceRow(
      RowAt(panel, 0, 0), "Direcao", T("Direção", "Steering", "Dirección"),
      {T("Deslizar", "Slider", "Deslizar"), T("Joystick", "Joystick", "Joystick")},
      [co](int i) { co->SetController(static_cast<ControllerMode>(i)); },
      [co] { return static_cast<int>(co->Options().controllerMode); }));
  // The button index is cast straight to TransmissionMode, so the options must stand in the order
  // of its values; the steering row above does the same with ControllerMode.
  menu.choices.push_back(ChoiceRow(
      RowAt(panel, 0, 1), "Cambio", T("Câmbio", "Gearbox", "Cambio"),
      {T("Manual", "Manual", "Manual"), T("Automático", "Automatic", "Automático")},
      [co](int i) { co->SetTransmission(static_cast<TransmissionMode>(i)); },
      [co] { return static_cast<int>(co->Options().transmissionMode); }));
  // One button for each entry of kFrameRates, in its order, so the button index is the index
  // SetFps takes: button 2 is 120.
  std::vector<MenuTexts> fps;
  for (int f : GameSettings::kFrameRates) {
    const std::string s = std::to_string(f);
    fps.push_back({{kLanguagePortuguese, s}, {kLanguageEnglish, s}});
  }
  menu.choices.push_back(ChoiceRow(RowAt(panel, 0, 2), "Fps", T("Quadros por segundo", "Frame rate", "Fotogramas"),
                                   fps, [gs](int i) { gs->SetFps(i); }, [gs] { return gs->FpsIndex(); }));
  menu.readouts.push_back(SliderRow(
      RowAt(panel, 0, 3), "Sensibilidade", T("Sensibilidade", "Look sensitivity", "Sensibilidad"),
      GameSettings::kMinSensitivity, GameSettings::kMaxSensitivity, [gs](float v) { gs->SetSensitivity(v); },
      [gs] { return gs->Sensitivity(); }, OneDecimal));
  menu.readouts.push_back(SliderRow(RowAt(panel, 0, 4), "Volume", T("Volume", "Volume", "Volumen"), 0, 1,
                                    [gs](float v) { gs->SetVolume(v); }, [gs] { return gs->Volume(); }, Percent));
  // The button order, kCodes and the reading function must agree on Portuguese, English, Spanish.
  // This row must also be the last choice pushed before the loop below, which finds it through
  // choices.back().
  menu.choices.push_back(ChoiceRow(
      RowAt(panel, 0, 5), "Idioma", T("Idioma", "Language", "Idioma"),
      {{{kLanguagePortuguese, "Português"}}, {{kLanguagePortuguese, "English"}}, {{kLanguagePortuguese, "Español"}}},
      [lc](int i) {
        static constexpr int kCodes[] = {kLanguagePortuguese, kLanguageEnglish, kLanguageSpanish};
        lc->SetLanguage(kCodes[i]);
      },
      [lc] {
        const int l = lc->Language();
        return l == kLanguagePortuguese ? 0 : l == kLanguageEnglish ? 1 : l == kLanguageSpanish ? 2 : -1;
      }));
  // Language names stay in their own language whatever is chosen.
  for (auto& b : menu.choices.back().buttons)
    if (b)
      if (eng::Text* t = ms::LabelOf(b->GetGameObject()))
        if (auto* c = t->GetComponent<ConvertTextToLanguage>())
          c->translation.push_back({kLanguageEnglish, c->translation.front().text});

  // Right column: graphics.
  std::vector<MenuTexts> levels;
  const auto names = eng::QualitySettings::Of(rt).Names();
  static const char* kLevelEn[] = {"Low", "Medium", "High"};
  static const char* kLevelEs[] = {"Baja", "Media", "Alta"};
  // The fixed English and Spanish words fit only a set of exactly three levels; with another
  // number each level shows its own name in all three languages. The order is kept, as the button
  // index is the quality level.
  for (std::size_t i = 0; i < names.size(); ++i)
    levels.push_back({{kLanguagePortuguese, names[i]},
                      {kLanguageEnglish, i < 3 && names.size() == 3 ? kLevelEn[i] : names[i]},
                      {kLanguageSpanish, i < 3 && names.size() == 3 ? kLevelEs[i] : names[i]}});
  menu.choices.push_back(ChoiceRow(RowAt(panel, 1, 0), "Qualidade", T("Qualidade", "Quality", "Calidad"), levels,
                                   [gs](int i) { gs->SetQuality(i); }, [gs] { return gs->Quality(); }));
  menu.choices.push_back(ChoiceRow(RowAt(panel, 1, 1), "PosProcessamento",
                                   T("Pós-processamento", "Post-processing", "Posprocesado"), {on, off},
                                   [gs](int i) { gs->SetPostProcessing(i == 0); },
                                   [gs] { return gs->PostProcessing() ? 0 : 1; }));
  menu.choices.push_back(ChoiceRow(RowAt(panel, 1, 2), "HDR", T("HDR", "HDR", "HDR"), {on, off},
                                   [gs](int i) { gs->SetHdr(i == 0); }, [gs] { return gs->Hdr() ? 0 : 1; }));
  menu.choices.push_back(ChoiceRow(
      RowAt(panel, 1, 3), "Reflexos", T("Reflexos", "Reflections", "Reflejos"),
      {T("Simples", "Simple", "Simples"), T("Realistas", "Realistic", "Realistas")},
      [gs](int i) { gs->SetReflection(i); }, [gs] { return static_cast<int>(gs->Reflection()); }));
  // The options follow the texture levels 0, 1 and 2, so raising kMaxTextureLevel needs another
  // option here.
  menu.choices.push_back(ChoiceRow(
      RowAt(panel, 1, 4), "Texturas", T("Texturas", "Textures", "Texturas"),
      {T("Cheia", "Full", "Completa"), T("Metade", "Half", "Mitad"), T("Um quarto", "Quarter", "Un cuarto")},
      [gs](int i) { gs->SetTextureLevel(i); }, [gs] { return gs->TextureLevel(); }));
  // Drags snap to steps of 0.05: 0.83 * 20 is 16.6, rounded to 17, and 17 / 20 gives 0.85. The
  // change event then brings Refresh, which moves the slider to the snapped value and shows 85%.
  menu.readouts.push_back(SliderRow(
      RowAt(panel, 1, 5), "Escala", T("Resolução", "Render scale", "Resolución"), GameSettings::kMinRenderScale,
      GameSettings::kMaxRenderScale, [gs](float v) { gs->SetRenderScale(std::round(v * 20) / 20); },
      [gs] { return gs->RenderScale(); }, Percent));

  eng::Button& back = ms::PrimaryButton(panel, "Voltar", "Voltar", {0, -410}, {320, 90});
  if (eng::Text* t = ms::LabelOf(back.GetGameObject())) Translate(*t, T("Voltar", "Back", "Volver"));
  // Only hides the screen; there is nothing to save, as each choice was stored when made. The
  // reference is tested because the listener may outlive the object.
  back.OnClick.Add([p = eng::Ref<eng::GameObject>(&go)] {
    if (p) p->SetActive(false);
  });
  open.OnClick.Add([p = eng::Ref<eng::GameObject>(&go), m = eng::Ref<SettingsMenu>(&menu)] {
    if (p) p->SetActive(true);
    // Repaints on opening, so the rows are right even if a change came while no listener was
    // subscribed.
    if (m) m->Refresh();
  });
  go.SetActive(false);
  out.screen = &go;
  out.openButton = &open;
  out.menu = &menu;
  return out;
}

}  // namespace game
