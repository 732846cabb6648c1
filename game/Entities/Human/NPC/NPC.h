#pragma once
// The base of computer-driven characters: the registry of every live NPC (in order of
// start), the objective the NPC pursues, and its AI step, which the world's NPC tick calls
// for one NPC at a time so that each is stepped about once a second.
//
// The tick runs on every peer; each NPC kind decides in UpdateAi what only its owner does.
#include <memory>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Runtime.h"
#include "game/Entities/Human/Human.h"

namespace game {

class NPCObjective;

class NPC : public Human {
 public:
  NPC();
  ~NPC() override;

  // Every live NPC of the current runtime, in order of start (entries are not owned).
  static std::vector<eng::Ref<NPC>>& allNpcs() {
    struct Tag {};
    return eng::PerRuntime<std::vector<eng::Ref<NPC>>, Tag>();
  }

  // What the NPC is trying to do, or none. A new objective replaces the old one.
  std::unique_ptr<NPCObjective> currentObjective;
  // Reserved for a running routine of the NPC (nothing starts one here).
  eng::RoutineHandle update;

  // One step of this NPC's behaviour.
  virtual void UpdateAi() = 0;

  // Whether this peer owns the character (and so steers it).
  bool IsOwner() const;

  void Start() override;
  void OnDestroy() override;
};

}  // namespace game
