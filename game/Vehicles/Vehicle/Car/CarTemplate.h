#pragma once
// The object template of a catalogue car, built from its content:
//
//   <model>                Car, CarEngine, WheelSpawner, VehicleEletricSystem, the culling
//                          unit, the body (Rigidbody), the boarding volume (a trigger sphere
//                          of radius 8 that only characters touch), level of detail, camera
//   ├ Carroceria           the body's box colliders
//   ├ LeftRear ...         the four wheel colliders (left rear, right rear, left front,
//   │                      right front); the drawn wheels are made beside them at start
//   ├ Modelo               the low-poly look (and its far version), the steering wheel
//   ├ Assentos             one object per seat (CarSeat; index 0: the driver's) where the seated
//   │ └ Motorista          character's feet are, each with the rig's targets ("Alvos"), its
//   │   ├ Alvos            entry sides ("Lado 0", ...: CarEnterSide) and its door ("Porta":
//   │   ├ Lado 0           the Door on the hinge, turning about its vertical axis, with the
//   │   └ Porta            panel under it); the driver's hands are on the steering wheel
//   ├ Sons                 the engine's five sound sources and the turbo's
//   └ CameraAlvo           what the camera follows
//
// Every object is on the "Vehicle" physics layer.
#include <cstdint>
#include <string>

#include "engine/core/Math.h"

namespace eng {
class GameObject;
class Runtime;
}  // namespace eng

namespace game {

struct VehicleReference;

// Names of the template's objects that other parts look up.
inline constexpr const char* kSeatsObject = "Assentos";
inline constexpr const char* kDoorObject = "Porta";
inline constexpr const char* kSteeringWheelObject = "Volante";
inline constexpr float kBoardingRadius = 8.0f;
// The steering wheel's centre from the driver's seat (where the seated driver's feet are).
inline constexpr eng::Vec3 kSteeringWheelFromSeat{0, 0.85f, 0.3f};

void RegisterCarTemplate(eng::Runtime& rt, const std::string& templateName, const VehicleReference& entry,
                         std::uint16_t vehicleId);
// Builds the car into `root` (what the template does).
void BuildCar(eng::GameObject& root, const VehicleReference& entry, std::uint16_t vehicleId);

}  // namespace game
