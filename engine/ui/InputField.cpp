/*
 * Runs a one-line text editor whose caret is a byte offset kept on code-point boundaries. Whole
 * texts pass through Filter and typed ones through Insert; both put each code point to Validate.
 * Changes then reach text_ through Store, which mends the caret, refreshes the display and raises
 * OnValueChanged. Focus begins in OnSelect and ends in EndEdit, which raises OnEndEdit. Inserting
 * and deleting need focus; SetText and the caret moves do not.
 */
#include "engine/ui/InputField.h"

#include "engine/core/Runtime.h"
#include "engine/ui/UiWorld.h"
#include "engine/ui/Utf8.h"

namespace eng {
namespace {

bool IsAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }
// The last two are the Unicode line and paragraph separators, refused with the control codes so
// that text stays on one line.
bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029; }

// Letters for names: ASCII letters, Latin-1 letters and anything beyond (other scripts).
bool IsNameLetter(char32_t c) {
  if (IsAsciiLetter(c)) return true;
  if (c < 0xC0) return false;
  // U+00D7 and U+00F7 are the multiplication and division signs, which sit among the Latin-1
  // letters.
  return c != 0xD7 && c != 0xF7;
}

char32_t UpperLatin(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  // Latin-1 capitals lie 32 below their small letters, as with U+00E9 and U+00C9. U+00FF is left
  // alone because its capital is outside Latin-1.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  return c;
}

// The code point just before byte `pos` (0 at the start).
char32_t Before(std::string_view text, std::size_t pos) {
  if (pos == 0) return 0;
  std::size_t p = utf8::PreviousBoundary(text, pos);
  return utf8::Decode(text, p);
}

}  // namespace

// Returns the code point to insert at `pos`, possibly changed, or 0 to refuse it. It judges one
// step of typing and not a finished value, so a lone "-" passes as a number.
char32_t InputField::Validate(std::string_view text, std::size_t pos, char32_t cp, ContentType type) {
  if (IsControl(cp)) return 0;
  switch (type) {
    case ContentType::Standard:
      return cp;
    case ContentType::IntegerNumber:
      // A digit is refused in front of a leading minus, where typing 5 before "-3" would give
      // "5-3".
      if (IsDigit(cp)) return (pos == 0 && !text.empty() && text[0] == '-') ? 0 : cp;
      if (cp == '-') return (pos == 0 && (text.empty() || text[0] != '-')) ? cp : 0;
      return 0;
    case ContentType::DecimalNumber:
      if (IsDigit(cp)) return (pos == 0 && !text.empty() && text[0] == '-') ? 0 : cp;
      if (cp == '-') return (pos == 0 && (text.empty() || text[0] != '-')) ? cp : 0;
      if (cp == '.' || cp == ',') {
        // One separator in all, point or comma, and it is kept as typed. Code that parses the
        // number has to handle both.
        if (text.find('.') != std::string_view::npos || text.find(',') != std::string_view::npos) return 0;
        return (pos == 0 && !text.empty() && text[0] == '-') ? 0 : cp;
      }
      return 0;
    case ContentType::Alphanumeric:
      return IsAsciiLetter(cp) || IsDigit(cp) ? cp : 0;
    case ContentType::Name: {
      const char32_t prev = Before(text, pos);
      if (cp == ' ') return (prev == 0 || prev == ' ') ? 0 : cp;
      if (cp == '\'') return (prev == 0 || prev == ' ' || prev == '\'') ? 0 : cp;
      if (!IsNameLetter(cp)) return 0;
      // Capitals come only at the start or after a space, so "ann o'neil" becomes "Ann O'neil".
      return (prev == 0 || prev == ' ') ? UpperLatin(cp) : cp;
    }
  }
  return 0;
}

std::string InputField::Filter(std::string_view text, ContentType type, int limitBytes) {
  const std::string clean = utf8::Sanitize(text);
  std::string out;
  out.reserve(clean.size());
  std::size_t pos = 0;
  while (pos < clean.size()) {
    // Checked against what has been kept so far, not the raw input, so "--5" gives "-5". Decode
    // moves `pos` on, which is why a refused code point can simply be skipped.
    const char32_t v = Validate(out, out.size(), utf8::Decode(clean, pos), type);
    if (v == 0) continue;
    std::string enc;
    utf8::Append(enc, v);
    // Stops at the first code point that does not fit, even if a shorter one follows. With a limit
    // of 3 bytes, "ab" followed by a two-byte letter and "c" gives "ab".
    if (limitBytes > 0 && out.size() + enc.size() > static_cast<std::size_t>(limitBytes)) break;
    out += enc;
  }
  return out;
}

// ---- Text -------------------------------------------------------------------------------------

void InputField::SetText(std::string_view text) { Store(Filter(text, contentType_, characterLimit_), true); }
void InputField::SetTextWithoutNotify(std::string_view text) {
  Store(Filter(text, contentType_, characterLimit_), false);
}

void InputField::Store(std::string text, bool notify) {
  // Unchanged text raises no event, but the linked texts are still brought up to date.
  if (text == text_) {
    Refresh();
    return;
  }
  text_ = std::move(text);
  if (caret_ > text_.size()) caret_ = text_.size();
  // The new text may have a multi-byte character across the old offset, so the caret steps back to
  // that character's start.
  caret_ = utf8::IsBoundary(text_, caret_) ? caret_ : utf8::PreviousBoundary(text_, caret_);
  Refresh();
  if (notify) {
    // Handlers get a copy because one of them may set the text again while the event is being
    // raised.
    const std::string copy = text_;
    OnValueChanged.Raise(copy);
  }
}

