// The character hub across a host and clients: damage and its protections, health and death,
// the replicated name, safe zones, the phone in the hand and the vehicles near the character.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/ui/Graphic.h"
#include "game/BASE/NamePlate/NamePlateConfig.h"
#include "game/Combat/SafeZone.h"
#include "game/Entities/Human/Player/ActivateCellphone.h"
#include "game/Entities/Rig/RagdollController.h"
#include "game/Entities/Rig/RiggingController.h"
#include "game/SpawnManager/SpawnManager.h"
#include "game/Vehicles/Vehicle/Seats/CarSeat.h"
#include "game/Vehicles/Vehicle/Seats/EnterSides/Door.h"
#include "tests/game/support/CharacterFixture.h"

namespace game::test {
namespace {

// Runs one client's character in a room with a host and checks, after each change, that the peers'
// copies agree. A test starts the room with StartWithCharacter, acts inside On as the peer
// concerned, lets Settle or Step carry the change, then reads the character through each peer.
// Protections, revival and ragdoll are set on the owner's copy, while damage enters through a
// server call made from the shooting peer. A peer whose shots should land must be given to
// ArmShooter before the first Shoot.
class EntityControllerTest : public CharacterTest {
 protected:
  // A safe zone of `radius` at `at` in every peer's world.
  void AddSafeZone(eng::Vec3 at, float radius) {
    // The zone is built in each peer's world by hand, not spawned over the network, so the owner's
    // own checks have one to find.
    for (auto& p : peers_)
      On(*p, [&] {
        p->rt->Build("SafeZone", [&](eng::GameObject& go) {
          go.GetTransform().SetPosition(at);
          go.AddComponent<SafeZone>().radius = radius;
        });
      });
  }
  // Damage as another player's shot sends it (the shooter armed with ArmShooter).
  void Shoot(float amount, Peer& shooter) {
    // E(shooter) is the shooting peer's copy of the victim, not the shooter's own character.
    On(shooter, [&] { E(shooter)->ApplyDamageServerRpc(amount); });
    Settle();
  }
  void ExpectHealthEverywhere(float expected, const std::string& what) {
    // Health is a fraction while damage is in hundredths, so a hit of 30 on full health leaves 1 -
    // 30/100 = 0.7. The tolerance absorbs float rounding.
    for (auto& p : peers_) EXPECT_NEAR(E(*p)->Health(), expected, 1e-5f) << what << " on " << p->rt->Name();
  }
};

TEST_F(EntityControllerTest, DamageAndProtectionFlags) {
  StartWithCharacter(2);
  ArmShooter(Client(2));
  EntityController* owner = E(OwnerPeer());
  auto* combat = OwnerPeer().Find<TestCombat>(id_);
  struct Case {
    const char* name;
    float amount;
    std::function<void()> protect;
    float health;
  };
  // The second row would reach 1 - 1.5 = -0.5 and has to stop at 0. The protected rows use the
  // same 30 as the plain hit, so only the protection can explain a health of 1.
  const Case cases[] = {
      {"plain hit", 30, [] {}, 0.7f},
      {"hit past zero clamps", 150, [] {}, 0.0f},
      {"invincible", 30, [&] { owner->invincible = true; }, 1.0f},
      {"immortal", 30, [&] { owner->immortal = true; }, 1.0f},
      {"passive mode", 30, [&] { owner->PassiveMode = true; }, 1.0f},
      {"in a safe zone", 30, [&] { AddSafeZone(T(OwnerPeer()).Position(), 5); }, 1.0f},
  };
  for (const Case& c : cases) {
    // Rows share one character, so each starts from a full reset. Revive is needed because the row
    // before may have left it dead, and a leftover flag would shield the next row. A weapon and
    // combat mode are set so that losing them can be seen.
    On(OwnerPeer(), [&] {
      owner->Revive();
      owner->invincible = owner->immortal = false;
      owner->PassiveMode = false;
      combat->combatMode = true;
      combat->weapon = 3;
    });
    Settle();
    c.protect();
    Step(2);  // the owner's per-frame checks see the protection
    Shoot(c.amount, Client(2));
    ExpectHealthEverywhere(c.health, c.name);
    // Rows that expect full health are the protected ones. Protection also disarms the owner: the
    // weapon drops to -1 and combat mode ends, while an unprotected hit, even a deadly one, leaves
    // both alone.
    const bool protectedNow = c.health == 1.0f;
    EXPECT_EQ(combat->weapon, protectedNow ? -1 : 3) << c.name;
    EXPECT_EQ(combat->combatMode, !protectedNow) << c.name;
    if (c.health == 0.0f) {
      for (auto& p : peers_) EXPECT_EQ(H(*p)->CurrentState(), HumanStates::Dead) << c.name;
    }
    // The reset at the top of a row does not remove zones, so they are destroyed here in each
    // peer's own world.
    for (auto& p : peers_)
      On(*p, [&] {
        for (auto& zone : SafeZone::safezones())
          if (zone) p->rt->Destroy(&zone->GetGameObject());
      });
    Step(2);
  }
}

TEST_F(EntityControllerTest, ServerRefusesAmountsThatAreNotFiniteOrNegative) {
  StartWithCharacter(2);
  ArmShooter(Client(2));
  // The host gets an armed character too, since a shooter without one could be refused for that
  // reason instead of for the amount.
  ArmShooter(Host(), {-30, 0, 30});
  // Half health shows a mistake in either direction: -30 taken as damage would heal to 0.8, and
  // infinity would drop it to 0.
  On(OwnerPeer(), [&] { E(OwnerPeer())->SetHealth(0.5f); });
  Settle();
  eng::LogCapture log;
  const float amounts[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), -30.0f};
  for (float amount : amounts) {
    Shoot(amount, Client(2));
    Shoot(amount, Host());  // the host's own calls go through the same check
    ExpectHealthEverywhere(0.5f, std::to_string(amount));
  }
  // Four amounts from two shooters make eight refusals, each logged once.
  EXPECT_EQ(log.Count(eng::LogKind::Error, "refused damage"), 8);
  Shoot(10, Client(2));  // honest damage still lands
  ExpectHealthEverywhere(0.4f, "after the refusals");
}

TEST_F(EntityControllerTest, OnlyReviveBringsTheDeadBack) {
  StartWithCharacter(1);
  ArmShooter(Host());
  EntityController* owner = E(OwnerPeer());
  Shoot(100, Host());
  ASSERT_EQ(H(OwnerPeer())->CurrentState(), HumanStates::Dead);
  On(OwnerPeer(), [&] {
    // Neither a valid health nor a NaN may lift a dead character off zero; the negative shot below
    // tries the same through the server.
    owner->SetHealth(0.8f);
    owner->SetHealth(std::nanf(""));
  });
  Shoot(-50, Host());
  Settle();
  ExpectHealthEverywhere(0.0f, "while dead");
  EXPECT_EQ(H(Host())->CurrentState(), HumanStates::Dead);
  On(OwnerPeer(), [&] { owner->Revive(); });
  Settle();
  ExpectHealthEverywhere(1.0f, "revived");
  EXPECT_EQ(H(Host())->CurrentState(), HumanStates::Default);
  // On a living character a NaN is dropped and the old value stays. The owner's value is read at
  // once, with no network step between.
  On(OwnerPeer(), [&] { owner->SetHealth(std::nanf("")); });
  EXPECT_EQ(owner->Health(), 1.0f);
}

TEST_F(EntityControllerTest, SafeZoneIgnoresHeight) {
  StartWithCharacter(1);
  AddSafeZone({0, 0, 0}, 10);
  struct Case {
    eng::Vec3 at;
    bool inside;
  };
  // Only x and z count. For {6, -5, 8} the distance is sqrt(36 + 64) = 10, equal to the radius and
  // still inside. For {7.1, 0, 7.1} it is about 10.04, outside although each coordinate alone is
  // below 10.
  const Case cases[] = {{{10, 30, 0}, true},   // on a roof 30 up, 10 away
                        {{6, -5, 8}, true},    // exactly on the edge
                        {{10.01f, 0, 0}, false},
                        {{7.1f, 0, 7.1f}, false},
                        {{0, 200, 0}, true}};
  eng::GameObject* warning = OwnerPeer().canvas->safezoneWarning.Get();
  for (const Case& c : cases) {
    T(OwnerPeer()).SetPosition(c.at);
    Step(2);
    EXPECT_EQ(E(OwnerPeer())->onSafeZone, c.inside) << c.at.x << "," << c.at.y << "," << c.at.z;
    EXPECT_EQ(warning->ActiveSelf(), c.inside) << "HUD warning at " << c.at.x;
    EXPECT_FALSE(Host().canvas->safezoneWarning->ActiveSelf());  // the host's player is elsewhere
  }
}

class NameTest : public EntityControllerTest, public ::testing::WithParamInterface<std::pair<std::string, std::string>> {};

TEST_P(NameTest, StoredUsernameIsEveryonesNameForTheCharacter) {
  const auto& [stored, shown] = GetParam();
  // The hook has to be set before StartWithCharacter creates the peers. The init capture gives the
  // lambda its own copy of the name, as a structured binding is not portably capturable by itself.
  onPeerCreated = [stored = stored](Peer& p) {
    if (!stored.empty()) p.Settings().SetString("username", stored);
  };
  StartWithCharacter(2);
  for (auto& p : peers_) EXPECT_EQ(E(*p)->Name.Value().View(), shown) << p->rt->Name();
  // The limit counts bytes, not letters.
  EXPECT_LE(E(Host())->Name.Value().Size(), 29u);
  // Others see it on the plate; the owner has no plate over its own head.
  for (Peer* p : {&Host(), &Client(2)}) {
    NamePlateConfig* plate = p->Find<NamePlateConfig>(id_);
    ASSERT_NE(plate, nullptr);
    ASSERT_TRUE(plate->plate);
    EXPECT_EQ(plate->plate->GetComponent<eng::Text>()->GetText(), shown);
  }
  EXPECT_EQ(OwnerPeer().Find<NamePlateConfig>(id_), nullptr);
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The cut falls between whole characters, so a name may end short of 29 bytes: 14 two-byte letters
// use 28, and 27 ASCII bytes plus one three-byte sign would need 30.
INSTANTIATE_TEST_SUITE_P(Names, NameTest,
                         ::testing::Values(std::pair<std::string, std::string>{"", "Convidado"},
                                           std::pair<std::string, std::string>{"Joana", "Joana"},
                                           // 2-byte letters: 14 fit in 29 bytes, the 15th would be cut in half
                                           std::pair<std::string, std::string>{Repeat("Ç", 20), Repeat("Ç", 14)},
                                           // 3-byte signs after 27 ASCII bytes: none fits
                                           std::pair<std::string, std::string>{Repeat("a", 27) + "€€", Repeat("a", 27)}));

TEST_F(EntityControllerTest, PassiveModeShowsTheGhostToOthers) {
  StartWithCharacter(2);
  // Ask this only of peers other than the owner, whose copy has no NamePlateConfig to read.
  auto ghostOn = [&](Peer& p) { return p.Find<NamePlateConfig>(id_)->ghost->ActiveSelf(); };
  EXPECT_FALSE(ghostOn(Host()));
  On(OwnerPeer(), [&] { E(OwnerPeer())->PassiveMode = true; });
  Settle();
  EXPECT_TRUE(ghostOn(Host()));
  EXPECT_TRUE(ghostOn(Client(2)));
}

TEST_F(EntityControllerTest, PhoneInTheHandOnEveryPeer) {
  StartWithCharacter(1);
  auto layer = [&](Peer& p) { return p.Find<eng::Animator>(id_)->GetLayerWeight(2); };
  auto held = [&](Peer& p) { return E(p)->phone.Get(); };
  ActivateCellphone* button = nullptr;
  On(OwnerPeer(), [&] {
    button = &OwnerPeer().rt->CreateObject("PhoneButton").AddComponent<ActivateCellphone>();
    button->ToggleCellphone();
  });
  EXPECT_TRUE(E(OwnerPeer())->HoldingPhone.Value());
  // Halfway through the ramp the weight should be near 0.5; the wide bounds allow for frame steps.
  StepSeconds(0.25f);
  EXPECT_GT(layer(OwnerPeer()), 0.2f);
  EXPECT_LT(layer(OwnerPeer()), 0.9f);  // a half-second ramp, not a jump
  // This makes 0.65 s in all, leaving 0.15 s beyond the ramp for the change to reach the host.
  StepSeconds(0.4f);
  for (auto& p : peers_) {
    EXPECT_FLOAT_EQ(layer(*p), 1.0f) << p->rt->Name();
    ASSERT_NE(held(*p), nullptr) << p->rt->Name();
    eng::Transform& phone = held(*p)->GetTransform();
    EXPECT_EQ(phone.Parent(), p->Find<RiggingController>(id_)->LeftHand.Get());
    EXPECT_EQ(phone.LocalScale(), eng::Vec3(100, 100, 100));
    EXPECT_EQ(phone.LocalPosition(), eng::Vec3(0.1f, 0, 0));
  }
  EXPECT_EQ(OwnerPeer().phone->shown.back(), true);
  EXPECT_TRUE(Host().phone->shown.empty());  // the phone screen is the local player's only

  OwnerState(HumanStates::Ragdolling);  // put away while not walking
  StepSeconds(0.6f);
  for (auto& p : peers_) {
    EXPECT_FLOAT_EQ(layer(*p), 0.0f) << p->rt->Name();
    EXPECT_EQ(held(*p), nullptr) << p->rt->Name();
  }
  // The button is not pressed in between, so the return to Default alone must bring the phone
  // back.
  OwnerState(HumanStates::Default);  // and taken out again
  StepSeconds(0.6f);
  for (auto& p : peers_) EXPECT_FLOAT_EQ(layer(*p), 1.0f) << p->rt->Name();

  On(OwnerPeer(), [&] { button->ToggleCellphone(); });
  StepSeconds(0.6f);
  for (auto& p : peers_) {
    EXPECT_FLOAT_EQ(layer(*p), 0.0f) << p->rt->Name();
    EXPECT_EQ(held(*p), nullptr) << p->rt->Name();
  }
  EXPECT_EQ(OwnerPeer().phone->shown.back(), false);
}

TEST_F(EntityControllerTest, VehiclesNearTheCharacter) {
  StartWithCharacter(1, 1, {0, 0, 0});
  const auto farCar = Spawn("TestCar", eng::kServerClientId, {8, 0, 0});
  const auto nearCar = Spawn("TestCar", eng::kServerClientId, {0, 0, 4});
  Settle();
  EntityController* e = E(OwnerPeer());
  auto* a = OwnerPeer().Find<TestVehicle>(farCar);
  auto* b = OwnerPeer().Find<TestVehicle>(nearCar);
  std::vector<bool> near;
  e->OnVehicleNear.Add([&](bool v) { near.push_back(v); });
  e->AddVehicleNear(*a);
  e->AddVehicleNear(*b);
  // The repeat adds no second list entry and no second OnDestroyed listener, yet it still raises
  // OnVehicleNear, which is why three true values are expected at the end.
  e->AddVehicleNear(*b);  // a second collider of the same body
  EXPECT_EQ(e->vehiclesNear.size(), 2u);
  EXPECT_EQ(e->NearestVehicle(), b);
  EXPECT_EQ(b->OnDestroyed.Count(), 1u);
  e->RemoveVehicleNear(*b);
  EXPECT_EQ(e->NearestVehicle(), a);
  EXPECT_EQ(b->OnDestroyed.Count(), 0u);
  {
    eng::Runtime::Scope scope(*Host().rt);
    // No RemoveVehicleNear follows: the vehicle's destruction alone has to empty the owner's list
    // and raise the final false.
    Host().net->GetSpawnedObject(farCar)->Despawn(true);  // the last one near goes away
  }
  Settle();
  EXPECT_TRUE(e->vehiclesNear.empty());
  EXPECT_EQ(e->NearestVehicle(), nullptr);
  EXPECT_EQ(near, (std::vector<bool>{true, true, true, false}));  // leaving with a car still near says nothing
}

TEST_F(EntityControllerTest, DestroyedCharacterLeavesNoListenerOnVehicles) {
  StartWithCharacter(1);
  const auto car = Spawn("TestCar", eng::kServerClientId, {3, 0, 0});
  Settle();
  auto* vehicle = OwnerPeer().Find<TestVehicle>(car);
  E(OwnerPeer())->AddVehicleNear(*vehicle);
  ASSERT_EQ(vehicle->OnDestroyed.Count(), 1u);
  EXPECT_EQ(OwnerPeer().spawnManager->allPlayers.size(), 1u);
  {
    eng::Runtime::Scope scope(*Host().rt);
    Host().net->GetSpawnedObject(id_)->Despawn(true);
  }
  Settle();
  // The car outlives the character, so a listener left behind would later call into a destroyed
  // object.
  EXPECT_EQ(vehicle->OnDestroyed.Count(), 0u);
  EXPECT_TRUE(OwnerPeer().spawnManager->allPlayers.empty());
  EXPECT_TRUE(Host().spawnManager->allPlayers.empty());
}

TEST_F(EntityControllerTest, ThrownOffARideKeepsTheVehiclesSpeed) {
  StartWithCharacter(1);
  const auto bike = Spawn("TestMotorcycle", eng::kServerClientId, {3, 0, 0});
  Settle();
  auto* vehicle = OwnerPeer().Find<TestVehicle>(bike);
  vehicle->bodyVelocity = {0, 0, 12};
  EntityController* e = E(OwnerPeer());
  // The seat is assigned directly, without boarding, because ActivateRagdoll needs it only to find
  // the vehicle's speed.
  e->currentSeat = OwnerPeer().Find<Seat>(bike);
  On(OwnerPeer(), [&] { e->ActivateRagdoll(); });
  Settle();
  EXPECT_EQ(e->RagdollController()->velocity, eng::Vec3(0, 0, 12));
  for (auto& p : peers_) EXPECT_EQ(H(*p)->CurrentState(), HumanStates::Ragdolling) << p->rt->Name();
  // A non-owner only passes the speed on; the state is the owner's call.
  On(Host(), [&] { E(Host())->ActivateRagdoll(); });
  // The single entry comes from the owner's change; the host's own call must not add another.
  EXPECT_EQ(H(Host())->Count("enter 2"), 1);
}

TEST_F(EntityControllerTest, DoorsAndRootMotion) {
  StartWithCharacter(1);
  const auto car = Spawn("TestCar", eng::kServerClientId, {3, 0, 0});
  Settle();
  EntityController* e = E(OwnerPeer());
  e->OpenDoor(0.4f);  // no seat: nothing to open
  auto* seat = OwnerPeer().Find<CarSeat>(car);
  Door* door = seat->GetDoor();
  ASSERT_NE(door, nullptr);
  Settle();
  EXPECT_EQ(door->OpenProgress(), 0.0f);
  e->currentSeat = seat;
  On(OwnerPeer(), [&] { e->OpenDoor(0.4f); });
  // Half of the 0.4 s opening gives a progress near 0.5. The next 0.3 s passes the end, where
  // progress must stop at exactly 1.
  StepSeconds(0.2f);
  EXPECT_GT(door->OpenProgress(), 0.3f);
  EXPECT_LT(door->OpenProgress(), 0.7f);
  StepSeconds(0.3f);
  EXPECT_EQ(door->OpenProgress(), 1.0f);
  On(OwnerPeer(), [&] { e->CloseDoor(0.2f); });
  StepSeconds(0.3f);
  EXPECT_EQ(door->OpenProgress(), 0.0f);
  for (auto& p : peers_) {
    eng::Animator* a = p->Find<eng::Animator>(id_);
    EXPECT_TRUE(a->ApplyRootMotion()) << p->rt->Name();
    EXPECT_EQ(a->CullingMode(), eng::AnimatorCullingMode::CullUpdateTransforms) << p->rt->Name();
  }
}

}  // namespace
}  // namespace game::test
