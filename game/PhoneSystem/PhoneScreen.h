#pragma once
// The phone as the player sees it: a portrait screen at the right of the display, over the
// HUD, with its lock screen ("Desbloquear"), home screen (the notifications above, the app
// icons below, "Reaparecer" at the bottom) and one screen per app with its title and
// "Voltar". Notifications are objects of the "PhoneNotification" template; the phone held
// in the hand is the "PhoneVisual" template. The sounds are generated.
//
// The helpers lay out the apps' screens alike (440 x 820 canvas units of screen).
#include <string>
#include <string_view>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace eng {
class Button;
class Runtime;
class Text;
}  // namespace eng

namespace game {

class AppBase;
class Phone;
class NopayApp;

inline constexpr std::string_view kPhoneNotificationTemplate = "PhoneNotification";
inline constexpr std::string_view kPhoneVisualTemplate = "PhoneVisual";

namespace phone_ui {
inline constexpr eng::Vec2 kScreenSize{440, 820};
const eng::Rgba& Ink();      // light text
const eng::Rgba& Accent();   // buttons
// A text placed with its centre at `at` from the centre of the parent.
eng::Text& Label(eng::GameObject& parent, std::string name, std::string_view text, eng::Vec2 at, eng::Vec2 size,
                 float fontSize = 28);
// A rounded button (named for scripts and tests) with its label.
eng::Button& Button(eng::GameObject& parent, std::string name, std::string_view label, eng::Vec2 at, eng::Vec2 size,
                    eng::Rgba color);
// A filled panel stretched over its parent.
eng::GameObject& Panel(eng::GameObject& parent, std::string name, eng::Rgba color);
}  // namespace phone_ui

struct PhoneScreen {
  Phone* phone = nullptr;
  eng::GameObject* apps = nullptr;   // where the app screens go
  eng::GameObject* icons = nullptr;  // the home screen's icon row
};

// The phone templates of a runtime ("PhoneNotification", "PhoneVisual").
void RegisterPhoneTemplates(eng::Runtime& rt);
// Builds the phone (hidden) in the active scene.
PhoneScreen BuildPhone(eng::Runtime& rt);
// A screen for an app, with its title bar and a "Voltar" button to the home screen; hidden.
eng::GameObject& AddAppScreen(PhoneScreen& phone, std::string name, std::string_view title);
// Lists the app (after those already there) and gives it an icon on the home screen.
void AddPhoneApp(PhoneScreen& phone, AppBase& app, std::string_view label);
// The transfer app.
NopayApp& BuildNopayApp(PhoneScreen& phone);

}  // namespace game
