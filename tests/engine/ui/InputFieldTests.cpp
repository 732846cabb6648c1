// Text fields: byte limits cut on code points, content types, the end marker, editing and
// the end-edit / submit events, and typing through the input model.
#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/input/Input.h"
#include "engine/ui/Utf8.h"

using namespace eng;
using eng::testing::UiFixture;

namespace {

const std::string kEmoji = "\xF0\x9F\x98\x80";  // 4 bytes
const std::string kMarker(utf8::kEndMarker);

class Fields : public UiFixture {
 protected:
  InputField& MakeField(int limit = 0) {
    InputField& f = At(ui::CreateInputField(Root(), "Field", "Nome da sala"), {500, 250}, {400, 60});
    f.SetCharacterLimit(limit);
    f.OnValueChanged.Add([this](const std::string& s) { log.push_back("changed:" + s); });
    f.OnEndEdit.Add([this](const std::string& s) { log.push_back("end:" + s); });
    f.OnSubmit.Add([this](const std::string& s) { log.push_back("submit:" + s); });
    return f;
  }
  std::vector<std::string> log;
};

}  // namespace

TEST_F(Fields, CharacterLimitCountsBytesAndCutsOnCodePoints) {
  struct Case {
    int limit;
    std::string typed;
    std::string want;
  } cases[] = {
      {3, "abcdef", "abc"},
      {2, "a\xC3\xA7", "a"},              // "ç" would need bytes 2 and 3
      {3, "a\xC3\xA7", "a\xC3\xA7"},
      {1, "\xC3\xA3", ""},                // "ã" does not fit at all
      {4, "n\xC3\xA3o!", "n\xC3\xA3o"},
      {5, "ab" + kEmoji, "ab"},           // the 4-byte emoji crosses the limit
      {6, "ab" + kEmoji, "ab" + kEmoji},
      {6, "ab" + kEmoji + "c", "ab" + kEmoji},
      {0, "sem limite " + kEmoji, "sem limite " + kEmoji},
  };
  for (const Case& c : cases) {
    InputField& typed = MakeField(c.limit);
    typed.ActivateInputField();
    typed.Insert(c.typed);
    EXPECT_EQ(typed.GetText(), c.want) << "typed, limit " << c.limit << ": " << c.typed;
    EXPECT_LE(typed.GetText().size(), c.limit > 0 ? static_cast<std::size_t>(c.limit) : 9999u);

    InputField& set = MakeField(c.limit);
    set.SetText(c.typed);
    EXPECT_EQ(set.GetText(), c.want) << "set, limit " << c.limit << ": " << c.typed;
  }
  // Lowering the limit cuts the current text on a boundary.
  InputField& f = MakeField();
  f.SetText("p\xC3\xA3o");
  f.SetCharacterLimit(2);
  EXPECT_EQ(f.GetText(), "p");
}

TEST_F(Fields, TypingAtTheLimitKeepsWhatFitsInOrder) {
  InputField& f = MakeField(4);
  f.ActivateInputField();
  EXPECT_EQ(f.Insert("ab"), 2u);
  EXPECT_EQ(f.Insert("\xC3\xA7"), 2u);  // exactly fills the limit
  EXPECT_EQ(f.Insert("x"), 0u);
  EXPECT_EQ(f.GetText(), "ab\xC3\xA7");
  // Inserting in the middle respects the limit too.
  f.Backspace();  // removes the whole "ç"
  EXPECT_EQ(f.GetText(), "ab");
  f.MoveCaretToStart();
  EXPECT_EQ(f.Insert(kEmoji), 0u);  // 2 + 4 > 4
  EXPECT_EQ(f.Insert("\xC3\xA3"), 2u);
  EXPECT_EQ(f.GetText(), "\xC3\xA3" "ab");
  EXPECT_EQ(f.CaretPosition(), 2u);
}

TEST_F(Fields, EndMarkerFollowsTheShownText) {
  InputField& f = MakeField();
  EXPECT_EQ(f.TextComponent->GetText(), kMarker) << "an empty field shows only the marker";
  EXPECT_TRUE(f.Placeholder->Enabled());
  f.SetText("Sala_1");
  EXPECT_EQ(f.GetText(), "Sala_1");
  EXPECT_EQ(f.TextComponent->GetText(), "Sala_1" + kMarker);
  EXPECT_EQ(f.DisplayText(), "Sala_1" + kMarker);
  EXPECT_FALSE(f.Placeholder->Enabled());
  // What a menu counts: 6 visible characters plus the marker.
  EXPECT_EQ(utf8::Utf16Length(f.TextComponent->GetText()), 7u);
  EXPECT_EQ(utf8::StripEndMarker(f.TextComponent->GetText()), "Sala_1");
  // A marker typed or pasted by the player is kept as text like any other character, and the
  // field's own marker still ends the shown text.
  f.SetText("a" + kMarker);
  EXPECT_EQ(f.TextComponent->GetText(), "a" + kMarker + kMarker);
}

