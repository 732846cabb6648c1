// The manager's own screens: the full-screen loading panel, the error panel, the host's
// re-list offer and a notice panel, on a canvas above every other screen, all under the
// manager's object so they survive scene loads.
#include "engine/core/Runtime.h"
#include "engine/ui/UiFactory.h"
#include "game/Online/ServerInstanceManager.h"

namespace game {

namespace {
constexpr int kRoomScreensSortOrder = 1000;
const eng::Rgba kShade{0.05f, 0.05f, 0.08f, 0.92f};
const eng::Rgba kPanel{0.97f, 0.97f, 0.97f, 1};
const eng::Rgba kInk{0.12f, 0.12f, 0.12f, 1};
const eng::Rgba kLight{1, 1, 1, 1};
}  // namespace

ServerInstanceManager& BuildServerInstanceManager(eng::Runtime& rt) {
  ServerInstanceManager* manager = nullptr;
  rt.Build("ServerInstanceManager", [&](eng::GameObject& root) {
    eng::Canvas& canvas = eng::ui::CreateCanvas(rt, "RoomScreens", kRoomScreensSortOrder, &root.GetTransform());
    eng::GameObject& screens = canvas.GetGameObject();

    // Loading: covers everything and swallows the pointer while a room is made or joined.
    eng::Image& loading = eng::ui::CreateImage(screens, "LoadingScreen", kShade);
    eng::RectOf(loading.GetGameObject()).Stretch();
    eng::Text& loadingText = eng::ui::CreateText(loading.GetGameObject(), "Text", "Carregando...", 48, kLight);
    eng::RectOf(loadingText.GetGameObject()).Stretch();
    loadingText.Alignment = eng::TextAnchor::MiddleCenter;

    // Error: a message box over the menu; OK dismisses it.
    eng::Image& shade = eng::ui::CreateImage(screens, "ErrorCanvas", eng::Rgba{0, 0, 0, 0.6f});
    eng::RectOf(shade.GetGameObject()).Stretch();
    eng::Image& box = eng::ui::CreateImage(shade.GetGameObject(), "Panel", kPanel, "builtin:rounded");
    eng::RectOf(box.GetGameObject()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {1000, 520});
    eng::Text& errorText = eng::ui::CreateText(box.GetGameObject(), "ErrorText", "", 30, kInk);
    eng::RectOf(errorText.GetGameObject()).Stretch(40, 120, 40, 40);
    errorText.Alignment = eng::TextAnchor::MiddleCenter;
    eng::Button& ok = eng::ui::CreateButton(box.GetGameObject(), "Fechar", "OK");
    eng::RectOf(ok.GetGameObject()).Place({0.5f, 0}, {0.5f, 0}, {0, 30}, {240, 70});

    // Re-list offer: the host's room left the list; list it again or close it.
    eng::Image& relistShade = eng::ui::CreateImage(screens, "RelistCanvas", eng::Rgba{0, 0, 0, 0.6f});
    eng::RectOf(relistShade.GetGameObject()).Stretch();
    eng::Image& relistBox = eng::ui::CreateImage(relistShade.GetGameObject(), "Panel", kPanel, "builtin:rounded");
    eng::RectOf(relistBox.GetGameObject()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {1000, 520});
    eng::Text& relistText = eng::ui::CreateText(relistBox.GetGameObject(), "RelistText", "", 30, kInk);
    eng::RectOf(relistText.GetGameObject()).Stretch(40, 120, 40, 40);
    relistText.Alignment = eng::TextAnchor::MiddleCenter;
    eng::Button& relist =
        eng::ui::CreateButton(relistBox.GetGameObject(), "ListarDeNovo", std::string(room_text::kRelistButton));
    eng::RectOf(relist.GetGameObject()).Place({0.5f, 0}, {0.5f, 0}, {-170, 30}, {300, 70});
    eng::Button& closeRoom =
        eng::ui::CreateButton(relistBox.GetGameObject(), "FecharSala", std::string(room_text::kCloseRoomButton));
    eng::RectOf(closeRoom.GetGameObject()).Place({0.5f, 0}, {0.5f, 0}, {170, 30}, {300, 70});

    // Notice: news about the room that is no error; OK dismisses it.
    eng::Image& noticeShade = eng::ui::CreateImage(screens, "NoticeCanvas", eng::Rgba{0, 0, 0, 0.35f});
    eng::RectOf(noticeShade.GetGameObject()).Stretch();
    eng::Image& noticeBox = eng::ui::CreateImage(noticeShade.GetGameObject(), "Panel", kPanel, "builtin:rounded");
    eng::RectOf(noticeBox.GetGameObject()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {1000, 420});
    eng::Text& noticeText = eng::ui::CreateText(noticeBox.GetGameObject(), "NoticeText", "", 30, kInk);
    eng::RectOf(noticeText.GetGameObject()).Stretch(40, 120, 40, 40);
    noticeText.Alignment = eng::TextAnchor::MiddleCenter;
    eng::Button& noticeOk = eng::ui::CreateButton(noticeBox.GetGameObject(), "FecharAviso", "OK");
    eng::RectOf(noticeOk.GetGameObject()).Place({0.5f, 0}, {0.5f, 0}, {0, 30}, {240, 70});

    manager = &root.AddComponent<ServerInstanceManager>();
    manager->loadingScreen = &loading.GetGameObject();
    manager->ErrorCanvas = &shade.GetGameObject();
    manager->ErrorText = &errorText;
    manager->RelistCanvas = &relistShade.GetGameObject();
    manager->RelistText = &relistText;
    manager->NoticeCanvas = &noticeShade.GetGameObject();
    manager->NoticeText = &noticeText;
    noticeOk.OnClick.Add([m = eng::Ref<ServerInstanceManager>(manager)] {
      if (m) m->HideNotice();
    });
    relist.OnClick.Add([m = eng::Ref<ServerInstanceManager>(manager)] {
      if (m) m->RelistRoom();
    });
    closeRoom.OnClick.Add([m = eng::Ref<ServerInstanceManager>(manager)] {
      if (m) m->CloseUnlistedRoom();
    });
    ok.OnClick.Add([m = eng::Ref<ServerInstanceManager>(manager)] {
      if (m) m->HideError();
    });
  });
  return *manager;
}

}  // namespace game
