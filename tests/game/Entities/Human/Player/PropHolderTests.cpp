// The scene's prop catalogue is one per runtime and outlives scene loads.
#include <gtest/gtest.h>

#include "engine/core/Runtime.h"
#include "game/Entities/Human/Player/PropHolder.h"

namespace game {
namespace {

TEST(PropHolderTest, FirstHolderStaysLaterOnesRemoveThemselves) {
  eng::Runtime rt;
  eng::Runtime::Scope scope(rt);
  rt.Scenes().Register({1, "Menu", [](eng::Runtime&) {}, {}});
  rt.Scenes().Register({2, "World", [](eng::Runtime& r) {
                          r.Build("Props", [](eng::GameObject& go) { go.AddComponent<PropHolder>().props.resize(3); });
                        }, {}});
  rt.Scenes().Load(2);
  PropHolder* first = PropHolder::Instance();
  ASSERT_NE(first, nullptr);
  first->props = {Prop{"Phone", {}, {}}};
  rt.Scenes().Load(1);
  rt.Scenes().Load(2);  // the world's own holder meets the kept one
  rt.FlushDestroyed();
  ASSERT_EQ(PropHolder::Instance(), first);
  EXPECT_EQ(first->props.size(), 1u);
  EXPECT_EQ(rt.FindObjectsOfType<PropHolder>().size(), 1u);
}

}  // namespace
}  // namespace game
