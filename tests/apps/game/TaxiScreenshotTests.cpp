// A taxi ride in the desktop client under a virtual display, in the offline room: the player
// calls up a car, walks to its door (F), climbs in at the wheel, takes a ride on the phone's
// Nuber app, the passenger gets into the passenger's seat of that car, rides to the
// destination, gets out and walks off, and the player collects the fare with "Receber". The
// drives between the stops are the only thing not played: the car is put beside each stop
// (hundreds of metres of scripted steering would prove nothing about the ride).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>
#include <filesystem>
#include <fstream>
#include <string>

#include "FreePort.h"
#include "XvfbServer.h"
#include "apps/game/ClientApp.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkObject.h"
#include "engine/physics/Layers.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/MoneySystem/MoneyController.h"
#include "game/PhoneSystem/Phone.h"
#include "game/Roleplaying/Jobs/NPCPassager.h"
#include "game/Roleplaying/Jobs/NuberSystem.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStates.h"
#include "game/Vehicles/Vehicle/Car/Car.h"
#include "game/Vehicles/Vehicle/Seats/Seat.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;

game::EntityController* Me() {
  game::Player* p = game::Player::Owner();
  return p ? p->EntityController() : nullptr;
}

game::HumanStates StateOf(const game::EntityController& e) {
  const game::HumanStateMachineBase* sm = e.HumanStateMachine();
  return sm ? sm->CurrentState() : game::HumanStates::AmountOfStates;
}

// Puts the car, stopped and upright, 4 m beside `stop` (as if driven there and parked): held
// still (kinematic) for a few frames so that the jump is no motion, then simulated again.
void ParkBeside(game::Car& car, const eng::Transform& stop, int& holdFrames) {
  // In the street beside the kerb stop, along the kerb: of the two sides of the stop, the
  // lower ground is the street's.
  eng::PhysicsWorld* physics = eng::PhysicsWorld::Of(car.GetRuntime());
  ASSERT_NE(physics, nullptr);
  physics->SyncTransforms();
  const eng::LayerMask ground = eng::Layers::kAll & ~eng::Layers::Bit(eng::Layers::kVehicle) &
                                ~eng::Layers::Bit(eng::Layers::kHuman) & ~eng::Layers::Bit(eng::Layers::kHitbox);
  const eng::Vec3 across = eng::Vec3(stop.Forward().x, 0, stop.Forward().z).Normalized();
  bool found = false;
  eng::Vec3 at;
  for (float side : {3.0f, -3.0f}) {
    const eng::Vec3 probe = stop.Position() + across * side;
    eng::RaycastHit hit;
    if (!physics->Raycast(probe + eng::Vec3::Up() * 3.0f, eng::Vec3::Down(), hit, 10.0f, ground,
                          eng::QueryTriggerInteraction::Ignore))
      continue;
    if (!found || hit.Point.y < at.y) at = {probe.x, hit.Point.y, probe.z};
    found = true;
  }
  ASSERT_TRUE(found) << "ground beside the stop";
  at.y += 0.6f;
  const float yaw = stop.Rotation().EulerAngles().y + 90.0f;
  if (eng::Rigidbody* b = car.body.Get()) {
    b->SetVelocity({});
    b->SetAngularVelocity({});
    b->SetIsKinematic(true);
  }
  car.GetTransform().SetPositionAndRotation(at, eng::Quat::Euler(0, yaw, 0));
  holdFrames = 10;
}

void Release(game::Car& car, int& holdFrames) {
  if (holdFrames <= 0 || --holdFrames > 0) return;
  if (eng::Rigidbody* b = car.body.Get()) {
    b->SetIsKinematic(false);
    b->SetVelocity({});
  }
}

