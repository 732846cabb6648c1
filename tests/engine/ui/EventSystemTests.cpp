// Raycasts and pointer events: who gets the click, what passes through, what is ignored.
#include <string>
#include <vector>

#include "UiFixture.h"

using namespace eng;
using eng::testing::UiFixture;

namespace {

// Writes every pointer event it receives into a shared list, prefixed by its name.
class Probe : public Component,
              public IPointerDownHandler,
              public IPointerUpHandler,
              public IPointerClickHandler,
              public IPointerEnterHandler,
              public IPointerExitHandler,
              public IBeginDragHandler,
              public IDragHandler,
              public IEndDragHandler {
 public:
  Probe(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
  void OnPointerDown(PointerEventData& e) override { Add("down", e); }
  void OnPointerUp(PointerEventData& e) override { Add("up", e); }
  void OnPointerClick(PointerEventData& e) override { Add("click", e); }
  void OnPointerEnter(PointerEventData& e) override { Add("enter", e); }
  void OnPointerExit(PointerEventData& e) override { Add("exit", e); }
  void OnBeginDrag(PointerEventData& e) override { Add("begindrag", e); }
  void OnDrag(PointerEventData& e) override { Add("drag", e); }
  void OnEndDrag(PointerEventData& e) override { Add("enddrag", e); }

 private:
  void Add(const char* what, const PointerEventData& e) {
    log_->push_back(name_ + "." + what + "#" + std::to_string(e.pointerId));
  }
  std::vector<std::string>* log_;
  std::string name_;
};

class EventSystem : public UiFixture {
 protected:
  Button& MakeButton(GameObject& parent, const char* name, int* clicks) {
    Button& b = At(ui::CreateButton(parent, name, name), {500, 250}, {200, 100});
    b.OnClick.Add([clicks] { ++*clicks; });
    return b;
  }
};

}  // namespace

TEST_F(EventSystem, TopMostElementGetsTheClickBySiblingAndSortOrder) {
  int below = 0, above = 0, other = 0;
  MakeButton(Root(), "Below", &below);
  MakeButton(Root(), "Above", &above);  // later sibling: drawn over the first
  Click({500, 250});
  EXPECT_EQ(below, 0);
  EXPECT_EQ(above, 1);

  // A canvas with a higher sort order is on top even though it was created later...
  Canvas& top = ui::CreateCanvas(rt_, "Popup", 10);
  MakeButton(top.GetGameObject(), "Popup", &other);
  Click({500, 250});
  EXPECT_EQ(other, 1);
  EXPECT_EQ(above, 1);
  // ...and a lower one is beneath.
  top.SortOrder = -1;
  Click({500, 250});
  EXPECT_EQ(other, 1);
  EXPECT_EQ(above, 2);

  // Moving the lower button last among its siblings puts it on top.
  RectOf(Root().GetTransform().GetChild(0)->GetGameObject()).GetTransform().SetAsLastSibling();
  Click({500, 250});
  EXPECT_EQ(below, 1);
  EXPECT_EQ(above, 2);
  // Outside every element nothing is hit.
  EXPECT_EQ(world_.Raycast({10, 10}), nullptr);
}

TEST_F(EventSystem, GroupThatDoesNotBlockRaycastsLetsClicksThrough) {
  int clicks = 0;
  MakeButton(Root(), "Button", &clicks);
  Image& cover = At(ui::CreateImage(Root(), "Cover", {0, 0, 0, 0.5f}), {500, 250}, {600, 400});
  Click({500, 250});
  EXPECT_EQ(clicks, 0) << "an image over the button catches the pointer";

  CanvasGroup& g = cover.GetGameObject().AddComponent<CanvasGroup>();
  g.BlocksRaycasts = false;
  Click({500, 250});
  EXPECT_EQ(clicks, 1);

  g.BlocksRaycasts = true;
  cover.RaycastTarget = false;
  Click({500, 250});
  EXPECT_EQ(clicks, 2);
}

TEST_F(EventSystem, NonInteractableButtonIgnoresClicks) {
  int below = 0, clicks = 0;
  MakeButton(Root(), "Below", &below);
  Button& b = MakeButton(Root(), "Button", &clicks);
  b.SetInteractable(false);
  Click({500, 250});
  b.Press();
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(below, 0) << "a disabled button still covers what is under it";
  world_.UpdateLayout();
  EXPECT_EQ(b.State(), SelectionState::Disabled);
  EXPECT_EQ(b.ResolvedTargetGraphic()->Tint(), b.Colors.Disabled);

  b.SetInteractable(true);
  Root().AddComponent<CanvasGroup>().Interactable = false;
  Click({500, 250});
  EXPECT_EQ(clicks, 0) << "a non-interactable group disables the buttons below it";
  Root().GetComponent<CanvasGroup>()->Interactable = true;
  Click({500, 250});
  EXPECT_EQ(clicks, 1);
}

TEST_F(EventSystem, HiddenCanvasesAndInactiveObjectsAreNotHit) {
  int clicks = 0;
  Button& b = MakeButton(Root(), "Button", &clicks);
  canvas_.SetEnabled(false);
  Click({500, 250});
  canvas_.SetEnabled(true);
  b.GetGameObject().SetActive(false);
  Click({500, 250});
  EXPECT_EQ(clicks, 0);
  b.GetGameObject().SetActive(true);
  Click({500, 250});
  EXPECT_EQ(clicks, 1);
  EXPECT_NE(world_.FindCanvas("HUD"), nullptr);
  EXPECT_EQ(world_.FindCanvas("Nope"), nullptr);
}

TEST_F(EventSystem, ClickNeedsPressAndReleaseOnTheSameObject) {
  int a = 0, b = 0;
  At(MakeButton(Root(), "A", &a), {200, 250}, {200, 100});
  At(MakeButton(Root(), "B", &b), {800, 250}, {200, 100});
  world_.PointerDown(0, {200, 250});
  world_.PointerUp(0, {800, 250});
  EXPECT_EQ(a + b, 0);
  // Wandering off and coming back before the release still clicks.
  world_.PointerDown(0, {200, 250});
  world_.PointerMove(0, {205, 250});
  world_.PointerUp(0, {205, 250});
  EXPECT_EQ(a, 1);
  // A cancelled touch never clicks.
  world_.PointerDown(1, {800, 250});
  world_.PointerCancel(1);
  EXPECT_EQ(b, 0);
}

TEST_F(EventSystem, EventsWalkUpToTheFirstHandlerAndTrackEnterExit) {
  std::vector<std::string> log;
  Image& panel = At(ui::CreateImage(Root(), "Panel"), {500, 250}, {400, 200});
  panel.GetGameObject().AddComponent<Probe>(&log, "panel");
  // A plain image inside the panel: events go up to the panel.
  Image& icon = ui::CreateImage(panel.GetGameObject(), "Icon");
  RectOf(icon.GetGameObject()).SizeDelta = {50, 50};

  world_.PointerMove(kMouseLeftPointerId, {500, 250});  // hover onto the icon
  world_.PointerMove(kMouseLeftPointerId, {350, 250});  // still inside the panel
  world_.PointerMove(kMouseLeftPointerId, {50, 50});    // out
  EXPECT_EQ(log, (std::vector<std::string>{"panel.enter#-2", "panel.exit#-2"}));

  log.clear();
  world_.PointerDown(3, {500, 250});
  world_.PointerUp(3, {500, 250});
  EXPECT_EQ(log, (std::vector<std::string>{"panel.enter#3", "panel.down#3", "panel.up#3", "panel.click#3",
                                           "panel.exit#3"}));
  EXPECT_EQ(world_.FindPointer(3), nullptr) << "a lifted finger is forgotten";
}

TEST_F(EventSystem, DraggingAwayFromAButtonInAScrollViewCancelsItsClick) {
  ScrollRect& view = At(ui::CreateScrollView(Root(), "List"), {500, 250}, {400, 300});
  int clicks = 0;
  for (int i = 0; i < 10; ++i) {
    Button& b = ui::CreateButton(view.Content->GetGameObject(), "Entry" + std::to_string(i), "Sala");
    RectOf(b.GetGameObject()).SizeDelta = {0, 60};
    b.OnClick.Add([&clicks] { ++clicks; });
  }
  world_.UpdateLayout();
  const float top = view.VerticalNormalizedPosition();
  EXPECT_FLOAT_EQ(top, 1.0f);

  // A small wobble stays a click.
  world_.PointerDown(0, {500, 350});
  world_.PointerMove(0, {503, 352});
  world_.PointerUp(0, {503, 352});
  EXPECT_EQ(clicks, 1);

  // Past the drag threshold the scroll view takes over and the button lets go.
  world_.PointerDown(0, {500, 150});
  world_.PointerMove(0, {500, 170});
  world_.PointerMove(0, {500, 250});
  world_.PointerUp(0, {500, 250});
  EXPECT_EQ(clicks, 1);
  world_.UpdateLayout();
  EXPECT_LT(view.VerticalNormalizedPosition(), top) << "dragging up scrolls towards the bottom";
}

TEST_F(EventSystem, MaskClipsPointerHitsOfItsChildren) {
  ScrollRect& view = At(ui::CreateScrollView(Root(), "List"), {500, 250}, {400, 100});
  int clicks = 0;
  for (int i = 0; i < 4; ++i) {
    Button& b = ui::CreateButton(view.Content->GetGameObject(), "Entry", "x");
    RectOf(b.GetGameObject()).SizeDelta = {0, 100};
    if (i == 2) b.OnClick.Add([&clicks] { ++clicks; });
  }
  world_.UpdateLayout();
  // The third entry lies below the viewport (y 0..100 is the view's lower half of screen).
  RectTransform& third = *RectOf(view.Content->GetGameObject()).GetTransform().GetChild(2)->GetGameObject()
                              .GetComponent<RectTransform>();
  const Vec2 c = third.Layout().screenBounds.Center();
  ASSERT_LT(c.y, 200.0f);
  Click(c);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(world_.Raycast(c), nullptr);
}

// A graphic that is not maskable (a minimap icon stuck to the map's edge) is neither cut
// nor hit-tested by the mask above it; its maskable siblings are.
TEST_F(EventSystem, AGraphicThatIsNotMaskableEscapesItsMask) {
  Image& view = At(ui::CreateImage(Root(), "View", Rgba::White()), {500, 250}, {100, 100});
  view.GetGameObject().AddComponent<Mask>();
  Image& cut = ui::CreateImage(view.GetGameObject(), "Cut", Rgba::Red());
  Image& whole = ui::CreateImage(view.GetGameObject(), "Whole", Rgba::Blue());
  whole.Maskable = false;
  for (Image* img : {&cut, &whole}) RectOf(img->GetGameObject()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {50, 0}, {40, 40});
  world_.UpdateLayout();
  for (const UiWorld::DrawItem& item : world_.DrawList()) {
    if (item.graphic == &cut) { EXPECT_TRUE(item.clipped); }
    if (item.graphic == &whole) { EXPECT_FALSE(item.clipped); }
  }
  // Its right half lies outside the mask (x 550..570).
  EXPECT_EQ(world_.Raycast({560, 250}), &whole.GetGameObject());
  whole.GetGameObject().SetActive(false);
  world_.UpdateLayout();
  EXPECT_EQ(world_.Raycast({560, 250}), nullptr) << "the maskable one is cut there";
}
