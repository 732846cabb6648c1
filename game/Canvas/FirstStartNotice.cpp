/*
 * Builds the first-entry notice as a centred panel with a title, a body and a close button. The
 * button carries the TimedCloseBtn, which gets the panel to close and the label to write in;
 * clicks go through its Close instead of hiding the panel directly, leaving the decision to the
 * timer.
 */
#include "game/Canvas/FirstStartNotice.h"

#include "engine/core/Transform.h"
#include "engine/ui/UiFactory.h"
#include "game/Menu/MenuStyle.h"
#include "game/Misc/TimedCloseBtn.h"

namespace game {

FirstStartNotice BuildFirstStartNotice(eng::Runtime& rt, eng::GameObject& hud) {
  FirstStartNotice out;
  eng::Image& panel = menu_style::Panel(hud, "AvisoInicial", {0.5f, 0.5f}, {0, 40}, {900, 420});
  eng::GameObject& go = panel.GetGameObject();
  menu_style::Label(go, "Titulo", notice_text::kTitle, {0, 140}, {820, 70}, menu_style::kTitleText).Bold = true;
  menu_style::Label(go, "Texto", notice_text::kBody, {0, 20}, {800, 170});
  eng::Button& close = menu_style::PrimaryButton(go, "FecharAviso", "", {0, -140}, {260, 80});
  TimedCloseBtn& timer = close.GetGameObject().AddComponent<TimedCloseBtn>();
  // The button is created with an empty caption because the timer supplies the words.
  timer.text = menu_style::LabelOf(close.GetGameObject());
  timer.notice = &go;
  close.OnClick.Add([&timer] { timer.Close(); });
  out.panel = &go;
  out.close = &close;
  out.timer = &timer;
  (void)rt;
  return out;
}

}  // namespace game
