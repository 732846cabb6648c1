#pragma once
// The room's text chat. A player's console sends a line to the host (SendMessageServerRpc
// with the speaker's character id); the host checks it and relays it to every client
// (RecieveMessageClientRpc), and each client shows it twice: as a speech bubble over the
// speaker's character (PopupMessage) and as a line of the chat history with the speaker's
// name.
//
// Everyone in the room gets every line, also from a speaker too far away for the listener
// to have that character: the chat lives on its own scene object, which is never culled, the
// relayed call names the speaker's client as well, and the history takes the name from the
// room's player list when the character is not there. Only the bubble needs the character.
//
// The host takes a line only from the client that owns the character it names, when that
// character is a player's; it cleans the text (control characters become spaces, it is
// trimmed) and drops an empty one. Each sender may say SenderBurst lines at once and then
// one every 1 / SenderRatePerSecond seconds; a line over that rule is dropped and its sender
// told (ChatRefusedClientRpc), and the call's own budget cuts off a flood. The history keeps
// the latest kMaxHistory lines.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Runtime.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/Rpc.h"
#include "game/TextChat/ChatMessage.h"

namespace game {

class EntityController;
class PopupMessage;

inline constexpr std::string_view kTextChatSceneKey = "TextChat";
inline constexpr std::string_view kChatBubbleTemplate = "ChatBubble";
inline constexpr std::string_view kChatLineTemplate = "ChatLine";

namespace chat_text {
inline constexpr std::string_view kTooFast = "Calma! Espere um pouco antes de mandar outra mensagem.";
inline constexpr std::string_view kSomeone = "Jogador";
}  // namespace chat_text

struct ChatLine {
  std::string name;
  std::string message;
  std::uint64_t speaker = 0;  // the character's network object id (0: a notice of the game)
  bool notice = false;        // the game's own line (shown apart from what players said)
};

class TextChatController : public eng::NetworkBehaviour {
 public:
  static constexpr std::size_t kMaxHistory = 100;
  // How long a bubble stays: 20 s per 128 characters, at least 6 s and at most 20 s.
  static float BubbleSeconds(std::string_view message);

  // The chat of the current runtime, or none.
  static TextChatController* Instance() { return InstanceSlot().Get(); }

  // ---- Scene data ------------------------------------------------------------------------
  std::string popupMessage{kChatBubbleTemplate};   // the bubble's template
  std::string chatLineTemplate{kChatLineTemplate};  // a history line: texts 0 name, 1 message
  eng::Ref<eng::Transform> worldCanvas;             // what bubbles are made under
  eng::Ref<eng::GameObject> chatContent;            // what history lines are made under
  // Per sender: lines at once, and lines per second after that.
  float SenderBurst = 5;
  float SenderRatePerSecond = 0.5f;

  // ---- Calls -----------------------------------------------------------------------------
  // Any sender; the host checks it (above). Budget: a flood beyond the per-sender rule.
  eng::ServerRpc<ChatMessage, eng::Packed<std::uint64_t>> SendMessageServerRpc{
      this, &TextChatController::OnSendMessage, {.RatePerSecond = 2, .Burst = 8}};
  // message, speaker's character id, speaker's client id.
  eng::ClientRpc<ChatMessage, eng::Packed<std::uint64_t>, eng::Packed<std::uint64_t>> RecieveMessageClientRpc{
      this, &TextChatController::OnRecieveMessage};
  // To the sender of a line the per-sender rule dropped.
  eng::ClientRpc<> ChatRefusedClientRpc{this, &TextChatController::OnChatRefused};

  // ---- State -----------------------------------------------------------------------------
  // Speaker's character id -> its bubble (at most one each).
  std::map<std::uint64_t, eng::Ref<PopupMessage>> popups;
  const std::deque<ChatLine>& History() const { return history_; }
  // Raised on every peer for each line added to its history.
  eng::Event<const ChatLine&> OnLine;

  // Sends a line as the local player's character (what the console does); false when there
  // is nothing to send or no character.
  bool Say(std::string_view text);
  // A line of the game's own in the history (not sent anywhere).
  void AddNotice(std::string_view text);

  void Awake() override;
  void OnDestroy() override;
  void OnNetworkSpawn() override;
  void OnNetworkDespawn() override;

 private:
  struct Budget {
    float tokens = 0;
    double last = 0;
  };
  void OnSendMessage(const ChatMessage& message, std::uint64_t id, eng::RpcParams params);
  void OnRecieveMessage(const ChatMessage& message, std::uint64_t sender, std::uint64_t client);
  void OnChatRefused();
  bool TakeToken(eng::ClientId client);
  std::string NameOf(EntityController* e, std::uint64_t client) const;
  void ShowBubble(EntityController& e, std::uint64_t sender, const std::string& message);
  void AddLine(ChatLine line);

  std::deque<ChatLine> history_;
  std::deque<eng::Ref<eng::GameObject>> lines_;
  std::map<eng::ClientId, Budget> budgets_;
  eng::ListenerId disconnectListener_ = 0;

  struct Tag {};
  static eng::Ref<TextChatController>& InstanceSlot() { return eng::PerRuntime<eng::Ref<TextChatController>, Tag>(); }
};

// The chat's scene object ("TextChat", a scene network object with its bubbles' root), built
// on every peer of a room.
TextChatController& BuildTextChat(eng::Runtime& rt);
// The bubble and history-line templates.
void RegisterChatTemplates(eng::Runtime& rt);

}  // namespace game
