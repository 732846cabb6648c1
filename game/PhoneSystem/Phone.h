#pragma once
// The phone screen of the HUD as the local player's character sees it: shown exactly while
// the character holds its phone. The phone (apps, notifications) implements it and sets
// Instance when it is created.
#include "engine/core/Object.h"
#include "engine/core/Runtime.h"

namespace game {

class Phone : public eng::Component {
 public:
  static Phone* Instance() { return InstanceSlot().Get(); }
  static void SetInstance(Phone* p) { InstanceSlot() = p; }

  virtual void SetShown(bool shown) = 0;

 private:
  struct Tag {};
  static eng::Ref<Phone>& InstanceSlot() { return eng::PerRuntime<eng::Ref<Phone>, Tag>(); }
};

}  // namespace game
