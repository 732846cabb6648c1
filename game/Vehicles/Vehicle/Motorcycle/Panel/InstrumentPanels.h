#pragma once
// The small instruments on vehicle dashboards and on the driving panel. They only read the
// vehicle and its engine (speed, RPM, gear, fuel).
//
// The dashboards (PanelController, TwinDigitalPanelController, SportDigitalPanelController)
// are live only on the device of the vehicle's network owner, the one who drives: elsewhere
// they are switched off and their needles, displays and texts hidden, so passengers and
// bystanders see a dark dashboard. A needle is given a pivot when the instrument starts (an
// "axis" object under its parent, where the needle was), so its turns are relative to the
// pose it was modelled in.
//
//   PanelController              needle cluster: RPM, speed and fuel needles (each optional)
//                                and the speed and gear texts (the speed every panelDelay s)
//   TwinDigitalPanelController   digital display of two speed texts, a gear text and two
//                                scrolling bars (RPM, fuel) drawn by texture offset
//   SportDigitalPanelController  digital display with one speed text and an RPM bar laid out
//                                by a curve
//   TwinNeedlePanel              two needles: speed and RPM (every frame, on every peer)
//   PainelTemp                   one needle (it shows the speed)
//   PlainPanelMarker             no behaviour: marks a model's own dashboard
//   FuelGauge                    the fuel needle of the driving panel (the local seat's
//                                vehicle): MaxRotation full, MinRotation empty
#include <string>

#include "engine/core/Curve.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace eng {
class Renderer;
class Text;
class Transform;
}  // namespace eng

namespace game {

class Vehicle;

// Gives `needle` its pivot: an "axis" object under the needle's parent with its pose, the
// needle moved under it. Returns the pivot (the needle itself when it has no parent).
eng::Transform* MakeNeedlePivot(eng::Transform* needle);

// What the dashboards share: finding the vehicle, following its owner, showing or hiding
// what they drive.
class OwnerDashboard : public eng::Component {
 public:
  eng::Ref<Vehicle> v;
  float panelDelay = 0.2f;

  // Live on this device (it drives the vehicle).
  bool Live() const { return live_; }

  void Start() override;
  void OnDestroy() override;

 protected:
  virtual void SetShown(bool shown) = 0;
  virtual void OnLive(bool live) {}
  // km/h of the vehicle's body.
  float SpeedKmh() const;

 private:
  void Apply(bool local);
  bool live_ = false;
  std::uint64_t listener_ = 0;
};

class PanelController : public OwnerDashboard {
 public:
  eng::Ref<eng::Transform> RpmPointer, SpeedPointer, FuelPointer;
  float RpmMax = 9000, RpmRotation = 240, SpeedMax = 160, SpeedRotation = 240, FuelRotation = 90;
  eng::Ref<eng::Text> SpeedText, GearText;
  float time = 0;

  void Start() override;
  void FixedUpdate() override;

 protected:
  void SetShown(bool shown) override;
};

class TwinDigitalPanelController : public OwnerDashboard {
 public:
  eng::Ref<eng::Text> SpeedText, SpeedText2, GearText;
  eng::Ref<eng::Renderer> rpm, gas;
  int materialRpmIndex = 0, materialGasIndex = 0;

  void FixedUpdate() override;

 protected:
  void SetShown(bool shown) override;
  void OnLive(bool live) override;

 private:
  eng::Routine SpeedRoutine(eng::Ref<eng::Text> text);
  eng::RoutineHandle speed1_, speed2_;
};

class SportDigitalPanelController : public OwnerDashboard {
 public:
  eng::Ref<eng::Text> SpeedText, GearText;
  eng::Ref<eng::Renderer> rpm, gas;
  int materialRpmIndex = 0, materialGasIndex = 0;
  // RPM -> the RPM bar's texture offset.
  eng::Curve rpmCurve = eng::Curve::Linear(0, 0, 10000, -0.5f);

  void FixedUpdate() override;

 protected:
  void SetShown(bool shown) override;
  void OnLive(bool live) override;

 private:
  eng::Routine SpeedRoutine();
  eng::RoutineHandle speed_;
};

class TwinNeedlePanel : public eng::Component {
 public:
  float rotationMax1 = 240, speedMax1 = 160;
  eng::Ref<eng::Transform> pointer1;
  float rotationMax2 = 240, rpmMax2 = 10000;
  eng::Ref<eng::Transform> pointer2;
  eng::Ref<Vehicle> vehicle;

  void Start() override;
  void Update() override;
};

class PainelTemp : public eng::Component {
 public:
  float rotationMax = 240, speedMax = 160;
  eng::Ref<eng::Transform> pointer;
  eng::Ref<Vehicle> vehicle;

  void Start() override;
  void Update() override;
};

// No behaviour: the marker of a model's own dashboard.
class PlainPanelMarker : public eng::Component {};

class FuelGauge : public eng::Component {
 public:
  eng::Ref<eng::Transform> indicator;
  float MinRotation = 90, MaxRotation = -90;

  // The needle's angle for a tank (0..1).
  float Angle(float fuel) const;
  void FixedUpdate() override;
};

}  // namespace game
