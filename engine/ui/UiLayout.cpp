// The layout pass of the UI world: layout groups, rectangles, screen corners and the
// drawing order.
#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ColorPicker.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiWorld.h"

namespace eng {

// Walks each active canvas tree from parent to child, turns anchors, pivots, sizes and group
// settings into rectangles and screen corners, and appends a draw item for each object it keeps.
// UiWorld::UpdateLayout drives it: Run may be repeated, the scroll views gathered in scrolls_
// react after each run, and ApplyTints comes once at the end. A parent is placed first, then its
// layout group writes the children's anchors, sizes and positions, and then the children are
// visited, so they are placed from those fresh values. Alpha, clip and interaction state travel
// down by value in Context.
class UiLayoutPass {
 public:
  UiLayoutPass(UiWorld& w) : w_(w) {}

  void Run() {
    // Starting from empty lists makes Run repeatable: a further attempt replaces the items, scroll
    // views and tints of the last one instead of adding to them.
    w_.drawList_.clear();
    scrolls_.clear();
    tints_.clear();
    for (const Ref<Canvas>& ref : w_.SortedCanvases()) {
      Canvas* c = ref.Get();
      if (!c || !c->IsActiveAndEnabled() || c->IsDestroying()) continue;
      LayoutCanvas(*c);
    }
  }

  // Collected during the walk, where the combined group state is known, and applied after the last
  // attempt. The flag includes a CanvasGroup on the selectable's own object.
  struct Tint {
    Ref<Selectable> selectable;
    bool groupsInteractable;
  };
  void ApplyTints() {
    for (auto& t : tints_)
      if (t.selectable) t.selectable->ApplyTint(t.groupsInteractable);
  }

  std::vector<Ref<ScrollRect>> scrolls_;
  std::vector<Tint> tints_;

 private:
  // Visit takes this by value, so what an object changes reaches its descendants but not its
  // siblings.
  struct Context {
    Canvas* canvas = nullptr;
    bool world = false;
    float scale = 1;   // screen canvases: pixels per canvas unit
    float alpha = 1;
    bool blocks = true;
    bool clipped = false;
    UiRect clip;
    bool interactable = true;  // the canvas groups above allow interaction
  };

  void LayoutCanvas(Canvas& c) {
    GameObject& go = c.GetGameObject();
    RectTransform& rt = RectOf(go);
    Context ctx;
    ctx.canvas = &c;
    ctx.world = c.RenderMode == CanvasRenderMode::WorldSpace;
    UiLayout& L = rt.layout_;
    L.pass = w_.pass_;
    if (ctx.world) {
      // A world canvas keeps its own size, measured around its pivot: 200 by 100 with pivot 0.5,
      // 0.5 starts at (-100, -50). Its canvas space is the space of its transform, hence the
      // identity matrix.
      const Vec2 size = rt.SizeDelta;
      L.rect = {-size.x * rt.Pivot.x, -size.y * rt.Pivot.y, size.x, size.y};
      L.toCanvas = Affine2{};
    } else {
      // Dividing pixels by the scale gives canvas units: a 1280 by 720 screen at scale 2 becomes a
      // canvas of 640 by 360.
      ctx.scale = c.ScaleFor(w_.screen_);
      const Vec2 size = w_.screen_ / ctx.scale;
      // The canvas's own rectangle is driven to the screen, for code that reads it.
      rt.AnchorMin = rt.AnchorMax = rt.Pivot = {0.5f, 0.5f};
      rt.AnchoredPosition = {};
      rt.SizeDelta = size;
      L.rect = {-size.x * 0.5f, -size.y * 0.5f, size.x, size.y};
      // The rectangle is centred on the pivot, so half the size is added to put the canvas origin
      // at the bottom-left: (-320, -180) becomes (0, 0), which is also pixel (0, 0).
      L.toCanvas = Affine2::Translate(size * 0.5f);
    }
    // Visit skips placing a root, so its corners have to be ready before the walk starts.
    Corners(L, ctx);
    Visit(go, L, ctx, true);
  }

