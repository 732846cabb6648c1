#pragma once
// A speech bubble: the speaker's line on a small world-space canvas that floats 2.3 m over
// the speaker's feet and faces the camera, placed after every frame's updates (the camera
// included) for as long as the speaker exists. Far from the camera it grows with the
// distance, so it stays as readable on screen as at kFullSizeDistance.
#include <string>
#include <string_view>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace eng {
class Text;
class Transform;
}  // namespace eng

namespace game {

class EntityController;

class PopupMessage : public eng::Component {
 public:
  static constexpr float kHeight = 2.3f;
  static constexpr float kFullSizeDistance = 8.0f;
  static constexpr float kMaxScale = 4.0f;

  std::string message;
  eng::Ref<EntityController> e;
  eng::Ref<eng::Text> text;
  eng::Ref<eng::Transform> t;
  // Canvas units of the bubble's width, its padding and the text's line height (its height
  // follows the message's length).
  float width = 300, padding = 14, lineHeight = 26, fontSize = 22;

  // Shows a message (sizing the bubble to it).
  void SetMessage(std::string_view text);
  // Over the speaker, facing the camera (what each frame's end does).
  void Place();
  // Destroys the bubble after `seconds` of real time.
  void DestroyAfter(float seconds);

  void Awake() override;
  void Start() override;

 private:
  eng::Routine Follow();
  eng::Routine Expire(float seconds);
  float baseScale_ = 0;
};

}  // namespace game
