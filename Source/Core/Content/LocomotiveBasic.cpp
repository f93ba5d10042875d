// Locomotive BASIC 1.0/1.1 as the CPC saves it: records of length, line number, tokens
// and 00, ended by a record of length 0. The listing follows the ROM's LIST: its token
// spelling, its number forms and its one "space wanted" flag between words.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "Content.h"
#include "LocomotiveTokens.h"
#include "Utils.h"

namespace quilvane {
namespace {

std::string HexByte(uint8_t B) {
  char b[16];
  std::snprintf(b, sizeof b, "\\x%02X", B);
  return b;
}

bool IsHex(char C) { return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'F') || (C >= 'a' && C <= 'f'); }

// A byte inside a string or REM: itself when printable, else the \xNN escape.
void LiteralByte(std::string& Out, std::span<const uint8_t> Line, size_t At) {
  const uint8_t b = Line[At];
  if (b == '\\' && At + 3 < Line.size() && Line[At + 1] == 'x' && IsHex(static_cast<char>(Line[At + 2])) &&
      IsHex(static_cast<char>(Line[At + 3]))) {
    Out += "\\x5C";
  } else if (b >= 0x20 && b < 0x7F) {
    Out += static_cast<char>(b);
  } else {
    Out += HexByte(b);
  }
}

// A token table with each name's length known.
std::array<std::string_view, 128> Views(const char* const (&Names)[128]) {
  std::array<std::string_view, 128> v;
  for (size_t i = 0; i < 128; ++i)
    if (Names[i] != nullptr) v[i] = Names[i];
  return v;
}

bool WordChar(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '.'; }

// Offsets of the lines in the program with their numbers, in offset order.
using TLineStarts = std::vector<std::pair<uint32_t, uint16_t>>;

class TLineLister {
 public:
  TLineLister(std::span<const uint8_t> Line, const TLineStarts& LineAt, uint16_t Load, TLocoListing& Out)
      : FLine(Line), FLineAt(LineAt), FLoad(Load), FOut(Out) {}

  // The line's text after Prefix (its number and a space).
  std::string Run(std::string Prefix) {
    FText = std::move(Prefix);
    FText.reserve(FLine.size() * 2 + 8);
    while (FPos < FLine.size()) Token();
    return std::move(FText);
  }

 private:
  std::span<const uint8_t> FLine;  // the tokens, without the final 00
  const TLineStarts& FLineAt;
  uint16_t FLoad;
  TLocoListing& FOut;
  size_t FPos = 0;
  std::string FText;
  bool FSpace = false;  // LIST's "space wanted" flag
  bool FData = false;   // inside a DATA statement: typed text up to the next ':'

  // Prints a word: a space first when the flag is set and the word starts like one.
  void Word(std::string_view Text, bool SetsFlag) {
    if (FSpace && !Text.empty() && (WordChar(Text[0]) || Text[0] == '!' || Text[0] == '$' || Text[0] == '%'))
      FText += ' ';
    FText += Text;
    FSpace = SetsFlag;
  }

  void Unknown(const std::string& What) {
    ++FOut.UnknownTokens;
    FText += What;
    FSpace = false;
  }

  bool Need(size_t Count) {
    if (FPos + Count <= FLine.size()) return true;
    FOut.Notes.push_back("a number or name runs past the end of its line");
    ++FOut.UnknownTokens;
    while (FPos < FLine.size()) FText += HexByte(FLine[FPos++]);
    return false;
  }
  unsigned Word16() {
    const unsigned v = FLine[FPos] | (FLine[FPos + 1] << 8);
    FPos += 2;
    return v;
  }

  // The name after a variable's 2-byte offset, bit 7 set on its last character.
  std::string Name() {
    std::string name;
    while (FPos < FLine.size()) {
      const uint8_t c = FLine[FPos++];
      name += static_cast<char>(c & 0x7F);
      if (c & 0x80) return name;
    }
    FOut.Notes.push_back("a variable name runs to the end of its line");
    return name;
  }

