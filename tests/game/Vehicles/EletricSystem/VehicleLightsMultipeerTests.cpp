// A car's lamps across peers: what the driver switches (headlights, blinkers, hazard
// lights, brake and reverse) lights the same lamps on every peer; blinkers start dark and
// blink at 0.5 s; cutting the electrics puts out the lamps and ends a turn blinker.
#include <gtest/gtest.h>

#include "engine/core/Transform.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "game/Vehicles/EletricSystem/Lights/CarLightSystem.h"
#include "game/Vehicles/EletricSystem/Lights/VehicleLights.h"
#include "game/Vehicles/EletricSystem/VehicleEletricSystem.h"
#include "game/Vehicles/Vehicle/Car/Car.h"
#include "game/Vehicles/Vehicle/Car/CarDrivingControls.h"
#include "game/Vehicles/Vehicle/Car/CarMeshes.h"
#include "tests/game/support/VehicleRoom.h"

namespace game::test {
namespace {

bool Lit(const eng::Material* m) { return m && m->IsKeywordEnabled(eng::kEmissionKeyword); }

class VehicleLightsTest : public VehicleRoom {
 protected:
  struct Lamps {
    Headlights* head = nullptr;
    BrakeLights* brake = nullptr;
    ReverseLights* reverse = nullptr;
    CarLightSystem* blinkers = nullptr;
    bool Left() const { return Lit(blinkers->ms->GetMaterial(kLeftIndicatorSlot)); }
    bool Right() const { return Lit(blinkers->ms->GetMaterial(kRightIndicatorSlot)); }
    bool Beams() const {
      for (const auto& l : head->lights)
        if (!l->ActiveSelf()) return false;
      return !head->lights.empty();
    }
  };
  Lamps On(Peer& p, std::uint64_t id) {
    Lamps l{p.Find<Headlights>(id), p.Find<BrakeLights>(id), p.Find<ReverseLights>(id), p.Find<CarLightSystem>(id)};
    EXPECT_TRUE(l.head && l.brake && l.reverse && l.blinkers);
    return l;
  }
  VehicleEletricSystem& Electrics(Peer& p, std::uint64_t id) { return *CarOn(p, id)->vehicleEletricSystem; }
  void Owner(const std::function<void(VehicleEletricSystem&)>& fn, std::uint64_t id) {
    RoomTest::On(Client(1), [&] { fn(Electrics(Client(1), id)); });
  }
};

TEST_F(VehicleLightsTest, HeadlightsBrakeAndReverseLightUpOnEveryPeer) {
  StartRoom(2);
  const std::uint64_t id = SpawnCar("Jequitiba", Client(1).Id(), {0, 0, -200});
  CarDrivingControls& d = DriverOn(Client(1), id);
  Settle();
  // Headlights asked for while the electrics are off light nothing.
  Owner([](VehicleEletricSystem& e) { e.NV_On = false; }, id);
  Owner([](VehicleEletricSystem& e) { e.ToggleHeadlights(); }, id);
  Settle();
  for (Peer* p : {&Host(), &Client(2)}) {
    Lamps l = On(*p, id);
    EXPECT_FALSE(Lit(l.head->sharedMaterial.get()));
    EXPECT_FALSE(l.Beams());
  }
  // The electrics come on: the headlights light, the tail lamps glow at a fifth.
  Owner([](VehicleEletricSystem& e) { e.NV_On = true; }, id);
  Settle();
  for (Peer* p : {&Host(), &Client(1), &Client(2)}) {
    SCOPED_TRACE(p->rt->Name());
    Lamps l = On(*p, id);
    EXPECT_TRUE(Lit(l.head->sharedMaterial.get()));
    EXPECT_TRUE(l.Beams());
    EXPECT_NEAR(l.brake->sharedMaterial->GetColor(eng::kEmissionColorProperty).r, l.brake->emissionColor.r * 0.2f, 1e-4f);
    EXPECT_NEAR(l.brake->lights[0]->Intensity(), 1.0f, 1e-4f);
    // Each car has its own lamp material: the model's shared one is untouched.
    EXPECT_NE(l.head->sharedMaterial, CarOn(*p, id)->GetComponentInChildren<eng::MeshRenderer>()->SharedMaterials()[0]);
  }
  // Braking: full; released: back to a fifth.
  d.brakePedal = 1;
  Settle();
  EXPECT_NEAR(On(Client(2), id).brake->lights[0]->Intensity(), 5.0f, 1e-4f);
  d.brakePedal = 0;
  Settle();
  EXPECT_NEAR(On(Client(2), id).brake->lights[0]->Intensity(), 1.0f, 1e-4f);
  // Reverse: the last gear lights the reverse lamps everywhere.
  Car* mine = CarOn(Client(1), id);
  mine->engine->currentGear = mine->engine->ReverseGear();
  Step(2);
  mine->engine->currentGear = mine->engine->ReverseGear();
  ASSERT_TRUE(StepUntil([&] { return Electrics(Host(), id).NV_LightModes.Value().Reversing; }, 30));
  EXPECT_TRUE(Lit(On(Host(), id).reverse->sharedMaterial.get()));
  // Power off: everything dark, whatever the modes say.
  Owner([](VehicleEletricSystem& e) { e.NV_On = false; }, id);
  Settle();
  for (Peer* p : {&Host(), &Client(2)}) {
    Lamps l = On(*p, id);
    EXPECT_FALSE(Lit(l.head->sharedMaterial.get()));
    EXPECT_FALSE(l.Beams());
    EXPECT_EQ(l.brake->lights[0]->Intensity(), 0);
  }
}

TEST_F(VehicleLightsTest, BlinkersStartDarkBlinkHalfASecondAndEndWithThePower) {
  StartRoom(2);
  const std::uint64_t id = SpawnCar("Jequitiba", Client(1).Id(), {0, 0, -200});
  DriverOn(Client(1), id);
  Settle();
  Owner([](VehicleEletricSystem& e) { e.ToggleLeftBlinker(); }, id);
  // Timed from when the watching peer hears of it.
  ASSERT_TRUE(StepUntil([&] { return Electrics(Client(2), id).NV_BlinkerModes.Value().leftTurn; }));
  Lamps seen = On(Client(2), id);
  EXPECT_FALSE(seen.Left());  // dark first
  StepSeconds(0.25f);
  EXPECT_FALSE(seen.Left());
  StepSeconds(0.5f);
  EXPECT_TRUE(seen.Left());
  EXPECT_FALSE(seen.Right());
  StepSeconds(0.5f);
  EXPECT_FALSE(seen.Left());
  // The right blinker pressed: the left stops, the right starts dark.
  Owner([](VehicleEletricSystem& e) { e.ToggleRightBlinker(); }, id);
  ASSERT_TRUE(StepUntil([&] { return Electrics(Client(2), id).NV_BlinkerModes.Value().rightTurn; }));
  EXPECT_FALSE(seen.Left());
  EXPECT_FALSE(seen.Right());
  StepSeconds(0.25f);
  EXPECT_FALSE(seen.Right());
  StepSeconds(0.5f);
  EXPECT_TRUE(seen.Right());
  EXPECT_FALSE(seen.Left());
  // Hazard lights: both together; the left blinker then replaces them.
  Owner([](VehicleEletricSystem& e) { e.ToggleWarning(); }, id);
  ASSERT_TRUE(StepUntil([&] { return Electrics(Client(2), id).NV_BlinkerModes.Value().warningLight; }));
  StepSeconds(0.75f);
  EXPECT_TRUE(seen.Left() && seen.Right());
  Owner([](VehicleEletricSystem& e) { e.ToggleLeftBlinker(); }, id);
  Settle();
  EXPECT_EQ(Electrics(Host(), id).NV_BlinkerModes.Value(), (BlinkerMode{true, false, false}));
  // The engine goes off: within half a second the blinker ends and its flag is cleared.
  Owner([](VehicleEletricSystem& e) { e.NV_On = false; }, id);
  StepSeconds(0.6f);
  Settle();
  EXPECT_EQ(Electrics(Client(1), id).NV_BlinkerModes.Value(), BlinkerMode{});
  EXPECT_EQ(Electrics(Client(2), id).NV_BlinkerModes.Value(), BlinkerMode{});
  StepSeconds(1);
  EXPECT_FALSE(seen.Left());
  // The hazard lights blink with the electrics off.
  Owner([](VehicleEletricSystem& e) { e.ToggleWarning(); }, id);
  ASSERT_TRUE(StepUntil([&] { return Electrics(Client(2), id).NV_BlinkerModes.Value().warningLight; }));
  StepSeconds(0.75f);
  EXPECT_TRUE(seen.Left() && seen.Right());
  // Pressing it twice turns it off.
  Owner([](VehicleEletricSystem& e) { e.ToggleWarning(); }, id);
  Settle();
  StepSeconds(1);
  EXPECT_FALSE(seen.Left() || seen.Right());
}

}  // namespace
}  // namespace game::test
