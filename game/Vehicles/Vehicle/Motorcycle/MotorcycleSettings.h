#pragma once
// A motorcycle model's tunable values as content gives them
// (content/vehicles/motorcycles/*.json): frame, wheels, balance, brakes, tank, engine and
// gearbox, engine sound, look, seats and camera. Loading checks every field and names the
// file and field of any error.
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "game/Vehicles/Engine/Engine.h"
#include "game/Vehicles/Vehicle/Car/CarSettings.h"

namespace eng {
class ContentReader;
}

namespace game {

struct MotorcycleEngineSettings {
  // The push in first gear at the torque peak, m/s² (the engine's Torque).
  float launchAccel = 4;
  float maxRPM = 9000, standbyRPM = 1300, finalDrive = 3, limitRPMDrop = 700;
  float fuelConsumptionIdle = 0.001f, fuelConsumptionMax = 0.012f;
  float delayToChangeGear = 0.15f;
  // Crank torque by RPM (any unit: the curve is scaled to its peak).
  std::vector<eng::Vec2> crankTorque;
  std::vector<float> ratios;  // forward gears, lowest first
  float rpmMultiplier = 3;    // the wheelie's holding torque is 9 / this × mass
  float wheelieMultiplier = 1;
  float wheelieTop = 45;      // where a held wheelie's torque has faded out (degrees)
};

struct MotorcycleSettings {
  std::string file;
  std::string displayName;
  float mass = 140, drag = 0.03f, angularDrag = 1.0f;
  float centerOfMassHeight = 0.45f;
  float wheelbase = 1.35f;    // front axle to rear axle
  float wheelRadius = 0.3f;
  float suspensionDistance = 0.12f, spring = 18000, damper = 1800;
  float brakeforce = 6, handbrakeforce = 8;  // m/s² of full rear / front brake
  float maxSteerAngle = 30, maxLean = 35;
  float fuelCapacity = 12;
  bool willRemoveCluth = false;
  MotorcycleEngineSettings engine;
  EngineSoundSettings sound;
  eng::Rgba paint{0.8f, 0.1f, 0.1f, 1}, trim{0.1f, 0.1f, 0.11f, 1};
  bool pillion = true;  // a second seat
  float cameraDistance = 4.5f, cameraHeight = 1.3f;
};

MotorcycleSettings LoadMotorcycleSettings(const eng::ContentReader& r);
// The gears: each one the crank's shape (peak 1) times its ratio over first gear's, so that
// Torque is first gear's push at the peak; the curve falls to nothing just past MaxRPM.
std::vector<Gear> MakeMotorcycleGears(const MotorcycleEngineSettings& e);

}  // namespace game
