#pragma once
// The notice a player sees on entering a room for the first time on this device: a welcome
// and the room's few rules, closed by a button that counts down first (TimedCloseBtn).
#include <string_view>

#include "engine/core/Object.h"

namespace eng {
class Button;
class Runtime;
}  // namespace eng

namespace game {

class TimedCloseBtn;

namespace notice_text {
inline constexpr std::string_view kTitle = "Bem-vindo à Cidade Online!";
inline constexpr std::string_view kBody =
    "Ande pela cidade, entre nos carros, converse no chat (Enter) e troque de roupa na loja. "
    "Respeite os outros jogadores: nada de ofensas no chat.";
}  // namespace notice_text

struct FirstStartNotice {
  eng::GameObject* panel = nullptr;
  eng::Button* close = nullptr;
  TimedCloseBtn* timer = nullptr;
};

FirstStartNotice BuildFirstStartNotice(eng::Runtime& rt, eng::GameObject& hud);

}  // namespace game
