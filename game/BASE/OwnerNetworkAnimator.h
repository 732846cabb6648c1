#pragma once
// The character's animator replication with the owner (not the server) as the authority over
// parameters and states: the replication layer's owner-driven sync, bound to the engine
// Animator found on the character's object. It binds itself when created, so the character's
// controller needs no part in it.
#include <memory>

#include "engine/net/AnimatorSync.h"

namespace game {

class OwnerNetworkAnimator : public eng::OwnerNetworkAnimator {
 public:
  OwnerNetworkAnimator();
  ~OwnerNetworkAnimator() override;

  // Binds to the Animator on this object or below (none: unbound). Awake does it.
  void Bind();
  bool IsBound() const;

  void Awake() override;

 private:
  class Adapter;
  std::unique_ptr<Adapter> adapter_;
};

}  // namespace game
