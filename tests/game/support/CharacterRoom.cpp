/*
 * Equips every peer of a room with the real character content and gives tests short ways to spawn,
 * seat, steer and inspect characters. SetUp installs a hook that prepares each peer as it is
 * created, so it has to run before the room starts. Spawning returns a network id, and the lookups
 * turn that id into the given peer's own copy of a component, which lets a test compare peers.
 * Seat calls are sent from the peer that owns the character, and their results are read back after
 * stepping.
 */
#include "tests/game/support/CharacterRoom.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "engine/anim/Animator.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Layers.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/content/Content.h"
#include "game/Canvas/CombatHud.h"
#include "game/Canvas/DeathCanvas/DeathCanvas.h"
#include "game/Combat/WeaponCatalogue.h"
#include "game/ClothingSystem/Wardrobe.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/CharacterTemplate.h"
#include "game/Entities/Human/MovementController.h"
#include "game/Entities/Rig/AnimatorController.h"
#include "game/Entities/Rig/RagdollController.h"
#include "game/Entities/Rig/RiggingController.h"
#include "game/Minimap/MinimapIcon.h"
#include "game/Misc/CameraConfig.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStateMachine.h"
#include "game/Vehicles/Vehicle/Seats/EnterSides/EnterSide.h"

namespace game::test {

namespace {

// Creates the object under the parent; the position is relative to that parent.
eng::GameObject& Child(eng::GameObject& parent, const char* name, eng::Vec3 local = {}) {
  eng::GameObject& go = parent.GetRuntime().CreateObject(name, &parent.GetTransform());
  go.GetTransform().SetLocalPosition(local);
  return go;
}

// Runs once for each peer, so all of them know the same template names and a spawn by name can be
// built on each.
void Prepare(Peer& p) {
  eng::Runtime& rt = *p.rt;
  rt.AddSubsystem<eng::PhysicsWorld>();
  RegisterCharacterTemplates(rt, SharedCharacterContent());
  RegisterWeaponContent(rt, SharedWeaponCatalogue());
  // The builder runs when an object is made, so it looks the content up from the runtime it is
  // building in.
  eng::RegisterNetworkTemplate(rt.Templates(), "ClothedCharacter", [](eng::GameObject& root) {
    const CharacterContent* c = CharacterContent::Of(root.GetRuntime());
    BuildCharacter(root, *c->Find("Character"), *c->animation);
    root.AddComponent<TestClothing>();
  });
  eng::RegisterNetworkTemplate(rt.Templates(), "DressedCharacter", [](eng::GameObject& root) {
    const CharacterContent* c = CharacterContent::Of(root.GetRuntime());
    BuildCharacter(root, *c->Find("Character"), *c->animation);
    BuildWardrobe(root, *SharedWardrobeContent());
  });
  eng::RegisterNetworkTemplate(rt.Templates(), "ArmedCharacter", [](eng::GameObject& root) {
    TestAiming& combat = root.AddComponent<TestAiming>();
    root.AddComponent<TestEmotes>();
    const CharacterContent* c = CharacterContent::Of(root.GetRuntime());
    BuildCharacter(root, *c->Find("Character"), *c->animation);
    // The pivot hangs from the root rather than from a hand bone, so it keeps this offset whatever
    // the pose.
    combat.pivot = &Child(root, "WeaponPivo", {0.2f, 1.4f, 0.3f}).GetTransform();
  });
  rt.Build("Ground", [](eng::GameObject& ground) {
    // The box is 1 thick and centred at -0.5, which puts its top at y = 0; it reaches 200 each way
    // along X and Z.
    ground.GetTransform().SetPosition({0, -0.5f, 0});
    ground.AddComponent<eng::BoxCollider>().SetSize({400, 1, 400});
  });
  rt.Build("Camera", [](eng::GameObject& camera) {
    camera.GetTransform().SetPosition({0, 2, -5});
    camera.AddComponent<TestCamera>();
  });
  // The game's death screen; the object it hides stands in for the HUD's.
  eng::GameObject& hud = rt.CreateObject("HudPart");
  BuildDeathScreen(rt, {&hud});
}

}  // namespace

// The content is read-only: loaded once for every peer of every test.
std::shared_ptr<const CharacterContent> SharedCharacterContent() {
  // Loaded on the first call and kept until the program ends.
  static const std::shared_ptr<const CharacterContent> content = LoadCharacterContent();
  return content;
}

std::shared_ptr<const WeaponCatalogue> SharedWeaponCatalogue() {
  // The weapons are built on the shared character animation, so the first call here also loads the
  // character content if nothing has yet.
  static const std::shared_ptr<const WeaponCatalogue> catalogue =
      LoadWeaponCatalogue(eng::Content(), *SharedCharacterContent()->animation);
  return catalogue;
}

// ---- What the tests read --------------------------------------------------------------------

void SeatJournal::Watch(Seat& seat) {
  // The handlers keep a pointer to this journal, so it must outlive the seat's notifications. Only
  // changes are recorded, not the values the seat has when watching begins.
  seat.onCooldown.OnValueChanged.Add(
      [this](const bool&, const bool& now) { entries.push_back(now ? "cooldown on" : "cooldown off"); });
  // Any change of the record adds an entry, so one that leaves the seat occupied adds another
  // "sit". Occupant 7 is written as "sit 7".
  seat.NV_Data.OnValueChanged.Add([this](const SeatValues&, const SeatValues& now) {
    entries.push_back(now.IsOccupied ? fmt::format("sit {}", now.EntityOccupied) : "free");
  });
}

int SeatJournal::Count(const std::string& e) const {
  // Matches whole entries: "sit 7" does not count "sit 70".
  return static_cast<int>(std::count(entries.begin(), entries.end(), e));
}

// ---- The room ----------------------------------------------------------------------------------

void CharacterRoom::SetUp() {
  // A derived room that needs more setup wraps this hook after calling SetUp, and must do so
  // before it starts the room.
  onPeerCreated = [](Peer& p) { Prepare(p); };
}

std::uint64_t CharacterRoom::SpawnWalker(eng::ClientId owner, eng::Vec3 at, const std::string& templ) {
  return Spawn(templ, owner, at, true);
}

std::uint64_t CharacterRoom::SpawnVehicle(const std::string& templ, eng::Vec3 at) {
  // Vehicles belong to the server and are not player objects, unlike the characters of
  // SpawnWalker.
  const std::uint64_t id = Spawn(templ, eng::kServerClientId, at, false);
  Settle();
  return id;
}

bool CharacterRoom::WaitReady(std::uint64_t id) {
  const bool ok = StepUntil([&] {
    for (auto& p : peers_) {
      // A peer that has not received the object yet counts as not ready, so the wait covers both
      // the spawn and the entering of states.
      HumanStateMachine* m = SM(*p, id);
      if (!m || !m->StatesInitialized()) return false;
    }
    return true;
  });
  // Settles even when the wait timed out; the caller learns of the timeout from the result.
  Settle();
  return ok;
}

HumanStateMachine* CharacterRoom::SM(Peer& p, std::uint64_t id) { return p.Find<HumanStateMachine>(id); }
MovementController* CharacterRoom::MC(Peer& p, std::uint64_t id) { return p.Find<MovementController>(id); }
RagdollController* CharacterRoom::Ragdoll(Peer& p, std::uint64_t id) { return p.Find<RagdollController>(id); }
RiggingController* CharacterRoom::Rig(Peer& p, std::uint64_t id) { return p.Find<RiggingController>(id); }
AnimatorController* CharacterRoom::Layers(Peer& p, std::uint64_t id) { return p.Find<AnimatorController>(id); }
eng::Animator* CharacterRoom::Anim(Peer& p, std::uint64_t id) { return p.Find<eng::Animator>(id); }

Seat* CharacterRoom::SeatOf(Peer& p, std::uint64_t vehicle, int index) {
  eng::NetworkObject* o = p.net->GetSpawnedObject(vehicle);
  if (!o) return nullptr;
  auto seats = o->GetGameObject().GetComponentsInChildren<Seat>(true);
  // An index out of range gives null: with two seats, only 0 and 1 find one.
  return index >= 0 && index < static_cast<int>(seats.size()) ? seats[static_cast<std::size_t>(index)] : nullptr;
}

EnterSide* CharacterRoom::SideOf(Peer& p, std::uint64_t vehicle, int index) {
  Seat* seat = SeatOf(p, vehicle, index);
  return seat && !seat->sides.empty() ? seat->sides[0].Get() : nullptr;
}

void CharacterRoom::Claim(std::uint64_t vehicle, int index, std::uint64_t character) {
  // The owner is read from the host's copy, and the call is then made on that client's peer,
  // against its own copy of the seat.
  Peer& owner = PeerOf(E(Host(), character)->OwnerClientId());
  On(owner, [&] { SeatOf(owner, vehicle, index)->EnterSeatServerRpc(character); });
}

void CharacterRoom::Board(std::uint64_t vehicle, int index, std::uint64_t character) {
  Peer& owner = PeerOf(E(Host(), character)->OwnerClientId());
  // Goes through the seat's first side, so the seat must have one; Claim skips this and takes the
  // seat directly.
  On(owner, [&] { SideOf(owner, vehicle, index)->EnterSeatServerRpc(character); });
}

void CharacterRoom::LeaveSeat(std::uint64_t vehicle, int index, std::uint64_t character) {
  Peer& owner = PeerOf(E(Host(), character)->OwnerClientId());
  // The call names no occupant; the character only decides which peer sends it.
  On(owner, [&] { SeatOf(owner, vehicle, index)->ExitSeatServerRpc(); });
}

TestCamera* CharacterRoom::Camera(Peer& p) { return p.rt->FindObjectOfType<TestCamera>(true); }

HumanStates CharacterRoom::State(Peer& p, std::uint64_t id) {
  HumanStateMachine* m = SM(p, id);
  // AmountOfStates stands for a missing machine, so comparing the result with a real state fails
  // instead of crashing.
  return m ? m->CurrentState() : HumanStates::AmountOfStates;
}

int CharacterRoom::LocalState(Peer& p, std::uint64_t id) {
  HumanStateMachine* m = SM(p, id);
  // Gives -1 when the peer lacks the machine or has no current state object. During a prediction
  // this can differ from State().
  return m && m->CurrentStateObject() ? static_cast<int>(m->CurrentStateObject()->StateKey) : -1;
}

void CharacterRoom::Request(Peer& p, std::uint64_t id, HumanStates s) {
  On(p, [&] { SM(p, id)->TransitionToState(s); });
}

void CharacterRoom::Steer(Peer& owner, std::uint64_t id, eng::Vec2 walk, eng::Vec2 look) {
  EntityController* e = E(owner, id);
  // Does nothing if the peer lacks the character or its human part, whereas Request needs the
  // machine to exist.
  if (!e || !e->human) return;
  e->human->input->walkDirection = walk;
  e->human->input->lookingAt = look;
}

}  // namespace game::test
