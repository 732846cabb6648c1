#pragma once
// The inventory screen ("Mochila", also the I key): one entry per carried item with its
// count and total weight, the load as "carrying/capacity kg", and Usar / Jogar fora acting
// on the selected entry (one piece each time).
#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace eng {
class Runtime;
class Text;
}  // namespace eng

namespace game {

class Inventory;

class InventoryCanvasController : public eng::Component {
 public:
  eng::Ref<eng::GameObject> screen, content, button;
  eng::Ref<eng::Text> weight;
  // The selected item id (-1: none).
  int selectedItem = -1;

  void Show();
  void Hide();
  void Toggle();
  void Rebuild();
  void Select(int id);
  bool UseSelected();
  bool DropSelected();

  void Update() override;
  void OnDestroy() override;

 private:
  eng::ListenerId listener_ = 0;
  eng::Ref<Inventory> watched_;
};

InventoryCanvasController& BuildInventoryCanvas(eng::Runtime& rt);

}  // namespace game
