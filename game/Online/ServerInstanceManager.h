#pragma once
// Creates and joins rooms. A room is one run of the replication layer: an offline room hosts
// on this device alone (127.0.0.1:27015, no lobby, no relay); an online room is published in
// the lobby service and connected through the relay. The manager remembers the room's
// configuration (read everywhere as ServerInstanceManager::Instance()->config), keeps a
// hosted lobby alive with a heartbeat, and sends the player back to the menu with a message
// when anything goes wrong.
//
// It lives on a root object kept across scene loads (with its loading screen and error
// panel, see BuildServerInstanceManager), one per runtime: a second one destroys its own
// object.
//
// Leaving, an error, or the host going away always ends the room the same way: the room's
// network handlers are removed, the heartbeat stops, a hosted lobby is deleted (a client
// removes itself from it instead), the replication layer shuts down and `lobby` is cleared.
// Leaving while a room is still being made (the loading screen's "Cancelar") also deletes
// at once whatever the services hand back afterwards (the lobby, the relay allocation)
// instead of leaving it to expire.
//
// Every failure ends on the error panel with a Portuguese text saying what happened and
// what to do (RoomErrorTexts.h); the texts the game has always stored under "error" stay as
// they are. When trying again may help, the panel offers it; signing in is tried again
// first whenever the services do not know the player (a roomd that was down at start).
//
// A program that exits ends its room the same way and gives that delete or leave a moment
// to reach the service (CloseRoomBeforeExit).
//
// While it hosts an online room the manager keeps the lobby true: members who leave the
// room, or never reach it, are taken out of the lobby (RoomMembers). A heartbeat that fails
// is tried again; when the service no longer knows the lobby (it restarted, or the lobby
// expired), the host is offered to list the room again or to close it, and its players are
// told the room is no longer listed.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/AsyncOperation.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/services/OnlineServices.h"
#include "engine/ui/Graphic.h"
#include "game/Online/GameConfig.h"
#include "game/Online/RoomErrorTexts.h"
#include "game/Online/RoomMembers.h"
#include "game/Online/RoomServices.h"
#include "game/Online/RoomTransports.h"

namespace eng {
class NetworkManager;
class Runtime;
}  // namespace eng

