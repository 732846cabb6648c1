/*
 * Checks the byte format by writing values, reading them back and, where the layout matters,
 * comparing raw bytes. The stream carries no field names or types, so reads must follow the order
 * of the writes. A failed read gives zero, false or an empty result and leaves the reader failed.
 * The batch tests build on the same length-prefixed byte strings, packing many messages into
 * limited buffers and splitting them again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/net/wire/Batch.h"
#include "engine/net/wire/ByteReader.h"
#include "engine/net/wire/ByteWriter.h"

namespace eng {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One value of every kind, written and read back in the same order.
void WriteSample(ByteWriter& w) {
  // ReadSample must mirror any change made here. This single byte also has to stay first, because
  // the endianness test looks for the u16 at offsets 1 and 2.
  w.WriteU8(0xAB);
  w.WriteU16(0xBEEF);
  w.WriteU32(0xDEADBEEF);
  w.WriteU64(0x0123456789ABCDEFull);
  w.WriteI8(-5);
  w.WriteI16(-30000);
  w.WriteI32(-2000000000);
  w.WriteI64(std::numeric_limits<std::int64_t>::min());
  // Both floating-point samples are exact in binary, so the reading side can compare them with ==.
  w.WriteF32(-1.5f);
  w.WriteF64(3.25);
  w.WriteBool(true);
  w.WriteBool(false);
  // 300 takes two packed bytes, so the truncation test also cuts in the middle of a packed
  // integer.
  w.WritePackedU64(300);
  w.WritePackedI64(-64);
  w.WritePackedU32(std::numeric_limits<std::uint32_t>::max());
  w.WritePackedI32(std::numeric_limits<std::int32_t>::min());
  w.WriteString("olá");
  w.WriteByteString(Bytes{1, 2, 3});
}

// Reads the sample back; true when every value matched and the input was used up.
bool ReadSample(ByteReader& r) {
  bool same = r.ReadU8() == 0xAB;
  // The &= runs the read even after a mismatch, so on cut input the later reads are still made on
  // a failed reader.
  same &= r.ReadU16() == 0xBEEF;
  same &= r.ReadU32() == 0xDEADBEEF;
  same &= r.ReadU64() == 0x0123456789ABCDEFull;
  same &= r.ReadI8() == -5;
  same &= r.ReadI16() == -30000;
  same &= r.ReadI32() == -2000000000;
  same &= r.ReadI64() == std::numeric_limits<std::int64_t>::min();
  same &= r.ReadF32() == -1.5f;
  same &= r.ReadF64() == 3.25;
  same &= r.ReadBool();
  same &= !r.ReadBool();
  same &= r.ReadPackedU64() == 300;
  same &= r.ReadPackedI64() == -64;
  same &= r.ReadPackedU32() == std::numeric_limits<std::uint32_t>::max();
  same &= r.ReadPackedI32() == std::numeric_limits<std::int32_t>::min();
  std::string text;
  same &= r.ReadString(text, 16) && text == "olá";
  Bytes bytes;
  same &= r.ReadByteString(bytes, 16) && bytes == Bytes{1, 2, 3};
  // Finish also fails when bytes are left over, so matching values alone are not enough.
  return same && r.Finish();
}

TEST(Wire, EveryKindRoundTripsLittleEndian) {
  ByteWriter w;
  WriteSample(w);
  ByteReader r(w.Data());
  EXPECT_TRUE(ReadSample(r));
  // Fixed-size fields are little-endian: the u16 0xBEEF follows the first byte as EF BE.
  EXPECT_EQ(w.Buffer()[1], 0xEF);
  EXPECT_EQ(w.Buffer()[2], 0xBE);
}

TEST(Wire, EveryTruncationFailsAndNeverReadsOutOfRange) {
  ByteWriter w;
  WriteSample(w);
  const Bytes full = w.Take();
  for (std::size_t cut = 0; cut < full.size(); ++cut) {
    // A copy of exactly `cut` bytes, so ASan sees any read past it.
    Bytes prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
    ByteReader r(prefix);
    EXPECT_FALSE(ReadSample(r)) << "cut at " << cut;
    // A wrong value would already make ReadSample false; this checks that the reader itself
    // noticed the missing bytes.
    EXPECT_FALSE(r.Ok()) << "cut at " << cut;
    EXPECT_EQ(r.ReadU32(), 0u);
  }
}

struct PackedCase {
  std::uint64_t value;
  Bytes encoding;
};

TEST(Wire, PackedUnsignedEdgeValues) {
  // Each byte holds seven bits, lowest group first, and its top bit says that more follow. 300 is
  // 2 * 128 + 44, so it becomes 44 | 0x80 = 0xAC and then 0x02. Nine bytes cover 63 bits, which
  // leaves only bit 63 for the tenth.
  const std::vector<PackedCase> cases = {
      {0, {0x00}},
      {1, {0x01}},
      {127, {0x7F}},
      {128, {0x80, 0x01}},
      {300, {0xAC, 0x02}},
      {16383, {0xFF, 0x7F}},
      {16384, {0x80, 0x80, 0x01}},
      {0xFFFFFFFFull, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
      {1ull << 63, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}},
      {~0ull, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
  };
  for (const auto& c : cases) {
    ByteWriter w;
    w.WritePackedU64(c.value);
    EXPECT_EQ(w.Buffer(), c.encoding) << c.value;
    EXPECT_EQ(PackedSize(c.value), c.encoding.size()) << c.value;
    ByteReader r(c.encoding);
    EXPECT_EQ(r.ReadPackedU64(), c.value);
    EXPECT_TRUE(r.Finish()) << c.value;
  }
}

TEST(Wire, PackedSignedUsesZigZag) {
  // Zero and positive n map to 2n, negative n to -2n - 1, so small magnitudes stay short either
  // way: -64 becomes 127 and still fits one byte.
  const std::vector<std::pair<std::int64_t, std::uint64_t>> cases = {
      {0, 0}, {-1, 1}, {1, 2}, {-2, 3}, {63, 126}, {-64, 127},
      {std::numeric_limits<std::int64_t>::max(), ~0ull - 1},
      {std::numeric_limits<std::int64_t>::min(), ~0ull},
  };
  for (auto [value, zigzag] : cases) {
    EXPECT_EQ(ZigZagEncode(value), zigzag) << value;
    ByteWriter w;
    w.WritePackedI64(value);
    ByteReader r(w.Data());
    EXPECT_EQ(r.ReadPackedI64(), value);
    EXPECT_TRUE(r.Finish()) << value;
  }
}

TEST(Wire, MalformedPackedIntegersAreRejected) {
  // In the tenth byte only the value 1 is valid, as 0x02 would be bit 64. The overlong rows pad a
  // value with empty groups; refusing them leaves one encoding per value.
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"truncated", {0x80}},
      {"eleven bytes", Bytes(10, 0xFF)},
      {"beyond 64 bits", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}},
      {"overlong zero", {0x80, 0x00}},
      {"overlong one", {0x81, 0x80, 0x00}},
  };
  for (const auto& [name, bytes] : cases) {
    ByteReader r(bytes);
    EXPECT_EQ(r.ReadPackedU64(), 0u) << name;
    EXPECT_FALSE(r.Ok()) << name;
  }
  ByteWriter w;
  // Both values are valid as 64-bit integers but too large for the 32-bit reads below, which must
  // fail instead of cutting off the high bits.
  w.WritePackedU64(1ull << 32);
  w.WritePackedI64(std::int64_t{1} << 40);
  ByteReader narrow(w.Data());
  EXPECT_EQ(narrow.ReadPackedU32(), 0u);
  EXPECT_FALSE(narrow.Ok());
  // The first reader has already failed, so a second one starts at the signed value, skipping the
  // 5 bytes that 2^32 takes.
  ByteReader narrowSigned(w.Data().subspan(PackedSize(1ull << 32)));
  EXPECT_EQ(narrowSigned.ReadPackedI32(), 0);
  EXPECT_FALSE(narrowSigned.Ok());
}

TEST(Wire, BoolOtherThanZeroOrOneIsMalformed) {
  Bytes bytes{2, 1};
  ByteReader r(bytes);
  EXPECT_FALSE(r.ReadBool());
  EXPECT_FALSE(r.Ok());
  EXPECT_FALSE(r.ReadBool()) << "failure is sticky even though a valid byte follows";
}

TEST(Wire, ByteStringLengthIsCappedBeforeAnything) {
  // A forged length of 2^60 with no data behind it: rejected, nothing reserved.
  ByteWriter huge;
  huge.WritePackedU64(1ull << 60);
  // Starts non-empty, so that finding it empty shows the failed read cleared it.
  std::vector<std::uint8_t> out{9};
  ByteReader r1(huge.Data());
  EXPECT_FALSE(r1.ReadByteString(out, 1 << 20));
  EXPECT_TRUE(out.empty());

  // Over the cap although the bytes are there.
  ByteWriter w;
  w.WriteString("abcdef");
  std::string text = "x";
  ByteReader r2(w.Data());
  EXPECT_FALSE(r2.ReadString(text, 5));
  EXPECT_TRUE(text.empty());
  ByteReader r3(w.Data());
  // The cap is inclusive: six bytes pass with 6 and fail with 5.
  EXPECT_TRUE(r3.ReadString(text, 6));
  EXPECT_EQ(text, "abcdef");
}

TEST(Wire, FinishRejectsTrailingBytes) {
  Bytes bytes{1, 2};
  ByteReader r(bytes);
  r.ReadU8();
  EXPECT_FALSE(r.Finish());
}

TEST(Batch, PacksGreedilyAndSplitsBack) {
  std::vector<Bytes> messages;
  // Sizes run from 0 to 273 in steps of 7, which covers one-byte and two-byte length prefixes. The
  // fill byte is the index, so swapped messages show.
  for (int i = 0; i < 40; ++i) messages.push_back(Bytes(static_cast<std::size_t>(i * 7), static_cast<std::uint8_t>(i)));
  messages.push_back(Bytes(5000, 0xEE));  // bigger than any batch
  messages.push_back(Bytes{});            // an empty message is a message
  const std::size_t capacity = 300;
  auto batches = PackBatches(messages, capacity);

  std::vector<Bytes> back;
  for (const auto& batch : batches) {
    std::vector<std::span<const std::uint8_t>> parts;
    ASSERT_TRUE(SplitBatch(batch, parts, 1 << 20));
    EXPECT_TRUE(batch.size() <= capacity || parts.size() == 1) << "only a lone big message overflows";
    for (auto p : parts) back.emplace_back(p.begin(), p.end());
  }
  EXPECT_EQ(back, messages);
  // Greedy fill: no two neighbouring batches could have been one.
  for (std::size_t i = 0; i + 1 < batches.size(); ++i) {
    // A batch is only byte strings placed end to end, so two joined batches would take exactly the
    // sum of their sizes.
    EXPECT_GT(batches[i].size() + batches[i + 1].size(), capacity) << i;
  }
}

TEST(Batch, MalformedBatchesAreRejectedWhole) {
  // There is no message count in front, so any byte appended to a batch starts another message.
  auto batchOf = [](std::vector<Bytes> messages) {
    ByteWriter w;
    for (const auto& m : messages) w.WriteByteString(m);
    return w.Take();
  };
  Bytes good = batchOf({{1, 2}, {3}});
  Bytes lengthPastEnd = good;
  lengthPastEnd.push_back(5);  // a third message of 5 bytes with none behind it
  Bytes truncatedLength = good;
  truncatedLength.push_back(0x80);
  // 0x81 0x00 is length 1 padded to two bytes; the one payload byte is there, so only the padding
  // is wrong.
  Bytes overlongLength = {0x81, 0x00, 7};
  Bytes tooBig = batchOf({{1}, Bytes(65, 0)});
  Bytes tooMany = batchOf(std::vector<Bytes>(11, Bytes{1}));

  const std::vector<std::pair<const char*, Bytes>> bad = {
      {"length past the end", lengthPastEnd}, {"truncated length", truncatedLength},
      {"overlong length", overlongLength},    {"message over the cap", tooBig},
      {"too many messages", tooMany},
  };
  for (const auto& [name, batch] : bad) {
    // Starts with three entries to show that a failed split empties the list, even when earlier
    // messages in the batch were good.
    std::vector<std::span<const std::uint8_t>> parts(3);
    EXPECT_FALSE(SplitBatch(batch, parts, 64, 10)) << name;
    EXPECT_TRUE(parts.empty()) << name;
  }
  std::vector<std::span<const std::uint8_t>> parts;
  EXPECT_TRUE(SplitBatch(good, parts, 64, 10));
  EXPECT_EQ(parts.size(), 2u);
  // No bytes means no messages, which is valid; an empty message would still take its length byte.
  EXPECT_TRUE(SplitBatch({}, parts, 64, 10));
  EXPECT_TRUE(parts.empty());
}

}  // namespace
}  // namespace eng
