/*
 * Keeps one chosen piece per category and puts it on the vehicle. Awake, Select and Load only
 * write the replicated index; its listener then calls Display, which hides the other pieces before
 * it shows the chosen one, and SetShown switches their objects and effects. Choices and purchases
 * are stored under keys made of the vehicle's save path and the object names, so a vehicle with an
 * empty save path stores nothing. LoadOwnership fills in hasPiece, on which SaveOwned and
 * HasChanged base their decision.
 */
#include "game/Vehicles/ModificationSystem/Category.h"

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/device/Device.h"
#include "engine/net/Validation.h"
#include "game/Online/ServerInstanceManager.h"
#include "game/Vehicles/Engine/Engine.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace game {
namespace {

eng::StoredSettings* Settings(eng::Runtime& rt) {
  eng::Device* device = rt.GetSubsystem<eng::Device>();
  return device ? &device->Settings() : nullptr;
}

bool FreeMode() { return ServerInstanceManager::CurrentConfig().GameMode != GameMode::RoleplayMode; }

}  // namespace

// Deactivate subtracts the same amount, so Torque must not change while the piece is active, or a
// remainder stays in the multiplier.
void EngineModTorque::Activate(Vehicle& v) {
  if (Engine* e = v.engine.Get()) e->TorqueMultiplier += Torque;
}

void EngineModTorque::Deactivate(Vehicle& v) {
  if (Engine* e = v.engine.Get()) e->TorqueMultiplier -= Torque;
}

// The objects are set on every call, but the effects run only when the state flips. Without a
// vehicle the state still flips and no effect runs.
void ModificationPiece::SetShown(bool shown, Vehicle* v) {
  for (const eng::Ref<eng::GameObject>& go : pieces)
    if (eng::GameObject* g = go.Get()) g->SetActive(shown);
  if (shown == shown_) return;  // an effect is undone only once it was done
  shown_ = shown;
  if (!v) return;
  for (const auto& c : GetGameObject().Components())
    if (auto* effect = dynamic_cast<PieceEffect*>(c.get())) {
      // A throwing effect is logged and the piece's remaining effects still run.
      try {
        shown ? effect->Activate(*v) : effect->Deactivate(*v);
      } catch (const std::exception& e) {
        eng::Log::Exception(e);
      }
    }
}

// Ownership is set in memory first, so the piece counts as owned even where nothing can be stored.
// The key is built from names, for example save path + "Motor" + "Estágio 1" + "bought", so
// renaming a category or piece loses its stored purchases.
void ModificationPiece::Buy() {
  hasPiece = true;
  Category* c = category.Get();
  const Vehicle* v = c ? c->GetComponentInParent<Vehicle>(true) : nullptr;
  if (!willSave || !c || !v || v->SavePath().empty()) return;
  if (eng::StoredSettings* s = Settings(GetRuntime()))
    s->SetInt(v->SavePath() + c->Name() + GetGameObject().Name() + "bought", 1);
}

// ---- Category ---------------------------------------------------------------------------------

const std::string& Category::Name() const { return GetGameObject().Name(); }

Vehicle* Category::VehicleOf() const { return GetComponentInParent<Vehicle>(true); }

void Category::Awake() {
  // The limit is taken from the pieces present now, so they must be added before Awake. At least 1
  // is used, which keeps index 0 valid in an empty category.
  selectedPiece.Validate(eng::net::IndexBelow<std::uint8_t>(std::max<std::size_t>(pieces.size(), 1)));
  if (!IsSpawned()) selectedPiece = static_cast<std::uint8_t>(std::clamp(initialSelected, 0, 255));
}

void Category::OnNetworkSpawn() {
  // Removing the old listener first keeps a second spawn from leaving two. Display is then called
  // by hand, because the listener reports only later changes.
  selectedPiece.OnValueChanged.Remove(listener_);
  listener_ = selectedPiece.OnValueChanged.Add([this](std::uint8_t, std::uint8_t now) { Display(now); });
  Display(selectedPiece.Value());
}

