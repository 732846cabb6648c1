#pragma once
// What a player reads when a room cannot be listed, created or joined: one Portuguese text
// per failure, saying what happened and what to do next. The service's own (English) reason
// goes to the log and, for the failures a developer may have to look into, to the end of the
// text as a detail for the screenshot the message asks for.
#include <string>
#include <string_view>

namespace game {

// What the player was doing.
enum class RoomAction { ListRooms, CreateRoom, JoinById, JoinByCode };

// Why it failed, from the service call's outcome.
enum class RoomFailure {
  Unreachable,  // no answer: roomd down, no network
  NotSignedIn,  // the service does not know this player (sign-in failed or expired)
  NotFound,     // no room with that code, or the room is gone
  Full,         // no free place
  Quota,        // the service holds all it may (lobbies or relay allocations), or is busy
  Other,
};

// From a call's HTTP status (0: no answer).
RoomFailure ClassifyFailure(int status);

// The text for the error panel (or the room list). `code`: the join code typed, shown in
// capitals; `detail`: the service's reason, appended for the failures worth reporting.
std::string RoomFailureText(RoomAction action, RoomFailure failure, std::string_view code = {},
                            std::string_view detail = {});

// Whether trying the same again may work (so the error panel offers "Tentar de novo").
bool WorthRetrying(RoomFailure failure);

namespace room_text {
// What to do next after the room messages the game has always stored (their own text stays
// exactly as it is, under "error"; these follow it on the panel).
inline constexpr std::string_view kAfterOtherVersion =
    "Atualize o jogo para a versão mais recente ou escolha outra Sala.";
inline constexpr std::string_view kAfterClosedInList = "Atualize a lista de salas e escolha outra Sala.";
inline constexpr std::string_view kAfterClosedByCode =
    "Confira o código com quem criou a Sala, ou peça um código novo, e tente de novo.";
inline constexpr std::string_view kAfterHostClosed = "Escolha outra Sala ou crie a sua.";
inline constexpr std::string_view kAfterHostLost =
    "A conexão com o Dono da Sala caiu. Escolha outra Sala ou tente entrar de novo mais tarde.";
}  // namespace room_text

// "`message`\n\n`next`".
std::string WithNextStep(std::string_view message, std::string_view next);

}  // namespace game
