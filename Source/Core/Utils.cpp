/*
 * Converts numbers and character encodings to text, reads numbers back, and compares text with
 * bytes at given places in a block. The functions share no state and show trouble in their
 * results: number text that doesn't parse gives 0, and a match that would run past the block
 * fails.
 */
#include "Utils.h"

#include <cctype>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <limits>

namespace quilvane {

std::string StrInt(int32_t I) { return std::to_string(I); }

// Two digits at least, through unsigned: 5 gives 05, 300 gives 12C and -1 gives FFFFFFFF.
std::string StrHex(int32_t I) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.2X", static_cast<unsigned>(I));
  return buf;
}

int32_t IntStr(std::string_view S) {
  size_t i = 0;
  while (i < S.size() && (S[i] == ' ' || S[i] == '\t')) ++i;
  bool negative = false;
  if (i < S.size() && (S[i] == '+' || S[i] == '-')) negative = S[i++] == '-';
  if (i == S.size()) return 0;
  int64_t value = 0;
  for (; i < S.size(); ++i) {
    if (S[i] < '0' || S[i] > '9') return 0;
    value = value * 10 + (S[i] - '0');
    // Stopping here keeps long input from overflowing value. 2147483648 itself must pass, since a
    // minus sign makes it the lowest int32_t.
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return 0;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min()) return 0;
  return static_cast<int32_t>(value);
}

std::string StrBlockClean(std::span<const uint8_t> S, int32_t Start, int32_t Len) {
  std::string result;
  for (int32_t i = Start; i < Start + Len && i >= 0 && static_cast<size_t>(i) < S.size(); ++i)
    if (S[i] >= 32 && S[i] <= 127) result += static_cast<char>(S[i]);
  return result;
}

std::string StrBlockClean(std::string_view S, int32_t Start, int32_t Len) {
  return StrBlockClean(std::span(reinterpret_cast<const uint8_t*>(S.data()), S.size()), Start, Len);
}

bool CompareBlockStart(std::span<const uint8_t> A, std::string_view B, int32_t Start) {
  // Written as i + 1 so that an empty B doesn't wrap below zero; an empty or one-character B
  // matches anything.
  for (size_t i = 0; i + 1 < B.size(); ++i) {
    const size_t at = static_cast<size_t>(Start) + i;
    if (at >= A.size() || A[at] != static_cast<uint8_t>(B[i])) return false;
  }
  return true;
}

bool CompareBlock(std::span<const uint8_t> A, std::string_view B) { return CompareBlockStart(A, B, 0); }

bool StrInByteArray(std::span<const uint8_t> A, std::string_view S, int32_t Start) {
  // Empty text matches at any Start from 0 up, even past the end.
  if (Start < 0 || static_cast<size_t>(Start) + S.size() > A.size()) return S.empty() && Start >= 0;
  for (size_t i = 0; i < S.size(); ++i)
    if (A[Start + i] != static_cast<uint8_t>(S[i])) return false;
  return true;
}

std::string Counted(long long N, const char* One, const char* Many) {
  return std::to_string(N) + " " + (N == 1 ? One : Many);
}

std::string Latin1ToUtf8(std::string_view Text) {
  std::string out;
  out.reserve(Text.size() + Text.size() / 4);
  for (const char c : Text) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x80) {
      out += c;
    } else {
      // The top two bits go in the first byte and the low six in the second: 0xE9 becomes C3 A9.
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

std::string NativeToUtf8(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  for (size_t i = 0; i < Text.size();) {
    const auto c = static_cast<unsigned char>(Text[i]);
    size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool valid = length > 0 && i + length <= Text.size();
    for (size_t k = 1; valid && k < length; ++k) valid = (static_cast<unsigned char>(Text[i + k]) & 0xC0) == 0x80;
    // C0 and C1 could only start an overlong form of an ASCII character.
    if (valid && length == 2) valid = c >= 0xC2;
    if (!valid) {
      out += "\xEF\xBF\xBD";
      // Only one byte is skipped, so what follows a broken sequence survives: E2 41 gives U+FFFD,
      // then A.
      ++i;
      continue;
    }
    out.append(Text.substr(i, length));
    i += length;
  }
  return out;
}

std::string Format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  // vsnprintf uses up its argument list, so measuring takes a copy and leaves args for the writing
  // pass.
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, args);
  va_end(args);
  return out;
}

}  // namespace quilvane
