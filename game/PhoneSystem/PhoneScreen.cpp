/*
 * Builds the phone in code: its canvas, device, home and lock screens, the sounds, and the
 * templates for a notification row and the phone held in the hand. BuildPhone comes first and
 * returns the PhoneScreen handle that the app builders work on. Each builder then calls
 * AddAppScreen, adds its component to that screen and ends with AddPhoneApp, which puts an icon on
 * the home screen. The order of those calls fixes each app's index in Phone::apps, and entry 0
 * supplies the icon for money notifications, so the Nopay app has to be built first.
 * RegisterPhoneTemplates must have run before a notification row can be created.
 */
#include "game/PhoneSystem/PhoneScreen.h"

#include <cmath>
#include <memory>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/ui/UiFactory.h"
#include "game/Entities/Human/Player/ActivateCellphone.h"
#include "game/Menu/MenuStyle.h"
#include "game/PhoneSystem/NopayApp.h"
#include "game/PhoneSystem/Phone.h"

namespace game {
namespace {

const eng::Rgba kFrame{0.07f, 0.07f, 0.09f, 1};
const eng::Rgba kWallpaper{0.09f, 0.2f, 0.36f, 1};
const eng::Rgba kLockWallpaper{0.05f, 0.12f, 0.24f, 1};
const eng::Rgba kCard{1, 1, 1, 0.14f};
const eng::Rgba kInkColor{0.97f, 0.97f, 0.99f, 1};
const eng::Rgba kAccentColor{0.16f, 0.55f, 0.42f, 1};
const eng::Rgba kDanger{0.62f, 0.2f, 0.2f, 1};

// A short two-note chime and a soft click, made here rather than loaded.
std::shared_ptr<eng::AudioClip> Chime() {
  constexpr int kRate = 22050;
  std::vector<float> samples;
  for (auto [hz, seconds] : {std::pair{880.0f, 0.11f}, std::pair{1318.5f, 0.2f}}) {
    // At 22050 samples a second the first note is 2425 samples and the second 4410, about 0.31
    // seconds in all.
    const int n = static_cast<int>(seconds * kRate);
    for (int i = 0; i < n; ++i) {
      const float t = static_cast<float>(i) / kRate;
      // The volume rises from zero over the first 5 ms, which avoids a click at the start of a
      // note, then decays. Time restarts with each note, so both get their own attack.
      const float envelope = std::min(1.0f, t * 200.0f) * std::exp(-t * 12.0f);
      samples.push_back(0.35f * envelope * std::sin(2 * eng::kPi * hz * t));
    }
  }
  return std::make_shared<eng::AudioClip>("Phone/Notification", 1, kRate, std::move(samples));
}

std::shared_ptr<eng::AudioClip> Click() {
  constexpr int kRate = 22050;
  std::vector<float> samples;
  // 882 samples, or 40 ms. By the end the decay has brought the volume down to about 3 percent of
  // its start, so the cut is barely heard.
  const int n = kRate / 25;
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / kRate;
    samples.push_back(0.4f * std::exp(-t * 90.0f) * std::sin(2 * eng::kPi * 1900.0f * t));
  }
  return std::make_shared<eng::AudioClip>("Phone/Unlock", 1, kRate, std::move(samples));
}

// Phone::AddNotification depends on this layout: the icon must be the first child and the text
// must be named "Texto".
void BuildNotification(eng::GameObject& root) {
  eng::RectTransform& rect = eng::RectOf(root);
  rect.SizeDelta = {400, 110};
  eng::Image& back = root.AddComponent<eng::Image>();
  back.Sprite = "builtin:rounded";
  back.Color = kCard;
  // Neither the row nor its parts take pointer hits, so they do not get in the way of the list
  // they lie in.
  back.RaycastTarget = false;
  eng::Image& icon = eng::ui::CreateImage(root, "Icone", kAccentColor, "builtin:rounded");
  eng::RectOf(icon.GetGameObject()).Place({0, 0.5f}, {0, 0.5f}, {12, 0}, {56, 56});
  icon.RaycastTarget = false;
  eng::Text& text = eng::ui::CreateText(root, "Texto", "", 21, kInkColor);
  // The icon spans 12 to 68 from the left edge, so an inset of 80 leaves a gap of 12 before the
  // text.
  eng::RectOf(text.GetGameObject()).Stretch(80, 6, 10, 6);
  text.Alignment = eng::TextAnchor::MiddleLeft;
  text.RaycastTarget = false;
}

// The phone in the hand: a dark slab with a lit screen. The character scales what it holds
// by 100 (props are authored in centimetres), so the parts are a hundredth of their size.
void BuildPhoneVisual(eng::GameObject& root) {
  eng::Runtime& rt = root.GetRuntime();
  auto part = [&](const char* name, eng::Vec3 at, eng::Vec3 size, eng::Rgba color, bool lit) {
    eng::GameObject& go = rt.CreateObject(name, &root.GetTransform());
    // Position and size shrink by the same factor, which keeps the parts in place relative to each
    // other once the character scales them up.
    go.GetTransform().SetLocalPosition(at * 0.01f);
    go.GetTransform().SetLocalScale(size * 0.01f);
    auto material = eng::Material::Create("Lit", std::string("Phone/") + name);
    material->SetColor(color);
    // Emission in the part's own colour makes the screen glow whatever the light around it.
    if (lit) {
      material->SetColor("_EmissionColor", color);
      material->EnableKeyword("_EMISSION");
    }
    go.AddComponent<eng::MeshRenderer>(eng::Mesh::CreatePrimitive(eng::PrimitiveType::Cube), material);
  };
  part("Body", {0, 0, 0}, {0.075f, 0.15f, 0.009f}, kFrame, false);
  // The body is 0.009 thick, so its face lies at -0.0045. The screen is 0.001 thick and centred at
  // -0.005, so its back touches that face and the rest stands out in front.
  part("Screen", {0, 0.003f, -0.005f}, {0.066f, 0.13f, 0.001f}, {0.35f, 0.6f, 0.9f, 1}, true);
}

}  // namespace

