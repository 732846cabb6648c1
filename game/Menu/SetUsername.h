#pragma once
// The player's name field: shows the stored "username" and stores every change; an empty
// field stores the default name, shown again when editing ends. The name is kept short
// enough for the character's replicated name (29 bytes of UTF-8).
#include <string>

#include "engine/core/Object.h"
#include "engine/ui/InputField.h"

namespace game {

inline constexpr const char* kUsernameSetting = "username";
inline constexpr const char* kDefaultUsername = "Convidado";
inline constexpr std::size_t kUsernameMaxBytes = 29;

// The stored name (the default when none is stored).
std::string StoredUsername();

class SetUsername final : public eng::Component {
 public:
  eng::Ref<eng::InputField> input;

  void OnNameChanged(const std::string& name);
  void OnEndEdit(const std::string& name);

  void Start() override;
  void OnDestroy() override;

 private:
  eng::ListenerId changed_ = 0, ended_ = 0;
};

}  // namespace game
