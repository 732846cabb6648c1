#pragma once
// Something that completes over several frames (a scene load, a web request, an asset load).
#include <functional>

#include "engine/core/Event.h"

namespace eng {

class AsyncOperation {
 public:
  virtual ~AsyncOperation() = default;

  float Progress() const { return progress_; }
  bool IsDone() const { return done_; }
  // Scene loads stop at progress 0.9 until activation is allowed.
  bool AllowSceneActivation() const { return allowActivation_; }
  void SetAllowSceneActivation(bool allow) { allowActivation_ = allow; }

  // Raised once, on the main thread, when the operation completes.
  Event<> Completed;
  // A cancelled operation never completes (a scene load overtaken by a newer one).
  bool Cancelled() const { return cancelled_; }
  void Cancel() { cancelled_ = !done_; }

  // For the code that drives the operation.
  void SetProgress(float p) { progress_ = p; }
  void Complete() {
    if (done_) return;
    progress_ = 1.0f;
    done_ = true;
    Completed.Raise();
  }

 private:
  float progress_ = 0;
  bool done_ = false;
  bool cancelled_ = false;
  bool allowActivation_ = true;
};

}  // namespace eng
