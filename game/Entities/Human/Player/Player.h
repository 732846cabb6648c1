#pragma once
// The Human of a player's character. On the device whose player it is: the static Owner,
// the name from the stored settings, the minimap, the switch between the on-foot and
// driving screens, the rescue from falling out of the world, the street lights around the
// player, and (in role-play mode) hunger and thirst with their saving.
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "game/Entities/Human/Human.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStates.h"

namespace game {

class RealtimeLighting;

class Player : public Human {
 public:
  // The local player's character on the current runtime, or none.
  static Player* Owner();
  static void SetOwner(Player* player);

  eng::Ref<eng::Transform> Pivo;  // followed by the reflection probe
  std::string OwnerIcon, OtherIcon;  // minimap sprites for the local player and the others

  float TimeToZeroHunger = 1920.0f;  // seconds a full bar lasts
  float TimeToZeroThirst = 1440.0f;

  float Hunger() const { return hunger_; }
  float Thirst() const { return thirst_; }
  void SetHunger(float value);  // clamped to 0..1
  void SetThirst(float value);

  // The street lights switched on for this player at the last physics step.
  std::vector<eng::Ref<RealtimeLighting>> lastLights;

  // The screen switch for a new state (local player only).
  void OnStateChanged(HumanStates state);
  // Lights within 15 m of the character on, the others off.
  void CullStreetLights();
  // The needs routine (role-play mode): stores, lowers and applies hunger and thirst once a
  // second of game time.
  eng::Routine Save();

  static constexpr float kFallRescueHeight = -25.0f;
  static constexpr float kRescuedHeight = 20.0f;
  static constexpr float kStreetLightRadius = 15.0f;

  void Start() override;
  void Update() override;
  void FixedUpdate() override;
  void OnDestroy() override;
  void OnGainedOwnership() override;

 private:
  // A newer character of the local player takes over: the old one stays as a pedestrian.
  void TakeOverFrom(Player& previous);
  void BecomePedestrian();

  float hunger_ = 1.0f;
  float thirst_ = 1.0f;
  eng::ListenerId stateListener_ = 0, phoneListener_ = 0;
};

}  // namespace game
