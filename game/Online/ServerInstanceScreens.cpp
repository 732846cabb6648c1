// The manager's own screens: the full-screen loading panel (what is happening, a turning
// sign of life, "Cancelar" while an online room is made or joined) and the error panel (the
// message, "OK", and "Tentar de novo" when trying again may help), the host's re-list offer
// ("Listar de novo", "Fechar a Sala") and a notice panel (news about the room, "OK"), on a
// canvas above every other screen, all under the manager's object so they survive scene
// loads.
#include <cmath>

#include "engine/core/Runtime.h"
#include "engine/ui/UiFactory.h"
#include "game/Menu/LoadingScreen/LoadingSpinner.h"
#include "game/Menu/MenuStyle.h"
#include "game/Online/ServerInstanceManager.h"

namespace game {

namespace {
constexpr int kRoomScreensSortOrder = 1000;
const eng::Rgba kShade{0.05f, 0.05f, 0.08f, 0.94f};
const eng::Rgba kPaper{0.97f, 0.97f, 0.97f, 1};

// Eight dots round a circle, fading along it; the spinner turns them.
void BuildSpinner(eng::GameObject& parent, eng::Vec2 position) {
  eng::RectTransform& ring = eng::ui::CreateElement(parent, "Spinner");
  ring.Place({0.5f, 0.5f}, {0.5f, 0.5f}, position, {120, 120});
  ring.GetGameObject().AddComponent<LoadingSpinner>();
  for (int i = 0; i < 8; ++i) {
    const float a = eng::Deg2Rad(90.0f - 45.0f * static_cast<float>(i));
    eng::Image& dot = eng::ui::CreateImage(ring.GetGameObject(), "Dot", eng::Rgba{1, 1, 1, 1.0f - 0.11f * i},
                                           "builtin:circle");
    eng::RectOf(dot.GetGameObject()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {48 * std::cos(a), 48 * std::sin(a)}, {22, 22});
    dot.RaycastTarget = false;
  }
}
}  // namespace

ServerInstanceManager& BuildServerInstanceManager(eng::Runtime& rt) {
  namespace ms = menu_style;
  ServerInstanceManager* manager = nullptr;
  rt.Build("ServerInstanceManager", [&](eng::GameObject& root) {
    eng::Canvas& canvas = ms::ScreenCanvas(rt, "RoomScreens", kRoomScreensSortOrder, &root.GetTransform());
    eng::GameObject& screens = canvas.GetGameObject();

    // Loading: covers everything and swallows the pointer while a room is made or joined.
    eng::Image& loading = eng::ui::CreateImage(screens, "LoadingScreen", kShade);
    eng::RectOf(loading.GetGameObject()).Stretch();
    BuildSpinner(loading.GetGameObject(), {0, 110});
    eng::Text& loadingText =
        ms::Label(loading.GetGameObject(), "Text", room_text::kLoading, {0, -40}, {1400, 80}, 48, ms::kLight);
    eng::Button& cancel = ms::SecondaryButton(loading.GetGameObject(), "Cancelar", "Cancelar", {0, -200}, {320, 90});
    cancel.GetGameObject().SetActive(false);

    // Error: a message box over the menu; OK dismisses it, "Tentar de novo" repeats the request.
    eng::Image& shade = eng::ui::CreateImage(screens, "ErrorCanvas", eng::Rgba{0, 0, 0, 0.65f});
    eng::RectOf(shade.GetGameObject()).Stretch();
    eng::Image& box = eng::ui::CreateImage(shade.GetGameObject(), "Panel", kPaper, "builtin:rounded");
    eng::RectOf(box.GetGameObject()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {1300, 720});
    eng::Text& errorText = eng::ui::CreateText(box.GetGameObject(), "ErrorText", "", 36, ms::kInk);
    eng::RectOf(errorText.GetGameObject()).Stretch(70, 150, 70, 60);
    errorText.Alignment = eng::TextAnchor::MiddleCenter;
    eng::Button& ok = ms::PrimaryButton(box.GetGameObject(), "Fechar", "OK", {0, -270}, {300, 90});
    eng::Button& retry =
        ms::SecondaryButton(box.GetGameObject(), "TentarDeNovo", "Tentar de novo", {-180, -270}, {340, 90});
    retry.GetGameObject().SetActive(false);

    // Re-list offer: the host's room left the list; list it again or close it.
    eng::Image& relistShade = eng::ui::CreateImage(screens, "RelistCanvas", eng::Rgba{0, 0, 0, 0.65f});
    eng::RectOf(relistShade.GetGameObject()).Stretch();
    eng::Image& relistBox = eng::ui::CreateImage(relistShade.GetGameObject(), "Panel", kPaper, "builtin:rounded");
    eng::RectOf(relistBox.GetGameObject()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {1300, 720});
    eng::Text& relistText = eng::ui::CreateText(relistBox.GetGameObject(), "RelistText", "", 36, ms::kInk);
    eng::RectOf(relistText.GetGameObject()).Stretch(70, 150, 70, 60);
    relistText.Alignment = eng::TextAnchor::MiddleCenter;
    eng::Button& relist = ms::PrimaryButton(relistBox.GetGameObject(), "ListarDeNovo",
                                            room_text::kRelistButton, {-200, -270}, {340, 90});
    eng::Button& closeRoom = ms::SecondaryButton(relistBox.GetGameObject(), "FecharSala",
                                                 room_text::kCloseRoomButton, {200, -270}, {340, 90});

    // Notice: news about the room that is no error; OK dismisses it.
    eng::Image& noticeShade = eng::ui::CreateImage(screens, "NoticeCanvas", eng::Rgba{0, 0, 0, 0.4f});
    eng::RectOf(noticeShade.GetGameObject()).Stretch();
    eng::Image& noticeBox = eng::ui::CreateImage(noticeShade.GetGameObject(), "Panel", kPaper, "builtin:rounded");
    eng::RectOf(noticeBox.GetGameObject()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {1300, 560});
    eng::Text& noticeText = eng::ui::CreateText(noticeBox.GetGameObject(), "NoticeText", "", 36, ms::kInk);
    eng::RectOf(noticeText.GetGameObject()).Stretch(70, 150, 70, 60);
    noticeText.Alignment = eng::TextAnchor::MiddleCenter;
    eng::Button& noticeOk = ms::PrimaryButton(noticeBox.GetGameObject(), "FecharAviso", "OK", {0, -190}, {300, 90});

    manager = &root.AddComponent<ServerInstanceManager>();
    manager->loadingScreen = &loading.GetGameObject();
    manager->loadingText = &loadingText;
    manager->loadingCancel = &cancel.GetGameObject();
    manager->ErrorCanvas = &shade.GetGameObject();
    manager->ErrorText = &errorText;
    manager->ErrorRetry = &retry.GetGameObject();
    manager->RelistCanvas = &relistShade.GetGameObject();
    manager->RelistText = &relistText;
    manager->NoticeCanvas = &noticeShade.GetGameObject();
    manager->NoticeText = &noticeText;
    const eng::Ref<ServerInstanceManager> m(manager);
    relist.OnClick.Add([m] {
      if (m) m->RelistRoom();
    });
    closeRoom.OnClick.Add([m] {
      if (m) m->CloseUnlistedRoom();
    });
    noticeOk.OnClick.Add([m] {
      if (m) m->HideNotice();
    });
    ok.OnClick.Add([m] {
      if (m) m->HideError();
    });
    retry.OnClick.Add([m] {
      if (m) m->RetryLast();
    });
    cancel.OnClick.Add([m] {
      if (m) m->CancelOperation();
    });
    // With two buttons OK moves aside for "Tentar de novo".
    eng::RectTransform& okRect = eng::RectOf(ok.GetGameObject());
    manager->ErrorShownChanged = [okRect = eng::Ref<eng::RectTransform>(&okRect)](bool retryShown) {
      if (okRect) okRect->AnchoredPosition = {retryShown ? 200.0f : 0.0f, -270};
    };
  });
  return *manager;
}

}  // namespace game
