#pragma once
// Where and how big each name plate is on screen this frame, from the camera and the points
// over the characters' heads: projected at the head, upright and facing the viewer, with a
// text size that follows the distance between a floor (always readable) and a ceiling
// (never a wall of text up close); hidden behind the camera, off the screen and beyond a
// range, fading out as it nears the range; and a plate that would cover a nearer one is
// faded right down, so crossing plates never blur into each other.
#include <vector>

#include "engine/core/Math.h"

namespace eng {
class Camera;
}

namespace game {

struct NamePlateLook {
  float MaxDistance = 40;        // metres: farther plates are hidden
  float FadeDistance = 8;        // metres before MaxDistance over which they fade out
  float TextHeightMetres = 0.2f; // a plate's text is as tall as this would look at its distance...
  float MinFontPixels = 16;      // ...but never smaller or bigger than these, on a 1080-pixel-high
  float MaxFontPixels = 30;      // screen (scaled with the screen's height)
  float CharWidth = 0.6f;        // mean width of a letter, in font sizes
  float PaddingX = 0.7f;         // in font sizes, each side
  float PaddingY = 0.25f;
  float GapPixels = 6;           // between the point over the head and the plate's bottom
  float CoveredAlpha = 0.12f;    // a plate that would cover a nearer one
};

struct NamePlateInput {
  eng::Vec3 anchor;  // the point just over the head
  int characters = 0;  // letters of the name, for the plate's width
};

struct NamePlateView {
  bool visible = false;
  eng::Vec2 position;  // the plate's bottom centre, screen pixels from the bottom left
  eng::Vec2 size;      // pixels
  float fontSize = 0;  // pixels
  float alpha = 0;     // wanted opacity 0..1 (range fade, covering)
  float distance = 0;  // metres from the camera
};

// One view per input, in input order. `screen`: the screen's size in the UI's pixels.
std::vector<NamePlateView> LayoutNamePlates(const eng::Camera& camera, eng::Vec2 screen,
                                            const std::vector<NamePlateInput>& plates, const NamePlateLook& look = {});

}  // namespace game