namespace game {

// Scenes of the build list.
inline constexpr int kBootScene = 0;
inline constexpr int kMenuScene = 1;
inline constexpr int kWorldScene = 2;
inline constexpr std::string_view kMenuSceneName = "Menu";

// The offline room's address.
inline constexpr std::string_view kLocalRoomAddress = "127.0.0.1";
inline constexpr std::uint16_t kLocalRoomPort = 27015;

// Lobby data keys and values (the room browser's and the joining clients' wire format).
inline constexpr std::string_view kStartKey = "START_KEY";  // members only: the relay join code
inline constexpr std::string_view kVersionKey = "VERSION";  // public: the host's version
inline constexpr std::string_view kGameModeKey = "GAMEMODE";  // public: "FreeMode" or "Roleplay"
inline constexpr std::string_view kGameModeFree = "FreeMode";
inline constexpr std::string_view kGameModeRoleplay = "Roleplay";

inline constexpr float kHostHeartbeatSeconds = 13.0f;
// A heartbeat that failed is tried again this soon; a lobby the service says is gone is
// asked about once more before the room counts as unlisted.
inline constexpr float kHeartbeatRetrySeconds = 2.0f;
// How long a program that exits waits for its room's leave or delete to reach the service.
inline constexpr double kExitWaitSeconds = 2.0;

// The stored-settings key of the last room error.
inline constexpr std::string_view kErrorSetting = "error";

// Player-facing and logged texts, exactly as the game writes them.
namespace room_text {
inline constexpr std::string_view kConnectionHint =
    "\n\nPor Favor cheque sua conexão com a internet, se o problema persistir entre em contato com os "
    "desenvolvedores e envie uma print da mensagem.";
inline constexpr std::string_view kCreateFailed = "Something went wrong creating the server.";
inline constexpr std::string_view kJoinFailed = "Something went wrong joining the server";
inline constexpr std::string_view kOtherVersion =
    "A Sala que você está tentando entrar é de uma versão diferente a sua.";
inline constexpr std::string_view kClosedById = "A Sala que você está tentando entrar foi fechada";
inline constexpr std::string_view kClosedByCode = "A Sala que você está tentando entrar foi fechada ou não existe";
inline constexpr std::string_view kHostStoppedUnexpectedly = "O Dono fechou a Sala inesperadamente";
inline constexpr std::string_view kHostClosed = "O Dono fechou a Sala.";
// The offline room could not listen (another copy of the game holds the port, most often).
// The text names the port the room tried, which `--port` may have moved.
std::string LocalRoomFailed(std::uint16_t port);
// What the panel shows where the game logs its own (English) texts above.
inline constexpr std::string_view kHostNotStarted =
    "Não foi possível abrir a Sala: o servidor de conexão das salas não respondeu.";
inline constexpr std::string_view kClientNotStarted =
    "Não foi possível entrar na Sala: o servidor de conexão das salas não respondeu. Verifique sua conexão com a "
    "internet e tente de novo.";
inline constexpr std::string_view kHostNeverAnswered =
    "Não foi possível se conectar à Sala: o Dono da Sala não respondeu. Tente entrar de novo.";
// The loading screen's line while a room is made or joined.
inline constexpr std::string_view kLoading = "Carregando...";
inline constexpr std::string_view kSigningIn = "Conectando ao serviço de salas...";
inline constexpr std::string_view kCreating = "Criando a Sala...";
inline constexpr std::string_view kJoining = "Entrando na Sala...";
inline constexpr std::string_view kLoadingCity = "Carregando a cidade...";
inline constexpr std::string_view kConnecting = "Conectando à Sala...";
// The host's lobby is gone from the service (it restarted, or the lobby expired).
inline constexpr std::string_view kLobbyLostHost =
    "Sua Sala saiu da lista de salas: o serviço de salas não a conhece mais. Quem já está na Sala continua "
    "jogando, mas ninguém novo consegue entrar.\n\nListar a Sala de novo?";
inline constexpr std::string_view kLobbyLostPlayer =
    "Esta Sala saiu da lista de salas: você continua jogando, mas ninguém novo consegue entrar até o Dono "
    "listá-la de novo.";
inline constexpr std::string_view kRelistFailed =
    "Não foi possível listar a Sala de novo agora. Tente de novo em alguns instantes ou feche a Sala.";
inline constexpr std::string_view kRelistButton = "Listar de novo";
inline constexpr std::string_view kCloseRoomButton = "Fechar a Sala";
// The service refused for a quota or a rate (its error names, see OnlineServices.h).
inline constexpr std::string_view kQuotaLobbies =
    "Você já tem Salas abertas demais. Feche uma delas, ou espere um minuto, e tente de novo.";
inline constexpr std::string_view kRateLimited = "Muitos pedidos em pouco tempo. Espere alguns segundos e tente de novo.";
inline constexpr std::string_view kSignInQuota =
    "Muitas entradas a partir da sua rede. Espere um minuto e tente de novo.";
inline constexpr std::string_view kServiceFull = "O serviço de salas está lotado agora. Tente de novo em alguns minutos.";
}  // namespace room_text

// The player's text for a service error name (quotas, rates, a full service), or empty
// when the name has none of its own.
std::string_view ServiceErrorText(std::string_view errorName);

// What a host tells its players about its room (a room notice, RoomNotices.h).
enum class RoomNotice : std::uint8_t { Unlisted = 1, Listed = 2 };

// The mode a joiner takes from a lobby's "GAMEMODE" value: free only for "FreeMode".
GameMode GameModeFromLobbyValue(std::string_view value);
std::string_view LobbyValueOfGameMode(GameMode mode);

// What the rooms tell the advertising manager: whether ads run in mediated mode. The
// advertising manager registers itself as the runtime's current one; without it nothing is
// told.
class AdMediation {
 public:
  virtual ~AdMediation() = default;
  virtual void SetAdsMediated(bool mediated) = 0;

  static AdMediation* Current();
  static void SetCurrent(AdMediation* mediation);  // null to unregister
};

class ServerInstanceManager final : public eng::Component {
 public:
  // The runtime's manager, or null when there is none.
  static ServerInstanceManager* Instance();
  // The current room's configuration, or the default (offline, free mode) without a manager.
  static GameConfig CurrentConfig();

