// A kite's tail: hanging straight down at the start, at rest one unit per link below a kite
// that stops, trailing a kite that moves, and a grabbed point that no longer falls.
#include <gtest/gtest.h>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/render/LineRenderer.h"
#include "game/Enviroment/Kite/KiteController.h"

namespace game {
namespace {

struct KiteScene {
  eng::Runtime rt{eng::Runtime::Options{"kite", 1, 0.02f}};
  eng::GameObject* body = nullptr;
  KiteController* c = nullptr;
  eng::LineRenderer* line = nullptr;
  KiteScene() {
    eng::Runtime::Scope scope(rt);
    rt.Build("Pipa", [&](eng::GameObject& go) {
      body = &go;
      go.GetTransform().SetPosition({3, 30, -4});
      eng::GameObject& anchor = rt.CreateObject("Rabiola", &go.GetTransform());
      anchor.GetTransform().SetLocalPosition({0, -0.5f, 0});
      line = &go.AddComponent<eng::LineRenderer>();
      c = &go.AddComponent<KiteController>();
      c->kiteTailPoint = &anchor.GetTransform();
    });
    rt.StepFrames(1, 0.02f);
  }
  void Run(float seconds) {
    eng::Runtime::Scope scope(rt);
    rt.StepSeconds(seconds, 0.02f);
  }
};

TEST(KiteTailTest, HangsStraightDownAndComesToRestBelowAStoppedKite) {
  KiteScene s;
  ASSERT_EQ(s.c->kiteTailPoints.size(), 12u);  // the kite and 11 tail points
  EXPECT_EQ(s.c->kiteTailSticks.size(), 11u);
  EXPECT_EQ(s.line->PositionCount(), 12);
  EXPECT_NEAR(s.line->StartWidth(), 0.03f, 1e-6f);
  for (std::size_t i = 1; i < s.c->kiteTailPoints.size(); ++i) {
    const eng::Vec3 p = s.c->kiteTailPoints[i]->position;
    EXPECT_NEAR(p.x, 3, 1e-4f);
    EXPECT_NEAR(p.y, 29.5f - static_cast<float>(i - 1), 1e-3f) << i;
  }
  // The kite moves away and stops: the tail trails, then hangs again.
  s.body->GetTransform().SetPosition({10, 32, -4});
  s.Run(0.1f);
  EXPECT_GT(s.c->kiteTailPoints[5]->position.x, 3.0f);  // pulled along
  s.Run(20);
  for (std::size_t i = 1; i < s.c->kiteTailPoints.size(); ++i) {
    const eng::Vec3 above = s.c->kiteTailPoints[i - 1]->position, p = s.c->kiteTailPoints[i]->position;
    EXPECT_NEAR(eng::Vec3::Distance(above, p), i == 1 ? 0.0f : 1.0f, 1e-3f) << i;
    EXPECT_NEAR(p.x, 10, 0.01f) << i;
  }
  EXPECT_EQ(s.line->GetPosition(11), s.c->kiteTailPoints[11]->position);
}

TEST(KiteTailTest, AGrabbedPointNoLongerFallsButKeepsItsLink) {
  KiteScene s;
  s.c->kite->GrabTail(5);
  EXPECT_TRUE(s.c->kite->isKinematic);
  Point* grabbed = s.c->kite->tailPoints[5];
  EXPECT_TRUE(grabbed->isStatic);
  const eng::Vec3 before = grabbed->lastPosition;
  s.Run(1);
  EXPECT_EQ(grabbed->lastPosition, before);  // it no longer integrates
  EXPECT_NEAR(eng::Vec3::Distance(s.c->kite->tailPoints[4]->position, grabbed->position), 1.0f, 1e-4f);
  // An index past the tail is ignored.
  s.c->kite->GrabTail(99);
}

TEST(KiteTailTest, TheBaseLinkMovesBothEndsHalfTheError) {
  TailPoint a({0, 0, 0}, {}), b({3, 0, 0}, {});
  VerletStick link(&a, &b, 1);
  link.UpdateStick();
  EXPECT_NEAR(a.position.x, 1, 1e-5f);
  EXPECT_NEAR(b.position.x, 2, 1e-5f);
}

}  // namespace
}  // namespace game
