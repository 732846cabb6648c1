/*
 * Compares the application's version with the number a web page publishes and offers the store
 * page when the published one is larger. Start hides the panel and, the first time in a runtime,
 * launches Check, which waits for the request and hands the answer to CompareWithVersionPage. That
 * function works only on its arguments, so the decision can be followed apart from the fetching.
 * BuildUpdateCheck makes the dialog, connects it to the component and wires both buttons.
 */
#include "game/Menu/CheckForUpdates.h"

#include <charconv>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/device/Device.h"
#include "engine/ui/UiFactory.h"
#include "game/Menu/MenuStyle.h"
#include "game/Misc/LinkPanel.h"
#include "game/Menu/Version.h"
#include "game/Misc/WebEndpoints.h"

namespace game {

std::optional<int> ParseVersionNumber(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return std::nullopt;
  // For " 42" followed by a line break, first is 1 and the last kept position is 2, so the length
  // is 2 - 1 + 1 = 2 and "42" remains.
  text = text.substr(first, text.find_last_not_of(kSpace) - first + 1);
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that doesn't fit, so "1.2" would read as 1; requiring
  // the whole text to be used refuses it. A number too large for int comes back as an error code,
  // and a leading plus sign is refused too.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

VersionCheck CompareWithVersionPage(std::string_view appVersion, const eng::WebResult& answer) {
  VersionCheck out;
  if (!answer.error.empty()) {
    out.error = "version page: " + answer.error;
    return out;
  }
  // A 304 goes on like a 200, so its body must hold the number as well.
  if (answer.status != 200 && answer.status != 304) {
    out.error = "version page answered " + std::to_string(answer.status);
    return out;
  }
  const std::optional<int> ours = ParseVersionNumber(appVersion);
  if (!ours) {
    out.error = "the application's version '" + std::string(appVersion) + "' is not a whole number";
    return out;
  }
  const std::optional<int> latest = ParseVersionNumber(answer.body);
  if (!latest) {
    // Only a short piece of the body: a misconfigured page may answer with a whole document.
    out.error = "version page body is not a whole number: '" + answer.body.substr(0, 40) + "'";
    return out;
  }
  // Strictly smaller: 41 against a published 42 is out of date, while 42 or 43 is not.
  out.newer = *ours < *latest;
  return out;
}

bool& CheckForUpdates::Checked() {
  struct Tag {};
  return eng::PerRuntime<bool, Tag>();
}

void CheckForUpdates::Start() {
  if (_updatePanel) _updatePanel->SetActive(false);
  // Tested after the panel is hidden, so a menu opened again starts without it even though no new
  // check runs.
  if (Checked()) return;
  // Set before the request is made, so a check that fails is not repeated when the menu comes
  // back.
  Checked() = true;
  StartRoutine(Check());
}

eng::Routine CheckForUpdates::Check() {
  eng::Log::Info("Checking...");
  const WebEndpoints& endpoints = CurrentWebEndpoints();
  checking_ = true;
  request_ = eng::WebGet(endpoints.VersionPage, endpoints.WebTimeoutSeconds);
  co_await eng::WaitUntil([this] { return request_.IsDone(); });
  checking_ = false;
  const VersionCheck result = CompareWithVersionPage(ApplicationVersion(), request_.Result());
  if (!result.error.empty()) {
    eng::Log::Error("update check: {}", result.error);
    co_return;
  }
  // The panel may have been destroyed during the wait, so it is tested again here.
  if (result.newer && _updatePanel) _updatePanel->SetActive(true);
}

void CheckForUpdates::UpdateGame() {
  eng::Device* device = GetRuntime().GetSubsystem<eng::Device>();
  if (!device) {
    eng::Log::Error("update: this runtime has no device to open the store page");
    return;
  }
  // Without a browser the address is shown to copy, and the game stays open: quitting
  // would leave the player with nothing.
  if (OpenLinkForPlayer(GetRuntime(), CurrentWebEndpoints().StorePage)) device->App().Quit();
}

namespace {
const eng::Rgba kPanel{0.97f, 0.97f, 0.97f, 1};
const eng::Rgba kInk{0.12f, 0.12f, 0.12f, 1};
}  // namespace

UpdatePanel BuildUpdateCheck(eng::Runtime& rt) {
  UpdatePanel out;
  rt.Build("CheckForUpdates", [&](eng::GameObject& root) {
    eng::Canvas& canvas = eng::ui::CreateCanvas(rt, "UpdateCanvas", 500, &root.GetTransform());
    menu_style::ScaleLikeScreens(canvas);
    eng::Image& shade = eng::ui::CreateImage(canvas.GetGameObject(), "UpdatePanel", eng::Rgba{0, 0, 0, 0.6f});
    eng::RectOf(shade.GetGameObject()).Stretch();
    eng::Image& box = eng::ui::CreateImage(shade.GetGameObject(), "Panel", kPanel, "builtin:rounded");
    eng::RectOf(box.GetGameObject()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {1000, 480});
    eng::Text& title = eng::ui::CreateText(box.GetGameObject(), "Title", update_text::kTitle, 44, kInk);
    eng::RectOf(title.GetGameObject()).Place({0.5f, 1}, {0.5f, 1}, {0, -40}, {900, 60});
    title.Alignment = eng::TextAnchor::MiddleCenter;
    title.Bold = true;
    eng::Text& body = eng::ui::CreateText(box.GetGameObject(), "Body", update_text::kBody, 30, kInk);
    eng::RectOf(body.GetGameObject()).Stretch(60, 150, 60, 120);
    body.Alignment = eng::TextAnchor::MiddleCenter;
    out.update = &eng::ui::CreateButton(box.GetGameObject(), "Atualizar", update_text::kUpdate);
    // Both buttons are 320 wide and centred 180 to either side of the middle, which leaves a gap
    // of 40 between them.
    eng::RectOf(out.update->GetGameObject()).Place({0.5f, 0}, {0.5f, 0}, {180, 40}, {320, 80});
    out.later = &eng::ui::CreateButton(box.GetGameObject(), "AgoraNao", update_text::kLater);
    eng::RectOf(out.later->GetGameObject()).Place({0.5f, 0}, {0.5f, 0}, {-180, 40}, {320, 80});

    CheckForUpdates& check = root.AddComponent<CheckForUpdates>();
    // The shade is the parent of the whole dialog, so switching this one object shows or hides
    // everything in it.
    check._updatePanel = &shade.GetGameObject();
    out.check = &check;
    out.panel = &shade.GetGameObject();
    // The click handlers capture Refs and test them, so a click that comes after the target is
    // gone does nothing.
    const eng::Ref<CheckForUpdates> ref(&check);
    out.update->OnClick.Add([ref] {
      if (ref) ref->UpdateGame();
    });
    const eng::Ref<eng::GameObject> panel(&shade.GetGameObject());
    out.later->OnClick.Add([panel] {
      if (panel) panel->SetActive(false);
    });
  });
  return out;
}

}  // namespace game
