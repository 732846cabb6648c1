/*
 * Ties a character to the player of this device through one owner slot per runtime. Start claims
 * the empty slot or takes it over from an older character, then connects the screens, the phone,
 * the minimap and, in role-play mode, the needs routine; a character owned elsewhere gets only a
 * list entry and an icon. From then on Update handles the fall rescue and the camera target,
 * FixedUpdate the street lights, and two listeners follow state and phone changes. OnDestroy takes
 * back the list entry and both listeners.
 */
#include "game/Entities/Human/Player/Player.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/device/Device.h"
#include "game/Canvas/CanvasController.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/NPC/AI/Navigation/Pedestrian/NPCPedestrian.h"
#include "game/LightingSystem/RealtimeLighting.h"
#include "game/MemoryManagementSystem/GameManager.h"
#include "game/Minimap/MinimapIcon.h"
#include "game/Misc/CameraConfig.h"
#include "game/Online/GameConfig.h"
#include "game/Online/ServerInstanceManager.h"
#include "game/PhoneSystem/Phone.h"
#include "game/Vehicles/Vehicle/Seats/Seat.h"

namespace game {
namespace {

struct OwnerTag {};
eng::Ref<Player>& OwnerSlot() { return eng::PerRuntime<eng::Ref<Player>, OwnerTag>(); }

eng::StoredSettings* Settings(eng::Runtime& rt) {
  eng::Device* device = rt.GetSubsystem<eng::Device>();
  return device ? &device->Settings() : nullptr;
}

// Height is left out, so how high a lamp hangs does not matter: one that is 9 m off in x and 12 m
// in z counts as 15 m away.
float HorizontalDistance(eng::Vec3 a, eng::Vec3 b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

void AddMinimapIcon(eng::GameObject& go, const std::string& sprite) {
  MinimapIcon& icon = go.AddComponent<MinimapIcon>();
  icon.icon = sprite;
  icon.willTrackRotation = true;
}

// Runs the entry of the character's current state again (after the steering component
// changed hands); before the states exist their first entry does it.
void ReenterCurrentState(EntityController& e) {
  HumanStateMachineBase* sm = e.HumanStateMachine();
  if (!sm || !sm->CurrentStateObject()) return;
  // A failing state entry is logged and goes no further, so the caller can still finish its
  // remaining steps, such as destroying the replaced component.
  try {
    sm->CurrentStateObject()->EnterState();
  } catch (const std::exception& ex) {
    eng::Log::Error("{}: entering the state again failed: {}", e.GetGameObject().Name(), ex.what());
  }
}

}  // namespace

// The slot belongs to a runtime, so outside of one the answer is none and the slot is not touched.
Player* Player::Owner() { return eng::Runtime::CurrentOrNull() ? OwnerSlot().Get() : nullptr; }
void Player::SetOwner(Player* player) { OwnerSlot() = player; }

// NaN leaves the old value in place, since it could otherwise carry through each later subtraction
// and be stored. Other values are clamped: 1.3 becomes 1 and -0.2 becomes 0.
void Player::SetHunger(float value) {
  if (!std::isnan(value)) hunger_ = eng::Clamp01(value);
}
void Player::SetThirst(float value) {
  if (!std::isnan(value)) thirst_ = eng::Clamp01(value);
}

void Player::Start() {
  Human::Start();
  GameManager::PlayerList().emplace_back(this);
  game::EntityController* e = EntityController();
  if (!e) return;
  if (!e->IsOwner()) {
    AddMinimapIcon(GetGameObject(), OtherIcon);
    return;
  }
  Player* current = Owner();
  // Only claiming an empty slot can raise the connected event; replacing a character that still
  // exists does not.
  if (!current) {
    SetOwner(this);
    if (e->IsLocalPlayer()) GameManager::OnLocalPlayerConnected().Raise();
  } else if (current != this) {
    TakeOverFrom(*current);
  }

  const eng::StoredSettings* settings = Settings(GetRuntime());
  e->Name = eng::FixedString32(settings ? settings->GetString("username", "Convidado") : std::string("Convidado"));

  // The on-foot screen's enter button follows OnVehicleNear; the screen subscribes its
  // handler when it takes the local player's input.

  AddMinimapIcon(GetGameObject(), OwnerIcon);
  MinimapController::objectToTrack() = &GetTransform();

  if (HumanStateMachineBase* sm = HumanStateMachine())
    stateListener_ = sm->onStateChanged.Add([this](HumanStates s) { OnStateChanged(s); });
  // Called once by hand to bring up the on-foot screen without waiting for a state change. The
  // slot must be claimed by now, because OnStateChanged ignores a character that is not the owner.
  OnStateChanged(HumanStates::Default);
  auto showPhone = [](bool holding) {
    if (Phone* p = Phone::Instance()) p->SetShown(holding);
  };
  showPhone(e->HoldingPhone.Value());
  phoneListener_ = e->HoldingPhone.OnValueChanged.Add([showPhone](const bool&, const bool& now) { showPhone(now); });

  const GameMode mode = ServerInstanceManager::CurrentConfig().GameMode;
  if (mode == GameMode::RoleplayMode) {
    // Save builds the same keys from the mode name, so a change to prefix or suffix has to be made
    // in both places.
    const std::string suffix(GameModeName(mode));
    if (settings) {
      SetHunger(settings->GetFloat("PlayerHunger" + suffix, 1.0f));
      SetThirst(settings->GetFloat("PlayerThirst" + suffix, 1.0f));
    }
    // Started after loading, because a pass of Save stores the values before anything else and
    // would otherwise write the full defaults over the saved ones.
    StartRoutine(Save());
  }
}

void Player::TakeOverFrom(Player& previous) {
  eng::GameObject& old = previous.GetGameObject();
  // When both players sit on the same object no pedestrian is added; the loop below then removes
  // the previous one together with any other Human.
  if (&old != &GetGameObject()) {
    old.AddComponent<NPCPedestrian>();
    GetRuntime().Destroy(&previous);
  }
  SetOwner(this);
  for (Human* h : GetGameObject().GetComponents<Human>())
    if (h != this) GetRuntime().Destroy(h);
  if (game::EntityController* e = EntityController()) {
    // Set before the state is entered again, so that the entry finds this player as the
    // character's human.
    e->human = this;
    ReenterCurrentState(*e);
  }
}

// A second character gained while another holds the slot does not compete for it but becomes a
// pedestrian. Start decides the other way round: there the newer character wins.
void Player::OnGainedOwnership() {
  Player* current = Owner();
  if (current && current != this) BecomePedestrian();
}

void Player::BecomePedestrian() {
  GetGameObject().AddComponent<NPCPedestrian>();
  if (game::EntityController* e = EntityController()) ReenterCurrentState(*e);
  // Comes last, as the steps before it still work through this component.
  GetRuntime().Destroy(this);
}

void Player::OnDestroy() {
  // The same sweep drops entries whose player is already gone.
  std::erase_if(GameManager::PlayerList(), [this](const eng::Ref<Player>& r) { return !r || r.Get() == this; });
  if (HumanStateMachineBase* sm = HumanStateMachine()) sm->onStateChanged.Remove(stateListener_);
  if (game::EntityController* e = EntityController()) e->HoldingPhone.OnValueChanged.Remove(phoneListener_);
  stateListener_ = phoneListener_ = 0;
}

void Player::OnStateChanged(HumanStates state) {
  // The listener stays with a character until it is destroyed, while the canvas is shared, so one
  // that has lost the slot must not switch screens.
  if (Owner() != this) return;
  CanvasController* canvas = CanvasController::Instance();
  if (!canvas) return;
  switch (state) {
    case HumanStates::Default:
      canvas->ActivateCanvas("PlayerMovement");
      return;
    case HumanStates::OnVehicle: {
      const game::EntityController* e = EntityController();
      const Seat* seat = e ? e->TargetSeat() : nullptr;
      if (!seat) return;
      const char* screen = nullptr;
      // The kind only picks the driving screen, which is used if the seat also grants ownership. A
      // seat of kind Other leaves the current screen up.
      switch (seat->Kind()) {
        case SeatKind::Motorcycle:
        case SeatKind::MotorcyclePassenger: screen = "DrivingMotorcycle"; break;
        case SeatKind::Car: screen = "DrivingCar"; break;
        case SeatKind::Other: return;
      }
      // A passenger does not drive: the riding screen instead.
      canvas->ActivateCanvas(seat->WillGrantOwnership() ? screen : "RidingVehicle");
      return;
    }
    default:
      canvas->DeactivateAllCanvases();
      return;
  }
}

eng::Routine Player::Save() {
  const std::string suffix(GameModeName(ServerInstanceManager::CurrentConfig().GameMode));
  const std::string hungerKey = "PlayerHunger" + suffix, thirstKey = "PlayerThirst" + suffix;
  while (true) {
    // Without a device only the storing is skipped; hunger and thirst still fall.
    if (eng::StoredSettings* settings = Settings(GetRuntime())) {
      settings->SetFloat(hungerKey, hunger_);
      settings->SetFloat(thirstKey, thirst_);
    }
    // With the default times a pass takes 1/1920 off hunger and 1/1440 off thirst, so full bars
    // last about 32 and 24 minutes.
    SetHunger(hunger_ - 1.0f / TimeToZeroHunger);
    SetThirst(thirst_ - 1.0f / TimeToZeroThirst);
    if (game::EntityController* e = EntityController(); e && e->IsOwner()) {
      // One empty bar is enough to lose health, 1/300 per pass or about 0.2 a minute. Recovery is
      // ten times as fast but needs both bars above 0.75; in between, health stays as it is.
      if (hunger_ <= 0 || thirst_ <= 0)
        e->SetHealth(e->Health() - 1.0f / 300.0f);
      else if (hunger_ > 0.75f && thirst_ > 0.75f)
        e->SetHealth(e->Health() + 1.0f / 30.0f);
    }
    co_await eng::WaitForSeconds(1.0f);
  }
}

void Player::Update() {
  game::EntityController* e = EntityController();
  if (!e || !e->IsOwner()) return;
  eng::Transform& t = GetTransform();
  eng::Vec3 p = t.Position();
  // Only the height changes, so the character drops back in at the same x and z. The camera target
  // below uses the corrected p and moves along in the same frame, to a height of 21.5.
  if (p.y < kFallRescueHeight) {
    p.y = kRescuedHeight;
    t.SetPosition(p);
  }
  if (game::CameraConfig* camera = e->CameraConfig())
    if (eng::Transform* target = camera->cameraOptions.target.Get()) target->SetPosition(p + eng::Vec3(0, 1.5f, 0));
}

void Player::FixedUpdate() {
  game::EntityController* e = EntityController();
  if (e && e->IsOwner()) CullStreetLights();
}

void Player::CullStreetLights() {
  const eng::Vec3 p = GetTransform().Position();
  // The nine cells around the character cover the whole radius only as long as a cell is at least
  // that wide.
  const Vector2I cell = RealtimeLighting::CellOf(p);
  RealtimeLighting::Grid& grid = RealtimeLighting::lights();
  std::vector<RealtimeLighting*> gathered;
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      auto it = grid.find(Vector2I(cell.x + dx, cell.y + dy));
      if (it == grid.end()) continue;
      for (const auto& ref : it->second)
        if (RealtimeLighting* lamp = ref.Get()) gathered.push_back(lamp);
    }
  }
  // Lamps lit at the last step may lie outside the nine cells by now, for instance after a long
  // jump in position, so they are checked from their own list.
  for (const auto& ref : lastLights) {
    RealtimeLighting* lamp = ref.Get();
    if (!lamp || HorizontalDistance(lamp->GetTransform().Position(), p) < kStreetLightRadius) continue;
    if (lamp->on) lamp->Fade(false);
    lamp->on = false;
  }
  std::vector<eng::Ref<RealtimeLighting>> lit;
  for (RealtimeLighting* lamp : gathered) {
    if (HorizontalDistance(lamp->GetTransform().Position(), p) < kStreetLightRadius) {
      // Testing the flag first starts a fade only when the lamp switches, not at every physics
      // step.
      if (!lamp->on) lamp->Fade(true);
      lamp->on = true;
      lit.emplace_back(lamp);
    } else {
      if (lamp->on) lamp->Fade(false);
      lamp->on = false;
    }
  }
  lastLights = std::move(lit);
}

}  // namespace game
