#pragma once
// A line through points, drawn as a camera-facing ribbon whose width and colour run from
// the start to the end of the line.
#include <vector>

#include "engine/core/Gradient.h"
#include "engine/render/Renderer.h"

namespace eng {

class LineRenderer : public Renderer {
 public:
  int PositionCount() const { return static_cast<int>(positions_.size()); }
  // Grows with points at the origin, or drops the last points.
  void SetPositionCount(int n);
  // Out-of-range indices are refused with a log line.
  void SetPosition(int index, Vec3 p);
  Vec3 GetPosition(int index) const;
  const std::vector<Vec3>& Positions() const { return positions_; }
  void SetPositions(std::vector<Vec3> p) { positions_ = std::move(p); }

  float StartWidth() const { return startWidth_; }
  float EndWidth() const { return endWidth_; }
  void SetStartWidth(float w) { startWidth_ = w < 0 ? 0 : w; }
  void SetEndWidth(float w) { endWidth_ = w < 0 ? 0 : w; }
  float WidthMultiplier() const { return widthMultiplier_; }
  void SetWidthMultiplier(float m) { widthMultiplier_ = m < 0 ? 0 : m; }
  // Width at t (0 start .. 1 end).
  float WidthAt(float t) const;

  const Gradient& ColorGradient() const { return gradient_; }
  void SetColorGradient(Gradient g) { gradient_ = std::move(g); }
  // A two-key gradient from start to end colour.
  void SetColors(Rgba start, Rgba end);
  Rgba StartColor() const { return gradient_.Evaluate(0); }
  Rgba EndColor() const { return gradient_.Evaluate(1); }
  Rgba ColorAt(float t) const { return gradient_.Evaluate(t); }

  // World positions (true) or positions in this object's space.
  bool UseWorldSpace() const { return worldSpace_; }
  void SetUseWorldSpace(bool w) { worldSpace_ = w; }
  bool Loop() const { return loop_; }
  void SetLoop(bool l) { loop_ = l; }

  // The points in world space.
  std::vector<Vec3> WorldPositions() const;
  Bounds WorldBounds() const override;

 private:
  std::vector<Vec3> positions_{Vec3::Zero(), Vec3::Forward()};
  float startWidth_ = 1, endWidth_ = 1, widthMultiplier_ = 1;
  Gradient gradient_;
  bool worldSpace_ = true;
  bool loop_ = false;
};

}  // namespace eng
