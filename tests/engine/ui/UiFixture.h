#pragma once
// A runtime with a 1000 x 500 screen and one screen canvas at 1 pixel per unit.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/ui/UiFactory.h"
#include "engine/ui/UiWorld.h"

namespace eng::testing {

class UiFixture : public ::testing::Test {
 protected:
  UiFixture() : scope_(rt_), world_(UiWorld::Of(rt_)), canvas_(ui::CreateCanvas(rt_, "HUD")) {
    world_.SetScreenSize({1000, 500});
  }

  // Objects go before the derived fixtures' members their listeners use.
  void TearDown() override {
    std::vector<GameObject*> roots;
    for (auto& go : rt_.Objects())
      if (!go->GetTransform().Parent()) roots.push_back(go.get());
    for (GameObject* go : roots) rt_.Destroy(go);
    rt_.FlushDestroyed();
  }

  GameObject& Root() { return canvas_.GetGameObject(); }

  // A child element placed by its centre (screen coordinates = canvas coordinates here).
  RectTransform& At(RectTransform& r, Vec2 centre, Vec2 size) {
    r.Place({0, 0}, {0.5f, 0.5f}, centre, size);
    return r;
  }
  template <typename T>
  T& At(T& c, Vec2 centre, Vec2 size) {
    At(RectOf(c.GetGameObject()), centre, size);
    return c;
  }

  Vec2 CentreOf(Component& c) {
    world_.UpdateLayout();
    return RectOf(c.GetGameObject()).Layout().screenBounds.Center();
  }

  void Click(Vec2 p, int pointer = kMouseLeftPointerId) {
    world_.PointerDown(pointer, p);
    world_.PointerUp(pointer, p);
  }

  Runtime rt_;
  Runtime::Scope scope_;
  UiWorld& world_;
  Canvas& canvas_;
};

}  // namespace eng::testing
