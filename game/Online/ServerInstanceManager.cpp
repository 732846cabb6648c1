/*
 * Carries the player from the menu into an offline or online room and back out again. A request is
 * refused while another runs or a room is open; otherwise it raises busy_, shows the loading
 * screen and hands the work to a coroutine kept in operation_. The online coroutines sign in if
 * needed, obtain the relay and the lobby, load the world, install the transport and start the host
 * or client, and then network handlers take over. Failing, cancelling and leaving all go through
 * EndRoom, which takes the room's state apart in a fixed order. Code that gives up an operation
 * from outside stops operation_ before calling EndRoom, so the coroutine cannot resume on state
 * that has been cleared.
 */
#include "game/Online/ServerInstanceManager.h"

#include <utility>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/device/Device.h"
#include "engine/net/NetworkManager.h"
#include "game/Menu/Version.h"

namespace game::room_text {
std::string LocalRoomFailed(std::uint16_t port) {
  return "Não foi possível criar a Sala offline: a porta " + std::to_string(port) +
         " já está em uso. Feche outras cópias do jogo e tente de novo.";
}
}  // namespace game::room_text

namespace game {

using eng::services::CreateLobbyOptions;
using eng::services::DataObject;
using eng::services::DataVisibility;

namespace {

// Kept per runtime instead of in a global, so two runtimes in one process each find their own
// manager.
struct InstanceSlot {
  eng::Ref<ServerInstanceManager> manager;
};
// The pointer is stored as given and nothing here deletes it, so whoever registers an object must
// clear the slot before that object dies.
struct AdMediationSlot {
  AdMediation* mediation = nullptr;
};

// A missing key reads as an empty string, so callers cannot tell it from a value that is empty.
// JoinRoomRoutine builds on this: a lobby without kStartKey is handled as a room that has closed.
std::string LobbyValue(const eng::services::Lobby& lobby, std::string_view key) {
  auto it = lobby.data.find(std::string(key));
  return it == lobby.data.end() ? std::string() : it->second.value;
}

// Relay connections are always of the "dtls" type: the relay's authenticated, encrypted
// channel.
eng::services::RelayServerData DtlsData(eng::services::RelayServerData data) {
  // The parameter is a copy, so the caller's data keeps its own type until the returned value is
  // stored or used.
  data.connectionType = "dtls";
  return data;
}

}  // namespace

// An empty result means the name has no text of its own, and FailCreate then falls back to
// classifying the call's status code.
std::string_view ServiceErrorText(std::string_view name) {
  namespace e = eng::services::service_error;
  if (name == e::kLobbyQuota || name == e::kAllocationQuota) return room_text::kQuotaLobbies;
  if (name == e::kRateLimited) return room_text::kRateLimited;
  if (name == e::kSignInQuota) return room_text::kSignInQuota;
  if (name == e::kServiceFull) return room_text::kServiceFull;
  return {};
}

// Any value other than kGameModeFree, a missing one included, becomes RoleplayMode, so a joined
// lobby yields a mode whatever its data holds.
GameMode GameModeFromLobbyValue(std::string_view value) {
  return value == kGameModeFree ? GameMode::FreeMode : GameMode::RoleplayMode;
}

std::string_view LobbyValueOfGameMode(GameMode mode) {
  return mode == GameMode::FreeMode ? kGameModeFree : kGameModeRoleplay;
}

// Null both when no runtime is current and when nothing was registered; TellAds skips the call in
// either case.
AdMediation* AdMediation::Current() {
  return eng::Runtime::CurrentOrNull() ? eng::PerRuntime<AdMediationSlot>().mediation : nullptr;
}

// Unlike Current, this does not check for a runtime, so one must be current when it is called.
void AdMediation::SetCurrent(AdMediation* mediation) { eng::PerRuntime<AdMediationSlot>().mediation = mediation; }

// Null before the first Awake, after the registered manager is destroyed, and when no runtime is
// current, so callers have to check.
ServerInstanceManager* ServerInstanceManager::Instance() {
  if (!eng::Runtime::CurrentOrNull()) return nullptr;
  return eng::PerRuntime<InstanceSlot>().manager.Get();
}

// Returns a copy, and a default GameConfig when there is no manager, so callers need no null check
// but cannot change the live settings through it.
GameConfig ServerInstanceManager::CurrentConfig() {
  ServerInstanceManager* m = Instance();
  return m ? m->config : GameConfig{};
}

// The first manager to wake claims the slot and survives scene loads. A later one, such as a copy
// that arrives with a reloaded scene, destroys its own game object and returns before isInstance_
// is set, which keeps its OnDestroy from touching the shared state.
void ServerInstanceManager::Awake() {
  auto& slot = eng::PerRuntime<InstanceSlot>();
  if (slot.manager.Valid() && slot.manager.Get() != this) {
    eng::Destroy(&GetGameObject());
    return;
  }
  slot.manager = this;
  isInstance_ = true;
  ShowLoading(false);
  HideError();
  HideRelist();
  HideNotice();
  if (eng::NetworkManager* nm = Network()) nm->RunInBackground = true;
  // The topmost parent is what gets kept, because a parent unloaded with its scene would take the
  // manager with it.
  eng::Transform* root = &GetTransform();
  while (root->Parent()) root = root->Parent();
  GetRuntime().KeepAcrossLoads(root->GetGameObject());
}

void ServerInstanceManager::OnDestroy() {
  if (!isInstance_) return;
  // The room handlers capture this, so they must be removed before the manager is gone.
  UnsubscribeRoomHandlers();
  auto& slot = eng::PerRuntime<InstanceSlot>();
  // The slot is compared first so that a different manager registered there is left in place.
  if (slot.manager.Get() == this) slot.manager.Reset();
}

// ---- Wiring ------------------------------------------------------------------------------

RoomServices* ServerInstanceManager::Services() {
  // Created on first use and then kept. When the runtime has no online services nothing is cached,
  // so the result is null and the next call looks again; callers must handle null.
  if (!services_) {
    if (auto* online = GetRuntime().GetSubsystem<eng::services::OnlineServices>())
      services_ = std::make_shared<OnlineRoomServices>(*online);
  }
  return services_.get();
}

// Made on first use like the services, but it always yields an object, so callers need no check.
RoomTransports& ServerInstanceManager::Transports() {
  if (!transports_) transports_ = std::make_shared<RealRoomTransports>();
  return *transports_;
}

eng::NetworkManager* ServerInstanceManager::Network() const {
  return GetRuntime().GetSubsystem<eng::NetworkManager>();
}

void ServerInstanceManager::Log(std::string_view message) const {
  if (DebugMode) eng::Log::Info(message);
}

void ServerInstanceManager::TellAds(bool mediated) {
  if (AdMediation* ads = AdMediation::Current()) ads->SetAdsMediated(mediated);
}

void ServerInstanceManager::LoadScene(int index) { GetRuntime().Scenes().Load(index); }
void ServerInstanceManager::LoadScene(std::string_view name) { GetRuntime().Scenes().Load(name); }

// ---- Screens -----------------------------------------------------------------------------

void ServerInstanceManager::ShowLoading(bool shown) {
  if (eng::GameObject* go = loadingScreen.Get()) go->SetActive(shown);
  // Hiding also puts back the default text and takes the cancel button away, so the next loading
  // screen does not inherit them from the last operation. BeginOnline switches the button on again
  // for online requests.
  if (!shown) {
    SetLoadingStatus(room_text::kLoading);
    if (eng::GameObject* c = loadingCancel.Get()) c->SetActive(false);
  }
}

bool ServerInstanceManager::LoadingShown() const {
  eng::GameObject* go = loadingScreen.Get();
  return go && go->ActiveSelf();
}

void ServerInstanceManager::SetLoadingStatus(std::string_view text) {
  if (eng::Text* t = loadingText.Get()) t->SetText(text);
}

void ServerInstanceManager::ShowError(std::string_view text, bool store, bool offerRetry) {
  if (store) StoreError(text);
  if (eng::Text* t = ErrorText.Get()) t->SetText(text);
  // Asking for a retry is not enough: a request must also be remembered in retry_.
  // CreateServerLocal clears it, so an offline failure shows no retry button.
  const bool retryShown = offerRetry && static_cast<bool>(retry_);
  if (eng::GameObject* r = ErrorRetry.Get()) r->SetActive(retryShown);
  if (ErrorShownChanged) ErrorShownChanged(retryShown);
  if (eng::GameObject* go = ErrorCanvas.Get()) go->SetActive(true);
}

void ServerInstanceManager::HideError() {
  if (eng::GameObject* go = ErrorCanvas.Get()) go->SetActive(false);
}

bool ServerInstanceManager::ErrorShown() const {
  eng::GameObject* go = ErrorCanvas.Get();
  return go && go->ActiveSelf();
}

// Holds one text: a new error overwrites the last one under kErrorSetting. Without a device the
// text goes to the log instead.
void ServerInstanceManager::StoreError(std::string_view text) {
  if (auto* device = GetRuntime().GetSubsystem<eng::Device>())
    device->Settings().SetString(kErrorSetting, text);
  else
    eng::Log::Error("room error not stored (no device): {}", text);
}

// ---- Entry points ------------------------------------------------------------------------

namespace {
// A room operation is refused while another runs or a room is open: the menus cannot start
// two at once, but a double tap could.
bool Refuse(bool busy, eng::NetworkManager* nm, std::string_view what) {
  // The two checks cover different stretches: busy_ is up while a room is being made or joined,
  // and IsListening takes over once the routine has lowered busy_ and the network runs.
  if (busy) {
    eng::Log::Info("{} ignored: a room is already being created or joined", what);
    return true;
  }
  // A missing network manager does not refuse the request; the routine that follows reports it as
  // a failure the player can see.
  if (nm && nm->IsListening()) {
    eng::Log::Info("{} ignored: already in a room", what);
    return true;
  }
  return false;
}
}  // namespace

void ServerInstanceManager::CreateServerLocal(GameMode mode) {
  if (Refuse(busy_, Network(), "CreateServerLocal")) return;
  config = GameConfig{GameType::Singleplayer, mode};
  // Forgets any earlier online request, so the error screen of a failed offline start cannot offer
  // to repeat it.
  retry_ = nullptr;
  ShowLoading(true);
  // Raised before the routine starts, because the routine itself lowers it when it finishes or
  // fails.
  busy_ = true;
  operation_ = StartRoutine(LocalRoomRoutine());
  TellAds(true);
}

// The common opening of the online requests. It must run after Refuse has let the request through,
// or an ignored double tap would replace the remembered request and hide an error. The cancel
// button is switched on separately because ShowLoading(true) leaves it as it was.
void ServerInstanceManager::BeginOnline(std::function<void()> again) {
  retry_ = std::move(again);
  HideError();
  ShowLoading(true);
  if (eng::GameObject* c = loadingCancel.Get()) c->SetActive(true);
  busy_ = true;
}

void ServerInstanceManager::CreateServer(const std::string& name, int maxPlayers, bool isPrivate, int mode) {
  if (Refuse(busy_, Network(), "CreateServer")) return;
  // Set only after the refusal check, so an ignored request cannot change the mode of the room
  // already open. A mode of 0 means FreeMode and any other number RoleplayMode; RelistRoutine
  // passes 0 or 1 by the same rule.
  config = GameConfig{GameType::Multiplayer, mode == 0 ? GameMode::FreeMode : GameMode::RoleplayMode};
  // The arguments are captured by value because a retry may run long after the caller's strings
  // are gone.
  BeginOnline([this, name, maxPlayers, isPrivate, mode] { CreateServer(name, maxPlayers, isPrivate, mode); });
  SetLoadingStatus(room_text::kCreating);
  operation_ = StartRoutine(CreateRoomRoutine(name, maxPlayers, isPrivate));
  TellAds(false);
}

void ServerInstanceManager::JoinServer(const std::string& lobbyId) {
  if (Refuse(busy_, Network(), "JoinServer")) return;
  BeginOnline([this, lobbyId] { JoinServer(lobbyId); });
  SetLoadingStatus(room_text::kJoining);
  operation_ = StartRoutine(JoinRoomRoutine(lobbyId, JoinKind::ById));
  TellAds(true);
}

void ServerInstanceManager::JoinServerWithCode(const std::string& code) {
  if (Refuse(busy_, Network(), "JoinServerWithCode")) return;
  BeginOnline([this, code] { JoinServerWithCode(code); });
  SetLoadingStatus(room_text::kJoining);
  operation_ = StartRoutine(JoinRoomRoutine(code, JoinKind::ByCode));
  TellAds(true);
}

void ServerInstanceManager::ExitServer() {
  ShowLoading(true);
  // Leaving while a create or join is still under way abandons it.
  StopRoutine(operation_);
  busy_ = false;
  // Comes after the routine is stopped: EndRoom resets lobby and lobbyAllocation, which a create
  // or join resumed later would still use.
  EndRoom();
  LoadScene(kMenuScene);
  ShowLoading(false);
}

// Closes the room without loading a scene or touching the loading screen, since the process is
// about to end. The wait is bounded by maxWaitSeconds, and running out of it is only logged.
void ServerInstanceManager::CloseForExit(double maxWaitSeconds) {
  StopRoutine(operation_);
  busy_ = false;
  EndRoom();
  // The delete or leave was only queued; without this wait the process would end first and
  // the room would stay listed until the service expires it.
  if (RoomServices* services = Services(); services && !services->FinishPendingCalls(maxWaitSeconds))
    eng::Log::Info("closing: the room service did not answer within {:.1f} s", maxWaitSeconds);
}

void CloseRoomBeforeExit(eng::Runtime& rt, double maxWaitSeconds) {
  // Makes rt the current runtime for this call; Instance looks the manager up there and would
  // return null or another runtime's manager without it.
  eng::Runtime::Scope scope(rt);
  if (ServerInstanceManager* m = ServerInstanceManager::Instance()) m->CloseForExit(maxWaitSeconds);
}

void ServerInstanceManager::CancelOperation() {
  // A press that arrives after the operation has finished does nothing, so it cannot close a room
  // that has just opened.
  if (!busy_) return;
  eng::Log::Info("the room being made or joined was given up");
  StopRoutine(operation_);
  busy_ = false;
  EndRoom();
  // Asked from the menu: the player stays on the screen they asked from.
  if (GetRuntime().Scenes().ActiveIndex() != kMenuScene) LoadScene(kMenuScene);
  ShowLoading(false);
}

void ServerInstanceManager::RetryLast() {
  // Done before the check, so pressing the button dismisses the error even when there is nothing
  // to repeat.
  HideError();
  if (!retry_ || busy_) return;
  // A copy: the request sets a new one as it starts.
  std::function<void()> again = retry_;
  // Calling retry_ directly would let BeginOnline assign over the closure while it runs,
  // destroying the captured name or code that the request still has to pass to its routine.
  again();
}

ServiceCall<std::string> ServerInstanceManager::SignIn() {
  // A sign-in still under way is shared, so two callers wait on one request. A finished one is not
  // reused, which lets a retry after a failure ask again.
  if (signIn_ && !signIn_->IsDone()) return signIn_;
  RoomServices* services = Services();
  if (!services) {
    // Hands back a call that has already failed, so callers can wait on it and read its error like
    // any other instead of testing for null.
    auto call = std::make_shared<eng::services::Call<std::string>>();
    call->Finish(false, {}, "this runtime has no online services", 0);
    return call;
  }
  signIn_ = services->SignInAnonymously();
  return signIn_;
}

// The last step of a failed create or join. It leaves the error screen up, so the player reads the
// reason over the menu, and lowers busy_ so that a retry is accepted.
void ServerInstanceManager::BackToMenu() {
  LoadScene(kMenuSceneName);
  ShowLoading(false);
  busy_ = false;
}

// ---- Offline room ------------------------------------------------------------------------

eng::Routine ServerInstanceManager::LoadWorldRoutine() {
  auto op = GetRuntime().Scenes().LoadAsync(kWorldScene);
  if (!op) co_return;
  // Remembered so that DropPendingCreation can cancel the load if this routine is stopped halfway.
  // It is reset once the load is done, leaving nothing stale to cancel.
  worldLoad_ = op;
  while (!op->IsDone()) co_await eng::EndOfFrame();
  worldLoad_.reset();
}

// Installs the relay transport but does not start the network; the caller does that once opened
// reads true. The result travels through a shared flag because the routine returns no value. It is
// set false on entry and true only after SetTransport, so each early exit reads as a failure.
eng::Routine ServerInstanceManager::OpenRelayRoutine(eng::services::RelayServerData data, bool isHost,
                                                     std::shared_ptr<bool> opened) {
  *opened = false;
  eng::NetworkManager* nm = Network();
  if (!nm) co_return;
  SetLoadingStatus(room_text::kConnecting);
  std::unique_ptr<PendingTransport> pending = Transports().OpenRelay(data, isHost);
  if (!pending) co_return;
  // Polled once a frame: the loading screen keeps moving while the relay answers.
  PendingTransport::State state = pending->Poll();
  while (state == PendingTransport::State::Pending) {
    co_await eng::NextFrame();
    state = pending->Poll();
  }
  if (state != PendingTransport::State::Ready) co_return;
  std::unique_ptr<eng::Transport> transport = pending->Take();
  if (!transport) co_return;
  nm->SetTransport(std::move(transport));
  *opened = true;
}

eng::Routine ServerInstanceManager::LocalRoomRoutine() {
  co_await LoadWorldRoutine();
  eng::NetworkManager* nm = Network();
  bool started = false;
  // A missing network manager leaves started false and ends in the same failure path as a port
  // that could not be opened.
  if (nm) {
    nm->SetTransport(Transports().LocalHost(std::string(kLocalRoomAddress), LocalRoomPort));
    started = nm->StartHost();
  }
  if (!started) {
    // Most often another copy of the game already holds the port.
    eng::Log::Error("offline room: the host could not start on {}:{}", kLocalRoomAddress, LocalRoomPort);
    EndRoom();
    ShowError(room_text::LocalRoomFailed(LocalRoomPort), true);
    LoadScene(kMenuSceneName);
    ShowLoading(false);
    busy_ = false;
    co_return;
  }
  SubscribeHostHandlers();
  ShowLoading(false);
  busy_ = false;
  // Raised after busy_ is lowered and the handlers are in place, so listeners find a finished
  // room.
  OnServerCreated.Raise();
}

// ---- Online room -------------------------------------------------------------------------

void ServerInstanceManager::FailCreate(RoomFailure failure, std::string_view detail) {
  // The FailCreate forms share one sequence: log, EndRoom, show the error, return to the menu.
  // This one builds its text from the kind of failure and offers a retry only where WorthRetrying
  // agrees.
  eng::Log::Error("creating the room failed: {}", detail);
  // EndRoom leaves operation_ alone, which is why the running routine may call this. It resets the
  // lobby and the allocation, though, so the routine must co_return straight afterwards.
  EndRoom();
  ShowError(RoomFailureText(RoomAction::CreateRoom, failure, {}, detail), false, WorthRetrying(failure));
  BackToMenu();
}

// Takes separate texts for the player and the log, adds the connection hint to the first, and asks
// for a retry in every case.
void ServerInstanceManager::FailCreate(std::string_view shown, std::string_view logged) {
  eng::Log::Error("creating the room failed: {}", logged);
  EndRoom();
  ShowError(std::string(shown) + std::string(room_text::kConnectionHint), false, true);
  BackToMenu();
}

template <typename T>
void ServerInstanceManager::FailCreate(const eng::services::Call<T>& call) {
  // The service's error name is tried first; only a name without its own text goes on to be
  // classified by status code.
  const std::string_view own = ServiceErrorText(call.ErrorCode());
  if (own.empty()) return FailCreate(ClassifyFailure(call.StatusCode()), call.Error());
  // A quota or a rate: the service's name for it says more than its status.
  eng::Log::Error("creating the room failed: {}", call.Error());
  EndRoom();
  ShowError(own, false, true);
  BackToMenu();
}

// The parameters are taken by value because the coroutine outlives the call that started it. The
// order of the requests is forced by their data: the join code needs the allocation, and the lobby
// carries the join code to the players who join.
eng::Routine ServerInstanceManager::CreateRoomRoutine(std::string name, int maxPlayers, bool isPrivate) {
  RoomServices* services = Services();
  eng::NetworkManager* nm = Network();
  if (!services || !nm) {
    FailCreate(RoomFailure::Other,
               !services ? "The online services are not available." : "The network is not available.");
    co_return;
  }
  // A service that was down when the game started: sign in now.
  if (!services->IsSignedIn()) {
    SetLoadingStatus(room_text::kSigningIn);
    auto signIn = SignIn();
    co_await eng::WaitFor(signIn);
    if (!signIn->Ok()) {
      FailCreate(ClassifyFailure(signIn->StatusCode()), signIn->Error());
      co_return;
    }
    SetLoadingStatus(room_text::kCreating);
  }

  // The member lets DropPendingCreation reach the call if the create is given up while waiting.
  // The local copy keeps the result readable after the member is reset.
  allocating_ = services->CreateAllocation(maxPlayers);
  auto allocation = allocating_;
  co_await eng::WaitFor(allocation);
  allocating_.reset();
  if (!allocation->Ok()) {
    FailCreate(*allocation);
    co_return;
  }
  // From here the allocation belongs to the manager, and a failure before the host starts has it
  // released by EndRoom.
  lobbyAllocation = allocation->Result();
  lobbyAllocation->serverData = DtlsData(lobbyAllocation->serverData);

  CreateLobbyOptions options;
  options.isPrivate = isPrivate;

  auto joinCode = services->GetJoinCode(lobbyAllocation->allocationId);
  co_await eng::WaitFor(joinCode);
  if (!joinCode->Ok()) {
    FailCreate(*joinCode);
    co_return;
  }

  // The relay code is visible to lobby members only, while the version and the game mode are
  // public and can be read without joining.
  options.data[std::string(kStartKey)] = DataObject{DataVisibility::Member, joinCode->Result()};
  options.data[std::string(kVersionKey)] = DataObject{DataVisibility::Public, ApplicationVersion()};
  options.data[std::string(kGameModeKey)] =
      DataObject{DataVisibility::Public, std::string(LobbyValueOfGameMode(config.GameMode))};

  // Held in a member while pending, like the allocation, so that a lobby created after the player
  // gave up can still be deleted.
  creatingLobby_ = services->CreateLobby(name, maxPlayers, options);
  auto created = creatingLobby_;
  co_await eng::WaitFor(created);
  creatingLobby_.reset();
  if (!created->Ok()) {
    FailCreate(*created);
    co_return;
  }
  lobby = created->Result();
  // Makes LeaveLobby delete the whole lobby instead of removing one player from it.
  hostingLobby_ = true;
  // Keeps the requested settings, since RelistRoutine needs them to list the room again.
  hosted_ = HostedRoom{name, maxPlayers, isPrivate};
  // The heartbeat starts before the world loads, so the lobby is kept alive however long the
  // loading takes.
  heartbeat_ = StartRoutine(LobbyHeartBeat(lobby->id, kHostHeartbeatSeconds));

  SetLoadingStatus(room_text::kLoadingCity);
  co_await LoadWorldRoutine();
  auto opened = std::make_shared<bool>(false);
  co_await OpenRelayRoutine(lobbyAllocation->serverData, true, opened);
  // StartHost is tried only when the relay transport was installed, because the left side is
  // checked first.
  if (!*opened || !nm->StartHost()) {
    // Nobody can reach this room: take it off the list and go back to the menu.
    eng::Log::Error(room_text::kCreateFailed);
    FailCreate(room_text::kHostNotStarted, room_text::kCreateFailed);
    co_return;
  }
  SubscribeHostHandlers();
  // The clientConnected handler ignores peers until members_ exists. There is no co_await between
  // StartHost and this call, so the routine does not give up control in between.
  StartHostedLobby();
  busy_ = false;
  retry_ = nullptr;
  OnServerCreated.Raise();
  ShowLoading(false);
}

// ---- Joining -----------------------------------------------------------------------------

void ServerInstanceManager::FailJoin(std::string_view shown, std::string_view stored, bool offerRetry) {
  EndRoom();
  // The stored text may be plainer than the shown one, which can carry the service's error or a
  // next step. An empty stored text leaves the last stored error untouched.
  if (!stored.empty()) StoreError(stored);
  ShowError(shown, false, offerRetry);
  BackToMenu();
}

// Serves both ways of joining; key is a lobby id or a lobby code depending on kind, which also
// selects the wording of the errors.
eng::Routine ServerInstanceManager::JoinRoomRoutine(std::string key, JoinKind kind) {
  const bool byCode = kind == JoinKind::ByCode;
  const RoomAction action = byCode ? RoomAction::JoinByCode : RoomAction::JoinById;
  if (byCode) co_await LoadWorldRoutine();

  RoomServices* services = Services();
  eng::NetworkManager* nm = Network();
  if (!services || !nm) {
    eng::Log::Error("joining a room: the online services or the network are not available");
    const std::string text = RoomFailureText(action, RoomFailure::Other);
    FailJoin(text, text, false);
    co_return;
  }
  // A service that was down when the game started: sign in now.
  if (!services->IsSignedIn()) {
    SetLoadingStatus(room_text::kSigningIn);
    auto signIn = SignIn();
    co_await eng::WaitFor(signIn);
    if (!signIn->Ok()) {
      eng::Log::Error("signing in to join a room failed: {}", signIn->Error());
      const RoomFailure f = ClassifyFailure(signIn->StatusCode());
      FailJoin(RoomFailureText(action, f, key, signIn->Error()), RoomFailureText(action, f, key), WorthRetrying(f));
      co_return;
    }
    SetLoadingStatus(room_text::kJoining);
  }

  Log("joining lobby: " + key);
  auto joined = byCode ? services->JoinLobbyByCode(key) : services->JoinLobbyById(key);
  co_await eng::WaitFor(joined);
  if (!joined->Ok()) {
    eng::Log::Error("joining the lobby failed: {}", joined->Error());
    const RoomFailure f = ClassifyFailure(joined->StatusCode());
    FailJoin(RoomFailureText(action, f, key, joined->Error()), RoomFailureText(action, f, key), WorthRetrying(f));
    co_return;
  }
  lobby = joined->Result();
  // Marks this player as a guest, so a failure from here on removes only them from the lobby and
  // leaves the lobby itself standing.
  hostingLobby_ = false;
  config.GameType = GameType::Multiplayer;
  config.GameMode = GameModeFromLobbyValue(LobbyValue(*lobby, kGameModeKey));
  Log("Joined lobby");

  // A lobby without a version value reads as an empty string, so it counts as a different version
  // whenever this one is not empty.
  if (byCode && LobbyValue(*lobby, kVersionKey) != ApplicationVersion()) {
    FailJoin(WithNextStep(room_text::kOtherVersion, room_text::kAfterOtherVersion), room_text::kOtherVersion, false);
    co_return;
  }

  // The relay code is for members only: it stays out of every log.
  if (!byCode) Log("joining relay server");
  const std::string startKey = LobbyValue(*lobby, kStartKey);
  const std::string_view closed = byCode ? room_text::kClosedByCode : room_text::kClosedById;
  const std::string closedShown =
      WithNextStep(closed, byCode ? room_text::kAfterClosedByCode : room_text::kAfterClosedInList);
  if (startKey.empty()) {
    FailJoin(closedShown, closed, false);
    co_return;
  }
  auto relay = services->JoinAllocation(startKey);
  co_await eng::WaitFor(relay);
  if (!relay->Ok()) {
    eng::Log::Error("joining the relay failed: {}", relay->Error());
    const RoomFailure f = ClassifyFailure(relay->StatusCode());
    // The room's allocation is gone: its host closed it since it was listed.
    if (f == RoomFailure::NotFound)
      FailJoin(closedShown, closed, false);
    else
      FailJoin(RoomFailureText(action, f, key, relay->Error()), RoomFailureText(action, f, key), WorthRetrying(f));
    co_return;
  }

  auto op = GetRuntime().Scenes().LoadAsync(kWorldScene);
  SetLoadingStatus(room_text::kLoadingCity);
  if (op) {
    worldLoad_ = op;
    while (!op->IsDone()) co_await eng::EndOfFrame();
    worldLoad_.reset();
  }
  auto opened = std::make_shared<bool>(false);
  co_await OpenRelayRoutine(DtlsData(relay->Result().serverData), false, opened);
  if (!*opened) {
    eng::Log::Error(room_text::kJoinFailed);
    FailJoin(room_text::kClientNotStarted, room_text::kClientNotStarted, true);
    co_return;
  }
  StartClientInRoom();
}

void ServerInstanceManager::StartClientInRoom() {
  eng::NetworkManager* nm = Network();
  // Cleared before the client starts, so a connection from an earlier room cannot make this
  // attempt look accepted.
  clientConnected_ = false;
  if (!nm || !nm->StartClient()) {
    eng::Log::Error(room_text::kJoinFailed);
    // Not left stranded in an empty world: back to the menu, out of the lobby.
    FailJoin(room_text::kClientNotStarted, room_text::kClientNotStarted, true);
    return;
  }
  SubscribeClientHandlers();
  // The loading screen stays up until the host has let this client in.
  SetLoadingStatus(room_text::kConnecting);
  busy_ = false;
}

// ---- Room handlers -----------------------------------------------------------------------

void ServerInstanceManager::SubscribeHostHandlers() {
  eng::NetworkManager* nm = Network();
  if (!nm) return;
  // handlers_ holds one set of subscriptions. Overwriting it without removing the old ones first
  // would lose their handles and leave them firing.
  UnsubscribeRoomHandlers();
  // The host's room stopping (the transport failing under it) ends the room: the lobby goes
  // away with it and the player is back in the menu.
  handlers_.serverStopped = nm->OnServerStopped.Add([this](bool) {
    EndRoom();
    LoadScene(kMenuSceneName);
  });
  handlers_.clientStopped = nm->OnClientStopped.Add([this](bool) {
    EndRoom();
    LoadScene(kMenuSceneName);
  });
  // Who is in the room, for the lobby's member list (online rooms only).
  handlers_.clientConnected = nm->OnClientConnected.Add([this](eng::ClientId id) {
    eng::NetworkManager* net = Network();
    // An offline room has no members_, and the host's own id is not a remote peer, so neither is
    // recorded. For other clients, the relay connection is stored along with the id.
    if (!members_ || id == eng::kServerClientId || !net || !net->GetTransport()) return;
    members_->PeerConnected(id, Transports().RelayConnectionOf(*net->GetTransport(), id));
  });
  handlers_.clientDisconnected = nm->OnClientDisconnected.Add([this](eng::ClientId id) {
    if (members_) members_->PeerDisconnected(id);
  });
}

void ServerInstanceManager::SubscribeClientHandlers() {
  eng::NetworkManager* nm = Network();
  if (!nm) return;
  UnsubscribeRoomHandlers();
  // The player reads why they are back in the menu, and what they can do.
  handlers_.serverStopped = nm->OnServerStopped.Add([this](bool) {
    LoadScene(kMenuScene);
    StoreError(room_text::kHostStoppedUnexpectedly);
    ShowError(WithNextStep(room_text::kHostStoppedUnexpectedly, room_text::kAfterHostLost), false);
  });
  handlers_.clientStopped = nm->OnClientStopped.Add([this](bool) {
    LoadScene(kMenuScene);
    // Tells two endings apart: a client that was let in has lost a room its host closed, while one
    // that never connected got no answer and is offered a retry.
    if (clientConnected_) {
      StoreError(room_text::kHostClosed);
      ShowError(WithNextStep(room_text::kHostClosed, room_text::kAfterHostClosed), false);
    } else {
      // The host never let this client in: it did not close anything.
      ShowError(room_text::kHostNeverAnswered, true, true);
    }
    ShowLoading(false);
    // Safe to leave until after ShowError, since EndRoom hides the relisting and notice screens
    // but not the error.
    EndRoom();
  });
  handlers_.clientConnected = nm->OnClientConnected.Add([this](eng::ClientId) {
    clientConnected_ = true;
    // The request is forgotten only once the host has accepted this client; until then it is kept
    // for the retry offered when no answer comes.
    retry_ = nullptr;
    ShowLoading(false);
  });
  handlers_.clientStarted = nm->OnClientStarted.Add([this] { ShowLoading(false); });
}

void ServerInstanceManager::UnsubscribeRoomHandlers() {
  if (eng::NetworkManager* nm = Network()) {
    nm->OnServerStopped.Remove(handlers_.serverStopped);
    nm->OnClientStopped.Remove(handlers_.clientStopped);
    nm->OnClientConnected.Remove(handlers_.clientConnected);
    nm->OnClientStarted.Remove(handlers_.clientStarted);
    nm->OnClientDisconnected.Remove(handlers_.clientDisconnected);
  }
  // This runs from EndRoom, OnDestroy and before each new subscription, so the handles are cleared
  // to keep a later call from removing old ones again.
  handlers_ = Handlers{};
}

// ---- Ending a room -----------------------------------------------------------------------

void ServerInstanceManager::LeaveLobby() {
  // Nothing to do offline, after an earlier leave, or once OnLobbyGone has dropped the lobby.
  if (!lobby) return;
  RoomServices* services = Services();
  if (services) {
    // Fire and forget: nothing waits for the answer, and a failure changes nothing here (the
    // service expires a host's lobby without heartbeats anyway).
    if (hostingLobby_) {
      // Deleting takes the room away for everyone, so it is reserved for the host; a guest removes
      // only their own player id.
      services->DeleteLobby(lobby->id);
    } else if (services->IsSignedIn()) {
      services->RemovePlayer(lobby->id, services->PlayerId());
    }
  }
  // The local record goes even when no request could be sent, so a second call does nothing.
  lobby.reset();
}

void ServerInstanceManager::DropPendingCreation() {
  RoomServices* services = Services();
  std::shared_ptr<RoomTransports> transports = transports_;
  // Whatever a given-up create is handed back later goes at once: nobody will ever use it.
  if (auto call = std::exchange(allocating_, nullptr); call && !call->IsDone()) {
    // The listener is stored inside the call, so a shared pointer to that same call would make the
    // two keep each other alive.
    call->Completed.Add([weak = std::weak_ptr(call), transports] {
      auto c = weak.lock();
      if (c && c->Ok() && transports) transports->ReleaseRelay(c->Result().serverData);
    });
  }
  if (auto call = std::exchange(creatingLobby_, nullptr); call && !call->IsDone() && services) {
    // The services outlive the manager's rooms; the call holds the listener, not the manager.
    std::shared_ptr<RoomServices> keep = services_;
    // For example, if the player cancels while CreateLobby is unanswered and it then succeeds,
    // this deletes the new lobby by its id. A failed call has nothing to delete.
    call->Completed.Add([weak = std::weak_ptr(call), keep] {
      auto c = weak.lock();
      if (c && c->Ok() && keep) keep->DeleteLobby(c->Result().id);
    });
  }
  // The exchange empties worldLoad_ as the load is cancelled, so it is not cancelled twice.
  if (worldLoad_) GetRuntime().Scenes().CancelAsync(std::exchange(worldLoad_, nullptr));
}

// Can be called at any stage and more than once, because each part is checked or already empty. It
// leaves operation_, busy_, retry_, the error screen and the scene to its callers.
void ServerInstanceManager::EndRoom() {
  UnsubscribeRoomHandlers();
  StopRoutine(heartbeat_);
  heartbeat_ = {};
  StopRoutine(memberWatch_);
  memberWatch_ = {};
  members_.reset();
  lobbyLost_ = false;
  HideRelist();
  HideNotice();
  DropPendingCreation();
  // An allocation this device never hosted on (given up, or failed before the host
  // started) is released now; once hosting, shutting the link down ends it.
  eng::NetworkManager* network = Network();
  // IsServer must be asked before the Shutdown below, while the network still reports its role;
  // asked afterwards, a room that was hosting could look like one that never started.
  if (lobbyAllocation && !(network && network->IsServer())) Transports().ReleaseRelay(lobbyAllocation->serverData);
  LeaveLobby();
  lobbyAllocation.reset();
  // Cleared after LeaveLobby, which reads it to choose between deleting the lobby and leaving it.
  hostingLobby_ = false;
  // The handlers are gone, so shutting down raises no room handler; when called from a
  // handler the layer is already stopping and Shutdown has nothing left to do.
  if (eng::NetworkManager* nm = Network(); nm && nm->IsListening()) nm->Shutdown();
}

}  // namespace game
