// The room's clock and weather across peers: the host's time and weather reach every peer
// and a late joiner, clients cannot change them, the day wraps at midnight, the rain wets
// and the sun dries the streets, and a weather index the scene does not have is refused.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Transform.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSettings.h"
#include "game/Entities/Human/Player/Player.h"
#include "engine/audio/AudioSource.h"
#include "game/Enviroment/SoundManager/EnviromentalSoundManager.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "game/Enviroment/WheaterSystem/Wheater.h"
#include "game/Enviroment/WheaterSystem/WheaterControls.h"
#include "game/Misc/AudioSourceController.h"
#include "game/Enviroment/WheaterSystem/WheaterSystem.h"
#include "game/Enviroment/WheaterSystem/WheaterWorld.h"
#include "tests/game/support/RoomFixture.h"

namespace game::test {
namespace {

class WheaterTest : public RoomTest {
 protected:
  WheaterTest() {
    onPeerCreated = [this](Peer& p) {
      eng::Runtime::Scope scope(*p.rt);
      RegisterWheaterSystemTemplate(*p.rt);
      // A sun and a day sky, as the world's environment makes them.
      eng::RenderSettings& settings = eng::RenderSettings::Of(*p.rt);
      auto sky = eng::Material::Create("Skybox/Procedural", "Sky");
      sky->SetColor("_SkyTint", {0.3f, 0.55f, 0.9f, 1});
      settings.Skybox = sky;
      eng::GameObject& sun = p.rt->CreateObject("Sun");
      settings.Sun = &sun.AddComponent<eng::Light>(eng::LightType::Directional);
      eng::GameObject& lamp = p.rt->CreateObject("Night lamp");
      lamp.SetActive(false);
      WheaterSceneParts parts;
      parts.Render = false;
      parts.NightLights.emplace_back(&lamp);
      parts.WetMaterials.push_back(eng::Material::Create("Lit", "Asphalt"));
      BuildWheaterSystem(*p.rt, parts);
      BuildAmbientSound(*p.rt);
      BuildWheaterControls(*p.rt);
      wet_[p.rt.get()] = parts.WetMaterials.front();
      lamp_[p.rt.get()] = &lamp;
    };
  }
  static WheaterSystem* W(Peer& p) {
    eng::Runtime::Scope scope(*p.rt);
    return WheaterSystem::Instance();
  }
  static bool Raining(Peer& p) {
    WheaterSystem* w = W(p);
    return w->WheaterAt(1)->GetGameObject().ActiveSelf() && !w->WheaterAt(0)->GetGameObject().ActiveSelf();
  }
  std::map<eng::Runtime*, std::shared_ptr<eng::Material>> wet_;
  std::map<eng::Runtime*, eng::GameObject*> lamp_;
};

TEST_F(WheaterTest, TheHostsClockAndWeatherReachEveryPeerAndALateJoiner) {
  StartRoom(1);
  // Made now (the in-memory network needs peers of one age), it connects later.
  Peer& late = AddPeer("late");
  Settle();
  WheaterSystem* host = W(Host());
  WheaterSystem* client = W(Client(1));
  ASSERT_TRUE(host && client);
  EXPECT_TRUE(host->IsSpawned() && client->IsSpawned());
  // The room starts at 10:00 and gains 30 s of day per second.
  const float t0 = host->time.Value();
  EXPECT_NEAR(t0, 36000, 30 * 1);
  StepSeconds(4);
  EXPECT_NEAR(host->time.Value() - t0, 120, 30.5f);
  Settle();
  EXPECT_EQ(client->time.Value(), host->time.Value());
  EXPECT_EQ(client->timeOfDay, TimeOfDay::Day);

  // A client's controls change nothing: only the server writes the clock and the weather.
  On(Client(1), [&] {
    client->SetToRainy();
    client->SetNight();
  });
  Settle();
  EXPECT_EQ(host->CurrentWheater.Value(), 0);
  EXPECT_FALSE(Raining(Client(1)));
  EXPECT_GT(host->time.Value(), 30000);

  // The host makes it rain at night: every peer switches to the rain.
  std::vector<TimeOfDay> seen;
  client->TimeOfDayChanged.Add([&](TimeOfDay t) { seen.push_back(t); });
  On(Host(), [&] {
    host->SetToRainy();
    host->SetNight();
  });
  Settle();
  EXPECT_EQ(client->CurrentWheater.Value(), 1);
  EXPECT_TRUE(Raining(Host()));
  EXPECT_TRUE(Raining(Client(1)));
  EXPECT_LT(client->time.Value(), 300);
  StepSeconds(1.1f);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), TimeOfDay::Night);
  EXPECT_EQ(eng::RenderSettings::Of(*Client(1).rt).Skybox, client->nightSkybox);
  EXPECT_TRUE(lamp_[Client(1).rt.get()]->ActiveSelf());  // the night lights are on

