/*
 * Checks how a ContentReader turns parsed JSON into typed values and how its errors name the file,
 * the field and the problem. Each reader is built from a literal by ReaderOf, which labels it
 * content/test.json, and ErrorOf turns a thrown ContentError into text that can be compared.
 * Readers of array elements keep their place in the document, so an error deep inside still gives
 * the full pointer.
 */
#include "engine/content/ContentReader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/MathJson.h"

namespace eng {
namespace {

enum class VehicleKind { Car, Motorcycle };

ContentReader ReaderOf(const std::string& text) {
  return ContentReader(std::make_shared<const nlohmann::json>(nlohmann::json::parse(text)), "content/test.json");
}

// Returns "" if nothing is thrown. Another kind of exception is not caught and fails the test.
template <typename Fn>
std::string ErrorOf(Fn fn) {
  try {
    fn();
  } catch (const ContentError& e) {
    return e.what();
  }
  return "";
}

TEST(ContentReader, RangesDescribeThemselves) {
  EXPECT_EQ(NumberRange::Positive().Describe(), "> 0");
  EXPECT_EQ(NumberRange::NonNegative().Describe(), ">= 0");
  EXPECT_EQ(NumberRange::AtMost(5).Describe(), "<= 5");
  EXPECT_EQ(NumberRange::Fraction().Describe(), "in [0, 1]");
  // The two flags exclude the ends, hence the round brackets.
  EXPECT_EQ((NumberRange{0, 0.5, true, true}).Describe(), "in (0, 0.5)");
  EXPECT_TRUE(NumberRange::Any().IsAny());
  EXPECT_FALSE(NumberRange::Positive().Contains(0));
  EXPECT_TRUE(NumberRange::Fraction().Contains(1));
}

TEST(ContentReader, OptionalFieldsKeepTheirDefaultsAndEnumsReadByName) {
  const ContentReader r = ReaderOf(R"({"kind": "Motorcycle", "mass": 180})");
  float mass = 1000, drag = 0.3f;
  EXPECT_TRUE(r.Optional("mass", mass, NumberRange::Positive()));
  // An absent optional field returns false and leaves the variable alone, so drag keeps 0.3.
  EXPECT_FALSE(r.Optional("drag", drag));
  EXPECT_FLOAT_EQ(mass, 180);
  EXPECT_FLOAT_EQ(drag, 0.3f);
  VehicleKind kind = VehicleKind::Car;
  r.ReadEnum("kind", kind, {{"Car", VehicleKind::Car}, {"Motorcycle", VehicleKind::Motorcycle}});
  EXPECT_EQ(kind, VehicleKind::Motorcycle);
  EXPECT_TRUE(r.Has("kind"));
  EXPECT_FALSE(r.Has("drag"));
  // Passes because both fields have been asked for by now; called before the reads, it would
  // refuse them.
  EXPECT_NO_THROW(r.RejectUnknownFields());

  const ContentReader bad = ReaderOf(R"({"kind": "Boat"})");
  EXPECT_EQ(ErrorOf([&] {
              bad.ReadEnum("kind", kind, {{"Car", VehicleKind::Car}, {"Motorcycle", VehicleKind::Motorcycle}});
            }),
            R"(content/test.json: /kind: expected one of "Car", "Motorcycle" (got "Boat"))");
}

TEST(ContentReader, MathTypesReadThroughTheirJsonFormsWithErrorsAtTheField) {
  const ContentReader r = ReaderOf(R"({"centerOfMass": {"x": 0, "y": -0.4, "z": 0.1},
                                       "paint": {"r": 1, "g": 0, "b": "x"}})");
  Vec3 com;
  r.ReadJson("centerOfMass", com);
  EXPECT_EQ(com, Vec3(0, -0.4f, 0.1f));
  Rgba paint;
  // The fault is in b, but the value is converted as a whole, so the pointer stops at /paint. Just
  // the start is compared, as the rest is the conversion's own text.
  const std::string message = ErrorOf([&] { r.ReadJson("paint", paint); });
  EXPECT_EQ(message.rfind("content/test.json: /paint: ", 0), 0u) << message;
  EXPECT_EQ(ErrorOf([&] { r.ReadJson("missing", com); }), "content/test.json: /missing: missing required field");
  EXPECT_NO_THROW(r.ReadJson("missing", com, /*required=*/false));
}

TEST(ContentReader, ElementsOfArraysOfObjectsCarryTheirIndex) {
  const ContentReader r = ReaderOf(R"({"gears": [{"ratio": 3.2}, {"ratio": 1.9}, {"ratio": "x"}]})");
  // 1 and 8 bound the number of elements. The bad ratio in the last one does no harm yet, since an
  // element's fields are checked when they are read.
  const auto gears = r.Array("gears", 1, 8);
  ASSERT_EQ(gears.size(), 3u);
  EXPECT_EQ(gears[1].Pointer(), "/gears/1");
  float ratio = 0;
  gears[1].Read("ratio", ratio, NumberRange::Positive());
  EXPECT_FLOAT_EQ(ratio, 1.9f);
  EXPECT_EQ(ErrorOf([&] { gears[2].Read("ratio", ratio, NumberRange::Positive()); }),
            "content/test.json: /gears/2/ratio: expected a number > 0 (got a text)");
}

}  // namespace
}  // namespace eng