  // ---- State (fields as the rest of the game reads them) --------------------------------
  GameConfig config;
  eng::Ref<eng::GameObject> loadingScreen;
  eng::Ref<eng::Text> loadingText;            // the loading screen's line: what is happening
  eng::Ref<eng::GameObject> loadingCancel;    // shown while an online room is made or joined
  eng::Ref<eng::GameObject> ErrorCanvas;
  eng::Ref<eng::Text> ErrorText;
  eng::Ref<eng::GameObject> ErrorRetry;       // "Tentar de novo": shown when it may help
  // Lays the panel's buttons out for one or two of them (set by the screens' builder).
  std::function<void(bool retryShown)> ErrorShownChanged;
  // The re-list offer (host of an unlisted room), with its text and its two buttons.
  eng::Ref<eng::GameObject> RelistCanvas;
  eng::Ref<eng::Text> RelistText;
  // A notice about the room that is no error (the room left the list): OK dismisses it.
  eng::Ref<eng::GameObject> NoticeCanvas;
  eng::Ref<eng::Text> NoticeText;
  bool DebugMode = false;
  // The current online room, or none (offline rooms and the menu have none).
  std::optional<eng::services::Lobby> lobby;
  std::optional<eng::services::Allocation> lobbyAllocation;
  eng::Event<> OnServerCreated;

  // ---- Room operations (called by the menus) ---------------------------------------------
  void CreateServerLocal(GameMode mode);
  void CreateServer(const std::string& name, int maxPlayers, bool isPrivate, int mode);
  void JoinServer(const std::string& lobbyId);
  void JoinServerWithCode(const std::string& code);
  // Leaves the current room (the in-room exit button, through Exit::ExitServer).
  void ExitServer();
  // For a program about to exit: ends the room as leaving does and waits at most
  // `maxWaitSeconds` for its delete or leave to reach the service.
  void CloseForExit(double maxWaitSeconds = kExitWaitSeconds);

  // ---- The hosted lobby ------------------------------------------------------------------
  // The service no longer knows this host's lobby; the re-list offer is shown.
  bool LobbyLost() const { return lobbyLost_; }
  // The offer's buttons: list the room again (a new lobby, over the same relay allocation
  // while it lives, else a new room with the same settings), or close it.
  void RelistRoom();
  void CloseUnlistedRoom();
  // A notice from the host, shown to this player (clients only); a room listed again comes
  // with its new lobby's join code, which this player joins (when it is the same room).
  void ShowRoomNotice(RoomNotice notice, const std::string& code = {});
  // What the host knows of who is in its room (present while it hosts an online room).
  const RoomMembers* Members() const { return members_ ? &*members_ : nullptr; }
  // Gives up the room being made or joined (the loading screen's "Cancelar"): what was made
  // so far is deleted and the player is back where they asked from.
  void CancelOperation();
  // Repeats the request that failed last (the error panel's "Tentar de novo").
  void RetryLast();
  bool CanRetry() const { return static_cast<bool>(retry_); }
  // Signs in to the services again, one attempt at a time (a running one is shared).
  ServiceCall<std::string> SignIn();

  void Log(std::string_view message) const;
  // Sends a heartbeat for the lobby at once and then every `waitTimeSeconds` of real time,
  // until the room is left or the lobby deleted. A failed one is tried again soon; the
  // heartbeat ends only when the service says twice that the lobby is gone.
  eng::Routine LobbyHeartBeat(std::string lobbyID, float waitTimeSeconds);

  // ---- Screens ----------------------------------------------------------------------------
  void ShowLoading(bool shown);
  bool LoadingShown() const;
  void SetLoadingStatus(std::string_view text);
  // Shows the error panel with `text` (and stores it under "error" when `store`); the retry
  // button only when `offerRetry` and there is a request to repeat.
  void ShowError(std::string_view text, bool store, bool offerRetry = false);
  void HideError();
  bool ErrorShown() const;
  bool RelistShown() const;
  void ShowNotice(std::string_view text);
  void HideNotice();
  bool NoticeShown() const;

  // ---- Wiring -----------------------------------------------------------------------------
  // The online services and transports used; by default the runtime's OnlineServices
  // subsystem and the real transports (ENet for the offline room, the relay online).
  void SetServices(std::shared_ptr<RoomServices> services) { services_ = std::move(services); }
  RoomServices* Services();
  void SetTransports(std::shared_ptr<RoomTransports> transports) { transports_ = std::move(transports); }
  RoomTransports& Transports();
  // The offline room's port (27015; tests of a busy port move it).
  std::uint16_t LocalRoomPort = kLocalRoomPort;

