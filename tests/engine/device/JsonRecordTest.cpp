/*
 * Checks that records declared with ENG_JSON_RECORD turn into JSON text and back without loss, and
 * that bad text is refused. Two sample structs cover numbers, text, an enum, a color, a vector,
 * lists, nested records and an optional. ToJsonText writes a record; TryParseRecord reads one,
 * returns false on failure and can report which member was at fault. The tests rely on the
 * structs' defaulted equality to compare whole records at once.
 */
#include "engine/device/JsonRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace eng::test_records {

enum class PaintKind { Solid = 0, Metallic = 1, Matte = 2 };

struct WheelSetting {
  int wheel = 0;
  // The default is 1, not 0, so a wheel read without a size is distinguishable from one whose size
  // was zeroed.
  float size = 1;
  bool operator==(const WheelSetting&) const = default;
};
ENG_JSON_RECORD(WheelSetting, wheel, size)

struct VehicleSave {
  int vehicleId = 0;
  std::string personalId;
  float fuel = 1;
  double odometer = 0;
  bool locked = false;
  PaintKind paint = PaintKind::Solid;
  Rgba color{1, 1, 1, 1};
  Vec3 parkedAt{};
  std::vector<int> parts;
  std::vector<WheelSetting> wheels;
  std::optional<int> plate;
  // Eight bits wide, so the reader must accept 0 to 255; the malformed cases try 256 and -1, which
  // would wrap to 0 and 255 if merely cast.
  std::uint8_t tint = 0;
  // Compares member by member, so a record holding NaN is not equal even to its own copy. The NaN
  // test therefore checks its fields one at a time.
  bool operator==(const VehicleSave&) const = default;
};
ENG_JSON_RECORD(VehicleSave, vehicleId, personalId, fuel, odometer, locked, paint, color, parkedAt, parts, wheels,
                plate, tint)

}  // namespace eng::test_records

