#pragma once
// A kite over the city: its body flies on the wind (KiteFlight, a slow figure of eight
// around its spot) and its tail is a damped Verlet rope hanging from an anchor on the kite,
// stepped and drawn as a thin line every physics step.
#include <memory>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "game/Enviroment/Kite/VerletRope.h"

namespace eng {
class LineRenderer;
class Runtime;
}  // namespace eng

namespace game {

// The first point of the rope, standing for the kite.
class Kite final : public Point {
 public:
  eng::Ref<eng::Transform> kite;
  std::vector<Point*> tailPoints;     // the rope's points (owned by the controller)
  std::vector<VerletStick*> sticks;   // and its links
  bool isKinematic = false;
  eng::Ref<eng::Transform> leftBoneKite, rightBoneKite;
  float stringLength = 200, sidesDistance = 0.13f, kiteWeight = 0.04f, tailWeightM = 0.0005f;  // reserved
  // Makes tail point number `point` static.
  void GrabTail(int point);
  void ReleaseTail() {}
};

class KiteController : public eng::Component {
 public:
  eng::Ref<eng::Transform> kiteTailPoint;  // the anchor on the kite
  int tailLength = 10;
  std::vector<std::unique_ptr<Point>> kiteTailPoints;  // the kite point first
  std::vector<std::unique_ptr<VerletStick>> kiteTailSticks;
  Kite* kite = nullptr;
  eng::Ref<eng::LineRenderer> lr;

  void Start() override;
  void FixedUpdate() override;
  // Points and links, the kite point first, hanging straight down from `p`.
  void BuildTail(eng::Vec3 p);
  void StepTail(float dt);
};

// Moves its object (the kite's body) along a slow figure of eight around where it started,
// swaying as on the wind.
class KiteFlight : public eng::Component {
 public:
  float radius = 6, speed = 0.25f, height = 2;
  void Start() override;
  void FixedUpdate() override;

 private:
  eng::Vec3 centre_;
  float t_ = 0;
};

// A few kites over the square and the streets around it.
void BuildKites(eng::Runtime& rt, eng::Vec3 around);

}  // namespace game
