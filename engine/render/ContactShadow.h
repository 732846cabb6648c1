#pragma once
// A soft dark patch on the ground under something that moves (a character, a vehicle), so
// it stands on the ground even when the quality level draws no sun shadows. Put it on the
// root of the thing: the patch covers what the renderers under that object draw, turned
// with the object's heading, at the height of their lowest point (feet, wheels). The front
// end draws it only while sun shadows are off. The patch is never thinner than 0.6 of its
// length.
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace eng {

class ContactShadow : public Component {
 public:
  // Where the patch lies this frame: its middle on the ground, and its half sizes along the
  // object's right and forward (flat, unit-free directions times half lengths).
  struct Footprint {
    Vec3 Center;
    Vec3 Right;    // direction times half width
    Vec3 Forward;  // direction times half length
    float Opacity = 0;
  };

  void Awake() override;

  // How dark the middle of the patch is, 0..1.
  float Opacity() const { return opacity_; }
  void SetOpacity(float o) { opacity_ = Clamp01(o); }
  // The patch's size over the footprint of what is drawn (1 = just under it), 0.5..3.
  float Spread() const { return spread_; }
  void SetSpread(float s) { spread_ = Clamp(s, 0.5f, 3.0f); }

  // False when nothing under the object is drawn (the patch then goes too).
  bool ComputeFootprint(Footprint& out) const;

 private:
  float opacity_ = 0.6f;
  float spread_ = 1.25f;
};

}  // namespace eng
