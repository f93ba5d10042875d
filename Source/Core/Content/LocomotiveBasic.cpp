// Locomotive BASIC 1.0/1.1 as the CPC saves it: records of length, line number, tokens
// and 00, ended by a record of length 0. The listing follows the ROM's LIST: its token
// spelling, its number forms and its one "space wanted" flag between words.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "Content.h"
#include "LocomotiveTokens.h"
#include "Utils.h"

namespace quilvane {
namespace {

// A line's text is written through a raw pointer into a buffer sized for the longest
// text its bytes can give (Expansion() characters a byte at most), so no append checks
// its capacity and no token makes a string of its own.

constexpr char HexDigits[] = "0123456789ABCDEF";

char* HexByte(char* Out, uint8_t B) {
  Out[0] = '\\';
  Out[1] = 'x';
  Out[2] = HexDigits[B >> 4];
  Out[3] = HexDigits[B & 15];
  return Out + 4;
}

bool IsHex(uint8_t C) { return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'F') || (C >= 'a' && C <= 'f'); }

// A token table: each name in a 16-byte slot, so it is copied with one fixed-size move,
// with its length, its first character's wish for a space and the flag it leaves.
struct TName {
  char Text[16] = {};
  uint8_t Size = 0;
  bool SetsFlag = false;  // LIST wants a space after it: it ends like a word, and is not FN
  std::string_view View() const { return {Text, Size}; }
};
bool WordChar(char C);
struct TTable {
  std::array<std::string_view, 128> Names;
  std::array<TName, 128> Slots;
  explicit TTable(const char* const (&List)[128]) {
    for (size_t i = 0; i < 128; ++i) {
      if (List[i] == nullptr) continue;
      Names[i] = List[i];
      TName& slot = Slots[i];
      if (Names[i].size() > sizeof slot.Text) throw std::logic_error("a BASIC token name is longer than its slot");
      slot.Size = static_cast<uint8_t>(Names[i].size());
      std::memcpy(slot.Text, Names[i].data(), slot.Size);
      // After FN the function's name follows with no space.
      slot.SetsFlag = WordChar(Names[i].back()) && Names[i] != "FN";
    }
  }
};
// Made once when the program starts: a guard on each use cost a twentieth of a listing.
const TTable KeywordTable(LocomotiveKeywords);
const TTable FunctionTable(LocomotiveFunctions);

// The characters before which the "space wanted" flag puts a space.
constexpr std::array<bool, 256> WordStarts = [] {
  std::array<bool, 256> t{};
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = t[c + 32] = true;
  for (int c = '0'; c <= '9'; ++c) t[c] = true;
  t['.'] = t['!'] = t['$'] = t['%'] = true;
  return t;
}();
// The most characters one byte of a line can print: a keyword with a space each side,
// or \xNN; a 5-byte real or a 2-byte number prints fewer a byte.
size_t Expansion() {
  static const size_t most = [] {
    size_t n = 4;
    for (const TTable* t : {&KeywordTable, &FunctionTable})
      for (const std::string_view name : t->Names) n = std::max(n, name.size() + 2);
    return n;
  }();
  return most;
}

bool WordChar(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '.'; }

// What a byte of a line is, looked up once instead of tested range by range.
enum TTokenKind : uint8_t {
  tkUnknown,
  tkColon,          // 01
  tkTypedVariable,  // 02-04: %, $, !
  tkVariable,       // 0B-0D
  tkDigit,          // 0E-18
  tkByte,           // 19
  tkInteger,        // 1A
  tkBinary,         // 1B
  tkHex,            // 1C
  tkLinePointer,    // 1D
  tkLineNumber,     // 1E
  tkReal,           // 1F
  tkQuote,          // 22
  tkBar,            // 7C
  tkChar,           // 20-7F but for those two
  tkKeyword,        // 80-FE
  tkFunction,       // FF
};
constexpr std::array<TTokenKind, 256> TokenKinds = [] {
  std::array<TTokenKind, 256> k{};
  k[0x01] = tkColon;
  for (int b = 0x02; b <= 0x04; ++b) k[b] = tkTypedVariable;
  for (int b = 0x0B; b <= 0x0D; ++b) k[b] = tkVariable;
  for (int b = 0x0E; b <= 0x18; ++b) k[b] = tkDigit;
  k[0x19] = tkByte;
  k[0x1A] = tkInteger;
  k[0x1B] = tkBinary;
  k[0x1C] = tkHex;
  k[0x1D] = tkLinePointer;
  k[0x1E] = tkLineNumber;
  k[0x1F] = tkReal;
  for (int b = 0x20; b <= 0x7F; ++b) k[b] = tkChar;
  k[0x22] = tkQuote;
  k[0x7C] = tkBar;
  for (int b = 0x80; b <= 0xFE; ++b) k[b] = tkKeyword;
  k[0xFF] = tkFunction;
  return k;
}();

// Offsets of the lines in the program with their numbers, in offset order.
using TLineStarts = std::vector<std::pair<uint32_t, uint16_t>>;

class TLineLister {
 public:
  TLineLister(const TLineStarts& LineAt, uint16_t Load, TLocoListing& Out) : FLineAt(LineAt), FLoad(Load), FOut(Out) {}