  // Screen corners of a laid-out element.
  void Corners(UiLayout& L, const Context& ctx) {
    const UiRect& r = L.rect;
    // Goes round the edge: bottom-left, top-left, top-right, bottom-right. The scale computation
    // below and the point test in UiWorld.cpp both depend on neighbours in this array sharing an
    // edge.
    const Vec2 local[4] = {r.Min(), {r.x, r.y + r.height}, r.Max(), {r.x + r.width, r.y}};
    L.onScreen = true;
    for (int i = 0; i < 4; ++i) {
      const Vec2 p = L.toCanvas.Apply(local[i]);
      if (!ctx.world) {
        L.corners[static_cast<std::size_t>(i)] = p * ctx.scale;
        continue;
      }
      const auto& project = w_.worldToScreen_;
      Vec2 s;
      const Vec3 wp = ctx.canvas->GetTransform().TransformPoint({p.x, p.y, 0});
      // One corner that cannot be projected takes the whole element off screen. It then gets no
      // raycast hits, and a mask on it adds no clip, so the zero corners stored here are not used
      // for either.
      if (!project || !project(wp, s) || !std::isfinite(s.x) || !std::isfinite(s.y)) {
        L.onScreen = false;
        s = {};
      }
      L.corners[static_cast<std::size_t>(i)] = s;
    }
    Vec2 mn = L.corners[0], mx = L.corners[0];
    for (const Vec2& p : L.corners) {
      mn = {std::min(mn.x, p.x), std::min(mn.y, p.y)};
      mx = {std::max(mx.x, p.x), std::max(mx.y, p.y)};
    }
    L.screenBounds = UiRect::FromMinMax(mn, mx);
    // Pixels per unit along the bottom and left edges: a 100 by 50 element covering 200 by 100
    // pixels gives 2 and 2. Both are averaged, but if one side has no length the other side's
    // value is used alone.
    const float sx = r.width > 0 ? (L.corners[3] - L.corners[0]).Magnitude() / r.width : 0;
    const float sy = r.height > 0 ? (L.corners[1] - L.corners[0]).Magnitude() / r.height : 0;
    L.screenScale = sx > 0 && sy > 0 ? (sx + sy) * 0.5f : std::max(sx, sy);
    // Written as a negation so that NaN takes this branch as well as zero.
    if (!(L.screenScale > 0)) {
      // A zero-size element: take the scale of its space from a unit vector.
      const Vec2 u = L.toCanvas.ApplyVector({1, 0});
      L.screenScale = ctx.world ? 1 : u.Magnitude() * ctx.scale;
    }
  }

  // The parent must already be laid out in this pass, since its rectangle and matrix are read
  // here. Example: in a parent 400 wide starting at x -200, anchors 0 to 1 with a size delta of
  // -20 give a width of 380, and pivot 0.5 with no offset puts the pivot at x 0.
  void Place(RectTransform& rt, const UiLayout& parent) {
    UiLayout& L = rt.layout_;
    const UiRect& pr = parent.rect;
    const Vec2 aMin{pr.x + pr.width * rt.AnchorMin.x, pr.y + pr.height * rt.AnchorMin.y};
    const Vec2 aMax{pr.x + pr.width * rt.AnchorMax.x, pr.y + pr.height * rt.AnchorMax.y};
    const Vec2 size = (aMax - aMin) + rt.SizeDelta;
    const Vec2 pivotPos{aMin.x + (aMax.x - aMin.x) * rt.Pivot.x + rt.AnchoredPosition.x,
                        aMin.y + (aMax.y - aMin.y) * rt.Pivot.y + rt.AnchoredPosition.y};
    // The rectangle is relative to the pivot, so the rotation and scale below turn and stretch the
    // element about that point.
    L.rect = {-size.x * rt.Pivot.x, -size.y * rt.Pivot.y, size.x, size.y};
    const Transform& t = rt.GetTransform();
    const Vec3 scale = t.LocalScale();
    Affine2 local = Affine2::Translate(pivotPos);
    if (!(t.LocalRotation() == Quat::Identity())) local = local * Affine2::Rotate(rt.RotationZ());
    if (scale.x != 1 || scale.y != 1) local = local * Affine2::Scale({scale.x, scale.y});
    L.toCanvas = parent.toCanvas * local;
    L.pass = w_.pass_;
  }

