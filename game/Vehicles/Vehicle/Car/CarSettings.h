#pragma once
// A car model's tunable values as content gives them (content/vehicles/cars/*.json): body,
// wheels and suspension, brakes, tank, engine and gearbox, engine sound, look, seats with
// their entry sides and doors, and the camera. Loading checks every field and names the file
// and field of any error.
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/physics/PhysicsTypes.h"
#include "game/Vehicles/Engine/Engine.h"

namespace eng {
class ContentReader;
}

namespace game {

struct BoxSettings {
  eng::Vec3 center;
  eng::Vec3 size{1, 1, 1};
};

struct WheelsSettings {
  float frontZ = 1.3f, rearZ = -1.3f;  // axle positions along the car
  float halfTrack = 0.75f;             // wheel centre to the car's middle
  float suspensionDistance = 0.2f;
  float spring = 30000, damper = 3500;
  float mass = 15;
  float dampingRate = 0.25f;
  float forceAppPointDistance = 0;
  eng::WheelFrictionCurve forwardFriction{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};
  eng::WheelFrictionCurve sidewaysFriction{0.2f, 1.0f, 0.5f, 0.75f, 1.0f};
  int initialWheel = 0;
  int initialWheelSize = 14;
  float initialTireProfile = 75;
  float initialSuspension = 0.5f;
};

struct EngineSettings {
  float torque = 45;        // the base Torque the gear curves are factors of
  float maxRPM = 7000;
  float standbyRPM = 1600;
  float finalDrive = 3;     // PinhaoCoroa
  float limitRPMDrop = 700;
  float liftOffRpm = 0;     // CarEngine.rpm: scales the lift-off term (0: none)
  bool rearTraction = true;
  float fuelConsumptionIdle = 0.002f, fuelConsumptionMax = 0.03f;
  float delayToChangeGear = 0.1f;
  bool willReachRevLimiter = true;
  // Torque at the crank (RPM, N·m), and the share of it that reaches the wheels.
  std::vector<eng::Vec2> crankTorque;
  float efficiency = 0.85f;
  // Forward gears lowest first, then the reverse gear (negative).
  std::vector<float> ratios;
  // The most torque any gear gives a driven wheel (N·m, 0: no limit): what the tyres can put
  // down in the low gears, as a launch control would hold it.
  float maxWheelTorque = 0;
};

// What the engine sounds like (see EngineSounds.h).
struct EngineSoundSettings {
  int cylinders = 4;
  float roughness = 0.3f;   // 0 smooth .. 1 rough (uneven firing, noise)
  float brightness = 0.5f;  // 0 dull .. 1 bright (more upper harmonics)
  float intake = 0.3f;      // breathing noise under load
  float volume = 0.8f;
};

// A piece of the car's look: a box of one material, in the car's space.
struct CarPart {
  std::string material;  // "paint", "trim", "glass", "chrome", "headlight", "taillight", ...
  BoxSettings box;
};

// One cross-section of a lofted shape at a position along the car: its bottom and top, the
// half width at the shoulder and how far the top is drawn in.
struct LoftStation {
  float z = 0;
  float bottom = 0, top = 1;
  float halfWidth = 0.8f;
  float topInset = 0.05f;
  // Height of the widest line (negative: at 45 % of the way up).
  float shoulder = -1;
};

struct CarLookSettings {
  eng::Rgba paint{0.8f, 0.1f, 0.1f, 1};
  eng::Rgba trim{0.1f, 0.1f, 0.11f, 1};
  eng::Rgba glass{0.12f, 0.17f, 0.24f, 1};
  std::vector<LoftStation> body;   // front to back
  std::vector<LoftStation> cabin;  // windscreen to rear window; its sides are glass
  std::vector<float> pillars;      // z of the pillars between the cabin's windows
  std::vector<CarPart> parts;
};

struct DoorSettings {
  eng::Vec3 hinge;  // front edge, at the door's outer face
  float length = 1.0f, bottom = 0.3f, top = 1.0f;
  bool inverse = false;
};

struct EnterSideSettings {
  eng::Vec3 position;
  bool mirror = false;
};

struct SeatSettings {
  std::string name;
  eng::Vec3 position;
  bool willGrantOwnership = false;
  std::vector<EnterSideSettings> sides;
  bool hasDoor = false;
  DoorSettings door;
};

struct CarSettings {
  std::string file;         // the content file, for messages
  std::string displayName;  // shown with the brand ("Sabiá")
  float mass = 1200, drag = 0.02f, angularDrag = 0.3f;
  eng::Vec3 centerOfMass;
  std::vector<BoxSettings> colliders;
  WheelsSettings wheels;
  float brakeforce = 10, brakeTorque = 400;
  float upForceMultiplier = 0.05f;
  float fuelCapacity = 100;
  EngineSettings engine;
  EngineSoundSettings sound;
  bool turbo = false;
  CarLookSettings look;
  std::vector<SeatSettings> seats;
  float cameraDistance = 6, cameraHeight = 1.4f;
};

CarSettings LoadCarSettings(const eng::ContentReader& r);

// The per-gear torque curves of an engine: each gear's crank torque through its ratio, the
// final drive and the efficiency, shared by the driven wheels, as a factor of `torque`; the
// sign follows the ratio's (reverse). The curve falls to nothing just past MaxRPM.
std::vector<Gear> MakeGears(const EngineSettings& e, int drivenWheels = 2);

}  // namespace game
