#pragma once
// The customization tree every car template carries: the categories "Aerofólio" (none, a
// sport spoiler, a GT wing), "Para-choque" (the original or a sport kit with a front
// splitter and a rear diffuser), "Motor" (original, stage 1 +15 % torque, stage 2 +30 %),
// "Película" (none, 35 %, 5 % window film), and the colour zone "Carroceria" (the paint of
// the body, doors and the spoiler). The wheel set is the car's wheel spawner.
namespace eng {
class GameObject;
}

namespace game {

struct CarSettings;

void BuildCarCustomization(eng::GameObject& root, const CarSettings& s);

}  // namespace game
