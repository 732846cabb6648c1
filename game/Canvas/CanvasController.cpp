/*
 * Keeps the name-to-screen registry and switches screens by activating and deactivating their
 * objects. Awake publishes the instance and feeds the scene's list through AddCanvas;
 * ActivateCanvas and DeactivateAllCanvases then keep shown_ in step with the last request. Screens
 * are held by reference, so one whose object has been destroyed is skipped.
 */
#include "game/Canvas/CanvasController.h"

#include "engine/core/Log.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"

namespace game {

void CanvasController::Awake() {
  SetInstance(this);
  // Screens registered while the scene was being built stay registered.
  for (const CanvasRef& c : canvases) AddCanvas(c.CanvasName, c.Canvas.Get());
}

void CanvasController::OnEnable() {
  for (auto& o : objsToDisableWhenCanvasControllerEnabled)
    if (eng::GameObject* go = o.Get()) go->SetActive(false);
  // Comes after the loop, so a phone that is also in the list ends up on.
  if (eng::GameObject* phone = cellphone.Get()) phone->SetActive(true);
}

void CanvasController::OnDestroy() {
  // A newer controller may have taken the slot, and must not be cleared by the old one going away.
  if (Instance() == this) SetInstance(nullptr);
}

bool CanvasController::AddCanvas(std::string_view canvasName, eng::GameObject* canvas) {
  if (Canvases.count(canvasName)) {
    eng::Log::Error("{} already exists, you should try another name.", canvasName);
    return false;
  }
  Canvases.emplace(std::string(canvasName), canvas);
  return true;
}

bool CanvasController::RemoveCanvas(std::string_view canvasName) {
  auto it = Canvases.find(canvasName);
  if (it == Canvases.end()) {
    eng::Log::Error("{} don't exist, you should try another name.", canvasName);
    return false;
  }
  if (shown_ == canvasName) shown_.clear();
  Canvases.erase(it);
  return true;
}

void CanvasController::ActivateCanvas(std::string_view canvasName) {
  auto it = Canvases.find(canvasName);
  if (it == Canvases.end()) {
    eng::Log::Error("Unable to find canvas: {}", canvasName);
    DeactivateAllCanvases();
    return;
  }
  // The others are hidden before the named screen is shown, so two are not active together during
  // the switch.
  for (auto& [name, ref] : Canvases)
    if (eng::GameObject* go = ref.Get(); go && name != canvasName && go->ActiveSelf()) go->SetActive(false);
  if (eng::GameObject* go = it->second.Get(); go && !go->ActiveSelf()) go->SetActive(true);
  shown_ = std::string(canvasName);
}

void CanvasController::DeactivateAllCanvases() {
  for (auto& [name, ref] : Canvases)
    if (eng::GameObject* go = ref.Get(); go && go->ActiveSelf()) go->SetActive(false);
  shown_.clear();
}

void CanvasController::ExitVehicle() {
  Player* p = Player::Owner();
  if (EntityController* e = p ? p->EntityController() : nullptr) e->ExitSeat.Raise();
}

}  // namespace game
