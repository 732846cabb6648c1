#pragma once
// What an NPC is trying to do. An objective begins with its three flags off; CheckIfCompleted
// may set `completed` and/or `failed`, CancelObjective sets `canceled`, and nothing resets
// them: a new objective replaces an old one.
namespace game {

class NPCObjective {
 public:
  virtual ~NPCObjective() = default;

  bool completed = false;
  bool failed = false;
  bool canceled = false;

  // Whether neither completed, failed nor cancelled.
  bool Pending() const { return !completed && !failed && !canceled; }

  virtual void CheckIfCompleted() = 0;
  virtual void TryCompleteObjective() = 0;
  virtual void OnObjectiveCompleted() = 0;
  virtual void OnObjectiveFailed() = 0;
  // Draws what the objective is doing (debug mode); nothing by default.
  virtual void DebugObjective() {}
  virtual void CancelObjective() { canceled = true; }
};

}  // namespace game
