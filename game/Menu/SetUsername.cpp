/*
 * Ties the name field to the stored username: each change is saved at once, and the end of an edit
 * writes the stored name back into the field.
 */
#include "game/Menu/SetUsername.h"

#include "engine/core/Runtime.h"
#include "engine/device/Device.h"
#include "engine/ui/Utf8.h"

namespace game {

namespace {
eng::StoredSettings* Settings() {
  eng::Runtime* rt = eng::Runtime::CurrentOrNull();
  auto* device = rt ? rt->GetSubsystem<eng::Device>() : nullptr;
  return device ? &device->Settings() : nullptr;
}
}  // namespace

std::string StoredUsername() {
  eng::StoredSettings* s = Settings();
  std::string name = s ? s->GetString(kUsernameSetting, kDefaultUsername) : std::string(kDefaultUsername);
  // A setting stored as empty also gives the default, so callers get a name in each case.
  return name.empty() ? std::string(kDefaultUsername) : name;
}

void SetUsername::Start() {
  eng::InputField* field = input.Get();
  if (!field) return;
  // This limit counts characters, which can take several bytes each, so OnNameChanged cuts by
  // bytes as well.
  field->SetCharacterLimit(static_cast<int>(kUsernameMaxBytes));
  field->SetTextWithoutNotify(StoredUsername());
  changed_ = field->OnValueChanged.Add([this](const std::string& name) { OnNameChanged(name); });
  ended_ = field->OnEndEdit.Add([this](const std::string& name) { OnEndEdit(name); });
}

void SetUsername::OnDestroy() {
  if (eng::InputField* field = input.Get()) {
    // Both handlers capture this, so they must not outlive the component.
    field->OnValueChanged.Remove(changed_);
    field->OnEndEdit.Remove(ended_);
  }
}

void SetUsername::OnNameChanged(const std::string& name) {
  const std::string_view text = eng::utf8::TruncateBytes(eng::utf8::StripEndMarker(name), kUsernameMaxBytes);
  if (eng::StoredSettings* s = Settings()) s->SetString(kUsernameSetting, text.empty() ? kDefaultUsername : text);
}

void SetUsername::OnEndEdit(const std::string&) {
  // Shows what was really saved: the shortened name, or the default after the field was cleared.
  if (eng::InputField* field = input.Get()) field->SetTextWithoutNotify(StoredUsername());
}

}  // namespace game
