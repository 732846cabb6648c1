// The taxi and delivery jobs on the player's own device: offers that come and go by the
// clock, fares and pays by distance, the texts of the offers, one job on duty at a time, a
// delivery tour from pick-up to payment, and the points of the city the jobs use.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/content/Content.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/device/Device.h"
#include "game/Enviroment/City/CityGenerator.h"
#include "game/Enviroment/City/CitySettings.h"
#include "game/MoneySystem/MoneyController.h"
#include "game/Online/ServerInstanceManager.h"
#include "game/PhoneSystem/NuberApp/NuberApp.h"
#include "game/PhoneSystem/Phone.h"
#include "game/Roleplaying/Jobs/IEatDelivery/DeliveryPoint.h"
#include "game/Roleplaying/Jobs/IEatDelivery/IEatDeliverySystem.h"
#include "game/Roleplaying/Jobs/JobPoints.h"
#include "game/Roleplaying/Jobs/JobSettings.h"
#include "game/Roleplaying/Jobs/JobsWorld.h"
#include "game/Roleplaying/Jobs/NuberSystem.h"

namespace game {
namespace {

// One device with the jobs of a world without a city (a ring of points), its phone and money.
struct JobsDevice {
  eng::Runtime rt;
  // Declared after the runtime it refers to, so it is destroyed first.
  eng::Runtime::Scope scope{rt};
  // Stands before the world because the constructor builds the world from it.
  JobSettings settings = LoadJobSettings(eng::Content());
  JobsWorld world;
  Phone* phone = nullptr;
  explicit JobsDevice(const eng::Culture* culture = nullptr) {
    auto& device = rt.AddSubsystem<eng::Device>(eng::Device::Options{{}, true});
    // Set before the phone and the jobs are built; without a culture the device keeps its own.
    if (culture) device.App().SetCulture(*culture);
    rt.Build("Room", [](eng::GameObject& go) {
      go.AddComponent<ServerInstanceManager>().config.GameMode = GameMode::RoleplayMode;
    });
    rt.Build("Phone", [&](eng::GameObject& go) { phone = &go.AddComponent<Phone>(); });
    rt.Build("Money", [](eng::GameObject& go) { go.AddComponent<MoneyController>(); });
    RegisterNuberSystemTemplate(rt);
    // Two passenger names go in, which is why an offer's npc must be 0 or 1.
    world = BuildJobsWorld(rt, nullptr, settings, {"Dona Zuleica", "Seu Osvaldino"});
  }
  NuberSystem& Taxi() { return *world.taxi; }
  IEatDeliverySystem& Food() { return *world.delivery; }
  // Time moves in slices of 0.1 s, so the waits below keep about that much margin around each
  // limit.
  void Seconds(float s) { rt.StepSeconds(s, 0.1f); }
};

TEST(TaxiOffers, ComeAfterSixToElevenSecondsAndGoAfterFifteenToThirtyFour) {
  JobsDevice d;
  NuberSystem& taxi = d.Taxi();
  // Later rounds also show that offers start again after going off duty.
  for (int round = 0; round < 3; ++round) {
    taxi.SetAvailable(true);
    d.Seconds(5.9f);
    EXPECT_FALSE(taxi.availableJob) << "no offer before 6 s";
    // 5.9 + 5.2 = 11.1 s on duty, one slice past the latest arrival.
    d.Seconds(5.2f);
    ASSERT_TRUE(taxi.availableJob) << "an offer by 11 s";
    // Kept as a copy, since the offer on show may be withdrawn or replaced while the clock runs.
    const TaxiJob offer = *taxi.availableJob;
    EXPECT_NE(offer.StartPoint.Get(), offer.EndPoint.Get());
    EXPECT_FLOAT_EQ(offer.Distance, eng::Vec3::Distance(offer.StartPoint->Position(), offer.EndPoint->Position()));
    EXPECT_FLOAT_EQ(offer.Value, offer.Distance * 0.87f);
    EXPECT_TRUE(offer.npc == 0 || offer.npc == 1);
    d.Seconds(14.0f);
    EXPECT_TRUE(taxi.availableJob && *taxi.availableJob == offer) << "still shown before 15 s";
    // 14 + 21 = 35 s since the offer was first seen, more than the longest 34 s.
    d.Seconds(21.0f);
    // Another offer may already have taken its place, so only a match with the copy counts as
    // still shown.
    EXPECT_FALSE(taxi.availableJob && *taxi.availableJob == offer) << "withdrawn by 34 s even when ignored";
    EXPECT_TRUE(taxi.available()) << "and duty goes on";
    // Off duty withdraws at once.
    taxi.SetAvailable(false);
    EXPECT_FALSE(taxi.availableJob);
    // Well beyond the 11 s an offer can take, so a timer left running would show up here.
    d.Seconds(40);
    EXPECT_FALSE(taxi.availableJob);
  }
}

TEST(TaxiOffers, TheOfferPanelsTexts) {
  JobsDevice d;
  NuberApp app;
  EXPECT_EQ(NuberApp::MoneyText(1000 * 0.87f), "R$ 870,00") << "1000 m at the default rate";
  EXPECT_EQ(app.RideDistanceText(1000), "Corrida de ( 1,0 Km )");
  // Below 1000 m the text gives whole metres, so 999.4 reads 999; from 1000 m it gives kilometres
  // with one decimal.
  EXPECT_EQ(app.RideDistanceText(999.4f), "Corrida de ( 999 M )");
  EXPECT_EQ(app.PassengerDistanceText(350.2f), "Passageiro a ( 350m )");
  // 1540 m is 1.54 km, shown as 1,5.
  EXPECT_EQ(app.PassengerDistanceText(1540), "Passageiro a ( 1,5km )");
  // The same app object is used again, so the separator has to be read at each call and not kept
  // from before. This device is destroyed before the first, which keeps their scopes nested.
  JobsDevice us(&eng::Culture::EnUS());
  EXPECT_EQ(app.RideDistanceText(1000), "Corrida de ( 1.0 Km )") << "the device's decimal separator";
}

TEST(JobDuty, OnlyOneJobOnDutyAtATime) {
  JobsDevice d;
  d.Taxi().SetAvailable(true);
  d.Food().SetAvailable(true);
  EXPECT_TRUE(d.Food().available());
  EXPECT_FALSE(d.Taxi().available()) << "going on duty in one app takes the other off";
  // The other direction: whichever job goes on duty last wins.
  d.Taxi().SetAvailable(true);
  EXPECT_FALSE(d.Food().available());
  EXPECT_TRUE(d.Taxi().available());
}

TEST(DeliveryTour, PaysTheDistancesFromThePickUpToEachDoor) {
  JobsDevice d;
  IEatDeliverySystem& food = d.Food();
  DeliveryJob job;
  // An index into the pick-up points, while the numbers on the next line index the doors, so the
  // two zeros are different places.
  job.GetDeliveryPoint = 0;
  job.DeliveryPoints = {0, 2, 5};
  const eng::Vec3 p = food.GetDeliveryJobPoints[0]->Position();
  float expected = 0;
  // Each door is measured from the pick-up and not from the door before, so the order of the doors
  // doesn't change the pay: doors 10, 20 and 30 m away pay 60.
  for (int id : job.DeliveryPoints) expected += eng::Vec3::Distance(p, food.DeliverPoints[static_cast<std::size_t>(id)]->Position());
  EXPECT_FLOAT_EQ(food.ValueOf(job), expected);  // at 1 per metre
  // Draws vary, so many are checked against the limits of 3 to 6 doors.
  for (int i = 0; i < 50; ++i) {
    const auto drawn = food.DrawJob();
    ASSERT_TRUE(drawn);
    EXPECT_GE(drawn->DeliveryPoints.size(), 3u);
    EXPECT_LE(drawn->DeliveryPoints.size(), 6u);
    // The counter starts at the number of doors and goes down with each delivery.
    EXPECT_EQ(drawn->deliveriesLeft, static_cast<int>(drawn->DeliveryPoints.size()));
    EXPECT_FLOAT_EQ(drawn->Value, food.ValueOf(*drawn));
  }
}

TEST(DeliveryTour, FromThePickUpDoorByDoorToThePay) {
  JobsDevice d;
  IEatDeliverySystem& food = d.Food();
  food.SetAvailable(true);
  // One slice past the latest 5 s.
  d.Seconds(5.1f);
  ASSERT_TRUE(food.availableJob) << "an offer within 2 to 5 s";
  ASSERT_TRUE(food.AcceptJob());
  EXPECT_FALSE(food.available()) << "accepting ends duty";
  // A copy, because activeJob is empty after the last door while the doors and the value are still
  // needed below.
  const DeliveryJob job = *food.activeJob;
  auto pickup = [&](int i) { return food.GetDeliveryJobPoints[static_cast<std::size_t>(i)]->GetGameObject().GetComponent<GetDeliveryPoint>(); };
  auto door = [&](int i) { return food.DeliverPoints[static_cast<std::size_t>(i)]->GetGameObject().GetComponent<DeliveryPoint>(); };
  EXPECT_TRUE(pickup(job.GetDeliveryPoint)->Shown());
  for (int id : job.DeliveryPoints) EXPECT_FALSE(door(id)->Shown()) << "the doors wait for the food";
  // Delivering before the pick-up must leave the count alone.
  food.Deliver(*job.DeliveryPoints.begin());
  EXPECT_EQ(food.activeJob->deliveriesLeft, static_cast<int>(job.DeliveryPoints.size())) << "not before the pick-up";

  food.ReachPickup(job.GetDeliveryPoint);
  EXPECT_FALSE(pickup(job.GetDeliveryPoint)->Shown());
  for (int id : job.DeliveryPoints) EXPECT_TRUE(door(id)->Shown());
  int left = static_cast<int>(job.DeliveryPoints.size());
  for (int id : job.DeliveryPoints) {
    food.Deliver(id);
    // With three doors the count must read 2 after both calls, not 1. At the last door this second
    // call finds no active job left and must do nothing.
    food.Deliver(id);  // a door counts once
    EXPECT_FALSE(door(id)->Shown());
    // After the last door there is no active job to read, so the count is compared only while
    // doors remain.
    if (--left > 0) {
      EXPECT_EQ(food.activeJob->deliveriesLeft, left);
    }
  }
  EXPECT_FALSE(food.activeJob);
  ASSERT_TRUE(food.jobFinished);
  // The finished job holds the pay until it is collected; collecting clears it, so the second call
  // finds nothing and returns false.
  EXPECT_TRUE(food.RecieveCash(false));
  EXPECT_FALSE(food.jobFinished);
  EXPECT_FALSE(food.RecieveCash(false)) << "paid once";
  // The starting balance of 1512 plus the job's value once.
  EXPECT_FLOAT_EQ(MoneyController::Money(), 1512.0f + job.Value);
  EXPECT_EQ(d.phone->Notifications().back().text, MoneyController::ReceivedText({"Delivery App", job.Value}));
}

TEST(DeliveryTour, CancelledHidesEverythingAndPaysNothing) {
  JobsDevice d;
  IEatDeliverySystem& food = d.Food();
  // The offer is put in by hand, so the test needs neither duty nor waiting.
  food.availableJob = food.DrawJob();
  ASSERT_TRUE(food.AcceptJob());
  // The pick-up is reached first so that the doors are showing and cancelling has something to
  // hide.
  food.ReachPickup(food.activeJob->GetDeliveryPoint);
  food.CancelJob();
  // Goes through all the points and not just this job's, so a stray marker elsewhere would be
  // found too.
  for (const auto& t : food.DeliverPoints) EXPECT_FALSE(t->GetGameObject().GetComponent<DeliveryPoint>()->Shown());
  for (const auto& t : food.GetDeliveryJobPoints) EXPECT_FALSE(t->GetGameObject().GetComponent<GetDeliveryPoint>()->Shown());
  EXPECT_FALSE(food.RecieveCash(false));
  EXPECT_FLOAT_EQ(MoneyController::Money(), 1512.0f);
}

TEST(CityJobPoints, StandOnTheSidewalks) {
  const CityLayout city = GenerateCity(LoadCitySettings(eng::Content()));
  const JobPoints points = JobPointsOf(city, LoadJobSettings(eng::Content()));
  // A point counts when it lies in a sidewalk or a driveway, with 0.01 of tolerance for points
  // right on an edge.
  auto onSidewalk = [&](eng::Vec3 p) {
    for (const CitySidewalk& w : city.Sidewalks)
      if (w.Area.Contains(p, 0.01f)) return true;
    for (const CityDriveway& w : city.Driveways)
      if (w.Area.Contains(p, 0.01f)) return true;
    return false;
  };
  // A ride needs two different points, its start and its end.
  EXPECT_GE(points.taxi.size(), 2u);
  // Six, because a tour can have up to six doors.
  EXPECT_GE(points.deliveries.size(), 6u);
  EXPECT_EQ(points.pickups.size(), 5u);
  for (const auto* list : {&points.taxi, &points.deliveries, &points.pickups})
    for (const JobPoint& p : *list) EXPECT_TRUE(onSidewalk(p.position)) << p.name << " " << p.position.x << ", " << p.position.z;
  // Two doors on the same spot would merge in the set and make it smaller than the list. Height is
  // left out, so doors one above the other count as the same.
  std::set<std::pair<float, float>> distinct;
  for (const JobPoint& p : points.deliveries) distinct.insert({p.position.x, p.position.z});
  EXPECT_EQ(distinct.size(), points.deliveries.size());
}

}  // namespace
}  // namespace game
