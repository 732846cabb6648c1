/*
 * Draws a UiWorld through an ImGui draw list. DrawUi sets the screen size, has the layout updated
 * and walks the world's draw items, passing each one's image, text or colour picker to its own
 * function. These describe shapes in the element's unit square, and a QuadMap built from the four
 * laid-out corners turns them into window points, so rotated elements need no special case except
 * text, whose vertices are turned afterwards. Layout space is y-up and ImGui's is y-down; the flip
 * happens in QuadMap, and for clip rectangles in DrawUi.
 */
#include "UiDraw.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Transform.h"
#include "engine/ui/ColorPicker.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputField.h"
#include "engine/ui/UiWorld.h"
#include "engine/ui/Utf8.h"

namespace frontend {
namespace {

using eng::Vec2;

// `alpha` scales only the colour's own alpha. Channels are clamped before rounding, so values
// above 1 saturate instead of spilling into the neighbouring byte; 0.5 gives 128.
ImU32 ToColor(eng::Rgba c, float alpha) {
  auto byte = [](float v) { return static_cast<int>(std::lround(eng::Clamp01(v) * 255.0f)); };
  return IM_COL32(byte(c.r), byte(c.g), byte(c.b), byte(c.a * alpha));
}

// Maps the element's unit square (u right, v up) to window points through its corners.
struct QuadMap {
  std::array<Vec2, 4> c;  // bottom-left, top-left, top-right, bottom-right (y up)
  float height;           // window height, to flip into ImGui's y-down space