  // Someone joins now: the rain and the night are there at once.
  ASSERT_TRUE(late.net->StartClient());
  ASSERT_TRUE(StepUntil([&] { return late.net->IsConnectedClient(); }));
  Settle();
  WheaterSystem* joined = W(late);
  ASSERT_TRUE(joined && joined->IsSpawned());
  EXPECT_TRUE(Raining(late));
  EXPECT_EQ(joined->time.Value(), host->time.Value());
  EXPECT_EQ(eng::RenderSettings::Of(*late.rt).Skybox, joined->nightSkybox);
  EXPECT_TRUE(lamp_[late.rt.get()]->ActiveSelf());
  EXPECT_EQ(joined->timeOfDay, TimeOfDay::Night);

  // Setting the same weather again raises no change.
  int changes = 0;
  joined->WheaterChanged.Add([&](Wheater*, Wheater*) { ++changes; });
  On(Host(), [&] { host->SetToRainy(); });
  Settle();
  EXPECT_EQ(changes, 0);
}

TEST_F(WheaterTest, TheDayWrapsAtMidnightAndNeverShowsTwentyFour) {
  StartRoom(1);
  Settle();
  WheaterSystem* host = W(Host());
  WheaterSystem* client = W(Client(1));
  std::vector<float> values;
  client->time.OnValueChanged.Add([&](const float&, const float& v) { values.push_back(v); });
  On(Host(), [&] { host->SetTime(86400 - 45); });
  StepSeconds(4);
  Settle();
  ASSERT_GE(values.size(), 3u);
  for (float v : values) {
    EXPECT_GE(v, 0);
    EXPECT_LT(v, 86400);
    EXPECT_NE(FormatDayTime(v), "24:00");
  }
  EXPECT_LT(client->time.Value(), 200);  // past midnight
  // Values outside the day are wrapped by the host's own control, never stored.
  On(Host(), [&] {
    host->SetTime(86400);
    EXPECT_EQ(host->time.Value(), 0);
    host->SetTime(std::nanf(""));
    EXPECT_EQ(host->time.Value(), 0);
  });
}

TEST_F(WheaterTest, AWeatherTheSceneDoesNotHaveIsRefused) {
  StartRoom(1);
  Settle();
  WheaterSystem* host = W(Host());
  WheaterSystem* client = W(Client(1));
  On(Host(), [&] { host->SetWheater(2); });
  Settle();
  EXPECT_EQ(host->CurrentWheater.Value(), 0);
  // A value that arrives anyway (a newer host with more kinds, a damaged packet) keeps the
  // weather that shows instead of reading past the list.
  int changes = 0;
  client->WheaterChanged.Add([&](Wheater*, Wheater*) { ++changes; });
  On(Client(1), [&] { client->OnCurrentWheaterChanged(0, 200); });
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(client->WheaterAt(0)->GetGameObject().ActiveSelf());
  EXPECT_EQ(client->WheaterAt(200), nullptr);
}

