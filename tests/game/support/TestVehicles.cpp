/*
 * Assembles a test car and a test motorcycle in code and registers them as network templates under
 * "TestCar" and "TestMotorcycle". Each template callback gets a root object, hands it to
 * BuildVehicle for the shared parts, then hangs seats on it through AddSeat, which gives the seat
 * its pose targets and one side to board from. Positions are local to the direct parent, so
 * offsets add up from root to seat to side. BlockSides works later, on a seat that already exists,
 * and keeps its state only in the names of the walls it creates.
 */
#include "tests/game/support/TestVehicles.h"

#include <string>

#include <fmt/format.h>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Layers.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "game/BASE/NetworkObjectManager.h"
#include "game/Minimap/MinimapIcon.h"
#include "game/Misc/CameraConfig.h"
#include "game/Vehicles/Vehicle/Seats/CarSeat.h"
#include "game/Vehicles/Vehicle/Seats/EnterSides/CarEnterSide.h"
#include "game/Vehicles/Vehicle/Seats/EnterSides/Door.h"
#include "game/Vehicles/Vehicle/Seats/EnterSides/MotorcycleEnterSide.h"
#include "game/Vehicles/Vehicle/Seats/EnterSides/MotorcyclePassagerEnterSide.h"
#include "game/Vehicles/Vehicle/Seats/MotorcyclePassagerSeat.h"
#include "tests/game/support/Doubles.h"

