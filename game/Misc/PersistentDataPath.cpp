/*
 * Writes the device's data folder once, at start, into the text on the same object; without a
 * device a fixed message stands in for the path.
 */
#include "game/Misc/PersistentDataPath.h"

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/device/Device.h"
#include "engine/ui/Graphic.h"

namespace game {

void PersistentDataPath::Start() {
  eng::Text* text = GetComponent<eng::Text>();
  if (!text) {
    eng::Log::Error("'{}' shows the data folder but has no text", GetGameObject().Name());
    return;
  }
  eng::Device* device = GetRuntime().GetSubsystem<eng::Device>();
  text->SetText(device ? device->App().DataPath().string() : std::string("(sem pasta de dados)"));
}

}  // namespace game
