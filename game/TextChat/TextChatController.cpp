/*
 * Carries a chat line from a player to the host and on to each client's history and bubbles. Say
 * cleans a line and sends it under the local character's network id; on the host, OnSendMessage
 * checks the speaker, cleans the text again, spends a token from budgets_ and relays it.
 * OnRecieveMessage then resolves the speaker's name and feeds ShowBubble and AddLine, which
 * notices also go through. budgets_ is host state cleared at despawn, while popups, history_ and
 * lines_ are each peer's own view.
 */
#include "game/TextChat/TextChatController.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkObject.h"
#include "engine/ui/Graphic.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/Menu/Multiplayer/PlayerRoster.h"
#include "game/SpawnManager/SpawnManager.h"
#include "game/TextChat/ChatTemplates.h"
#include "game/TextChat/PopupMessage.h"

namespace game {

// Counts code points, not bytes, so accented letters do not lengthen the stay. 64 characters give
// 64 * 20 / 128 = 10 s; 38 or fewer end at the 6 s floor, 128 or more at the 20 s cap.
float TextChatController::BubbleSeconds(std::string_view message) {
  const float characters = static_cast<float>(eng::utf8::CodePointCount(message));
  return std::clamp(characters * 20.0f / 128.0f, 6.0f, 20.0f);
}

void TextChatController::Awake() { InstanceSlot() = this; }

void TextChatController::OnDestroy() {
  // The slot is cleared only while it still points here, so a chat that has already taken it over
  // in Awake stays reachable.
  if (InstanceSlot().Get() == this) InstanceSlot().Reset();
}

void TextChatController::OnNetworkSpawn() {
  eng::NetworkManager* net = GetNetworkManager();
  // A nonzero id means already subscribed, so a second spawn adds no duplicate. Erasing the budget
  // keeps the map from growing with every client that leaves.
  if (net && IsServer() && !disconnectListener_)
    disconnectListener_ = net->OnClientDisconnected.Add([this](eng::ClientId c) { budgets_.erase(c); });
}

void TextChatController::OnNetworkDespawn() {
  // The callback captures this, so it must not outlive the object; zeroing the id lets a later
  // spawn subscribe again.
  if (eng::NetworkManager* net = GetNetworkManager(); net && disconnectListener_)
    net->OnClientDisconnected.Remove(disconnectListener_);
  disconnectListener_ = 0;
  budgets_.clear();
}

// ---- Sending ---------------------------------------------------------------------------------

bool TextChatController::Say(std::string_view text) {
  const std::string clean = CleanChatText(text);
  Player* p = Player::Owner();
  EntityController* e = p ? p->EntityController() : nullptr;
  if (clean.empty() || !e || !IsSpawned()) return false;
  SendMessageServerRpc(ChatMessage{clean}, e->NetworkObjectId());
  return true;
}

// Token bucket refilled from the time since the sender's last call, refused calls included. With
// burst 5 and rate 0.5, an empty bucket tried after 1 s holds 0.5 and refuses; tried again 1 s
// later it holds 1.0 and passes. A refusal costs no token.
bool TextChatController::TakeToken(eng::ClientId client) {
  const double now = GetRuntime().Time().RealTime();
  auto [it, fresh] = budgets_.try_emplace(client);
  Budget& b = it->second;
  if (fresh) {
    b.tokens = SenderBurst;
  } else {
    b.tokens = std::min(SenderBurst, b.tokens + static_cast<float>(now - b.last) * SenderRatePerSecond);
  }
  b.last = now;
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

void TextChatController::OnSendMessage(const ChatMessage& message, std::uint64_t id, eng::RpcParams params) {
  if (!IsServer()) return;
  const eng::ClientId sender = params.SenderClientId;
  eng::NetworkManager* net = GetNetworkManager();
  eng::NetworkObject* speaker = net ? net->GetSpawnedObject(id) : nullptr;
  // Only as one's own player character: nobody speaks for another player or for an NPC.
  if (!speaker || speaker->OwnerClientId() != sender || !speaker->IsPlayerObject() ||
      !speaker->GetComponent<EntityController>()) {
    eng::Log::Info("chat: line from client {} as object {} dropped (not its character)", sender, id);
    return;
  }
  const std::string clean = CleanChatText(message.text);
  if (clean.empty()) return;
  // The token is taken last, so lines dropped above, empty ones included, cost the sender nothing.
  if (!TakeToken(sender)) {
    ChatRefusedClientRpc.Send({sender});
    return;
  }
  RecieveMessageClientRpc(ChatMessage{clean}, id, sender);
}

// ---- Receiving -------------------------------------------------------------------------------

std::string TextChatController::NameOf(EntityController* e, std::uint64_t client) const {
  // The character's name wins even when it is empty; the roster is searched only when there is no
  // character.
  if (e) return e->Name.Value().ToString();
  SpawnManager* sm = SpawnManager::Singleton();
  const PlayerRoster* roster = sm ? sm->GetComponent<PlayerRoster>() : nullptr;
  if (!roster) return {};
  for (const RosterEntry& entry : roster->NV_Players.Value().players)
    if (entry.client == client) return entry.name.ToString();
  return {};
}

void TextChatController::OnRecieveMessage(const ChatMessage& message, std::uint64_t sender, std::uint64_t client) {
  eng::NetworkManager* net = GetNetworkManager();
  eng::NetworkObject* speaker = net ? net->GetSpawnedObject(sender) : nullptr;
  EntityController* e = speaker ? speaker->GetComponent<EntityController>() : nullptr;
  std::string name = NameOf(e, client);
  // Neither the character nor the player is in the room any more.
  if (!e && name.empty()) return;
  if (name.empty()) name = std::string(chat_text::kSomeone);
  if (e) ShowBubble(*e, sender, message.text);
  AddLine({std::move(name), message.text, sender, false});
}

void TextChatController::OnChatRefused() { AddNotice(chat_text::kTooFast); }

void TextChatController::AddNotice(std::string_view text) { AddLine({"", std::string(text), 0, true}); }

void TextChatController::ShowBubble(EntityController& e, std::uint64_t sender, const std::string& message) {
  if (auto it = popups.find(sender); it != popups.end()) {
    if (PopupMessage* old = it->second.Get()) GetRuntime().Destroy(&old->GetGameObject());
    popups.erase(it);
  }
  // Bubbles also expire on their own and leave dead refs behind, which are swept out whenever a
  // new one is shown.
  std::erase_if(popups, [](const auto& kv) { return !kv.second; });
  eng::GameObject* bubble = GetRuntime().Instantiate(popupMessage, {}, {}, worldCanvas.Get());
  PopupMessage* popup = bubble ? bubble->GetComponent<PopupMessage>() : nullptr;
  if (!popup) {
    if (bubble) GetRuntime().Destroy(bubble);
    return;
  }
  // The speaker is set before Place, which positions the bubble over it; placing at once spares
  // the bubble a wait at its spawn point until the frame's end.
  popup->e = &e;
  popup->SetMessage(message);
  popup->Place();
  popups[sender] = popup;
  popup->DestroyAfter(BubbleSeconds(message));
}

void TextChatController::AddLine(ChatLine line) {
  history_.push_back(line);
  while (history_.size() > kMaxHistory) history_.pop_front();
  if (eng::GameObject* content = chatContent.Get()) {
    if (eng::GameObject* go = GetRuntime().Instantiate(chatLineTemplate, {}, {}, &content->GetTransform())) {
      std::vector<eng::Text*> texts = go->GetComponentsInChildren<eng::Text>(true);
      if (texts.size() >= 2) {
        texts[0]->SetText(line.notice ? std::string_view{} : std::string_view(line.name));
        texts[0]->GetGameObject().SetActive(!line.notice);
        texts[1]->SetText(line.message);
      }
      if (auto* fit = go->GetComponent<ChatLineLayout>()) fit->Fit(line.notice);
      lines_.emplace_back(go);
    }
    while (lines_.size() > kMaxHistory) {
      if (eng::GameObject* old = lines_.front().Get()) GetRuntime().Destroy(old);
      lines_.pop_front();
    }
  }
  OnLine.Raise(history_.back());
}

// ---- Scene object ----------------------------------------------------------------------------

TextChatController& BuildTextChat(eng::Runtime& rt) {
  TextChatController* out = nullptr;
  rt.Build(std::string(kTextChatSceneKey), [&](eng::GameObject& go) {
    go.AddComponent<eng::NetworkObject>().SetSceneKey(std::string(kTextChatSceneKey));
    out = &go.AddComponent<TextChatController>();
    eng::GameObject& bubbles = rt.CreateObject("Bubbles", &go.GetTransform());
    out->worldCanvas = &bubbles.GetTransform();
  });
  // Build has to run the callback before it returns, since out is dereferenced here.
  return *out;
}

}  // namespace game
