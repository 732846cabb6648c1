#pragma once
// Puts the city's pedestrians into a room: once this peer runs as the server it spawns
// `count` pedestrians, a few per frame, spread over the pedestrian loops by their length and
// more of them near the town centre (where the players start), each at a random point of
// its loop going either way round. The host owns them; a client
// receives only those near its character (the spawn manager's culling shows and hides them).
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace game {

class PedestrianNavigationSystem;
class NPCPedestrian;

class PedestrianSpawner final : public eng::Component {
 public:
  std::string templateName = "Pedestrian";
  int count = 200;
  int spawnPerFrame = 10;
  std::vector<eng::Ref<PedestrianNavigationSystem>> loops;
  // Loops near `centre` are this many times as busy as those far out (1: evenly spread),
  // falling off over `centreRadius` metres.
  eng::Vec3 centre;
  float centreRadius = 200.0f;
  float centreWeight = 4.0f;

  // How much of the spawning a loop gets.
  float WeightOf(const PedestrianNavigationSystem& loop) const;

  // Pedestrians spawned so far (some may be gone since).
  int Spawned() const { return spawned_; }
  const std::vector<eng::Ref<NPCPedestrian>>& Pedestrians() const { return pedestrians_; }
  bool Done() const { return spawned_ >= count || failed_; }

  void Update() override;

 private:
  bool SpawnOne();

  int spawned_ = 0;
  bool failed_ = false;
  std::vector<eng::Ref<NPCPedestrian>> pedestrians_;
};

}  // namespace game
