#include "game/Menu/MenuScreens.h"

#include <string>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/ui/UiFactory.h"
#include "game/Menu/GameModeManager.h"
#include "game/Menu/MenuController.h"
#include "game/Menu/MenuManager.h"
#include "game/Menu/Multiplayer/MultiplayerMenuManager.h"
#include "game/Menu/Multiplayer/PlayerListController.h"
#include "game/Menu/Multiplayer/RoomNameRules.h"
#include "game/Menu/Multiplayer/ServerCellManager.h"
#include "game/Menu/Multiplayer/SetRoomCodeInText.h"
#include "game/Menu/PlayManager.h"
#include "game/Menu/SetUsername.h"
#include "game/Online/Exit.h"

namespace game {

namespace {

const eng::Rgba kBackdrop{0.09f, 0.11f, 0.16f, 1};
const eng::Rgba kPanel{0.16f, 0.19f, 0.26f, 0.96f};
const eng::Rgba kRow{0.95f, 0.95f, 0.97f, 1};
const eng::Rgba kInk{0.1f, 0.1f, 0.12f, 1};
const eng::Rgba kLight{0.96f, 0.96f, 0.98f, 1};
const eng::Rgba kWarning{0.95f, 0.35f, 0.3f, 1};

constexpr float kCapacityMin = 2;
constexpr float kCapacityMax = 20;
constexpr float kCapacityDefault = 10;

eng::Canvas& ScreenCanvas(eng::Runtime& rt, eng::GameObject& root, std::string name, int sortOrder) {
  eng::Canvas& c = eng::ui::CreateCanvas(rt, std::move(name), sortOrder, &root.GetTransform());
  c.ScaleMode = eng::CanvasScaleMode::ScaleWithScreenSize;
  c.ReferenceResolution = {1920, 1080};
  return c;
}

eng::Image& Panel(eng::GameObject& parent, std::string name, eng::Vec2 anchor, eng::Vec2 position, eng::Vec2 size,
                  eng::Rgba color = kPanel) {
  eng::Image& img = eng::ui::CreateImage(parent, std::move(name), color, "builtin:rounded");
  eng::RectOf(img.GetGameObject()).Place(anchor, {0.5f, 0.5f}, position, size);
  return img;
}

eng::Text& Label(eng::GameObject& parent, std::string name, std::string_view text, eng::Vec2 position, eng::Vec2 size,
                 float fontSize = 30, eng::Rgba color = kLight) {
  eng::Text& t = eng::ui::CreateText(parent, std::move(name), text, fontSize, color);
  eng::RectOf(t.GetGameObject()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, position, size);
  t.Alignment = eng::TextAnchor::MiddleCenter;
  t.Wrap = true;
  return t;
}

eng::Button& ButtonAt(eng::GameObject& parent, std::string name, std::string_view label, eng::Vec2 position,
                      eng::Vec2 size = {320, 80}) {
  eng::Button& b = eng::ui::CreateButton(parent, std::move(name), label);
  eng::RectOf(b.GetGameObject()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, position, size);
  return b;
}

template <typename T>
void Place(T& element, eng::Vec2 position, eng::Vec2 size) {
  eng::RectOf(element.GetGameObject()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, position, size);
}

// ---- Templates ----------------------------------------------------------------------------

void BuildServerCell(eng::GameObject& root) {
  eng::RectTransform& rect = eng::RectOf(root);
  rect.SizeDelta = {0, 90};
  eng::Image& bg = root.AddComponent<eng::Image>();
  bg.Color = kRow;
  bg.Sprite = "builtin:rounded";
  eng::Button& button = root.AddComponent<eng::Button>();
  button.TargetGraphic = &bg;
  ServerCellManager& cell = root.AddComponent<ServerCellManager>();

  auto text = [&](std::string name, eng::Vec2 anchorMin, eng::Vec2 anchorMax, eng::TextAnchor align) -> eng::Text& {
    eng::Text& t = eng::ui::CreateText(root, std::move(name), "", 30, kInk);
    eng::RectTransform& r = eng::RectOf(t.GetGameObject());
    r.SetAnchors(anchorMin, anchorMax);
    r.SizeDelta = {-32, -8};
    t.Alignment = align;
    t.Wrap = false;
    return t;
  };
  cell.serverName = &text("serverName", {0, 0}, {0.5f, 1}, eng::TextAnchor::MiddleLeft);
  cell.serverMode = &text("serverMode", {0.5f, 0}, {0.8f, 1}, eng::TextAnchor::MiddleCenter);
  cell.playerCount = &text("playerCount", {0.8f, 0}, {1, 1}, eng::TextAnchor::MiddleRight);
  button.OnClick.Add([c = eng::Ref<ServerCellManager>(&cell)] {
    if (c) c->Join();
  });
}

void BuildPlayerEntry(eng::GameObject& root) {
  eng::RectOf(root).SizeDelta = {0, 64};
  eng::Image& bg = root.AddComponent<eng::Image>();
  bg.Color = kRow;
  bg.Sprite = "builtin:rounded";
  eng::Text& name = eng::ui::CreateText(root, "Name", "", 30, kInk);
  eng::RectOf(name.GetGameObject()).Stretch(20, 0, 20, 0);
  name.Alignment = eng::TextAnchor::MiddleLeft;
  name.Wrap = false;
}

// ---- Menu parts ---------------------------------------------------------------------------

void BuildOfflinePanel(eng::GameObject& canvas, MenuManager& menu, MenuScreens& out) {
  eng::Image& panel = Panel(canvas, "OfflinePanel", {0.5f, 0.5f}, {0, 0}, {900, 600});
  eng::GameObject& go = panel.GetGameObject();
  go.AddComponent<MenuController>();
  Label(go, "Title", "Jogar Offline", {0, 220}, {800, 80}, 44);
  Label(go, "Hint", "Escolha o modo de jogo", {0, 140}, {800, 60}, 30);
  eng::Button& free = ButtonAt(go, "ModoLivre", "Modo Livre", {-190, 0}, {340, 100});
  eng::Button& roleplay = ButtonAt(go, "ModoRoleplay", "Roleplay", {190, 0}, {340, 100});
  eng::Button& back = ButtonAt(go, "Voltar", "Voltar", {0, -210}, {260, 80});
  eng::Ref<MenuManager> m(&menu);
  free.OnClick.Add([m] {
    if (m) m->CreateServerLocal(GameMode::FreeMode);
  });
  roleplay.OnClick.Add([m] {
    if (m) m->CreateServerLocal(GameMode::RoleplayMode);
  });
  back.OnClick.Add([p = eng::Ref<eng::GameObject>(&go)] {
    if (p) p->SetActive(false);
  });
  go.SetActive(false);
  out.offlinePanel = &go;
  out.offlineFree = &free;
  out.offlineRoleplay = &roleplay;
}

void BuildMultiplayerScreen(eng::GameObject& canvas, MenuScreens& out) {
  eng::Image& screen = eng::ui::CreateImage(canvas, "MultiplayerScreen", kBackdrop);
  eng::RectOf(screen.GetGameObject()).Stretch();
  eng::GameObject& go = screen.GetGameObject();
  go.AddComponent<MenuController>();
  MultiplayerMenuManager& mm = go.AddComponent<MultiplayerMenuManager>();
  mm.roomEntryTemplate = kServerCellTemplate;
  eng::Ref<MultiplayerMenuManager> m(&mm);

  // Room list (left).
  eng::Image& listPanel = Panel(go, "Salas", {0.5f, 0.5f}, {-420, -20}, {1000, 900});
  eng::GameObject& list = listPanel.GetGameObject();
  Label(list, "Title", "Salas Online", {0, 400}, {900, 70}, 40);
  eng::InputField& search = eng::ui::CreateInputField(list, "SearchBar", "Pesquisar sala...");
  Place(search, {-180, 320}, {560, 70});
  eng::Button& searchButton = ButtonAt(list, "Buscar", "Buscar", {230, 320}, {200, 70});
  eng::Button& refresh = ButtonAt(list, "Atualizar", "Atualizar", {400, 320}, {160, 70});
  eng::ScrollRect& scroll = eng::ui::CreateScrollView(list, "ListaDeSalas");
  Place(scroll, {0, -60}, {940, 680});
  eng::Text& loading = Label(list, "Carregando", "Carregando salas...", {0, -60}, {600, 80}, 34);
  searchButton.OnClick.Add([m] {
    if (m) m->Refresh();
  });
  refresh.OnClick.Add([m] {
    if (m) m->Refresh();
  });
  search.OnSubmit.Add([m](const std::string&) {
    if (m) m->Refresh();
  });
  scroll.OnValueChanged.Add([m](eng::Vec2 v) {
    if (m) m->Continue(v.y);
  });

  // Room creation and join by code (right).
  eng::Image& formPanel = Panel(go, "CriarSala", {0.5f, 0.5f}, {540, 110}, {760, 640});
  eng::GameObject& form = formPanel.GetGameObject();
  Label(form, "Title", "Criar Sala", {0, 270}, {700, 70}, 40);
  eng::InputField& name = eng::ui::CreateInputField(form, "ServerName", "Nome da sala");
  Place(name, {0, 180}, {640, 70});
  // Eleven visible characters at most (the name rules allow no more; all are single bytes).
  name.SetCharacterLimit(kRoomNameMaxLength - 1);
  eng::Toggle& priv = eng::ui::CreateToggle(form, "isPrivate", "Sala Privada");
  Place(priv, {-160, 90}, {300, 56});
  eng::Toggle& roleplay = eng::ui::CreateToggle(form, "RolePlayMode", "Modo Roleplay");
  Place(roleplay, {170, 90}, {300, 56});
  eng::Text& amountLabel = Label(form, "PlayerAmountLabel", "", {0, 20}, {640, 50}, 28);
  eng::Slider& amount = eng::ui::CreateSlider(form, "PlayerAmount", kCapacityMin, kCapacityMax);
  Place(amount, {0, -40}, {600, 50});
  amount.SetWholeNumbers(true);
  amount.SetValueWithoutNotify(kCapacityDefault);
  amount.UpdateVisuals();
  auto showAmount = [t = eng::Ref<eng::Text>(&amountLabel)](float v) {
    if (t) t->SetText("Jogadores: " + std::to_string(static_cast<int>(v)));
  };
  showAmount(kCapacityDefault);
  amount.OnValueChanged.Add(showAmount);
  eng::Text& warning = Label(form, "warning", "Nome inválido: use de 1 a 11 letras, números ou _ (sem espaços).",
                             {0, -110}, {700, 70}, 26, kWarning);
  warning.GetGameObject().SetActive(false);
  eng::Button& host = ButtonAt(form, "Host", "Criar Sala", {0, -220}, {360, 90});
  host.OnClick.Add([m] {
    if (m) m->Host();
  });

  eng::Image& codePanel = Panel(go, "EntrarComCodigo", {0.5f, 0.5f}, {540, -380}, {760, 240});
  eng::GameObject& code = codePanel.GetGameObject();
  Label(code, "Title", "Entrar com código", {0, 70}, {700, 60}, 34);
  eng::InputField& codeField = eng::ui::CreateInputField(code, "LobbyCode", "Código da sala");
  Place(codeField, {-120, -30}, {440, 70});
  eng::Button& join = ButtonAt(code, "Entrar", "Entrar", {230, -30}, {220, 70});
  join.OnClick.Add([m] {
    if (m) m->JoinWithCode();
  });
  codeField.OnSubmit.Add([m](const std::string&) {
    if (m) m->JoinWithCode();
  });

  eng::Button& back = ButtonAt(go, "Voltar", "Voltar", {-800, 480}, {220, 70});
  back.OnClick.Add([s = eng::Ref<eng::GameObject>(&go)] {
    if (s) s->SetActive(false);
  });

  mm.ContentParent = scroll.Content;
  mm.loadingScreen = &loading.GetGameObject();
  mm.isPrivate = &priv;
  mm.RolePlayMode = &roleplay;
  mm.ServerName = &name;
  mm.LobbyCode = &codeField;
  mm.SearchBar = &search;
  mm.PlayerAmount = &amount;
  mm.warning = &warning.GetGameObject();
  go.SetActive(false);

  out.multiplayerScreen = &go;
  out.multiplayer = &mm;
  out.roomList = &scroll;
  out.searchBar = &search;
  out.searchButton = &searchButton;
  out.roomName = &name;
  out.privateRoom = &priv;
  out.roleplay = &roleplay;
  out.capacity = &amount;
  out.hostButton = &host;
  out.joinCode = &codeField;
  out.joinButton = &join;
}

}  // namespace

void RegisterMenuTemplates(eng::Runtime& rt) {
  rt.Templates().Register(kServerCellTemplate, BuildServerCell);
  rt.Templates().Register(kPlayerEntryTemplate, BuildPlayerEntry);
}

MenuScreens BuildMenuScene(eng::Runtime& rt) {
  RegisterMenuTemplates(rt);
  MenuScreens out;
  rt.Build("Menu", [&](eng::GameObject& root) {
    eng::Canvas& canvas = ScreenCanvas(rt, root, "MainMenu", 0);
    eng::GameObject& c = canvas.GetGameObject();
    eng::Image& backdrop = eng::ui::CreateImage(c, "Fundo", kBackdrop);
    eng::RectOf(backdrop.GetGameObject()).Stretch();
    MenuManager& menu = c.AddComponent<MenuManager>();
    out.menu = &menu;

    Label(c, "Titulo", "Cidade Online", {0, 380}, {1200, 120}, 72);

    Label(c, "NomeLabel", "Seu nome", {0, 230}, {600, 50}, 30);
    eng::InputField& nameField = eng::ui::CreateInputField(c, "Nome", "Convidado");
    Place(nameField, {0, 170}, {560, 70});
    SetUsername& username = c.AddComponent<SetUsername>();
    username.input = &nameField;
    out.username = &username;

    eng::Button& modeButton = ButtonAt(c, "ModoDeJogo", "", {0, 40}, {480, 90});
    GameModeManager& gm = modeButton.GetGameObject().AddComponent<GameModeManager>();
    gm.singleplayerText = {{kLanguagePortuguese, "Jogar Offline"}, {kLanguageEnglish, "Play Offline"}};
    gm.multiplayerText = {{kLanguagePortuguese, "Jogar Online"}, {kLanguageEnglish, "Play Online"}};
    modeButton.OnClick.Add([g = eng::Ref<GameModeManager>(&gm)] {
      if (g) g->Toggle();
    });
    out.gameMode = &gm;

    eng::Button& playButton = ButtonAt(c, "Jogar", "Jogar", {0, -90}, {480, 110});
    PlayManager& play = playButton.GetGameObject().AddComponent<PlayManager>();
    play.gmm = &gm;
    playButton.OnClick.Add([p = eng::Ref<PlayManager>(&play)] {
      if (p) p->Play();
    });
    out.play = &play;

    eng::Button& quit = ButtonAt(c, "Sair", "Sair", {0, -240}, {300, 80});
    quit.OnClick.Add([m = eng::Ref<MenuManager>(&menu)] {
      if (m) m->ExitApplication();
    });

    BuildOfflinePanel(c, menu, out);
    BuildMultiplayerScreen(c, out);
    play.OnSiglePlayer.Add([p = eng::Ref<eng::GameObject>(out.offlinePanel)] {
      if (p) p->SetActive(true);
    });
    play.OnMultiplayer.Add([s = eng::Ref<eng::GameObject>(out.multiplayerScreen)] {
      if (s) s->SetActive(true);
    });
  });
  return out;
}

RoomScreens BuildRoomScreens(eng::Runtime& rt) {
  RegisterMenuTemplates(rt);
  RoomScreens out;
  rt.Build("RoomScreens", [&](eng::GameObject& root) {
    eng::Canvas& canvas = ScreenCanvas(rt, root, "RoomMenu", 10);
    eng::GameObject& c = canvas.GetGameObject();

    eng::Button& exitButton = eng::ui::CreateButton(c, "SairDaSala", "Sair da Sala");
    eng::RectOf(exitButton.GetGameObject()).Place({1, 1}, {1, 1}, {-20, -20}, {280, 80});
    Exit& exit = exitButton.GetGameObject().AddComponent<Exit>();
    exitButton.OnClick.Add([e = eng::Ref<Exit>(&exit)] {
      if (e) e->ExitServer();
    });
    out.exit = &exit;
    out.exitButton = &exitButton;

    eng::Image& codePanel = eng::ui::CreateImage(c, "CodigoDaSala", kPanel, "builtin:rounded");
    eng::RectOf(codePanel.GetGameObject()).Place({0.5f, 1}, {0.5f, 1}, {0, -20}, {700, 90});
    eng::Text& codeText = eng::ui::CreateText(codePanel.GetGameObject(), "Text", "", 36, kLight);
    eng::RectOf(codeText.GetGameObject()).Stretch(16, 0, 16, 0);
    codeText.Alignment = eng::TextAnchor::MiddleCenter;
    SetRoomCodeInText& roomCode = codeText.GetGameObject().AddComponent<SetRoomCodeInText>();
    roomCode.CodigoDaSala = {{kLanguagePortuguese, "Código da Sala: "}, {kLanguageEnglish, "Room Code: "}};
    roomCode.text = &codeText;
    codePanel.GetGameObject().SetActive(false);
    out.codePanel = &codePanel.GetGameObject();
    out.roomCode = &roomCode;

    eng::Image& playersPanel = eng::ui::CreateImage(c, "ListaDeJogadores", kPanel, "builtin:rounded");
    eng::RectOf(playersPanel.GetGameObject()).Place({0, 0.5f}, {0, 0.5f}, {20, 0}, {520, 700});
    eng::Text& title = eng::ui::CreateText(playersPanel.GetGameObject(), "Title", "Jogadores", 34, kLight);
    eng::RectOf(title.GetGameObject()).Place({0.5f, 1}, {0.5f, 1}, {0, -10}, {480, 60});
    title.Alignment = eng::TextAnchor::MiddleCenter;
    eng::ScrollRect& list = eng::ui::CreateScrollView(playersPanel.GetGameObject(), "Lista");
    eng::RectOf(list.GetGameObject()).Stretch(16, 16, 16, 80);
    PlayerListController& players = playersPanel.GetGameObject().AddComponent<PlayerListController>();
    players.Content = list.Content;
    playersPanel.GetGameObject().SetActive(false);
    out.playersPanel = &playersPanel.GetGameObject();
    out.players = &players;

    eng::Button& showCode = eng::ui::CreateButton(c, "MostrarCodigo", "Código");
    eng::RectOf(showCode.GetGameObject()).Place({1, 1}, {1, 1}, {-20, -120}, {280, 80});
    showCode.OnClick.Add([p = eng::Ref<eng::GameObject>(out.codePanel)] {
      if (p) p->SetActive(!p->ActiveSelf());
    });
    eng::Button& showPlayers = eng::ui::CreateButton(c, "MostrarJogadores", "Jogadores");
    eng::RectOf(showPlayers.GetGameObject()).Place({1, 1}, {1, 1}, {-20, -220}, {280, 80});
    showPlayers.OnClick.Add([p = eng::Ref<eng::GameObject>(out.playersPanel)] {
      if (p) p->SetActive(!p->ActiveSelf());
    });
  });
  return out;
}

}  // namespace game
