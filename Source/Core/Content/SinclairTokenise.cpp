// Sinclair BASIC text in zmakebas's notation back to the +3's program bytes: keywords
// found case-insensitively outside strings and REM, the spaces LIST puts around them
// dropped, each number followed by its hidden 0E form, escapes turned into their bytes.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Content.h"
#include "ListingLines.h"
#include "SinclairTokens.h"
#include "Utils.h"

namespace quilvane {

// Turns listing lines into records of number, length, tokens and 0D, the form ListLines reads
// back. TokeniseSinclairBasic hands TLine and its emit step to ForEachListingLine. TLine walks one
// line's text from left to right and appends to the output it was given, its flags remembering
// whether it is in a string, past REM, just after a keyword that lists a space, or after BIN.
// Digits go through SinclairNumber, which writes them as typed and then adds the hidden form;
// other characters go through SinclairCharacter, where a bad escape stops the line with Problem
// set.
void SinclairHiddenNumber(double Value, std::vector<uint8_t>& Out) {
  Out.push_back(0x0E);
  if (Value == std::floor(Value) && std::fabs(Value) <= 65535) {
    const auto v = static_cast<int32_t>(Value);
    const uint32_t magnitude = static_cast<uint32_t>(v < 0 ? -v : v);
    Out.insert(Out.end(), {0x00, static_cast<uint8_t>(v < 0 ? 0xFF : 0x00), static_cast<uint8_t>(magnitude),
                           static_cast<uint8_t>(magnitude >> 8), 0x00});
    return;
  }
  int exponent = 0;
  // frexp gives a fraction from 0.5 up to 1, so the 32-bit mantissa has its top bit set. 1.5 is
  // 0.75 times 2 to the 1, mantissa C0000000, written as 81 40 00 00 00.
  const double fraction = std::frexp(std::fabs(Value), &exponent);
  auto mantissa = static_cast<uint64_t>(std::llround(std::ldexp(fraction, 32)));
  // Rounding can carry a fraction just below 1 up to 2 to the 32, one bit too many; halving it and
  // raising the exponent keeps the value.
  if (mantissa > 0xFFFFFFFFull) {
    mantissa >>= 1;
    ++exponent;
  }
  // The exponent byte must stay above 0, since a leading 00 marks the short integer form.
  if (exponent + 128 <= 0) {  // too small: zero
    Out.insert(Out.end(), {0, 0, 0, 0, 0});
    return;
  }
  const auto m = static_cast<uint32_t>(mantissa);
  Out.push_back(static_cast<uint8_t>(std::min(exponent + 128, 255)));
  // The mantissa's top bit is known to be 1, so its place holds the sign instead.
  Out.push_back(static_cast<uint8_t>(((m >> 24) & 0x7F) | (Value < 0 ? 0x80 : 0)));
  Out.push_back(static_cast<uint8_t>(m >> 16));
  Out.push_back(static_cast<uint8_t>(m >> 8));
  Out.push_back(static_cast<uint8_t>(m));
}

size_t SinclairNumber(const std::string& Text, size_t Start, bool Binary, std::vector<uint8_t>& Out) {
  auto at = [&](size_t I) { return I < Text.size() ? Text[I] : '\0'; };
  auto digit = [&](size_t I) { return at(I) >= '0' && at(I) <= '9'; };
  size_t pos = Start;
  if (Binary) {
    while (at(pos) == '0' || at(pos) == '1') ++pos;
    Out.insert(Out.end(), Text.begin() + static_cast<long>(Start), Text.begin() + static_cast<long>(pos));
    SinclairHiddenNumber(static_cast<double>(std::strtol(Text.substr(Start, pos - Start).c_str(), nullptr, 2)), Out);
    return pos;
  }
  while (digit(pos)) ++pos;
  if (at(pos) == '.') {
    ++pos;
    while (digit(pos)) ++pos;
  }
  // The E belongs to the number only if a digit, or a sign and a digit, follows. The step of 2
  // then passes E with either its sign or its first digit, so both 1E5 and 1E+5 are read whole.
  if ((at(pos) == 'e' || at(pos) == 'E') &&
      (digit(pos + 1) || ((at(pos + 1) == '+' || at(pos + 1) == '-') && digit(pos + 2)))) {
    pos += 2;
    while (digit(pos)) ++pos;
  }
  const std::string text = Text.substr(Start, pos - Start);
  Out.insert(Out.end(), text.begin(), text.end());
  SinclairHiddenNumber(std::strtod(text.c_str(), nullptr), Out);
  return pos;
}

// On failure neither Pos nor Out has changed, so Problem describes the escape still standing at
// Pos.
bool SinclairCharacter(const std::string& Text, size_t& Pos, std::vector<uint8_t>& Out, std::string& Problem) {
  auto At = [&](size_t I) { return I < Text.size() ? Text[I] : '\0'; };
  const char c = Text[Pos];
  if (c == '`') {
    Out.push_back(0x60);
    ++Pos;
    return true;
  }
  if (c != '\\') {
    Out.push_back(static_cast<uint8_t>(c));
    ++Pos;
    return true;
  }
  const char e = At(Pos + 1);
  if (e == '\\' || e == '*') {
    Out.push_back(e == '\\' ? 0x5C : 0x7F);
    Pos += 2;
    return true;
  }
  if (e == '{') {
    const size_t close = Text.find('}', Pos);
    const std::string digits = close == std::string::npos ? "" : Text.substr(Pos + 2, close - Pos - 2);
    char* end = nullptr;
    const long v = std::strtol(digits.c_str(), &end, 10);
    // A missing brace leaves digits empty and so fails here too, before close is used to move Pos.
    if (digits.empty() || *end != '\0' || v < 0 || v > 255) {
      Problem = "\\{ is not followed by a byte value and }";
      return false;
    }
    Out.push_back(static_cast<uint8_t>(v));
    Pos = close + 1;
    return true;
  }
  if (e >= 'a' && e <= 'u') {
    Out.push_back(static_cast<uint8_t>(0x90 + (e - 'a')));
    Pos += 2;
    return true;
  }
  auto column = [](char C) { return C == ' ' ? 0 : C == '\'' ? 1 : C == '.' ? 2 : C == ':' ? 3 : -1; };
  const int left = column(e), right = column(At(Pos + 2));
  // Undoes the block graphics of Escaped. For \': the left column is 1 and the right is 3, giving
  // 80 + 02 + 01 + 04 = 87. At the end of the text At returns 0, which is no column, so a cut-off
  // escape fails.
  if (left >= 0 && right >= 0) {
    // Bit 1 top left, bit 3 bottom left, bit 0 top right, bit 2 bottom right.
    Out.push_back(
        static_cast<uint8_t>(0x80 | ((left & 1) << 1) | ((left & 2) << 2) | (right & 1) | ((right & 2) << 1)));
    Pos += 3;
    return true;
  }
  Problem = std::string("unknown escape \\") + e;
  return false;
}

namespace {

bool IsLetter(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }
bool IsDigit(char C) { return C >= '0' && C <= '9'; }
char Upper(char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; }

class TLine {
 public:
  TLine(const std::string& Text, std::vector<uint8_t>& Out) : FText(Text), FOut(Out) {}

