#pragma once
// A single-line text field.
//
// - The text is UTF-8. CharacterLimit counts BYTES (0: no limit); whatever does not fit is
//   cut on a code-point boundary, never inside a multi-byte character.
// - ContentType filters what may be typed (and what SetText keeps).
// - The field's text component shows the text followed by an end marker, the zero-width
//   space U+200B (utf8::kEndMarker): menus read the shown text and account for that
//   marker (a field shows "\u200B" when empty). GetText() has no marker.
// - Pressing it focuses it (the caret goes to the end); typed text is inserted at the
//   caret. Enter raises OnSubmit and then OnEndEdit and ends editing; Escape restores the
//   text it had when editing began and raises OnEndEdit; losing focus raises OnEndEdit.
// - Event arguments are copies, so a listener may change the text (for example put a
//   default name back in OnEndEdit) without changing what later listeners receive.
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/core/Event.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"

namespace eng {

enum class ContentType : std::uint8_t {
  Standard,       // anything but control characters
  IntegerNumber,  // digits, and '-' as the first character
  DecimalNumber,  // digits, one '.' or ',', and '-' first
  Alphanumeric,   // ASCII letters and digits
  Name,           // letters (any script), spaces and apostrophes; each word's first letter upper case
};

class InputField final : public Selectable {
 public:
  Ref<eng::Text> TextComponent;  // shows the text and its end marker
  Ref<eng::Text> Placeholder;    // shown while the text is empty
  bool ReadOnly = false;

  Event<const std::string&> OnValueChanged;
  Event<const std::string&> OnEndEdit;
  Event<const std::string&> OnSubmit;

  const std::string& GetText() const { return text_; }
  // Filters by content type, cuts to the limit; raises OnValueChanged when it changes.
  void SetText(std::string_view text);
  void SetTextWithoutNotify(std::string_view text);
  // What the text component shows: the text and the end marker.
  std::string DisplayText() const;

  int CharacterLimit() const { return characterLimit_; }
  // Applies the new limit to the current text at once (notifying if it is cut).
  void SetCharacterLimit(int bytes);
  ContentType GetContentType() const { return contentType_; }
  void SetContentType(ContentType type);

  // ---- Editing -----------------------------------------------------------------------------
  bool IsFocused() const { return focused_; }
  // Focuses the field (selecting it in the UI world) / ends editing as losing focus does.
  void ActivateInputField();
  void DeactivateInputField();
  // The caret, a byte offset on a code-point boundary, 0..text size.
  std::size_t CaretPosition() const { return caret_; }
  void SetCaretPosition(std::size_t bytes);
  // Inserts at the caret what the content type allows and the limit leaves room for.
  // Returns the number of bytes inserted. Only while focused and not read-only.
  std::size_t Insert(std::string_view utf8);
  void Backspace();       // deletes the code point before the caret
  void DeleteForward();   // deletes the code point after the caret
  void MoveCaretLeft();
  void MoveCaretRight();
  void MoveCaretToStart();
  void MoveCaretToEnd();
  void Submit();  // Enter
  void Cancel();  // Escape

  void OnSelect() override;
  void OnDeselect() override;
  void OnDisable() override;
  void Start() override;

  // Applies the content type and limit to a text (what SetText stores).
  static std::string Filter(std::string_view text, ContentType type, int limitBytes);
  // The code point to insert for `cp` typed at byte `pos` of `text`, or 0 when refused.
  static char32_t Validate(std::string_view text, std::size_t pos, char32_t cp, ContentType type);

 private:
  void Store(std::string text, bool notify);
  void EndEdit(bool canceled);
  void Refresh();
  std::string text_;
  std::string original_;
  std::size_t caret_ = 0;
  int characterLimit_ = 0;
  ContentType contentType_ = ContentType::Standard;
  bool focused_ = false;
};

}  // namespace eng
