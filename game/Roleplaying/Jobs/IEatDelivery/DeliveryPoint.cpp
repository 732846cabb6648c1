/*
 * Shows and hides the points of a delivery tour, switching the marker and the minimap icon
 * together. Both point classes share one helper, and Shown reads the marker alone, so a point
 * without a marker never counts as shown.
 */
#include "game/Roleplaying/Jobs/IEatDelivery/DeliveryPoint.h"

#include "game/Minimap/MinimapIcon.h"
#include "game/Roleplaying/Jobs/JobMarker.h"

namespace game {
namespace {

void ShowPoint(eng::Component& point, JobMarker* marker, bool shown) {
  if (marker) marker->Show(shown);
  if (MinimapIcon* icon = point.GetComponent<MinimapIcon>()) icon->SetEnabled(shown);
}

}  // namespace

void DeliveryPoint::Show(bool shown) { ShowPoint(*this, marker.Get(), shown); }
bool DeliveryPoint::Shown() const { return marker && marker->Shown(); }
void GetDeliveryPoint::Show(bool shown) { ShowPoint(*this, marker.Get(), shown); }
bool GetDeliveryPoint::Shown() const { return marker && marker->Shown(); }

}  // namespace game
