#pragma once
// An animation clip: its length, whether it loops, the root motion it carries, optional bone
// curves and events at normalised times.
//
// Root motion is a velocity in the character's own frame (metres and degrees per second of
// clip time), so a character walks headless at exactly the speed the client shows: a state
// playing at speed 2 covers twice the ground. A clip that does not loop moves only while its
// time is inside 0..length; held on its last frame it stands still.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Curve.h"
#include "engine/core/Math.h"

namespace eng {

// An event at a normalised time of its clip (0 = start, 1 = end) that calls the handler
// named `functionName` with its argument. A number argument fills both `floatParameter` and,
// when whole, `intParameter`; a text fills `stringParameter`.
struct AnimationEvent {
  float normalizedTime = 0;
  std::string functionName;
  std::string stringParameter;
  float floatParameter = 0;
  int intParameter = 0;
};

// Curves of one bone's local position and rotation over clip time (seconds). Rotation is a
// quaternion (x, y, z, w curves, normalised after sampling) or Euler degrees (x, y, z).
struct BoneCurve {
  std::string bone;
  bool hasPosition = false;
  Curve position[3];
  enum class Rotation { None, Quaternion, Euler } rotation = Rotation::None;
  Curve rotationCurves[4];

  Vec3 SamplePosition(float t) const {
    return {position[0].Evaluate(t), position[1].Evaluate(t), position[2].Evaluate(t)};
  }
  Quat SampleRotation(float t) const;
};

struct AnimationClip {
  std::string name;
  float length = 1;  // seconds, > 0
  bool loop = false;
  Vec3 rootVelocity;         // metres per second, character frame (Z forward)
  Vec3 rootAngularVelocity;  // degrees per second about the character's own axes
  std::vector<BoneCurve> bones;
  std::vector<AnimationEvent> events;  // sorted by normalisedTime

  // A clip without curves, for generated content and tests.
  static std::shared_ptr<AnimationClip> Make(std::string name, float length, bool loop,
                                             Vec3 rootVelocity = {}, Vec3 rootAngularVelocity = {});
  void AddEvent(float normalizedTime, std::string functionName, std::string stringParameter = {},
                float floatParameter = 0, int intParameter = 0);
  void SortEvents();

  // Clip seconds during which the clip really moves while its normalised time goes from n0
  // to n1 (signed; a looping clip moves the whole way, one that does not loop only inside
  // 0..1).
  float ActiveSeconds(float n0, float n1, bool looping) const;
  // The clip time a normalised time samples: wrapped when looping, clamped otherwise.
  float SampleTime(float normalizedTime, bool looping) const;

  // Calls `fire` for every event whose time the normalised time passes going from n0 to n1:
  // once per loop for a looping clip, at most once for one that does not loop. The start
  // point n0 itself counts only with `includeStart` (the first update of a state entered
  // there), so one crossing never fires twice. Playing backwards fires in reverse order.
  void CrossedEvents(float n0, float n1, bool looping, bool includeStart,
                     const std::function<void(const AnimationEvent&)>& fire) const;
};

}  // namespace eng
