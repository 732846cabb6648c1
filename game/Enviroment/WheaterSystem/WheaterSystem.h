#pragma once
// The room's clock and weather. The host advances the time of day (30 s of game day per
// second of real time, a day in 48 minutes) and now and then draws the weather; every peer
// derives from those two values the sun and the moon, the sky, fog, ambient light, clouds,
// the night lights and how wet the streets are. The weather kinds (Wheater.h) are objects
// switched on while they are the current weather; each blends the sky, fog and clouds
// towards its own values.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Curve.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Routine.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkVariable.h"
#include "engine/render/Texture.h"
#include "game/Enviroment/WheaterSystem/TimeSystem.h"

namespace eng {
class Light;
class Material;
class Renderer;
}  // namespace eng

namespace game {

class CloudGenerator;
class Wheater;

// A set of light maps: direction and colour maps of equal count.
struct BakeSystem {
  std::vector<eng::TextureRef> LightmapDir;
  std::vector<eng::TextureRef> LightmapColor;
  std::vector<eng::Ref<eng::GameObject>> ObjectsToEnable;  // kept with the set; not used
};

class WheaterSystem : public eng::NetworkBehaviour {
 public:
  static constexpr float kSecondsPerTick = 30.0f;   // of game day, per second of real time
  static constexpr float kStartTime = 36000.0f;     // 10:00
  static constexpr float kDayLightmapsFrom = 24100.0f, kDayLightmapsTo = 62300.0f;
  static constexpr float kDaySkyFrom = 15600.0f, kDaySkyTo = 70800.0f;

  // The one of the current runtime, or null.
  static WheaterSystem* Instance();

  // Seconds since midnight, 0 <= time < 86400 (written by the server).
  eng::NetworkVariable<float> time{this, kStartTime, eng::NetworkReadPermission::Everyone,
                                   eng::NetworkWritePermission::Server};
  // Index into `wheaters`: 0 sunny, 1 rain (written by the server).
  eng::NetworkVariable<std::uint8_t> CurrentWheater{this, 0, eng::NetworkReadPermission::Everyone,
                                                    eng::NetworkWritePermission::Server};

  // Scene references.
  eng::Ref<eng::Renderer> clouds;
  eng::Ref<eng::Light> sun, moon;
  eng::Ref<CloudGenerator> cloudGenerator;
  std::shared_ptr<eng::Material> daySkybox, nightSkybox;
  std::vector<eng::Ref<eng::GameObject>> NightLights;
  std::vector<eng::Ref<Wheater>> wheaters;
  std::vector<std::shared_ptr<eng::Material>> wetMaterials;
  BakeSystem daylightmaps, nightlightmaps;

  // Curves over the time of day (seconds 0..86400).
  eng::Curve CloudIlluminationCurve, SunIlluminationCurve, MoonIlluminationCurve, AmbientIlluminationCurve,
      AtmosphereThickness, SkyboxExposure, SunSize, SunColorTransition, FogBrightness;
  eng::Rgba sunriseColor{1, 0.6f, 0.35f, 1}, midDayColor{1, 0.96f, 0.88f, 1}, moonColor{0.55f, 0.65f, 0.9f, 1},
      fogSunriseColor{0.9f, 0.7f, 0.55f, 1}, fogMidDayColor{0.74f, 0.83f, 0.92f, 1};

  // Moved by the weather kinds.
  eng::Rgba CloudColorMultiplier{1, 1, 1, 1};
  eng::Rgba FogColorMultiplier{1, 1, 1, 1};
  float SunIntensityMultiplier = 1;
  float fogStart = 50;
  float fogEnd = 1000;
  float WorldWetness = 0;  // 0 dry .. 1 soaked

  float StarIntensity = 0.2f;          // the night sky's final tint
  float AmbientLightIntensity = 0.5f;  // factor on the ambient colour
  // The scene's ambient colours as they were at start (one colour, or the three of a
  // trilight ambient).
  eng::Rgba tempColor, tempSkyColor, tempGroundColor;

  TimeOfDay timeOfDay = TimeOfDay::Null;
  bool day = true;   // which sky is shown
  bool day2 = true;  // which light maps (and night lights) are applied

  eng::Event<Wheater*, Wheater*> WheaterChanged;  // previous, new (either may be null)
  eng::Event<TimeOfDay> TimeOfDayChanged;

  // For the controls; effective on the server.
  void SetToRainy() { SetWheater(1); }
  void SetToExtraSunny() { SetWheater(0); }
  void SetNight() { SetTime(0); }
  void SetDay() { SetTime(28800); }
  void SetTime(float seconds);
  void SetWheater(int index);

  // The weather kind of an index, or null for one the scene does not have.
  Wheater* WheaterAt(int index) const;
  TimeSystem Clock() const { return TimeSystem{time.Value()}; }

  // Starts the rain's wetting (kept until StopWetting).
  void StartWetting();
  void StopWetting();

  // What the weather drives, applied now (the routines and steps call these).
  void OnTimeChanged(float previous, float current);
  void OnCurrentWheaterChanged(std::uint8_t last, std::uint8_t curr);
  void ApplyLighting();       // each physics step: ambient, sun, fog, clouds
  void UpdateTimeOfDayOnce(); // one pass of the clock
  void UpdateLightmaps(const BakeSystem& current);

  void Awake() override;
  void OnNetworkSpawn() override;
  void FixedUpdate() override;
  void OnDestroy() override;

 private:
  eng::Routine UpdateTimeOfDay();
  eng::Routine DoWheaterCycle();
  eng::Routine UpdateWetMaterials();
  eng::Routine ChangeToNight();
  eng::Routine Wetting();
  void SetNightLights(bool on);
  void ApplySkyValues(float t);

  eng::RoutineHandle sky_, wetting_;
  eng::ListenerId timeListener_ = 0, wheaterListener_ = 0;
  bool started_ = false;
};

}  // namespace game
