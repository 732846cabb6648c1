// UTF-8 helpers: cuts on code-point boundaries, validation, lengths, end markers.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Utf8.h"

using namespace eng;

TEST(Utf8, TruncateNeverSplitsACodePoint) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // 4 bytes
  struct Case {
    std::string text;
    std::size_t limit;
    std::string want;
  } cases[] = {
      {"abcdef", 3, "abc"},
      {"abc", 3, "abc"},
      {"abc", 10, "abc"},
      {"", 0, ""},
      {"a\xC3\xA7", 2, "a"},          // "ç" is 2 bytes: does not fit in 1
      {"a\xC3\xA7", 3, "a\xC3\xA7"},
      {"\xC3\xA3o", 1, ""},           // "ã" cut away entirely
      {"\xC3\xA3o", 2, "\xC3\xA3"},
      {"ab" + emoji, 2, "ab"},
      {"ab" + emoji, 3, "ab"},
      {"ab" + emoji, 5, "ab"},
      {"ab" + emoji, 6, "ab" + emoji},
      {"\xE2\x82\xAC" "x", 2, ""},    // "€" is 3 bytes
  };
  for (const Case& c : cases) {
    const std::string got(utf8::TruncateBytes(c.text, c.limit));
    EXPECT_EQ(got, c.want) << c.text << " @" << c.limit;
    EXPECT_TRUE(utf8::IsValid(got));
  }
}

TEST(Utf8, ValidationAndSanitizing) {
  EXPECT_TRUE(utf8::IsValid("Voc\xC3\xAA recebeu um pix"));
  EXPECT_TRUE(utf8::IsValid("\xEF\xBF\xBD"));  // a genuine U+FFFD
  const char* bad[] = {"\xC3", "\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\xF0\x9F\x98"};
  for (const char* b : bad) {
    EXPECT_FALSE(utf8::IsValid(b)) << b;
    EXPECT_TRUE(utf8::IsValid(utf8::Sanitize(b))) << b;
  }
  EXPECT_EQ(utf8::Sanitize("a\xC3" "b"), "a\xEF\xBF\xBD" "b");
}

TEST(Utf8, LengthsAndBoundaries) {
  const std::string s = "a\xC3\xA7\xF0\x9F\x98\x80";  // a, ç, emoji
  EXPECT_EQ(utf8::CodePointCount(s), 3u);
  EXPECT_EQ(utf8::Utf16Length(s), 4u);  // the emoji is a surrogate pair
  EXPECT_EQ(utf8::Utf16Length(std::string("x") + std::string(utf8::kEndMarker)), 2u);
  const bool boundary[] = {true, true, false, true, false, false, false, true};
  for (std::size_t i = 0; i <= s.size(); ++i) EXPECT_EQ(utf8::IsBoundary(s, i), boundary[i]) << i;
  EXPECT_EQ(utf8::PreviousBoundary(s, 7), 3u);
  EXPECT_EQ(utf8::PreviousBoundary(s, 3), 1u);
  EXPECT_EQ(utf8::NextBoundary(s, 1), 3u);
  EXPECT_EQ(utf8::NextBoundary(s, 2), 3u);
  EXPECT_EQ(utf8::NextBoundary(s, 3), 7u);
}

TEST(Utf8, EndMarkers) {
  const std::string marked = "Sala" + std::string(utf8::kEndMarker);
  EXPECT_EQ(utf8::StripEndMarker(marked), "Sala");
  EXPECT_EQ(utf8::StripEndMarker("Sala"), "Sala");
  EXPECT_EQ(utf8::RemoveEndMarkers(std::string(utf8::kEndMarker) + "a" + marked), "aSala");
}