TEST_F(Fields, ContentTypesFilterWhatIsTyped) {
  struct Case {
    ContentType type;
    std::string in, out;
  } cases[] = {
      {ContentType::Standard, "Olá\tmundo\n", "Olámundo"},
      {ContentType::IntegerNumber, "-12a3", "-123"},
      {ContentType::IntegerNumber, "1-2", "12"},
      {ContentType::DecimalNumber, "-1,5.2", "-1,52"},
      {ContentType::Alphanumeric, "Sala_1 \xC3\xA7", "Sala1"},
      {ContentType::Name, "jo\xC3\xA3o  silva", "Jo\xC3\xA3o Silva"},
      {ContentType::Name, "\xC3\xA9lio d'avila", "\xC3\x89lio D'avila"},
  };
  for (const Case& c : cases) {
    InputField& f = MakeField();
    f.SetContentType(c.type);
    f.SetText(c.in);
    EXPECT_EQ(f.GetText(), c.out) << c.in;
  }
}

TEST_F(Fields, SubmitThenEndEditAndEscapeRestores) {
  InputField& f = MakeField();
  f.SetTextWithoutNotify("abc");
  f.ActivateInputField();
  EXPECT_TRUE(f.IsFocused());
  EXPECT_EQ(world_.FocusedInputField(), &f);
  f.Insert("d");
  f.Submit();
  EXPECT_EQ(log, (std::vector<std::string>{"changed:abcd", "submit:abcd", "end:abcd"}));
  EXPECT_FALSE(f.IsFocused());
  EXPECT_EQ(world_.Selected(), nullptr);

  log.clear();
  f.ActivateInputField();
  f.Backspace();
  f.Cancel();  // Escape: back to the text from when editing began
  EXPECT_EQ(log, (std::vector<std::string>{"changed:abc", "changed:abcd", "end:abcd"}));
  EXPECT_EQ(f.GetText(), "abcd");

  // Submitting or cancelling a field that is not being edited does nothing.
  log.clear();
  f.Submit();
  f.Cancel();
  EXPECT_TRUE(log.empty());
}

TEST_F(Fields, PressingElsewhereEndsEditingAndListenersMayRewriteTheText) {
  InputField& f = MakeField();
  // A name field that puts the stored default back when emptied.
  f.OnEndEdit.Add([&f](const std::string& s) {
    if (s.empty()) f.SetText("Convidado");
  });
  Click({500, 250});
  EXPECT_TRUE(f.IsFocused());
  f.Insert("x");
  f.Backspace();
  Click({50, 50});  // empty screen: the selection is cleared
  EXPECT_FALSE(f.IsFocused());
  EXPECT_EQ(f.GetText(), "Convidado");
  EXPECT_EQ(log, (std::vector<std::string>{"changed:x", "changed:", "end:", "changed:Convidado"}));
  EXPECT_EQ(f.TextComponent->GetText(), "Convidado" + kMarker);
  // A non-interactable field cannot be focused.
  f.SetInteractable(false);
  Click({500, 250});
  EXPECT_FALSE(f.IsFocused());
}

TEST_F(Fields, TypingThroughTheInputModel) {
  InstallUi(rt_);
  InputField& f = MakeField(5);
  Input& in = Input::Of(rt_);
  in.TouchBegin(0, {500, 250});
  in.TouchEnd(0, {500, 250});
  rt_.Step(0.02f);
  ASSERT_TRUE(f.IsFocused());
  EXPECT_TRUE(world_.WantsTextInput());
  in.TypeText("p\xC3\xA3o");
  in.PressKey(Key::Backspace);
  in.ReleaseKey(Key::Backspace);
  rt_.Step(0.02f);
  EXPECT_EQ(f.GetText(), "p\xC3\xA3");
  in.TypeText(kEmoji);  // 3 + 4 > 5: refused
  in.TypeText("!");
  in.PressKey(Key::Backspace);
  in.PressKey(Key::Backspace, true);  // auto-repeat deletes again
  rt_.Step(0.02f);
  EXPECT_EQ(f.GetText(), "p");
  in.ReleaseKey(Key::Backspace);
  in.PressKey(Key::Return);
  rt_.Step(0.02f);
  EXPECT_FALSE(f.IsFocused());
  EXPECT_EQ(log.back(), "end:p");
  EXPECT_EQ(log[log.size() - 2], "submit:p");
}
