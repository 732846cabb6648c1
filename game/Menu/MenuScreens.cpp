/*
 * Builds the menu scene in code: the main menu, with the settings screen, offline panel and
 * online-play screen laid over it. Each builder creates its elements, joins their clicks to
 * components and writes pointers into the one MenuScreens that BuildMenuScene returns. Click
 * handlers hold eng::Ref handles and test them first, so a click whose target is gone does
 * nothing. Order matters: the mode choice must exist before the play button takes its manager, and
 * the two overlays before the play events capture them.
 */
#include "game/Menu/MenuScreens.h"

#include <string>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/ui/UiFactory.h"
#include "game/Menu/GameModeManager.h"
#include "game/Menu/Language/ConvertTextToLanguage.h"
#include "game/Menu/Language/LanguageController.h"
#include "game/Menu/MenuController.h"
#include "game/Menu/MenuManager.h"
#include "game/Menu/MenuStyle.h"
#include "game/Menu/Multiplayer/MultiplayerMenuManager.h"
#include "game/Menu/Multiplayer/PlayerListController.h"
#include "game/Menu/Multiplayer/RoomNameRules.h"
#include "game/Menu/Multiplayer/ServerCellManager.h"
#include "game/Menu/PlayManager.h"
#include "game/Menu/SetUsername.h"
#include "game/Menu/Settings/SettingsScreen.h"

