// Cached look-ups of the components that implement an interface.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/ComponentCache.h"
#include "engine/core/Runtime.h"

namespace eng::test {
namespace {

struct Listener {
  virtual ~Listener() = default;
  virtual void Hear(std::vector<int>& heard) = 0;
};

struct Ear final : Component, Listener {
  int id = 0;
  void Hear(std::vector<int>& heard) override { heard.push_back(id); }
};

struct Deaf final : Component {};

TEST(ComponentsOf, FollowsTheObjectsComponentsAsTheyChange) {
  Runtime rt;
  GameObject& go = rt.CreateObject("go");
  ComponentsOf<Listener> cache;
  std::vector<int> heard;
  auto hear = [&] {
    heard.clear();
    cache.ForEachActive(go, [&](Listener& l) { l.Hear(heard); });
    return heard;
  };
  go.AddComponent<Deaf>();
  EXPECT_TRUE(hear().empty());
  Ear& a = go.AddComponent<Ear>();
  a.id = 1;
  EXPECT_EQ(hear(), std::vector<int>{1});
  const std::uint64_t version = go.ComponentsVersion();
  EXPECT_EQ(hear(), std::vector<int>{1});
  EXPECT_EQ(go.ComponentsVersion(), version);  // nothing joined: nothing searched again

  Ear& b = go.AddComponent<Ear>();
  b.id = 2;
  EXPECT_EQ(hear(), (std::vector<int>{1, 2}));
  // Disabled and destroying ones are skipped; once freed they leave the list.
  a.SetEnabled(false);
  EXPECT_EQ(hear(), std::vector<int>{2});
  a.SetEnabled(true);
  rt.Destroy(&b);
  EXPECT_EQ(hear(), std::vector<int>{1});
  rt.FlushDestroyed();
  EXPECT_NE(go.ComponentsVersion(), version);
  EXPECT_EQ(cache.Get(go).size(), 1u);

  // A listener that adds another while being called: the newcomer is heard in the same pass,
  // as an index loop over the object's components would.
  struct Adder final : Component, Listener {
    void Hear(std::vector<int>& heard) override {
      heard.push_back(9);
      if (!added) GetGameObject().AddComponent<Ear>().id = 3, added = true;
    }
    bool added = false;
  };
  GameObject& other = rt.CreateObject("other");
  other.AddComponent<Adder>();
  ComponentsOf<Listener> otherCache;
  heard.clear();
  otherCache.ForEachActive(other, [&](Listener& l) { l.Hear(heard); });
  EXPECT_EQ(heard, (std::vector<int>{9, 3}));
  // Pointed at another object, the cache searches that one.
  EXPECT_EQ(otherCache.Get(go).size(), 1u);
}

}  // namespace
}  // namespace eng::test
