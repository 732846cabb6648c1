/*
 * Keeps a speech bubble over its speaker and turned along the camera's line of sight. Start
 * launches a routine that places the bubble at the end of each frame, after the frame's updates,
 * until the speaker is gone; DestroyAfter adds a second routine that ends it by time.
 */
#include "game/TextChat/PopupMessage.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "game/Entities/EntityController.h"
#include "game/Misc/CameraBrain.h"
#include "game/TextChat/ChatTemplates.h"

namespace game {

void PopupMessage::Awake() {
  t = &GetTransform();
  // Place multiplies this stored scale afresh each frame; using the current scale instead would
  // compound the growth.
  baseScale_ = GetTransform().LocalScale().x;
}

void PopupMessage::Start() {
  if (!message.empty()) SetMessage(message);
  StartRoutine(Follow());
}

void PopupMessage::SetMessage(std::string_view value) {
  message = std::string(value);
  if (eng::Text* label = text.Get()) label->SetText(message);
  // Padding is taken off both sides, so lines are estimated for the width the text really has.
  const int lines = EstimateLines(message, width - 2 * padding, fontSize);
  eng::RectOf(GetGameObject()).SizeDelta = {width, lines * lineHeight + 2 * padding};
}

void PopupMessage::Place() {
  EntityController* speaker = e.Get();
  eng::Transform* self = t.Get();
  if (!speaker || !self) return;
  const eng::Vec3 at = speaker->GetTransform().Position() + eng::Vec3(0, kHeight, 0);
  self->SetPosition(at);
  CameraBrain* camera = CameraBrain::Instance();
  if (!camera) return;
  const eng::Vec3 eye = camera->ViewTransform().Position();
  eng::Vec3 away = at - eye;
  const float distance = away.Magnitude();
  away.y = std::clamp(away.y, -distance * 0.9f, distance * 0.9f);
  if (distance > 1e-3f) self->SetRotation(eng::Quat::LookRotation(away.Normalized(), eng::Vec3::Up()));
  // Up to kFullSizeDistance the scale stays at 1; beyond it the bubble grows in step with
  // distance, which holds its apparent size until kMaxScale.
  const float grow = std::clamp(distance / kFullSizeDistance, 1.0f, kMaxScale);
  const float s = baseScale_ * grow;
  self->SetLocalScale({s, s, s});
}

void PopupMessage::DestroyAfter(float seconds) { StartRoutine(Expire(seconds)); }

eng::Routine PopupMessage::Follow() {
  while (true) {
    co_await eng::EndOfFrame();
    if (!e) {
      // The speaker is gone (despawned, or out of this player's range): so is the bubble.
      GetRuntime().Destroy(&GetGameObject());
      co_return;
    }
    Place();
  }
}

eng::Routine PopupMessage::Expire(float seconds) {
  co_await eng::WaitForRealSeconds(seconds);
  GetRuntime().Destroy(&GetGameObject());
}

}  // namespace game
