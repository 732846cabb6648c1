/*
 * Builds and runs the ring of emote buttons on the on-foot screen. BuildEmoteHud creates the
 * opening button, the hidden ring and the wheel component, and connects their clicks. Opening the
 * ring calls Fill, which makes one button per selectable emote in the holder's catalogue; a click
 * goes through Choose to the movement screen and then closes the ring.
 */
#include "game/Entities/Human/EmoteSystem/EmoteWheel.h"

#include <cmath>

#include <fmt/format.h>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/ui/UiFactory.h"
#include "game/Canvas/Buttons/ClickButton.h"
#include "game/Entities/Human/EmoteSystem/EmoteHolder.h"
#include "game/Entities/Human/PlayerMovementCanvas.h"
#include "game/Menu/MenuStyle.h"

namespace game {
namespace {
// The ring is wider than high, so the names beside each other never touch.
constexpr float kRadiusX = 380, kRadiusY = 250;
const eng::Rgba kRing{0.05f, 0.06f, 0.1f, 0.55f};
}  // namespace

// The ring object's own active flag is the only open state, so nothing else has to be kept in step
// with it.
bool EmoteWheel::IsOpen() const {
  const eng::GameObject* r = ring.Get();
  return r && r->ActiveSelf();
}

void EmoteWheel::Toggle() {
  if (IsOpen()) {
    Close();
    return;
  }
  // Filled before it is shown, so a catalogue that was loaded or changed while the ring was closed
  // is picked up.
  Fill();
  if (eng::GameObject* r = ring.Get()) r->SetActive(true);
}

void EmoteWheel::Close() {
  if (eng::GameObject* r = ring.Get(); r && r->ActiveSelf()) r->SetActive(false);
}

// Without this the ring would still be open when the screen is shown again.
void EmoteWheel::OnDisable() { Close(); }

void EmoteWheel::Choose(int id) {
  if (PlayerMovementCanvas* s = screen.Get()) s->SelectEmote(id);
  Close();
}

void EmoteWheel::Fill() {
  const EmoteHolder* holder = EmoteHolder::Instance();
  eng::GameObject* r = ring.Get();
  if (!holder || !r) return;
  std::vector<int> wanted;
  for (const Emote& e : holder->catalogue.emotes)
    if (e.canSelect) wanted.push_back(e.id);
  // Only the ids are compared, so opening the ring again with the same set keeps the existing
  // buttons.
  if (wanted == ids) return;
  for (auto& b : buttons)
    if (eng::Button* button = b.Get()) GetRuntime().Destroy(&button->GetGameObject());
  buttons.clear();
  ids = wanted;
  const float n = static_cast<float>(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const Emote* e = holder->GetEmoteByID(ids[i]);
    // Angles start at the top, as sine gives x and cosine gives y. With four emotes the buttons
    // land at (0, 250), (380, 0), (0, -250) and (-380, 0). An empty list never enters the loop, so
    // n is not used as a zero divisor.
    const float a = 6.2831853f * static_cast<float>(i) / n;
    eng::Button& b = menu_style::SecondaryButton(*r, fmt::format("Emote{}", ids[i]), e->emoteName,
                                                 {kRadiusX * std::sin(a), kRadiusY * std::cos(a)}, {210, 68});
    // Copied by value, because the click comes long after the loop index is gone.
    const int id = ids[i];
    b.OnClick.Add([this, id] { Choose(id); });
    buttons.emplace_back(&b);
  }
}

EmoteHud BuildEmoteHud(eng::Runtime& rt, eng::GameObject& onFoot, PlayerMovementCanvas& screen) {
  EmoteHud out;
  eng::Button& open = eng::ui::CreateButton(onFoot, "Emotes", emote_text::kEmotes);
  eng::RectOf(open.GetGameObject()).Place({1, 0}, {0.5f, 0.5f}, {-95, 415}, {130, 130});
  if (auto* img = open.GetComponent<eng::Image>()) {
    img->Sprite = "builtin:circle";
    img->Color = {0.12f, 0.14f, 0.2f, 0.78f};
  }
  if (eng::Text* t = menu_style::LabelOf(open.GetGameObject())) {
    t->Color = menu_style::kLight;
    t->FontSize = 26;
    t->Alignment = eng::TextAnchor::MiddleCenter;
  }
  ClickButton& key = open.GetGameObject().AddComponent<ClickButton>();
  key.key = eng::Key::G;
  key.b = &open;

  eng::Image& ring = eng::ui::CreateImage(onFoot, "RodaDeEmotes", kRing, "builtin:circle");
  // The background is the ring's diameter plus room for the buttons: 1040 by 660.
  eng::RectOf(ring.GetGameObject()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {2 * kRadiusX + 280, 2 * kRadiusY + 160});
  eng::Button& close = menu_style::PrimaryButton(ring.GetGameObject(), "FecharEmotes", emote_text::kClose, {0, 0}, {170, 76});
  // The wheel sits on the screen and not on the ring: hiding the ring leaves the wheel enabled,
  // while disabling the screen reaches OnDisable and closes the ring.
  EmoteWheel& wheel = onFoot.AddComponent<EmoteWheel>();
  wheel.ring = &ring.GetGameObject();
  wheel.screen = &screen;
  close.OnClick.Add([&wheel] { wheel.Close(); });
  open.OnClick.Add([&wheel] { wheel.Toggle(); });
  ring.GetGameObject().SetActive(false);
  out.open = &open;
  out.wheel = &wheel;
  (void)rt;
  return out;
}

}  // namespace game
