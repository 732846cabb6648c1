// The server instance manager's hosted lobby: the heartbeat and its retries, the truth of
// the member list (RoomMembers), the room that left the list and its re-listing, the notices
// its players get, and the offer's and the notice's screens.
#include <cctype>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "game/Menu/Version.h"
#include "game/Online/RoomNotices.h"
#include "game/Online/ServerInstanceManager.h"

namespace game {

using eng::services::CreateLobbyOptions;
using eng::services::DataObject;
using eng::services::DataVisibility;

namespace {
std::string LobbyValue(const eng::services::Lobby& lobby, std::string_view key) {
  auto it = lobby.data.find(std::string(key));
  return it == lobby.data.end() ? std::string() : it->second.value;
}
}  // namespace

eng::Routine ServerInstanceManager::LobbyHeartBeat(std::string lobbyID, float waitTimeSeconds) {
  int goneAnswers = 0;  // consecutive answers that the lobby does not exist
  while (lobby && lobby->id == lobbyID) {
    RoomServices* services = Services();
    if (!services) {
      co_await eng::WaitForRealSeconds(waitTimeSeconds);
      continue;
    }
    const double sent = GetRuntime().Time().RealTime();
    auto ping = services->SendHeartbeatPing(lobbyID);
    // The next beat is due on time even if this answer is slow.
    co_await eng::WaitUntil([ping, sent, waitTimeSeconds, this] {
      return ping->IsDone() || GetRuntime().Time().RealTime() - sent >= waitTimeSeconds;
    });
    if (!(lobby && lobby->id == lobbyID)) co_return;
    float wait = waitTimeSeconds - static_cast<float>(GetRuntime().Time().RealTime() - sent);
    if (ping->Ok()) {
      goneAnswers = 0;
      OnHeartbeatAnswer(ping->Result());
    } else if (ping->IsDone()) {
      eng::Log::Error("lobby heartbeat failed: {}", ping->Error());
      if (ping->StatusCode() == 404 || ping->StatusCode() == 403) {
        // One more question before the room counts as unlisted (the answer may come from a
        // service that is just starting again).
        if (++goneAnswers >= 2) {
          OnLobbyGone();
          co_return;
        }
      } else {
        goneAnswers = 0;  // a passing failure: the connection, a busy service
      }
      wait = std::min(wait, kHeartbeatRetrySeconds);
    }
    if (wait > 0) co_await eng::WaitForRealSeconds(wait);
  }
}

void ServerInstanceManager::OnHeartbeatAnswer(const eng::services::Lobby& answer) {
  if (!members_ || answer.id.empty()) return;
  std::vector<std::string> ids;
  for (const auto& p : answer.players) ids.push_back(p.id);
  members_->SetLobbyMembers(ids, GetRuntime().Time().RealTime());
}

void ServerInstanceManager::StartHostedLobby() {
  RoomServices* services = Services();
  if (!services || !lobby) return;
  members_.emplace(services->PlayerId());
  OnHeartbeatAnswer(*lobby);
  StopRoutine(memberWatch_);
  memberWatch_ = StartRoutine(MemberWatchRoutine());
}

eng::Routine ServerInstanceManager::MemberWatchRoutine() {
  double nextAsk = 0;
  while (members_ && lobby && hostingLobby_) {
    RoomServices* services = Services();
    const double now = GetRuntime().Time().RealTime();
    if (services && lobbyAllocation && members_->NeedsConnections() && now >= nextAsk) {
      auto call = services->GetAllocationConnections(lobbyAllocation->allocationId);
      co_await eng::WaitFor(call);
      if (!members_ || !lobby) co_return;
      if (call->Ok())
        members_->SetConnections(call->Result());
      else
        eng::Log::Error("room members: the relay's connections could not be read: {}", call->Error());
      // A peer the relay does not list as bound yet is asked about again shortly.
      nextAsk = GetRuntime().Time().RealTime() + kHeartbeatRetrySeconds;
    }
    if (services && lobby && !lobbyLost_) {
      for (const auto& player : members_->Due(GetRuntime().Time().RealTime())) {
        Log("taking player " + player + " out of the lobby: not in the room");
        services->RemovePlayer(lobby->id, player);
      }
    }
    co_await eng::WaitForRealSeconds(1.0f);
  }
}

void ServerInstanceManager::OnLobbyGone() {
  eng::Log::Error("the room service no longer knows this room's lobby: it is not listed");
  lobbyLost_ = true;
  lobby.reset();
  StopRoutine(memberWatch_);
  ShowRelist(room_text::kLobbyLostHost);
  if (RoomNotices* notices = RoomNotices::Current()) notices->Tell(RoomNotice::Unlisted);
}

void ServerInstanceManager::RelistRoom() {
  if (!lobbyLost_ || busy_) return;
  HideRelist();
  ShowLoading(true);
  busy_ = true;
  operation_ = StartRoutine(RelistRoutine());
}

void ServerInstanceManager::CloseUnlistedRoom() {
  HideRelist();
  ExitServer();
}

eng::Routine ServerInstanceManager::RelistRoutine() {
  RoomServices* services = Services();
  auto fail = [this] {
    ShowLoading(false);
    busy_ = false;
    ShowRelist(std::string(room_text::kRelistFailed) + "\n\n" + std::string(room_text::kLobbyLostHost));
  };
  if (!services || !lobbyAllocation) {
    fail();
    co_return;
  }
  // The relay may still hold the room (only the lobby expired): then a new lobby is all it
  // takes and nobody in the room notices.
  auto code = services->GetJoinCode(lobbyAllocation->allocationId);
  co_await eng::WaitFor(code);
  if (!code->Ok()) {
    if (code->StatusCode() != 404 && code->StatusCode() != 403) {
      eng::Log::Error("listing the room again failed: {}", code->Error());
      fail();
      co_return;
    }
    // The relay lost it too (the service restarted): nobody can reach this room any more. A
    // new room with the same settings is the room listed again.
    eng::Log::Info("listing the room again: its relay allocation is gone, so a new room is made");
    const HostedRoom room = hosted_;
    const GameMode mode = config.GameMode;
    busy_ = false;
    ShowLoading(false);
    EndRoom();
    CreateServer(room.name, room.maxPlayers, room.isPrivate, mode == GameMode::FreeMode ? 0 : 1);
    co_return;
  }
  CreateLobbyOptions options;
  options.isPrivate = hosted_.isPrivate;
  options.data[std::string(kStartKey)] = DataObject{DataVisibility::Member, code->Result()};
  options.data[std::string(kVersionKey)] = DataObject{DataVisibility::Public, ApplicationVersion()};
  options.data[std::string(kGameModeKey)] =
      DataObject{DataVisibility::Public, std::string(LobbyValueOfGameMode(config.GameMode))};
  auto created = services->CreateLobby(hosted_.name, hosted_.maxPlayers, options);
  co_await eng::WaitFor(created);
  if (!created->Ok()) {
    eng::Log::Error("listing the room again failed: {}", created->Error());
    fail();
    co_return;
  }
  lobby = created->Result();
  lobbyLost_ = false;
  busy_ = false;
  ShowLoading(false);
  heartbeat_ = StartRoutine(LobbyHeartBeat(lobby->id, kHostHeartbeatSeconds));
  StartHostedLobby();
  // The players in the room join the new lobby too (told its code), so its places count them.
  if (RoomNotices* notices = RoomNotices::Current()) notices->Tell(RoomNotice::Listed, lobby->lobbyCode);
  eng::Log::Info("the room is listed again");
}

void ServerInstanceManager::ShowRoomNotice(RoomNotice notice, const std::string& code) {
  if (hostingLobby_ || !lobby) return;  // only a client in an online room hears notices
  switch (notice) {
    case RoomNotice::Unlisted: ShowNotice(room_text::kLobbyLostPlayer); break;
    case RoomNotice::Listed:
      HideNotice();
      StartRoutine(RejoinListedRoutine(code));
      break;
  }
}

eng::Routine ServerInstanceManager::RejoinListedRoutine(std::string code) {
  RoomServices* services = Services();
  if (!services || !lobby || code.empty() || code.size() > 32) co_return;
  for (char c : code)
    if (!std::isalnum(static_cast<unsigned char>(c))) co_return;
  const std::string startKey = LobbyValue(*lobby, kStartKey);
  auto joined = services->JoinLobbyByCode(code);
  co_await eng::WaitFor(joined);
  if (!joined->Ok()) {
    eng::Log::Error("joining the room's new lobby failed: {}", joined->Error());
    co_return;
  }
  // Only the lobby of the room this player is in (the same relay code) replaces its own.
  if (!lobby || LobbyValue(joined->Result(), kStartKey) != startKey) {
    if (RoomServices* s = Services(); s && s->IsSignedIn()) s->RemovePlayer(joined->Result().id, s->PlayerId());
    co_return;
  }
  lobby = joined->Result();
}

// ---- Screens -----------------------------------------------------------------------------

void ServerInstanceManager::ShowRelist(std::string_view text) {
  if (eng::Text* t = RelistText.Get()) t->SetText(text);
  if (eng::GameObject* go = RelistCanvas.Get()) go->SetActive(true);
}

void ServerInstanceManager::HideRelist() {
  if (eng::GameObject* go = RelistCanvas.Get()) go->SetActive(false);
}

bool ServerInstanceManager::RelistShown() const {
  eng::GameObject* go = RelistCanvas.Get();
  return go && go->ActiveSelf();
}

void ServerInstanceManager::ShowNotice(std::string_view text) {
  if (eng::Text* t = NoticeText.Get()) t->SetText(text);
  if (eng::GameObject* go = NoticeCanvas.Get()) go->SetActive(true);
}

void ServerInstanceManager::HideNotice() {
  if (eng::GameObject* go = NoticeCanvas.Get()) go->SetActive(false);
}

bool ServerInstanceManager::NoticeShown() const {
  eng::GameObject* go = NoticeCanvas.Get();
  return go && go->ActiveSelf();
}

}  // namespace game