  bool Run(std::string& Problem) {
    while (FPos < FText.size()) {
      if (!Item(Problem)) return false;
    }
    // The space LIST puts after a keyword at the end of a line is never in the text.
    return true;
  }

 private:
  // Both are references: the text and the output must outlive the TLine.
  const std::string& FText;
  std::vector<uint8_t>& FOut;
  size_t FPos = 0;
  bool FQuoted = false, FRem = false;
  bool FAfterTrailing = false;  // the last keyword printed a space after itself
  bool FBin = false;

  char At(size_t I) const { return I < FText.size() ? FText[I] : '\0'; }

  bool Character(std::string& Problem) { return SinclairCharacter(FText, FPos, FOut, Problem); }

  // The longest keyword at FPos that starts and ends a word, or -1.
  int Keyword(size_t& Length) const { return KeywordAt(FPos, Length); }
  // The parameter hides the member FPos, so the space handling in Item can look one place ahead
  // without moving. Length is left untouched on the early return.
  int KeywordAt(size_t FPos, size_t& Length) const {
    if (FPos > 0 && (IsLetter(FText[FPos - 1]) || IsDigit(FText[FPos - 1]) || FText[FPos - 1] == '$')) {
      // Inside a name only the operators are tokens.
      const char c = FText[FPos];
      // Keeps the OR in SCORE from becoming a token.
      if (IsLetter(c)) return -1;
    }
    int best = -1;
    Length = 0;
    for (int i = 0; i < static_cast<int>(std::size(SpectrumTokens)); ++i) {
      const char* name = SpectrumTokens[i];
      const size_t n = std::strlen(name);
      // Longer names win whatever their place in the table: VAL$ and VAL both match the text VAL$,
      // and the shorter would leave a stray $.
      if (n <= Length) continue;
      bool match = FPos + n <= FText.size();
      for (size_t k = 0; match && k < n; ++k) match = Upper(FText[FPos + k]) == name[k];
      if (!match) continue;
      // A keyword ending in a letter must not run on into another, so INK is not found at the
      // start of INKEY$.
      if (IsLetter(name[n - 1]) && IsLetter(At(FPos + n))) continue;
      best = 0xA3 + i;
      Length = n;
    }
    // GOTO, GOSUB without their space.
    for (const auto& [spelling, code] : {std::pair<const char*, int>{"GOTO", 0xEC}, {"GOSUB", 0xED}}) {
      const size_t n = std::strlen(spelling);
      bool match = FPos + n <= FText.size() && !IsLetter(At(FPos + n));
      for (size_t k = 0; match && k < n; ++k) match = Upper(FText[FPos + k]) == spelling[k];
      if (match && n > Length) {
        best = code;
        Length = n;
      }
    }
    return best;
  }