TEST_F(WheaterTest, RainWetsTheStreetsAndTheSunDriesThem) {
  StartRoom(0);
  Settle();
  WheaterSystem* w = W(Host());
  StepSeconds(3.5f);  // the sunny start's blend is over
  w->WorldWetness = 0.5f;
  On(Host(), [&] { w->SetToRainy(); });
  StepSeconds(8);
  EXPECT_NEAR(w->WorldWetness, 0.75f, 0.02f);
  StepSeconds(8.5f);
  EXPECT_NEAR(w->WorldWetness, 1.0f, 1e-4f);
  EXPECT_NEAR(wet_[Host().rt.get()]->GetFloat("_Wetness"), 0.5f, 1e-4f);
  // The rain's blend took the day sky's tint, the fog and the sun to the rain's values; the
  // night sky is left alone.
  const Wheater* rain = w->WheaterAt(1);
  const eng::Rgba tint = w->daySkybox->GetColor("_SkyTint");
  EXPECT_NEAR(tint.r, rain->skyboxColor.r, 1e-3f);
  EXPECT_NEAR(tint.b, rain->skyboxColor.b, 1e-3f);
  EXPECT_FALSE(w->nightSkybox->HasColor("_SkyTint"));
  EXPECT_NEAR(w->fogEnd, rain->fogEnd, 1e-3f);
  EXPECT_NEAR(w->SunIntensityMultiplier, rain->sunIntensityMultiplier, 1e-3f);

  On(Host(), [&] { w->SetToExtraSunny(); });
  StepSeconds(10);
  EXPECT_NEAR(w->WorldWetness, 0.8f, 0.01f);  // 0.02 a second
  EXPECT_NEAR(wet_[Host().rt.get()]->GetFloat("_Wetness"), 0.4f, 0.01f);
}

TEST_F(WheaterTest, TheRainWaitsForTheLocalCharacterAndThenFollowsIt) {
  StartRoom(1);
  Settle();
  // Raining before any character exists: nothing to follow, nothing breaks.
  On(Host(), [&] { W(Host())->SetToRainy(); });
  Settle();
  auto* rain = dynamic_cast<Rainy*>(W(Client(1))->WheaterAt(1));
  ASSERT_NE(rain, nullptr);
  eng::GameObject& emitter = Client(1).rt->CreateObject("Emitter");
  rain->rainParticles = &emitter.GetTransform();
  Step(3);
  EXPECT_EQ(emitter.GetTransform().Position(), eng::Vec3::Zero());
  SpawnCharacter(Client(1).Id(), {12, 0, -7});
  Settle();
  Step(2);
  const eng::Vec3 at = emitter.GetTransform().Position();
  EXPECT_NEAR(at.x, 12, 0.5f);
  EXPECT_NEAR(at.y, Rainy::kRainHeight, 0.5f);
  EXPECT_NEAR(at.z, -7, 0.5f);
}

TEST_F(WheaterTest, TheSunFollowsTheClockAndTheLightsSwitchOnceAtDusk) {
  StartRoom(0);
  Settle();
  WheaterSystem* w = W(Host());
  On(Host(), [&] { w->SetTime(64800); });  // 18:00
  Settle();
  // Turned 180 degrees about its x axis: shining along the horizon the other way.
  const eng::Vec3 f = w->sun->GetTransform().Rotation() * eng::Vec3::Forward();
  EXPECT_NEAR(f.z, -1, 1e-3f);
  EXPECT_NEAR(f.y, 0, 1e-3f);
  On(Host(), [&] { w->SetTime(43200); });  // noon: straight down
  Settle();
  EXPECT_NEAR((w->sun->GetTransform().Rotation() * eng::Vec3::Forward()).y, -1, 1e-3f);

  // Crossing 62300 switches the night lights on once.
  eng::GameObject* lamp = lamp_[Host().rt.get()];
  On(Host(), [&] { w->SetTime(62280); });
  Settle();
  EXPECT_FALSE(lamp->ActiveSelf());
  int installs = 0;
  eng::LightmapSettings::Of(*Host().rt).Changed.Add([&] { ++installs; });
  On(Host(), [&] { w->SetTime(62310); });
  Settle();
  EXPECT_TRUE(lamp->ActiveSelf());
  EXPECT_EQ(installs, 1);
  lamp->SetActive(false);  // someone switched it off: later ticks do not re-apply the set
  StepSeconds(2.2f);
  EXPECT_FALSE(lamp->ActiveSelf());
  EXPECT_EQ(installs, 1);
}