  void Token() {
    const uint8_t b = FLine[FPos++];
    if (b == 0x01) {
      FData = false;
      // The tokeniser keeps a hidden ':' before ELSE and before the apostrophe.
      if (FPos < FLine.size() && (FLine[FPos] == 0x97 || FLine[FPos] == 0xC0)) return;
      FText += ':';
      FSpace = false;
      return;
    }
    if (b == 0x22) {
      String();
      return;
    }
    if (FData && b >= 0x20 && b < 0x7F) {
      FText += static_cast<char>(b);
      FSpace = false;
      return;
    }
    if (b >= 0x02 && b <= 0x04) {
      if (!Need(2)) return;
      FPos += 2;
      static const char suffix[] = {'%', '$', '!'};
      Word(Name() + suffix[b - 2], false);
      return;
    }
    if (b >= 0x0B && b <= 0x0D) {
      if (!Need(2)) return;
      FPos += 2;
      Word(Name(), true);
      return;
    }
    if (b >= 0x0E && b <= 0x18) {
      Word(std::to_string(b - 0x0E), true);
      return;
    }
    switch (b) {
      case 0x19:
        if (!Need(1)) return;
        Word(std::to_string(FLine[FPos++]), true);
        return;
      case 0x1A:
        if (!Need(2)) return;
        Word(std::to_string(static_cast<int16_t>(Word16())), true);
        return;
      case 0x1B: {
        if (!Need(2)) return;
        unsigned v = Word16();
        std::string digits;
        do {
          digits.insert(digits.begin(), static_cast<char>('0' + (v & 1)));
          v >>= 1;
        } while (v != 0);
        Word("&X" + digits, true);
        return;
      }
      case 0x1C: {
        if (!Need(2)) return;
        char h[16];
        std::snprintf(h, sizeof h, "&%X", Word16());
        Word(h, true);
        return;
      }
      case 0x1D: {
        if (!Need(2)) return;
        const unsigned pointer = Word16();
        const uint32_t offset = static_cast<uint32_t>(pointer + 1 - FLoad) & 0xFFFF;
        const auto found = std::lower_bound(FLineAt.begin(), FLineAt.end(), std::pair<uint32_t, uint16_t>(offset, 0));
        if (found == FLineAt.end() || found->first != offset) {
          Unknown(HexByte(0x1D));
          FOut.Notes.push_back(Format("a line pointer (%04X) leads to no line", pointer));
        } else {
          Word(std::to_string(found->second), true);
        }
        return;
      }
      case 0x1E:
        if (!Need(2)) return;
        Word(std::to_string(Word16()), true);
        return;
      case 0x1F: {
        if (!Need(5)) return;
        Word(LocomotiveReal(FLine.subspan(FPos).first<5>()), true);
        FPos += 5;
        return;
      }
      case 0x7C: {
        if (!Need(1)) return;
        ++FPos;  // the offset byte, filled in when run
        FText += '|';
        FText += Name();
        FSpace = true;
        return;
      }
      case 0xFF: {
        if (!Need(1)) return;
        const uint8_t f = FLine[FPos++];
        static const auto functions = Views(LocomotiveFunctions);
        const std::string_view name = f < 0x80 ? functions[f] : std::string_view();
        if (name.empty()) {
          Unknown(HexByte(0xFF) + HexByte(f));
          return;
        }
        Keyword(name);
        return;
      }
      default:
        break;
    }
    if (b >= 0x80) {
      static const auto keywords = Views(LocomotiveKeywords);
      const std::string_view name = keywords[b - 0x80];
      if (name.empty()) {
        Unknown(HexByte(b));
        return;
      }
      Keyword(name);
      if (b == 0xC5 || b == 0xC0) Rest();  // REM and ': the rest of the line is typed text
      if (b == 0x8C) FData = true;
      return;
    }
    if (b >= 0x20) {
      const char c = static_cast<char>(b);
      if (c == ' ') {
        FText += ' ';
        FSpace = false;
      } else {
        Word(std::string(1, c), false);
      }
      return;
    }
    Unknown(HexByte(b));
  }

  void Keyword(std::string_view name) {
    // After FN the function's name follows with no space.
    Word(name, WordChar(name.back()) && name != "FN");
  }

  void String() {
    FText += '"';
    while (FPos < FLine.size()) {
      if (FLine[FPos] == 0x22) {
        ++FPos;
        FText += '"';
        FSpace = false;
        return;
      }
      LiteralByte(FText, FLine, FPos++);
    }
    FSpace = false;  // a string left open runs to the end of the line
  }

  void Rest() {
    while (FPos < FLine.size()) LiteralByte(FText, FLine, FPos++);
  }
};

}  // namespace

