/*
 * Works in three stages: the settings are read and checked, the layout is turned into a list of
 * spots, and the server spawns one car per spot. Spot selection collects every candidate, takes
 * those nearest the given point, then fills up from a seeded shuffle. ParkedCars expects its
 * settings and spots to be filled in before the server starts listening, because it spawns a
 * single time and does not try again.
 */
#include "game/Vehicles/Vehicle/ParkedCars.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkObject.h"
#include "game/Enviroment/City/CityLayout.h"
#include "game/GarageSystem/VehicleHolder.h"
#include "game/Online/ServerInstanceManager.h"
#include "game/Vehicles/Vehicle/Car/Car.h"
#include "game/Vehicles/Vehicle/Car/CarSettings.h"

namespace game {

ParkingSettings LoadParkingSettings(const eng::Content& content) {
  const eng::ContentDocument doc = content.LoadJson("vehicles/parking.json");
  const eng::ContentReader r = doc.Reader();
  ParkingSettings s;
  r.Read("count", s.count, eng::NumberRange::Between(0, 500));
  r.Read("nearSpawn", s.nearSpawn, eng::NumberRange::Between(0, 100));
  r.Read("spacing", s.spacing, eng::NumberRange::Between(6, 500));
  r.Read("endClearance", s.endClearance, eng::NumberRange::NonNegative());
  r.Read("kerbGap", s.kerbGap, eng::NumberRange::Between(0, 1));
  // Read as a signed number so that a negative seed is refused instead of wrapping round to a huge
  // unsigned one.
  int seed = 1;
  r.Read("seed", seed, eng::NumberRange::NonNegative());
  s.seed = static_cast<std::uint32_t>(seed);
  const VehicleHolder* holder = VehicleHolder::Instance();
  for (const eng::ContentReader& m : r.Array("models", 1, 64)) {
    std::string name = m.AsString();
    // The lookup throws for an unknown name. Turning that into a content error here points at the
    // faulty entry, rather than letting the spawn fail later.
    try {
      holder->GetVehicleByName(name);
    } catch (const std::exception&) {
      m.Fail("\"" + name + "\" is not in the vehicle catalogue");
    }
    s.models.push_back(std::move(name));
  }
  r.Read("roleplayFuelMin", s.roleplayFuelMin, eng::NumberRange::Fraction());
  r.Read("roleplayFuelMax", s.roleplayFuelMax, eng::NumberRange::Fraction());
  // The fuel distribution in SpawnAll requires its lower bound not to exceed its upper one.
  if (s.roleplayFuelMax < s.roleplayFuelMin) r.FailAt("roleplayFuelMax", "must be at least roleplayFuelMin");
  r.RejectUnknownFields();
  return s;
}

std::vector<CityPose> KerbParkingSpots(const CityLayout& layout, const ParkingSettings& s, eng::Vec3 near) {
  // The widest car of the catalogue decides how far from the kerb the centre line lies.
  float halfWidth = 0.9f;
  for (const VehicleReference& v : VehicleHolder::Instance()->vehicles)
    if (v.car)
      for (const LoftStation& st : v.car->look.body) halfWidth = std::max(halfWidth, st.halfWidth);
  std::vector<CityPose> candidates;
  // Only the lane next to the kerb of each road and direction.
  for (const CityLaneEdge& e : layout.Lanes.Edges) {
    const CityRoad& road = layout.Roads[static_cast<std::size_t>(e.Road)];
    if (e.Lane != road.LanesPerDirection - 1) continue;
    const eng::Vec3 along = e.End - e.Start;
    const float length = along.Magnitude();
    // With the default clearance of 12 m and spacing of 24 m, a lane shorter than 36 m gets no
    // cars. As spacing is at least 6 when loaded, this also keeps a zero length out of the
    // division below.
    if (length < 2 * s.endClearance + s.spacing * 0.5f) continue;
    const eng::Vec3 d = along / length;
    // Heading along +z, (0, 0, 1), gives (1, 0, 0), which is the driver's right.
    const eng::Vec3 right{d.z, 0, -d.x};  // traffic keeps right: the kerb is on the right
    // Measured from the lane's centre line. A 3.5 m lane with a half width of 0.9 m and a gap of
    // 0.15 m gives 1.75 - 0.9 - 0.15 = 0.7 m.
    const float toKerb = e.Width * 0.5f - halfWidth - s.kerbGap;
    const float yaw = eng::Rad2Deg(std::atan2(d.x, d.z));
    // A 60 m lane with the default settings gets spots at 12 m and 36 m; the next, at 60 m, lies
    // beyond the limit of 48 m.
    for (float a = s.endClearance; a <= length - s.endClearance; a += s.spacing) {
      CityPose p;
      p.Position = e.Start + d * a + right * toKerb;
      p.Position.y = 0;
      p.YawDegrees = yaw;
      candidates.push_back(p);
    }
  }
  for (const CityLot& lot : layout.Lots)
    for (const CityPose& p : lot.ParkingSpots) candidates.push_back(p);
  std::vector<CityPose> out;
  const auto take = [&](std::size_t i) {
    out.push_back(candidates[i]);
    // Removing the spot keeps it from being picked a second time, by this pass or by the shuffle.
    candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(i));
  };
  // The nearest to the spawn point first.
  for (int n = 0; n < s.nearSpawn && !candidates.empty() && static_cast<int>(out.size()) < s.count; ++n) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < candidates.size(); ++i)
      if (eng::Vec3::Distance(candidates[i].Position, near) < eng::Vec3::Distance(candidates[best].Position, near)) best = i;
    take(best);
  }
  // The generator starts from the settings' seed, so the same layout and settings give the same
  // spots on each run of a build.
  std::mt19937 rng(s.seed);
  std::shuffle(candidates.begin(), candidates.end(), rng);
  for (const CityPose& p : candidates) {
    if (static_cast<int>(out.size()) >= s.count) break;
    out.push_back(p);
  }
  return out;
}