  // True while a create or join runs (further requests are ignored until it ends).
  bool Busy() const { return busy_; }
  // True while this device hosts an online room published in the lobby service.
  bool HostingLobby() const { return hostingLobby_; }
  bool HeartbeatRunning() const { return !heartbeat_.Done(); }

  void Awake() override;
  void OnDestroy() override;

 private:
  enum class JoinKind { ById, ByCode };
  eng::Routine LocalRoomRoutine();
  eng::Routine CreateRoomRoutine(std::string name, int maxPlayers, bool isPrivate);
  eng::Routine JoinRoomRoutine(std::string key, JoinKind kind);
  eng::Routine LoadWorldRoutine();
  // Opens the relay link a frame at a time and hands it to the replication layer; false
  // when the relay does not answer.
  eng::Routine OpenRelayRoutine(eng::services::RelayServerData data, bool isHost, std::shared_ptr<bool> opened);
  eng::Routine MemberWatchRoutine();
  eng::Routine RelistRoutine();
  eng::Routine RejoinListedRoutine(std::string code);
  void StartClientInRoom();
  // The host's room is up: watch its members, keep its lobby listed.
  void StartHostedLobby();
  void OnHeartbeatAnswer(const eng::services::Lobby& answer);
  void OnLobbyGone();
  void ShowRelist(std::string_view text);
  void HideRelist();
  // Fails a create: the failure's text on the panel, back to the menu.
  void FailCreate(RoomFailure failure, std::string_view detail);
  void FailCreate(std::string_view shown, std::string_view logged);
  // The same for a failed call: a quota or rate refusal shows the player's own text.
  template <typename T>
  void FailCreate(const eng::services::Call<T>& call);
  // Fails a join: `shown` on the panel, `stored` under "error" (empty: nothing), back to
  // the menu.
  void FailJoin(std::string_view shown, std::string_view stored, bool offerRetry);
  // Begins an online request: it is what "Tentar de novo" repeats.
  void BeginOnline(std::function<void()> again);
  void BackToMenu();
  // Deletes at once what a given-up create hands back later.
  void DropPendingCreation();
  // Ends whatever room runs (see the file comment); loads nothing.
  void EndRoom();
  void LeaveLobby();
  void SubscribeHostHandlers();
  void SubscribeClientHandlers();
  void UnsubscribeRoomHandlers();
  void StoreError(std::string_view text);
  void TellAds(bool mediated);
  void LoadScene(int index);
  void LoadScene(std::string_view name);
  eng::NetworkManager* Network() const;

  std::shared_ptr<RoomServices> services_;
  std::shared_ptr<RoomTransports> transports_;
  eng::RoutineHandle heartbeat_;
  eng::RoutineHandle operation_;
  eng::RoutineHandle memberWatch_;
  // What the online room was created with (to list it again).
  struct HostedRoom {
    std::string name;
    int maxPlayers = 0;
    bool isPrivate = false;
  };
  HostedRoom hosted_;
  std::optional<RoomMembers> members_;
  bool lobbyLost_ = false;
  // The running room's listeners on the replication layer's events (0: none), removed as a
  // whole when the room ends so a later room never runs an earlier room's handlers.
  struct Handlers {
    eng::ListenerId serverStopped = 0;
    eng::ListenerId clientStopped = 0;
    eng::ListenerId clientConnected = 0;
    eng::ListenerId clientStarted = 0;
    eng::ListenerId clientDisconnected = 0;
  };
  Handlers handlers_;
  std::function<void()> retry_;
  ServiceCall<std::string> signIn_;
  // The create calls under way, and the world load, while a room is being made.
  ServiceCall<eng::services::Allocation> allocating_;
  ServiceCall<eng::services::Lobby> creatingLobby_;
  std::shared_ptr<eng::AsyncOperation> worldLoad_;
  bool clientConnected_ = false;
  bool busy_ = false;
  bool hostingLobby_ = false;
  bool isInstance_ = false;
};

// Builds the manager's root object (kept across loads) with its loading screen, error panel,
// re-list offer and notice panel on a top-most canvas, and returns the manager. The first
// one becomes Instance.
ServerInstanceManager& BuildServerInstanceManager(eng::Runtime& rt);

// For a program about to exit: the runtime's manager (if any) ends its room and waits at
// most `maxWaitSeconds` for the service to hear of it.
void CloseRoomBeforeExit(eng::Runtime& rt, double maxWaitSeconds = kExitWaitSeconds);

}  // namespace game
