#pragma once
// Releases streamed models nothing uses any more. Once per second of real time it counts,
// for every holder without users, one more pass without users; a holder whose count passes
// 60 gives its model back and leaves the map. The count is never reset (it counts every
// unused pass over the holder's life). When the manager goes, every holder is released and
// the map emptied.
//
// A pass never erases from the map while walking it: the holders due are collected first
// and released afterwards, each looked up again, so a release that changes the map (a
// loader calling back, say) cannot break the walk. An error ends only that pass.
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace game {

class MemoryManager final : public eng::Component {
 public:
  static constexpr int kUnusedPassesBeforeRelease = 60;
  static constexpr float kPassIntervalSeconds = 1.0f;

  // One pass over the runtime's holders; returns how many were released.
  static int RunPass();
  // Releases every holder and empties the map.
  static void ReleaseAll();

  void Start() override;
  void OnDestroy() override;

 private:
  eng::Routine Passes();
};

}  // namespace game
