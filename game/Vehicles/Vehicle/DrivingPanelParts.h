#pragma once
// The pieces both driving screens (the car's and the motorcycle's) are made of: their colours,
// a rounded panel button, a button held down (or mirrored by keys) and a centred read-out.
#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/core/Math.h"
#include "engine/input/Keys.h"

namespace eng {
class Button;
class GameObject;
class Text;
}  // namespace eng

namespace game {

class HoldButton;

namespace driving_panel {

inline const eng::Rgba kPanel{0.12f, 0.14f, 0.2f, 0.78f};
inline const eng::Rgba kLight{0.97f, 0.97f, 0.98f, 1};
inline const eng::Rgba kThrottle{0.16f, 0.55f, 0.28f, 0.85f};
inline const eng::Rgba kBrake{0.72f, 0.16f, 0.14f, 0.85f};
inline const eng::Rgba kWarning{0.85f, 0.2f, 0.12f, 0.92f};

// A button's label in the panels' light colour, centred, at `size`; none when it has no label.
eng::Text* Label(eng::GameObject& button, float size);
eng::Button& PanelButton(eng::GameObject& parent, std::string name, std::string_view label, eng::Vec2 anchor,
                         eng::Vec2 position, eng::Vec2 size, eng::Rgba color = kPanel, float font = 28);
// A panel button that counts as held while pressed or while one of `keys` is down.
HoldButton& HoldPanelButton(eng::GameObject& parent, std::string name, std::string_view label, eng::Vec2 anchor,
                            eng::Vec2 position, eng::Vec2 size, eng::Rgba color, std::initializer_list<eng::Key> keys,
                            float font);
// A text anchored at the bottom centre of the screen.
eng::Text& Readout(eng::GameObject& parent, std::string name, std::string_view value, float size, eng::Vec2 position,
                   eng::Vec2 box);

}  // namespace driving_panel
}  // namespace game
