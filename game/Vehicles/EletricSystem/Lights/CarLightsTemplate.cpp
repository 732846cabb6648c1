/*
 * Builds a car's lamp objects under the given root, taking positions from the look settings' parts
 * and materials from the body's slots. Each lamp function becomes a child object whose component
 * is told its renderer and slot; the light sources sit below that child and are handed to the
 * component by reference. Everything starts dark, and the components then follow the electrics.
 * The beacon comes last because a model without one leaves the function early.
 */
#include "game/Vehicles/EletricSystem/Lights/CarLightsTemplate.h"

#include <algorithm>

#include "engine/audio/AudioSource.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/render/Light.h"
#include "engine/render/Renderer.h"
#include "game/Vehicles/EletricSystem/Lights/CarLightSystem.h"
#include "game/Vehicles/EletricSystem/Lights/VehicleLights.h"
#include "game/Vehicles/EletricSystem/Sirens/GiroflexSystem.h"
#include "game/Vehicles/Vehicle/VehicleOption.h"
#include "game/Vehicles/Vehicle/Car/CarMeshes.h"
#include "game/Vehicles/Vehicle/Car/CarSettings.h"

namespace game {
namespace {

// The position is local to the parent. Lamp objects stay at the root's origin, so the part centres
// of the look settings can be used unchanged for the lights below them.
eng::GameObject& Child(eng::GameObject& parent, const char* name, eng::Vec3 at = {}) {
  eng::GameObject& go = parent.GetRuntime().CreateObject(name, &parent.GetTransform());
  go.GetTransform().SetLocalPosition(at);
  return go;
}

// T must have the fields of VehicleLightBase. They are filled after AddComponent, and
// VehicleLightBase::Awake copies the material found in them, so Awake has to run after this. The
// slot is not checked here: the caller must know that the body has it.
template <typename T>
T& Lamp(eng::GameObject& root, const char* name, eng::MeshRenderer& body, int slot) {
  eng::GameObject& go = Child(root, name);
  T& lamp = go.AddComponent<T>();
  lamp.sharedMaterial = body.SharedMaterials()[static_cast<std::size_t>(slot)];
  lamp.ms = {eng::Ref<eng::MeshRenderer>(&body)};
  lamp.indexes = {slot};
  return lamp;
}

}  // namespace

void AddCarLights(eng::GameObject& root, eng::MeshRenderer& body, const CarLookSettings& look) {
  // From here on slots index the material list directly, so a body with too few materials gets no
  // lamps at all, beacon included.
  if (body.MaterialCount() < kCarMaterialCount) return;
  // The lamps start dark: the electrics light them.
  for (int slot : {kHeadlightSlot, kTaillightSlot, kLeftIndicatorSlot, kRightIndicatorSlot, kReverseSlot})
    body.SharedMaterials()[static_cast<std::size_t>(slot)]->DisableKeyword(eng::kEmissionKeyword);

  // Only the blinker slots are set: the headlight, brake and reverse ids keep their -1 because the
  // components below drive those lamps.
  CarLightSystem& blinkers = body.GetGameObject().AddComponent<CarLightSystem>();
  blinkers.ms = &body;
  blinkers.LeftBlinkerId = kLeftIndicatorSlot;
  blinkers.RightBlinkerId = kRightIndicatorSlot;

  // Headlights: a spot light over each lamp, aimed a little down the road.
  Headlights& head = Lamp<Headlights>(root, "Farois", body, kHeadlightSlot);
  // Fallbacks for a look without such parts. With several headlight parts the last one gives front
  // and height, while halfWidth takes the widest and stays at 0.6 or more: centres at x -0.75 and
  // 0.75 give 0.75, centres at 0.4 still give 0.6.
  float front = 2, height = 0.7f, halfWidth = 0.6f, rear = -2;
  for (const CarPart& p : look.parts) {
    if (p.material == "headlight") {
      front = p.box.center.z;
      height = p.box.center.y;
      halfWidth = std::max(halfWidth, std::abs(p.box.center.x));
    }
    if (p.material == "taillight") rear = p.box.center.z;
  }
  for (float side : {-1.0f, 1.0f}) {
    eng::GameObject& beam = Child(head.GetGameObject(), side < 0 ? "Farol esquerdo" : "Farol direito",
                                  {side * halfWidth, height, front + 0.1f});
    // The yaw takes the sign of the side, so the two beams turn 3 degrees in opposite directions.
    beam.GetTransform().SetLocalRotation(eng::Quat::Euler(9, side * 3, 0));
    eng::Light& l = beam.AddComponent<eng::Light>(eng::LightType::Spot);
    l.SetColor({1, 0.95f, 0.82f, 1});
    l.SetIntensity(4.5f);
    l.SetRange(42);
    l.SetSpotAngle(62);
    beam.AddComponent<VehicleRealtimeLightOptimization>();
    // Headlights switches the whole beam object, while the distance switch changes only the
    // light's enabled flag, so neither overwrites the other's state.
    beam.SetActive(false);
    head.lights.emplace_back(&beam);
  }

  // Brake lights: the tail lamps, and a red glow on what is behind.
  BrakeLights& brake = Lamp<BrakeLights>(root, "LuzesDeFreio", body, kTaillightSlot);
  // Sits 0.3 behind the tail lamp and is turned by 180 degrees to shine backwards: with the
  // fallback rear of -2 it is at z -2.3.
  eng::GameObject& glow = Child(brake.GetGameObject(), "Brilho", {0, height + 0.1f, rear - 0.3f});
  glow.GetTransform().SetLocalRotation(eng::Quat::Euler(20, 180, 0));
  eng::Light& red = glow.AddComponent<eng::Light>(eng::LightType::Spot);
  red.SetColor({1, 0.08f, 0.05f, 1});
  // Dark through intensity, not through the enabled flag: BrakeLights scales the intensity, and
  // the flag belongs to the distance switch.
  red.SetIntensity(0);
  red.SetRange(7);
  red.SetSpotAngle(120);
  glow.AddComponent<VehicleRealtimeLightOptimization>();
  brake.lights.emplace_back(&red);

  Lamp<ReverseLights>(root, "LuzesDeRe", body, kReverseSlot);

  // The beacon of a model that has one (its red lamp on the left, the blue on the right),
  // switched from the driving panel's "Sirene" option.
  eng::Vec3 redAt{}, blueAt{};
  bool hasBeacon = false;
  for (const CarPart& p : look.parts) {
    if (p.material == "beaconRed") redAt = p.box.center, hasBeacon = true;
    if (p.material == "beaconBlue") blueAt = p.box.center;
  }
  // The red lamp alone decides whether the model has a beacon.
  if (!hasBeacon) return;
  for (int slot : {kBeaconRedSlot, kBeaconBlueSlot})
    body.SharedMaterials()[static_cast<std::size_t>(slot)]->DisableKeyword(eng::kEmissionKeyword);
  eng::GameObject& beacon = Child(root, "Giroflex", (redAt + blueAt) * 0.5f);
  auto lamp = [&](const char* name, eng::Vec3 at, eng::Rgba color) -> eng::Light& {
    // Turns a position in the root's space into one relative to the beacon, then lifts it. With
    // lamps at (-0.4, 1.5, 0) and (0.4, 1.5, 0) the beacon is at (0, 1.5, 0) and the red light at
    // local (-0.4, 0.25, 0).
    eng::GameObject& go = Child(beacon, name, at - (redAt + blueAt) * 0.5f + eng::Vec3(0, 0.25f, 0));
    eng::Light& l = go.AddComponent<eng::Light>(eng::LightType::Point);
    l.SetColor(color);
    l.SetIntensity(3);
    l.SetRange(14);
    l.SetEnabled(false);
    go.AddComponent<VehicleRealtimeLightOptimization>();
    return l;
  };
  auto& source = beacon.AddComponent<eng::AudioSource>();
  source.SetClip(SirenClip());
  source.SetSpatialBlend(1);
  source.SetMinDistance(8);
  source.SetMaxDistance(160);
  source.SetVolume(0.8f);
  GiroflexSystem& g = beacon.AddComponent<GiroflexSystem>();
  g.ms = &body;
  g.source = &source;
  g.rightLightIndex = kBeaconBlueSlot;
  g.leftLightIndex = kBeaconRedSlot;
  g.rightLight = &lamp("Luz azul", blueAt, {0.15f, 0.35f, 1, 1});
  g.leftLight = &lamp("Luz vermelha", redAt, {1, 0.1f, 0.08f, 1});
  VehicleOption& option = beacon.AddComponent<VehicleOption>();
  option.label = "Sirene";
  // The click keeps a Ref and tests it, not a plain reference to a local that is gone once this
  // function returns.
  option.OnClick = [ref = eng::Ref<GiroflexSystem>(&g)] {
    if (GiroflexSystem* s = ref.Get()) s->Toggle();
  };
}

}  // namespace game
