/*
 * Turns a command-line word into an int32 by stripping an optional sign, settling the base from a
 * prefix or suffix, and converting what is left in full.
 */
#include "CliNumbers.h"

#include <charconv>
#include <limits>
#include <string_view>

namespace cli {

bool ParseNumber(const std::string& Text, int32_t& Value) {
  std::string_view digits = Text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  auto prefixed = [&](std::string_view Prefix) {
    // At least one digit must follow, so "0x" alone is not taken as a prefix. Setting bit 0x20
    // folds letter case.
    if (digits.size() <= Prefix.size()) return false;
    for (size_t i = 0; i < Prefix.size(); ++i)
      if ((digits[i] | 0x20) != (Prefix[i] | 0x20)) return false;
    digits.remove_prefix(Prefix.size());
    return true;
  };
  int base = 10;
  // "0B00h" is hexadecimal: the suffix is read before a binary "0b".
  if (prefixed("&x")) {
    // Tested before the plain "&", which would leave "x0101" to be read as hexadecimal and fail.
    base = 2;
  } else if (prefixed("0x") || prefixed("&h") || prefixed("&") || prefixed("#") || prefixed("$")) {
    base = 16;
  } else if (digits.size() > 1 && (digits.back() | 0x20) == 'h') {
    base = 16;
    digits.remove_suffix(1);
  } else if (prefixed("0b")) {
    base = 2;
  }
  // from_chars takes no sign or prefix of its own: "&-1" and "0x0x1" are no numbers.
  if (digits.empty() || digits.front() == '-' || digits.front() == '+') return false;
  // 64 bits, so that -2147483648 fits before its sign is applied.
  int64_t magnitude = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  if (error != std::errc() || end != digits.data() + digits.size()) return false;
  const int64_t signedValue = negative ? -magnitude : magnitude;
  if (signedValue < std::numeric_limits<int32_t>::min() || signedValue > std::numeric_limits<int32_t>::max())
    return false;
  // Value is written only on success.
  Value = static_cast<int32_t>(signedValue);
  return true;
}

}  // namespace cli
