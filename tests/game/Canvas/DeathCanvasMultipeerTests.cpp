// The death screen on the dying player's device: its stages and countdown, the revive
// button locked until the countdown ends, revival at the spawn point with full bars, and
// dying in a car (out of the seat first, then to the spawn point).
#include <gtest/gtest.h>

#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/Transform.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "game/Ads/AdDisplayer.h"
#include "game/Combat/Respawn.h"
#include "game/Canvas/DeathCanvas/DeathCanvas.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/SpawnManager/SpawnManager.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStateMachine.h"
#include "tests/game/support/CharacterRoom.h"

namespace game::test {
namespace {

// Counts the adverts the death screen asks for.
class CountingAds final : public AdDisplayer {
 public:
  int interstitials = 0;
  void ShowRewardedAd() override { OnAdFailed.Raise(); }
  void ShowInterstitialAd() override {
    ++interstitials;
    OnAdSucessful.Raise();
  }
};

class DeathScreen : public CharacterRoom {
 protected:
  void SetUp() override {
    CharacterRoom::SetUp();
    StartRoom(2);
    id = SpawnWalker(1, {10, 0, 10});
    ASSERT_TRUE(WaitReady(id));
    On(Owner(), [&] {
      eng::GameObject& spawn = Owner().rt->CreateObject("Praça");
      spawn.GetTransform().SetPositionAndRotation({-20, 0, 5}, eng::Quat::Euler(0, 90, 0));
      Owner().spawnManager->Spawn = &spawn.GetTransform();
    });
  }
  Peer& Owner() { return Client(1); }
  DeathCanvas& Screen(Peer& p) { return *p.rt->FindObjectOfType<DeathCanvas>(true); }
  DeathCanvas& Own() { return Screen(Owner()); }
  std::string Label() { return Own().ReviveText->GetText(); }
  eng::GameObject* Hud() { return Own().objsToDisable.at(0).Get(); }
  void Die() {
    On(Owner(), [&] {
      P(Owner())->SetHunger(0.2f);
      P(Owner())->SetThirst(0.1f);
      E(Owner(), id)->SetHealth(0);
    });
    ASSERT_TRUE(StepUntil([&] { return State(Owner(), id) == HumanStates::Dead; }));
  }
  Player* P(Peer& p) { return p.Find<Player>(id); }
  // Steps to `seconds` after the death screen appeared.
  void At(float seconds) { StepSeconds(seconds - elapsed_), elapsed_ = seconds; }