  // The line's text: its number, a space and the tokens (without the final 00).
  std::string Run(uint16_t Number, std::span<const uint8_t> Line) {
    const size_t bound = Line.size() * Expansion() + 48;
    if (FBuffer.size() < bound) FBuffer.resize(bound);
    FLine = Line;
    FPos = 0;
    FSpace = FData = false;
    char* const begin = FBuffer.data();
    FText = std::to_chars(begin, begin + 8, Number).ptr;
    *FText++ = ' ';
    while (FPos < FLine.size()) Token();
    return std::string(begin, FText);
  }

 private:
  std::span<const uint8_t> FLine;
  const TLineStarts& FLineAt;
  uint16_t FLoad;
  TLocoListing& FOut;
  size_t FPos = 0;
  std::vector<char> FBuffer;
  char* FText = nullptr;  // where the next character goes
  bool FSpace = false;    // LIST's "space wanted" flag
  bool FData = false;     // inside a DATA statement: typed text up to the next ':'

  void Put(std::string_view Text) {
    std::memcpy(FText, Text.data(), Text.size());
    FText += Text.size();
  }
  // A space first when the flag is set and the word starts like one.
  void Spaced(char First) {
    if (FSpace && WordStarts[static_cast<uint8_t>(First)]) *FText++ = ' ';
  }
  void Word(std::string_view Text, bool SetsFlag) {
    if (!Text.empty()) Spaced(Text[0]);
    Put(Text);
    FSpace = SetsFlag;
  }
  template <typename T>
  void Number(T Value) {
    Spaced(Value < 0 ? '-' : '0');
    FText = std::to_chars(FText, FText + 24, Value).ptr;
    FSpace = true;
  }

  void Unknown(std::initializer_list<uint8_t> Bytes) {
    ++FOut.UnknownTokens;
    for (const uint8_t b : Bytes) FText = HexByte(FText, b);
    FSpace = false;
  }

  bool Need(size_t Count) {
    if (FPos + Count <= FLine.size()) return true;
    FOut.Notes.push_back("a number or name runs past the end of its line");
    ++FOut.UnknownTokens;
    while (FPos < FLine.size()) FText = HexByte(FText, FLine[FPos++]);
    return false;
  }
  unsigned Word16() {
    const unsigned v = FLine[FPos] | (FLine[FPos + 1] << 8);
    FPos += 2;
    return v;
  }

  // The name after a variable's 2-byte offset, bit 7 set on its last character.
  void Name() {
    while (FPos < FLine.size()) {
      const uint8_t c = FLine[FPos++];
      *FText++ = static_cast<char>(c & 0x7F);
      if (c & 0x80) return;
    }
    FOut.Notes.push_back("a variable name runs to the end of its line");
  }
  // A variable: the flag's space, the name, then its suffix.
  void Variable(char Suffix, bool SetsFlag) {
    if (!Need(2)) return;
    FPos += 2;
    if (FPos < FLine.size())
      Spaced(static_cast<char>(FLine[FPos] & 0x7F));
    else if (Suffix)
      Spaced(Suffix);
    Name();
    if (Suffix) *FText++ = Suffix;
    FSpace = SetsFlag;
  }

