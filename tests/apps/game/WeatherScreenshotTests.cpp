// The world's clock and weather in the game's own run under a private Xvfb: the player
// walks to the street, calls a car, and the host's controls take the room through noon,
// night and rain. The pictures are checked where the clock and the weather show: a bright
// noon under the sun's shadows, a dark night sky and street with the lamps near the player
// lit and the road ahead brighter once the headlights are on, and a grey, wet, foggy rain.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "ShotPicture.h"
#include "XvfbServer.h"
#include "apps/game/ClientApp.h"
#include "engine/core/Runtime.h"
#include "engine/device/Device.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSettings.h"
#include "game/Enviroment/WheaterSystem/Wheater.h"
#include "game/Enviroment/WheaterSystem/WheaterSystem.h"
#include "game/LightingSystem/RealtimeLighting.h"
#include "game/Misc/TimedCloseBtn.h"
#include "game/Tutorial/TutorialController.h"


namespace {

constexpr int kWidth = 1280, kHeight = 720;

// Mean brightness of a block of the picture (y down from the top).
float MeanLuma(const shot::Picture& p, int x0, int y0, int x1, int y1) {
  double s = 0;
  int n = 0;
  for (int y = y0; y < y1; y += 4)
    for (int x = x0; x < x1; x += 4) {
      s += shot::Luma(p.At(static_cast<float>(x), static_cast<float>(y), 0));
      ++n;
    }
  return n ? static_cast<float>(s / n) : 0;
}

TEST(WeatherScreenshot, NoonNightHeadlightsAndRain) {
  if (frontend::testing::XvfbServer::FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed";
  frontend::testing::XvfbServer xvfb;
  std::string error;
  ASSERT_TRUE(xvfb.Start(kWidth, kHeight, &error)) << error;
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const auto data = std::filesystem::temp_directory_path() / ("game-weather-" + std::to_string(::getpid()));
  std::filesystem::remove_all(data);
  std::filesystem::create_directories(data);
  const auto shot = [&](const char* name) { return (std::filesystem::current_path() / (std::string("weather_") + name + ".png")).string(); };
  const std::filesystem::path script = data / "weather.txt";
  std::ofstream(script) << "waitplayer\nwait 1\nhold W 7\nhold V 0.1\nwait 0.5\nclick Chamar\nwait 2\nhold F 0.1\nwait 4\n"
                        << "time 12:00\nwait 2\nscreenshot " << shot("noon") << "\n"
                        << "time 22:00\nwait 5\nscreenshot " << shot("night") << "\n"
                        << "click Farois\nwait 0.5\nscreenshot " << shot("headlights") << "\n"
                        << "time 12:00\nweather chuva\nwait 6\nscreenshot " << shot("rain") << "\nquit\n";

  gameapp::GameOptions o;
  o.room = gameapp::RoomChoice::Offline;
  o.consent = "decline";
  o.scriptFile = script.string();
  o.stepSeconds = 1.0 / 15;  // fewer frames: the light, not the motion, is looked at
  o.width = kWidth;
  o.height = kHeight;
  o.dataFolder = data.string();
  o.navMesh = false;
  o.pedestrians = 0;
  o.quality = 1;  // sun shadows
  o.port = static_cast<int>(27300 + (::getpid() + 311) % 500);

  std::map<std::string, shot::Picture> pics;
  std::map<std::string, eng::Rgba> fog;
  bool nightSky = false;
  int litLamps = 0;
  float wetness = 0, fogEnd = 0, sunIntensity = 0;
  bool shadows = false, raining = false;
  gameapp::GameHooks hooks;
  hooks.AfterFrame = [](eng::Runtime& rt) {
    if (auto* device = rt.GetSubsystem<eng::Device>()) {
      device->Settings().SetInt(game::kFirstTimeEnteringGameSetting, 1);
      device->Settings().SetInt(game::kTutorialFreemodeSetting, 1);
    }
  };
  hooks.AfterScreenshot = [&](eng::Runtime& rt, const std::string& path) {
    eng::Runtime::Scope scope(rt);
    shot::Picture p;
    ASSERT_TRUE(p.Load(path));
    std::printf("screenshot: %s\n", path.c_str());
    const std::string name = path == shot("noon") ? "noon" : path == shot("night") ? "night"
                           : path == shot("headlights") ? "headlights" : "rain";
    game::WheaterSystem* w = game::WheaterSystem::Instance();
    ASSERT_NE(w, nullptr);
    eng::RenderSettings& settings = eng::RenderSettings::Of(rt);
    if (name == "noon") {
      sunIntensity = w->sun->Intensity();
      shadows = w->sun->Shadows() != eng::LightShadows::None;
    }
    fog[name] = settings.FogColor;
    if (name == "night") {
      nightSky = settings.Skybox == w->nightSkybox && w->nightSkybox->GetColor("_Tint").r > 0.15f;
    }
    if (name == "night")
      for (const auto& [cell, lamps] : game::RealtimeLighting::lights())
        for (const auto& l : lamps)
          if (l && l->l && l->l->IsOn()) ++litLamps;
    if (name == "rain") {
      raining = w->WheaterAt(1)->GetGameObject().ActiveSelf();
      wetness = w->wetMaterials.empty() ? 0 : w->wetMaterials.front()->GetFloat("_Wetness");
      fogEnd = settings.FogEndDistance;
    }
    pics[name] = std::move(p);
  };
  EXPECT_EQ(gameapp::RunGame(o, hooks), 0);
  std::filesystem::remove_all(data);
  ASSERT_EQ(pics.size(), 4u);

  // Noon: the sun high and casting; the street bright.
  EXPECT_GT(sunIntensity, 1.2f);
  EXPECT_TRUE(shadows);
  // The view between the controls: the street and the car ahead.
  const auto view = [](const shot::Picture& p) { return MeanLuma(p, 300, 200, 980, 560); };
  const float noon = view(pics["noon"]), night = view(pics["night"]);
  std::printf("view: noon %.3f night %.3f headlights %.3f rain %.3f\n", noon, night, view(pics["headlights"]), view(pics["rain"]));
  EXPECT_LT(night, 0.5f * noon) << "night is dark";
  EXPECT_TRUE(nightSky) << "under the night sky";
  EXPECT_LT(shot::Luma(fog["night"]), 0.3f * shot::Luma(fog["noon"])) << "and a dark haze";
  EXPECT_GT(litLamps, 0) << "the street lamps near the player are on";
  // The grass ahead and left of the car (the street lamp lights the sidewalk on its right)
  // is lit by the headlights.
  const float ahead = MeanLuma(pics["night"], 380, 280, 540, 340), aheadLit = MeanLuma(pics["headlights"], 380, 280, 540, 340);
  std::printf("ahead of the car: %.3f, with headlights %.3f\n", ahead, aheadLit);
  // A street lamp lights part of the same grass, so the headlights add to its light.
  EXPECT_GT(aheadLit, ahead * 1.08f);
  // Rain: grey sky, wet streets, the fog drawn in.
  EXPECT_TRUE(raining);
  EXPECT_GT(wetness, 0.15f);
  EXPECT_LT(fogEnd, 400);
  EXPECT_LT(shot::Luma(fog["rain"]), 0.85f * shot::Luma(fog["noon"])) << "a dull grey haze";
  EXPECT_LT(view(pics["rain"]), noon) << "under a dull light";
}

}  // namespace