  // The object's RectTransform (final: an exact type match is enough, and cheaper than a
  // cast through the hierarchy).
  static RectTransform* FindRect(const GameObject& go) {
    for (auto& c : go.Components()) {
      Component* p = c.get();
      if (typeid(*p) == typeid(RectTransform)) return static_cast<RectTransform*>(p);
    }
    return nullptr;
  }

  // What Visit needs of an object: cached for elements, looked up for the rare object
  // without a RectTransform.
  static RectTransform::ComponentCache Lookup(GameObject& go) {
    RectTransform::ComponentCache c;
    c.canvas = go.GetComponent<Canvas>();
    c.group = go.GetComponent<CanvasGroup>();
    c.layout = go.GetComponent<LayoutGroup>();
    c.mask = go.GetComponent<Mask>();
    c.scroll = go.GetComponent<ScrollRect>();
    c.picker = go.GetComponent<ColorPicker>();
    c.graphic = go.GetComponent<Graphic>();
    // Both are views of the single graphic found above; with no graphic the casts yield null.
    c.image = dynamic_cast<Image*>(c.graphic);
    c.text = dynamic_cast<Text*>(c.graphic);
    c.selectables = go.GetComponents<Selectable>();
    return c;
  }

  // Tests the component's own flags; whether the object is active is settled earlier, by Run for a
  // root and by the first line of Visit for the rest.
  template <typename T>
  static T* Live(T* c) {
    return c && !c->IsDestroying() && c->Enabled() ? c : nullptr;
  }

  void Visit(GameObject& go, const UiLayout& parentLayout, Context ctx, bool isRoot) {
    if (!isRoot && (!go.ActiveSelf() || go.IsDestroying())) return;
    RectTransform* rt = FindRect(go);
    RectTransform::ComponentCache looked;
    // Binds to the cache or to the local lookup without copying either, so `looked` must live as
    // long as `parts`.
    const RectTransform::ComponentCache& parts = rt ? rt->Cached() : (looked = Lookup(go));
    // A disabled nested canvas hides its whole subtree, because the return comes before any item
    // is added or child visited.
    if (!isRoot && parts.canvas && !parts.canvas->IsDestroying() && !parts.canvas->Enabled()) return;

    LayoutGroup* group = Live(parts.layout);
    // Without a RectTransform the object passes its parent's layout on, so its children are placed
    // as if they hung directly below that parent.
    const UiLayout* layout = &parentLayout;
    if (rt && !isRoot) {
      // Fitting comes before placing because Place reads the size delta that Fit writes.
      if (group && group->FitContent) Fit(*group, *rt, parentLayout);
      Place(*rt, parentLayout);
      Corners(rt->layout_, ctx);
      layout = &rt->layout_;
    } else if (rt) {
      layout = &rt->layout_;
    }

    // Applied before the item is filled in, so a group also affects its own object. Alphas of 0.5
    // above and 0.5 here give 0.25, or 0.5 when parent groups are ignored.
    if (CanvasGroup* g = Live(parts.group)) {
      if (g->IgnoreParentGroups) {
        ctx.alpha = g->Alpha;
        ctx.blocks = g->BlocksRaycasts;
        ctx.interactable = g->Interactable;
      } else {
        ctx.alpha *= g->Alpha;
        ctx.blocks = ctx.blocks && g->BlocksRaycasts;
        ctx.interactable = ctx.interactable && g->Interactable;
      }
    }

    UiWorld::DrawItem item;
    item.object = &go;
    item.handle = &go;
    item.rect = rt;
    item.layout = layout;
    item.canvas = ctx.canvas;
    item.graphic = Live(parts.graphic);
    // Image and text follow the graphic, so disabling it drops them too.
    item.image = item.graphic ? parts.image : nullptr;
    item.text = item.graphic ? parts.text : nullptr;
    item.picker = Live(parts.picker);
    item.mask = Live(parts.mask);
    item.alpha = ctx.alpha;
    item.blocksRaycasts = ctx.blocks;
    // A graphic that is not maskable is neither cut nor hit-tested by the masks above it.
    item.clipped = ctx.clipped && (!item.graphic || item.graphic->Maskable);
    item.clip = ctx.clip;
    item.depth = static_cast<int>(w_.drawList_.size());
    w_.drawList_.push_back(item);

    if (ScrollRect* sr = Live(parts.scroll)) scrolls_.emplace_back(sr);
    for (Selectable* sel : parts.selectables)
      if (!sel->IsDestroying()) tints_.push_back({Ref<Selectable>(sel), ctx.interactable});

    // The item is already in the list, so a mask cuts its descendants and not itself. Nested masks
    // intersect, which means a clip can shrink on the way down but not grow.
    if (item.mask && layout->onScreen) {
      ctx.clip = ctx.clipped ? UiRect::Intersect(ctx.clip, layout->screenBounds) : layout->screenBounds;
      ctx.clipped = true;
    }
    // Has to run after this object's rectangle is known and before the loop below places the
    // children from what it writes.
    if (group) Arrange(*group, go, layout->rect);

    const Transform& t = go.GetTransform();
    for (int i = 0; i < t.ChildCount(); ++i) Visit(t.GetChild(i)->GetGameObject(), *layout, ctx, false);
  }

