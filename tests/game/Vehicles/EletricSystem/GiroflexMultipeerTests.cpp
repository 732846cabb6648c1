// The police car's beacon and siren across peers: the driver switches it, every peer
// flashes the lamps (right first, 0.3 s each) and plays the siren, and so does a peer that
// joins while it is on; switched off mid-phase, everything goes dark and quiet.
#include <gtest/gtest.h>

#include "engine/audio/AudioSource.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "game/Vehicles/EletricSystem/Sirens/GiroflexSystem.h"
#include "game/Vehicles/Vehicle/Car/Car.h"
#include "game/Vehicles/Vehicle/VehicleOption.h"
#include "tests/game/support/VehicleRoom.h"

namespace game::test {
namespace {

bool Lit(const GiroflexSystem& g, int slot) {
  const eng::Material* m = g.ms->GetMaterial(slot);
  return m && m->IsKeywordEnabled(eng::kEmissionKeyword);
}

class GiroflexTest : public VehicleRoom {};

TEST_F(GiroflexTest, TheDriversBeaconFlashesAndSoundsForEveryoneAndALateJoiner) {
  StartRoom(2);
  Peer& late = AddPeer("late");
  const std::uint64_t id = SpawnCar("Patrulha", Client(1).Id(), {0, 0, -200});
  Settle();
  GiroflexSystem* mine = Client(1).Find<GiroflexSystem>(id);
  ASSERT_NE(mine, nullptr);
  // The driving panel offers it as the car's own option.
  VehicleOption* option = CarOn(Client(1), id)->GetGameObject().GetComponentInChildren<VehicleOption>(true);
  ASSERT_NE(option, nullptr);
  EXPECT_EQ(option->label, "Sirene");
  // Only the owner switches it.
  On(Client(2), [&] { Client(2).Find<GiroflexSystem>(id)->Toggle(); });
  Settle();
  EXPECT_FALSE(mine->NV_On.Value());
  On(Client(1), [&] { option->OnClick(); });
  GiroflexSystem* seen = Client(2).Find<GiroflexSystem>(id);
  ASSERT_TRUE(StepUntil([&] { return seen->NV_On.Value(); }));
  for (Peer* p : {&Host(), &Client(1), &Client(2)}) {
    SCOPED_TRACE(p->rt->Name());
    GiroflexSystem* g = p->Find<GiroflexSystem>(id);
    EXPECT_TRUE(g->Flashing());
    EXPECT_TRUE(g->source->IsPlaying());
    EXPECT_TRUE(g->source->Loop());
  }
  // Right lamp first, then the left after 0.3 s.
  EXPECT_TRUE(Lit(*seen, seen->rightLightIndex));
  EXPECT_FALSE(Lit(*seen, seen->leftLightIndex));
  EXPECT_TRUE(seen->rightLight->Enabled());
  EXPECT_FALSE(seen->leftLight->Enabled());
  StepSeconds(0.32f);
  EXPECT_FALSE(Lit(*seen, seen->rightLightIndex));
  EXPECT_TRUE(Lit(*seen, seen->leftLightIndex));
  EXPECT_TRUE(seen->leftLight->Enabled());

  // Someone joins with the siren on: it flashes and sounds at once.
  ASSERT_TRUE(late.net->StartClient());
  ASSERT_TRUE(StepUntil([&] { return late.net->IsConnectedClient() && late.Find<GiroflexSystem>(id); }));
  Settle();
  GiroflexSystem* joined = late.Find<GiroflexSystem>(id);
  EXPECT_TRUE(joined->Flashing());
  EXPECT_TRUE(joined->source->IsPlaying());

  // Off in the middle of a phase: both lamps dark, both lights off, the siren stopped.
  StepSeconds(0.1f);
  On(Client(1), [&] { mine->Toggle(); });
  ASSERT_TRUE(StepUntil([&] { return !seen->NV_On.Value() && !joined->NV_On.Value(); }));
  for (GiroflexSystem* g : {seen, joined, mine}) {
    EXPECT_FALSE(g->Flashing());
    EXPECT_FALSE(Lit(*g, g->rightLightIndex) || Lit(*g, g->leftLightIndex));
    EXPECT_FALSE(g->rightLight->Enabled() || g->leftLight->Enabled());
    EXPECT_FALSE(g->source->IsPlaying());
  }
  // On again: the cycle starts over with the right lamp.
  On(Client(1), [&] { mine->Toggle(); });
  ASSERT_TRUE(StepUntil([&] { return seen->NV_On.Value(); }));
  EXPECT_TRUE(Lit(*seen, seen->rightLightIndex));
  EXPECT_FALSE(Lit(*seen, seen->leftLightIndex));
}

}  // namespace
}  // namespace game::test
