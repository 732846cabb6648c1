/*
 * Holds the boarding and exit timings for both the rider's and the passenger's side of a
 * motorcycle. Each boarding awaits the shared slide, then staggers the rig weights over fractions
 * of the climb-in's length and finishes by setting the exact seat pose. Each exit either drops the
 * whole rig quickly for a jump or releases it in stages. The rig is fetched again after a wait,
 * since the character may have gone.
 */
#include "game/Vehicles/Vehicle/Seats/EnterSides/MotorcycleEnterSide.h"

#include "engine/core/Runtime.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Rig/RiggingController.h"
#include "game/Vehicles/Vehicle/Seats/EnterSides/MotorcyclePassagerEnterSide.h"

namespace game {

namespace {
RiggingController* RigOf(const eng::Ref<EntityController>& character) {
  EntityController* e = character.Get();
  return e ? e->RiggingController() : nullptr;
}
}  // namespace

// Counts through the parts by number, so RigPart values must run from 0 to kRigPartCount - 1
// without gaps.
void LetGoOfEverything(RiggingController& rig, float time) {
  for (int p = 0; p < kRigPartCount; ++p) rig.SetWeight(static_cast<RigPart>(p), 0, time);
}

eng::Routine MotorcycleEnterSide::MoveToPosition(eng::Ref<EntityController> character) {
  float len = 0;
  co_await SlideAndSit(character, len);
  if (!character) co_return;
  if (RiggingController* rig = RigOf(character)) {
    rig->SetWeight(RigPart::LeftArm, 1, 0.4f);
    rig->SetWeight(RigPart::RightArm, 1, 0.4f);
    rig->SetWeight(RigPart::Head, 1, 0.2f);
  }
  // With a 2 s clip the hips, legs and chest start at 1 s and finish at 2 s, just as the character
  // is put on the seat.
  co_await eng::WaitForSeconds(len * 0.5f);
  if (RiggingController* rig = RigOf(character))
    for (RigPart part : {RigPart::Hips, RigPart::LeftLeg, RigPart::RightLeg, RigPart::Chest})
      rig->SetWeight(part, 1, len * 0.5f);
  co_await eng::WaitForSeconds(len * 0.5f);
  if (EntityController* e = character.Get()) PutOnSeat(*e);
}

eng::Routine MotorcycleEnterSide::BlendOff(eng::Ref<EntityController> character, float len, bool jumping) {
  RiggingController* rig = RigOf(character);
  if (!rig) co_return;
  if (jumping) {
    LetGoOfEverything(*rig, 0.1f);
    co_return;
  }
  // With a 2 s clip the hips are free after 0.5 s and the legs and chest after 1 s; only then do
  // the arms and head begin to let go.
  rig->SetWeight(RigPart::Hips, 0, len * 0.25f);
  for (RigPart part : {RigPart::LeftLeg, RigPart::RightLeg, RigPart::Chest}) rig->SetWeight(part, 0, len * 0.5f);
  co_await eng::WaitForSeconds(len * 0.5f);
  if ((rig = RigOf(character))) {
    rig->SetWeight(RigPart::LeftArm, 0, 0.4f);
    rig->SetWeight(RigPart::RightArm, 0, 0.4f);
    rig->SetWeight(RigPart::Head, 0, 0.2f);
  }
}

eng::Routine MotorcyclePassagerEnterSide::MoveToPosition(eng::Ref<EntityController> character) {
  float len = 0;
  co_await SlideAndSit(character, len);
  if (!character) co_return;
  if (RiggingController* rig = RigOf(character)) rig->SetWeight(RigPart::Head, 1, 0.2f);
  co_await eng::WaitForSeconds(len * 0.5f);
  if (RiggingController* rig = RigOf(character))
    for (RigPart part : {RigPart::Hips, RigPart::LeftLeg, RigPart::RightLeg, RigPart::Chest})
      rig->SetWeight(part, 1, len * 0.5f);
  // The waits add up to 1.25 times the clip. With 2 s, the body blends from 1 s to 2 s, the hands
  // take hold from 1.5 s to 1.7 s, and the seat pose is set at 2.5 s.
  co_await eng::WaitForSeconds(len * 0.25f);
  if (RiggingController* rig = RigOf(character)) {
    rig->SetWeight(RigPart::LeftArm, 1, 0.2f);
    rig->SetWeight(RigPart::RightArm, 1, 0.2f);
  }
  co_await eng::WaitForSeconds(len * 0.5f);
  if (EntityController* e = character.Get()) PutOnSeat(*e);
}

eng::Routine MotorcyclePassagerEnterSide::BlendOff(eng::Ref<EntityController> character, float len, bool jumping) {
  RiggingController* rig = RigOf(character);
  if (!rig) co_return;
  if (jumping) {
    LetGoOfEverything(*rig, 0.1f);
    co_return;
  }
  // Unlike the rider's, these hands release at once, while the head holds on until half the clip
  // has passed.
  rig->SetWeight(RigPart::LeftArm, 0, 0.1f);
  rig->SetWeight(RigPart::RightArm, 0, 0.1f);
  rig->SetWeight(RigPart::Hips, 0, len * 0.25f);
  for (RigPart part : {RigPart::LeftLeg, RigPart::RightLeg, RigPart::Chest}) rig->SetWeight(part, 0, len * 0.5f);
  co_await eng::WaitForSeconds(len * 0.5f);
  if ((rig = RigOf(character))) rig->SetWeight(RigPart::Head, 0, 0.2f);
}

}  // namespace game
