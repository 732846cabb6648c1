#pragma once
// A customization category of a vehicle (bumpers, spoiler, engine stage, window tint): its
// pieces are the category object's children, one active at a time. The active piece's index
// is replicated (selectedPiece, written by the vehicle's owner, checked against the number
// of pieces on the server and again on every peer before it picks a piece), so every player
// sees the same piece; the owner's device stores it per personal vehicle.
//
// A piece shows its objects and switches its effects on while it is the active one. An
// effect is undone only if it was done: hiding a piece that was never shown changes nothing
// (the engine's torque multiplier does not drift when pieces are hidden and shown again).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkVariable.h"

namespace eng {
class StoredSettings;
}

namespace game {

class Vehicle;
class Category;

// Something a piece does while it is active.
class PieceEffect : public eng::Component {
 public:
  virtual void Activate(Vehicle& v) = 0;
  virtual void Deactivate(Vehicle& v) = 0;
};

// Adds Torque to the engine's torque multiplier while active.
class EngineModTorque final : public PieceEffect {
 public:
  float Torque = 1;
  void Activate(Vehicle& v) override;
  void Deactivate(Vehicle& v) override;
};

class ModificationPiece : public eng::Component {
 public:
  // Shown while this piece is the active one.
  std::vector<eng::Ref<eng::GameObject>> pieces;
  float price = 0;
  bool hasPiece = false;  // owned
  bool willSave = true;   // ownership is stored
  eng::Ref<Category> category;

  bool Shown() const { return shown_; }
  void SetShown(bool shown, Vehicle* v);
  // Marks it owned (stored under the save path + category + piece + "bought").
  void Buy();

 private:
  bool shown_ = false;
};

class Category : public eng::NetworkBehaviour {
 public:
  int initialSelected = 0;
  std::vector<eng::Ref<ModificationPiece>> pieces;
  eng::NetworkVariable<std::uint8_t> selectedPiece{this, 0, eng::NetworkReadPermission::Everyone,
                                                    eng::NetworkWritePermission::Owner};

  const std::string& Name() const;
  // The stored index (initialSelected when nothing or something out of range is stored).
  int StoredIndex() const;
  void Load();
  void Save();
  // Keeps an owned selection; an unpaid one goes back to the stored index.
  void SaveOwned();
  // Role-play: the selection differs from what is stored and its piece is not owned.
  bool HasChanged() const;
  // The piece the index names on this peer (the index checked), or none.
  ModificationPiece* Selected() const;
  // Reads the pieces' ownership from storage (at placement, on the owner's device).
  void LoadOwnership();
  // Selects piece `index` (the owner; out of range: nothing).
  bool Select(int index);

  void Awake() override;
  void OnNetworkSpawn() override;
  void OnDestroy() override;

 private:
  void Display(int index);
  Vehicle* VehicleOf() const;
  eng::ListenerId listener_ = 0;
};

}  // namespace game