// The end marker belongs to the display only and is not added to text_.
std::string InputField::DisplayText() const { return text_ + std::string(utf8::kEndMarker); }

void InputField::Refresh() {
  if (eng::Text* t = TextComponent.Get()) t->SetText(DisplayText());
  if (eng::Text* p = Placeholder.Get()) p->SetEnabled(text_.empty());
}

void InputField::SetCharacterLimit(int bytes) {
  characterLimit_ = bytes > 0 ? bytes : 0;
  // Filters the current text again under the new limit, which may shorten it and raise
  // OnValueChanged.
  SetText(text_);
}

void InputField::SetContentType(ContentType type) {
  contentType_ = type;
  SetText(text_);
}

// ---- Focus ------------------------------------------------------------------------------------

void InputField::ActivateInputField() {
  if (focused_ || !IsInteractable()) return;
  UiWorld& world = UiWorld::Of(GetRuntime());
  // The object can be selected yet unfocused, for instance when it was not interactable at the
  // time. OnSelect is then called directly, as the selection itself has no change to make.
  if (world.Selected() == &GetGameObject())
    OnSelect();
  else
    world.SetSelected(&GetGameObject());
}

void InputField::DeactivateInputField() {
  if (!focused_) return;
  // Ending the edit first clears focused_, so the OnDeselect that follows from dropping the
  // selection does not raise OnEndEdit again. The selection is compared afterwards because a
  // handler may have moved it elsewhere.
  EndEdit(false);
  UiWorld& world = UiWorld::Of(GetRuntime());
  if (world.Selected() == &GetGameObject()) world.SetSelected(nullptr);
}

void InputField::OnSelect() {
  Selectable::OnSelect();
  if (focused_ || !IsInteractable()) return;
  focused_ = true;
  // Remembered so that Cancel can bring back the text as it was when focus began.
  original_ = text_;
  caret_ = text_.size();
}

void InputField::OnDeselect() {
  Selectable::OnDeselect();
  if (focused_) EndEdit(false);
}

void InputField::OnDisable() {
  if (focused_) EndEdit(false);
  Selectable::OnDisable();
}

void InputField::Start() { Refresh(); }

void InputField::EndEdit(bool canceled) {
  focused_ = false;
  // Restoring the text may raise OnValueChanged, and that comes before OnEndEdit, which then
  // carries the restored text.
  if (canceled) Store(original_, true);
  const std::string copy = text_;
  OnEndEdit.Raise(copy);
}

void InputField::Submit() {
  if (!focused_) return;
  const std::string copy = text_;
  // OnSubmit comes before OnEndEdit. If a handler already ended the edit, the call below returns
  // at once.
  OnSubmit.Raise(copy);
  DeactivateInputField();
}

void InputField::Cancel() {
  if (!focused_) return;
  EndEdit(true);
  UiWorld& world = UiWorld::Of(GetRuntime());
  if (world.Selected() == &GetGameObject()) world.SetSelected(nullptr);
}

// ---- Editing ----------------------------------------------------------------------------------

void InputField::SetCaretPosition(std::size_t bytes) {
  if (bytes > text_.size()) bytes = text_.size();
  caret_ = utf8::IsBoundary(text_, bytes) ? bytes : utf8::PreviousBoundary(text_, bytes);
}

// Returns the bytes added, which can be fewer than given. Edits are made on a local copy, so each
// code point is checked against those inserted before it, and one OnValueChanged covers the whole
// paste.
std::size_t InputField::Insert(std::string_view utf8Text) {
  if (!focused_ || ReadOnly) return 0;
  const std::string clean = utf8::Sanitize(utf8Text);
  std::string text = text_;
  std::size_t caret = caret_, inserted = 0, pos = 0;
  while (pos < clean.size()) {
    const char32_t v = Validate(text, caret, utf8::Decode(clean, pos), contentType_);
    if (v == 0) continue;
    std::string enc;
    utf8::Append(enc, v);
    // What does not fit is cut here, on a code-point boundary.
    if (characterLimit_ > 0 && text.size() + enc.size() > static_cast<std::size_t>(characterLimit_)) break;
    text.insert(caret, enc);
    caret += enc.size();
    inserted += enc.size();
  }
  if (inserted == 0) return 0;
  caret_ = caret;
  Store(std::move(text), true);
  return inserted;
}

void InputField::Backspace() {
  if (!focused_ || ReadOnly || caret_ == 0) return;
  const std::size_t from = utf8::PreviousBoundary(text_, caret_);
  std::string text = text_;
  text.erase(from, caret_ - from);
  // Moved before Store, so handlers of OnValueChanged already see the new caret.
  caret_ = from;
  Store(std::move(text), true);
}

void InputField::DeleteForward() {
  if (!focused_ || ReadOnly || caret_ >= text_.size()) return;
  const std::size_t to = utf8::NextBoundary(text_, caret_);
  std::string text = text_;
  text.erase(caret_, to - caret_);
  // The caret stays where it is, since only text after it goes.
  Store(std::move(text), true);
}

void InputField::MoveCaretLeft() { caret_ = utf8::PreviousBoundary(text_, caret_); }
void InputField::MoveCaretRight() { caret_ = utf8::NextBoundary(text_, caret_); }
void InputField::MoveCaretToStart() { caret_ = 0; }
void InputField::MoveCaretToEnd() { caret_ = text_.size(); }

}  // namespace eng