void ParkedCars::Update() {
  if (done_) return;
  const eng::NetworkManager* net = GetRuntime().GetSubsystem<eng::NetworkManager>();
  if (!net || !net->IsServer() || !net->IsListening()) return;
  SpawnAll();
}

void ParkedCars::SpawnAll() {
  // Set before the early return as well, so an empty model list or a missing catalogue does not
  // make Update try again every frame.
  done_ = true;
  const VehicleHolder* holder = VehicleHolder::Instance();
  if (settings.models.empty() || !holder) return;
  const bool roleplay = ServerInstanceManager::CurrentConfig().GameMode == GameMode::RoleplayMode;
  // A different seed from the one used for the spots, so fuel levels do not follow the same random
  // sequence as the shuffle.
  std::mt19937 rng(settings.seed + 17);
  std::uniform_real_distribution<float> fuel(settings.roleplayFuelMin, settings.roleplayFuelMax);
  for (std::size_t i = 0; i < spots.size(); ++i) {
    // Models follow the spot's index: with three of them, the fourth spot gets the first again. A
    // spot that fails to spawn does not shift the models after it.
    const std::string& model = settings.models[i % settings.models.size()];
    const VehicleReference& entry = holder->GetVehicleByName(model);
    const CityPose& spot = spots[i];
    eng::GameObject* go = GetRuntime().Instantiate(entry.vehicle, spot.Position + eng::Vec3{0, 0.05f, 0}, spot.Rotation());
    if (!go) continue;
    Vehicle* car = go->GetComponent<Vehicle>();
    eng::NetworkObject* no = go->GetComponent<eng::NetworkObject>();
    if (!car || !no) {
      GetRuntime().Destroy(go);
      continue;
    }
    // Nobody's: everyone may drive it; a full tank in free mode.
    car->SetLockState(VehicleLockState::Unlocked);
    car->NV_FuelAmount = roleplay ? fuel(rng) : 1.0f;
    car->input.HandBrake = 1;
    // A car the network refused is destroyed, so the host is not left with one that was never
    // spawned for the others.
    if (!no->Spawn(true)) {
      eng::Log::Error("parked cars: '{}' could not be spawned", model);
      GetRuntime().Destroy(go);
      continue;
    }
    cars.emplace_back(go);
  }
  eng::Log::Info("parked cars: {} along the kerbs", cars.size());
}

}  // namespace game
