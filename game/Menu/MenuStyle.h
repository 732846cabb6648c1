#pragma once
// The look every menu and room screen shares: one palette with readable contrast (light
// text on the dark panels, dark text on the light fields, rows and the bright main button)
// and builders that place an element by its centre.
//
// Screens are laid out in canvas units of a 1920 x 1080 reference that the canvas scaler
// fits whole into any window (ScreenCanvas: "expand" matching): from 800 x 600 to 2560 x
// 1440 and a phone's 20:9, nothing laid out inside the reference is ever cut off. Elements
// anchored to a corner or edge move out with it on wider or taller screens.
#include <string>
#include <string_view>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Selectable.h"

namespace eng {
class Runtime;
}

namespace game::menu_style {

inline const eng::Rgba kBackdrop{0.09f, 0.11f, 0.16f, 1};
inline const eng::Rgba kPanel{0.16f, 0.19f, 0.26f, 0.97f};
inline const eng::Rgba kPanelDeep{0.11f, 0.13f, 0.19f, 1};  // lists and wells inside a panel
inline const eng::Rgba kLight{0.96f, 0.96f, 0.98f, 1};
inline const eng::Rgba kMuted{0.72f, 0.76f, 0.84f, 1};
inline const eng::Rgba kInk{0.1f, 0.1f, 0.12f, 1};
inline const eng::Rgba kRow{0.93f, 0.94f, 0.96f, 1};
inline const eng::Rgba kAccent{0.98f, 0.76f, 0.12f, 1};     // the main action of a screen
inline const eng::Rgba kSecondary{0.27f, 0.32f, 0.43f, 1};  // other buttons on a dark panel
inline const eng::Rgba kWarning{1.0f, 0.45f, 0.4f, 1};

inline constexpr eng::Vec2 kReference{1920, 1080};
inline constexpr float kBodyText = 32;
inline constexpr float kTitleText = 44;

// A root screen canvas scaled from the reference ("expand": the reference always fits).
eng::Canvas& ScreenCanvas(eng::Runtime& rt, std::string name, int sortOrder, eng::Transform* parent = nullptr);
// Makes an existing canvas scale like ScreenCanvas.
void ScaleLikeScreens(eng::Canvas& canvas);

// A rounded panel whose centre is `position` from `anchor` of the parent.
eng::Image& Panel(eng::GameObject& parent, std::string name, eng::Vec2 anchor, eng::Vec2 position, eng::Vec2 size,
                  eng::Rgba color = kPanel);
// A text centred at `position` from the parent's centre.
eng::Text& Label(eng::GameObject& parent, std::string name, std::string_view text, eng::Vec2 position, eng::Vec2 size,
                 float fontSize = kBodyText, eng::Rgba color = kLight);
// The bright button of a screen's main action (dark bold text).
eng::Button& PrimaryButton(eng::GameObject& parent, std::string name, std::string_view label, eng::Vec2 position,
                           eng::Vec2 size);
// Any other button on a dark panel (light text).
eng::Button& SecondaryButton(eng::GameObject& parent, std::string name, std::string_view label, eng::Vec2 position,
                             eng::Vec2 size);
// A check box with its label in light text.
eng::Toggle& CheckBox(eng::GameObject& parent, std::string name, std::string_view label, eng::Vec2 position,
                      eng::Vec2 size);
eng::InputField& Field(eng::GameObject& parent, std::string name, std::string_view placeholder, eng::Vec2 position,
                       eng::Vec2 size);
// Paints a button as the chosen one of a choice (bright) or as an unchosen one.
void ShowChosen(eng::Button& button, bool chosen);

// Centres an element at `position` from its parent's centre with `size`.
void Place(eng::GameObject& element, eng::Vec2 position, eng::Vec2 size);
// The label Text of a button or toggle, or null.
eng::Text* LabelOf(eng::GameObject& element);

}  // namespace game::menu_style
