// Transform change tracking: what a mirroring subsystem (the physics world) is told.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"

namespace eng::test {
namespace {

std::vector<Transform*> Taken(Runtime& rt) {
  std::vector<Transform*> out;
  rt.TakeChangedTransforms(out);
  out.erase(std::remove(out.begin(), out.end(), nullptr), out.end());
  return out;
}

struct Tree {
  Runtime rt;
  // root -> arm -> hand, root -> leg; hand and leg tracked.
  Transform& root = rt.CreateObject("root").GetTransform();
  Transform& arm = rt.CreateObject("arm", &root).GetTransform();
  Transform& hand = rt.CreateObject("hand", &arm).GetTransform();
  Transform& leg = rt.CreateObject("leg", &root).GetTransform();
  Tree() {
    hand.Track();
    leg.Track();
    Taken(rt);
  }
};

TEST(TransformTracking, EverySetterQueuesTheTrackedAtAndBelowOnce) {
  Tree t;
  using Set = void (*)(Transform&);
  const Set setters[] = {
      [](Transform& x) { x.SetLocalPosition({1, 2, 3}); },
      [](Transform& x) { x.SetLocalRotation(Quat::Euler(0, 30, 0)); },
      [](Transform& x) { x.SetLocalScale({2, 2, 2}); },
      [](Transform& x) { x.SetLocalEulerAngles({10, 0, 0}); },
      [](Transform& x) { x.SetLocalPositionAndRotation({0, 1, 0}, Quat::Euler(0, 5, 0)); },
      [](Transform& x) { x.SetPosition({4, 0, 0}); },
      [](Transform& x) { x.SetRotation(Quat::Euler(0, 90, 0)); },
      [](Transform& x) { x.SetPositionAndRotation({0, 0, 9}, Quat::Euler(0, 45, 0)); },
      [](Transform& x) { x.Translate({1, 0, 0}); },
      [](Transform& x) { x.Rotate({0, 10, 0}); },
      [](Transform& x) { x.LookAt({50, 0, 50}); },
  };
  for (Set set : setters) {
    set(t.root);
    set(t.root);  // twice: still once in the list
    std::vector<Transform*> got = Taken(t.rt);
    std::sort(got.begin(), got.end());
    std::vector<Transform*> want{&t.hand, &t.leg};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    // On the untracked arm: only the hand below it.
    set(t.arm);
    EXPECT_EQ(Taken(t.rt), std::vector<Transform*>{&t.hand});
  }
  // Nothing changed since: nothing to take.
  EXPECT_TRUE(Taken(t.rt).empty());
}

TEST(TransformTracking, CountsFollowReparentingUntrackingAndDestruction) {
  Tree t;
  Transform& other = t.rt.CreateObject("other").GetTransform();
  // The hand moves to another root: the old root's changes no longer reach it, the new one's do.
  t.hand.SetParent(&other);
  Taken(t.rt);
  t.arm.SetLocalPosition({1, 0, 0});
  EXPECT_TRUE(Taken(t.rt).empty());
  other.SetLocalPosition({0, 1, 0});
  EXPECT_EQ(Taken(t.rt), std::vector<Transform*>{&t.hand});
  // A new parent counts as a change of its own.
  t.hand.SetParent(&t.arm, false);
  EXPECT_EQ(Taken(t.rt), std::vector<Transform*>{&t.hand});
  // Tracks are counted: two tracks need two untracks.
  t.leg.Track();
  t.leg.Untrack();
  EXPECT_TRUE(t.leg.IsTracked());
  t.leg.Untrack();
  EXPECT_FALSE(t.leg.IsTracked());
  t.root.SetLocalPosition({5, 0, 0});
  EXPECT_EQ(Taken(t.rt), std::vector<Transform*>{&t.hand});
  // A queued transform that is destroyed leaves the list before it is freed.
  t.root.SetLocalPosition({6, 0, 0});
  t.rt.Destroy(&t.arm.GetGameObject());
  t.rt.FlushDestroyed();
  EXPECT_TRUE(Taken(t.rt).empty());
  // ...and its tracks leave the surviving ancestors' counts: nothing below root is tracked.
  Transform& fresh = t.rt.CreateObject("fresh", &t.root).GetTransform();
  t.root.SetLocalPosition({7, 0, 0});
  EXPECT_TRUE(Taken(t.rt).empty());
  fresh.Track();
  t.root.SetLocalPosition({8, 0, 0});
  EXPECT_EQ(Taken(t.rt), std::vector<Transform*>{&fresh});
}

TEST(TransformTracking, LayerChangesAreCounted) {
  Runtime rt;
  GameObject& go = rt.CreateObject("go");
  const auto before = rt.LayerChanges();
  go.SetLayer(0);  // unchanged
  EXPECT_EQ(rt.LayerChanges(), before);
  go.SetLayer(7);
  LogCapture log;
  go.SetLayer(40);  // refused
  EXPECT_EQ(log.Count(LogKind::Error), 1);
  EXPECT_EQ(rt.LayerChanges(), before + 1);
}

}  // namespace
}  // namespace eng::test
