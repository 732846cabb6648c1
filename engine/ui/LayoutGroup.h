#pragma once
// Arranges the active children of its object in a column, a row or a grid (lists of room
// entries, chat lines, shop buttons). Children are placed from the top-left corner, in
// sibling order; with FitContent the group's own size along the flow grows or shrinks to
// hold them (a scroll view's content uses this). Runs in the UI world's layout pass and
// overwrites the children's anchors, pivots and positions.
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace eng {

enum class LayoutKind : std::uint8_t { Vertical, Horizontal, Grid };

struct LayoutPadding {
  float Left = 0, Right = 0, Top = 0, Bottom = 0;
};

class LayoutGroup final : public Component {
 public:
  LayoutKind Kind = LayoutKind::Vertical;
  LayoutPadding Padding;
  float Spacing = 0;             // between children (grid: both directions)
  // Vertical: children take the group's inner width; Horizontal: its inner height.
  bool ControlChildCrossSize = true;
  // Resize the group along the flow to hold its children (vertical and grid: height;
  // horizontal: width).
  bool FitContent = false;
  Vec2 CellSize{100, 100};       // grid cells
  int Columns = 0;               // grid: 0 = as many as fit the width
};

}  // namespace eng