namespace game::test {

namespace {

// Names need not be unique: both car seats have a child called "Side" and another called "Door",
// so reach those through their seat rather than by name.
eng::GameObject& Child(eng::GameObject& parent, const std::string& name, eng::Vec3 local = {}) {
  eng::GameObject& go = parent.GetRuntime().CreateObject(name, &parent.GetTransform());
  go.GetTransform().SetLocalPosition(local);
  return go;
}

// The offsets are relative to the seat, with left at negative x. For the car's driver seat at
// (0.5, 0.3, 0), the head target ends up at (0.5, 1.9, 1) in the vehicle's space.
void AddTargets(eng::GameObject& seatObject, Seat& seat) {
  CharacterIKTargets& t = seat.CharacterIKTarget;
  t.Head = &Child(seatObject, "HeadTarget", {0, 1.6f, 1}).GetTransform();
  t.Chest = &Child(seatObject, "ChestTarget", {0, 1.3f, 0}).GetTransform();
  t.Hips = &Child(seatObject, "HipsTarget", {0, 0.5f, 0}).GetTransform();
  t.LeftLeg = &Child(seatObject, "LeftLegTarget", {-0.1f, 0.05f, 0.5f}).GetTransform();
  t.LeftKnee = &Child(seatObject, "LeftKneeTarget", {-0.1f, 0.5f, 0.6f}).GetTransform();
  t.RightLeg = &Child(seatObject, "RightLegTarget", {0.1f, 0.05f, 0.5f}).GetTransform();
  t.RightKnee = &Child(seatObject, "RightKneeTarget", {0.1f, 0.5f, 0.6f}).GetTransform();
  t.LeftArm = &Child(seatObject, "LeftArmTarget", {-0.2f, 1.0f, 0.4f}).GetTransform();
  t.RightArm = &Child(seatObject, "RightArmTarget", {0.2f, 1.0f, 0.4f}).GetTransform();
}

// Returns the concrete seat type so that callers can fill in fields only that type has, such as
// the car's door or the pillion's hand targets.
template <typename SeatT, typename SideT>
SeatT& AddSeat(eng::GameObject& vehicle, const char* name, eng::Vec3 at, bool grants, eng::Vec3 sideAt, bool mirror) {
  eng::GameObject& seatObject = Child(vehicle, name, at);
  SeatT& seat = seatObject.AddComponent<SeatT>();
  seat.willGrantOwnership = grants;
  AddTargets(seatObject, seat);
  eng::GameObject& side = Child(seatObject, "Side", sideAt);
  // The sign of x picks the quarter turn, so sides on opposite flanks face opposite ways. An x of
  // exactly 0 counts as the negative flank.
  side.GetTransform().SetLocalRotation(eng::Quat::Euler(0, sideAt.x > 0 ? -90.0f : 90.0f, 0));
  side.AddComponent<SideT>().mirror = mirror;
  return seat;
}

TestVehicle& BuildVehicle(eng::GameObject& root, VehicleKind kind) {
  root.SetLayer(eng::Layers::kVehicle);
  TestVehicle& v = root.AddComponent<TestVehicle>();
  v.kind = kind;
  root.AddComponent<NetworkObjectManager>();
  // A body where the room has physics; the bonnet only, so the seats and their sides stay
  // clear of it.
  if (eng::PhysicsWorld::Of(root.GetRuntime())) {
    // The box spans z 1.5 to 3.5 and y 0 to 1.2, while the car's seats sit at z 0. A runtime must
    // have its physics world before the vehicle is built, or the vehicle gets neither body nor
    // collider.
    eng::Rigidbody& body = root.AddComponent<eng::Rigidbody>();
    body.SetIsKinematic(true);
    body.SetMass(1200);
    eng::BoxCollider& box = root.AddComponent<eng::BoxCollider>();
    box.SetSize({2, 1.2f, 2});
    box.SetCenter({0, 0.6f, 2.5f});
  }
  root.AddComponent<MinimapIcon>().icon = "icon:car";
  eng::GameObject& eye = Child(root, "CameraTarget", {0, 1.5f, 0});
  CameraConfig& config = root.AddComponent<CameraConfig>();
  config.cameraOptions.target = &eye.GetTransform();
  config.cameraOptions.distance = 6;
  return v;
}

}  // namespace

void RegisterTestVehicles(eng::Runtime& rt) {
  eng::RegisterNetworkTemplate(rt.Templates(), "TestCar", [](eng::GameObject& root) {
    root.SetName("Car");
    BuildVehicle(root, VehicleKind::Car);
    // The driver comes first, at x = 0.5. Its side offset of (1.5, -0.3, 0) cancels the seat's
    // height and lands at (2, 0, 0) in the car's space; the passenger's lands at (-2, 0, 0).
    for (const bool driver : {true, false}) {
      const float x = driver ? 0.5f : -0.5f;
      CarSeat& seat = AddSeat<CarSeat, CarEnterSide>(root, driver ? "Driver" : "Passenger", {x, 0.3f, 0}, driver,
                                                     {x * 3, -0.3f, 0}, !driver);
      eng::GameObject& door = Child(seat.GetGameObject(), "Door", {x * 0.8f, 0.2f, 0.6f});
      Door& d = door.AddComponent<Door>();
      d.inverse = !driver;
      seat.door = &d;
    }
  });
  eng::RegisterNetworkTemplate(rt.Templates(), "TestMotorcycle", [](eng::GameObject& root) {
    root.SetName("Motorcycle");
    BuildVehicle(root, VehicleKind::Motorcycle);
    root.AddComponent<TestMotorcycleMachine>();
    AddSeat<MotorcycleSeat, MotorcycleEnterSide>(root, "Rider", {0, 0.4f, 0}, true, {0.8f, -0.4f, 0}, false);
    auto& pillion = AddSeat<MotorcyclePassagerSeat, MotorcyclePassagerEnterSide>(root, "Pillion", {0, 0.4f, -0.6f},
                                                                                 false, {0.8f, -0.4f, 0}, false);
    eng::GameObject& p = pillion.GetGameObject();
    // The holding pair repeats the arm offsets from AddTargets, while the default pair sits lower
    // and 0.5 further back.
    pillion.leftHandDefault = &Child(p, "LeftGrip", {-0.2f, 0.8f, -0.1f}).GetTransform();
    pillion.rightHandDefault = &Child(p, "RightGrip", {0.2f, 0.8f, -0.1f}).GetTransform();
    pillion.leftHandHolding = &Child(p, "RiderLeft", {-0.2f, 1.0f, 0.4f}).GetTransform();
    pillion.rightHandHolding = &Child(p, "RiderRight", {0.2f, 1.0f, 0.4f}).GetTransform();
  });
}

// Repeating a call with the same value changes nothing: an existing wall is kept, and a missing
// one is skipped when freeing. A seat with no sides gets no walls.
void BlockSides(Seat& seat, bool blocked) {
  eng::Runtime& rt = seat.GetRuntime();
  for (const eng::Ref<EnterSide>& ref : seat.sides) {
    EnterSide* side = ref.Get();
    if (!side) continue;
    // The side's address is the key that lets a later call find the same wall, so free a side
    // before destroying it.
    const std::string name = fmt::format("Wall {}", static_cast<const void*>(side));
    eng::GameObject* wall = rt.Find(name);
    if (!blocked) {
      if (wall) rt.Destroy(wall);
      continue;
    }
    if (wall) continue;
    // Not part of the vehicle: a plain obstacle that happens to stand there.
    eng::GameObject& go = rt.CreateObject(name);
    // The box is 1.2 high and centred 1 above the side, so it covers heights from 0.4 to 1.6
    // there. It has no parent and would stay behind if the vehicle moved.
    go.GetTransform().SetPosition(side->GetTransform().Position() + eng::Vec3::Up());
    go.AddComponent<eng::BoxCollider>().SetSize({0.6f, 1.2f, 0.6f});
  }
}

}  // namespace game::test