  // ---- Layout groups --------------------------------------------------------------------------

  static std::vector<RectTransform*> Children(const GameObject& go) {
    std::vector<RectTransform*> out;
    const Transform& t = go.GetTransform();
    for (int i = 0; i < t.ChildCount(); ++i) {
      GameObject& c = t.GetChild(i)->GetGameObject();
      // Skipped children take up no slot and no spacing in the group.
      if (!c.ActiveSelf() || c.IsDestroying()) continue;
      if (auto* r = FindRect(c)) out.push_back(r);
    }
    return out;
  }

  static int GridColumns(const LayoutGroup& g, float innerWidth) {
    if (g.Columns > 0) return g.Columns;
    const float step = g.CellSize.x + g.Spacing;
    if (!(step > 0)) return 1;
    // A row of n cells needs n - 1 gaps, so one spacing is added to the width before dividing.
    // Cells of 100 with spacing 10 in a width of 320 give 330 / 110 = 3 columns; 319 gives 2. The
    // result is at least 1, as callers divide by it.
    return std::max(1, static_cast<int>(std::floor((innerWidth + g.Spacing) / step)));
  }

  // A child's size along the flow: what its own fitting group wants, or its size delta.
  static float ChildExtent(RectTransform& child, int axis, float crossSize) {
    if (auto* g = Live(child.Cached().layout); g && g->FitContent) {
      // Grids count as flowing vertically. The size is asked for through Preferred, so nested
      // fitting groups are measured before they are visited themselves.
      const bool along = (g->Kind == LayoutKind::Horizontal) == (axis == 0);
      if (along) return Preferred(*g, child.GetGameObject(), crossSize);
    }
    return axis == 0 ? child.SizeDelta.x : child.SizeDelta.y;
  }

  // The size a fitting group wants along its flow; `crossSize` is its size across it.
  static float Preferred(const LayoutGroup& g, const GameObject& go, float crossSize) {
    const std::vector<RectTransform*> kids = Children(go);
    const LayoutPadding& p = g.Padding;
    const float n = static_cast<float>(kids.size());
    switch (g.Kind) {
      case LayoutKind::Vertical: {
        // Three children of height 20, spacing 5 and padding of 10 at top and bottom give 20 + 10
        // + 60 = 90. An empty group wants just its padding.
        float h = p.Top + p.Bottom + (n > 0 ? (n - 1) * g.Spacing : 0);
        const float inner = crossSize - p.Left - p.Right;
        for (RectTransform* k : kids) h += ChildExtent(*k, 1, g.ControlChildCrossSize ? inner : k->SizeDelta.x);
        return h;
      }
      case LayoutKind::Horizontal: {
        float w = p.Left + p.Right + (n > 0 ? (n - 1) * g.Spacing : 0);
        const float inner = crossSize - p.Top - p.Bottom;
        for (RectTransform* k : kids) w += ChildExtent(*k, 0, g.ControlChildCrossSize ? inner : k->SizeDelta.y);
        return w;
      }
      case LayoutKind::Grid: {
        const int cols = GridColumns(g, crossSize - p.Left - p.Right);
        // Rounds up: 7 children in 3 columns make (7 + 2) / 3 = 3 rows.
        const int rows = (static_cast<int>(kids.size()) + cols - 1) / cols;
        return p.Top + p.Bottom + rows * g.CellSize.y + std::max(0, rows - 1) * g.Spacing;
      }
    }
    return 0;
  }

