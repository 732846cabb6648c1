/*
 * Reads the job settings from JSON and checks them on the way. The taxi and delivery sections may
 * each be missing, which leaves the struct's defaults in force. Limits on single fields are
 * checked as they are read, and rules that tie two values together right after.
 */
#include "game/Roleplaying/Jobs/JobSettings.h"

#include "engine/content/Content.h"
#include "engine/content/ContentReader.h"

namespace game {
namespace {

// Reads a pair such as [6, 11] as whole numbers from 0 to 3600. Exactly two entries are asked for,
// since both are indexed directly below.
SecondsRange ReadRange(const eng::ContentReader& r, std::string_view key) {
  const std::vector<eng::ContentReader> both = r.Array(key, 2, 2);
  SecondsRange out{both[0].AsInt(eng::NumberRange::Between(0, 3600)), both[1].AsInt(eng::NumberRange::Between(0, 3600))};
  // Equal numbers are accepted and make a fixed value: [5, 5] always draws 5. A reversed pair
  // would give the draw an empty range.
  if (out.max < out.min) r.FailAt(key, "the second number must be at least the first");
  return out;
}

}  // namespace

JobSettings LoadJobSettings(const eng::ContentReader& r) {
  using eng::NumberRange;
  JobSettings s;
  if (auto t = r.OptionalObject("taxi")) {
    TaxiSettings& x = s.taxi;
    t->Optional("moneyPerMeter", x.moneyPerMeter, NumberRange::NonNegative());
    if (t->Has("offerWait")) x.offerWait = ReadRange(*t, "offerWait");
    if (t->Has("offerShown")) x.offerShown = ReadRange(*t, "offerShown");
    t->Optional("boardRadius", x.boardRadius, NumberRange::Positive());
    t->Optional("stoppedSpeed", x.stoppedSpeed, NumberRange::NonNegative());
    t->Optional("arriveRadius", x.arriveRadius, NumberRange::Positive());
    t->Optional("doneRadius", x.doneRadius, NumberRange::Positive());
    t->Optional("walkInput", x.walkInput, NumberRange::Between(0.05, 1));
    t->Optional("passengerIcon", x.passengerIcon);
    t->Optional("destinationIcon", x.destinationIcon);
    t->RejectUnknownFields();
  }
  if (auto d = r.OptionalObject("delivery")) {
    DeliverySettings& x = s.delivery;
    d->Optional("moneyPerMeter", x.moneyPerMeter, NumberRange::NonNegative());
    if (d->Has("offerWait")) x.offerWait = ReadRange(*d, "offerWait");
    if (d->Has("offerShown")) x.offerShown = ReadRange(*d, "offerShown");
    if (d->Has("deliveries")) {
      // A count of deliveries rather than seconds, but read by the same helper, so it gets the
      // same order check and upper limit of 3600.
      const SecondsRange n = ReadRange(*d, "deliveries");
      if (n.min < 1) d->FailAt("deliveries", "a tour has at least one delivery");
      x.minDeliveries = n.min;
      x.maxDeliveries = n.max;
    }
    d->Optional("pointRadius", x.pointRadius, NumberRange::Positive());
    d->Optional("deliveryPoints", x.deliveryPoints, NumberRange::Between(1, 1000));
    d->Optional("pointIcon", x.pointIcon);
    d->Optional("outfitPiece", x.outfitPiece, NumberRange::NonNegative());
    d->RejectUnknownFields();
    // Checked after both values are read, since either may be a default: deliveries of [3, 50]
    // with the default 40 points is refused. A city can still offer fewer doors than this asks
    // for, and DrawJob then shortens the tour.
    if (x.deliveryPoints < x.maxDeliveries)
      d->FailAt("deliveryPoints", "there must be at least as many points as deliveries in a tour");
  }
  // Unlike the two sections above, this list is required and needs at least one name.
  for (const eng::ContentReader& e : r.Array("restaurants", 1)) s.restaurants.push_back(e.AsString());
  r.RejectUnknownFields();
  return s;
}

JobSettings LoadJobSettings(const eng::Content& content) {
  return LoadJobSettings(content.LoadJson("jobs/jobs.json").Reader());
}

}  // namespace game
