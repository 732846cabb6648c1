// SDL events into the input model: key mapping, flipped coordinates, finger ids, and the
// mouse copies of touches that must not count twice.
#include <gtest/gtest.h>

#include "SdlUiInput.h"
#include "engine/input/Input.h"

using namespace eng;
using frontend::SdlUiInput;

namespace {

constexpr int kW = 800, kH = 600;

// x and y are fractions of the window, 0..1 from the top left, as SDL reports touches; the mouse
// events below use pixels.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

// SDL_Event is a union, so the position must go into the member that matches the type. A `which`
// of SDL_TOUCH_MOUSEID marks a mouse event that SDL made from a touch.
SDL_Event Mouse(Uint32 type, int x, int y, Uint32 which = 0) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x, e.motion.y = y, e.motion.which = which;
  } else {
    e.button.x = x, e.button.y = y, e.button.which = which, e.button.button = SDL_BUTTON_LEFT;
  }
  return e;
}

}  // namespace

TEST(SdlUiInput, KeysMapByPosition) {
  EXPECT_EQ(frontend::KeyFromScancode(SDL_SCANCODE_W), Key::W);
  // SDL numbers its scancodes 1 to 9 and then 0, so 0 cannot be reached by counting down from 1;
  // both ends of the row are checked.
  EXPECT_EQ(frontend::KeyFromScancode(SDL_SCANCODE_0), Key::Alpha0);
  EXPECT_EQ(frontend::KeyFromScancode(SDL_SCANCODE_9), Key::Alpha9);
  EXPECT_EQ(frontend::KeyFromScancode(SDL_SCANCODE_F12), Key::F12);
  EXPECT_EQ(frontend::KeyFromScancode(SDL_SCANCODE_KP_7), Key::Keypad7);
  EXPECT_EQ(frontend::KeyFromScancode(SDL_SCANCODE_SLASH), Key::Slash);
  EXPECT_EQ(frontend::KeyFromScancode(SDL_SCANCODE_LSHIFT), Key::LeftShift);
  EXPECT_FALSE(frontend::KeyFromScancode(SDL_SCANCODE_VOLUMEUP).has_value());

  Input in;
  SdlUiInput sdl;
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = SDL_SCANCODE_A;
  EXPECT_TRUE(sdl.HandleEvent(e, in, kW, kH));
  // An auto-repeat of the held key must not disturb the press: after one Advance the key still
  // reads as newly down.
  e.key.repeat = 1;
  sdl.HandleEvent(e, in, kW, kH);
  in.Advance(0.016f);
  EXPECT_TRUE(in.GetKeyDown(Key::A));
  EXPECT_EQ(in.GetAxisRaw("Horizontal"), -1.0f);
}

TEST(SdlUiInput, MouseIsFlippedAndTouchCopiesAreIgnored) {
  Input in;
  in.SetSimulateMouseWithTouches(false);
  SdlUiInput sdl;
  EXPECT_TRUE(sdl.HandleEvent(Mouse(SDL_MOUSEBUTTONDOWN, 100, 50), in, kW, kH));
  // Had this copy counted, the position would be (700, 100) instead of the click's (100, 600 -
  // 50).
  EXPECT_FALSE(sdl.HandleEvent(Mouse(SDL_MOUSEMOTION, 700, 500, SDL_TOUCH_MOUSEID), in, kW, kH));
  in.Advance(0.016f);
  EXPECT_EQ(in.MousePosition(), Vec2(100, 550));
  EXPECT_TRUE(in.GetMouseButtonDown(0));
}

TEST(SdlUiInput, FingersGetSmallIdsThatStayApart) {
  Input in;
  SdlUiInput sdl;
  // Ids follow the order of landing, not SDL's values: 9001 becomes 0 and 4242 becomes 1.
  // Positions scale and flip, so (0.75, 0.25) gives 0.75 * 800 = 600 and (1 - 0.25) * 600 = 450.
  sdl.HandleEvent(Finger(SDL_FINGERDOWN, 9001, 0.25f, 0.5f), in, kW, kH);
  sdl.HandleEvent(Finger(SDL_FINGERDOWN, 4242, 0.75f, 0.25f), in, kW, kH);
  in.Advance(0.016f);
  ASSERT_NE(in.FindTouch(0), nullptr);
  ASSERT_NE(in.FindTouch(1), nullptr);
  EXPECT_EQ(in.FindTouch(0)->position, Vec2(200, 300));
  EXPECT_EQ(in.FindTouch(1)->position, Vec2(600, 450));

  // The first finger lifts; a new finger takes the freed id 0, the second keeps 1.
  sdl.HandleEvent(Finger(SDL_FINGERUP, 9001, 0.25f, 0.5f), in, kW, kH);
  // Two steps pass before the next finger lands, so the lift and the new press, which share id 0,
  // never fall in the same frame.
  in.Advance(0.016f);
  in.Advance(0.016f);
  sdl.HandleEvent(Finger(SDL_FINGERDOWN, 7, 0.5f, 0.5f), in, kW, kH);
  // Moves from 0.75 to 0.80 of the width, 0.05 * 800 = 40 pixels, which also shows that id 1 still
  // follows finger 4242 after the other one lifted.
  sdl.HandleEvent(Finger(SDL_FINGERMOTION, 4242, 0.80f, 0.25f), in, kW, kH);
  in.Advance(0.016f);
  ASSERT_NE(in.FindTouch(0), nullptr);
  EXPECT_EQ(in.FindTouch(0)->position, Vec2(400, 300));
  EXPECT_EQ(in.FindTouch(1)->deltaPosition, Vec2(40, 0));
  // Motion of a finger that never went down is dropped.
  EXPECT_FALSE(sdl.HandleEvent(Finger(SDL_FINGERMOTION, 555, 0.1f, 0.1f), in, kW, kH));
}
