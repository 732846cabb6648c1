#pragma once
// Number and money texts in the device's culture, with the format strings the game uses:
//   "C" / "c" (currency, the culture's 2 decimals), "C0".."C99" (currency, that many decimals)
//   "N" / "N0".."N99" (grouped number), "F" / "F0".."F99" (fixed, no grouping)
//   custom patterns of '0', '#', ',' and '.', e.g. "0", "0.0", "0.00", "#,##0.00", "0.##".
// pt-BR (the default): "R$ 1.512,00" for 1512 with "c" -- a plain space after "R$", as the
// game shows it (not the no-break space of some locale tables); negatives "-R$ 1.512,00";
// "0.00" gives "1512,00". en-US: "$1,512.00", "-$1,512.00".
// Rounding is half away from zero on the shortest decimal text of the value (so 2.675
// rounds to 2.68, as a player reading 2.675 expects). A result that rounds to zero shows
// no minus sign. Infinity and NaN format as "∞", "-∞" and "NaN" whatever the format; an
// unknown format falls back to the general form (shortest round-trip digits).
#include <concepts>
#include <optional>
#include <string>
#include <string_view>

namespace eng {

struct Culture {
  std::string name;
  std::string currencySymbol;
  std::string decimalSeparator;
  std::string groupSeparator;
  // Currency layouts: '$' stands for the symbol, 'n' for the number.
  std::string currencyPositivePattern;
  std::string currencyNegativePattern;
  int currencyDecimals = 2;
  int numberDecimals = 2;
  std::string positiveInfinity = "\u221E";
  std::string negativeInfinity = "-\u221E";
  std::string notANumber = "NaN";

  static const Culture& PtBR();
  static const Culture& EnUS();
};

// nullopt for a format this formatter does not know.
std::optional<std::string> TryFormatNumber(double value, std::string_view format,
                                           const Culture& culture = Culture::PtBR());
std::optional<std::string> TryFormatNumber(float value, std::string_view format,
                                           const Culture& culture = Culture::PtBR());

std::string FormatNumber(double value, std::string_view format,
                         const Culture& culture = Culture::PtBR());
std::string FormatNumber(float value, std::string_view format,
                         const Culture& culture = Culture::PtBR());
template <std::integral T>
std::string FormatNumber(T value, std::string_view format, const Culture& culture = Culture::PtBR()) {
  return FormatNumber(static_cast<double>(value), format, culture);
}

}  // namespace eng