namespace phone_ui {

const eng::Rgba& Ink() { return kInkColor; }
const eng::Rgba& Accent() { return kAccentColor; }

// Places text by its centre, measured from the middle of the parent, so positive y is above the
// middle. Button uses the same coordinates.
eng::Text& Label(eng::GameObject& parent, std::string name, std::string_view text, eng::Vec2 at, eng::Vec2 size,
                 float fontSize) {
  eng::Text& t = eng::ui::CreateText(parent, std::move(name), text, fontSize, kInkColor);
  eng::RectOf(t.GetGameObject()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, at, size);
  t.Alignment = eng::TextAnchor::MiddleCenter;
  // Keeps a label from catching clicks meant for something beneath it.
  t.RaycastTarget = false;
  return t;
}

eng::Button& Button(eng::GameObject& parent, std::string name, std::string_view label, eng::Vec2 at, eng::Vec2 size,
                    eng::Rgba color) {
  eng::Button& b = eng::ui::CreateButton(parent, std::move(name), label);
  eng::RectOf(b.GetGameObject()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, at, size);
  if (auto* img = b.GetComponent<eng::Image>()) {
    img->Sprite = "builtin:rounded";
    img->Color = color;
  }
  // The caption is the child named "Text"; if there is none, the button simply keeps its default
  // look.
  if (eng::Transform* t = b.GetTransform().Find("Text"))
    if (auto* text = t->GetGameObject().GetComponent<eng::Text>()) {
      text->Color = kInkColor;
      text->FontSize = 26;
      text->Alignment = eng::TextAnchor::MiddleCenter;
    }
  return b;
}

// Fills the whole parent at first; a caller that wants a smaller card places the returned object
// again.
eng::GameObject& Panel(eng::GameObject& parent, std::string name, eng::Rgba color) {
  eng::Image& img = eng::ui::CreateImage(parent, std::move(name), color, "builtin:rounded");
  eng::RectOf(img.GetGameObject()).Stretch();
  return img.GetGameObject();
}

}  // namespace phone_ui

// The names registered here are the ones used to create the objects later; BuildPhone hands the
// notification name to the Phone.
void RegisterPhoneTemplates(eng::Runtime& rt) {
  rt.Templates().Register(std::string(kPhoneNotificationTemplate), BuildNotification);
  rt.Templates().Register(std::string(kPhoneVisualTemplate), BuildPhoneVisual);
}

