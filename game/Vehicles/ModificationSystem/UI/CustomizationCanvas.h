#pragma once
// The workshop ("Oficina"): opened from the workshop's bay while the player drives their own
// garage vehicle. While it is open the vehicle stands still with the hand brake on, the
// player cannot be hurt and the driving screen is hidden; it closes by its buttons and also
// at once when the player's human state changes or the vehicle goes away (the vehicle's
// customization is then restored from what is stored, as leaving without paying does).
//
// Views: the categories (with "Pintura" and, for cars, "Rodas"), one category's pieces, the
// paint (zones, colour picker, finish, copy and paste) and the wheels (model, rim size, tyre
// profile). In role-play mode the shopping cart lists what differs from the stored state
// and is not owned, with its price; paying "Oficina Bremtal" the total stores it all.
// Leaving ("Voltar" from the categories) keeps only what is owned and restores the rest.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace eng {
class ColorPicker;
class Runtime;
class Slider;
class Text;
}  // namespace eng

namespace game {

class Category;
class ColorCategory;
class Vehicle;
class VehicleCustomizationController;
struct CityLayout;

inline constexpr float kColorChangePrice = 499.99f;
inline constexpr float kWheelChangePrice = 1499.99f;

struct CartLine {
  std::string text;
  float price = 0;
  std::function<void()> remove;  // undoes this one change
};

// What the cart holds for a vehicle (role-play; empty in free mode).
std::vector<CartLine> ShoppingCartLines(VehicleCustomizationController& c);
// Pays the total and stores every category, zone and the wheels; false when the cart is
// empty or the payment is refused (nothing changes).
bool BuyShoppingCart(VehicleCustomizationController& c);

class CustomizationCanvas : public eng::Component {
 public:
  eng::Ref<eng::GameObject> entrance, screen, list, cart, cartList, saveButton, colorView, wheelsView;
  eng::Ref<eng::Text> title, cartTotal;
  eng::Ref<eng::ColorPicker> picker;
  eng::Ref<eng::Slider> sizeSlider, profileSlider;

  static CustomizationCanvas* Instance();

  bool IsOpen() const;
  // The vehicle being worked on, or none.
  VehicleCustomizationController* Target() const { return target_.Get(); }
  // The bay: shows or hides the entrance.
  void SetAtBay(bool present);
  bool Open();
  // "Voltar": from a view back to the categories; from the categories, leaves (role-play:
  // owned changes kept, the rest restored).
  void Return();
  // Keeps every change without payment and leaves (free mode's way to keep changes).
  void Save();
  void ShowCategories();
  void ShowPieces(Category& c);
  void ShowColors();
  void ShowWheels();
  void SelectZone(ColorCategory* zone);
  ColorCategory* SelectedZone() const { return zone_.Get(); }
  void Copy();
  void Paste();
  void RebuildCart();
  void BuyCart();

  void Update() override;
  void FixedUpdate() override;
  void OnDestroy() override;

 private:
  void Close();
  void ClearList();
  void HideViews();
  eng::Ref<VehicleCustomizationController> target_;
  eng::Ref<ColorCategory> zone_;
  int openedState_ = -1;
  bool atBay_ = false;
  bool playerWasInvincible_ = false;
};

// Builds the screen (hidden) and the bay of the city's workshop (or one beside `spawn`).
CustomizationCanvas& BuildCustomizationCanvas(eng::Runtime& rt, const CityLayout* city, eng::Vec3 spawn);

}  // namespace game
