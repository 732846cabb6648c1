/*
 * Checks number formatting against expected text, in Brazilian and in US style. A table drives the
 * main test: each row holds a value, a format and the two results, and one loop runs them through
 * FormatNumber. Two shorter tests cover float and integer arguments, and TryFormatNumber, which
 * gives no value for an unknown format where FormatNumber falls back to a general form.
 */
#include "engine/device/Formats.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace eng {
namespace {

struct Row {
  double value;
  const char* format;
  const char* ptBR;
  const char* enUS;
};

TEST(Formats, TableOfValuesFormatsAndCultures) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Rounding follows the decimal digits a reader sees, not the exact binary value: 2.675 is stored
  // slightly below 2.675, yet "0.00" must give 2.68. The 1e21 row has more digits than a 64-bit
  // integer can hold, so a formatter that goes through one would fail here.
  const std::vector<Row> table = {
      // Currency: shops ("C0"), transfer notifications ("c").
      {1512, "c", "R$ 1.512,00", "$1,512.00"},
      {1512, "C", "R$ 1.512,00", "$1,512.00"},
      {1512, "C0", "R$ 1.512", "$1,512"},
      {-1512, "c", "-R$ 1.512,00", "-$1,512.00"},
      {-1512, "C0", "-R$ 1.512", "-$1,512"},
      {0, "c", "R$ 0,00", "$0.00"},
      {999, "C0", "R$ 999", "$999"},
      {1000, "C0", "R$ 1.000", "$1,000"},
      {1234567.891, "C", "R$ 1.234.567,89", "$1,234,567.89"},
      {150000, "C0", "R$ 150.000", "$150,000"},
      {0.5, "C0", "R$ 1", "$1"},          // half away from zero
      {2.5, "C0", "R$ 3", "$3"},
      {-2.5, "C0", "-R$ 3", "-$3"},
      {999.995, "c", "R$ 1.000,00", "$1,000.00"},  // carry into a new group
      {-0.001, "c", "R$ 0,00", "$0.00"},   // rounds to zero: no minus sign
      {12.3456, "C3", "R$ 12,346", "$12.346"},
      {1e21, "C0", "R$ 1.000.000.000.000.000.000.000", "$1,000,000,000,000,000,000,000"},
      // Plain numbers after a literal "R$ " (phone apps, gas station).
      {1512, "0.00", "1512,00", "1512.00"},
      {1512.5, "0.0", "1512,5", "1512.5"},
      {1512.5, "0", "1513", "1513"},
      {-1512.5, "0", "-1513", "-1513"},
      {2.675, "0.00", "2,68", "2.68"},
      {0.1 + 0.2, "0.00", "0,30", "0.30"},
      {0.05, "0.0", "0,1", "0.1"},
      {0.04, "0.0", "0,0", "0.0"},
      {-0.4, "0", "0", "0"},
      {0.0004, "0.00", "0,00", "0.00"},
      {7, "00.0", "07,0", "07.0"},
      {1234567.891, "N2", "1.234.567,89", "1,234,567.89"},
      {1234567, "N0", "1.234.567", "1,234,567"},
      {-1234.5, "N", "-1.234,50", "-1,234.50"},
      {12.345, "F1", "12,3", "12.3"},
      {1234.5, "F", "1234,50", "1234.50"},
      {1000, "#,##0.00", "1.000,00", "1,000.00"},
      {1.5, "0.##", "1,5", "1.5"},
      {2, "0.##", "2", "2"},
      // Infinity and NaN never fail, whatever the format.
      {inf, "c", "\u221E", "\u221E"},
      {-inf, "C0", "-\u221E", "-\u221E"},
      {nan, "0.00", "NaN", "NaN"},
      // Unknown formats fall back to the general form.
      {1512.5, "X", "1512,5", "1512.5"},
      {1512.5, "", "1512,5", "1512.5"},
      {1512.5, "C100", "1512,5", "1512.5"},
      {1512.5, "0.0%", "1512,5", "1512.5"},
  };
  for (const Row& row : table) {
    // Names the failing row by format and value, since the checks below share the same two lines
    // for the whole table.
    SCOPED_TRACE(std::string(row.format) + " " + std::to_string(row.value));
    // With no culture argument the result must be the Brazilian form, so this also pins the
    // default culture.
    EXPECT_EQ(FormatNumber(row.value, row.format), row.ptBR);
    EXPECT_EQ(FormatNumber(row.value, row.format, Culture::EnUS()), row.enUS);
  }
}

TEST(Formats, FloatsRoundTheirOwnShortestDigits) {
  // 1.005f is 1.00499999523... as a double; players read 1.005 and expect 1,01.
  EXPECT_EQ(FormatNumber(1.005f, "c"), "R$ 1,01");
  // Thousands grouping and float rounding together: the float nearest 1512.37 lies just below it
  // and must still end in 37.
  EXPECT_EQ(FormatNumber(1512.37f, "c"), "R$ 1.512,37");
  EXPECT_EQ(FormatNumber(0.1f, "0.00"), "0,10");
  EXPECT_EQ(FormatNumber(std::numeric_limits<float>::infinity(), "c"), "\u221E");
  EXPECT_EQ(FormatNumber(1512, "C0"), "R$ 1.512");  // integers too
  EXPECT_EQ(FormatNumber(-25, "c", Culture::EnUS()), "-$25.00");
}

TEST(Formats, UnknownFormatsAreReportedByTryFormat) {
  EXPECT_FALSE(TryFormatNumber(1.0, "X2"));
  EXPECT_FALSE(TryFormatNumber(1.0, "C2x"));
  EXPECT_FALSE(TryFormatNumber(1.0, "#,"));
  EXPECT_FALSE(TryFormatNumber(1.0, "0.#0"));
  // value_or turns a missing result into an empty text, so a refusal fails the comparison instead
  // of throwing.
  EXPECT_EQ(TryFormatNumber(1.0, "c").value_or(""), "R$ 1,00");
}

}  // namespace
}  // namespace eng
