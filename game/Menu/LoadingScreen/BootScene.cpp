/*
 * Builds the boot scene as two separate roots: one with just the version holder, the other with a
 * canvas for the background, the bar, the loading text and, created last, the consent dialog. It
 * then hands the popup and both bar images to the consent component and connects the three buttons
 * to its click handlers. Nothing here starts the menu load; that is left to the routines the two
 * components begin in Start.
 */
#include "game/Menu/LoadingScreen/BootScene.h"

#include "engine/core/Runtime.h"
#include "engine/ui/UiFactory.h"
#include "game/Menu/MenuStyle.h"
#include "game/Menu/GDPR/GDPRLOADING.h"
#include "game/Menu/LoadingScreen/LoadingCheckUps.h"
#include "game/Online/ServerInstanceManager.h"

namespace game {
namespace {
const eng::Rgba kBackground{0.07f, 0.09f, 0.13f, 1};
const eng::Rgba kBarEmpty{0.25f, 0.28f, 0.34f, 1};
const eng::Rgba kBarFull{0.98f, 0.76f, 0.12f, 1};
const eng::Rgba kPanel{0.97f, 0.97f, 0.97f, 1};
const eng::Rgba kInk{0.12f, 0.12f, 0.12f, 1};
const eng::Rgba kLight{1, 1, 1, 1};

// One picture of the bar, filled horizontally from `origin` (0 left, 1 right).
eng::Image& BarImage(eng::GameObject& parent, const char* name, eng::Rgba color, int origin) {
  eng::Image& image = eng::ui::CreateImage(parent, name, color);
  eng::RectOf(image.GetGameObject()).Stretch();
  image.Type = eng::ImageType::Filled;
  image.Method = eng::FillMethod::Horizontal;
  image.Origin = origin;
  // The bar is only a display, so it takes no pointer input.
  image.RaycastTarget = false;
  return image;
}
}  // namespace

BootScreens BuildBootScene(eng::Runtime& rt) {
  BootScreens out;
  // A root of its own, because the version holder keeps its whole object across loads; anything
  // sharing that object would stay on into the menu.
  rt.Build("LoadingCheckUps", [&](eng::GameObject& root) { out.checkUps = &root.AddComponent<LoadingCheckUps>(); });

  rt.Build("GDPRLOADING", [&](eng::GameObject& root) {
    eng::Canvas& canvas = eng::ui::CreateCanvas(rt, "BootCanvas", 0, &root.GetTransform());
    menu_style::ScaleLikeScreens(canvas);
    eng::GameObject& screen = canvas.GetGameObject();

    eng::Image& background = eng::ui::CreateImage(screen, "Background", kBackground);
    eng::RectOf(background.GetGameObject()).Stretch();

    // The bar: the dim picture gives way from the left as the bright one fills in.
    eng::RectTransform& bar = eng::ui::CreateElement(screen, "LoadingBar");
    bar.Place({0.5f, 0.25f}, {0.5f, 0.5f}, {0, 0}, {900, 36});
    // The two fills start from opposite ends and meet: at progress 0.25 logo1 covers the right
    // 0.75 of the 900 wide bar, 675, and logo2 the left 225. Changing one origin would make them
    // overlap.
    out.logo1 = &BarImage(bar.GetGameObject(), "logo1", kBarEmpty, 1);
    out.logo2 = &BarImage(bar.GetGameObject(), "logo2", kBarFull, 0);
    eng::Text& loading = eng::ui::CreateText(screen, "LoadingText", boot_text::kLoading, 32, kLight);
    eng::RectOf(loading.GetGameObject()).Place({0.5f, 0.25f}, {0.5f, 0.5f}, {0, -60}, {900, 50});
    loading.Alignment = eng::TextAnchor::MiddleCenter;

    // The consent dialog over everything, swallowing the pointer while it is open.
    eng::Image& shade = eng::ui::CreateImage(screen, "GDPR_Popup", eng::Rgba{0, 0, 0, 0.6f});
    eng::RectOf(shade.GetGameObject()).Stretch();
    // Panel, texts and buttons all hang under the shade, so switching that one object off closes
    // the whole dialog.
    eng::Image& box = eng::ui::CreateImage(shade.GetGameObject(), "Panel", kPanel, "builtin:rounded");
    eng::RectOf(box.GetGameObject()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {1100, 600});
    eng::Text& title = eng::ui::CreateText(box.GetGameObject(), "Title", boot_text::kConsentTitle, 44, kInk);
    eng::RectOf(title.GetGameObject()).Place({0.5f, 1}, {0.5f, 1}, {0, -40}, {1000, 60});
    title.Alignment = eng::TextAnchor::MiddleCenter;
    title.Bold = true;
    eng::Text& body = eng::ui::CreateText(box.GetGameObject(), "Body", boot_text::kConsentBody, 32, kInk);
    // The bottom margin of 200 just clears the answer buttons, whose top edge is at 115 + 84 =
    // 199; the top margin of 120 clears the title, which ends at 40 + 60 = 100.
    eng::RectOf(body.GetGameObject()).Stretch(60, 200, 60, 120);
    body.Alignment = eng::TextAnchor::MiddleCenter;
    // Buttons that stand out from the light box; both answers look alike, so neither is
    // pushed on the player.
    namespace ms = menu_style;
    out.accept = &ms::SecondaryButton(box.GetGameObject(), "Aceitar", boot_text::kAccept, {0, 0}, {320, 84});
    // Place replaces the position given at creation and measures from the panel's bottom edge.
    // Accept spans 40 to 360 right of the centre and decline mirrors it, leaving a gap of 80.
    eng::RectOf(out.accept->GetGameObject()).Place({0.5f, 0}, {0.5f, 0}, {200, 115}, {320, 84});
    out.decline = &ms::SecondaryButton(box.GetGameObject(), "Recusar", boot_text::kDecline, {0, 0}, {320, 84});
    eng::RectOf(out.decline->GetGameObject()).Place({0.5f, 0}, {0.5f, 0}, {-200, 115}, {320, 84});
    out.privacyPolicy =
        &ms::SecondaryButton(box.GetGameObject(), "Privacidade", boot_text::kPrivacyPolicy, {0, 0}, {480, 64});
    // Its top edge is at 28 + 64 = 92, below the answers, which begin at 115.
    eng::RectOf(out.privacyPolicy->GetGameObject()).Place({0.5f, 0}, {0.5f, 0}, {0, 28}, {480, 64});
    if (eng::Text* t = ms::LabelOf(out.privacyPolicy->GetGameObject())) t->FontSize = ms::kBodyText - 4;

    // Sits on the root and not under the popup, since the popup is switched off while this
    // component still has the load to run.
    GDPRLOADING& consent = root.AddComponent<GDPRLOADING>();
    // These can be set after AddComponent because Awake does not use them; Start is the first to
    // read them.
    consent.GDPR_Popup = &shade.GetGameObject();
    consent.logo1 = out.logo1;
    consent.logo2 = out.logo2;
    out.consent = &consent;
    // The handlers hold a checked reference, so a click that arrives after the component is gone
    // does nothing.
    const eng::Ref<GDPRLOADING> ref(&consent);
    out.accept->OnClick.Add([ref] {
      if (ref) ref->OnUserClickAccept();
    });
    out.decline->OnClick.Add([ref] {
      if (ref) ref->OnUserClickCancel();
    });
    out.privacyPolicy->OnClick.Add([ref] {
      if (ref) ref->OnUserClickPrivacyPolicy();
    });
  });
  return out;
}

void RegisterBootScene(eng::Runtime& rt) {
  // The returned pointers are dropped here; they own nothing and serve callers that build the
  // scene directly.
  rt.Scenes().Register({kBootScene, std::string(kBootSceneName), [](eng::Runtime& r) { BuildBootScene(r); }, {}});
}

}  // namespace game
