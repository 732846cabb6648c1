/*
 * Gives each character that is not the local player's a plate on a shared canvas and keeps it over
 * the head. A NamePlateConfig builds its plate in Start, follows the entity's name and passive
 * mode through listeners, and joins the runtime's single NamePlateLayer. At the end of each frame
 * the layer collects anchors and name lengths, passes them to LayoutNamePlates, and writes the
 * resulting positions, sizes and opacities back. Plates are children of the canvas, not of the
 * character, so the config must destroy its own.
 */
#include "game/BASE/NamePlate/NamePlateConfig.h"

#include <algorithm>
#include <numeric>

#include "engine/core/Runtime.h"
#include "engine/core/Utf8.h"
#include "engine/render/Camera.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiFactory.h"
#include "engine/ui/UiWorld.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/Entities/Rig/RiggingController.h"

namespace game {

namespace {
// Under the HUD (10) and every menu.
constexpr int kPlatesSortOrder = -10;

// The runtime's current layer. Of fills it, and the layer's own OnDestroy clears it.
struct LayerSlot {
  eng::Ref<NamePlateLayer> layer;
};

// Counts t itself as under the ancestor, so a text sitting directly on the ghost object is
// excluded too. A null t gives false.
bool Under(const eng::Transform* t, const eng::GameObject* ancestor) {
  for (; t; t = t->Parent())
    if (&t->GetGameObject() == ancestor) return true;
  return false;
}
}  // namespace

// ---- One plate -----------------------------------------------------------------------------

eng::Vec3 NamePlateConfig::Anchor() const {
  const EntityController* e = e_.Get();
  // The head bone is looked up on every call, so the plate follows the animation. If entity, rig
  // or head is missing, the height is taken from the character's own position: feet at y = 0 put
  // the anchor at 2.0.
  if (const RiggingController* rig = e ? e->RiggingController() : nullptr)
    if (const eng::Transform* head = rig->HeadT.Get()) return head->Position() + eng::Vec3(0, kOverHead, 0);
  return GetTransform().Position() + eng::Vec3(0, kFallbackHeight, 0);
}

eng::Text* NamePlateConfig::NameText() const { return nameText_.Get(); }

void NamePlateConfig::Start() {
  EntityController* e = GetComponent<EntityController>();
  e_ = e;
  player = GetComponent<Player>();
  if (!e) return;
  // Registered before the early exits, so the component goes away with its entity even when it
  // never gets a plate.
  destroyedListener_ = e->OnDestroyed.Add([this] { GetRuntime().Destroy(this); });
  if (e->IsOwner() || namePlateTemplate.empty()) {  // no plate over one's own head (nor on a peer that draws nothing)
    GetRuntime().Destroy(this);
    return;
  }
  NamePlateLayer& layer = NamePlateLayer::Of(GetRuntime());
  eng::GameObject* instance = GetRuntime().Instantiate(namePlateTemplate, {}, {}, &layer.GetTransform());
  if (!instance) return;
  plate = instance;
  plateTransform = &instance->GetTransform();
  // Must be found before the name search below, which skips texts inside it. With no such child,
  // the first text is simply the name.
  if (eng::Transform* g = instance->GetTransform().FindDeep("Ghost")) ghost = &g->GetGameObject();
  // The name is the first text that is not part of the ghost line.
  for (eng::Text* t : instance->GetComponentsInChildren<eng::Text>(true))
    if (!ghost || !Under(&t->GetTransform(), ghost.Get())) {
      nameText_ = t;
      break;
    }
  eng::RectTransform& rect = eng::RectOf(*instance);
  // Bottom-left anchor and bottom-centre pivot match NamePlateView::position, which is the plate's
  // bottom centre in pixels from the screen's bottom left. Changing either shifts every plate.
  rect.SetAnchor({0, 0});
  rect.Pivot = {0.5f, 0};
  group_ = instance->GetComponent<eng::CanvasGroup>();
  // The group's opacity is what PlaceAll fades, so a template without one gets it here.
  if (!group_) group_ = &instance->AddComponent<eng::CanvasGroup>();
  group_->Alpha = 0;
  group_->BlocksRaycasts = false;  // a plate never takes a click meant for the world
  instance->SetActive(false);      // until the layer has placed it
  // The listeners added below report only later changes, so the present values are shown once by
  // hand.
  ShowName();
  ShowGhost();
  nameListener_ = e->Name.OnValueChanged.Add([this](const eng::FixedString32&, const eng::FixedString32&) { ShowName(); });
  passiveListener_ = e->PassiveMode.OnValueChanged.Add([this](const bool&, const bool&) { ShowGhost(); });
  layer.Add(this);
}

// Reads the entity's current value instead of the listener's arguments, so Start can call it as
// well. Does nothing once the text or the entity is gone.
void NamePlateConfig::ShowName() {
  eng::Text* text = nameText_.Get();
  EntityController* e = e_.Get();
  if (text && e) text->SetText(e->Name.Value().View());
}

void NamePlateConfig::ShowGhost() {
  eng::GameObject* g = ghost.Get();
  EntityController* e = e_.Get();
  if (g && e && g->ActiveSelf() != e->PassiveMode.Value()) g->SetActive(e->PassiveMode.Value());
}

void NamePlateConfig::OnDestroy() {
  // The entity may already be gone, and its events with it; otherwise the listeners must go, since
  // they capture this.
  if (EntityController* e = e_.Get()) {
    e->OnDestroyed.Remove(destroyedListener_);
    e->Name.OnValueChanged.Remove(nameListener_);
    e->PassiveMode.OnValueChanged.Remove(passiveListener_);
  }
  if (eng::Runtime::CurrentOrNull()) {
    eng::Runtime::Scope scope(GetRuntime());
    // Reads the slot directly instead of calling Of, which would create a new canvas during
    // teardown.
    auto& slot = eng::PerRuntime<LayerSlot>();
    if (NamePlateLayer* layer = slot.layer.Get()) layer->Remove(this);
  }
  if (eng::GameObject* p = plate.Get()) GetRuntime().Destroy(p);
}

// ---- The layer -----------------------------------------------------------------------------

NamePlateLayer& NamePlateLayer::Of(eng::Runtime& rt) {
  // PerRuntime takes no runtime argument, so the scope selects whose slot is used.
  eng::Runtime::Scope scope(rt);
  auto& slot = eng::PerRuntime<LayerSlot>();
  // A layer already being destroyed is not handed out; a new one takes over its slot.
  if (NamePlateLayer* layer = slot.layer.Get(); layer && !layer->IsDestroying()) return *layer;
  // Canvas units are pixels: the layout sizes plates for the screen itself.
  eng::Canvas& canvas = eng::ui::CreateCanvas(rt, "NamePlates", kPlatesSortOrder);
  NamePlateLayer& layer = canvas.GetGameObject().AddComponent<NamePlateLayer>();
  slot.layer = &layer;
  return layer;
}

void NamePlateLayer::Add(NamePlateConfig* plate) {
  if (plate) plates_.emplace_back(plate);
}

void NamePlateLayer::Remove(NamePlateConfig* plate) {
  // Also drops references whose plate component has died.
  std::erase_if(plates_, [plate](const eng::Ref<NamePlateConfig>& r) { return !r || r.Get() == plate; });
}

void NamePlateLayer::Start() { StartRoutine(EveryFrameEnd()); }

void NamePlateLayer::OnDestroy() {
  auto& slot = eng::PerRuntime<LayerSlot>();
  // Clears the slot only if it still names this layer, since Of may already have stored a
  // successor there.
  if (slot.layer.Get() == this) slot.layer.Reset();
}

eng::Routine NamePlateLayer::EveryFrameEnd() {
  while (true) {
    // After every update of the frame: the characters and the camera are where they will be
    // drawn.
    co_await eng::EndOfFrame();
    // Unscaled time keeps fades at the same speed when game time is slowed or stopped.
    PlaceAll(GetRuntime().Time().UnscaledDeltaTime());
  }
}

void NamePlateLayer::PlaceAll(float seconds) {
  // Must run first: the loop below dereferences each reference without a null test.
  std::erase_if(plates_, [](const eng::Ref<NamePlateConfig>& r) { return !r || r->IsDestroying(); });
  const eng::Camera* camera = eng::Camera::MainOf(GetRuntime());
  const eng::Vec2 screen = eng::UiWorld::Of(GetRuntime()).ScreenSize();
  std::vector<NamePlateConfig*> shown;
  std::vector<NamePlateInput> inputs;
  for (const auto& ref : plates_) {
    NamePlateConfig* c = ref.Get();
    if (!c->plate) continue;
    const eng::Text* text = c->NameText();
    const std::string name = text ? text->GetText() : std::string();
    // The width depends on letters, not bytes: "José" is 5 bytes in UTF-8 but 4 UTF-16 units.
    // inputs and shown grow together, so index i means the same plate in both and in views.
    inputs.push_back({c->Anchor(), static_cast<int>(eng::utf8::Utf16Length(name))});
    shown.push_back(c);
  }
  std::vector<NamePlateView> views;
  if (camera) views = LayoutNamePlates(*camera, screen, inputs, look);
  // Without a camera views is empty, and this fills it with default views, which are not visible,
  // so every plate is hidden.
  views.resize(inputs.size());

  // Farther plates first, so a nearer one is drawn over them.
  std::vector<std::size_t> order(views.size());
  std::iota(order.begin(), order.end(), 0);
  // Stable, so plates at equal distance keep their list order and do not swap from frame to frame.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return views[a].distance > views[b].distance; });
  // At the default rate of 6, a frame of 1/60 s moves opacity by 0.1, so a full fade takes about
  // ten frames.
  const float step = std::max(0.0f, FadeRate * seconds);
  int sibling = 0;
  for (std::size_t i : order) {
    NamePlateConfig& c = *shown[i];
    const NamePlateView& v = views[i];
    eng::GameObject& go = *c.plate;
    const float want = v.visible ? v.alpha : 0.0f;
    // A plate that comes into view starts from nothing; one that leaves it goes at once.
    c.alpha_ = !v.visible ? 0.0f : c.alpha_ < want ? std::min(want, c.alpha_ + step) : std::max(want, c.alpha_ - step);
    if (eng::CanvasGroup* g = c.group_.Get()) g->Alpha = c.alpha_;
    if (go.ActiveSelf() != v.visible) go.SetActive(v.visible);
    if (!v.visible) continue;
    // Only visible plates are numbered, from 0 for the farthest, so the nearest gets the highest
    // index.
    go.GetTransform().SetSiblingIndex(sibling++);
    eng::RectTransform& rect = eng::RectOf(go);
    rect.AnchoredPosition = v.position;
    rect.SizeDelta = v.size;
    if (eng::Text* t = c.NameText()) t->FontSize = v.fontSize;
    if (eng::GameObject* g = c.ghost.Get()) {
      // Keeps the template's proportion: a 20-pixel name goes with a 15-pixel ghost line.
      if (auto* ghostText = g->GetComponent<eng::Text>()) ghostText->FontSize = v.fontSize * 0.75f;
      eng::RectOf(*g).SizeDelta.y = v.fontSize;
    }
  }
}

// ---- The template --------------------------------------------------------------------------

void RegisterNamePlateTemplate(eng::Runtime& rt, const std::string& name) {
  rt.Templates().Register(name, [](eng::GameObject& root) {
    eng::RectTransform& rect = eng::RectOf(root);
    // Size and font sizes here are only starting values; PlaceAll overwrites them whenever the
    // plate is visible.
    rect.SizeDelta = {200, 40};
    eng::Image& box = root.AddComponent<eng::Image>();
    box.Color = {0.05f, 0.06f, 0.09f, 0.72f};
    box.Sprite = "builtin:rounded";
    box.RaycastTarget = false;
    // Left empty because ShowName fills it in.
    eng::Text& text = eng::ui::CreateText(root, "Nome", "", 20, {1, 1, 1, 1});
    eng::RectOf(text.GetGameObject()).Stretch();
    text.Alignment = eng::TextAnchor::MiddleCenter;
    text.Wrap = false;
    text.Bold = true;
    // The passive-mode line stands over the box.
    eng::Text& ghost = eng::ui::CreateText(root, "Ghost", "Modo passivo", 15, {0.75f, 0.9f, 1, 1});
    eng::RectTransform& ghostRect = eng::RectOf(ghost.GetGameObject());
    ghostRect.SetAnchors({0, 1}, {1, 1});
    ghostRect.Pivot = {0.5f, 0};
    ghostRect.SizeDelta = {40, 0};
    ghostRect.AnchoredPosition = {0, 2};
    ghost.Alignment = eng::TextAnchor::LowerCenter;
    ghost.Wrap = false;
    // Starts hidden; ShowGhost turns it on when passive mode is set.
    ghost.GetGameObject().SetActive(false);
  });
}

}  // namespace game