  // Resizes a fitting group along its flow before it is placed.
  static void Fit(const LayoutGroup& g, RectTransform& rt, const UiLayout& parent) {
    const int axis = g.Kind == LayoutKind::Horizontal ? 0 : 1;
    const UiRect now = rt.RectFor(parent.rect.Size());
    const float cross = axis == 0 ? now.height : now.width;
    const float want = Preferred(g, rt.GetGameObject(), cross);
    // Place adds the distance between the anchors to the size delta, so it is taken off here: a
    // wanted 90 between anchors 300 apart is stored as -210.
    const float span = axis == 0 ? (rt.AnchorMax.x - rt.AnchorMin.x) * parent.rect.width
                                 : (rt.AnchorMax.y - rt.AnchorMin.y) * parent.rect.height;
    if (axis == 0)
      rt.SizeDelta.x = want - span;
    else
      rt.SizeDelta.y = want - span;
  }

  // Places the children from the top-left corner of `rect` (the group's own rectangle).
  static void Arrange(const LayoutGroup& g, const GameObject& go, const UiRect& rect) {
    const std::vector<RectTransform*> kids = Children(go);
    const LayoutPadding& p = g.Padding;
    const float innerW = rect.width - p.Left - p.Right, innerH = rect.height - p.Top - p.Bottom;
    auto put = [](RectTransform& k, float left, float top, Vec2 size) {
      // Anchored at the parent's top-left corner; `top` counts downwards from it.
      k.AnchorMin = k.AnchorMax = {0, 1};
      k.SizeDelta = size;
      // The position refers to the pivot, not the corner. With top 10, height 20 and pivot 0.5, y
      // is -10 - 10 = -20, which leaves the upper edge 10 below the parent's.
      k.AnchoredPosition = {left + size.x * k.Pivot.x, -top - size.y * (1 - k.Pivot.y)};
    };
    float cursor = 0;
    int index = 0;
    for (RectTransform* k : kids) {
      switch (g.Kind) {
        case LayoutKind::Vertical: {
          const float w = g.ControlChildCrossSize ? innerW : k->SizeDelta.x;
          // A fitting child is measured at the cross size it is about to receive, so its own Fit,
          // run later from Visit, starts from the same width.
          const float h = ChildExtent(*k, 1, w);
          put(*k, p.Left, p.Top + cursor, {w, h});
          cursor += h + g.Spacing;
          break;
        }
        case LayoutKind::Horizontal: {
          const float h = g.ControlChildCrossSize ? innerH : k->SizeDelta.y;
          const float w = ChildExtent(*k, 0, h);
          put(*k, p.Left + cursor, p.Top, {w, h});
          cursor += w + g.Spacing;
          break;
        }
        case LayoutKind::Grid: {
          const int cols = GridColumns(g, innerW);
          // Fills row by row: with 3 columns, index 4 lands in column 1 of row 1.
          const int col = index % cols, row = index / cols;
          put(*k, p.Left + static_cast<float>(col) * (g.CellSize.x + g.Spacing),
              p.Top + static_cast<float>(row) * (g.CellSize.y + g.Spacing), g.CellSize);
          break;
        }
      }
      ++index;
    }
  }

  UiWorld& w_;
};

void UiWorld::UpdateLayout() {
  // Scroll and tint callbacks run while the flag is set, so a call they make back into here
  // returns at once instead of starting a nested pass.
  if (inLayout_) return;
  inLayout_ = true;
  UiLayoutPass pass(*this);
  // A scroll view that clamps its content asks for the pass again (at most twice more).
  for (int attempt = 0; attempt < 3; ++attempt) {
    ++pass_;
    pass.Run();
    // AfterLayout stands before the `||` so that each active scroll view gets its call even when
    // an earlier one has already moved.
    bool moved = false;
    for (auto& s : pass.scrolls_)
      if (s && s->IsActiveAndEnabled()) moved = s->AfterLayout() || moved;
    if (!moved) break;
  }
  // Left until the attempts are over, so repeated runs do not tint a selectable several times.
  pass.ApplyTints();
  inLayout_ = false;
}

}  // namespace eng
