#pragma once
// The first-time tutorial of each game mode: hint panels shown one after another, each
// waiting for the player to do what it asks. It runs once per device and mode: completing it
// stores "TutorialRP" or "TutorialFreemode" = 1; one left half-way starts again from the
// beginning the next time a room of that mode starts.
//
// Free mode: get into a vehicle (panel 1), then a word of encouragement for 5 s (panel 2).
// Role-play mode: get into a vehicle (1), make yourself available for a job (2), take one
// (3), three hints of 10 s each (4-6); then, once the player is thirsty (checked every 100 s),
// buy a drink (7: the inventory holds item 0, the supermarket's drink) and drink it (8: thirst
// back at half or more). Every wait is in real time; the conditions are looked at once per
// physics step. The first hint waits for the first-start notice to be closed.
//
// What the jobs and the inventory tell the tutorial comes through TutorialProgress (the
// systems that know fill it in; until they exist, those steps simply wait).
#include <array>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace eng {
class Runtime;
}

namespace game {

inline constexpr std::string_view kTutorialRPSetting = "TutorialRP";
inline constexpr std::string_view kTutorialFreemodeSetting = "TutorialFreemode";

struct TutorialProgress {
  // The taxi or the delivery app is available for jobs.
  std::function<bool()> jobAvailable;
  // The taxi or the delivery app has a job under way.
  std::function<bool()> jobActive;
  // The local player's inventory holds the catalogue's item 0 (the drink).
  std::function<bool()> hasDrink;
};

namespace tutorial_text {
inline constexpr std::string_view kFree1 = "Modo livre: chegue perto de um carro e toque em Entrar para dirigir.";
inline constexpr std::string_view kFree2 = "Isso aí! Agora é só acelerar e explorar a cidade.";
inline constexpr std::array<std::string_view, 8> kRP = {
    "Modo roleplay: seu dinheiro, sua fome e sua sede ficam salvos. Comece entrando em um veículo.",
    "Abra o celular e fique disponível no app de corridas ou no de entregas.",
    "Aceite uma corrida ou uma entrega para ganhar dinheiro.",
    "Leve o passageiro ou o pedido até o destino marcado no mapa.",
    "Cada trabalho concluído cai na sua conta como um pix.",
    "De olho na fome e na sede: quando as barras acabam, você perde vida.",
    "Você está com sede! Compre uma bebida no supermercado.",
    "Agora beba: abra o inventário e use a bebida."};
}  // namespace tutorial_text

class TutorialController : public eng::Component {
 public:
  static constexpr float kFirstDelay = 3, kBetween = 1, kHintSeconds = 10, kThirstCheck = 100, kFreeEnd = 5;

  eng::Ref<eng::GameObject> tutorialCanvas;
  // The first-start notice: no hint starts while it is open.
  eng::Ref<eng::GameObject> notice;
  // Screens over which the hints step aside while they are open (the clothing shop's).
  std::vector<eng::Ref<eng::GameObject>> hideWhileShown;
  std::array<eng::Ref<eng::GameObject>, 8> RPTutorial;
  std::array<eng::Ref<eng::GameObject>, 2> FreeTutorial;
  TutorialProgress progress;

  // The panel shown now (0 none; 1-8 role-play; 101-102 free mode), for tests and tools.
  int Showing() const { return showing_; }
  bool Running() const { return static_cast<bool>(run_); }

  void Start() override;
  void Update() override;

 private:
  eng::Routine RoleplayTutorial();
  eng::Routine FreeModeTutorial();
  void Show(eng::GameObject* panel, int number);
  void Hide(eng::GameObject* panel);
  // Until the local player is there and the first-start notice is closed.
  bool Waiting() const;
  bool Seated() const;
  float Thirst() const;
  int showing_ = 0;
  eng::RoutineHandle run_;
};

// The tutorial's panels (hidden) under the HUD's root, across the top of the screen.
TutorialController& BuildTutorial(eng::Runtime& rt, eng::GameObject& hud);

}  // namespace game
