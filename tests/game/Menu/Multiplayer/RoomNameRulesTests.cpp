// What the online-play screen accepts as a room name and sends as a join code.
#include <gtest/gtest.h>

#include <string>

#include "game/Menu/Multiplayer/RoomNameRules.h"

using namespace game;

namespace {
const std::string kMarker = "\xE2\x80\x8B";
}

TEST(RoomNameRules, LengthCountsTheEndMarkerAndCharactersMustLieBetweenZeroAndLowerZ) {
  struct Case {
    std::string shown;
    bool valid;
  };
  const Case cases[] = {
      {"a" + kMarker, true},                      // one visible character
      {kMarker, false},                           // empty field
      {"Sala_1" + kMarker, true},                 // '_' is 95
      {"abcdefghijk" + kMarker, true},            // eleven visible: 12 with the marker
      {"abcdefghijkl" + kMarker, false},          // twelve visible
      {"Sala 1" + kMarker, false},                // a space is 32
      {"Sala!" + kMarker, false},                 // 33
      {"0z" + kMarker, true},                     // both ends of the range
      {"/a" + kMarker, false},                    // 47, just below '0'
      {"a{" + kMarker, false},                    // 123, just above 'z'
      {"[]^`" + kMarker, true},                   // the punctuation between 'Z' and 'a'
      {"Sal\xC3\xA3o" + kMarker, false},          // 'ã' is outside the range
      {"\xC4\xB0" "a" + kMarker, false},          // U+0130: its low byte would read as '0'
      {"a\xC4\x8B" "b c" + kMarker, false},       // U+010B: its low byte is the marker's 11
      {"Sala", false},                            // not a field's text: no end marker
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidRoomName(c.shown), c.valid) << c.shown;
}

TEST(RoomNameRules, AJoinCodeIsSentWithoutItsMarkerInLowerCase) {
  EXPECT_EQ(JoinCodeFromField("ABC12x" + kMarker), "abc12x");
  EXPECT_EQ(JoinCodeFromField("abc"), "abc");
  EXPECT_EQ(JoinCodeFromField(kMarker), "");
}
