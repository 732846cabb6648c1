/*
 * Turns floating-point numbers into text by a format string and a culture's separators and
 * currency patterns. Format sends NaN and infinities to fixed texts and an empty format to
 * General; otherwise it splits the value into decimal digits, turns the format into a Layout, and
 * lets Digits round, pad and group. The sign is added last, once it is known whether the rounded
 * number is zero. An unsupported format yields nullopt, which TryFormatNumber passes on and
 * FormatNumber replaces with the General text.
 */
#include "engine/device/Formats.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "engine/core/CompilerQuirks.h"

namespace eng {
namespace {

// A finite value as decimal digits: |value| = 0.d1d2d3... x 10^pointPos, i.e. the first
// `pointPos` digits are the integer part (pointPos may be <= 0 or past the digits).
struct Decimal {
  bool negative = false;
  std::string digits;  // no leading zeros except for the value 0 ("0")
  int pointPos = 0;
};

// GCC 12 sees an overlapping copy in the one-character string assignment below (a known
// false positive of that compiler).
ENG_GCC_FALSE_POSITIVE_BEGIN("-Wrestrict")
template <typename F>
Decimal ToDecimal(F value) {
  // Shortest text that reads back as the same value, in scientific form "d.dddde+XX".
  char buffer[64];
  // 1234.5 becomes "1.2345e+03", giving digits "12345" and pointPos 4. Keeping F as float matters:
  // 0.1f yields the single digit 1, where a widened double would show its binary error. The value
  // must be finite, as "inf" and "nan" have no exponent to parse.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  Decimal d;
  if (!text.empty() && text.front() == '-') {
    d.negative = true;
    text.remove_prefix(1);
  }
  const std::size_t e = text.find('e');
  for (char c : text.substr(0, e))
    if (c != '.') d.digits += c;
  // atoi needs a terminated string, which a string_view into the buffer is not.
  const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  d.pointPos = exponent + 1;
  if (d.digits.find_first_not_of('0') == std::string::npos) {
    d.digits = "0";
    d.pointPos = 1;
  }
  return d;
}
ENG_GCC_FALSE_POSITIVE_END

// Rounds half away from zero to `decimals` digits after the point.
void Round(Decimal& d, int decimals) {
  // Number of leading digits that survive. Rounding works on the shortest decimal text, not the
  // binary value: 1.005 to two decimals has digits "1005" and keep 3, so the final 5 rounds it up
  // to 1.01.
  const long keep = static_cast<long>(d.pointPos) + decimals;
  if (keep >= static_cast<long>(d.digits.size())) return;
  // The first digit lies more than one place beyond the last kept decimal, so the value rounds to
  // zero: 0.004 to one decimal has pointPos -2 and keep -1.
  if (keep < 0) {
    d.digits.clear();
    return;
  }
  const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
  d.digits.resize(static_cast<std::size_t>(keep));
  if (!up) return;
  // Carries leftwards through nines. 999.95 to one decimal leaves "9999", which turns into "0000".
  int i = static_cast<int>(d.digits.size()) - 1;
  for (; i >= 0; --i) {
    if (d.digits[i] == '9') {
      d.digits[i] = '0';
    } else {
      ++d.digits[i];
      break;
    }
  }
  // The carry ran off the front, so a new leading 1 moves the point: "0000" becomes "10000" with
  // pointPos 4, or 1000.0. This also covers keep 0, where no digits are left: 0.05 to one decimal
  // becomes 0.1.
  if (i < 0) {
    d.digits.insert(d.digits.begin(), '1');
    ++d.pointPos;
  }
}

// Positions outside the stored digits read as zero. For 0.005, pointPos is -2, so the decimals
// start at index -2 and read 0, 0, 5.
char DigitAt(const Decimal& d, long index) {
  if (index < 0 || index >= static_cast<long>(d.digits.size())) return '0';
  return d.digits[static_cast<std::size_t>(index)];
}

// What both the letter formats and the custom patterns are reduced to. Decimals between the
// minimum and the maximum appear only as far as trailing zeros don't reach.
struct Layout {
  int minIntegerDigits = 1;
  int minDecimals = 0;
  int maxDecimals = 0;
  bool grouping = false;
};

// The number without sign: integer part (grouped if asked) and decimals.
std::string Digits(Decimal d, const Layout& layout, const Culture& culture, bool* isZero) {
  // Must come first: a carry can change pointPos, which decides where the integer part ends.
  Round(d, layout.maxDecimals);
  std::string integer;
  for (long i = 0; i < d.pointPos; ++i) integer += DigitAt(d, i);
  const std::size_t firstNonZero = integer.find_first_not_of('0');
  // A zero integer part is emptied here and refilled by the minimum below, so "#.##" writes 0.5
  // without a leading zero.
  integer = firstNonZero == std::string::npos ? std::string() : integer.substr(firstNonZero);
  while (static_cast<int>(integer.size()) < layout.minIntegerDigits) integer.insert(integer.begin(), '0');

  std::string decimals;
  for (int i = 0; i < layout.maxDecimals; ++i) decimals += DigitAt(d, static_cast<long>(d.pointPos) + i);
  while (static_cast<int>(decimals.size()) > layout.minDecimals && decimals.back() == '0') decimals.pop_back();

  *isZero = integer.find_first_not_of('0') == std::string::npos &&
            decimals.find_first_not_of('0') == std::string::npos;

  std::string out;
  for (std::size_t i = 0; i < integer.size(); ++i) {
    // Separators go where a multiple of three digits remains: 1234567 gets them before indexes 1
    // and 4. Padding zeros are already in place and are grouped too.
    if (layout.grouping && i > 0 && (integer.size() - i) % 3 == 0) out += culture.groupSeparator;
    out += integer[i];
  }
  if (!decimals.empty()) out += culture.decimalSeparator + decimals;
  return out;
}

// Only the pattern is scanned, never the inserted text, so the '$' inside "R$" isn't replaced
// again. "-$ n" with "R$" and "1.512,00" gives "-R$ 1.512,00".
std::string Substitute(std::string_view pattern, std::string_view symbol, std::string_view number) {
  std::string out;
  for (char c : pattern) {
    if (c == '$') {
      out += symbol;
    } else if (c == 'n') {
      out += number;
    } else {
      out += c;
    }
  }
  return out;
}

// "C2" -> precision 2; "C" -> fallback; nullopt for anything else after the letter.
std::optional<int> Precision(std::string_view rest, int fallback) {
  if (rest.empty()) return fallback;
  // Two digits at most, which caps the precision at 99, the same limit ParseCustom sets.
  if (rest.size() > 2) return std::nullopt;
  int p = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
    p = p * 10 + (c - '0');
  }
  return p;
}

// Custom patterns of '0', '#', ',' and '.' ("0.00", "#,##0.0#").
std::optional<Layout> ParseCustom(std::string_view format) {
  // "#,##0.0#" gives one integer digit at least, grouping, and one to two decimals. A second '.'
  // ends up in the fraction and is refused there.
  Layout layout;
  const std::size_t dot = format.find('.');
  const std::string_view integer = format.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : format.substr(dot + 1);
  layout.minIntegerDigits = 0;
  bool sawZero = false;
  for (char c : integer) {
    if (c == '0') {
      ++layout.minIntegerDigits;
      sawZero = true;
    } else if (c == '#') {
      // Zeros must sit next to the point on both sides: "0#" is refused here, and ".#0" in the
      // fraction loop.
      if (sawZero) return std::nullopt;
    } else if (c == ',') {
      // The comma's position doesn't matter for the group size; it just turns on grouping by
      // three.
      layout.grouping = true;
    } else {
      return std::nullopt;
    }
  }
  // A trailing comma divides by 1000 in other formatters; not supported here.
  if (!integer.empty() && integer.back() == ',') return std::nullopt;
  bool sawHash = false;
  for (char c : fraction) {
    if (c == '0') {
      if (sawHash) return std::nullopt;
      ++layout.minDecimals;
    } else if (c == '#') {
      sawHash = true;
    } else {
      return std::nullopt;
    }
    ++layout.maxDecimals;
  }
  if (layout.maxDecimals > 99 || layout.minIntegerDigits > 99) return std::nullopt;
  if (integer.empty() && fraction.empty()) return std::nullopt;
  return layout;
}

// Shortest text that reads back as the same value, without grouping. Very large or small values
// come out in scientific form, such as "1E+30".
template <typename F>
std::string General(F value, const Culture& culture) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string out;
  for (const char* p = buffer; p != result.ptr; ++p) {
    if (*p == '.') {
      out += culture.decimalSeparator;
    } else if (*p == 'e') {
      out += 'E';
    } else {
      out += *p;
    }
  }
  return out;
}

