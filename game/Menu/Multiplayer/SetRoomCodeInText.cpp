/*
 * Writes the label each time the object is enabled; a code that changes while it is shown appears
 * at the next enabling.
 */
#include "game/Menu/Multiplayer/SetRoomCodeInText.h"

#include <cctype>

#include "game/Online/ServerInstanceManager.h"

namespace game {

void SetRoomCodeInText::OnEnable() {
  eng::Text* t = text ? text.Get() : GetComponent<eng::Text>();
  if (!t) return;
  std::string code;
  if (ServerInstanceManager* m = ServerInstanceManager::Instance(); m && m->lobby) code = m->lobby->lobbyCode;
  // Changes ASCII bytes only, keeping multi-byte characters whole: "ab1" shows as "AB1".
  for (char& c : code)
    if (static_cast<unsigned char>(c) < 0x80) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (code.empty() && !NoCode.empty()) {
    t->SetText(PickText(NoCode));
    return;
  }
  t->SetText(PickText(CodigoDaSala) + code);
}

}  // namespace game
