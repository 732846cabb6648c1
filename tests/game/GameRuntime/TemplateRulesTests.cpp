// Every template a peer can spawn declares, for every value its owner writes, the values the
// host accepts: a forgotten rule fails here (and the host logs it at spawn).
#include <gtest/gtest.h>

#include "engine/core/Runtime.h"
#include "engine/net/NetworkManager.h"
#include "game/Enviroment/City/CitySettings.h"
#include "game/GameRuntime/GameRuntime.h"

namespace game {
namespace {

GameRuntimeOptions Offline(const char* name) {
  GameRuntimeOptions o;
  o.Name = name;
  o.InMemorySettings = true;
  o.OnlineServices = false;
  return o;
}

TEST(GameTemplates, EveryOwnerWritableValueHasItsRule) {
  GameRuntime peer = MakeGameRuntime(Offline("regras"));
  eng::Runtime& rt = *peer.Runtime;
  eng::Runtime::Scope scope(rt);
  const std::vector<std::string> names = rt.Templates().Names();
  ASSERT_FALSE(names.empty());
  int checked = 0;
  for (const std::string& name : names) {
    eng::GameObject* go = rt.Instantiate(name, {}, {});
    ASSERT_NE(go, nullptr) << name;
    const std::vector<std::string> missing = eng::FieldsWithoutRule(*go);
    EXPECT_TRUE(missing.empty()) << name << ": " << ::testing::PrintToString(missing);
    rt.Destroy(go);
    ++checked;
  }
  EXPECT_GE(checked, 3) << "the characters, the spawn manager and the name plate at least";
}

// The host of every program checks positions against the world of the content.
TEST(GameTemplates, TheWorldsLimitsComeFromContent) {
  GameRuntime peer = MakeGameRuntime(Offline("limites"));
  const CitySettings& city = SharedCitySettings();
  EXPECT_EQ(peer.Network->WorldMin, city.WorldMin());
  EXPECT_EQ(peer.Network->WorldMax, city.WorldMax());
  EXPECT_TRUE(peer.Network->InsideWorld({city.Size / 2 + 100, 0, 0})) << "past the city's edge is still the world";
  EXPECT_FALSE(peer.Network->InsideWorld({1e30f, 0, 0}));
}

}  // namespace
}  // namespace game