void Category::OnDestroy() { selectedPiece.OnValueChanged.Remove(listener_); }

void Category::Display(int index) {
  // Checked here too: a value that reached this peer another way must not pick a piece
  // that is not there.
  if (index < 0 || static_cast<std::size_t>(index) >= pieces.size()) {
    eng::Log::Error("customization: '{}' has no piece {}", Name(), index);
    return;
  }
  Vehicle* v = VehicleOf();
  // The old piece has to be undone before the new one starts. Going from one window film to
  // another, the first must put the glass back before the second records it; otherwise the second
  // would remember a film as the original.
  for (const eng::Ref<ModificationPiece>& p : pieces)
    if (ModificationPiece* piece = p.Get(); piece && piece != pieces[static_cast<std::size_t>(index)].Get())
      piece->SetShown(false, v);
  if (ModificationPiece* piece = pieces[static_cast<std::size_t>(index)].Get()) piece->SetShown(true, v);
}

ModificationPiece* Category::Selected() const {
  const std::size_t i = selectedPiece.Value();
  return i < pieces.size() ? pieces[i].Get() : nullptr;
}

// Ownership isn't asked here, so an unpaid piece can be tried on. The pieces change through the
// listener, not in this call.
bool Category::Select(int index) {
  if (!IsOwner() || index < 0 || static_cast<std::size_t>(index) >= pieces.size()) return false;
  selectedPiece = static_cast<std::uint8_t>(index);
  return true;
}

int Category::StoredIndex() const {
  const Vehicle* v = VehicleOf();
  const eng::StoredSettings* s = Settings(const_cast<Category*>(this)->GetRuntime());
  if (!v || v->SavePath().empty() || !s) return initialSelected;
  const int stored = s->GetInt(v->SavePath() + Name(), initialSelected);
  if (stored < 0 || static_cast<std::size_t>(stored) >= pieces.size()) {
    eng::Log::Error("customization: the stored piece {} of '{}' is not there; the first choice is used", stored, Name());
    return initialSelected;
  }
  return stored;
}

void Category::Load() {
  if (!IsOwner()) return;
  selectedPiece = static_cast<std::uint8_t>(StoredIndex());
}

void Category::Save() {
  const Vehicle* v = VehicleOf();
  eng::StoredSettings* s = Settings(GetRuntime());
  if (!v || v->SavePath().empty() || !s) return;
  s->SetInt(v->SavePath() + Name(), selectedPiece.Value());
}

// With 0 stored and an unowned piece 2 selected, the selection returns to 0; if piece 2 is owned,
// 2 is stored. A selection equal to the stored one is kept without asking for ownership.
void Category::SaveOwned() {
  const ModificationPiece* piece = Selected();
  if (static_cast<int>(selectedPiece.Value()) != StoredIndex() && !(piece && piece->hasPiece))
    Load();
  else
    Save();
}

bool Category::HasChanged() const {
  if (FreeMode()) return false;
  const ModificationPiece* piece = Selected();
  return static_cast<int>(selectedPiece.Value()) != StoredIndex() && !(piece && piece->hasPiece);
}

void Category::LoadOwnership() {
  const Vehicle* v = VehicleOf();
  const eng::StoredSettings* s = Settings(GetRuntime());
  const bool free = FreeMode();
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    ModificationPiece* p = pieces[i].Get();
    if (!p) continue;
    // Storage is asked only for a priced piece in role-play that isn't the initial one. hasPiece
    // is overwritten, so of those pieces only stored purchases stay owned.
    bool owned = free || p->price <= 0 || static_cast<int>(i) == initialSelected;
    if (!owned && p->willSave && v && !v->SavePath().empty() && s)
      owned = s->GetInt(v->SavePath() + Name() + p->GetGameObject().Name() + "bought", 0) == 1;
    p->hasPiece = owned;
  }
}

}  // namespace game
