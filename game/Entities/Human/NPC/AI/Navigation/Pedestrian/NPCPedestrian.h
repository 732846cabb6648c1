#pragma once
// A pedestrian: an NPC that walks a pedestrian loop of the city, node after node, for ever.
// One without a loop stands where it is (what an earlier character of the local player
// becomes when a newer one takes over).
//
// Only the owner (the host, for the city's pedestrians) steers it. Its AI step, once a
// second, plans the walk to the next node over the sidewalks and decides whether it is
// awake; every physics step it steers along the planned corners.
//
// What a pedestrian costs is kept to what someone can see of it:
//  - Far from every player's character and seen by no client it sleeps: its animator, rig,
//    walking body and per-step pose sync are off and it glides along its loop at walking
//    pace. It wakes when a player comes within wakeRadius, or at once when the culling
//    shows it to a client.
//  - Its hit bodies (the ragdoll's bones) are on only where they can matter: on the peers
//    whose local player is within hitBodyRadius (shots are aimed there), and on every peer
//    while it is thrown or out of its walking state (a car knocks it over through its
//    walking body, and the ragdoll then takes over).
#include <limits>

#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "game/Entities/Human/NPC/NPC.h"

namespace eng {
class NetworkObject;
}

namespace game {

class PedestrianNavigationSystem;
struct PedestrianSettings;
class WalkToObjective;

class NPCPedestrian : public NPC {
 public:
  bool debugMode = false;

  // The loop it walks and the node it heads for (set by the host when it places it).
  eng::Ref<PedestrianNavigationSystem> loop;
  int node = -1;
  bool backwards = false;

  // Tunables (content/npc/pedestrians.json).
  float walkInput = 0.5f;
  float arriveRadius = 1.5f;
  float stuckSeconds = 6.0f;
  float wakeRadius = 90.0f;
  float sleepRadius = 110.0f;
  float glideSpeed = 1.3f;
  float hitBodyRadius = 40.0f;
  void Configure(const PedestrianSettings& settings);

  // Starts walking `path` towards node `next` (owner).
  void Walk(PedestrianNavigationSystem& path, int next, bool reverse);
  bool Walking() const;
  bool Sleeping() const { return sleeping_; }
  bool HitBodies() const { return hitBodies_; }
  // Puts it to sleep or wakes it (the AI step does this by the players' distance).
  void SetSleeping(bool sleeping);
  // The node's position, or none without a loop.
  bool NodePosition(eng::Vec3& out) const;
  // Nodes reached so far (for the room's diagnostics and tests).
  int NodesReached() const { return nodesReached_; }

  void Start() override;
  void OnDestroy() override;
  void UpdateAi() override;
  void FixedUpdate() override;
  void Update() override;

 private:
  void Advance();
  bool NearAnyPlayer(float radius) const;
  // Whether any client has it (is shown it by the culling).
  bool Seen() const;
  bool OnFoot() const;
  WalkToObjective* Objective() const;
  void Steer(eng::Vec3 target);
  void StandStill();
  void SetHitBodies(bool on);
  // Hit bodies by the rule above.
  void UpdateHitBodies();

  std::size_t corner_ = 1;
  float best_ = std::numeric_limits<float>::max();
  double progressAt_ = 0;
  bool sleeping_ = false;
  bool hitBodies_ = true;  // as the template builds them
  int nodesReached_ = 0;
  int facing_ = -1;  // the node the glide last turned towards
  eng::Ref<eng::NetworkObject> networkObject_;
  eng::ListenerId stateListener_ = 0, ragdollListener_ = 0;
};

}  // namespace game
