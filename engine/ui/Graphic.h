#pragma once
// Drawn elements: images, texts, and masks that clip their children.
//
// A Graphic is what the pointer hits (when RaycastTarget is on) and what the front end
// draws at the element's rectangle. An element has one: the first Graphic component of its
// object (put a second image or text on a child). Selectables tint their target graphic for their
// hover/press/disabled states without touching its Color.
#include <string>
#include <string_view>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace eng {

class Graphic : public Component {
 public:
  Rgba Color = Rgba::White();
  bool RaycastTarget = true;
  bool Maskable = true;  // clipped by Mask components above it

  // The tint of a selectable's colour transition (white when none).
  Rgba Tint() const { return tint_; }
  void SetTint(Rgba tint) { tint_ = tint; }
  // Color x tint (alpha of canvas groups not included).
  Rgba DrawColor() const { return Color * tint_; }

 protected:
  Graphic() = default;

 private:
  Rgba tint_ = Rgba::White();
};

enum class ImageType : std::uint8_t { Simple, Filled };
enum class FillMethod : std::uint8_t { Horizontal, Vertical, Radial360 };
// Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top. Radial360: 0 bottom, 1 right,
// 2 top, 3 left (where the filled arc starts).
using FillOrigin = int;

// Sprites are named by content ids; the front end resolves them. Ids starting with
// "builtin:" are shapes the front end draws itself: "builtin:circle", "builtin:ring",
// "builtin:rounded". An empty or unknown sprite draws a plain filled rectangle.
class Image final : public Graphic {
 public:
  std::string Sprite;
  ImageType Type = ImageType::Simple;
  FillMethod Method = FillMethod::Horizontal;
  FillOrigin Origin = 0;
  bool FillClockwise = true;

  float FillAmount() const { return fillAmount_; }
  void SetFillAmount(float amount);  // clamped to 0..1; NaN gives 0

 private:
  float fillAmount_ = 1;
};

enum class TextAnchor : std::uint8_t {
  UpperLeft, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight,
};

// A UTF-8 text drawn in the element's rectangle. The text is shown exactly as given: it is
// never read as a format pattern.
class Text final : public Graphic {
 public:
  float FontSize = 24;  // canvas units
  TextAnchor Alignment = TextAnchor::UpperLeft;
  bool Wrap = true;     // break lines at the rectangle's width
  bool Bold = false;    // drawn with a faux bold when the front end has no bold face

  const std::string& GetText() const { return text_; }
  // Stores the text; malformed UTF-8 bytes become U+FFFD.
  void SetText(std::string_view text);

 private:
  std::string text_;
};

// Clips the children of its object to its rectangle (drawing and pointer hits).
class Mask final : public Component {
 public:
  bool ShowMaskGraphic = true;  // whether the mask object's own graphic is drawn
};

}  // namespace eng
