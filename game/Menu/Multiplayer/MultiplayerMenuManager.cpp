/*
 * Fills the room list one page at a time and hands the player's create and join requests to the
 * server instance manager. Refresh empties the list and starts a coroutine for the first page,
 * with a sign-in before it when needed; Continue starts one for the next page. Each query
 * coroutine carries the generation_ value it was started with and drops its answer once that value
 * is out of date, so an old search can't write into a new list. They share queryOptions, response
 * and refreshing, which Refresh resets.
 */
#include "game/Menu/Multiplayer/MultiplayerMenuManager.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "game/Menu/Multiplayer/RoomNameRules.h"
#include "game/Menu/Multiplayer/ServerCellManager.h"
#include "game/Online/RoomErrorTexts.h"
#include "game/Online/ServerInstanceManager.h"

namespace game {

using eng::services::QueryFilter;

RoomServices* MultiplayerMenuManager::Services() const {
  ServerInstanceManager* m = ServerInstanceManager::Instance();
  return m ? m->Services() : nullptr;
}

void MultiplayerMenuManager::ShowIndicator(bool shown) {
  if (shown) ShowStatus(room_list_text::kLoading);
  if (eng::GameObject* go = loadingScreen.Get()) go->SetActive(shown);
}

// Sets text and visibility together: an empty text hides the line, any other shows it.
void MultiplayerMenuManager::ShowStatus(std::string_view text) {
  eng::GameObject* go = loadingScreen.Get();
  eng::Text* t = statusText.Get();
  if (!t && go) t = go->GetComponent<eng::Text>();
  if (t) t->SetText(text);
  if (go) go->SetActive(!text.empty());
}

void MultiplayerMenuManager::Start() { StartRoutine(LeaveStaleLobbies()); }

void MultiplayerMenuManager::OnEnable() {
  // The loading text goes up first; Refresh then replaces it with the status that fits, such as
  // signing in or unreachable.
  ShowIndicator(true);
  Refresh();
}

// A crash or a killed app can leave this player in lobbies of an earlier run: leave them,
// one after the other, so no room keeps a departed player's place.
eng::Routine MultiplayerMenuManager::LeaveStaleLobbies() {
  RoomServices* services = Services();
  if (!services || !services->IsSignedIn()) co_return;
  auto joined = services->GetJoinedLobbies();
  co_await eng::WaitFor(joined);
  if (!joined->Ok()) {
    eng::Log::Error("joined lobbies could not be read: {}", joined->Error());
    co_return;
  }
  // A failed removal is logged and the loop goes on, so one bad lobby doesn't keep the player in
  // the others.
  for (const std::string& id : joined->Result()) {
    auto removed = services->RemovePlayer(id, services->PlayerId());
    co_await eng::WaitFor(removed);
    if (!removed->Ok()) eng::Log::Error("leaving lobby {} failed: {}", id, removed->Error());
  }
}

std::vector<eng::GameObject*> MultiplayerMenuManager::Entries() const {
  std::vector<eng::GameObject*> out;
  if (eng::RectTransform* parent = ContentParent.Get()) {
    const eng::Transform& t = parent->GetTransform();
    for (int i = 0; i < t.ChildCount(); ++i) {
      eng::GameObject& go = t.GetChild(i)->GetGameObject();
      // Entries already marked for destruction can still be children here; skipping them keeps a
      // second Refresh from destroying them again.
      if (!go.IsDestroying()) out.push_back(&go);
    }
  }
  return out;
}

void MultiplayerMenuManager::Refresh() {
  RoomServices* services = Services();
  if (!services) {
    ShowStatus(RoomFailureText(RoomAction::ListRooms, RoomFailure::Unreachable));
    return;
  }

  // Entries returns its own vector of pointers, so destroying objects doesn't disturb this loop.
  for (eng::GameObject* entry : Entries()) eng::Destroy(entry);
  // A new list: answers to earlier requests no longer belong on it.
  ++generation_;
  StopRoutine(firstPage_);
  StopRoutine(nextPage_);
  // A stopped QueryNextPage can't clear this itself, and Continue refuses to ask for pages while
  // it is set.
  refreshing = false;
  response.reset();
  lobbies.clear();

  // This also drops the continuation token of the previous list, so the query starts at its first
  // page.
  queryOptions = {};
  // Greater than -1 lets rooms with 0 free slots through, so full rooms are listed too.
  queryOptions.filters.push_back({QueryFilter::Field::AvailableSlots, "-1", QueryFilter::Op::GT});
  const std::string search = SearchBar ? SearchBar->GetText() : std::string();
  if (!search.empty()) {
    queryOptions.filters.push_back({QueryFilter::Field::Name, search, QueryFilter::Op::CONTAINS});
    eng::Log::Info("Added Filter");
  }
  // Newest first is the service's order. A player the services do not know yet (they were
  // down when the game started) is signed in first.
  if (services->IsSignedIn()) {
    ShowStatus(room_list_text::kLoading);
    firstPage_ = StartRoutine(QueryFirstPage(generation_));
  } else {
    ShowStatus(room_list_text::kSigningIn);
    firstPage_ = StartRoutine(SignInThenQuery(generation_));
  }
}

eng::Routine MultiplayerMenuManager::SignInThenQuery(std::uint64_t generation) {
  ServerInstanceManager* m = ServerInstanceManager::Instance();
  if (!m) co_return;
  auto signIn = m->SignIn();
  co_await eng::WaitFor(signIn);
  // A Refresh during the wait has put up its own status, which this answer must not overwrite.
  if (generation != generation_) co_return;
  if (!signIn->Ok()) {
    eng::Log::Info("room list: not signed in: {}", signIn->Error());
    ShowStatus(RoomFailureText(RoomAction::ListRooms, ClassifyFailure(signIn->StatusCode())));
    co_return;
  }
  ShowStatus(room_list_text::kLoading);
  // The generation is passed on rather than read again, so the query still belongs to the refresh
  // that asked for the sign-in.
  co_await QueryFirstPage(generation);
}

eng::Routine MultiplayerMenuManager::QueryFirstPage(std::uint64_t generation) {
  auto call = Services()->QueryLobbies(queryOptions);
  co_await eng::WaitFor(call);
  if (generation != generation_) co_return;
  if (!call->Ok()) {
    eng::Log::Error("room list: the query failed: {}", call->Error());
    ShowStatus(RoomFailureText(RoomAction::ListRooms, ClassifyFailure(call->StatusCode())));
    co_return;
  }
  // The response is kept for its continuation token, which Continue checks and QueryNextPage
  // sends.
  response = call->Result();
  lobbies = response->results;
  AddEntries(lobbies);
  if (lobbies.empty()) {
    const std::string search = SearchBar ? SearchBar->GetText() : std::string();
    // A search for "abc" gives: Nenhuma sala encontrada com "abc", with the hint on the line
    // below.
    const std::string what = search.empty() ? std::string(room_list_text::kEmpty)
                                            : std::string(room_list_text::kEmpty) + " com \"" + search + "\"";
    ShowStatus(what + "\n" + std::string(room_list_text::kEmptyHint));
  } else {
    ShowStatus({});
  }
}

void MultiplayerMenuManager::Continue(float v) {
  // A position of 0.1 or less passes, 0.5 doesn't. The negated comparison also turns away NaN.
  if (!response || lobbies.empty() || refreshing || !(v <= kPageScrollThreshold)) return;
  // The last page had no continuation: there is nothing further to ask for (an empty token
  // would bring the first page again).
  if (response->continuationToken.empty()) return;
  eng::Log::Info("{}", v);
  // Set before the coroutine starts, so scroll events during its delay don't start a second
  // request for the same page.
  refreshing = true;
  nextPage_ = StartRoutine(QueryNextPage(generation_));
}

eng::Routine MultiplayerMenuManager::QueryNextPage(std::uint64_t generation) {
  co_await eng::WaitForRealSeconds(kPageDelaySeconds);
  // The services and the list may both have changed during the delay, so they are checked again
  // before response is read.
  RoomServices* services = Services();
  if (!services || generation != generation_) {
    refreshing = false;
    co_return;
  }
  // Only the token changes; the filters stay those of the first page, so all pages belong to one
  // search.
  queryOptions.continuationToken = response->continuationToken;
  eng::Log::Info(queryOptions.continuationToken);
  auto call = services->QueryLobbies(queryOptions);
  eng::Log::Info("Completing");
  co_await eng::WaitFor(call);
  eng::Log::Info("Complete");
  // refreshing is left alone here: the Refresh that raised generation_ has already reset it, and a
  // newer page request may have set it since.
  if (generation != generation_) co_return;
  if (!call->Ok()) {
    // Scrolling again tries again.
    eng::Log::Error("room list: the next page failed: {}", call->Error());
    // response still holds the old token, so the retry asks for this same page.
    refreshing = false;
    co_return;
  }
  response = call->Result();
  // lobbies holds just the latest page, while the entries on screen add up. An empty page stops
  // Continue until the next Refresh.
  lobbies = response->results;
  AddEntries(lobbies);
  refreshing = false;
}

void MultiplayerMenuManager::AddEntries(const std::vector<eng::services::Lobby>& rooms) {
  eng::RectTransform* parent = ContentParent.Get();
  if (!parent) return;
  for (const auto& room : rooms) {
    eng::GameObject* entry = GetRuntime().Instantiate(roomEntryTemplate, {}, {}, &parent->GetTransform());
    if (!entry) continue;
    // The cell gets its own copy, which outlives the replacement of lobbies by the next page. It
    // must be set before the cell's Start, which builds the texts from it.
    if (auto* cell = entry->GetComponent<ServerCellManager>()) cell->lobby = room;
  }
}

void MultiplayerMenuManager::Host() {
  // The name keeps the end marker of the shown text: IsValidRoomName refuses a name without it,
  // and CreateServer receives it unchanged.
  const std::string name = ServerName ? ServerName->DisplayText() : std::string();
  if (!IsValidRoomName(name)) {
    if (eng::GameObject* w = warning.Get()) w->SetActive(true);
    return;
  }
  if (eng::GameObject* w = warning.Get()) w->SetActive(false);
  // The fraction is cut off, not rounded: 7.9 gives 7. Without a slider the value is 0.
  const int maxPlayers = PlayerAmount ? static_cast<int>(std::trunc(PlayerAmount->Value())) : 0;
  const bool hidden = isPrivate && isPrivate->IsOn();
  const int mode = RolePlayMode && RolePlayMode->IsOn() ? 1 : 0;
  if (ServerInstanceManager* m = ServerInstanceManager::Instance()) m->CreateServer(name, maxPlayers, hidden, mode);
}

void MultiplayerMenuManager::JoinWithCode() {
  const std::string code = JoinCodeFromField(LobbyCode ? LobbyCode->DisplayText() : std::string());
  // Nothing typed: nothing to look for, and the player is told what is missing.
  if (eng::GameObject* w = codeWarning.Get()) w->SetActive(code.empty());
  if (code.empty()) return;
  if (ServerInstanceManager* m = ServerInstanceManager::Instance()) m->JoinServerWithCode(code);
}

}  // namespace game
