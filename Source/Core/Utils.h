#pragma once
// Number/text conversions and fixed-block matching used across the core.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quilvane {

inline constexpr int32_t BytesPerKB = 1024;

// Indexed 1 to 17 as callers expect: Power2[i + 1] is the value of bit i.
inline constexpr std::array<int32_t, 18> Power2 = {0,   1,   2,    4,    8,    16,   32,    64,    128,
                                                   256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536};

std::string StrInt(int32_t I);
std::string StrHex(int32_t I);
int32_t IntStr(std::string_view S);

std::string StrBlockClean(std::span<const uint8_t> S, int32_t Start, int32_t Len);
std::string StrBlockClean(std::string_view S, int32_t Start, int32_t Len);

// Both compare all but the last character of B, as DSK signature checks always have.
bool CompareBlock(std::span<const uint8_t> A, std::string_view B);
bool CompareBlockStart(std::span<const uint8_t> A, std::string_view B, int32_t Start);

bool StrInByteArray(std::span<const uint8_t> A, std::string_view S, int32_t Start);

// A count with its noun, for the core's messages: "1 entry", "2 entries", "0 entries".
std::string Counted(long long N, const char* One, const char* Many);

// The core's single-byte text (names on the disk, messages) as UTF-8, one byte to one
// character, as the window shows it.
std::string Latin1ToUtf8(std::string_view Text);
// Text in the locale's encoding (paths, system messages) as valid UTF-8: a byte that is
// not part of a UTF-8 sequence becomes U+FFFD.
std::string NativeToUtf8(std::string_view Text);

// printf-style formatting into a std::string, for the core's message texts.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace quilvane