// Creates the Phone with no apps in it; the returned handle carries the parents that app screens
// and icons are added to.
PhoneScreen BuildPhone(eng::Runtime& rt) {
  PhoneScreen out;
  eng::Canvas& canvas = eng::ui::CreateCanvas(rt, "Celular", 20);
  canvas.ScaleMode = eng::CanvasScaleMode::ScaleWithScreenSize;
  // Sizes and positions below are in units of a 1920 by 1080 screen and scale with the real one.
  canvas.ReferenceResolution = {1920, 1080};
  eng::GameObject& root = canvas.GetGameObject();
  Phone& phone = root.AddComponent<Phone>();
  out.phone = &phone;

  eng::Image& frame = eng::ui::CreateImage(root, "Aparelho", kFrame, "builtin:rounded");
  // Right of the character, clear of the room buttons in the top corner and of the HUD's
  // buttons below.
  eng::RectOf(frame.GetGameObject()).Place({1, 0.5f}, {1, 0.5f}, {-330, 60}, {480, 900});
  // Shrinks the device with everything in it, so 480 by 900 takes up 408 by 765 on the canvas
  // while the contents keep their full-size coordinates.
  eng::RectOf(frame.GetGameObject()).SetScale({0.85f, 0.85f});
  eng::GameObject& device = frame.GetGameObject();
  // Only the device is shown and hidden. The root stays active, since it carries the Phone, the
  // audio source and the button that takes the phone out.
  phone.screen = &device;
  eng::Image& screen = eng::ui::CreateImage(device, "Tela", kWallpaper, "builtin:rounded");
  eng::RectOf(screen.GetGameObject()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, phone_ui::kScreenSize);
  eng::GameObject& display = screen.GetGameObject();

  // Home: notifications above, the apps below.
  eng::GameObject& home = eng::ui::CreateElement(display, "Inicio").GetGameObject();
  eng::RectOf(home).Stretch();
  phone.Home = &home;
  phone_ui::Label(home, "Titulo", "Notificações", {0, 370}, {400, 44}, 26).Bold = true;
  eng::ScrollRect& list = eng::ui::CreateScrollView(home, "Notificacoes");
  eng::RectOf(list.GetGameObject()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 120}, {420, 440});
  list.Horizontal = false;
  if (auto* back = list.GetComponent<eng::Image>()) back->Color = {1, 1, 1, 0.06f};
  if (eng::LayoutGroup* layout = list.Content ? list.Content->GetComponent<eng::LayoutGroup>() : nullptr)
    layout->Spacing = 8;
  // With no content object the phone still stores notifications and plays the sound, but draws no
  // rows.
  phone.NotificationContent = list.Content ? &list.Content->GetGameObject() : nullptr;
  phone.notificationTemplate = std::string(kPhoneNotificationTemplate);
  eng::GameObject& icons = eng::ui::CreateElement(home, "Apps").GetGameObject();
  eng::RectOf(icons).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, -230}, {420, 150});
  out.icons = &icons;
  eng::Button& respawn = phone_ui::Button(home, "Reaparecer", "Reaparecer", {0, -365}, {220, 56}, kDanger);
  // Respawning starts with the character's death: Suicide sets its health to zero. The captured
  // reference turns a click into nothing once the phone is gone.
  respawn.OnClick.Add([p = eng::Ref<Phone>(&phone)] {
    if (p) p->Suicide();
  });

  eng::GameObject& apps = eng::ui::CreateElement(display, "Aplicativos").GetGameObject();
  eng::RectOf(apps).Stretch();
  out.apps = &apps;

  // The lock screen, over everything.
  eng::GameObject& lock = phone_ui::Panel(display, "Bloqueio", kLockWallpaper);
  // Made after the home and app layers, as a later sibling in the same display, so it covers them
  // until UnlockPhone hides it.
  phone.LockScreen = &lock;
  phone_ui::Label(lock, "Marca", "Cidade Online", {0, 220}, {400, 60}, 38).Bold = true;
  phone_ui::Label(lock, "Dica", "Toque para desbloquear", {0, -260}, {400, 40}, 24);
  eng::Button& unlock = phone_ui::Button(lock, "Desbloquear", "Desbloquear", {0, -320}, {260, 64}, kAccentColor);
  unlock.OnClick.Add([p = eng::Ref<Phone>(&phone)] {
    if (p) p->UnlockPhone();
  });

  // The sounds are made once per phone and reused for each notification and unlock.
  phone.notificationAudio = Chime();
  phone.UnlockAudio = Click();
  phone.audioSource = &root.AddComponent<eng::AudioSource>();

  // The button that takes the phone out and puts it away (also the P key).
  // Styled and sized as the room's buttons above it ("Sair da Sala", "Código", "Jogadores"),
  // the next in their column, so it ends above the car panel's suspension label.
  constexpr eng::Vec2 kToggleSize{300, 84};
  eng::Button& toggle = menu_style::SecondaryButton(root, "Celular", "Celular", {0, 0}, kToggleSize);
  // The button hangs on the root and not on the device, so it can still be pressed while the phone
  // is put away.
  eng::RectOf(toggle.GetGameObject()).Place({1, 1}, {1, 1}, {-20, -308}, kToggleSize);
  ActivateCellphone& activate = toggle.GetGameObject().AddComponent<ActivateCellphone>();
  toggle.OnClick.Add([a = eng::Ref<ActivateCellphone>(&activate)] {
    if (a) a->ToggleCellphone();
  });
  // The phone starts put away; SetShown(true) brings it out on the lock screen.
  device.SetActive(false);
  return out;
}

