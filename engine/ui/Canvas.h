#pragma once
// Canvases (the roots of UI trees) and canvas groups.
//
// A screen-space canvas covers the screen and is drawn over the 3D view; canvases draw in
// ascending SortOrder (ties: the order they were created), so the highest is on top and
// gets pointer events first. A world-space canvas is a rectangle placed in the world by
// its Transform (its RectTransform's SizeDelta and Pivot give its size in canvas units;
// the Transform's scale maps canvas units to metres); it is drawn behind every screen
// canvas, through the projection the front end gives the UI world.
//
// Disabling the Canvas component hides its tree and stops its pointer events while the
// objects stay active (the HUD switches screens this way). A Canvas below another canvas
// acts only as such a switch for its subtree.
#include <string>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace eng {

enum class CanvasRenderMode : std::uint8_t { ScreenSpaceOverlay, WorldSpace };
// How canvas units map to screen pixels for screen-space canvases.
enum class CanvasScaleMode : std::uint8_t {
  ConstantPixelSize,    // ScaleFactor pixels per unit
  ScaleWithScreenSize,  // the reference resolution is fitted to the screen (see ScreenMatch)
};
// How ScaleWithScreenSize fits the reference resolution to a screen of another shape.
enum class CanvasScreenMatch : std::uint8_t {
  // Blends between fitting the width (0) and the height (1) by MatchWidthOrHeight.
  MatchWidthOrHeight,
  // The canvas grows past the reference on the longer side, so the whole reference
  // rectangle always fits on the screen: a layout made for it is never cut off (at 4:3
  // there is room above and below, on a phone's 20:9 at the sides).
  Expand,
  // The canvas shrinks inside the reference on the shorter side: the screen is always
  // covered by the reference rectangle, and parts of it fall outside.
  Shrink,
};

class Canvas final : public Component {
 public:
  CanvasRenderMode RenderMode = CanvasRenderMode::ScreenSpaceOverlay;
  int SortOrder = 0;
  CanvasScaleMode ScaleMode = CanvasScaleMode::ConstantPixelSize;
  float ScaleFactor = 1;                   // ConstantPixelSize
  Vec2 ReferenceResolution{1920, 1080};    // ScaleWithScreenSize
  CanvasScreenMatch ScreenMatch = CanvasScreenMatch::MatchWidthOrHeight;
  float MatchWidthOrHeight = 0.5f;         // 0: match width, 1: match height (log blend)

  // Pixels per canvas unit for a screen of this size.
  float ScaleFor(Vec2 screenSize) const;
  // True when no Canvas above it (it is a root of the UI world).
  bool IsRootCanvas() const;
  // The order in which it was created among the runtime's canvases (breaks sort ties).
  std::uint64_t CreationIndex() const { return creationIndex_; }

  void Awake() override;
  void OnDestroy() override;

 private:
  friend class UiWorld;
  std::uint64_t creationIndex_ = 0;
};

// Fades and switches off interaction for a whole subtree.
class CanvasGroup final : public Component {
 public:
  float Alpha = 1;             // multiplies every graphic's alpha below
  bool Interactable = true;    // false: selectables below ignore pointer events
  bool BlocksRaycasts = true;  // false: graphics below are not hit; events pass through
  bool IgnoreParentGroups = false;
};

}  // namespace eng
