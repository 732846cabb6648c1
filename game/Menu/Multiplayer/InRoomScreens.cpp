// The in-room screens: "Sair da Sala", the room's join code and the players present, clear of
// the HUD at every size: the buttons and the code in a column at the top right, the player
// list beside that column, under the safe-zone notice (top centre) and above the action
// buttons (bottom right); the minimap and the joystick keep the left side.
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/ui/UiFactory.h"
#include "game/Menu/MenuScreens.h"
#include "game/Menu/MenuStyle.h"
#include "game/Menu/Multiplayer/PlayerListController.h"
#include "game/Menu/Multiplayer/SetRoomCodeInText.h"
#include "game/Online/Exit.h"
#include "game/Online/ServerInstanceManager.h"

namespace game {

namespace {
namespace ms = menu_style;

constexpr eng::Vec2 kButtonSize{300, 84};
constexpr float kMargin = 20;

eng::Button& CornerButton(eng::GameObject& c, std::string name, std::string_view label, float fromTop) {
  eng::Button& b = ms::SecondaryButton(c, std::move(name), label, {0, 0}, kButtonSize);
  eng::RectOf(b.GetGameObject()).Place({1, 1}, {1, 1}, {-kMargin, -fromTop}, kButtonSize);
  return b;
}
}  // namespace

RoomScreens BuildRoomScreens(eng::Runtime& rt) {
  RegisterMenuTemplates(rt);
  RoomScreens out;
  rt.Build("RoomScreens", [&](eng::GameObject& root) {
    eng::Canvas& canvas = ms::ScreenCanvas(rt, "RoomMenu", 10, &root.GetTransform());
    eng::GameObject& c = canvas.GetGameObject();

    eng::Button& exitButton = CornerButton(c, "SairDaSala", "Sair da Sala", kMargin);
    Exit& exit = exitButton.GetGameObject().AddComponent<Exit>();
    exitButton.OnClick.Add([e = eng::Ref<Exit>(&exit)] {
      if (e) e->ExitServer();
    });
    out.exit = &exit;
    out.exitButton = &exitButton;
    eng::Button& showCode = CornerButton(c, "MostrarCodigo", "Código", kMargin + 96);
    eng::Button& showPlayers = CornerButton(c, "MostrarJogadores", "Jogadores", kMargin + 192);

    // The code, under the buttons, as wide as their column.
    eng::Image& codePanel = eng::ui::CreateImage(c, "CodigoDaSala", ms::kPanel, "builtin:rounded");
    eng::RectOf(codePanel.GetGameObject())
        .Place({1, 1}, {1, 1}, {-kMargin, -(kMargin + 292)}, {kButtonSize.x, 130});
    eng::Text& codeText = eng::ui::CreateText(codePanel.GetGameObject(), "Text", "", 34, ms::kLight);
    eng::RectOf(codeText.GetGameObject()).Stretch(14, 6, 14, 6);
    codeText.Alignment = eng::TextAnchor::MiddleCenter;
    codeText.Bold = true;
    SetRoomCodeInText& roomCode = codeText.GetGameObject().AddComponent<SetRoomCodeInText>();
    roomCode.CodigoDaSala = {{kLanguagePortuguese, "Código da Sala:\n"}, {kLanguageEnglish, "Room Code:\n"}};
    roomCode.NoCode = {{kLanguagePortuguese, "Sala offline:\nnão há código"}, {kLanguageEnglish, "Offline room:\nno code"}};
    roomCode.text = &codeText;
    codePanel.GetGameObject().SetActive(false);
    out.codePanel = &codePanel.GetGameObject();
    out.roomCode = &roomCode;

    // The players, beside the column and under the safe-zone notice.
    eng::Image& playersPanel = eng::ui::CreateImage(c, "ListaDeJogadores", ms::kPanel, "builtin:rounded");
    eng::RectOf(playersPanel.GetGameObject())
        .Place({1, 1}, {1, 1}, {-(2 * kMargin + kButtonSize.x + 10), -110}, {500, 640});
    eng::Text& title = eng::ui::CreateText(playersPanel.GetGameObject(), "Title", "Jogadores", 38, ms::kLight);
    eng::RectOf(title.GetGameObject()).Place({0.5f, 1}, {0.5f, 1}, {0, -12}, {460, 64});
    title.Alignment = eng::TextAnchor::MiddleCenter;
    title.Bold = true;
    eng::ScrollRect& list = eng::ui::CreateScrollView(playersPanel.GetGameObject(), "Lista");
    eng::RectOf(list.GetGameObject()).Stretch(18, 18, 18, 86);
    if (auto* img = list.GetComponent<eng::Image>()) img->Color = ms::kPanelDeep;
    if (auto* layout = list.Content->GetGameObject().GetComponent<eng::LayoutGroup>()) {
      layout->Spacing = 6;
      layout->Padding = {8, 8, 8, 8};
    }
    PlayerListController& players = playersPanel.GetGameObject().AddComponent<PlayerListController>();
    players.Content = list.Content;
    players.title = &title;
    playersPanel.GetGameObject().SetActive(false);
    out.playersPanel = &playersPanel.GetGameObject();
    out.players = &players;

    showCode.OnClick.Add([p = eng::Ref<eng::GameObject>(out.codePanel)] {
      if (p) p->SetActive(!p->ActiveSelf());
    });
    showPlayers.OnClick.Add([p = eng::Ref<eng::GameObject>(out.playersPanel)] {
      if (p) p->SetActive(!p->ActiveSelf());
    });
  });
  return out;
}

}  // namespace game
