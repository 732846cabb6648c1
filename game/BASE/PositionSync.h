#pragma once
// Replicates a character's position and heading in a 16-byte record and glides the other
// peers' copies from one update to the next over one network tick. A seated character does
// not glide: its vehicle carries it; nor does a ragdoll that the owner's hips place.
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkVariable.h"
#include "game/BASE/TransformSync.h"

namespace game {

class EntityController;

class PositionSync : public eng::NetworkBehaviour {
 public:
  // The owner may write positions inside the world and headings of 0..360 degrees.
  PositionSync();

  // Written by the owner once per physics step; only the newest value of a tick is sent (as
  // the bytes that changed since the last one that peer got).
  eng::NetworkVariable<TransformSync> NV_Transform{this, TransformSync{}, eng::NetworkReadPermission::Everyone,
                                                   eng::NetworkWritePermission::Owner,
                                                   eng::NetworkSendMode::LatestPerTick};
  eng::Ref<EntityController> e;

  // The pose this peer would send now: world position and local yaw in degrees 0..360.
  TransformSync Sample() const;

  void Start() override;
  void FixedUpdate() override;
  void OnDestroy() override;

 private:
  void OnTransformChanged(const TransformSync& last, const TransformSync& curr);
  eng::Routine Glide(TransformSync last, TransformSync curr);

  eng::ListenerId changedListener_ = 0;
};

}  // namespace game
