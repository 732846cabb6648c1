#include "tests/game/support/CharacterRoom.h"

#include <fmt/format.h>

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
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/CharacterTemplate.h"
#include "game/Entities/Human/MovementController.h"
#include "game/Entities/Rig/AnimatorController.h"
#include "game/Entities/Rig/RagdollController.h"
#include "game/Entities/Rig/RiggingController.h"
#include "game/Minimap/MinimapIcon.h"
#include "game/Misc/CameraConfig.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStateMachine.h"

namespace game::test {

namespace {

eng::GameObject& Child(eng::GameObject& parent, const char* name, eng::Vec3 local = {}) {
  eng::GameObject& go = parent.GetRuntime().CreateObject(name, &parent.GetTransform());
  go.GetTransform().SetLocalPosition(local);
  return go;
}

void AddLinkedSeat(eng::GameObject& vehicle, const char* name, eng::Vec3 at, SeatKind kind, bool grants,
                   eng::Vec3 sideAt) {
  eng::GameObject& seatObject = Child(vehicle, name, at);
  LinkedSeat& seat = seatObject.AddComponent<LinkedSeat>();
  seat.kind = kind;
  seat.grants = grants;
  Child(seatObject, "Side", sideAt).AddComponent<LinkedSide>();
  CharacterIKTargets& t = seat.targets;
  t.Head = &Child(seatObject, "HeadTarget", {0, 1.6f, 1}).GetTransform();
  t.Chest = &Child(seatObject, "ChestTarget", {0, 1.3f, 0}).GetTransform();
  t.Hips = &Child(seatObject, "HipsTarget", {0, 0.5f, 0}).GetTransform();
  t.LeftLeg = &Child(seatObject, "LeftLegTarget", {-0.1f, 0.05f, 0.5f}).GetTransform();
  t.LeftKnee = &Child(seatObject, "LeftKneeTarget", {-0.1f, 0.5f, 0.6f}).GetTransform();
  t.RightLeg = &Child(seatObject, "RightLegTarget", {0.1f, 0.05f, 0.5f}).GetTransform();
  t.RightKnee = &Child(seatObject, "RightKneeTarget", {0.1f, 0.5f, 0.6f}).GetTransform();
  t.LeftArm = &Child(seatObject, "LeftArmTarget", {-0.2f, 1.0f, 0.4f}).GetTransform();
  t.RightArm = &Child(seatObject, "RightArmTarget", {0.2f, 1.0f, 0.4f}).GetTransform();
  if (kind == SeatKind::Car) Child(seatObject, "Door").AddComponent<TestDoor>();
}

void BuildVehicle(eng::GameObject& root, VehicleKind kind) {
  root.SetLayer(eng::Layers::kVehicle);
  root.AddComponent<LinkedVehicle>().kind = kind;
  eng::Rigidbody& body = root.AddComponent<eng::Rigidbody>();
  body.SetIsKinematic(true);
  body.SetMass(1200);
  eng::BoxCollider& box = root.AddComponent<eng::BoxCollider>();
  // The bonnet: the seats and their sides stay clear of the body.
  box.SetSize({2, 1.2f, 2});
  box.SetCenter({0, 0.6f, 2.5f});
  root.AddComponent<MinimapIcon>().icon = "icon:car";
  eng::GameObject& eye = Child(root, "CameraTarget", {0, 1.5f, 0});
  CameraConfig& config = root.AddComponent<CameraConfig>();
  config.cameraOptions.target = &eye.GetTransform();
  config.cameraOptions.distance = 6;
}

void Prepare(Peer& p) {
  eng::Runtime& rt = *p.rt;
  rt.AddSubsystem<eng::PhysicsWorld>();
  RegisterCharacterTemplates(rt, SharedCharacterContent());
  RegisterWeaponContent(rt, SharedWeaponCatalogue());
  eng::RegisterNetworkTemplate(rt.Templates(), "ClothedCharacter", [](eng::GameObject& root) {
    const CharacterContent* c = CharacterContent::Of(root.GetRuntime());
    BuildCharacter(root, *c->Find("Character"), *c->animation);
    root.AddComponent<TestClothing>();
  });
  eng::RegisterNetworkTemplate(rt.Templates(), "ArmedCharacter", [](eng::GameObject& root) {
    TestAiming& combat = root.AddComponent<TestAiming>();
    root.AddComponent<TestEmotes>();
    const CharacterContent* c = CharacterContent::Of(root.GetRuntime());
    BuildCharacter(root, *c->Find("Character"), *c->animation);
    combat.pivot = &Child(root, "WeaponPivo", {0.2f, 1.4f, 0.3f}).GetTransform();
  });
  eng::RegisterNetworkTemplate(rt.Templates(), "LinkedCar", [](eng::GameObject& root) {
    root.SetName("Car");
    BuildVehicle(root, VehicleKind::Car);
    AddLinkedSeat(root, "Driver", {0.5f, 0.3f, 0}, SeatKind::Car, true, {1.5f, -0.3f, 0});
    AddLinkedSeat(root, "Passenger", {-0.5f, 0.3f, 0}, SeatKind::Car, false, {-1.5f, -0.3f, 0});
  });
  eng::RegisterNetworkTemplate(rt.Templates(), "LinkedMotorcycle", [](eng::GameObject& root) {
    root.SetName("Motorcycle");
    BuildVehicle(root, VehicleKind::Motorcycle);
    AddLinkedSeat(root, "Rider", {0, 0.4f, 0}, SeatKind::Motorcycle, true, {0.8f, -0.4f, 0});
    AddLinkedSeat(root, "Pillion", {0, 0.4f, -0.6f}, SeatKind::MotorcyclePassenger, false, {0.8f, -0.4f, -0.6f});
  });
  rt.Build("Ground", [](eng::GameObject& ground) {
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
  static const std::shared_ptr<const CharacterContent> content = LoadCharacterContent();
  return content;
}

std::shared_ptr<const WeaponCatalogue> SharedWeaponCatalogue() {
  static const std::shared_ptr<const WeaponCatalogue> catalogue =
      LoadWeaponCatalogue(eng::Content(), *SharedCharacterContent()->animation);
  return catalogue;
}

// ---- Doubles -----------------------------------------------------------------------------------

EnterSide* LinkedSeat::GetAvailableSide() { return blocked ? nullptr : GetComponentInChildren<EnterSide>(); }

void LinkedSeat::OnNetworkSpawn() {
  if (listener_ == 0)
    listener_ = NV_Occupant.OnValueChanged.Add([this](const std::uint64_t& a, const std::uint64_t& b) { Attach(a, b); });
  if (NV_Occupant.Value() != 0) Attach(0, NV_Occupant.Value());
}

void LinkedSeat::Attach(std::uint64_t previous, std::uint64_t current) {
  eng::NetworkManager* net = GetNetworkManager();
  if (!net) return;
  auto character = [&](std::uint64_t id) -> EntityController* {
    eng::NetworkObject* o = id ? net->GetSpawnedObject(id) : nullptr;
    return o ? o->GetComponent<EntityController>() : nullptr;
  };
  if (EntityController* e = character(previous); e && e->TargetSeat() == this) e->SetTargetSeat(nullptr);
  occupied = current != 0;
  if (EntityController* e = character(current)) e->SetTargetSeat(this);
}

void LinkedSeat::Sit(std::uint64_t character) {
  NV_Occupant = character;
  eng::NetworkManager* net = GetNetworkManager();
  eng::NetworkObject* c = net ? net->GetSpawnedObject(character) : nullptr;
  if (c && GetVehicle()) c->TrySetParent(GetVehicle()->GetNetworkObject(), true);
}

void LinkedSeat::OnCooldown(bool value, eng::RpcParams p) {
  calls.push_back(fmt::format("cooldown {} {}", value ? "on" : "off", p.SenderClientId));
}

void LinkedSeat::OnExit(eng::RpcParams p) {
  calls.push_back(fmt::format("exit {}", p.SenderClientId));
  Free();
}

// ---- The room ----------------------------------------------------------------------------------

void CharacterRoom::SetUp() {
  onPeerCreated = [](Peer& p) { Prepare(p); };
}

std::uint64_t CharacterRoom::SpawnWalker(eng::ClientId owner, eng::Vec3 at, const std::string& templ) {
  return Spawn(templ, owner, at, true);
}

std::uint64_t CharacterRoom::SpawnVehicle(const std::string& templ, eng::Vec3 at) {
  const std::uint64_t id = Spawn(templ, eng::kServerClientId, at, false);
  Settle();
  return id;
}

bool CharacterRoom::WaitReady(std::uint64_t id) {
  const bool ok = StepUntil([&] {
    for (auto& p : peers_) {
      HumanStateMachine* m = SM(*p, id);
      if (!m || !m->StatesInitialized()) return false;
    }
    return true;
  });
  Settle();
  return ok;
}

HumanStateMachine* CharacterRoom::SM(Peer& p, std::uint64_t id) { return p.Find<HumanStateMachine>(id); }
MovementController* CharacterRoom::MC(Peer& p, std::uint64_t id) { return p.Find<MovementController>(id); }
RagdollController* CharacterRoom::Ragdoll(Peer& p, std::uint64_t id) { return p.Find<RagdollController>(id); }
RiggingController* CharacterRoom::Rig(Peer& p, std::uint64_t id) { return p.Find<RiggingController>(id); }
AnimatorController* CharacterRoom::Layers(Peer& p, std::uint64_t id) { return p.Find<AnimatorController>(id); }
eng::Animator* CharacterRoom::Anim(Peer& p, std::uint64_t id) { return p.Find<eng::Animator>(id); }

LinkedSeat* CharacterRoom::SeatOf(Peer& p, std::uint64_t vehicle, int index) {
  eng::NetworkObject* o = p.net->GetSpawnedObject(vehicle);
  if (!o) return nullptr;
  auto seats = o->GetGameObject().GetComponentsInChildren<LinkedSeat>(true);
  return index >= 0 && index < static_cast<int>(seats.size()) ? seats[static_cast<std::size_t>(index)] : nullptr;
}

TestCamera* CharacterRoom::Camera(Peer& p) { return p.rt->FindObjectOfType<TestCamera>(true); }

HumanStates CharacterRoom::State(Peer& p, std::uint64_t id) {
  HumanStateMachine* m = SM(p, id);
  return m ? m->CurrentState() : HumanStates::AmountOfStates;
}

int CharacterRoom::LocalState(Peer& p, std::uint64_t id) {
  HumanStateMachine* m = SM(p, id);
  return m && m->CurrentStateObject() ? static_cast<int>(m->CurrentStateObject()->StateKey) : -1;
}

void CharacterRoom::Request(Peer& p, std::uint64_t id, HumanStates s) {
  On(p, [&] { SM(p, id)->TransitionToState(s); });
}

void CharacterRoom::Steer(Peer& owner, std::uint64_t id, eng::Vec2 walk, eng::Vec2 look) {
  EntityController* e = E(owner, id);
  if (!e || !e->human) return;
  e->human->input->walkDirection = walk;
  e->human->input->lookingAt = look;
}

}  // namespace game::test