// Makes the common frame of an app: background, title and a button back to the home screen. The
// app's component belongs on the returned object, because Phone shows and hides an app through the
// object its component sits on.
eng::GameObject& AddAppScreen(PhoneScreen& p, std::string name, std::string_view title) {
  eng::GameObject& screen = phone_ui::Panel(*p.apps, std::move(name), kWallpaper);
  phone_ui::Label(screen, "Titulo", title, {0, 370}, {400, 50}, 32).Bold = true;
  eng::Button& back = phone_ui::Button(screen, "Voltar", "Voltar", {0, -365}, {200, 56}, {0.25f, 0.28f, 0.36f, 1});
  back.OnClick.Add([phone = eng::Ref<Phone>(p.phone)] {
    if (phone) phone->HomePage();
  });
  // Stays hidden until SelectApp activates it.
  screen.SetActive(false);
  return screen;
}

// Call it once per app, after app.icon has been filled in, since the letter and colour are read
// here and not followed later.
void AddPhoneApp(PhoneScreen& p, AppBase& app, std::string_view label) {
  Phone& phone = *p.phone;
  // Taken before the app is appended, so it equals the app's place in the list. The icon's click
  // handler keeps this number, so entries must not be reordered or removed afterwards.
  const int index = static_cast<int>(phone.apps.size());
  phone.apps.emplace_back(&app);
  // The icon row is 420 wide, which gives three columns of 140: index 0 sits at -140, index 1 at 0
  // and index 2 at 140.
  const float x = -140.0f + 140.0f * static_cast<float>(index % 3);
  eng::Button& icon = phone_ui::Button(*p.icons, "App" + std::string(label), app.icon.letter, {x, 20}, {96, 96},
                                       app.icon.color);
  if (eng::Transform* t = icon.GetTransform().Find("Text"))
    if (auto* text = t->GetGameObject().GetComponent<eng::Text>()) {
      text->FontSize = 44;
      text->Bold = true;
    }
  // The icon is centred at 20 and 96 high, so it ends at -28; the name, 34 high around -55, starts
  // at -38, a gap of 10 below it.
  phone_ui::Label(*p.icons, "Nome" + std::string(label), label, {x, -55}, {130, 34}, 22);
  icon.OnClick.Add([ph = eng::Ref<Phone>(&phone), index] {
    if (ph) ph->SelectApp(index);
  });
}

NopayApp& BuildNopayApp(PhoneScreen& p) {
  eng::GameObject& screen = AddAppScreen(p, "Nopay", "Nopay");
  NopayApp& app = screen.AddComponent<NopayApp>();
  app.Name = "Nopay";
  app.icon = {"builtin:rounded", {0.1f, 0.5f, 0.58f, 1}, "$"};
  phone_ui::Label(screen, "Legenda", "Saldo", {0, 160}, {400, 40}, 26);
  // Left empty here; NopayApp writes the balance into it when it is initialized and on each change
  // after that.
  app.moneyText = &phone_ui::Label(screen, "Saldo", "", {0, 100}, {420, 70}, 48);
  app.moneyText->Bold = true;
  phone_ui::Label(screen, "Info", "Pix recebidos e enviados aparecem nas notificações.", {0, -40}, {400, 100}, 22);
  AddPhoneApp(p, app, "Nopay");
  return app;
}

}  // namespace game
