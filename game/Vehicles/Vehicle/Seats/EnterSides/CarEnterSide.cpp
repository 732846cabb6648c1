/*
 * Times the rig blends of a car boarding against the climb-in clip and releases them when the
 * character gets out. Boarding awaits the shared slide, then splits the clip's length into three
 * equal waits, with blends started between them and the exact seat pose set last. The character is
 * looked up again after the waits, since it can be gone by then.
 */
#include "game/Vehicles/Vehicle/Seats/EnterSides/CarEnterSide.h"

#include "engine/core/Runtime.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Rig/RiggingController.h"

namespace game {

namespace {
RiggingController* RigOf(const eng::Ref<EntityController>& character) {
  EntityController* e = character.Get();
  return e ? e->RiggingController() : nullptr;
}
}  // namespace

eng::Routine CarEnterSide::MoveToPosition(eng::Ref<EntityController> character) {
  float len = 0;
  co_await SlideAndSit(character, len);
  if (!character) co_return;
  co_await eng::WaitForSeconds(len / 3);
  if (RiggingController* rig = RigOf(character)) {
    // With a 3 s clip this runs at 1 s: legs settle by 1.75 s, hips by 2.5 s.
    rig->SetWeight(RigPart::Hips, 1, len * 0.5f);
    rig->SetWeight(RigPart::LeftLeg, 1, len * 0.25f);
    rig->SetWeight(RigPart::RightLeg, 1, len * 0.25f);
  }
  co_await eng::WaitForSeconds(len / 3);
  if (RiggingController* rig = RigOf(character)) {
    rig->SetWeight(RigPart::RightArm, 1, len * 0.25f);
    rig->SetWeight(RigPart::LeftArm, 1, len / 3);
    rig->SetWeight(RigPart::Chest, 1, len / 3);
  }
  co_await eng::WaitForSeconds(len / 3);
  if (EntityController* e = character.Get()) PutOnSeat(*e);
}

eng::Routine CarEnterSide::BlendOff(eng::Ref<EntityController> character, float len, bool) {
  if (RiggingController* rig = RigOf(character))
    for (RigPart part : {RigPart::Hips, RigPart::Chest, RigPart::LeftLeg, RigPart::RightLeg, RigPart::LeftArm,
                         RigPart::RightArm})
      rig->SetWeight(part, 0, len * 0.25f);
  co_return;
}

}  // namespace game
