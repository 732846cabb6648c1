// The tutorial on the host's own player: each mode's steps advance on what the player does
// (getting into a vehicle through the human states, thirst through the player's needs; the
// jobs and the drink through what their systems tell it), it waits in real time, and it runs
// once per device and mode.
#include <gtest/gtest.h>

#include "engine/core/Runtime.h"
#include "engine/ui/UiFactory.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/Tutorial/TutorialController.h"
#include "tests/game/support/RoomFixture.h"

namespace game::test {
namespace {

class TutorialRoom : public RoomTest {
 protected:
  // A room with the host's player and the HUD's tutorial, in `mode`, on a device that has
  // `stored` tutorials done already.
  void Start(GameMode mode, std::initializer_list<std::string_view> stored = {}) {
    mode_ = mode;
    frameSeconds_ = 0.05f;
    onPeerCreated = [stored](Peer& p) {
      for (std::string_view key : stored) p.Settings().SetInt(key, 1);
    };
    StartRoom(0);
    player_ = SpawnCharacter(eng::kServerClientId);
    Settle();
    BuildOnHost();
  }
  void BuildOnHost() {
    On(Host(), [&] {
      eng::GameObject& hud = eng::ui::CreateCanvas(*Host().rt, "HUD").GetGameObject();
      tutorial_ = &BuildTutorial(*Host().rt, hud);
    });
  }
  void Sit(bool seated) {
    On(Host(), [&] {
      Host().Find<TestHumanMachine>(player_)->TransitionToState(seated ? HumanStates::OnVehicle : HumanStates::Default);
    });
  }
  void Thirst(float v) {
    On(Host(), [&] { Host().Find<Player>(player_)->SetThirst(v); });
  }
  int Showing() const { return tutorial_->Showing(); }
  bool Stored(std::string_view key) { return Host().Settings().GetInt(key, 0) == 1; }

  std::uint64_t player_ = 0;
  TutorialController* tutorial_ = nullptr;
  bool available_ = false, active_ = false, drink_ = false;
};

TEST_F(TutorialRoom, FreeModeAsksForAVehicleThenCheersAndIsStored) {
  Start(GameMode::FreeMode);
  StepSeconds(0.2f);
  EXPECT_EQ(Showing(), 101);
  StepSeconds(5);
  EXPECT_EQ(Showing(), 101) << "until the player sits in a vehicle";
  Sit(true);
  Step(2);
  EXPECT_EQ(Showing(), 102);
  StepSeconds(4.5f);
  EXPECT_EQ(Showing(), 102);
  EXPECT_FALSE(Stored(kTutorialFreemodeSetting));
  StepSeconds(1);
  EXPECT_EQ(Showing(), 0);
  EXPECT_TRUE(Stored(kTutorialFreemodeSetting));
  EXPECT_FALSE(tutorial_->Running());
}

TEST_F(TutorialRoom, ASeatedPlayerPassesTheFirstStepAtOnce) {
  Start(GameMode::FreeMode);
  On(Host(), [&] { Host().rt->Destroy(&tutorial_->GetGameObject()); });
  Sit(true);
  Settle();
  BuildOnHost();
  Step(3);
  EXPECT_EQ(Showing(), 102);
}

TEST_F(TutorialRoom, RoleplayFollowsTheJobsAndThirstAndWaitsForThirst) {
  Start(GameMode::RoleplayMode);
  tutorial_->progress.jobAvailable = [this] { return available_; };
  tutorial_->progress.jobActive = [this] { return active_; };
  tutorial_->progress.hasDrink = [this] { return drink_; };
  Thirst(1);
  StepSeconds(2.8f);
  EXPECT_EQ(Showing(), 0) << "three seconds after the player appears";
  StepSeconds(0.4f);
  EXPECT_EQ(Showing(), 1);
  Sit(true);
  StepSeconds(0.5f);
  EXPECT_EQ(Showing(), 0);
  StepSeconds(0.6f);
  EXPECT_EQ(Showing(), 2);
  StepSeconds(3);
  EXPECT_EQ(Showing(), 2) << "until an app is available for jobs";
  available_ = true;
  StepSeconds(1.2f);
  EXPECT_EQ(Showing(), 3);
  active_ = true;
  StepSeconds(1.2f);
  EXPECT_EQ(Showing(), 4);
  StepSeconds(11);
  EXPECT_EQ(Showing(), 5);
  StepSeconds(11);
  EXPECT_EQ(Showing(), 6);
  StepSeconds(10.2f);
  EXPECT_EQ(Showing(), 0);
  // Never thirsty: it looks again every 100 s and shows nothing more.
  StepSeconds(250);
  EXPECT_EQ(Showing(), 0);
  EXPECT_TRUE(tutorial_->Running());
  Thirst(0.3f);
  StepSeconds(60);
  EXPECT_EQ(Showing(), 7) << "at the next look";
  drink_ = true;
  StepSeconds(1.2f);
  EXPECT_EQ(Showing(), 8);
  EXPECT_FALSE(Stored(kTutorialRPSetting));
  Thirst(0.8f);
  Step(2);
  EXPECT_EQ(Showing(), 0);
  EXPECT_TRUE(Stored(kTutorialRPSetting));
  EXPECT_FALSE(Stored(kTutorialFreemodeSetting));
}

TEST_F(TutorialRoom, ADoneTutorialStaysDoneAndTheOtherModesDoesNotStartInItsPlace) {
  Start(GameMode::RoleplayMode, {kTutorialRPSetting});
  StepSeconds(5);
  EXPECT_FALSE(tutorial_->Running());
  EXPECT_EQ(Showing(), 0);
}

TEST_F(TutorialRoom, OneLeftHalfWayStartsAgainFromTheBeginning) {
  Start(GameMode::RoleplayMode);
  StepSeconds(3.5f);
  Sit(true);
  StepSeconds(2);
  ASSERT_EQ(Showing(), 2);
  On(Host(), [&] { Host().rt->Destroy(&tutorial_->GetGameObject()); });
  Sit(false);
  Settle();
  BuildOnHost();
  StepSeconds(3.5f);
  EXPECT_EQ(Showing(), 1);
  EXPECT_FALSE(Stored(kTutorialRPSetting));
}

}  // namespace
}  // namespace game::test