  // A byte inside a string or REM: itself when printable, else the \xNN escape.
  void Literal() {
    const uint8_t b = FLine[FPos];
    if (b == '\\' && FPos + 3 < FLine.size() && FLine[FPos + 1] == 'x' && IsHex(FLine[FPos + 2]) &&
        IsHex(FLine[FPos + 3])) {
      Put("\\x5C");
    } else if (b >= 0x20 && b < 0x7F) {
      *FText++ = static_cast<char>(b);
    } else {
      FText = HexByte(FText, b);
    }
    ++FPos;
  }

  void Token() {
    const uint8_t b = FLine[FPos++];
    switch (TokenKinds[b]) {
      case tkColon:
        FData = false;
        // The tokeniser keeps a hidden ':' before ELSE and before the apostrophe.
        if (FPos < FLine.size() && (FLine[FPos] == 0x97 || FLine[FPos] == 0xC0)) return;
        *FText++ = ':';
        FSpace = false;
        return;
      case tkQuote:
        String();
        return;
      case tkChar:
        // Inside DATA the characters are typed text: no space is wanted before them.
        if (!FData && b != ' ') Spaced(static_cast<char>(b));
        *FText++ = static_cast<char>(b);
        FSpace = false;
        return;
      case tkTypedVariable: {
        static const char suffix[] = {'%', '$', '!'};
        Variable(suffix[b - 2], false);
        return;
      }
      case tkVariable:
        Variable(0, true);
        return;
      case tkDigit:
        Spaced('0');
        // 18 is 10, as the lister has always read it.
        if (b == 0x18)
          Put("10");
        else
          *FText++ = static_cast<char>('0' + (b - 0x0E));
        FSpace = true;
        return;
      case tkByte:
        if (!Need(1)) return;
        Number(static_cast<unsigned>(FLine[FPos++]));
        return;
      case tkInteger:
        if (!Need(2)) return;
        Number(static_cast<int>(static_cast<int16_t>(Word16())));
        return;
      case tkBinary: {
        if (!Need(2)) return;
        const unsigned v = Word16();
        char digits[20] = {'&', 'X'};
        const char* end = std::to_chars(digits + 2, digits + sizeof digits, v, 2).ptr;
        Word(std::string_view(digits, static_cast<size_t>(end - digits)), true);
        return;
      }
      case tkHex: {
        if (!Need(2)) return;
        const unsigned v = Word16();
        char digits[8] = {'&'};
        char* end = std::to_chars(digits + 1, digits + sizeof digits, v, 16).ptr;
        for (char* c = digits + 1; c < end; ++c)
          if (*c >= 'a') *c = static_cast<char>(*c - 'a' + 'A');
        Word(std::string_view(digits, static_cast<size_t>(end - digits)), true);
        return;
      }
      case tkLinePointer: {
        if (!Need(2)) return;
        const unsigned pointer = Word16();
        const uint32_t offset = static_cast<uint32_t>(pointer + 1 - FLoad) & 0xFFFF;
        const auto found = std::lower_bound(FLineAt.begin(), FLineAt.end(), std::pair<uint32_t, uint16_t>(offset, 0));
        if (found == FLineAt.end() || found->first != offset) {
          Unknown({0x1D});
          FOut.Notes.push_back(Format("a line pointer (%04X) leads to no line", pointer));
        } else {
          Number(static_cast<unsigned>(found->second));
        }
        return;
      }
      case tkLineNumber:
        if (!Need(2)) return;
        Number(Word16());
        return;
      case tkReal: {
        if (!Need(5)) return;
        // A real's text starts with a digit or its sign.
        Spaced((FLine[FPos + 3] & 0x80) && FLine[FPos + 4] ? '-' : '0');
        FText = WriteLocomotiveReal(FText, FLine.subspan(FPos).first<5>());
        FSpace = true;
        FPos += 5;
        return;
      }
      case tkBar:
        if (FData) {
          *FText++ = '|';
          FSpace = false;
          return;
        }
        if (!Need(1)) return;
        ++FPos;  // the offset byte, filled in when run
        *FText++ = '|';
        Name();
        FSpace = true;
        return;
      case tkFunction: {
        if (!Need(1)) return;
        const uint8_t f = FLine[FPos++];
        if (f >= 0x80 || FunctionTable.Slots[f].Size == 0) {
          Unknown({0xFF, f});
          return;
        }
        Keyword(FunctionTable.Slots[f]);
        return;
      }
      case tkKeyword: {
        const TName& name = KeywordTable.Slots[b - 0x80];
        if (name.Size == 0) {
          Unknown({b});
          return;
        }
        Keyword(name);
        if (b == 0xC5 || b == 0xC0) Rest();  // REM and ': the rest of the line is typed text
        if (b == 0x8C) FData = true;
        return;
      }
      default:
        Unknown({b});
        return;
    }
  }