template <typename F>
std::optional<std::string> Format(F value, std::string_view format, const Culture& culture) {
  // Handled before anything else, since ToDecimal can't split these into digits.
  if (std::isnan(value)) return culture.notANumber;
  if (std::isinf(value)) return value > 0 ? culture.positiveInfinity : culture.negativeInfinity;
  if (format.empty()) return General(value, culture);

  const Decimal decimal = ToDecimal(value);
  // Clearing this bit makes 'c' and 'C' equal. '0' and '#' turn into 0x10 and 0x03, so a custom
  // pattern is never taken for a letter format.
  const char kind = static_cast<char>(format.front() & ~0x20);  // upper case
  const std::string_view rest = format.substr(1);
  Layout layout;
  bool currency = false;
  if (kind == 'C' || kind == 'N' || kind == 'F') {
    const auto precision =
        Precision(rest, kind == 'C' ? culture.currencyDecimals : culture.numberDecimals);
    if (!precision) return std::nullopt;
    layout.minDecimals = layout.maxDecimals = *precision;
    layout.grouping = kind != 'F';
    currency = kind == 'C';
  } else {
    const auto custom = ParseCustom(format);
    if (!custom) return std::nullopt;
    layout = *custom;
  }
  bool isZero = false;
  const std::string number = Digits(decimal, layout, culture, &isZero);
  // Drops the sign of a number that rounds to zero: -0.004 with "F2" shows no minus.
  const bool negative = decimal.negative && !isZero;
  if (currency)
    return Substitute(negative ? culture.currencyNegativePattern : culture.currencyPositivePattern,
                      culture.currencySymbol, number);
  return negative ? "-" + number : number;
}

}  // namespace

