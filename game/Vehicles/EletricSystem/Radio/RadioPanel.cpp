/*
 * A single on-screen panel that controls whichever car radio it was last opened for. Toggle binds
 * a radio and shows the box, Play and Stop send requests to the server through that radio's RPC,
 * and Update turns the radio's local state into the status text each frame. BuildRadioPanel
 * creates the widgets and hands them to the component, so it has to run before a radio's option
 * can open anything.
 */
#include "game/Vehicles/EletricSystem/Radio/RadioPanel.h"

#include "engine/core/Runtime.h"
#include "engine/net/FixedString.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "engine/ui/UiFactory.h"
#include "game/Menu/MenuStyle.h"
#include "game/Vehicles/EletricSystem/Radio/MusicSystem.h"

namespace game {
namespace {

namespace ms = menu_style;

struct InstanceTag {};
eng::Ref<RadioPanel>& Slot() { return eng::PerRuntime<eng::Ref<RadioPanel>, InstanceTag>(); }

}  // namespace

RadioPanel* RadioPanel::Instance() { return Slot().Get(); }
void RadioPanel::Awake() { Slot() = this; }
// Clears the slot only if it still points here, so destroying an old panel does not unregister a
// newer one.
void RadioPanel::OnDestroy() {
  if (Slot().Get() == this) Slot().Reset();
}

bool RadioPanel::Shown() const { return panel && panel->ActiveSelf(); }

void RadioPanel::Toggle(MusicSystem* music) {
  eng::GameObject* p = panel.Get();
  if (!p) return;
  // The same radio closes the open panel; a different one takes it over and leaves it open.
  if (Shown() && radio.Get() == music) {
    p->SetActive(false);
    return;
  }
  radio = music;
  // The field shows the radio's current address, or nothing for "null", so the internal marker
  // never appears as text.
  if (music)
    if (eng::InputField* f = address.Get())
      f->SetTextWithoutNotify(music->NV_CurrentSong.Value() == MusicSystem::kNoSong ? std::string() : music->NV_CurrentSong.Value().ToString());
  p->SetActive(music != nullptr);
}

void RadioPanel::Play() {
  MusicSystem* music = radio.Get();
  eng::InputField* f = address.Get();
  if (!music || !f) return;
  // Tells the player at once and spares a request that the server would refuse by the same test.
  // It also ensures that the text fits the fixed string built below.
  if (!MusicSystem::IsSongAddress(f->GetText())) {
    if (eng::Text* t = status.Get()) t->SetText("Endereço inválido: use um link http:// ou https://");
    return;
  }
  // Without a slider the volume is the one the slider starts with.
  const float v = volume ? volume->Value() : 0.6f;
  music->SetSongServerRpc(eng::FixedString512(f->GetText()), v);
  if (eng::Text* t = status.Get()) t->SetText("Baixando a música…");
}

void RadioPanel::Stop() {
  // The server treats an empty address as a request to stop and resets the song to "null".
  if (MusicSystem* music = radio.Get()) music->SetSongServerRpc(eng::FixedString512(""), 0.0f);
  if (eng::Text* t = status.Get()) t->SetText("");
}

void RadioPanel::Update() {
  if (!Shown()) return;
  MusicSystem* music = radio.Get();
  // The radio can vanish with its car while the panel is open.
  if (!music) {
    panel->SetActive(false);
    return;
  }
  eng::Text* t = status.Get();
  if (!t) return;
  // The order matters: a playing clip wins over a download, and a download over the error of an
  // earlier song, which LastError still holds. If none applies the text is left alone, so the
  // notice about an invalid address stays readable.
  if (music->clip)
    t->SetText("Tocando");
  else if (music->Downloading())
    t->SetText("Baixando a música…");
  else if (!music->LastError().empty() && music->NV_CurrentSong.Value() != MusicSystem::kNoSong)
    t->SetText("Não foi possível baixar a música");
}

RadioPanel& BuildRadioPanel(eng::Runtime& rt) {
  // Filled inside the Build callback, which must have run by the time the return dereferences it.
  RadioPanel* out = nullptr;
  rt.Build("Radio", [&](eng::GameObject& root) {
    out = &root.AddComponent<RadioPanel>();
    eng::Canvas& canvas = ms::ScreenCanvas(rt, "RadioCanvas", 12, &root.GetTransform());
    eng::Image& box = eng::ui::CreateImage(canvas.GetGameObject(), "PainelDoRadio", ms::kPanel, "builtin:rounded");
    eng::RectOf(box.GetGameObject()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 60}, {760, 300});
    eng::GameObject& g = box.GetGameObject();
    eng::Text& title = eng::ui::CreateText(g, "Titulo", "Rádio", 34, ms::kLight);
    eng::RectOf(title.GetGameObject()).Place({0.5f, 1}, {0.5f, 1}, {0, -12}, {700, 50});
    title.Alignment = eng::TextAnchor::MiddleCenter;
    title.Bold = true;
    eng::InputField& field = eng::ui::CreateInputField(g, "EnderecoDaMusica", "https://… (um arquivo .ogg ou .wav)");
    eng::RectOf(field.GetGameObject()).Place({0.5f, 1}, {0.5f, 1}, {0, -80}, {700, 60});
    eng::Slider& vol = eng::ui::CreateSlider(g, "Volume", 0, 1);
    vol.SetValueWithoutNotify(0.6f);
    eng::RectOf(vol.GetGameObject()).Place({0.5f, 1}, {0.5f, 1}, {0, -160}, {500, 30});
    eng::Button& play = eng::ui::CreateButton(g, "Tocar", "Tocar");
    eng::RectOf(play.GetGameObject()).Place({0.5f, 0}, {0.5f, 0}, {-120, 20}, {200, 64});
    eng::Button& stop = eng::ui::CreateButton(g, "Parar", "Parar");
    eng::RectOf(stop.GetGameObject()).Place({0.5f, 0}, {0.5f, 0}, {120, 20}, {200, 64});
    eng::Text& status = eng::ui::CreateText(g, "Estado", "", 22, ms::kLight);
    eng::RectOf(status.GetGameObject()).Place({0.5f, 0}, {0.5f, 0}, {0, 92}, {700, 30});
    status.Alignment = eng::TextAnchor::MiddleCenter;
    // Copied by value into the click handlers, which outlive this function; a reference to the
    // local out would dangle.
    RadioPanel* p = out;
    play.OnClick.Add([p] { p->Play(); });
    stop.OnClick.Add([p] { p->Stop(); });
    // The panel is the box, not the root: hiding it leaves the component's own object active, so
    // Instance and Toggle keep working.
    out->panel = &g;
    out->address = &field;
    out->volume = &vol;
    out->status = &status;
    g.SetActive(false);
  });
  return *out;
}

}  // namespace game
