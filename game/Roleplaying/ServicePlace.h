#pragma once
// A service point in the world (the gas pumps, the supermarket's counter, the garage and the
// dealership's counter, the workshop's bay): it watches the local player every frame and
// says when the player arrives and leaves. A place for people on foot takes the local
// character in the human state Default; a place for drivers takes the vehicle the local
// player drives from the driver's seat (and, for a workshop, only the player's own vehicle).
//
// The player arrives within `radius` of the place (horizontal distance, within 3 m in
// height) and leaves beyond `leaveRadius`, or at once when the access no longer holds (the
// state changed, the player got out, the vehicle went away).
#include <functional>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace game {

class EntityController;
class Vehicle;

enum class ServiceAccess { OnFoot, Driving, DrivingOwn };

class ServicePlace : public eng::Component {
 public:
  ServiceAccess access = ServiceAccess::OnFoot;
  float radius = 1.5f;
  float leaveRadius = 2.5f;
  // Called with true on arrival and false on leaving.
  std::function<void(bool)> onPresence;

  bool Present() const { return present_; }
  // The vehicle the local player drives now (from a seat that hands over the vehicle), or none.
  static Vehicle* DrivenVehicle();
  // The local player's character on foot (Default), or none.
  static EntityController* CharacterOnFoot();

  void Update() override;
  void OnDisable() override;

 private:
  void Set(bool present);
  bool present_ = false;
};

}  // namespace game