// The cultures' one- and two-character texts trip the same GCC 12 false positive.
ENG_GCC_FALSE_POSITIVE_BEGIN("-Wrestrict")
const Culture& Culture::PtBR() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // and other static initialisers may use it. In the patterns '$' stands for the symbol and 'n'
  // for the number.
  static const Culture culture = [] {
    Culture c;
    c.name = "pt-BR";
    c.currencySymbol = "R$";
    c.decimalSeparator = ",";
    c.groupSeparator = ".";
    c.currencyPositivePattern = "$ n";
    c.currencyNegativePattern = "-$ n";
    return c;
  }();
  return culture;
}

const Culture& Culture::EnUS() {
  static const Culture culture = [] {
    Culture c;
    c.name = "en-US";
    c.currencySymbol = "$";
    c.decimalSeparator = ".";
    c.groupSeparator = ",";
    c.currencyPositivePattern = "$n";
    c.currencyNegativePattern = "-$n";
    return c;
  }();
  return culture;
}
ENG_GCC_FALSE_POSITIVE_END

std::optional<std::string> TryFormatNumber(double value, std::string_view format, const Culture& culture) {
  return Format(value, format, culture);
}

// A separate overload, so that a float isn't widened to double before its digits are taken.
std::optional<std::string> TryFormatNumber(float value, std::string_view format, const Culture& culture) {
  return Format(value, format, culture);
}

std::string FormatNumber(double value, std::string_view format, const Culture& culture) {
  if (auto text = Format(value, format, culture)) return std::move(*text);
  // A wrong format still shows the number: 1234.5 with "X2" gives "1234,5" in pt-BR.
  return General(value, culture);
}

std::string FormatNumber(float value, std::string_view format, const Culture& culture) {
  if (auto text = Format(value, format, culture)) return std::move(*text);
  return General(value, culture);
}

}  // namespace eng
