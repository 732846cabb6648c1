#pragma once
// Client-driven transform sync: the owner of the object (usually the client whose character
// or vehicle it is) sends its world position and rotation at each network tick when they
// moved past a small threshold; every other peer applies them. No scale. Receivers either
// snap (Interpolate false) or glide from where they are to the newest pose over one network
// tick. For parented objects, set InLocalSpace so the pose is relative to the parent.
#include "engine/core/Math.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkVariable.h"

namespace eng {

struct NetworkPose {
  Vec3 position;
  Quat rotation;
  template <typename S>
  void Serialize(S& s) {
    s(position);
    s(rotation);
  }
  bool operator==(const NetworkPose&) const = default;
};

class ClientNetworkTransform : public NetworkBehaviour {
 public:
  // The server takes only finite poses with a rotation of unit length, inside the world (a
  // local pose: within the world's size of its parent).
  ClientNetworkTransform();

  float PositionThreshold = 0.001f;  // metres
  float RotationThreshold = 0.01f;   // degrees
  bool Interpolate = true;
  bool InLocalSpace = false;

  NetworkVariable<NetworkPose> NV_Pose{this, {}, NetworkReadPermission::Everyone, NetworkWritePermission::Owner,
                                       NetworkSendMode::LatestPerTick};

  void OnNetworkSpawn() override;
  void OnNetworkDespawn() override;
  void Update() override;

 private:
  NetworkPose Current() const;
  void Apply(const NetworkPose& p);
  void Sample();

  ListenerId tickListener_ = 0, changeListener_ = 0;
  NetworkPose from_, to_;
  float progress_ = 1;
  bool gliding_ = false;
};

}  // namespace eng
