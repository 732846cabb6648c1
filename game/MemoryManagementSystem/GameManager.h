#pragma once
// The world scene's game manager. At start it switches on the objects that wait for it,
// initialises the phone's apps in the phone's order (one that fails is logged and the next
// goes on), and then every two minutes of real time frees what nothing uses any more.
//
// Its statics are per runtime: the list of every player of the room (Player adds and
// removes itself) and the event the local player's character raises when it appears.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Runtime.h"

namespace game {

class Player;

// What the game manager needs of a phone app: its name and its start-up.
class InitializableApp {
 public:
  virtual ~InitializableApp() = default;
  virtual std::string AppName() const = 0;
  virtual void Initialize() = 0;
};

class GameManager final : public eng::Component {
 public:
  static constexpr float kHousekeepingIntervalSeconds = 120.0f;

  static std::vector<eng::Ref<Player>>& PlayerList() {
    struct Tag {};
    return eng::PerRuntime<std::vector<eng::Ref<Player>>, Tag>();
  }
  static eng::Event<>& OnLocalPlayerConnected() {
    struct Tag {};
    return eng::PerRuntime<eng::Event<>, Tag>();
  }

  std::vector<eng::Ref<eng::GameObject>> objectsThatNeedToUpdate;
  // The phone's apps in the phone's order (set by the world's builder; none when unset).
  std::function<std::vector<InitializableApp*>()> PhoneApps;

  // Housekeeping passes run so far.
  int HousekeepingPasses() const { return passes_; }

  void Start() override;

 private:
  eng::Routine Run();
  int passes_ = 0;
};

// The world's housekeeping object: a GameManager and a MemoryManager on one object of the
// active scene.
GameManager& BuildGameManager(eng::Runtime& rt);

}  // namespace game
