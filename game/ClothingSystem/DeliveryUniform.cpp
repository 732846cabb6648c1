/*
 * Compares the delivery duty with what the local wardrobe wears on every update and corrects the
 * difference.
 */
#include "game/ClothingSystem/DeliveryUniform.h"

#include "game/ClothingSystem/ChangeClothingPiece.h"
#include "game/ClothingSystem/SkinCustomizationSystem.h"
#include "game/Roleplaying/Jobs/IEatDelivery/IEatDeliverySystem.h"

namespace game {

void DeliveryUniform::Update() {
  const IEatDeliverySystem* delivery = IEatDeliverySystem::Instance();
  const bool onDuty = delivery && delivery->available();
  SkinCustomizationSystem* w = ChangeClothingPiece::LocalWardrobe();
  auto* dressed = dynamic_cast<SkinCustomizationSystem*>(dressed_.Get());
  if (!onDuty) {
    if (dressed) dressed->TakeOffUniform();
    dressed_.Reset();
    return;
  }
  if (!w || !w->StoresClothing()) return;
  const int outfit = delivery->settings.outfitPiece;
  // If the player picks another piece of the outfit's category, AddClothingPiece ends the uniform,
  // and the next update on duty puts it on again.
  if (w->Uniform() != outfit) w->PutOnUniform(outfit);
  dressed_ = w;
}

}  // namespace game
