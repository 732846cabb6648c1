#pragma once
// The screens of the garage, the dealership and the spawn menu, and the entrance buttons
// that open them ("Garagem" and "Concessionária" at the dealership's counter, "Veículos"
// for the spawn menu wherever the player walks in free mode). One per world, on its own
// canvas above the HUD.
//
// Garage: one row per owned vehicle (brand and model) with "Retirar" (spawn it at the
// garage) while it can be spawned and "Guardar" (take it away) while it is in the world.
// Dealership: the car or motorcycle list; each panel's "Comprar" shows only while the
// price is within the balance, and opens the confirmation panel. Spawn menu: one button per
// model; its marker reads "Anúncio" while it needs an advert.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace eng {
class Button;
class Runtime;
class Text;
}  // namespace eng

namespace game {

class ModMenuController;

namespace garage_text {
inline constexpr std::string_view kGarage = "Garagem";
inline constexpr std::string_view kDealership = "Concessionária";
inline constexpr std::string_view kSpawnMenu = "Veículos";
inline constexpr std::string_view kSpawn = "Retirar";
inline constexpr std::string_view kRemove = "Guardar";
inline constexpr std::string_view kBuy = "Comprar";
inline constexpr std::string_view kConfirm = "Confirmar";
inline constexpr std::string_view kCancel = "Cancelar";
inline constexpr std::string_view kClose = "Fechar";
inline constexpr std::string_view kCars = "Carros";
inline constexpr std::string_view kMotorcycles = "Motos";
inline constexpr std::string_view kValue = "Valor: ";
inline constexpr std::string_view kAdvert = "Anúncio";
inline constexpr std::string_view kNoVehicles = "Você ainda não tem veículos. Compre um na concessionária.";
inline constexpr std::string_view kLimit = "No máximo 3 veículos na rua ao mesmo tempo.";
}  // namespace garage_text

// "C0": the currency without decimals in the device's culture ("R$ 48.900").
std::string CurrencyNoDecimals(float value);

class GarageCanvas : public eng::Component {
 public:
  eng::Ref<eng::GameObject> garageButton, dealershipButton, spawnMenuButton;
  eng::Ref<eng::GameObject> garageScreen, garageList, garageHint;
  eng::Ref<eng::GameObject> dealershipScreen, dealershipList, confirmPanel;
  eng::Ref<eng::Text> confirmValue, balance;
  eng::Ref<eng::GameObject> spawnMenuScreen, spawnMenuList;
  eng::Ref<ModMenuController> modMenu;
  // The garage the "Garagem" button serves (the one by the counter).
  int garageIndex = 0;
  // The model the confirmation panel is for.
  std::string vehicleToBuy;
  VehicleKind dealershipList_ = VehicleKind::Car;

  static GarageCanvas* Instance();

  // The entrance (the counter's place): shows or hides the two buttons.
  void SetAtCounter(bool present);
  void ShowGarage();
  void ShowDealership(VehicleKind list);
  void ShowSpawnMenu();
  // Opens the confirmation for a model of the list.
  void AskToBuy(const std::string& name);
  void ConfirmPurchase();
  void CloseAll();
  void RebuildGarage();
  void RebuildDealership();
  void RebuildSpawnMenu();

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  eng::ListenerId moneyListener_ = 0, garageListener_ = 0, menuListener_ = 0;
  bool atCounter_ = false;
};

// Builds the screens (hidden) in the active scene.
GarageCanvas& BuildGarageCanvas(eng::Runtime& rt);

}  // namespace game
