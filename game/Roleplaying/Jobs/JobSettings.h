#pragma once
// The tunable values of the taxi and delivery jobs, as content/jobs/jobs.json gives them.
// Waits are whole seconds drawn uniformly between the two numbers (both included). An
// unknown or out-of-range field is an error naming the file and the field.
#include <string>
#include <vector>

namespace eng {
class Content;
class ContentReader;
}  // namespace eng

namespace game {

struct SecondsRange {
  int min = 0, max = 0;
};

struct TaxiSettings {
  float moneyPerMeter = 0.87f;
  SecondsRange offerWait{6, 11};    // before an offer comes
  SecondsRange offerShown{15, 34};  // how long it stays
  float boardRadius = 10;    // the passenger gets in when the car stops this near
  float stoppedSpeed = 0.3f; // m/s, either way: a car rolling slower counts as stopped
  float arriveRadius = 10;   // it gets out this near its destination
  float doneRadius = 2;      // and the ride is complete when it has walked this near
  float walkInput = 0.5f;    // half a stick: it walks
  std::string passengerIcon = "icon:passenger";
  std::string destinationIcon = "icon:destination";
};

struct DeliverySettings {
  float moneyPerMeter = 1;
  SecondsRange offerWait{2, 5};
  SecondsRange offerShown{15, 34};
  int minDeliveries = 3, maxDeliveries = 6;
  float pointRadius = 6;    // the player's character this near a point reaches it
  int deliveryPoints = 40;  // doors of the city that order food
  std::string pointIcon = "icon:destination";
  int outfitPiece = 21;     // the delivery outfit in the clothing catalogue
};

struct JobSettings {
  TaxiSettings taxi;
  DeliverySettings delivery;
  std::vector<std::string> restaurants;  // where tours are picked up
};

JobSettings LoadJobSettings(const eng::ContentReader& r);
JobSettings LoadJobSettings(const eng::Content& content);

}  // namespace game