namespace game {

namespace {

namespace ms = menu_style;
using ms::Place;

// The range and first value of the room-size slider. They are floats because the slider's values
// are.
constexpr float kCapacityMin = 2;
constexpr float kCapacityMax = 20;
constexpr float kCapacityDefault = 10;

// PickText searches by language code, so the order of the entries is free. A language outside
// these three gets the English text.
MenuTexts T(const char* pt, const char* en, const char* es) {
  return {{kLanguagePortuguese, pt}, {kLanguageEnglish, en}, {kLanguageSpanish, es}};
}
void TranslateLabel(eng::Text& t, const char* pt, const char* en, const char* es) { Translate(t, T(pt, en, es)); }
void TranslateButton(eng::Button& b, const char* pt, const char* en, const char* es) {
  // The label is looked up by child name, so a button without one is left untranslated.
  if (eng::Text* t = ms::LabelOf(b.GetGameObject())) Translate(*t, T(pt, en, es));
}

// ---- Templates ----------------------------------------------------------------------------

void BuildServerCell(eng::GameObject& root) {
  eng::RectTransform& rect = eng::RectOf(root);
  // The row asks for a height of 96 and for no width of its own.
  rect.SizeDelta = {0, 96};
  eng::Image& bg = root.AddComponent<eng::Image>();
  bg.Color = ms::kRow;
  bg.Sprite = "builtin:rounded";
  eng::Button& button = root.AddComponent<eng::Button>();
  button.TargetGraphic = &bg;
  ServerCellManager& cell = root.AddComponent<ServerCellManager>();

  // Each column is a share of the row's width, less 40 by 8 units so that neighbouring texts keep
  // some air. In a row 960 wide, the name's share of 0 to 0.5 gives 480 - 40 = 440. Wrapping is
  // off, so a long name cannot grow a second line in the fixed height.
  auto text = [&](std::string name, eng::Vec2 anchorMin, eng::Vec2 anchorMax, eng::TextAnchor align) -> eng::Text& {
    eng::Text& t = eng::ui::CreateText(root, std::move(name), "", ms::kBodyText, ms::kInk);
    eng::RectTransform& r = eng::RectOf(t.GetGameObject());
    r.SetAnchors(anchorMin, anchorMax);
    r.SizeDelta = {-40, -8};
    t.Alignment = align;
    t.Wrap = false;
    return t;
  };
  cell.serverName = &text("serverName", {0, 0}, {0.5f, 1}, eng::TextAnchor::MiddleLeft);
  cell.serverName->Bold = true;
  cell.serverMode = &text("serverMode", {0.45f, 0}, {0.8f, 1}, eng::TextAnchor::MiddleCenter);
  cell.playerCount = &text("playerCount", {0.8f, 0}, {1, 1}, eng::TextAnchor::MiddleRight);
  // The click sits on the row's root object, so the row as a whole is the join button rather than
  // a part inside it.
  button.OnClick.Add([c = eng::Ref<ServerCellManager>(&cell)] {
    if (c) c->Join();
  });
}

void BuildPlayerEntry(eng::GameObject& root) {
  eng::RectOf(root).SizeDelta = {0, 64};
  eng::Image& bg = root.AddComponent<eng::Image>();
  bg.Color = ms::kRow;
  bg.Sprite = "builtin:rounded";
  // Unlike a room entry, a player entry has nothing to click, so its background takes no pointer
  // hits.
  bg.RaycastTarget = false;
  eng::Text& name = eng::ui::CreateText(root, "Name", "", ms::kBodyText - 2, ms::kInk);
  // Fills the entry but keeps 22 units free at the left and right.
  eng::RectOf(name.GetGameObject()).Stretch(22, 0, 22, 0);
  name.Alignment = eng::TextAnchor::MiddleLeft;
  name.Wrap = false;
}

// ---- Menu parts ---------------------------------------------------------------------------

// The play-mode choice: two halves, the chosen one bright, and a line saying what it means
// (the switch's own text, in the current language).
void BuildModeChoice(eng::GameObject& c, MenuScreens& out) {
  TranslateLabel(ms::Label(c, "ComoJogar", "Como você quer jogar?", {0, 75}, {900, 50}, ms::kBodyText, ms::kMuted),
                 "Como você quer jogar?", "How do you want to play?", "¿Cómo quieres jugar?");
  // Each half is 300 wide with its centre 156 from the middle, so the inner edges stop 6 short of
  // it and leave a gap of 12. No translation is attached to these two labels.
  eng::Button& offline = ms::SecondaryButton(c, "Offline", "Offline", {-156, 0}, {300, 96});
  eng::Button& online = ms::SecondaryButton(c, "Online", "Online", {156, 0}, {300, 96});
  eng::RectTransform& caption = eng::ui::CreateElement(c, "ModoDeJogo");
  Place(caption.GetGameObject(), {0, -78}, {1000, 50});
  // Starts empty and is not handed to Translate, because this line depends on the chosen mode as
  // well as the language. The manager below gets both sets of translations instead.
  eng::Text& captionText = eng::ui::CreateText(caption.GetGameObject(), "Texto", "", ms::kBodyText - 4, ms::kMuted);
  eng::RectOf(captionText.GetGameObject()).Stretch();
  captionText.Alignment = eng::TextAnchor::MiddleCenter;
  GameModeManager& gm = caption.GetGameObject().AddComponent<GameModeManager>();
  gm.singleplayerText = {{kLanguagePortuguese, "Sozinho, neste aparelho, sem precisar de internet"},
                         {kLanguageEnglish, "On your own, on this device, no internet needed"},
                        {kLanguageSpanish, "Solo, en este dispositivo, sin internet"}};
  gm.multiplayerText = {{kLanguagePortuguese, "Com outros jogadores, pela internet"},
                        {kLanguageEnglish, "With other players, over the internet"},
                        {kLanguageSpanish, "Con otros jugadores, por internet"}};
  const eng::Ref<GameModeManager> g(&gm);
  // Mode 0 is offline and 1 is online; the ModeShown handler below reads the same numbers.
  offline.OnClick.Add([g] {
    if (g) g->Choose(0);
  });
  online.OnClick.Add([g] {
    if (g) g->Choose(1);
  });
  // The brightness follows the mode the manager reports, not the click itself, so a mode set by
  // other means is painted too. Any value but 0 counts as online, which leaves exactly one side
  // bright.
  gm.ModeShown.Add([off = eng::Ref<eng::Button>(&offline), on = eng::Ref<eng::Button>(&online)](int mode) {
    if (off) ms::ShowChosen(*off, mode == 0);
    if (on) ms::ShowChosen(*on, mode != 0);
  });
  // First paint, for the time before the manager reports a mode; it matches mode 0.
  ms::ShowChosen(offline, true);
  ms::ShowChosen(online, false);
  out.gameMode = &gm;
  out.offlineChoice = &offline;
  out.onlineChoice = &online;
}

void BuildOfflinePanel(eng::GameObject& canvas, MenuManager& menu, MenuScreens& out) {
  // A shade over the main menu, and the panel on it.
  eng::Image& shade = eng::ui::CreateImage(canvas, "OfflinePanel", eng::Rgba{0, 0, 0, 0.55f});
  eng::RectOf(shade.GetGameObject()).Stretch();
  // The panel is a child of the shade, so switching this one object shows or hides both together.
  eng::GameObject& go = shade.GetGameObject();
  // No objects are assigned to the controller here. Until some are, its lists are empty and its
  // unset handles are skipped, so showing and hiding the panel touches nothing else.
  go.AddComponent<MenuController>();
  eng::GameObject& panel = ms::Panel(go, "Painel", {0.5f, 0.5f}, {0, 0}, {1040, 640}).GetGameObject();
  eng::Text& panelTitle = ms::Label(panel, "Title", "Sala offline", {0, 240}, {900, 70}, ms::kTitleText);
  panelTitle.Bold = true;
  TranslateLabel(panelTitle, "Sala offline", "Offline room", "Sala sin conexión");
  TranslateLabel(ms::Label(panel, "Hint", "Escolha o modo de jogo", {0, 170}, {900, 50}, ms::kBodyText, ms::kMuted),
                 "Escolha o modo de jogo", "Choose the game mode", "Elige el modo de juego");
  // The two choices form columns at x -240 and 240, and each explanation below uses the x of its
  // button. Move a button and its text together.
  eng::Button& free = ms::PrimaryButton(panel, "ModoLivre", "Modo Livre", {-240, 40}, {420, 110});
  TranslateButton(free, "Modo Livre", "Free mode", "Modo libre");
  eng::Button& roleplay = ms::PrimaryButton(panel, "ModoRoleplay", "Roleplay", {240, 40}, {420, 110});
  TranslateLabel(ms::Label(panel, "LivreInfo", "Dinheiro à vontade e todas as armas", {-240, -70}, {440, 90},
                           ms::kBodyText - 6, ms::kMuted),
                 "Dinheiro à vontade e todas as armas", "Money at will and every weapon",
                 "Dinero a voluntad y todas las armas");
  TranslateLabel(ms::Label(panel, "RoleplayInfo", "Dinheiro, fome e sede guardados neste aparelho", {240, -70},
                           {440, 90}, ms::kBodyText - 6, ms::kMuted),
                 "Dinheiro, fome e sede guardados neste aparelho", "Money, hunger and thirst kept on this device",
                 "Dinero, hambre y sed guardados en este dispositivo");
  eng::Button& back = ms::SecondaryButton(panel, "Voltar", "Voltar", {0, -235}, {280, 84});
  TranslateButton(back, "Voltar", "Back", "Volver");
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
  // Starts hidden; the play button's single-player event, joined in BuildMenuScene, shows it.
  go.SetActive(false);
  out.offlinePanel = &go;
  out.offlineFree = &free;
  out.offlineRoleplay = &roleplay;
}

// The room list (left half): title, search row, the list and its status line.
void BuildRoomList(eng::GameObject& screen, MultiplayerMenuManager& mm, MenuScreens& out) {
  // The two halves are sized to fit the 1920-wide reference. This panel runs from -420 - 520 =
  // -940 to 100, and the right-hand panels from 540 - 380 = 160 to 920, which leaves 60 between
  // them and keeps both inside the edges at -960 and 960.
  eng::GameObject& list = ms::Panel(screen, "Salas", {0.5f, 0.5f}, {-420, -60}, {1040, 920}).GetGameObject();
  eng::Text& listTitle = ms::Label(list, "Title", "Salas online", {0, 405}, {960, 70}, ms::kTitleText);
  listTitle.Bold = true;
  TranslateLabel(listTitle, "Salas online", "Online rooms", "Salas en línea");
  // The search row matches the 980 width of the list below: the field covers -490 to 90, the
  // search button 105 to 285 and the refresh button 295 to 491. Widening one means moving the
  // others.
  eng::InputField& search = ms::Field(list, "SearchBar", "Pesquisar pelo nome...", {-200, 320}, {580, 80});
  eng::Button& searchButton = ms::SecondaryButton(list, "Buscar", "Buscar", {195, 320}, {180, 80});
  eng::Button& refresh = ms::SecondaryButton(list, "Atualizar", "Atualizar", {393, 320}, {196, 80});
  TranslateButton(searchButton, "Buscar", "Search", "Buscar");
  TranslateButton(refresh, "Atualizar", "Refresh", "Actualizar");
  eng::ScrollRect& scroll = eng::ui::CreateScrollView(list, "ListaDeSalas");
  Place(scroll.GetGameObject(), {0, -80}, {980, 700});
  if (auto* img = scroll.GetComponent<eng::Image>()) img->Color = ms::kPanelDeep;
  // Relies on CreateScrollView giving its content a LayoutGroup, since the result is used
  // directly. Rows get 8 units between them and 10 around the whole.
  scroll.Content->GetGameObject().GetComponent<eng::LayoutGroup>()->Spacing = 8;
  scroll.Content->GetGameObject().GetComponent<eng::LayoutGroup>()->Padding = {10, 10, 10, 10};
  // Has the same centre as the list and is created after it, so the message lies over the middle
  // of the list area.
  eng::Text& status = ms::Label(list, "Carregando", "Carregando salas...", {0, -80}, {860, 300}, ms::kBodyText + 2,
                                ms::kMuted);
  const eng::Ref<MultiplayerMenuManager> m(&mm);
  // Both buttons and the submit below lead to the same Refresh. No search text is passed along,
  // because the manager holds the field itself through SearchBar.
  searchButton.OnClick.Add([m] {
    if (m) m->Refresh();
  });
  refresh.OnClick.Add([m] {
    if (m) m->Refresh();
  });
  search.OnSubmit.Add([m](const std::string&) {
    if (m) m->Refresh();
  });
  // Only the vertical scroll position is passed on; what to do at a given position is left to the
  // manager's Continue.
  scroll.OnValueChanged.Add([m](eng::Vec2 v) {
    if (m) m->Continue(v.y);
  });
  mm.ContentParent = scroll.Content;
  // loadingScreen and statusText are one element seen two ways: the object to show or hide, and
  // the text to write. Hiding the first hides the second.
  mm.loadingScreen = &status.GetGameObject();
  mm.statusText = &status;
  mm.SearchBar = &search;
  out.roomList = &scroll;
  out.searchBar = &search;
  out.searchButton = &searchButton;
  out.roomListStatus = &status;
}

// Room creation (right, top) and join by code (right, bottom).
void BuildCreateAndJoin(eng::GameObject& screen, MultiplayerMenuManager& mm, MenuScreens& out) {
  // Top edge at 95 + 305 = 400, level with the room list's -60 + 460. The bottom is at -210, which
  // leaves 20 above the code panel.
  eng::GameObject& form = ms::Panel(screen, "CriarSala", {0.5f, 0.5f}, {540, 95}, {760, 610}).GetGameObject();
  eng::Text& formTitle = ms::Label(form, "Title", "Criar Sala", {0, 250}, {700, 70}, ms::kTitleText);
  formTitle.Bold = true;
  TranslateLabel(formTitle, "Criar Sala", "Create a room", "Crear sala");
  eng::InputField& name = ms::Field(form, "ServerName", "Nome da sala", {0, 165}, {660, 80});
  // Eleven visible characters at most (the name rules allow no more; all are single bytes).
  name.SetCharacterLimit(kRoomNameMaxLength - 1);
  eng::Toggle& priv = ms::CheckBox(form, "isPrivate", "Sala Privada", {-165, 80}, {320, 56});
  eng::Toggle& roleplay = ms::CheckBox(form, "RolePlayMode", "Modo Roleplay", {170, 80}, {320, 56});
  eng::Text& amountLabel = ms::Label(form, "PlayerAmountLabel", "", {0, 15}, {660, 50}, ms::kBodyText - 2);
  eng::Slider& amount = eng::ui::CreateSlider(form, "PlayerAmount", kCapacityMin, kCapacityMax);
  Place(amount.GetGameObject(), {0, -40}, {620, 52});
  amount.SetWholeNumbers(true);
  // No listener is attached yet, so the value is set quietly, and the visuals and the label are
  // brought up to date by the explicit calls that follow.
  amount.SetValueWithoutNotify(kCapacityDefault);
  amount.UpdateVisuals();
  // One function writes both the first text and each later change, so the two cannot differ in
  // form. The cast only removes the decimals: 10.0 is shown as 10.
  auto showAmount = [t = eng::Ref<eng::Text>(&amountLabel)](float v) {
    if (t) t->SetText("Jogadores: " + std::to_string(static_cast<int>(v)));
  };
  showAmount(kCapacityDefault);
  amount.OnValueChanged.Add(showAmount);
  eng::Text& warning = ms::Label(form, "warning", "Nome inválido: use de 1 a 11 letras, números ou _ (sem espaços).",
                                 {0, -115}, {700, 80}, ms::kBodyText - 4, ms::kWarning);
  warning.GetGameObject().SetActive(false);
  eng::Button& host = ms::PrimaryButton(form, "Host", "Criar Sala", {0, -220}, {380, 96});
  TranslateButton(host, "Criar Sala", "Create room", "Crear sala");

  // Spans -375 - 145 = -520 to -230, so its bottom edge is level with the room list's.
  eng::GameObject& code = ms::Panel(screen, "EntrarComCodigo", {0.5f, 0.5f}, {540, -375}, {760, 290}).GetGameObject();
  eng::Text& codeTitle = ms::Label(code, "Title", "Entrar com código", {0, 95}, {700, 60}, ms::kTitleText - 6);
  codeTitle.Bold = true;
  TranslateLabel(codeTitle, "Entrar com código", "Join with a code", "Entrar con código");
  eng::InputField& codeField = ms::Field(code, "LobbyCode", "Código da sala", {-120, 5}, {460, 80});
  eng::Button& join = ms::PrimaryButton(code, "Entrar", "Entrar", {240, 5}, {220, 80});
  TranslateButton(join, "Entrar", "Join", "Entrar");
  eng::Text& codeWarning =
      ms::Label(code, "SemCodigo", "Digite o código da Sala.", {0, -90}, {700, 50}, ms::kBodyText - 4, ms::kWarning);
  TranslateLabel(codeWarning, "Digite o código da Sala.", "Type the room's code.", "Escribe el código de la sala.");
  codeWarning.GetGameObject().SetActive(false);

  const eng::Ref<MultiplayerMenuManager> m(&mm);
  host.OnClick.Add([m] {
    if (m) m->Host();
  });
  join.OnClick.Add([m] {
    if (m) m->JoinWithCode();
  });
  // Submitting the code field does the same as the join button. The room name field has no such
  // handler, so a room is created only by the host button.
  codeField.OnSubmit.Add([m](const std::string&) {
    if (m) m->JoinWithCode();
  });
  mm.isPrivate = &priv;
  mm.RolePlayMode = &roleplay;
  mm.ServerName = &name;
  mm.LobbyCode = &codeField;
  mm.PlayerAmount = &amount;
  // The warnings go over as objects rather than texts, which is enough to show or hide them; their
  // wording is set above.
  mm.warning = &warning.GetGameObject();
  mm.codeWarning = &codeWarning.GetGameObject();
  out.roomName = &name;
  out.privateRoom = &priv;
  out.roleplay = &roleplay;
  out.capacity = &amount;
  out.hostButton = &host;
  out.joinCode = &codeField;
  out.joinButton = &join;
}

void BuildMultiplayerScreen(eng::GameObject& canvas, MenuScreens& out) {
  eng::Image& screen = eng::ui::CreateImage(canvas, "MultiplayerScreen", ms::kBackdrop);
  eng::RectOf(screen.GetGameObject()).Stretch();
  eng::GameObject& go = screen.GetGameObject();
  go.AddComponent<MenuController>();
  MultiplayerMenuManager& mm = go.AddComponent<MultiplayerMenuManager>();
  // Must be a name that RegisterMenuTemplates has registered; BuildMenuScene does that before
  // building anything.
  mm.roomEntryTemplate = kServerCellTemplate;

  // The top bar: back to the main menu, and what this screen is.
  eng::Button& back = ms::SecondaryButton(go, "Voltar", "Voltar", {0, 0}, {220, 76});
  TranslateButton(back, "Voltar", "Back", "Volver");
  // Replaces the centred placement from SecondaryButton, whose {0, 0} was only a filler. The
  // button's top left corner is now tied to the screen's, 30 in and 24 down, so it follows that
  // corner on wider windows.
  eng::RectOf(back.GetGameObject()).Place({0, 1}, {0, 1}, {30, -24}, {220, 76});
  back.OnClick.Add([s = eng::Ref<eng::GameObject>(&go)] {
    if (s) s->SetActive(false);
  });
  eng::Text& title = eng::ui::CreateText(go, "Titulo", "Jogar Online", ms::kTitleText, ms::kLight);
  // Hangs from the middle of the top edge with the back button's offset of 24 and height of 76, so
  // the two line up as one bar. The bar ends at 540 - 100 = 440 in the reference, 40 above the
  // panels.
  eng::RectOf(title.GetGameObject()).Place({0.5f, 1}, {0.5f, 1}, {0, -24}, {900, 76});
  title.Alignment = eng::TextAnchor::MiddleCenter;
  title.Bold = true;
  TranslateLabel(title, "Jogar Online", "Play online", "Jugar en línea");

  // Both builders fill in the same manager: the first its list, status and search field, the
  // second its form fields and warnings.
  BuildRoomList(go, mm, out);
  BuildCreateAndJoin(go, mm, out);
  // Hidden once its parts are joined up; the play button's multiplayer event shows it.
  go.SetActive(false);
  out.multiplayerScreen = &go;
  out.multiplayer = &mm;
}

}  // namespace

// Ties each template name to its builder. Code that asks for a room or player entry by name needs
// this to have run first.
void RegisterMenuTemplates(eng::Runtime& rt) {
  rt.Templates().Register(kServerCellTemplate, BuildServerCell);
  rt.Templates().Register(kPlayerEntryTemplate, BuildPlayerEntry);
}

MenuScreens BuildMenuScene(eng::Runtime& rt) {
  RegisterMenuTemplates(rt);
  MenuScreens out;
  // The callback fills the local result by reference, so the returned pointers depend on Build
  // running it before it returns. They do not own anything and are good only while the scene's
  // objects live.
  rt.Build("Menu", [&](eng::GameObject& root) {
    eng::Canvas& canvas = ms::ScreenCanvas(rt, "MainMenu", 0, &root.GetTransform());
    eng::GameObject& c = canvas.GetGameObject();
    eng::Image& backdrop = eng::ui::CreateImage(c, "Fundo", ms::kBackdrop);
    eng::RectOf(backdrop.GetGameObject()).Stretch();
    MenuManager& menu = c.AddComponent<MenuManager>();
    out.menu = &menu;

    eng::Text& title = ms::Label(c, "Titulo", "Cidade Online", {0, 370}, {1200, 120}, 84);
    title.Bold = true;

    TranslateLabel(ms::Label(c, "NomeLabel", "Seu nome", {0, 245}, {600, 50}, ms::kBodyText, ms::kMuted), "Seu nome",
                   "Your name", "Tu nombre");
    // "Convidado" is the placeholder, not a value: the field itself starts without a name from
    // here.
    eng::InputField& nameField = ms::Field(c, "Nome", "Convidado", {0, 180}, {600, 80});
    SetUsername& username = c.AddComponent<SetUsername>();
    username.input = &nameField;
    out.username = &username;

    BuildModeChoice(c, out);

    eng::Button& playButton = ms::PrimaryButton(c, "Jogar", "Jogar", {0, -190}, {500, 116});
    // PrimaryButton has already set the body size of 32, so the larger 44 has to be applied after
    // it.
    if (eng::Text* t = ms::LabelOf(playButton.GetGameObject())) t->FontSize = ms::kTitleText;
    TranslateButton(playButton, "Jogar", "Play", "Jugar");
    PlayManager& play = playButton.GetGameObject().AddComponent<PlayManager>();
    // BuildModeChoice has filled this in above; taken any earlier, it would be null.
    play.gmm = out.gameMode;
    playButton.OnClick.Add([p = eng::Ref<PlayManager>(&play)] {
      if (p) p->Play();
    });
    out.play = &play;

    eng::Button& quit = ms::SecondaryButton(c, "Sair", "Sair", {165, -335}, {300, 84});
    TranslateButton(quit, "Sair", "Quit", "Salir");
    // Over the main menu: built after its buttons.
    const SettingsScreenParts settings = BuildSettingsScreen(c, {-165, -335});
    out.settingsScreen = settings.screen;
    out.settingsButton = settings.openButton;
    out.settings = settings.menu;
    quit.OnClick.Add([m = eng::Ref<MenuManager>(&menu)] {
      if (m) m->ExitApplication();
    });

    // Built last so that they lie over the main menu, and before the handlers below, which copy
    // their pointers.
    BuildOfflinePanel(c, menu, out);
    BuildMultiplayerScreen(c, out);
    // The handles are copied out of the result, because that local is gone by the time a click
    // comes. PlayManager only raises its events; which screen opens is decided here.
    play.OnSiglePlayer.Add([p = eng::Ref<eng::GameObject>(out.offlinePanel)] {
      if (p) p->SetActive(true);
    });
    play.OnMultiplayer.Add([s = eng::Ref<eng::GameObject>(out.multiplayerScreen)] {
      if (s) s->SetActive(true);
    });
  });
  return out;
}

}  // namespace game
