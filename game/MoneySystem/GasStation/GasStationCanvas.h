#pragma once
// The gas station's refuelling screen for the vehicle the local player drives: the slider
// picks the level the tank should reach (never below what it holds), the cost is
// costPerLiter x (level - fuel) x the tank's litres, shown as "R$ 0.00", and "Abastecer"
// pays "Posto Zoz Uvovover" and fills the tank to that level through the vehicle's server
// call. The screen closes at the next change of the player's human state.
//
// The pumps (ServicePlace for drivers) show the "Abastecer" entrance while the driven
// vehicle stands within 3 m of one.
#include <string>
#include <string_view>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace eng {
class Runtime;
class Slider;
class Text;
}  // namespace eng

namespace game {

struct CityLayout;
class Vehicle;

inline constexpr std::string_view kGasStationPixSender = "Posto Zoz Uvovover";

class GasStationCanvas : public eng::Component {
 public:
  eng::Ref<eng::Text> cost;
  eng::Ref<eng::Text> tank;
  eng::Ref<eng::Slider> fuelSlider;
  eng::Ref<eng::GameObject> screen;
  eng::Ref<eng::GameObject> entrance;
  eng::Ref<eng::GameObject> freeButton;
  float costPerLiter = 6.7f;

  static GasStationCanvas* Instance();

  // The vehicle being refuelled: the one the local player drives.
  Vehicle* Target() const;
  // costPerLiter x (slider - fuel) x litres (0 without a vehicle).
  float Cost() const;
  // Pays and fills the tank to the slider's level; false (nothing changes) when the payment
  // is refused or there is nothing to fill.
  bool FillTank();
  // Fills the tank completely without payment.
  bool FillTankForFree();
  // The pump: shows or hides the entrance.
  void SetAtPump(bool present);
  void Open();
  void Close();

  void Update() override;
  void OnDestroy() override;

 private:
  void Refresh();
  bool atPump_ = false;
  int openedState_ = -1;  // the human state when the screen opened
};

// Builds the screen (hidden) and the pumps of the city's gas station (or, without a city,
// one pump beside `spawn`).
GasStationCanvas& BuildGasStation(eng::Runtime& rt, const CityLayout* city, eng::Vec3 spawn, bool screens);

}  // namespace game