std::string LocomotiveReal(std::span<const uint8_t, 5> B) {
  if (B[4] == 0) return "0";
  const bool negative = (B[3] & 0x80) != 0;
  const uint32_t mantissa = 0x80000000u | (static_cast<uint32_t>(B[3] & 0x7F) << 24) |
                            (static_cast<uint32_t>(B[2]) << 16) | (static_cast<uint32_t>(B[1]) << 8) | B[0];
  const double value = std::ldexp(static_cast<double>(mantissa), B[4] - 128 - 32);
  if (value < 1e9 && value == std::floor(value))  // whole numbers of up to 9 digits print as they are
    return (negative ? "-" : "") + std::to_string(static_cast<uint32_t>(value));
  // Nine significant digits, trailing zeros dropped.
  char e[32] = {};
  std::to_chars(e, e + sizeof e - 1, value, std::chars_format::scientific, 8);  // d.dddddddde±XX
  std::string digits(1, e[0]);
  digits += std::string(e + 2, 8);
  const int exponent = std::atoi(std::strchr(e, 'e') + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string text = negative ? "-" : "";
  const auto count = static_cast<int>(digits.size());
  if (exponent >= 0 && exponent < 9) {
    const auto whole = static_cast<size_t>(exponent + 1);
    text.append(digits, 0, whole);
    if (count <= exponent + 1) {
      text.append(whole - digits.size(), '0');
    } else {
      text.push_back('.');
      text.append(digits, whole, std::string::npos);
    }
  } else if (exponent < 0 && count - exponent - 1 <= 9) {
    text.append("0.");
    text.append(static_cast<size_t>(-exponent - 1), '0');
    text.append(digits);
  } else {
    text.push_back(digits[0]);
    if (count > 1) {
      text.push_back('.');
      text.append(digits, 1, std::string::npos);
    }
    char x[16];
    std::snprintf(x, sizeof x, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    text.append(x);
  }
  return text;
}

TLocoListing ListLocomotiveBasic(std::span<const uint8_t> Program, uint16_t Load, bool Protected) {
  TLocoListing out;
  if (Protected) {
    out.Protected = true;
    out.Decoded = false;
    out.Notes.push_back("the program is protected (saved with SAVE ,P): its bytes are scrambled and not listed");
    return out;
  }
  // Where each line starts, for line pointers (token 1D).
  TLineStarts lineAt;
  for (size_t pos = 0; pos + 4 <= Program.size();) {
    const size_t length = Program[pos] | (Program[pos + 1] << 8);
    if (length < 5 || pos + length > Program.size()) break;
    lineAt.emplace_back(static_cast<uint32_t>(pos), static_cast<uint16_t>(Program[pos + 2] | (Program[pos + 3] << 8)));
    pos += length;
  }
  size_t pos = 0;
  bool ended = false;
  while (pos + 2 <= Program.size()) {
    const size_t length = Program[pos] | (Program[pos + 1] << 8);
    if (length == 0) {
      pos += 2;
      ended = true;
      break;
    }
    if (length < 5 || pos + length > Program.size()) {
      out.Notes.push_back(Format("the line record at offset %zu has a length of %zu, which %s; the listing stops there",
                                 pos, length, length < 5 ? "is too short" : "runs past the end of the file"));
      break;
    }
    const uint16_t number = static_cast<uint16_t>(Program[pos + 2] | (Program[pos + 3] << 8));
    std::span<const uint8_t> tokens = Program.subspan(pos + 4, length - 4);
    if (tokens.back() != 0)
      out.Notes.push_back(Format("line %u does not end with 00 where its length says", number));
    else
      tokens = tokens.first(tokens.size() - 1);
    if (!out.LineNumbers.empty() && number <= out.LineNumbers.back())
      out.Notes.push_back(Format("line %u follows line %u: the numbers do not ascend", number, out.LineNumbers.back()));
    const size_t unknownBefore = out.UnknownTokens;
    std::string text = TLineLister(tokens, lineAt, Load, out).Run(std::to_string(number) + ' ');
    if (out.UnknownTokens > unknownBefore) out.Notes.push_back(Format("line %u holds bytes that are no token", number));
    if (text.size() > 255)
      out.Notes.push_back(
          Format("line %u is %zu characters long: the machine's LIST shows only the first 255", number, text.size()));
    out.Lines.push_back(std::move(text));
    out.LineNumbers.push_back(number);
    pos += length;
  }
  if (!ended && pos < Program.size() + 1 && !Program.empty())
    out.Notes.push_back("the program has no end marker (a line of length 0)");
  out.ProgramBytes = pos;
  out.BytesAfterEnd = Program.size() - std::min(pos, Program.size());
  if (ended && out.BytesAfterEnd > 0)
    out.Notes.push_back(Counted(static_cast<long long>(out.BytesAfterEnd), "byte follows", "bytes follow") +
                        " the end of the program");
  if (Program.empty()) out.Notes.push_back("the file is empty");
  return out;
}

}  // namespace quilvane
