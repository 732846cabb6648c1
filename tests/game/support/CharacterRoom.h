#pragma once
// A room whose peers can spawn the real character template ("Character"): each peer gets a
// physics world with flat ground, the character content, a camera, a death screen, and
// vehicles whose seats, sides and bodies offer what the human states call (the seat's
// occupant record attaches the character on every peer, as the seats do).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/NetworkVariable.h"
#include "engine/net/Rpc.h"
#include "engine/physics/Rigidbody.h"
#include "game/ClothingSystem/SkinCustomizationSystem.h"
#include "game/Entities/Human/CombatAiming.h"
#include "game/Entities/Human/EmoteSystem/EmoteController.h"
#include "game/Misc/CameraBrain.h"
#include "game/Vehicles/Vehicle/Seats/Seat.h"
#include "tests/game/support/RoomFixture.h"

namespace game {
class HumanStateMachine;
class MovementController;
class RagdollController;
class RiggingController;
class AnimatorController;
}  // namespace game

namespace eng {
class Animator;
class PhysicsWorld;
}

namespace game {
struct CharacterContent;
class WeaponCatalogue;
}

namespace game::test {

// The character and animation content, loaded once for every runtime of the test program,
// and the game's weapons on that animation.
std::shared_ptr<const CharacterContent> SharedCharacterContent();
std::shared_ptr<const WeaponCatalogue> SharedWeaponCatalogue();

// ---- What the tests read --------------------------------------------------------------------

// The host's record of a seat, as it changes: "cooldown on", "cooldown off", "sit <id>",
// "free".
class SeatJournal {
 public:
  void Watch(Seat& seat);
  std::vector<std::string> entries;
  int Count(const std::string& e) const;
};

class TestCamera : public CameraBrain {
 public:
  std::vector<CameraBrainData> given;  // every Data set, in order
  bool firstPerson = false;
  eng::Vec3 offset;
  float distanceOffset = 0;

  const CameraBrainData& Data() const override { return data_; }
  void SetData(const CameraBrainData& d) override {
    data_ = d;
    given.push_back(d);
  }
  bool FirstPerson() const override { return firstPerson; }
  void SetFirstPerson(bool on) override { firstPerson = on; }
  void SetOffset(eng::Vec3 o) override { offset = o; }
  float DistanceOffset() const override { return distanceOffset; }
  void SetDistanceOffset(float v) override { distanceOffset = v; }
  void Awake() override { SetInstance(this); }

 private:
  CameraBrainData data_;
};

class TestClothing : public SkinCustomizationSystem {
 public:
  std::vector<std::vector<ClothingCategory>> updates;  // the hidden list at every refresh
  void UpdateClothingSystem() override { updates.push_back(categoriesToRemove); }
};

// Combat with what aiming needs: a pivot on the character, the aim direction, the weapon's
// facing offset and the shots fired.
class TestAiming : public TestCombat {
 public:
  eng::Ref<eng::Transform> pivot;
  eng::Vec3 aimingDirection;
  float yRotationOffset = 15;
  struct Shot {
    Hitbox* hitbox;
    eng::Vec3 point;
  };
  std::vector<Shot> shots;

  eng::Transform* WeaponPivo() const override { return pivot.Get(); }
  eng::Vec3 AimingDirection() const override { return aimingDirection; }
  void SetAimingDirection(eng::Vec3 d) override { aimingDirection = d; }
  float YRotationOffset() const override { return yRotationOffset; }
  void Fire(Hitbox* hitbox, eng::Vec3 point) override { shots.push_back({hitbox, point}); }
};

class TestEmotes : public EmoteController {
 public:
  int selected = -1;
  std::vector<int> requests;
  int SelectedEmote() const override { return selected; }
  void SelectEmote(int value) override {
    requests.push_back(value);
    selected = value;
  }
};

// ---- The room ----------------------------------------------------------------------------------

// Templates besides "Character": "ClothedCharacter" (with a TestClothing), "DressedCharacter"
// (with the shipped wardrobe), "ArmedCharacter" (with a TestAiming and TestEmotes), and the test
// vehicles "TestCar" and "TestMotorcycle" (TestVehicles.h), whose seats are the real ones.
class CharacterRoom : public RoomTest {
 protected:
  void SetUp() override;

  // The character of `owner` as its player object.
  std::uint64_t SpawnWalker(eng::ClientId owner, eng::Vec3 at = {}, const std::string& templ = "Character");
  // Every peer has the object's human states entered.
  bool WaitReady(std::uint64_t id);
  std::uint64_t SpawnVehicle(const std::string& templ, eng::Vec3 at);

  // The peer that owns `owner`'s objects (0 = host).
  Peer& PeerOf(eng::ClientId owner) { return *peers_[static_cast<std::size_t>(owner)]; }

  static EntityController* E(Peer& p, std::uint64_t id) { return p.Find<EntityController>(id); }
  static HumanStateMachine* SM(Peer& p, std::uint64_t id);
  static MovementController* MC(Peer& p, std::uint64_t id);
  static RagdollController* Ragdoll(Peer& p, std::uint64_t id);
  static RiggingController* Rig(Peer& p, std::uint64_t id);
  static AnimatorController* Layers(Peer& p, std::uint64_t id);
  static eng::Animator* Anim(Peer& p, std::uint64_t id);
  static eng::Transform& T(Peer& p, std::uint64_t id) { return p.net->GetSpawnedObject(id)->GetTransform(); }
  static Seat* SeatOf(Peer& p, std::uint64_t vehicle, int index = 0);
  static EnterSide* SideOf(Peer& p, std::uint64_t vehicle, int index = 0);
  static TestVehicle* VehicleOf(Peer& p, std::uint64_t vehicle) { return p.Find<TestVehicle>(vehicle); }
  // The character's owner claims seat `index` of `vehicle` for it (the seat's own call, as
  // an entry side's boarding ends), or asks through the seat's first side (the whole
  // boarding: the slide, the climb-in), or frees it.
  void Claim(std::uint64_t vehicle, int index, std::uint64_t character);
  void Board(std::uint64_t vehicle, int index, std::uint64_t character);
  void LeaveSeat(std::uint64_t vehicle, int index, std::uint64_t character);
  static TestCamera* Camera(Peer& p);
  static HumanStates State(Peer& p, std::uint64_t id);
  // The key of the state object current on the peer (which may be a prediction).
  static int LocalState(Peer& p, std::uint64_t id);

  // The owner's character asks for a state (what other code does with TransitionToState).
  void Request(Peer& p, std::uint64_t id, HumanStates s);
  // A renderer on a child of the character (renderers are not replicated: one per peer), and
  // whether it is drawn. Kept apart from the animator's header, which cannot share a file
  // with the renderers'.
  static void AddRenderer(Peer& p, std::uint64_t id, const char* child, bool enabled);
  static bool RendererShown(Peer& p, std::uint64_t id, const char* child);
  // Sets the steering input of the character on its owner.
  void Steer(Peer& owner, std::uint64_t id, eng::Vec2 walk, eng::Vec2 look = {0, 1});
};

}  // namespace game::test
