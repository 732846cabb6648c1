#include "game/Menu/LoadingScreen/BootServices.h"

#include <functional>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"

namespace game {
namespace {

using eng::services::Call;
using eng::services::Empty;

// Over the engine's client of roomd: the client is ready once the runtime has it, so
// starting it completes at once.
class OnlineBootServices final : public BootServices {
 public:
  std::shared_ptr<Call<Empty>> Initialize() override {
    auto call = std::make_shared<Call<Empty>>();
    if (Services())
      call->Finish(true, {}, {}, 0);
    else
      call->Finish(false, {}, "this runtime has no online services", 0);
    return call;
  }
  std::shared_ptr<Call<std::string>> SignInAnonymously() override {
    if (eng::services::OnlineServices* s = Services()) return s->SignInAnonymously();
    auto call = std::make_shared<Call<std::string>>();
    call->Finish(false, {}, "this runtime has no online services", 0);
    return call;
  }

 private:
  static eng::services::OnlineServices* Services() {
    return eng::Runtime::Current().GetSubsystem<eng::services::OnlineServices>();
  }
};

struct ServicesSlot {
  std::shared_ptr<BootServices> services;
};

struct StartupSlot {
  OnlineServicesStartup state;
  // Held until they complete: the listeners below run from their Completed events.
  std::shared_ptr<Call<Empty>> init;
  std::shared_ptr<Call<std::string>> signIn;
};

// Runs `then` when `op` completes, or at once when it already has.
template <typename Op>
void WhenDone(const std::shared_ptr<Op>& op, std::function<void()> then) {
  if (!op || op->IsDone()) {
    then();
    return;
  }
  op->Completed.Add(std::move(then));
}

// Nothing is wrong for a player who plays offline: an information line, not an error. Online
// play signs in again when it is asked for (ServerInstanceManager::SignIn).
void Fail(StartupSlot& slot, const std::string& what) {
  if (slot.state.error.empty()) slot.state.error = what;
  eng::Log::Info("{}; online play signs in again when asked for", what);
}

}  // namespace

BootServices& BootServices::Current() {
  auto& slot = eng::PerRuntime<ServicesSlot>().services;
  if (!slot) slot = std::make_shared<OnlineBootServices>();
  return *slot;
}

void BootServices::SetCurrent(std::shared_ptr<BootServices> services) {
  eng::PerRuntime<ServicesSlot>().services = std::move(services);
}

const OnlineServicesStartup& OnlineServicesStartupState() { return eng::PerRuntime<StartupSlot>().state; }

void StartOnlineServices() {
  StartupSlot& slot = eng::PerRuntime<StartupSlot>();
  if (slot.state.started) return;
  slot.state.started = true;
  // The slot lives as long as the runtime, as do the calls' listeners.
  StartupSlot* s = &slot;
  s->init = BootServices::Current().Initialize();
  WhenDone(s->init, [s] {
    if (!s->init || !s->init->Ok()) {
      Fail(*s, "online services not started: " + (s->init ? s->init->Error() : std::string("no answer")));
    } else {
      s->state.initialized = true;
    }
    // Signing in is tried even when starting failed: it reports its own error.
    s->signIn = BootServices::Current().SignInAnonymously();
    WhenDone(s->signIn, [s] {
      if (s->signIn && s->signIn->Ok())
        s->state.signedIn = true;
      else
        Fail(*s, "not signed in to the online services: " + (s->signIn ? s->signIn->Error() : std::string("no answer")));
      s->state.finished = true;
    });
  });
}

}  // namespace game