class TaxiScreenshot : public ::testing::Test {
 protected:
  void SetUp() override {
    if (frontend::testing::XvfbServer::FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed";
    std::string error;
    ASSERT_TRUE(xvfb.Start(kWidth, kHeight, &error)) << error;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    data = std::filesystem::temp_directory_path() / ("taxi-shot-" + std::to_string(::getpid()));
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
  }
  void TearDown() override { std::filesystem::remove_all(data); }

  frontend::testing::XvfbServer xvfb;
  std::filesystem::path data;
};

TEST_F(TaxiScreenshot, ARideFromThePhoneToThePayInTheClient) {
  const std::filesystem::path here = std::filesystem::current_path();
  const std::string riding = (here / "taxi_riding.png").string(), paid = (here / "taxi_paid.png").string();
  const std::filesystem::path script = data / "taxi.txt";
  std::ofstream(script) << "waitplayer\nwait 1\nhold V 0.1\nwait 2\nhold F 0.1\nwait 5\n"
                           "click Celular\nwait 1\nclick Desbloquear\nwait 0.3\nclick AppNuber\nwait 0.5\n"
                           "wait 10\nscreenshot "
                        << riding << "\nclick Receber\nwait 0.5\nscreenshot " << paid << "\nquit\n";

  gameapp::GameOptions o;
  o.room = gameapp::RoomChoice::Offline;
  o.consent = "decline";
  o.scriptFile = script.string();
  o.stepSeconds = 1.0 / 30;
  o.width = kWidth;
  o.height = kHeight;
  o.dataFolder = data.string();
  o.navMesh = false;
  o.pedestrians = 0;
  o.port = shot::FreeUdpPort();

  // What the ride went through, in order, as the hooks saw it.
  enum class Stage { Walking, AtTheWheel, Accepted, PickedUp, Dropped, Done } stage = Stage::Walking;
  game::TaxiJob job;
  std::uint64_t passenger = 0;
  float moneyBefore = 0;
  int hold = 0;
  bool passengerInTheCarSeat = false, passengerOut = false, shotRiding = false, shotPaid = false;
  gameapp::GameHooks hooks;
  hooks.AfterFrame = [&](eng::Runtime& rt) {
    eng::Runtime::Scope scope(rt);
    game::EntityController* me = Me();
    game::Seat* mySeat = me ? me->TargetSeat() : nullptr;
    game::Car* car = mySeat ? dynamic_cast<game::Car*>(mySeat->GetVehicle()) : nullptr;
    game::NuberSystem* taxi = rt.FindObjectOfType<game::NuberSystem>(true);
    if (!taxi) return;
    if (car) Release(*car, hold);
    switch (stage) {
      case Stage::Walking:
        // At the wheel of the car it called up: the next offer is this ride.
        if (car && mySeat->WillGrantOwnership() && StateOf(*me) == game::HumanStates::OnVehicle &&
            taxi->Points.size() >= 2) {
          // The stop nearest the player for the pick-up, the next nearest for the drop.
          std::vector<eng::Ref<eng::Transform>> stops = taxi->Points;
          const eng::Vec3 here = car->GetTransform().Position();
          std::sort(stops.begin(), stops.end(), [&](const auto& a, const auto& b) {
            return eng::Vec3::Distance(a->Position(), here) < eng::Vec3::Distance(b->Position(), here);
          });
          job.npc = 0;
          job.StartPoint = stops[0];
          job.EndPoint = stops[1];
          job.Distance = eng::Vec3::Distance(job.StartPoint->Position(), job.EndPoint->Position());
          job.Value = job.Distance * taxi->moneyPerMeter;
          moneyBefore = game::MoneyController::Money();
          taxi->availableJob = job;
          EXPECT_TRUE(taxi->AcceptJob());
          stage = Stage::Accepted;
        }
        break;
      case Stage::Accepted:
        if (eng::GameObject* npc = taxi->localNpc.Get(); npc && car) {
          passenger = npc->GetComponent<eng::NetworkObject>()->NetworkObjectId();
          ParkBeside(*car, *job.StartPoint, hold);
          stage = Stage::PickedUp;
        }
        break;
      case Stage::PickedUp: {
        eng::GameObject* npc = taxi->localNpc.Get();
        auto* e = npc ? npc->GetComponent<game::EntityController>() : nullptr;
        // Seated, and pictured there: off to the destination.
        if (e && car && StateOf(*e) == game::HumanStates::OnVehicle && e->TargetSeat() && shotRiding) {
          passengerInTheCarSeat = e->TargetSeat()->GetVehicle() == car && !e->TargetSeat()->WillGrantOwnership();
          ParkBeside(*car, *job.EndPoint, hold);
          stage = Stage::Dropped;
        }
        break;
      }
      case Stage::Dropped: {
        eng::GameObject* npc = taxi->localNpc.Get();
        auto* e = npc ? npc->GetComponent<game::EntityController>() : nullptr;
        if (e && !e->TargetSeat() && StateOf(*e) == game::HumanStates::Default) passengerOut = true;
        if (taxi->jobFinished && !taxi->activeJob) stage = Stage::Done;
        break;
      }
      default:
        break;
    }
  };
  hooks.AfterScreenshot = [&](eng::Runtime& rt, const std::string& path) {
    eng::Runtime::Scope scope(rt);
    std::printf("screenshot: %s\n", path.c_str());
    if (path == riding) {
      shotRiding = true;
      game::NuberSystem* taxi = rt.FindObjectOfType<game::NuberSystem>(true);
      ASSERT_NE(taxi, nullptr);
      eng::GameObject* npc = taxi->localNpc.Get();
      ASSERT_NE(npc, nullptr) << "the passenger was spawned";
      auto* e = npc->GetComponent<game::EntityController>();
      game::EntityController* me = Me();
      ASSERT_NE(me, nullptr);
      ASSERT_NE(me->TargetSeat(), nullptr) << "the player at the wheel";
      ASSERT_NE(e->TargetSeat(), nullptr) << "the passenger got in";
      EXPECT_EQ(e->TargetSeat()->GetVehicle(), me->TargetSeat()->GetVehicle()) << "into the player's car";
      EXPECT_FALSE(e->TargetSeat()->WillGrantOwnership()) << "a passenger's seat";
      ASSERT_NE(npc->GetTransform().Parent(), nullptr) << "carried by the car";
      EXPECT_EQ(&npc->GetTransform().Parent()->GetGameObject(), &me->TargetSeat()->GetVehicle()->GetGameObject());
    }
    if (path == paid) {
      shotPaid = true;
      game::NuberSystem* taxi = rt.FindObjectOfType<game::NuberSystem>(true);
      ASSERT_NE(taxi, nullptr);
      EXPECT_FALSE(taxi->jobFinished) << "paid";
      // The fare on the balance (free mode's balance is unlimited and stays so).
      if (std::isinf(moneyBefore))
        EXPECT_TRUE(std::isinf(game::MoneyController::Money()));
      else
        EXPECT_NEAR(game::MoneyController::Money(), moneyBefore + job.Value, 0.01f);
      game::Phone* phone = rt.FindObjectOfType<game::Phone>(true);
      ASSERT_NE(phone, nullptr);
      ASSERT_FALSE(phone->Notifications().empty());
      EXPECT_EQ(phone->Notifications().back().text, game::MoneyController::ReceivedText({"Nuber", job.Value}));
      EXPECT_TRUE(passengerInTheCarSeat);
      EXPECT_TRUE(passengerOut) << "it got out at the destination";
      EXPECT_EQ(stage, Stage::Done);
    }
  };
  EXPECT_EQ(gameapp::RunGame(o, hooks), 0);
  EXPECT_TRUE(shotRiding);
  EXPECT_TRUE(shotPaid);
  (void)passenger;
}

}  // namespace
