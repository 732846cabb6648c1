#pragma once
// What the boot scene asks of the online services: start them, then sign the player in
// anonymously (the room browser and the rooms need a signed-in player). The game runs it
// over the runtime's OnlineServices subsystem; tests put a recording one in its place.
//
// StartOnlineServices runs the pair once per runtime however many boot components ask for
// it: both the consent screen and the version holder want the player signed in, and one
// sign-in is enough. Failures are logged as information (an offline player has no problem)
// and otherwise ignored: the menu still loads, and the room browser and the room operations
// sign in again when the player asks for them.
#include <memory>
#include <string>

#include "engine/services/OnlineServices.h"

namespace eng {
class Runtime;
}

namespace game {

class BootServices {
 public:
  virtual ~BootServices() = default;
  virtual std::shared_ptr<eng::services::Call<eng::services::Empty>> Initialize() = 0;
  // The player id when it succeeds.
  virtual std::shared_ptr<eng::services::Call<std::string>> SignInAnonymously() = 0;

  // The runtime's services: the one set with SetCurrent, else one over the runtime's
  // OnlineServices subsystem (which fails both calls when the runtime has none).
  static BootServices& Current();
  static void SetCurrent(std::shared_ptr<BootServices> services);  // null restores the default
};

// Starts the services and then signs in, once per runtime (later calls do nothing).
void StartOnlineServices();

// How far the start-up got (for the boot screens and tests).
struct OnlineServicesStartup {
  bool started = false;
  bool initialized = false;  // the services started
  bool signedIn = false;
  bool finished = false;     // both steps ended, well or not
  std::string error;         // the first failure, if any
};
const OnlineServicesStartup& OnlineServicesStartupState();

}  // namespace game
