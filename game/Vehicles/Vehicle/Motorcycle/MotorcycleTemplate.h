#pragma once
// The object template of a catalogue motorcycle, built from its content:
//
//   <model>             Motorcycle, MotorcycleEngine, MotorcycleStateMachine, the electrics,
//                       the culling unit, the frame's body, the boarding volume (a trigger
//                       sphere only characters touch), level of detail, camera, contact shadow
//   ├ Quadro            the frame's box colliders
//   ├ RodaTraseira      the rear wheel collider (it drives); RodaDianteira the front one
//   ├ Modelo            the low-poly look: tank, seat, engine, exhaust, lights
//   │ ├ Garfo           the fork (turns about its vertical axis): bars, grips (Manopla: the
//   │ │ │               throttle grip turns with the throttle), the front wheel and Paralama
//   │ └ Balanca         the swing arm with the rear wheel
//   ├ Assentos          Piloto (MotorcycleSeat, index 0, with its TricksController) and, on
//   │                   two-seat models, Garupa (MotorcyclePassagerSeat); each with the rig's
//   │                   targets ("Alvos") and its entry side on the left ("Lado 0")
//   ├ Sons              the engine's sound sources
//   └ CameraAlvo        what the camera follows
//
// Every object is on the "Vehicle" physics layer.
#include <cstdint>
#include <string>

namespace eng {
class GameObject;
class Runtime;
}  // namespace eng

namespace game {

struct VehicleReference;

void RegisterMotorcycleTemplate(eng::Runtime& rt, const std::string& templateName, const VehicleReference& entry,
                                std::uint16_t vehicleId);
void BuildMotorcycle(eng::GameObject& root, const VehicleReference& entry, std::uint16_t vehicleId);

}  // namespace game
