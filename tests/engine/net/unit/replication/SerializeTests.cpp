// Record layouts, packed integers and fixed-capacity texts.
#include <gtest/gtest.h>

#include "engine/net/FixedString.h"
#include "engine/net/Serialize.h"

namespace eng {
namespace {

struct TransformSync {
  Vec3 position;
  float rotation = 0;
  template <typename S>
  void Serialize(S& s) {
    s(position);
    s(rotation);
  }
  bool operator==(const TransformSync&) const = default;
};

// Has to stay without an operator==, because ValueComparisonDecidesChanges uses it to reach the
// path where NetEquals compares serialized bytes.
struct SeatValues {
  bool IsOccupied = false;
  std::uint64_t EntityOccupied = 0;
  template <typename S>
  void Serialize(S& s) {
    s(IsOccupied);
    s(EntityOccupied);
  }
};

struct Tagged {
  std::uint16_t id = 0;
  std::int32_t delta = 0;
  std::vector<std::uint8_t> bytes;
  template <typename S>
  void Serialize(S& s) {
    s.Packed(id);
    s.Packed(delta);
    s.Array(bytes, 4);
    // The check runs only while reading, so a writer may emit 0xFFFF and the decoder refuses it.
    // Fail is what turns a record that parsed well into a false result from Decode.
    if (S::IsReading && id == 0xFFFF) s.Fail();
  }
  bool operator==(const Tagged&) const = default;
};

template <typename T>
std::vector<std::uint8_t> Bytes(const T& v) {
  ByteWriter w;
  NetWrite(w, v);
  return w.Take();
}

// Succeeds only if the value reads cleanly and Finish finds no input left over, so {1, 0, 0, 9}
// fails even though its first three bytes are a valid Tagged.
template <typename T>
bool Decode(const std::vector<std::uint8_t>& bytes, T& out) {
  ByteReader r(bytes);
  return NetRead(r, out) && r.Finish();
}

TEST(ReplicationSerialize, RecordsKeepTheirFixedLittleEndianLayout) {
  auto t = Bytes(TransformSync{{1, 2, 3}, 90});
  ASSERT_EQ(t.size(), 16u);
  // Three 4-byte floats come first, so rotation starts at offset 12. 90.0f is 0x42B40000, which is
  // 00 00 B4 42 with the low byte first.
  EXPECT_EQ((std::vector<std::uint8_t>(t.begin() + 12, t.end())), (std::vector<std::uint8_t>{0, 0, 0xB4, 0x42}));
  TransformSync back;
  ASSERT_TRUE(Decode(t, back));
  EXPECT_EQ(back, (TransformSync{{1, 2, 3}, 90}));

  auto s = Bytes(SeatValues{true, 0x0102030405060708ull});
  EXPECT_EQ(s, (std::vector<std::uint8_t>{1, 8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(Bytes(Quat(0, 0, 0, 1)).size(), 16u);
  EXPECT_EQ(Bytes(Rgba(1, 0, 0, 1)).size(), 16u);
  // The length counts bytes, not characters: á takes two bytes in UTF-8, so three letters give 4.
  EXPECT_EQ(Bytes(std::string("olá")), (std::vector<std::uint8_t>{4, 0, 0, 0, 'o', 'l', 0xC3, 0xA1}));
}

TEST(ReplicationSerialize, PackedIntegersArraysAndRecordChecks) {
  // Seven bits per byte, low group first: 300 & 0x7F is 0x2C, plus the continuation bit 0x80 gives
  // 0xAC, and 300 >> 7 is 2.
  EXPECT_EQ(Bytes(Packed<std::uint64_t>(300)), (std::vector<std::uint8_t>{0xAC, 0x02}));
  EXPECT_EQ(Bytes(Packed<std::int32_t>(-1)), (std::vector<std::uint8_t>{1}));
  Tagged v{300, -5, {1, 2}};
  Tagged back;
  ASSERT_TRUE(Decode(Bytes(v), back));
  EXPECT_EQ(back, v);
  // A packed value too big for its field, an array over its cap, a record's own check, truncation.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  // Each input is meant to break one rule. 80 80 04 decodes to 4 << 14 = 65536, one more than a
  // uint16 holds, while FF FF 03 decodes to 65535, which fits the field and is stopped only by
  // Tagged's own check.
  const std::vector<Case> bad = {
      {"id over 16 bits", {0x80, 0x80, 0x04, 0, 0}},
      {"array over cap", {1, 0, 5, 1, 2, 3, 4, 5}},
      {"array count past the end", {1, 0, 3, 1}},
      {"record rejects", {0xFF, 0xFF, 0x03, 0, 0}},
      {"truncated", {0xAC}},
      {"trailing bytes", {1, 0, 0, 9}},
  };
  for (const Case& c : bad) {
    Tagged t;
    EXPECT_FALSE(Decode(c.bytes, t)) << c.what;
  }
  bool b;
  EXPECT_FALSE(Decode(std::vector<std::uint8_t>{2}, b)) << "a bool is 0 or 1";
}

TEST(ReplicationSerialize, FixedStringCutsOnCodePointsAndRejectsBadUtf8) {
  // The 27 letters and the two-byte ç fill all 29 bytes, so the ã and the o after it are dropped.
  FixedString32 name(std::string(27, 'x') + "ção");  // 27 + 2 + 2 + 1 bytes
  EXPECT_EQ(name.View(), std::string(27, 'x') + "ç");
  EXPECT_EQ(FixedString32::Capacity, 29u);
  EXPECT_EQ(FixedString128::Capacity, 125u);
  EXPECT_EQ(FixedString512::Capacity, 509u);
  // The literal is split because \xFFb would be read as one hex escape, b being a hex digit.
  FixedString32 cleaned(std::string("a\xFF" "b"));
  EXPECT_EQ(cleaned.View(), "a?b");
  EXPECT_EQ(FixedString512(std::string(600, 'z')).Size(), 509u);

  FixedString32 back;
  ASSERT_TRUE(Decode(Bytes(FixedString32("São Paulo")), back));
  EXPECT_EQ(back.View(), "São Paulo");
  const std::vector<std::vector<std::uint8_t>> bad = {
      {2, 0xC3, 0x28},            // broken sequence
      {2, 0xC0, 0x80},            // overlong NUL
      {3, 0xED, 0xA0, 0x80},      // surrogate
      {30, 'a'},                  // longer than the capacity (and the input)
  };
  for (auto& b : bad) EXPECT_FALSE(Decode(b, back));
  // One length byte and 30 letters: the input is complete, so only the capacity can cause the
  // refusal.
  std::vector<std::uint8_t> tooLong(31, 'a');
  tooLong[0] = 30;
  EXPECT_FALSE(Decode(tooLong, back)) << "30 bytes do not fit 29";
}

TEST(ReplicationSerialize, ValueComparisonDecidesChanges) {
  EXPECT_TRUE(NetEquals(1.0f, 1.0f));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // NaN == NaN is false, so a plain comparison would report a change on every check.
  EXPECT_TRUE(NetEquals(nan, nan)) << "a NaN written twice is not a change";
  EXPECT_FALSE(NetEquals(SeatValues{true, 1}, SeatValues{true, 2})) << "no operator==: bytes compared";
  EXPECT_TRUE(NetEquals(SeatValues{true, 1}, SeatValues{true, 1}));
}

}  // namespace
}  // namespace eng
