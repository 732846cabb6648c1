/*
 * Turns a motorcycle's content record into checked settings, and those settings into the gear
 * curves its engine runs on. LoadMotorcycleSettings reads the frame fields itself, hands the
 * engine block to ReadEngine and the two colours to ReadColour, and rejects leftover field names
 * once the known ones have been read. MakeMotorcycleGears works later from the finished engine
 * settings and relies on what ReadEngine enforced: torque points with strictly rising RPM and
 * ratios that fall from first gear on.
 */
#include "game/Vehicles/Vehicle/Motorcycle/MotorcycleSettings.h"

#include <algorithm>
#include <cmath>

#include "engine/content/ContentReader.h"

namespace game {

using eng::ContentReader;
using eng::NumberRange;

namespace {

void ReadColour(const ContentReader& r, std::string_view key, eng::Rgba& out) {
  std::string text;
  // FromHex runs only when the key is present, so a missing colour leaves the default from the
  // settings struct in place.
  if (r.Optional(key, text) && !eng::Rgba::FromHex(text.c_str(), out))
    r.FailAt(key, "expected a colour \"#RRGGBB\" or \"#RRGGBBAA\"");
}

void ReadEngine(const ContentReader& r, MotorcycleEngineSettings& e) {
  r.Read("launchAccel", e.launchAccel, NumberRange::Positive());
  r.Read("maxRPM", e.maxRPM, NumberRange::Between(1000, 20000));
  r.Read("standbyRPM", e.standbyRPM, NumberRange::Between(300, 5000));
  if (e.standbyRPM >= e.maxRPM) r.FailAt("standbyRPM", "must be below maxRPM");
  r.Read("finalDrive", e.finalDrive, NumberRange::Positive());
  r.Read("limitRPMDrop", e.limitRPMDrop, NumberRange::NonNegative());
  r.Optional("fuelConsumptionIdle", e.fuelConsumptionIdle, NumberRange::NonNegative());
  r.Optional("fuelConsumptionMax", e.fuelConsumptionMax, NumberRange::NonNegative());
  r.Optional("delayToChangeGear", e.delayToChangeGear, NumberRange::Between(0.01, 2));
  r.Optional("rpmMultiplier", e.rpmMultiplier, NumberRange::Positive());
  r.Optional("wheelieMultiplier", e.wheelieMultiplier, NumberRange::NonNegative());
  r.Optional("wheelieTop", e.wheelieTop, NumberRange::Between(15, 120));
  for (const ContentReader& p : r.Array("crankTorque", 2, 32)) {
    // The size test has to come first and Fail must not return, because the next line indexes both
    // elements.
    if (!p.IsArray() || p.Json().size() != 2) p.Fail("expected [rpm, torque]");
    const float rpm = p.Json()[0].get<float>(), t = p.Json()[1].get<float>();
    if (!std::isfinite(rpm) || !std::isfinite(t) || rpm < 0 || t < 0) p.Fail("expected finite values >= 0");
    // Two points at the same RPM are refused as well: MakeMotorcycleGears divides by the RPM gap
    // between neighbours.
    if (!e.crankTorque.empty() && rpm <= e.crankTorque.back().x) p.Fail("expected rising RPM");
    e.crankTorque.push_back({rpm, t});
  }
  r.ReadList("ratios", e.ratios, NumberRange::Positive(), 1, 8);
  // Ratios such as 2.8, 1.9, 1.4 pass, while 2.8, 2.8 fails. First gear must be the largest, as it
  // is the divisor that scales the other gears.
  for (std::size_t i = 1; i < e.ratios.size(); ++i)
    if (e.ratios[i] >= e.ratios[i - 1]) r.FailAt("ratios", "expected falling ratios, first gear first");
  r.RejectUnknownFields();
}

}  // namespace

MotorcycleSettings LoadMotorcycleSettings(const ContentReader& r) {
  MotorcycleSettings s;
  s.file = r.File();
  r.Read("displayName", s.displayName);
  r.Read("mass", s.mass, NumberRange::Between(20, 1000));
  r.Optional("drag", s.drag, NumberRange::NonNegative());
  r.Optional("angularDrag", s.angularDrag, NumberRange::NonNegative());
  r.Optional("centerOfMassHeight", s.centerOfMassHeight, NumberRange::Between(0, 2));
  r.Read("wheelbase", s.wheelbase, NumberRange::Between(0.8, 2.5));
  r.Read("wheelRadius", s.wheelRadius, NumberRange::Between(0.15, 0.6));
  r.Optional("suspensionDistance", s.suspensionDistance, NumberRange::Between(0.02, 0.5));
  r.Optional("spring", s.spring, NumberRange::Positive());
  r.Optional("damper", s.damper, NumberRange::NonNegative());
  r.Read("brakeforce", s.brakeforce, NumberRange::Positive());
  r.Read("handbrakeforce", s.handbrakeforce, NumberRange::Positive());
  r.Optional("maxSteerAngle", s.maxSteerAngle, NumberRange::Between(1, 60));
  r.Optional("maxLean", s.maxLean, NumberRange::Between(0, 60));
  r.Read("fuelCapacity", s.fuelCapacity, NumberRange::Positive());
  r.Optional("willRemoveCluth", s.willRemoveCluth);
  r.Optional("pillion", s.pillion);
  ReadColour(r, "paint", s.paint);
  ReadColour(r, "trim", s.trim);
  r.Optional("cameraDistance", s.cameraDistance, NumberRange::Between(1, 20));
  r.Optional("cameraHeight", s.cameraHeight, NumberRange::Between(0, 5));
  ReadEngine(r.Object("engine"), s.engine);
  const ContentReader snd = r.Object("sound");
  snd.Read("cylinders", s.sound.cylinders, NumberRange::Between(1, 12));
  snd.Read("roughness", s.sound.roughness, NumberRange::Fraction());
  snd.Read("brightness", s.sound.brightness, NumberRange::Fraction());
  snd.Read("intake", s.sound.intake, NumberRange::Fraction());
  snd.Optional("volume", s.sound.volume, NumberRange::Fraction());
  snd.RejectUnknownFields();
  r.RejectUnknownFields();
  return s;
}

std::vector<Gear> MakeMotorcycleGears(const MotorcycleEngineSettings& e) {
  std::vector<Gear> gears;
  float peak = 0;
  for (const eng::Vec2& p : e.crankTorque) peak = std::max(peak, p.y);
  // A crank with no torque, or no ratios, gives an empty list, which also keeps the divisions
  // below away from zero.
  if (peak <= 0 || e.ratios.empty()) return gears;
  std::vector<eng::Vec2> points = e.crankTorque;
  // Closes the curve at zero torque. With maxRPM 9000 and a last point at 8500 the end lies at
  // 9150; with a last point at 9500 it lies at 9501, so RPM still rises.
  points.push_back({std::max(e.maxRPM + 150.0f, points.back().x + 1.0f), 0});
  for (float ratio : e.ratios) {
    // With a peak of 60 and ratios 2.5 and 1.5, k is 1/60 in first and 0.6/60 in second, so the
    // curves peak at 1 and 0.6.
    const float k = ratio / e.ratios[0] / peak;
    std::vector<eng::Keyframe> keys;
    for (std::size_t i = 0; i < points.size(); ++i) {
      // Each key takes the slope of the segment on either side as its tangents, which keeps the
      // curve straight between points instead of overshooting them. The slope carries k because
      // the values do.
      const auto slope = [&](std::size_t a, std::size_t b) { return (points[b].y - points[a].y) * k / (points[b].x - points[a].x); };
      keys.emplace_back(points[i].x, points[i].y * k, i > 0 ? slope(i - 1, i) : 0.0f,
                        i + 1 < points.size() ? slope(i, i + 1) : 0.0f);
    }
    gears.emplace_back(ratio, eng::Curve(std::move(keys)));
  }
  return gears;
}

}  // namespace game