TEST_F(WheaterTest, TheSoundBedsCrossFadeAtDuskAndTheRainIsHeard) {
  StartRoom(1);
  Settle();
  Peer& c = Client(1);
  auto* beds = c.rt->FindObjectOfType<EnviromentalSoundManager>();
  ASSERT_NE(beds, nullptr);
  const auto volume = [](const eng::Ref<AudioSourceController>& a) { return a->audio->Volume(); };
  StepSeconds(10.5f);  // 10:00: the day's bed is up
  EXPECT_NEAR(volume(beds->Day), 0.2f, 1e-4f);
  EXPECT_NEAR(volume(beds->Night), 0.0f, 1e-4f);
  On(Host(), [&] { W(Host())->SetTime(66390); });  // just before dusk
  StepSeconds(1.2f);
  ASSERT_EQ(W(c)->timeOfDay, TimeOfDay::Night);
  StepSeconds(5);
  EXPECT_NEAR(volume(beds->Night), 0.1f, 0.02f);  // half way through the 10 s
  EXPECT_NEAR(volume(beds->Day), 0.1f, 0.02f);
  StepSeconds(5.5f);
  EXPECT_NEAR(volume(beds->Night), 0.2f, 1e-4f);
  EXPECT_NEAR(volume(beds->Day), 0.0f, 1e-4f);

  // Rain: its sound rises to 0.4 over 5 s and dies away over 3 s when it stops.
  auto* rain = dynamic_cast<Rainy*>(W(c)->WheaterAt(1));
  ASSERT_TRUE(rain && rain->rainAudio);
  On(Host(), [&] { W(Host())->SetToRainy(); });
  StepSeconds(5.5f);
  EXPECT_NEAR(rain->rainAudio->audio->Volume(), 0.4f, 1e-4f);
  EXPECT_TRUE(rain->rainAudio->audio->IsPlaying());
  On(Host(), [&] { W(Host())->SetToExtraSunny(); });
  StepSeconds(3.5f);
  EXPECT_NEAR(rain->rainAudio->audio->Volume(), 0.0f, 1e-4f);
}

TEST_F(WheaterTest, TheControlsFollowTheRoomAndOnlyTheHostsChangeIt) {
  StartRoom(1);
  Settle();
  auto controls = [](Peer& p) {
    struct {
      eng::Toggle* rain;
      eng::Slider* day;
      eng::Text* clock;
      eng::GameObject* hostOnly;
    } c{p.rt->FindObjectOfType<ChangeWheater>(true)->toggle.Get(), p.rt->FindObjectOfType<SetDayNight>(true)->slider.Get(),
        p.rt->FindObjectOfType<ShowDayTime>(true)->text.Get(),
        p.rt->FindObjectOfType<WheaterControlsVisibility>(true)->hostOnly.Get()};
    return c;
  };
  auto host = controls(Host());
  auto client = controls(Client(1));
  ASSERT_TRUE(host.rain && host.day && host.clock && client.rain);
  Step(2);
  EXPECT_TRUE(host.hostOnly->ActiveSelf());
  EXPECT_FALSE(client.hostOnly->ActiveSelf());  // a client only sees the clock
  // The host flips the rain toggle and drags the day to 08:00: everyone follows.
  On(Host(), [&] {
    host.rain->SetIsOn(true);
    host.day->SetValue(28800);
  });
  Settle();
  EXPECT_EQ(W(Client(1))->CurrentWheater.Value(), 1);
  EXPECT_EQ(client.clock->GetText().substr(0, 3), "08:");
  // The weather changes by itself (the host's cycle): the toggle shows it without raising
  // its own change, and the slider follows the clock.
  On(Host(), [&] { W(Host())->SetToExtraSunny(); });
  Settle();
  EXPECT_FALSE(host.rain->IsOn());
  EXPECT_EQ(W(Host())->CurrentWheater.Value(), 0);
  EXPECT_NEAR(host.day->Value(), W(Host())->time.Value(), 1);
  // A client's toggle (hidden there) changes nothing.
  On(Client(1), [&] { client.rain->SetIsOn(true); });
  Settle();
  EXPECT_EQ(W(Host())->CurrentWheater.Value(), 0);
}

}  // namespace
}  // namespace game::test
