/*
 * Answers the tutorial's questions about jobs and the drink with callbacks that read the taxi,
 * delivery and inventory singletons.
 */
#include "game/Tutorial/TutorialJobs.h"

#include "game/Inventory/Inventory.h"
#include "game/Roleplaying/Jobs/IEatDelivery/IEatDeliverySystem.h"
#include "game/Roleplaying/Jobs/NuberSystem.h"

namespace game {

TutorialProgress JobsTutorialProgress() {
  TutorialProgress p;
  // The callbacks capture nothing and look the singletons up at every call, so a system may appear
  // or go away later; an absent one counts as no.
  p.jobAvailable = [] {
    const NuberSystem* taxi = NuberSystem::Instance();
    const IEatDeliverySystem* delivery = IEatDeliverySystem::Instance();
    return (taxi && taxi->available()) || (delivery && delivery->available());
  };
  p.jobActive = [] {
    const NuberSystem* taxi = NuberSystem::Instance();
    const IEatDeliverySystem* delivery = IEatDeliverySystem::Instance();
    return (taxi && taxi->activeJob.has_value()) || (delivery && delivery->activeJob.has_value());
  };
  // The drink the thirst hint sends the player to buy is the catalogue's first item.
  p.hasDrink = [] {
    const Inventory* bag = Inventory::Local();
    return bag && bag->CountOf(0) > 0;
  };
  return p;
}

}  // namespace game
