#pragma once
// The online-play screen: the list of published rooms (newest first, a page at a time as
// the player scrolls down, optionally searched by name), the room creation form and the
// join-by-code field. Room operations go to the server instance manager.
//
// The list always says where it stands: loading, empty ("Nenhuma sala encontrada"), or why
// it could not be loaded and what to do. A player the services do not know yet (roomd was
// down at start) is signed in again by the next refresh.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/services/OnlineServices.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"

namespace game {

class RoomServices;

inline constexpr float kPageScrollThreshold = 0.1f;  // normalised scroll at or below: the bottom
inline constexpr float kPageDelaySeconds = 1.2f;     // real seconds before the next page is asked

namespace room_list_text {
inline constexpr std::string_view kLoading = "Carregando salas...";
inline constexpr std::string_view kSigningIn = "Conectando ao serviço de salas...";
inline constexpr std::string_view kEmpty = "Nenhuma sala encontrada";
inline constexpr std::string_view kEmptyHint = "Crie uma Sala ao lado ou toque em Atualizar.";
inline constexpr std::string_view kNoCode = "Digite o código da Sala.";
}  // namespace room_list_text

class MultiplayerMenuManager final : public eng::Component {
 public:
  // The room list's container and the template of one entry (it carries a ServerCellManager).
  eng::Ref<eng::RectTransform> ContentParent;
  std::string roomEntryTemplate = "ServerCell";
  eng::Ref<eng::GameObject> loadingScreen;  // the list's status line (loading, empty, failed)
  eng::Ref<eng::Text> statusText;           // its text (when unset, the Text on loadingScreen)
  eng::Ref<eng::GameObject> codeWarning;    // shown when "Entrar" is pressed with no code
  eng::Ref<eng::Toggle> isPrivate;
  eng::Ref<eng::Toggle> RolePlayMode;
  eng::Ref<eng::InputField> ServerName;
  eng::Ref<eng::InputField> LobbyCode;
  eng::Ref<eng::InputField> SearchBar;
  eng::Ref<eng::Slider> PlayerAmount;
  eng::Ref<eng::GameObject> warning;

  // The rooms of the last page, the query in use and its last response.
  std::vector<eng::services::Lobby> lobbies;
  eng::services::QueryLobbiesOptions queryOptions;
  std::optional<eng::services::QueryResponse> response;
  bool refreshing = false;  // a page request is running

  // ---- Buttons and inputs ----
  void Refresh();
  // The list's scroll position changed (1 at the top, 0 at the bottom).
  void Continue(float v);
  void Host();
  void JoinWithCode();

  // The entries under ContentParent, in list order.
  std::vector<eng::GameObject*> Entries() const;

  void Start() override;
  void OnEnable() override;

 private:
  RoomServices* Services() const;
  eng::Routine LeaveStaleLobbies();
  eng::Routine SignInThenQuery(std::uint64_t generation);
  eng::Routine QueryFirstPage(std::uint64_t generation);
  void ShowStatus(std::string_view text);
  eng::Routine QueryNextPage(std::uint64_t generation);
  void AddEntries(const std::vector<eng::services::Lobby>& rooms);
  void ShowIndicator(bool shown);

  std::uint64_t generation_ = 0;  // bumped by every Refresh; older answers are dropped
  eng::RoutineHandle firstPage_, nextPage_;
};

}  // namespace game