namespace eng {
namespace {

using test_records::PaintKind;
using test_records::VehicleSave;
using test_records::WheelSetting;

// Gives each member a value other than its default, so a member lost in writing or reading shows
// up as a difference. A new member of VehicleSave needs a line here too, or the round trip would
// pass without testing it.
VehicleSave Sample() {
  VehicleSave v;
  v.vehicleId = 7;
  v.personalId = "fusca-azul-\xC3\xA7";
  v.fuel = 0.35f;
  v.odometer = 12345.678;
  v.locked = true;
  v.paint = PaintKind::Metallic;
  v.color = Rgba{0.1f, 0.2f, 0.3f, 0.5f};
  v.parkedAt = Vec3{10.5f, 0, -3.25f};
  v.parts = {1, 0, 4};
  v.wheels = {{2, 1.1f}, {3, 0.9f}};
  v.plate = 1234;
  v.tint = 200;
  return v;
}

TEST(JsonRecord, RoundTripKeepsEveryFieldUnderItsOwnName) {
  const VehicleSave original = Sample();
  const std::string text = ToJsonText(original);
  const auto j = nlohmann::json::parse(text);
  EXPECT_EQ(j.at("vehicleId"), 7);
  EXPECT_EQ(j.at("personalId"), "fusca-azul-\xC3\xA7");
  // The enum is stored as its number, so Metallic appears as 1. Renumbering PaintKind would change
  // the meaning of texts already written.
  EXPECT_EQ(j.at("paint"), 1);
  for (const char* member : {"r", "g", "b", "a"}) EXPECT_TRUE(j.at("color").contains(member)) << member;
  EXPECT_FLOAT_EQ(j.at("color").at("a").get<float>(), 0.5f);
  EXPECT_EQ(j.at("wheels").at(1).at("wheel"), 3);

  VehicleSave read;
  std::string error;
  ASSERT_TRUE(TryParseRecord(text, read, &error)) << error;
  EXPECT_EQ(read, original);
}

TEST(JsonRecord, MissingMembersKeepDefaultsAndUnknownOnesAreIgnored) {
  // Starts from a filled record on purpose: members missing from the text must go back to the
  // struct's defaults, not keep what the record held before. Here locked ends as false although
  // Sample sets it to true.
  VehicleSave read = Sample();
  ASSERT_TRUE(TryParseRecord(R"({"vehicleId": 3, "fuel": 0.5, "futureField": [1, 2]})", read));
  VehicleSave expected;
  expected.vehicleId = 3;
  expected.fuel = 0.5f;
  EXPECT_EQ(read, expected);
}

TEST(JsonRecord, NaNAndInfinitiesSurvive) {
  VehicleSave v;
  v.fuel = std::numeric_limits<float>::quiet_NaN();
  v.odometer = std::numeric_limits<double>::infinity();
  v.wheels = {{1, -std::numeric_limits<float>::infinity()}};
  const std::string text = ToJsonText(v);
  // JSON has no NaN, so it is written as null and must read back as NaN, not as the default fuel
  // of 1.
  EXPECT_NE(text.find(R"("fuel":null)"), std::string::npos) << text;
  VehicleSave read;
  ASSERT_TRUE(TryParseRecord(text, read));
  EXPECT_TRUE(std::isnan(read.fuel));
  EXPECT_EQ(read.odometer, std::numeric_limits<double>::infinity());
  EXPECT_EQ(read.wheels.at(0).size, -std::numeric_limits<float>::infinity());
}

TEST(JsonRecord, MalformedTextsLeaveTheRecordUnchangedAndNameTheMember) {
  struct Case {
    const char* text;
    const char* error;  // a part of the message
  };
  const Case cases[] = {
      {"", "not valid JSON"},
      {"not json", "not valid JSON"},
      {R"({"vehicleId": 3)", "not valid JSON"},
      {"[1, 2]", "expected an object"},
      {"null", "expected an object"},
      {R"({"vehicleId": "7"})", "/vehicleId: expected an integer"},
      {R"({"vehicleId": 1.5})", "/vehicleId: expected an integer"},
      {R"({"vehicleId": 1e20})", "/vehicleId: integer out of range"},
      {R"({"vehicleId": 2147483648})", "/vehicleId: integer out of range"},
      {R"({"tint": 256})", "/tint: integer out of range"},
      {R"({"tint": -1})", "/tint: integer out of range"},
      {R"({"fuel": "full"})", "/fuel: expected a number"},
      {R"({"fuel": "infinity"})", "/fuel: expected a number"},
      {R"({"fuel": 1e300})", "/fuel: number out of range"},
      {R"({"locked": 1})", "/locked: expected true or false"},
      {R"({"personalId": 12})", "/personalId: expected a text"},
      {R"({"parts": {"0": 1}})", "/parts: expected an array"},
      {R"({"parts": [1, "x"]})", "/parts/1: expected an integer"},
      {R"({"wheels": [{"wheel": 1}, {"size": "big"}]})", "/wheels/1/size: expected a number"},
      {R"({"wheels": [3]})", "/wheels/0: expected an object"},
      {R"({"color": {"r": "red"}})", "/color"},
      {R"({"color": [1, 1, 1]})", "/color"},
      {R"({"parkedAt": {"x": 1, "y": 2}})", "/parkedAt"},
      {R"({"plate": "AB"})", "/plate: expected an integer"},
  };
  // Each case starts from a fresh Sample, and the final comparison shows that parsing is all or
  // nothing. In the wheels case the first element is valid and only the second fails, yet the
  // record keeps its old wheels. Paths count array elements from zero, so that failure is reported
  // at /wheels/1/size.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    VehicleSave record = Sample();
    std::string error;
    EXPECT_FALSE(TryParseRecord(c.text, record, &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(record, Sample());
  }
  VehicleSave record = Sample();
  EXPECT_FALSE(TryParseRecord("{", record));  // the error text is optional
}

TEST(JsonRecord, InvalidUtf8IsWrittenWithoutThrowing) {
  VehicleSave v;
  // The byte FF cannot occur in UTF-8. It is written as the replacement character U+FFFD, whose
  // three bytes are EF BF BD, so such a text comes back changed but the rest of the record can
  // still be saved.
  v.personalId = "bad\xFF";
  VehicleSave read;
  ASSERT_TRUE(TryParseRecord(ToJsonText(v), read));
  EXPECT_EQ(read.personalId, "bad\xEF\xBF\xBD");
}

}  // namespace
}  // namespace eng