  void Keyword(const TName& Name) {
    Spaced(Name.Text[0]);
    std::memcpy(FText, Name.Text, sizeof Name.Text);  // the buffer keeps 16 bytes spare for it
    FText += Name.Size;
    FSpace = Name.SetsFlag;
  }

  void String() {
    *FText++ = '"';
    while (FPos < FLine.size()) {
      if (FLine[FPos] == 0x22) {
        ++FPos;
        *FText++ = '"';
        FSpace = false;
        return;
      }
      Literal();
    }
    FSpace = false;  // a string left open runs to the end of the line
  }

  void Rest() {
    while (FPos < FLine.size()) Literal();
  }
};

}  // namespace

char* WriteLocomotiveReal(char* Out, std::span<const uint8_t, 5> B) {
  if (B[4] == 0) {
    *Out++ = '0';
    return Out;
  }
  const bool negative = (B[3] & 0x80) != 0;
  const uint32_t mantissa = 0x80000000u | (static_cast<uint32_t>(B[3] & 0x7F) << 24) |
                            (static_cast<uint32_t>(B[2]) << 16) | (static_cast<uint32_t>(B[1]) << 8) | B[0];
  const double value = std::ldexp(static_cast<double>(mantissa), B[4] - 128 - 32);
  if (negative) *Out++ = '-';
  if (value < 1e9 && value == std::floor(value))  // whole numbers of up to 9 digits print as they are
    return std::to_chars(Out, Out + 12, static_cast<uint32_t>(value)).ptr;
  // Nine significant digits, trailing zeros dropped.
  char e[32] = {};
  std::to_chars(e, e + sizeof e - 1, value, std::chars_format::scientific, 8);  // d.dddddddde±XX
  char digits[9];
  digits[0] = e[0];
  std::memcpy(digits + 1, e + 2, 8);
  int exponent = 0;  // after "e" and its sign, which from_chars does not take
  std::from_chars(e + 12, e + sizeof e, exponent);
  if (e[11] == '-') exponent = -exponent;
  int count = 9;
  while (count > 1 && digits[count - 1] == '0') --count;
  auto put = [&](const char* From, int Count) {
    std::memcpy(Out, From, static_cast<size_t>(Count));
    Out += Count;
  };
  if (exponent >= 0 && exponent < 9) {
    const int whole = exponent + 1;
    put(digits, std::min(whole, count));
    if (count <= whole) {
      for (int i = count; i < whole; ++i) *Out++ = '0';
    } else {
      *Out++ = '.';
      put(digits + whole, count - whole);
    }
  } else if (exponent < 0 && count - exponent - 1 <= 9) {
    *Out++ = '0';
    *Out++ = '.';
    for (int i = 0; i < -exponent - 1; ++i) *Out++ = '0';
    put(digits, count);
  } else {
    *Out++ = digits[0];
    if (count > 1) {
      *Out++ = '.';
      put(digits + 1, count - 1);
    }
    const int magnitude = std::abs(exponent);
    *Out++ = 'E';
    *Out++ = exponent < 0 ? '-' : '+';
    if (magnitude < 10) *Out++ = '0';
    Out = std::to_chars(Out, Out + 4, magnitude).ptr;
  }
  return Out;
}

std::string LocomotiveReal(std::span<const uint8_t, 5> B) {
  char text[32];
  return std::string(text, WriteLocomotiveReal(text, B));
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
  lineAt.reserve(Program.size() / 32 + 1);
  for (size_t pos = 0; pos + 4 <= Program.size();) {
    const size_t length = Program[pos] | (Program[pos + 1] << 8);
    if (length < 5 || pos + length > Program.size()) break;
    lineAt.emplace_back(static_cast<uint32_t>(pos), static_cast<uint16_t>(Program[pos + 2] | (Program[pos + 3] << 8)));
    pos += length;
  }
  size_t pos = 0;
  bool ended = false;
  out.Lines.reserve(lineAt.size());
  out.LineNumbers.reserve(lineAt.size());
  TLineLister lister(lineAt, Load, out);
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
    std::string text = lister.Run(number, tokens);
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
