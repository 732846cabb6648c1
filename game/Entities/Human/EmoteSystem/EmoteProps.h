#pragma once
// The props emotes put in the hand, as object templates made of simple low-poly shapes:
// "Prop Coxinha" (a golden snack) and "Prop Lata" (a soda can).
#include <string_view>

namespace eng {
class Runtime;
}

namespace game {

bool IsEmotePropTemplate(std::string_view name);
void RegisterEmotePropTemplates(eng::Runtime& rt);

}  // namespace game
