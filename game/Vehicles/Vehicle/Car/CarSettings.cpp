/*
 * Reads a car's content into a CarSettings and turns its engine numbers into torque curves per
 * gear. LoadCarSettings walks the sections and hands the larger ones to a helper each; a rule
 * between two fields is checked once both are read. Objects end with RejectUnknownFields, after
 * their last read, so a misspelt field is reported instead of being ignored. Optional fields that
 * are absent keep the defaults of the structs. MakeGears runs separately and relies on what
 * loading has checked, such as rising RPM and positive divisors.
 */
#include "game/Vehicles/Vehicle/Car/CarSettings.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/content/ContentReader.h"

namespace game {

using eng::ContentReader;
using eng::NumberRange;

namespace {

// The limits 3, 3 ask for exactly three numbers, which the indexing below depends on.
eng::Vec3 ReadVec3(const ContentReader& r, std::string_view key) {
  std::vector<float> v;
  r.ReadList(key, v, {}, 3, 3);
  return {v[0], v[1], v[2]};
}

// With `required` false, an absent colour leaves `out` as it was, so the struct's default stays. A
// colour that is present must parse either way.
void ReadColour(const ContentReader& r, std::string_view key, eng::Rgba& out, bool required = true) {
  std::string text;
  if (required)
    r.Read(key, text);
  else if (!r.Optional(key, text))
    return;
  if (!eng::Rgba::FromHex(text.c_str(), out)) r.FailAt(key, "expected a colour \"#RRGGBB\" or \"#RRGGBBAA\"");
}

// Does not reject unknown fields itself, because a caller may keep more in the same object, as a
// look part does with its material. Each caller makes that check after its own reads.
BoxSettings ReadBox(const ContentReader& r) {
  BoxSettings b;
  b.center = ReadVec3(r, "center");
  b.size = ReadVec3(r, "size");
  if (b.size.x <= 0 || b.size.y <= 0 || b.size.z <= 0) r.FailAt("size", "expected sizes > 0");
  return b;
}

eng::WheelFrictionCurve ReadFriction(const ContentReader& r) {
  eng::WheelFrictionCurve c;
  r.Read("extremumSlip", c.ExtremumSlip, NumberRange::Positive());
  r.Read("extremumValue", c.ExtremumValue, NumberRange::NonNegative());
  r.Read("asymptoteSlip", c.AsymptoteSlip, NumberRange::Positive());
  r.Read("asymptoteValue", c.AsymptoteValue, NumberRange::NonNegative());
  r.Read("stiffness", c.Stiffness, NumberRange::NonNegative());
  // The peak has to come first along the slip axis, as in the defaults (0.4, then 0.8 for forward
  // grip). Equal slips are accepted.
  if (c.AsymptoteSlip < c.ExtremumSlip) r.FailAt("asymptoteSlip", "must be at least extremumSlip");
  r.RejectUnknownFields();
  return c;
}

void ReadWheels(const ContentReader& r, WheelsSettings& w) {
  r.Read("frontZ", w.frontZ);
  r.Read("rearZ", w.rearZ);
  // Larger z is further forward, so equal values are refused as well.
  if (w.frontZ <= w.rearZ) r.FailAt("frontZ", "the front axle must be ahead of the rear one");
  r.Read("halfTrack", w.halfTrack, NumberRange::Positive());
  r.Read("suspensionDistance", w.suspensionDistance, NumberRange::Positive());
  r.Read("spring", w.spring, NumberRange::Positive());
  r.Read("damper", w.damper, NumberRange::NonNegative());
  r.Read("mass", w.mass, NumberRange::Positive());
  r.Optional("dampingRate", w.dampingRate, NumberRange::NonNegative());
  r.Optional("forceAppPointDistance", w.forceAppPointDistance, NumberRange::NonNegative());
  w.forwardFriction = ReadFriction(r.Object("forwardFriction"));
  w.sidewaysFriction = ReadFriction(r.Object("sidewaysFriction"));
  r.Read("initialWheel", w.initialWheel, NumberRange::NonNegative());
  r.Read("initialWheelSize", w.initialWheelSize, NumberRange::Between(10, 26));
  r.Read("initialTireProfile", w.initialTireProfile, NumberRange::Between(0, 100));
  r.Read("initialSuspension", w.initialSuspension, NumberRange::Fraction());
  r.RejectUnknownFields();
}

void ReadEngine(const ContentReader& r, EngineSettings& e) {
  // MakeGears divides by the torque, and by the final drive and the efficiency when the wheel
  // torque is limited, so none of the three may be zero.
  r.Read("torque", e.torque, NumberRange::Positive());
  r.Read("maxRPM", e.maxRPM, NumberRange::Between(1000, 20000));
  r.Read("standbyRPM", e.standbyRPM, NumberRange::Between(300, 5000));
  if (e.standbyRPM >= e.maxRPM) r.FailAt("standbyRPM", "must be below maxRPM");
  r.Read("finalDrive", e.finalDrive, NumberRange::Positive());
  r.Read("limitRPMDrop", e.limitRPMDrop, NumberRange::NonNegative());
  r.Optional("liftOffRpm", e.liftOffRpm, NumberRange::NonNegative());
  std::string drive;
  r.ReadOneOf("drive", drive, {"rear", "front"});
  // ReadOneOf admits two words, so anything that is not "rear" means front.
  e.rearTraction = drive == "rear";
  r.Read("fuelConsumptionIdle", e.fuelConsumptionIdle, NumberRange::NonNegative());
  r.Read("fuelConsumptionMax", e.fuelConsumptionMax, NumberRange::NonNegative());
  r.Read("delayToChangeGear", e.delayToChangeGear, NumberRange::Between(0.01, 2));
  r.Optional("willReachRevLimiter", e.willReachRevLimiter);
  r.Read("efficiency", e.efficiency, NumberRange::Between(0.1, 1));
  for (const ContentReader& p : r.Array("crankTorque", 2, 32)) {
    std::vector<float> pair;
    if (!p.IsArray() || p.Json().size() != 2) p.Fail("expected [rpm, N·m]");
    const float rpm = p.Json()[0].get<float>(), nm = p.Json()[1].get<float>();
    if (!std::isfinite(rpm) || !std::isfinite(nm) || rpm < 0 || nm < 0) p.Fail("expected finite values >= 0");
    // Equal RPM is refused too: MakeGears divides by the RPM between neighbouring points to get
    // the slopes.
    if (!e.crankTorque.empty() && rpm <= e.crankTorque.back().x) p.Fail("expected rising RPM");
    e.crankTorque.push_back({rpm, nm});
  }
  // At least two ratios, one forward and the reverse.
  r.ReadList("ratios", e.ratios, {}, 2, 12);
  r.Optional("maxWheelTorque", e.maxWheelTorque, NumberRange::NonNegative());
  // Stops before the last entry, which is checked on its own below. A list such as 3.5, 2.1, 1.4,
  // -3.2 passes. Writing the tests as !(x > 0) and !(x < 0) also turns away NaN.
  for (std::size_t i = 0; i + 1 < e.ratios.size(); ++i)
    if (!(e.ratios[i] > 0)) r.FailAt("ratios", "forward gears need positive ratios");
  if (!(e.ratios.back() < 0)) r.FailAt("ratios", "the last gear is reverse: a negative ratio");
  r.RejectUnknownFields();
}

void ReadSound(const ContentReader& r, EngineSoundSettings& s) {
  r.Read("cylinders", s.cylinders, NumberRange::Between(1, 12));
  r.Read("roughness", s.roughness, NumberRange::Fraction());
  r.Read("brightness", s.brightness, NumberRange::Fraction());
  r.Read("intake", s.intake, NumberRange::Fraction());
  // The one field of the sound that content may leave out; it then stays at 0.8.
  r.Optional("volume", s.volume, NumberRange::Fraction());
  r.RejectUnknownFields();
}

std::vector<LoftStation> ReadLoft(const ContentReader& r, std::string_view key, std::size_t min) {
  std::vector<LoftStation> out;
  for (const ContentReader& e : r.Array(key, min, 64)) {
    LoftStation s;
    e.Read("z", s.z);
    e.Read("bottom", s.bottom);
    e.Read("top", s.top);
    if (s.top <= s.bottom) e.FailAt("top", "must be above bottom");
    e.Read("halfWidth", s.halfWidth, NumberRange::Positive());
    e.Optional("topInset", s.topInset, NumberRange::NonNegative());
    // Keeps the top edge open: a half width of 0.8 with an inset of 0.05 leaves 0.75 on each side.
    // An inset as large as the half width would shrink the top to a line, and a larger one would
    // cross the two sides over.
    if (s.topInset >= s.halfWidth) e.FailAt("topInset", "must be less than halfWidth");
    // Checked just when content gives it, because the default of -1 means "not set" and may lie
    // outside the range.
    if (e.Optional("shoulder", s.shoulder) && (s.shoulder < s.bottom || s.shoulder > s.top))
      e.FailAt("shoulder", "must lie between bottom and top");
    // Strictly falling z is what LoftBody and LoftCabin need to cap the right ends, and what
    // CabinAt needs to find the stretch around a pillar.
    if (!out.empty() && s.z >= out.back().z) e.FailAt("z", "stations go from the front (larger z) to the back");
    e.RejectUnknownFields();
    out.push_back(s);
  }
  return out;
}

// The names content may use, each of which is also in kCarMaterials. "indicatorRight" and
// "reverse" are left out because CarMeshesFor fills those slots itself, from the position of the
// blinkers and the inner part of the tail lights.
constexpr std::initializer_list<std::string_view> kMaterials = {
    "paint", "trim", "glass", "chrome", "headlight", "taillight", "indicator", "plate", "beaconRed", "beaconBlue", "stripe"};

void ReadLook(const ContentReader& r, CarLookSettings& l) {
  ReadColour(r, "paint", l.paint);
  ReadColour(r, "trim", l.trim, false);
  ReadColour(r, "glass", l.glass, false);
  l.body = ReadLoft(r, "body", 2);
  l.cabin = ReadLoft(r, "cabin", 2);
  r.OptionalList("pillars", l.pillars);
  for (const ContentReader& p : r.Array("parts", 0, 128)) {
    CarPart part;
    p.ReadOneOf("material", part.material, kMaterials);
    part.box = ReadBox(p);
    p.RejectUnknownFields();
    l.parts.push_back(std::move(part));
  }
  r.RejectUnknownFields();
}

SeatSettings ReadSeat(const ContentReader& r) {
  SeatSettings s;
  r.Read("name", s.name);
  s.position = ReadVec3(r, "position");
  r.Read("willGrantOwnership", s.willGrantOwnership);
  for (const ContentReader& side : r.Array("sides", 1, 4)) {
    EnterSideSettings e;
    e.position = ReadVec3(side, "position");
    side.Optional("mirror", e.mirror);
    side.RejectUnknownFields();
    s.sides.push_back(e);
  }
  // A seat without a door still carries a default DoorSettings, so hasDoor has to be tested before
  // `door` is used.
  if (auto door = r.OptionalObject("door")) {
    s.hasDoor = true;
    s.door.hinge = ReadVec3(*door, "hinge");
    door->Read("length", s.door.length, NumberRange::Positive());
    door->Read("bottom", s.door.bottom);
    door->Read("top", s.door.top);
    // DoorMesh takes the panel's height from top minus bottom, so it has to be positive.
    if (s.door.top <= s.door.bottom) door->FailAt("top", "must be above bottom");
    door->Optional("inverse", s.door.inverse);
    door->RejectUnknownFields();
  }
  r.RejectUnknownFields();
  return s;
}

}  // namespace

CarSettings LoadCarSettings(const ContentReader& r) {
  CarSettings s;
  s.file = r.File();
  r.Read("displayName", s.displayName);
  const ContentReader body = r.Object("body");
  body.Read("mass", s.mass, NumberRange::Between(100, 20000));
  body.Read("drag", s.drag, NumberRange::Between(0, 1));
  body.Read("angularDrag", s.angularDrag, NumberRange::Between(0, 10));
  s.centerOfMass = ReadVec3(body, "centerOfMass");
  for (const ContentReader& c : body.Array("colliders", 1, 16)) {
    // ReadBox leaves the check for unknown fields to this loop.
    s.colliders.push_back(ReadBox(c));
    c.RejectUnknownFields();
  }
  body.RejectUnknownFields();
  ReadWheels(r.Object("wheels"), s.wheels);
  const ContentReader brakes = r.Object("brakes");
  brakes.Read("brakeforce", s.brakeforce, NumberRange::Positive());
  brakes.Read("brakeTorque", s.brakeTorque, NumberRange::NonNegative());
  brakes.RejectUnknownFields();
  r.Read("upForceMultiplier", s.upForceMultiplier, NumberRange::Between(0, 1));
  r.Read("fuelCapacity", s.fuelCapacity, NumberRange::Positive());
  ReadEngine(r.Object("engine"), s.engine);
  ReadSound(r.Object("sound"), s.sound);
  r.Optional("turbo", s.turbo);
  ReadLook(r.Object("look"), s.look);
  for (const ContentReader& seat : r.Array("seats", 1, 9)) s.seats.push_back(ReadSeat(seat));
  // The array is read with a minimum of one seat, which is why front() can be used here. The order
  // of the seats in content therefore matters.
  if (!s.seats.front().willGrantOwnership) r.FailAt("seats", "the first seat is the driver's (willGrantOwnership)");
  const ContentReader camera = r.Object("camera");
  camera.Read("distance", s.cameraDistance, NumberRange::Positive());
  camera.Read("height", s.cameraHeight, NumberRange::NonNegative());
  camera.RejectUnknownFields();
  // Comes last, once every section has been asked for.
  r.RejectUnknownFields();
  return s;
}

std::vector<Gear> MakeGears(const EngineSettings& e, int drivenWheels) {
  std::vector<Gear> gears;
  // Turns crank torque into a factor of `torque` per driven wheel. With efficiency 0.9, final
  // drive 4, two wheels and torque 45 it is 3.6 / 90 = 0.04; 100 N·m in a gear of ratio 3 then
  // gives 100 * 3 * 0.04 = 12, which is 540 N·m at each wheel. A wheel count below 1 is taken as
  // 1.
  const float share = e.efficiency * e.finalDrive / (static_cast<float>(std::max(drivenWheels, 1)) * e.torque);
  for (float ratio : e.ratios) {
    // Piecewise straight between the points: both tangents of a stretch are its slope.
    std::vector<eng::Vec2> points = e.crankTorque;
    // Past MaxRPM the fuel is cut.
    const float cut = std::max(e.maxRPM + 150.0f, points.back().x + 1.0f);
    points.push_back({cut, 0});
    // No more than the tyres put down: the crank torque that gives the limit in this gear.
    if (e.maxWheelTorque > 0 && ratio != 0) {
      // The wheel torque worked back to the crank; fabs lets the same limit hold in reverse. With
      // the numbers above and a limit of 360 N·m, this is 360 / 5.4, about 66.7 N·m, so the 100
      // N·m point is lowered to that. The limit is applied before the slopes are taken, so the
      // straight lines between the points stay under it too.
      const float most = e.maxWheelTorque / (std::fabs(ratio) * e.efficiency * e.finalDrive / static_cast<float>(std::max(drivenWheels, 1)));
      for (eng::Vec2& p : points) p.y = std::min(p.y, most);
    }
    std::vector<eng::Keyframe> keys;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const float v = points[i].y * ratio * share;
      // Uses the same scaling as v, so value and slope agree, and both turn negative with the
      // reverse ratio.
      const auto slope = [&](std::size_t a, std::size_t b) {
        return (points[b].y - points[a].y) * ratio * share / (points[b].x - points[a].x);
      };
      // The first key has no stretch before it and the last none after it, so those outer tangents
      // are 0. At an inner key the two may differ, which makes a corner there.
      const float in = i > 0 ? slope(i - 1, i) : 0.0f;
      const float out = i + 1 < points.size() ? slope(i, i + 1) : 0.0f;
      keys.emplace_back(points[i].x, v, in, out);
    }
    gears.emplace_back(ratio, eng::Curve(std::move(keys)));
  }
  return gears;
}

}  // namespace game
