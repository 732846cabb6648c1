/*
 * Tries the device's browser first and falls back to one panel per runtime that shows the address.
 * Of() finds or builds that panel and leaves it hidden, Show() fills and activates it, and its two
 * buttons lead back to Copy() and Close(). The panel's reference lives in a per-runtime slot that
 * OnDestroy() empties, so a later call can build a new one.
 */
#include "game/Misc/LinkPanel.h"

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/device/Device.h"
#include "engine/ui/UiFactory.h"
#include "game/Menu/MenuStyle.h"

namespace game {

namespace {
// Over the loading, error and consent screens: the player asked for it just now.
constexpr int kLinkPanelSortOrder = 1100;
const eng::Rgba kPaper{0.97f, 0.97f, 0.97f, 1};

struct PanelSlot {
  eng::Ref<LinkPanel> panel;
};
}  // namespace

LinkPanel& LinkPanel::Of(eng::Runtime& rt) {
  namespace ms = menu_style;
  // PerRuntime takes no runtime argument, so `rt` is made the current one for the lookup and the
  // build.
  eng::Runtime::Scope scope(rt);
  auto& slot = eng::PerRuntime<PanelSlot>();
  // A panel already being destroyed is not handed out; a new one is built and takes over the slot.
  if (LinkPanel* p = slot.panel.Get(); p && !p->IsDestroying()) return *p;
  LinkPanel* out = nullptr;
  rt.Build("LinkPanel", [&](eng::GameObject& root) {
    eng::Canvas& canvas = ms::ScreenCanvas(rt, "LinkCanvas", kLinkPanelSortOrder, &root.GetTransform());
    eng::Image& shade = eng::ui::CreateImage(canvas.GetGameObject(), "Painel", eng::Rgba{0, 0, 0, 0.65f});
    eng::RectOf(shade.GetGameObject()).Stretch();
    eng::GameObject& box = ms::Panel(shade.GetGameObject(), "Caixa", {0.5f, 0.5f}, {0, 0}, {1300, 640}, kPaper)
                               .GetGameObject();
    ms::Label(box, "Titulo", link_text::kTitle, {0, 245}, {1200, 70}, ms::kTitleText, ms::kInk).Bold = true;
    eng::Text& note = ms::Label(box, "Nota", link_text::kWhy, {0, 145}, {1160, 110}, ms::kBodyText, ms::kInk);
    eng::Image& well = eng::ui::CreateImage(box, "Endereco", {1, 1, 1, 1}, "builtin:rounded");
    ms::Place(well.GetGameObject(), {0, 15}, {1160, 100});
    eng::Text& address = eng::ui::CreateText(well.GetGameObject(), "Texto", "", ms::kBodyText + 2, {0.1f, 0.3f, 0.75f, 1});
    eng::RectOf(address.GetGameObject()).Stretch(24, 0, 24, 0);
    address.Alignment = eng::TextAnchor::MiddleCenter;
    eng::Button& copy = ms::PrimaryButton(box, "Copiar", link_text::kCopy, {-180, -200}, {320, 90});
    eng::Button& close = ms::SecondaryButton(box, "Fechar", link_text::kClose, {180, -200}, {320, 90});
    LinkPanel& panel = root.AddComponent<LinkPanel>();
    panel.address = &address;
    panel.copyLabel = ms::LabelOf(copy.GetGameObject());
    panel.note = &note;
    // The buttons hold a Ref and test it, so a click after the panel is gone does nothing.
    const eng::Ref<LinkPanel> ref(&panel);
    copy.OnClick.Add([ref] {
      if (ref) ref->Copy();
    });
    close.OnClick.Add([ref] {
      if (ref) ref->Close();
    });
    rt.KeepAcrossLoads(root);
    root.SetActive(false);
    out = &panel;
  });
  slot.panel = out;
  return *out;
}

void LinkPanel::OnDestroy() {
  auto& slot = eng::PerRuntime<PanelSlot>();
  // Clears the slot only if it still names this panel: a replacement built in the meantime stays
  // registered.
  if (slot.panel.Get() == this) slot.panel.Reset();
}

void LinkPanel::Show(std::string_view url) {
  url_ = std::string(url);
  if (eng::Text* t = address.Get()) t->SetText(url);
  // The panel is reused, so the button label and note that an earlier Copy() may have changed are
  // put back.
  if (eng::Text* t = copyLabel.Get()) t->SetText(link_text::kCopy);
  if (eng::Text* t = note.Get()) t->SetText(link_text::kWhy);
  GetGameObject().SetActive(true);
}

void LinkPanel::Copy() {
  eng::Device* device = GetRuntime().GetSubsystem<eng::Device>();
  // Having no device counts as a failed copy, so the player is told to copy the address by hand.
  const bool copied = device && device->App().CopyToClipboard(url_);
  if (copied) {
    if (eng::Text* t = copyLabel.Get()) t->SetText(link_text::kCopied);
  } else if (eng::Text* t = note.Get()) {
    t->SetText(link_text::kCannotCopy);
  }
}

void LinkPanel::Close() { GetGameObject().SetActive(false); }

bool LinkPanel::Shown() const { return GetGameObject().ActiveSelf(); }

// A runtime without a device takes the same path as a browser that fails to start: the panel opens
// and the result is false.
bool OpenLinkForPlayer(eng::Runtime& rt, std::string_view url) {
  eng::Device* device = rt.GetSubsystem<eng::Device>();
  if (device && device->App().OpenUrl(url)) return true;
  eng::Log::Info("the browser could not be started: the address is shown to the player");
  LinkPanel::Of(rt).Show(url);
  return false;
}

}  // namespace game