  std::uint64_t id = 0;
  float elapsed_ = 0;
};

TEST_F(DeathScreen, CountdownThenRevivalAtTheSpawnPoint) {
  CountingAds* ads = nullptr;
  On(Owner(), [&] { Own().ad = ads = &Own().GetGameObject().AddComponent<CountingAds>(); });
  Die();
  for (auto& p : peers_) EXPECT_EQ(Screen(*p).Shown(), p.get() == &Owner()) << p->rt->Name();
  // Locked from the first moment; the stages: the text, the darkening, the button.
  EXPECT_FALSE(Own().ReviveEnabled());
  EXPECT_EQ(Label(), "Reviver (15)");
  EXPECT_EQ(Hud()->ActiveSelf(), false);
  At(1.0f);
  EXPECT_FALSE(Own().ReviveButton->GetGameObject().ActiveSelf());
  EXPECT_GT(Own().YouDiedText->Color.a, 0.3f);
  // The moment the button shows (3.1 to 3.6 s) it still takes no click.
  At(3.4f);
  EXPECT_TRUE(Own().ReviveButton->GetGameObject().ActiveSelf());
  EXPECT_FALSE(Own().ReviveEnabled());
  On(Owner(), [&] { Own().ReviveButton->Press(); });
  EXPECT_FALSE(Own().c);
  EXPECT_NEAR(Own().background->Color.a, 0.5f, 0.01f);
  EXPECT_EQ(ads->interstitials, 0);
  At(4.0f);
  EXPECT_EQ(Label(), "Reviver (15)");
  EXPECT_EQ(ads->interstitials, 1) << "one interstitial as the countdown starts";
  At(10.0f);
  EXPECT_EQ(Label(), "Reviver (9)");
  At(18.4f);
  EXPECT_EQ(Label(), "Reviver (1)");
  EXPECT_FALSE(Own().ReviveEnabled());
  At(18.8f);
  EXPECT_TRUE(Own().ReviveEnabled());
  EXPECT_EQ(Label(), "Reviver ");
  EXPECT_EQ(State(Owner(), id), HumanStates::Dead);

  On(Owner(), [&] { Own().ReviveButton->Press(); });
  On(Owner(), [&] { Own().Revive(); });  // a second press while reviving does nothing
  ASSERT_TRUE(Own().c);
  StepSeconds(1.0f);
  EXPECT_EQ(State(Owner(), id), HumanStates::Dead);  // still going black
  StepSeconds(1.0f);
  for (auto& p : peers_) {
    EXPECT_EQ(State(*p, id), HumanStates::Default) << p->rt->Name();
    EXPECT_FLOAT_EQ(E(*p, id)->Health(), 1.0f) << p->rt->Name();
  }
  EXPECT_FLOAT_EQ(P(Owner())->Hunger(), 1.0f);
  EXPECT_FLOAT_EQ(P(Owner())->Thirst(), 1.0f);
  EXPECT_LT(eng::Vec3::Distance(T(Owner(), id).Position(), {-20, 0, 5}), 0.3f);
  EXPECT_TRUE(Own().Shown());
  StepSeconds(4.0f);
  EXPECT_FALSE(Own().Shown());
  EXPECT_TRUE(Hud()->ActiveSelf());
  EXPECT_FALSE(Own().c);
  for (auto& p : peers_) EXPECT_LT(eng::Vec3::Distance(T(*p, id).Position(), {-20, 0, 5}), 0.5f) << p->rt->Name();
}

// The respawn button: death on purpose, through the same screen, whatever protects the
// character (passive mode here); pressed again while dead it changes nothing.
TEST_F(DeathScreen, TheRespawnButtonDiesEvenWhenProtected) {
  On(Owner(), [&] { E(Owner(), id)->PassiveMode = true; });
  Settle();
  On(Owner(), [&] { Respawn::RespawnPlayer(); });
  ASSERT_TRUE(StepUntil([&] { return State(Owner(), id) == HumanStates::Dead; }));
  EXPECT_TRUE(Own().Shown());
  Settle();
  for (auto& p : peers_) EXPECT_FLOAT_EQ(E(*p, id)->Health(), 0.0f) << p->rt->Name();
  StepSeconds(2.0f);
  On(Owner(), [&] { Respawn::RespawnPlayer(); });
  StepSeconds(0.5f);
  EXPECT_EQ(State(Owner(), id), HumanStates::Dead);
  EXPECT_GT(Own().YouDiedText->Color.a, 0.9f) << "the screen went on, not from the start";
  StepSeconds(17.0f);
  ASSERT_TRUE(Own().ReviveEnabled());
  On(Owner(), [&] { Own().Revive(); });
  ASSERT_TRUE(StepUntil([&] { return !Own().Shown(); }, 600));
  EXPECT_EQ(State(Owner(), id), HumanStates::Default);
  EXPECT_FLOAT_EQ(E(Owner(), id)->Health(), 1.0f);
}

// Dead in a car seat: revival takes the character out of the seat first, then places it.
TEST_F(DeathScreen, DyingInACarLeavesTheSeatBeforeTheSpawnPoint) {
  const std::uint64_t car = SpawnVehicle("TestCar", {13, 0, 10});
  SeatJournal journal;
  journal.Watch(*SeatOf(Host(), car));
  Claim(car, 0, id);
  ASSERT_TRUE(StepUntil([&] { return State(Owner(), id) == HumanStates::EnteringVehicle; }));
  for (auto& p : peers_) On(*p, [&] { Anim(*p, id)->Play("Sitting", 0, 0); });
  ASSERT_TRUE(StepUntil([&] { return State(Owner(), id) == HumanStates::OnVehicle; }, 300));
  Die();
  StepSeconds(19.0f);
  ASSERT_TRUE(Own().ReviveEnabled());
  ASSERT_TRUE(T(Owner(), id).Parent());  // still in the car
  On(Owner(), [&] { Own().Revive(); });
  // Never at the spawn point while still in the car.
  int seatedFrames = 0;
  const bool placed = StepUntil([&] {
    const bool atSpawn = eng::Vec3::Distance(T(Owner(), id).Position(), {-20, 0, 5}) < 0.3f;
    const bool seated = T(Owner(), id).Parent() || E(Owner(), id)->TargetSeat();
    EXPECT_FALSE(atSpawn && seated);
    if (seated) ++seatedFrames;
    return atSpawn;
  });
  ASSERT_TRUE(placed);
  EXPECT_GT(seatedFrames, 60);  // the screen went black first, with the character still seated
  EXPECT_EQ(journal.entries.back(), "free");
}

}  // namespace
}  // namespace game::test