  void Number() {
    FPos = SinclairNumber(FText, FPos, FBin, FOut);
    FBin = false;
  }

  bool Item(std::string& Problem) {
    const char c = FText[FPos];
    // REM is tested before quotes because nothing ends it before the line does; a quote there is
    // plain text.
    if (FRem) return Character(Problem);
    if (FQuoted) {
      // A doubled quote inside a string closes it and opens it again, and both bytes are still
      // written.
      if (c == '"') FQuoted = false;
      return Character(Problem);
    }
    if (c == '"') {
      FQuoted = true;
      FAfterTrailing = false;
      FOut.push_back(0x22);
      ++FPos;
      return true;
    }
    if (c == ' ') {
      // LIST's own spaces: after a keyword, and before one that starts with a letter.
      size_t length = 0;
      const int next = KeywordAt(FPos + 1, length);
      const bool before = next >= 0xC5 && IsLetter(SpectrumTokens[next - 0xA3][0]);
      // One space is dropped, as the lister puts it back: A AND B becomes 41 C6 42. Clearing the
      // flag makes a second space after a keyword count as typed, so it is kept.
      if (FAfterTrailing || before) {
        FAfterTrailing = false;
        ++FPos;
        return true;
      }
      FOut.push_back(0x20);
      ++FPos;
      return true;
    }
    FAfterTrailing = false;
    size_t length = 0;
    const int token = Keyword(length);
    if (token >= 0) {
      FOut.push_back(static_cast<uint8_t>(token));
      FPos += length;
      const char* name = SpectrumTokens[token - 0xA3];
      const char last = name[std::strlen(name) - 1];
      // Must agree with the trailing rule in TLister::Keyword and its caller, which excepts A5 to
      // A7 (RND, INKEY$, PI). If the two differ, spaces are lost or gained on a round trip.
      FAfterTrailing = (IsLetter(last) || last == '$') && (token < 0xA5 || token > 0xA7);
      if (token == 0xEA) {
        FRem = true;
        if (At(FPos) == ' ') ++FPos;  // LIST's space after REM
      }
      // BIN affects the next number only, and any other keyword in between cancels it. BIN 101
      // gives C4, the digits 31 30 31, then 0E 00 00 05 00 00.
      FBin = token == 0xC4;
      return true;
    }
    // The digit in a name such as A1 is part of the name and gets no hidden number.
    const bool inName = FPos > 0 && (IsLetter(FText[FPos - 1]) || IsDigit(FText[FPos - 1]));
    if (!inName && (IsDigit(c) || (c == '.' && IsDigit(At(FPos + 1))))) {
      Number();
      return true;
    }
    return Character(Problem);
  }
};

}  // namespace

TTokenised TokeniseSinclairBasic(const std::string& Text) {
  TTokenised out;
  auto emit = [&](unsigned number, std::vector<uint8_t>& tokens) -> std::string {
    tokens.push_back(0x0D);
    out.Bytes.push_back(static_cast<uint8_t>(number >> 8));
    out.Bytes.push_back(static_cast<uint8_t>(number));
    out.Bytes.push_back(static_cast<uint8_t>(tokens.size()));
    out.Bytes.push_back(static_cast<uint8_t>(tokens.size() >> 8));
    out.Bytes.insert(out.Bytes.end(), tokens.begin(), tokens.end());
    return {};
  };
  ForEachListingLine<TLine>(Text, {0, 9999, true, true}, out, emit);
  return out;
}

}  // namespace quilvane
