/*
 * Runs a delivery tour from offer to pay. While on duty, the Offers routine puts drawn tours in
 * availableJob; AcceptJob moves one to activeJob and ends the duty. Update then compares the
 * player's position with the points and calls ReachPickup once, then Deliver for each door. The
 * last delivery moves the tour to jobFinished, where it stays until RecieveCash clears it. The
 * markers are part of the state: a door still shown is a door still to be served.
 */
#include "game/Roleplaying/Jobs/IEatDelivery/IEatDeliverySystem.h"

#include <cmath>
#include <exception>

#include "engine/core/Log.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/MoneySystem/MoneyController.h"
#include "game/Roleplaying/Jobs/IEatDelivery/DeliveryPoint.h"
#include "game/Roleplaying/Jobs/NuberSystem.h"

namespace game {
namespace {

// Distance on the ground, with height left out; Update checks the height on its own.
float PlanDistance(eng::Vec3 a, eng::Vec3 b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

}  // namespace

void IEatDeliverySystem::Awake() { InstanceSlot() = this; }

void IEatDeliverySystem::Start() { HideAll(); }

void IEatDeliverySystem::OnDestroy() {
  // The slot is cleared only if it still holds this object, so a system that has since taken it
  // over stays registered.
  if (InstanceSlot().Get() == this) InstanceSlot().Reset();
}

// Range leaves out its upper bound, hence the + 1: for {2, 5} it is asked for 2 to 6 and gives 2,
// 3, 4 or 5.
int IEatDeliverySystem::Draw(SecondsRange r) { return GetRuntime().Rng().Range(r.min, r.max + 1); }

// Null for an index out of range, an empty Ref or an object without the component, so callers test
// the result instead of the index.
DeliveryPoint* IEatDeliverySystem::Point(int id) const {
  if (id < 0 || id >= static_cast<int>(DeliverPoints.size())) return nullptr;
  const eng::Transform* t = DeliverPoints[static_cast<std::size_t>(id)].Get();
  return t ? t->GetGameObject().GetComponent<DeliveryPoint>() : nullptr;
}

GetDeliveryPoint* IEatDeliverySystem::Pickup(int index) const {
  if (index < 0 || index >= static_cast<int>(GetDeliveryJobPoints.size())) return nullptr;
  const eng::Transform* t = GetDeliveryJobPoints[static_cast<std::size_t>(index)].Get();
  return t ? t->GetGameObject().GetComponent<GetDeliveryPoint>() : nullptr;
}

void IEatDeliverySystem::HideAll() {
  for (int i = 0; i < static_cast<int>(DeliverPoints.size()); ++i)
    if (DeliveryPoint* p = Point(i)) p->Show(false);
  for (int i = 0; i < static_cast<int>(GetDeliveryJobPoints.size()); ++i)
    if (GetDeliveryPoint* p = Pickup(i)) p->Show(false);
}

std::string IEatDeliverySystem::PickupName(const DeliveryJob& job) const {
  const GetDeliveryPoint* p = Pickup(job.GetDeliveryPoint);
  return p ? p->restaurant : std::string();
}

// ---- Duty and offers -------------------------------------------------------------------------

void IEatDeliverySystem::SetAvailable(bool value) {
  available_ = value;
  // The running routine is stopped before another starts; otherwise going on duty twice would
  // leave two loops writing availableJob.
  if (offers_) StopRoutine(offers_);
  offers_ = {};
  if (value) {
    if (NuberSystem* other = NuberSystem::Instance(); other && other->available()) other->SetAvailable(false);
    offers_ = StartRoutine(Offers());
  } else {
    availableJob.reset();
  }
  OnAvailableChanged.Raise(value);
}

// Each leg is measured from the restaurant, not from the door before it: doors 100, 250 and 150
// away at a rate of 1 pay 500. A point that cannot be found adds nothing, and a missing restaurant
// makes the whole tour worth 0.
float IEatDeliverySystem::ValueOf(const DeliveryJob& job) const {
  const eng::Transform* from = job.GetDeliveryPoint >= 0 && job.GetDeliveryPoint < static_cast<int>(GetDeliveryJobPoints.size())
                                   ? GetDeliveryJobPoints[static_cast<std::size_t>(job.GetDeliveryPoint)].Get()
                                   : nullptr;
  if (!from) return 0;
  float total = 0;
  for (int id : job.DeliveryPoints)
    if (id >= 0 && id < static_cast<int>(DeliverPoints.size()))
      if (const eng::Transform* to = DeliverPoints[static_cast<std::size_t>(id)].Get())
        total += eng::Vec3::Distance(from->Position(), to->Position());
  return total * moneyPerMeter;
}

std::optional<DeliveryJob> IEatDeliverySystem::DrawJob() {
  const int points = static_cast<int>(DeliverPoints.size());
  const int pickups = static_cast<int>(GetDeliveryJobPoints.size());
  if (pickups == 0 || points < settings.minDeliveries) {
    eng::Log::Error("delivery: {} points and {} restaurants: no tour to offer", points, pickups);
    return std::nullopt;
  }
  eng::Random& rng = GetRuntime().Rng();
  // Capped at the number of points, because the loop below draws until it has that many different
  // ones and would never end if asked for more. With 4 points and a draw of 6, the tour visits all
  // 4.
  const int count = std::min(points, rng.Range(settings.minDeliveries, settings.maxDeliveries + 1));
  DeliveryJob job;
  while (static_cast<int>(job.DeliveryPoints.size()) < count) job.DeliveryPoints.insert(rng.Range(0, points));
  job.GetDeliveryPoint = rng.Range(0, pickups);
  job.deliveriesLeft = count;
  job.Value = ValueOf(job);
  return job;
}

eng::Routine IEatDeliverySystem::Offers() {
  while (true) {
    // A tour under way ends the duty. The state is changed here directly, since SetAvailable would
    // stop the very routine that is running.
    if (!available_ || activeJob) {
      availableJob.reset();
      available_ = false;
      OnAvailableChanged.Raise(false);
      co_return;
    }
    co_await eng::WaitForRealSeconds(static_cast<float>(Draw(settings.offerWait)));
    // The state may have changed during the wait, so it is tested again before an offer is drawn;
    // continue leads to the exit above.
    if (!available_ || activeJob) continue;
    availableJob = DrawJob();
    // RefuseJob only clears the offer. This wait still runs to its end, and then the wait for the
    // next offer begins.
    co_await eng::WaitForRealSeconds(static_cast<float>(Draw(settings.offerShown)));
    availableJob.reset();
  }
}

bool IEatDeliverySystem::AcceptJob() {
  // A finished tour blocks a new one until RecieveCash has cleared it, so jobFinished is not
  // overwritten by a later tour.
  if (!availableJob || activeJob || jobFinished) return false;
  // Copied before going off duty, because SetAvailable(false) clears availableJob.
  activeJob = availableJob;
  SetAvailable(false);
  if (GetDeliveryPoint* p = Pickup(activeJob->GetDeliveryPoint)) p->Show(true);
  return true;
}

// Drops the tour without pay, whether or not the food was collected. A finished tour waiting for
// its pay is left alone.
void IEatDeliverySystem::CancelJob() {
  activeJob.reset();
  HideAll();
}

bool IEatDeliverySystem::RecieveCash(bool triple) {
  if (!jobFinished) return false;
  const float pay = jobFinished->Value * (triple ? 2.0f : 1.0f);
  // Cleared before the payment, so a tour is paid at most once: a second call finds nothing and
  // returns false.
  jobFinished.reset();
  try {
    return MoneyController::AddMoney({"Delivery App", pay});
  } catch (const std::exception& e) {
    eng::Log::Exception(fmt::format("delivery: paying the tour: {}", e.what()));
    return false;
  }
}

// ---- Progress --------------------------------------------------------------------------------

void IEatDeliverySystem::ReachPickup(int index) {
  // Does nothing for another restaurant or once the food is collected, so repeated calls cannot
  // show doors again that were already served.
  if (!activeJob || activeJob->pickedUp || index != activeJob->GetDeliveryPoint) return;
  activeJob->pickedUp = true;
  if (GetDeliveryPoint* p = Pickup(index)) p->Show(false);
  for (int id : activeJob->DeliveryPoints)
    if (DeliveryPoint* p = Point(id)) p->Show(true);
}

void IEatDeliverySystem::Deliver(int id) {
  if (!activeJob || !activeJob->pickedUp) return;
  DeliveryPoint* p = Point(id);
  // DeliveryPoints keeps its ids for the whole tour; the hidden marker is what marks a door as
  // served and stops it from counting twice.
  if (!p || !p->Shown() || !activeJob->DeliveryPoints.count(id)) return;
  p->Show(false);
  // In a tour of 3 the count goes 2, 1, 0, and only the third delivery gets past this line.
  if (--activeJob->deliveriesLeft > 0) return;
  jobFinished = activeJob;
  activeJob.reset();
  ++completed_;
}

void IEatDeliverySystem::Update() {
  Player* player = Player::Owner();
  if (!player) return;
  // One job at a time: the taxi on duty takes this one off.
  if (available_)
    if (NuberSystem* other = NuberSystem::Instance(); other && other->available()) SetAvailable(false);
  if (!activeJob) return;
  // Only the local player's own character reaches the points.
  const eng::Vec3 at = player->GetTransform().Position();
  const float r = settings.pointRadius;
  if (!activeJob->pickedUp) {
    const int index = activeJob->GetDeliveryPoint;
    // Reached within the radius on the ground and less than 4 units of height: with radius 6, a
    // point 3 away in x and 4 in z is at distance 5 and counts, but not from a bridge 5 above it.
    if (const GetDeliveryPoint* p = Pickup(index); p && PlanDistance(p->GetTransform().Position(), at) <= r &&
                                                   std::fabs(p->GetTransform().Position().y - at.y) < 4)
      ReachPickup(index);
    return;
  }
  // A copy, because the last Deliver resets activeJob and would destroy the set while the loop
  // walks through it.
  const std::set<int> left = activeJob->DeliveryPoints;
  for (int id : left) {
    const DeliveryPoint* p = Point(id);
    if (p && p->Shown() && PlanDistance(p->GetTransform().Position(), at) <= r &&
        std::fabs(p->GetTransform().Position().y - at.y) < 4)
      Deliver(id);
    // The tour was completed by the Deliver above, so there is no job left to check the other
    // doors against.
    if (!activeJob) return;
  }
}

}  // namespace game
