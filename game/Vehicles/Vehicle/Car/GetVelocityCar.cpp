/*
 * Turns a vehicle's body speed into km/h and writes it with the gear to the panel, either as one
 * plain string per frame or as a smoothed needle, number and gear per physics step.
 */
#include "game/Vehicles/Vehicle/Car/GetVelocityCar.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "game/Vehicles/Engine/Engine.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace game {

namespace {
float Kmh(const Vehicle& v) { return v.BodyVelocity().Magnitude() * 3.6f; }
}  // namespace

// Gears count from 0 and the last one can be reverse: with 6 gears and lastGearReverse set, 0
// gives "1", 5 gives "R" (5 > 4) and -1 gives "N".
std::string GearText(int currentGear, int gearCount, bool lastGearReverse) {
  if (currentGear == -1) return "N";
  if (currentGear > gearCount - 2 && lastGearReverse) return "R";
  return std::to_string(currentGear + 1);
}

std::string SpeedAndGearText(const Vehicle& vehicle) {
  const Engine* e = vehicle.engine.Get();
  return fmt::format("{:.0f}({})", Kmh(vehicle), e ? e->currentGear + 1 : 0);
}

void GetVelocity::Update() {
  const Vehicle* v = vehicle.Get();
  if (eng::Text* t = text.Get(); t && v) t->SetText(SpeedAndGearText(*v));
}

void GetVelocityCar::FixedUpdate() {
  const Vehicle* v = vehicle.Get();
  if (!v) return;
  const float dt = GetRuntime().Time().FixedDeltaTime();
  // At a 0.02 s step this closes 16% of the gap; the clamp keeps a long step from overshooting.
  velocity += (Kmh(*v) - velocity) * std::clamp(8 * dt, 0.0f, 1.0f);
  if (eng::RectTransform* needle = indicator.Get()) {
    // With the default limits 0 km/h gives 120 degrees, 110 gives 0, and 220 or more gives -120.
    const float angle = MaxRotation + (MinRotation - MaxRotation) * std::clamp(1 - velocity / MaxVel, 0.0f, 1.0f);
    needle->GetTransform().SetLocalRotation(eng::Quat::Euler(0, 0, angle));
  }
  if (eng::Text* s = Speed.Get()) s->SetText(fmt::format("{:.0f}", velocity));
  const Engine* e = v->engine.Get();
  if (eng::Text* g = Gear.Get(); g && e) g->SetText(GearText(e->currentGear, static_cast<int>(e->gears.size()), lastGearReverse));
}

}  // namespace game
