// The phone button takes the phone out: the local player's phone screen opens on the lock
// screen and every peer sees the character hold the phone in its left hand (animator layer
// 2); putting it away, or getting thrown, puts it away everywhere.
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/core/Transform.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/ActivateCellphone.h"
#include "game/Entities/Rig/RiggingController.h"
#include "game/PhoneSystem/Phone.h"
#include "game/PhoneSystem/PhoneScreen.h"
#include "tests/game/support/CharacterRoom.h"

namespace game::test {
namespace {

class PhoneInHand : public CharacterRoom {};

TEST_F(PhoneInHand, TheButtonOpensThePhoneAndEveryoneSeesItInTheHand) {
  StartRoom(1);
  PhoneScreen screen;
  On(Client(1), [&] { screen = BuildPhone(*Client(1).rt); });
  const std::uint64_t me = SpawnWalker(1, {0, 0, 0});
  ASSERT_TRUE(WaitReady(me));
  ActivateCellphone* button = Client(1).rt->FindObjectOfType<ActivateCellphone>();
  ASSERT_NE(button, nullptr);

  On(Client(1), [&] { button->ToggleCellphone(); });
  StepSeconds(1);
  EXPECT_TRUE(screen.phone->Shown());
  EXPECT_FALSE(screen.phone->Unlocked()) << "it opens on the lock screen";
  for (Peer* p : {&Host(), &Client(1)}) {
    EntityController* e = E(*p, me);
    EXPECT_TRUE(e->HoldingPhone.Value());
    ASSERT_TRUE(e->phone) << p->rt->Name() << " shows the phone in the hand";
    EXPECT_EQ(e->phone->GetTransform().Parent(), Rig(*p, me)->LeftHand.Get());
    EXPECT_NEAR(Anim(*p, me)->GetLayerWeight(2), 1.0f, 1e-4f);
  }

  // Thrown over: put away everywhere, though still "holding" (it comes back on its feet).
  Request(Client(1), me, HumanStates::Ragdolling);
  StepSeconds(1);
  for (Peer* p : {&Host(), &Client(1)}) {
    EXPECT_FALSE(E(*p, me)->phone) << p->rt->Name();
    EXPECT_NEAR(Anim(*p, me)->GetLayerWeight(2), 0.0f, 1e-4f);
  }
  ASSERT_TRUE(StepUntil([&] { return State(Client(1), me) == HumanStates::Default; }, 900));
  StepSeconds(1);
  EXPECT_TRUE(E(Host(), me)->phone);

  On(Client(1), [&] { button->ToggleCellphone(); });
  StepSeconds(1);
  EXPECT_FALSE(screen.phone->Shown());
  for (Peer* p : {&Host(), &Client(1)}) EXPECT_FALSE(E(*p, me)->phone) << p->rt->Name();
}

}  // namespace
}  // namespace game::test
