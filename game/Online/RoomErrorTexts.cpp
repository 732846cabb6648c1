/*
 * Turns a failed room call into the Portuguese text the player reads. ClassifyFailure reduces an
 * HTTP status to a RoomFailure, and RoomFailureText then picks a text builder by what the player
 * was doing and may append the service's reason. WithNextStep joins a message to its follow-up
 * advice with a blank line. Nothing here keeps state, so each result depends on the arguments
 * alone.
 */
#include "game/Online/RoomErrorTexts.h"

#include <cctype>

#include "game/Online/ServerInstanceManager.h"

namespace game {
namespace {

// Only ASCII bytes are changed, so the bytes of a multi-byte UTF-8 character stay intact: "ab1ç"
// becomes "AB1ç". The cast to unsigned char matters because toupper is undefined for a negative
// char.
std::string Upper(std::string_view code) {
  std::string out(code);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x80) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string ListText(RoomFailure f) {
  switch (f) {
    case RoomFailure::Unreachable:
      return "Sem conexão com o serviço de salas. Verifique sua internet e toque em Atualizar.";
    case RoomFailure::NotSignedIn:
      return "Você não está conectado ao serviço de salas. Verifique sua internet e toque em Atualizar.";
    case RoomFailure::Quota: return "O serviço de salas está ocupado agora. Espere um pouco e toque em Atualizar.";
    // NotFound, Full and Other all end here, since a list request has no single room to be missing
    // or full.
    default: return "Não foi possível carregar as salas. Toque em Atualizar para tentar de novo.";
  }
}

std::string CreateText(RoomFailure f) {
  switch (f) {
    case RoomFailure::Unreachable:
      return "Não foi possível criar a Sala: o serviço de salas não respondeu." + std::string(room_text::kConnectionHint);
    case RoomFailure::NotSignedIn:
      return "Não foi possível criar a Sala: você não está conectado ao serviço de salas." +
             std::string(room_text::kConnectionHint);
    case RoomFailure::Quota:
      // The connection is fine here: the hint about it would only mislead.
      return "Não foi possível criar a Sala: o serviço de salas está cheio agora. Espere alguns minutos e tente de "
             "novo.";
    default: return "Não foi possível criar a Sala." + std::string(room_text::kConnectionHint);
  }
}

std::string JoinText(RoomAction a, RoomFailure f, std::string_view code) {
  switch (f) {
    case RoomFailure::NotFound:
      // A room picked by id has no typed code to quote, so `code` is ignored on this path.
      if (a == RoomAction::JoinById) return WithNextStep(room_text::kClosedById, room_text::kAfterClosedInList);
      return "Nenhuma Sala foi encontrada com o código " + Upper(code) +
             ". Confira o código com quem criou a Sala e tente de novo.";
    case RoomFailure::Full: return "A Sala está cheia. Espere alguém sair ou escolha outra Sala.";
    case RoomFailure::Unreachable:
      return "Não foi possível entrar na Sala: o serviço de salas não respondeu. Verifique sua conexão com a "
             "internet e tente de novo.";
    case RoomFailure::NotSignedIn:
      return "Não foi possível entrar na Sala: você não está conectado ao serviço de salas. Verifique sua conexão "
             "com a internet e tente de novo.";
    case RoomFailure::Quota: return "O serviço de salas está ocupado agora. Espere um pouco e tente de novo.";
    // Leaves the switch for the general text below, which asks for a screenshot; RoomFailureText
    // adds the detail after it.
    case RoomFailure::Other: break;
  }
  return "Não foi possível entrar na Sala. Tente de novo; se o problema persistir, entre em contato com os "
         "desenvolvedores e envie uma print da mensagem.";
}

}  // namespace

RoomFailure ClassifyFailure(int status) {
  switch (status) {
    case 0: return RoomFailure::Unreachable;
    case 401: return RoomFailure::NotSignedIn;
    case 404: return RoomFailure::NotFound;
    case 409: return RoomFailure::Full;
    // Too many requests (429) and service unavailable (503) read the same to the player: wait,
    // then try again.
    case 429:
    case 503: return RoomFailure::Quota;
    default: return RoomFailure::Other;
  }
}

// NotFound and Full give false, as repeating the same request at once would most likely meet the
// same answer.
bool WorthRetrying(RoomFailure failure) {
  return failure == RoomFailure::Unreachable || failure == RoomFailure::NotSignedIn ||
         failure == RoomFailure::Quota || failure == RoomFailure::Other;
}

std::string WithNextStep(std::string_view message, std::string_view next) {
  return std::string(message) + "\n\n" + std::string(next);
}

std::string RoomFailureText(RoomAction action, RoomFailure failure, std::string_view code, std::string_view detail) {
  std::string text;
  switch (action) {
    // Returns directly, so a list failure never carries the detail, even for Other.
    case RoomAction::ListRooms: return ListText(failure);
    case RoomAction::CreateRoom: text = CreateText(failure); break;
    case RoomAction::JoinById:
    case RoomAction::JoinByCode: text = JoinText(action, failure, code); break;
  }
  // An unexpected failure carries the service's own reason, which is what a developer needs
  // from the screenshot the message asks for. The expected ones (no connection, not signed
  // in) say everything in Portuguese and keep the reason for the log.
  if (failure == RoomFailure::Other && !detail.empty()) text += "\n\nDetalhe: " + std::string(detail);
  return text;
}

}  // namespace game