  // Interpolates along the bottom and top edges by u, then between those two points by v. For
  // corners from (100, 100) to (300, 140) in a window 720 high, (0.5, 1) gives (200, 140) and,
  // once flipped, (200, 580).
  ImVec2 operator()(float u, float v) const {
    const Vec2 bottom = c[0] + (c[3] - c[0]) * u;
    const Vec2 top = c[1] + (c[2] - c[1]) * u;
    const Vec2 p = bottom + (top - bottom) * v;
    return ImVec2(p.x, height - p.y);
  }
  // Edge lengths rather than bounding-box sizes, so turning an element does not change its
  // measured size.
  float Width() const { return (c[3] - c[0]).Magnitude(); }
  float Height() const { return (c[1] - c[0]).Magnitude(); }
};

// The corner radius of "builtin:rounded", in canvas units at most: a fifth of the shorter
// side rounds a button into a pill, but a big panel keeps square-ish corners, so lists and
// fields laid inside it do not stick out past them.
constexpr float kMaxCornerRadius = 18;

// Convex outlines in the unit square, counter-clockwise with v up (clockwise once flipped
// into ImGui's space, as its anti-aliased fill wants). `unitPx`: pixels per canvas unit.
std::vector<Vec2> Outline(std::string_view sprite, float widthPx, float heightPx, float unitPx = 1) {
  if (sprite == "builtin:circle" || sprite == "builtin:ring") {
    std::vector<Vec2> pts;
    const int n = 48;
    for (int i = 0; i < n; ++i) {
      const float a = 2 * eng::kPi * static_cast<float>(i) / n;
      pts.push_back({0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
    }
    return pts;
  }
  if (sprite == "builtin:rounded" && widthPx > 0 && heightPx > 0) {
    // At one pixel per unit, a 200 by 40 button gets a radius of 8, while a 600 by 400 panel would
    // get 80 and is held to 18.
    const float r = std::min(std::min(widthPx, heightPx) * 0.2f, kMaxCornerRadius * std::max(unitPx, 0.0f));
    // The radius is divided by each side separately, so the corner is an ellipse in the unit
    // square but round again in pixels.
    const float ru = r / widthPx, rv = r / heightPx;
    std::vector<Vec2> pts;
    const Vec2 centres[4] = {{1 - ru, rv}, {1 - ru, 1 - rv}, {ru, 1 - rv}, {ru, rv}};
    const float starts[4] = {-90, 0, 90, 180};
    for (int k = 0; k < 4; ++k)
      for (int i = 0; i <= 6; ++i) {
        // Each corner is a quarter turn in 15 degree steps, seven points with both ends. The
        // corners run bottom right, top right, top left, bottom left, which keeps the outline
        // counter-clockwise; the straight sides come from joining one arc's end to the next one's
        // start.
        const float a = (starts[k] + 15.0f * static_cast<float>(i)) * eng::kDeg2Rad;
        pts.push_back({centres[k].x + ru * std::cos(a), centres[k].y + rv * std::sin(a)});
      }
    return pts;
  }
  return {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
}

// Keeps the part of a convex polygon where coord(axis) lies within [lo, hi].
std::vector<Vec2> ClipAxis(const std::vector<Vec2>& poly, int axis, float lo, float hi) {
  // Clips against one bound by walking the edges: points inside are kept, and an edge that crosses
  // adds its crossing point. The input must be convex, or the result could fold over itself.
  auto clip = [&](const std::vector<Vec2>& in, float bound, bool keepAbove) {
    std::vector<Vec2> out;
    const std::size_t n = in.size();
    for (std::size_t i = 0; i < n; ++i) {
      const Vec2 a = in[i], b = in[(i + 1) % n];
      const float va = axis == 0 ? a.x : a.y, vb = axis == 0 ? b.x : b.y;
      const bool ina = keepAbove ? va >= bound : va <= bound;
      const bool inb = keepAbove ? vb >= bound : vb <= bound;
      if (ina) out.push_back(a);
      if (ina != inb) {
        // One end is inside and the other is not, so va and vb differ and the division cannot be
        // by zero.
        const float t = (bound - va) / (vb - va);
        out.push_back(a + (b - a) * t);
      }
    }
    return out;
  };
  return clip(clip(poly, lo, true), hi, false);
}

void FillPolygon(ImDrawList* dl, const QuadMap& map, const std::vector<Vec2>& uv, ImU32 col) {
  // Clipping can leave nothing or a mere edge, which has no area to fill.
  if (uv.size() < 3) return;
  std::vector<ImVec2> pts;
  pts.reserve(uv.size());
  for (const Vec2& p : uv) pts.push_back(map(p.x, p.y));
  dl->AddConvexPolyFilled(pts.data(), static_cast<int>(pts.size()), col);
}

// A radial fill: a fan from the centre over `amount` of a turn, starting at `origin`
// (0 bottom, 1 right, 2 top, 3 left), clockwise when asked; bounded by a circle or the square.
void FillRadial(ImDrawList* dl, const QuadMap& map, const eng::Image& img, bool round, ImU32 col) {
  const float amount = img.FillAmount();
  if (amount <= 0) return;
  const float startDeg[4] = {-90, 0, 90, 180};
  const float start = startDeg[std::clamp(img.Origin, 0, 3)];
  // Angles grow counter-clockwise with v up, so a clockwise fill sweeps negatively. A quarter from
  // the top, clockwise, starts at 90 and sweeps -90, covering the top right quarter in 16 steps.
  const float sweep = 360.0f * amount * (img.FillClockwise ? -1.0f : 1.0f);
  const int steps = std::max(1, static_cast<int>(std::ceil(64 * amount)));
  std::vector<float> angles;
  for (int i = 0; i <= steps; ++i) angles.push_back(start + sweep * static_cast<float>(i) / static_cast<float>(steps));
  if (!round) {
    // The square's corners must be fan points, or the fill would cut them off.
    for (int k = -8; k <= 8; ++k) {
      const float corner = 45.0f + 90.0f * static_cast<float>(k);
      // The corner's place along the sweep as a fraction, which holds for either direction because
      // both terms change sign together. Whole turns are tried on both sides, since start plus
      // sweep can leave the 0 to 360 range.
      const float t = (corner - start) / sweep;
      if (t > 0 && t < 1) angles.push_back(corner);
    }
    // The corners were appended at the end; sorting by progress along the sweep, not by angle,
    // puts them in fan order for clockwise fills too.
    std::sort(angles.begin(), angles.end(), [&](float a, float b) { return (a - start) / sweep < (b - start) / sweep; });
  }
  auto boundary = [&](float deg) {
    const float a = deg * eng::kDeg2Rad;
    const float cs = std::cos(a), sn = std::sin(a);
    // For the square, the ray is stretched until its larger component reaches 0.5: at 45 degrees
    // the length is 0.5 / 0.707 = 0.707, which lands exactly on the corner.
    const float s = round ? 0.5f : 0.5f / std::max(std::fabs(cs), std::fabs(sn));
    return Vec2{0.5f + cs * s, 0.5f + sn * s};
  };
  const ImVec2 centre = map(0.5f, 0.5f);
  for (std::size_t i = 1; i < angles.size(); ++i) {
    const Vec2 a = boundary(angles[i - 1]), b = boundary(angles[i]);
    dl->AddTriangleFilled(centre, map(a.x, a.y), map(b.x, b.y), col);
  }
}

void DrawImage(ImDrawList* dl, const FrontendViewport& vp, const eng::Image& img, const QuadMap& map, float unitPx,
               float alpha) {
  const ImU32 col = ToColor(img.DrawColor(), alpha);
  if ((col & IM_COL32_A_MASK) == 0) return;
  const bool filled = img.Type == eng::ImageType::Filled;
  const float amount = filled ? img.FillAmount() : 1.0f;
  if (amount <= 0) return;
  const std::string_view sprite = img.Sprite;
  const bool builtin = sprite.rfind("builtin:", 0) == 0;

  // A full radial fill is not a fan: it goes on below and is drawn as the plain shape or picture.
  if (filled && img.Method == eng::FillMethod::Radial360 && amount < 1) {
    FillRadial(dl, map, img, sprite == "builtin:circle" || sprite == "builtin:ring", col);
    return;
  }
  // The filled part along one axis, in the unit square.
  float lo = 0, hi = 1;
  int axis = img.Method == eng::FillMethod::Vertical ? 1 : 0;
  if (filled && amount < 1) {
    // Origin 1 fills from the right or the top, other values from the left or the bottom. An
    // amount of 0.3 keeps 0.7 to 1 in the first case and 0 to 0.3 in the second.
    if (img.Origin == 1) {
      lo = 1 - amount;
    } else {
      hi = amount;
    }
  }

  // When the sprite cannot be resolved, the code falls through to Outline, which returns the whole
  // square for names it does not know, so the element shows as a flat coloured box.
  if (!builtin && !sprite.empty() && vp.resolveSprite) {
    ImTextureID tex{};
    ImVec2 uv0, uv1;
    if (vp.resolveSprite(sprite, tex, uv0, uv1)) {
      // uv0 is the texture's top-left: v runs downwards in texture space.
      auto uvAt = [&](float u, float v) {
        return ImVec2(uv0.x + (uv1.x - uv0.x) * u, uv1.y + (uv0.y - uv1.y) * v);
      };
      float u0 = 0, u1 = 1, v0 = 0, v1 = 1;
      (axis == 0 ? u0 : v0) = lo;
      (axis == 0 ? u1 : v1) = hi;
      // Positions and uvs are cut by the same range, so a partly filled picture is cropped and not
      // squeezed.
      dl->AddImageQuad(tex, map(u0, v1), map(u1, v1), map(u1, v0), map(u0, v0), uvAt(u0, v1), uvAt(u1, v1),
                       uvAt(u1, v0), uvAt(u0, v0), col);
      return;
    }
  }

  if (sprite == "builtin:ring") {
    std::vector<ImVec2> pts;
    for (const Vec2& p : Outline(sprite, map.Width(), map.Height())) pts.push_back(map(p.x, p.y));
    const float thickness = std::max(1.0f, std::min(map.Width(), map.Height()) * 0.08f);
    dl->AddPolyline(pts.data(), static_cast<int>(pts.size()), col, ImDrawFlags_Closed, thickness);
    return;
  }
  std::vector<Vec2> outline = Outline(sprite, map.Width(), map.Height(), unitPx);
  if (lo > 0 || hi < 1) outline = ClipAxis(outline, axis, lo, hi);
  FillPolygon(dl, map, outline, col);
}

// Lines of a text as byte ranges, broken at '\n' and, when wrapping, at the width.
std::vector<std::pair<const char*, const char*>> BreakLines(ImFont* font, float size, const std::string& s,
                                                           bool wrap, float width) {
  // The ranges point into `s`, so the caller must keep that string alive and unchanged while it
  // uses them.
  std::vector<std::pair<const char*, const char*>> lines;
  const char* p = s.c_str();
  const char* end = p + s.size();
  const float scale = size / font->FontSize;
  // The test includes `end`, so an empty string still gives one empty line and "a\n" gives two,
  // the second empty.
  while (p <= end) {
    const char* nl = static_cast<const char*>(memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* lineEnd = nl ? nl : end;
    if (wrap && width > 0) {
      const char* q = p;
      while (q < lineEnd) {
        const char* brk = font->CalcWordWrapPositionA(scale, q, lineEnd, width);
        // A width too narrow for one character could leave the break at q and loop forever. One
        // byte is taken at least, and the next line extends that over UTF-8 continuation bytes so
        // no character is split.
        if (brk <= q) brk = q + 1;  // always progress
        while (brk < lineEnd && (static_cast<unsigned char>(*brk) & 0xC0) == 0x80) ++brk;
        // Spaces at the break are dropped from the line's end, or they would count in its width
        // and shift centred and right-aligned text.
        const char* trimmed = brk;
        while (trimmed > q && trimmed[-1] == ' ') --trimmed;
        lines.emplace_back(q, trimmed);
        q = brk;
        while (q < lineEnd && *q == ' ') ++q;
      }
      // The loop above adds nothing for a blank line, so it is added here to keep its height.
      if (p == lineEnd) lines.emplace_back(p, p);
    } else {
      lines.emplace_back(p, lineEnd);
    }
    if (!nl) break;
    p = nl + 1;
  }
  return lines;
}

// The focused field whose text component this is, if any.
const eng::InputField* FocusedFieldOf(const eng::Text& text) {
  const eng::Transform* parent = text.GetTransform().Parent();
  if (!parent) return nullptr;
  // Only a direct child of the field qualifies, and it must be the field's own text component, so
  // a placeholder beside it gets no caret.
  const auto* f = parent->GetGameObject().GetComponent<eng::InputField>();
  return f && f->IsFocused() && f->TextComponent.Get() == &text ? f : nullptr;
}

void DrawText(ImDrawList* dl, const FrontendViewport& vp, ImFont* font, const eng::Text& text, const QuadMap& map,
              float screenScale, float alpha) {
  const ImU32 col = ToColor(text.DrawColor(), alpha);
  const eng::InputField* field = FocusedFieldOf(text);
  const std::string s = eng::utf8::RemoveEndMarkers(text.GetText());
  // An empty text still goes on when its field has the focus, because the caret has to be drawn.
  if (s.empty() && !field) return;
  if ((col & IM_COL32_A_MASK) == 0) return;
  const float size = text.FontSize * screenScale;
  if (!(size >= 1)) return;

  // Lay the text out in an upright frame of the element's size around its centre, then
  // turn the vertices with the element.
  const float w = map.Width(), h = map.Height();
  const ImVec2 centre = map(0.5f, 0.5f);
  const ImVec2 origin(centre.x - w * 0.5f, centre.y - h * 0.5f);
  const auto lines = BreakLines(font, size, s, text.Wrap, w);
  const float lineH = size;
  const float total = lineH * static_cast<float>(lines.size());
  const int align = static_cast<int>(text.Alignment);
  // The alignment counts row by row, three columns each: 5 gives column 2 and row 1, which is
  // right-aligned and vertically in the middle.
  const int col3 = align % 3, row3 = align / 3;
  float y = origin.y + (row3 == 0 ? 0 : row3 == 1 ? (h - total) * 0.5f : h - total);

  // Everything added from this index on, caret included, is turned at the end; vertices of earlier
  // elements stay as they are.
  const int vtxStart = dl->VtxBuffer.Size;
  // Bold is the same text drawn twice, the second copy moved right by a 24th of the size: 2 pixels
  // at 48, and never less than 1.
  const float boldOffset = std::max(1.0f, size / 24.0f);
  float caretX = -1, caretY = 0;
  std::size_t caretBytes = std::string::npos;
  // The caret's byte offset in the drawn string. The part before the caret is stripped of end
  // markers just like `s`, so markers ahead of it do not push it too far right.
  if (field) caretBytes = eng::utf8::RemoveEndMarkers(field->GetText().substr(0, field->CaretPosition())).size();
  for (auto [b, e] : lines) {
    const float lw = font->CalcTextSizeA(size, FLT_MAX, 0, b, e).x;
    const float x = origin.x + (col3 == 0 ? 0 : col3 == 1 ? (w - lw) * 0.5f : w - lw);
    if (e > b) {
      dl->AddText(font, size, ImVec2(x, y), col, b, e);
      if (text.Bold) dl->AddText(font, size, ImVec2(x + boldOffset, y), col, b, e);
    }
    // The line as offsets into `s`. In "ab\ncd" the second line runs from 3 to 5, so a caret at 4
    // is placed after the width of "c".
    const std::size_t from = static_cast<std::size_t>(b - s.c_str()), to = static_cast<std::size_t>(e - s.c_str());
    if (caretBytes != std::string::npos && caretX < 0 && caretBytes >= from && caretBytes <= to) {
      caretX = x + font->CalcTextSizeA(size, FLT_MAX, 0, b, b + (caretBytes - from)).x;
      caretY = y;
    }
    y += lineH;
  }
  if (field && caretX < 0) {
    // Empty field: the caret sits where the first line starts.
    caretX = origin.x + (col3 == 0 ? 0 : col3 == 1 ? w * 0.5f : w);
    caretY = origin.y + (row3 == 0 ? 0 : row3 == 1 ? (h - lineH) * 0.5f : h - lineH);
  }
  // The caret blinks: it shows for the first 0.6 of each second.
  if (field && std::fmod(ImGui::GetTime(), 1.0) < 0.6) {
    dl->AddLine(ImVec2(caretX, caretY), ImVec2(caretX, caretY + lineH), col, std::max(1.0f, size / 16.0f));
  }

  // Rotation of the element on screen (ImGui y down).
  const ImVec2 a = map(0, 0), bR = map(1, 0);
  // Measured along the mapped bottom edge, hence already in ImGui's y-down space, where the
  // rotation below is applied about the same centre the text was laid out around.
  const float angle = std::atan2(bR.y - a.y, bR.x - a.x);
  if (std::fabs(angle) > 1e-4f) {
    const float cs = std::cos(angle), sn = std::sin(angle);
    for (int i = vtxStart; i < dl->VtxBuffer.Size; ++i) {
      ImVec2& p = dl->VtxBuffer[i].pos;
      const float dx = p.x - centre.x, dy = p.y - centre.y;
      p = ImVec2(centre.x + dx * cs - dy * sn, centre.y + dx * sn + dy * cs);
    }
  }
}

void GradientQuad(ImDrawList* dl, ImVec2 p0, ImVec2 p1, ImVec2 p2, ImVec2 p3, ImU32 c0, ImU32 c1, ImU32 c2,
                  ImU32 c3) {
  const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
  // Written as raw vertices because ImGui's own multi-colour rectangle cannot be rotated. The
  // reserved counts must match the writes below: six indices for the triangles 0-1-2 and 0-2-3,
  // and four vertices. The uv of the font texture's white pixel leaves the vertex colours
  // unchanged.
  dl->PrimReserve(6, 4);
  const auto idx = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx);
  dl->PrimWriteIdx(idx);
  dl->PrimWriteIdx(static_cast<ImDrawIdx>(idx + 1));
  dl->PrimWriteIdx(static_cast<ImDrawIdx>(idx + 2));
  dl->PrimWriteIdx(idx);
  dl->PrimWriteIdx(static_cast<ImDrawIdx>(idx + 2));
  dl->PrimWriteIdx(static_cast<ImDrawIdx>(idx + 3));
  dl->PrimWriteVtx(p0, uv, c0);
  dl->PrimWriteVtx(p1, uv, c1);
  dl->PrimWriteVtx(p2, uv, c2);
  dl->PrimWriteVtx(p3, uv, c3);
}

void DrawColorPicker(ImDrawList* dl, const eng::ColorPicker& picker, const eng::UiLayout& L, const QuadMap& map,
                     float alpha) {
  const eng::UiRect& r = L.rect;
  if (!(r.width > 0) || !(r.height > 0)) return;
  auto sub = [&](const eng::UiRect& a) {
    // An area of the picker (own space) as a map over its own unit square.
    QuadMap m = map;
    const float u0 = (a.x - r.x) / r.width, u1 = (a.x + a.width - r.x) / r.width;
    const float v0 = (a.y - r.y) / r.height, v1 = (a.y + a.height - r.y) / r.height;
    auto at = [&](float u, float v) {
      const ImVec2 p = map(u, v);
      // `map` has already flipped y, but a QuadMap stores y-up corners and flips on use, so the
      // point is flipped back here.
      return Vec2{p.x, map.height - p.y};
    };
    m.c = {at(u0, v0), at(u0, v1), at(u1, v1), at(u1, v0)};
    return m;
  };
  const QuadMap sv = sub(picker.SvArea());
  const QuadMap hue = sub(picker.HueArea());
  const ImU32 white = ToColor(eng::Rgba::White(), alpha);
  const ImU32 pure = ToColor(eng::Rgba::FromHsv(picker.Hue(), 1, 1), alpha);
  const ImU32 black = ToColor(eng::Rgba::Black(), alpha), clear = ToColor(eng::Rgba::Clear(), alpha);
  // Saturation to the right, value upwards.
  GradientQuad(dl, sv(0, 0), sv(1, 0), sv(1, 1), sv(0, 1), white, pure, pure, white);
  // A second layer, black at the bottom and fading out towards the top, scales the first by the
  // value: at 0.25 and full alpha, a quarter of the colour beneath remains.
  GradientQuad(dl, sv(0, 0), sv(1, 0), sv(1, 1), sv(0, 1), black, black, clear, clear);
  // Between neighbouring sixths of the hue circle only one channel changes, and it does so
  // linearly, so six blended quads give the exact hue strip.
  for (int i = 0; i < 6; ++i) {
    const float v0 = static_cast<float>(i) / 6, v1 = static_cast<float>(i + 1) / 6;
    // The last step ends at hue 1, taken as 0 so that the strip closes on the red it began with.
    const ImU32 c0 = ToColor(eng::Rgba::FromHsv(v0, 1, 1), alpha), c1 = ToColor(eng::Rgba::FromHsv(v1 >= 1 ? 0 : v1, 1, 1), alpha);
    GradientQuad(dl, hue(0, v0), hue(1, v0), hue(1, v1), hue(0, v1), c0, c0, c1, c1);
  }
  const float mark = std::max(3.0f, std::min(sv.Width(), sv.Height()) * 0.04f);
  const ImVec2 at = sv(picker.Saturation(), picker.Value());
  // A black ring just outside the white one keeps the marker visible on light and dark colours
  // alike.
  dl->AddCircle(at, mark + 1, black, 16, 2);
  dl->AddCircle(at, mark, white, 16, 2);
  dl->AddLine(hue(0, picker.Hue()), hue(1, picker.Hue()), white, 3);
}

}  // namespace

void DrawUi(eng::UiWorld& world, const FrontendViewport& vp) {
  // Written as a negated comparison so that a NaN size is turned away as well.
  if (!(vp.width > 0) || !(vp.height > 0)) return;
  world.SetScreenSize({vp.width, vp.height});
  world.SetWorldToScreen(vp.worldToScreen);
  // Must come after the two setters and before DrawList is read, so the corners drawn belong to
  // this viewport.
  world.UpdateLayout();
  ImDrawList* dl = vp.drawList ? vp.drawList : ImGui::GetBackgroundDrawList();
  ImFont* font = vp.font ? vp.font : ImGui::GetFont();
  if (!dl || !font) return;

  for (const eng::UiWorld::DrawItem& item : world.DrawList()) {
    if (!item.handle.Valid() || !item.layout || !item.layout->onScreen || item.alpha <= 0) continue;
    const eng::UiLayout& L = *item.layout;
    const QuadMap map{L.corners, vp.height};
    bool clipped = false;
    if (item.clipped) {
      // Nothing can show through an empty clip. Leaving before the push also keeps push and pop
      // paired.
      if (item.clip.width <= 0 || item.clip.height <= 0) continue;
      // ImGui wants the top left corner first: in a view 720 high, a clip at y 100 with height 200
      // runs from 420 to 620. The last argument intersects it with the clip already in force.
      dl->PushClipRect(ImVec2(item.clip.x, vp.height - (item.clip.y + item.clip.height)),
                       ImVec2(item.clip.x + item.clip.width, vp.height - item.clip.y), true);
      clipped = true;
    }
    // A mask can hide its own image and text.
    const bool hideOwn = item.mask && !item.mask->ShowMaskGraphic;
    if (item.image && !hideOwn) DrawImage(dl, vp, *item.image, map, L.screenScale, item.alpha);
    if (item.text && !hideOwn) DrawText(dl, vp, font, *item.text, map, L.screenScale, item.alpha);
    if (item.picker) DrawColorPicker(dl, *item.picker, L, map, item.alpha);
    if (clipped) dl->PopClipRect();
  }
}

}  // namespace frontend
