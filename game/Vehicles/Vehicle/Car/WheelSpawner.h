#pragma once
// A car's wheels: builds the drawn wheels from the wheel model the owner chose (rim and tyre
// from the catalogue's wheel list), sizes the colliders from the rim size and the tyre
// profile, sets the suspension's height, keeps the drawn wheels on the colliders on the
// owner, and on other peers turns, steers and lifts them from four compact bytes and the
// vehicle's replicated speed.
//
// Its four settings (wheel model, rim size, tyre profile, suspension) are replicated and, on
// the device that is both the car's network owner and its proprietor, stored under the car's
// save path. They are read from storage only once the placement message has given the save
// path (a car without one, not a garage's, keeps its model's values and stores nothing), and a
// friend driving someone else's car changes them for everyone but stores nothing.
#include <array>
#include <cstdint>
#include <string>

#include "engine/core/Object.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkVariable.h"
#include "game/Vehicles/Vehicle/Car/WheelConfig.h"

namespace eng {
class LODGroup;
class GameObject;
}  // namespace eng

namespace game {

class Car;

// Largest and smallest rim sizes a wheel may be given (inches).
inline constexpr std::int16_t kMinWheelSize = 10;
inline constexpr std::int16_t kMaxWheelSize = 26;

class WheelSpawner : public eng::NetworkBehaviour {
 public:
  std::int16_t initialWheel = 0;
  std::int16_t initialWheelSize = 14;
  float initialTireProfile = 75;
  float initialSuspensionDistance = 0.5f;
  bool canChangeWheels = true;

  // ---- Replicated (read: everyone, write: owner) -----------------------------------------
  eng::NetworkVariable<std::int16_t> wheels{this, 0, eng::NetworkReadPermission::Everyone, eng::NetworkWritePermission::Owner};
  eng::NetworkVariable<std::int16_t> wheelSize{this, 0, eng::NetworkReadPermission::Everyone,
                                               eng::NetworkWritePermission::Owner};
  eng::NetworkVariable<float> TireProfile{this, 0.0f, eng::NetworkReadPermission::Everyone, eng::NetworkWritePermission::Owner};
  eng::NetworkVariable<float> Suspension{this, 0.0f, eng::NetworkReadPermission::Everyone, eng::NetworkWritePermission::Owner};
  // The steering, 0 (full left) .. 255 (full right), for the other peers.
  eng::NetworkVariable<std::uint8_t> steering{this, 0, eng::NetworkReadPermission::Everyone,
                                              eng::NetworkWritePermission::Owner, eng::NetworkSendMode::LatestPerTick};
  // Suspension travel of left rear, right rear, left front, right front: 128 + 64 per metre.
  eng::NetworkVariable<std::uint8_t> Suspension0{this, 0, eng::NetworkReadPermission::Everyone,
                                                 eng::NetworkWritePermission::Owner, eng::NetworkSendMode::LatestPerTick};
  eng::NetworkVariable<std::uint8_t> Suspension1{this, 0, eng::NetworkReadPermission::Everyone,
                                                 eng::NetworkWritePermission::Owner, eng::NetworkSendMode::LatestPerTick};
  eng::NetworkVariable<std::uint8_t> Suspension2{this, 0, eng::NetworkReadPermission::Everyone,
                                                 eng::NetworkWritePermission::Owner, eng::NetworkSendMode::LatestPerTick};
  eng::NetworkVariable<std::uint8_t> Suspension3{this, 0, eng::NetworkReadPermission::Everyone,
                                                 eng::NetworkWritePermission::Owner, eng::NetworkSendMode::LatestPerTick};

  std::array<eng::Ref<eng::GameObject>, 4> Tires;
  WheelConfig wheelConfig;
  eng::Ref<eng::LODGroup> lodGroup;
  eng::Ref<Car> car;
  std::string save;
  // Rolling angle of the drawn wheels on other peers, degrees 0..360.
  float wheel = 0;

  // The wheel model differs from the stored one.
  bool HasChanged() const;
  void SaveWheels();
  void LoadWheels();
  // The collider radius for a tyre profile and rim size (metres).
  static float ColliderRadius(float tireProfile, std::int16_t size);
  // Whether this peer stores the settings: the car's network owner and its proprietor, with
  // a save path.
  bool StoresSettings() const;

  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  void OnDestroy() override;

 private:
  void OnChangeWheels(std::int16_t last, std::int16_t curr);
  void OnChangeWheelSize(std::int16_t size);
  void OnChangeTireProfile(float profile);
  void OnSuspensionChanged(float value);
  void DestroyWheels();
  void GenerateWheels(std::int16_t model);
  void ResizeColliders();
  // Owner: the stored values, once the save path is known.
  void LoadStored();
  void OwnerStep();
  void OtherStep(float dt);
  eng::NetworkVariable<std::uint8_t>& SuspensionByte(int i);

  eng::ListenerId listeners_[4] = {0, 0, 0, 0};
  eng::ListenerId placedListener_ = 0;
  bool loaded_ = false;
  float lastSteering_ = 0;
  bool posed_ = false;
};

}  // namespace game
