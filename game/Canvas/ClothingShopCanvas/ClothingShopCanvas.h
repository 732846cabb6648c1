#pragma once
// The clothing shop's screen: a panel on the right with one row per selector (the category,
// arrows round its pieces and arrows round the chosen piece's textures), the police uniform's
// row, and "Salvar e sair". While it is shown the HUD's camera button and minimap step aside.
// One per HUD (Instance); the shop's volume opens it.
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Runtime.h"
#include "game/ClothingSystem/ClothingTypes.h"

namespace eng {
class Button;
}

namespace game {

class ChangeClothingPiece;
struct ClothingShopSettings;

namespace shop_text {
inline constexpr std::string_view kTitle = "Varal Modas";
inline constexpr std::string_view kSubtitle = "Escolha à vontade: aqui as roupas não custam nada.";
inline constexpr std::string_view kSaveAndExit = "Salvar e sair";
inline constexpr std::string_view kPolice = "Polícia";
std::string_view CategoryLabel(ClothingCategory c);
}  // namespace shop_text

class ClothingShopCanvas : public eng::Component {
 public:
  static ClothingShopCanvas* Instance() { return InstanceSlot().Get(); }
  static void SetInstance(ClothingShopCanvas* c) { InstanceSlot() = c; }

  std::vector<eng::Ref<ChangeClothingPiece>> selectors;
  eng::Ref<eng::Button> saveAndExit;
  // Hidden while the screen is shown.
  std::vector<eng::Ref<eng::GameObject>> objsToHide;

  // The selector of a category (the police one for Vest), or none.
  ChangeClothingPiece* SelectorOf(ClothingCategory category) const;
  // Reads again what the local player wears (every selector).
  void Refresh();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  struct Tag {};
  static eng::Ref<ClothingShopCanvas>& InstanceSlot() { return eng::PerRuntime<eng::Ref<ClothingShopCanvas>, Tag>(); }
};

// Builds the (hidden) screen under the HUD's root with the shop's selectors.
ClothingShopCanvas& BuildClothingShopCanvas(eng::Runtime& rt, eng::GameObject& hud, const ClothingShopSettings& shop);

}  // namespace game
