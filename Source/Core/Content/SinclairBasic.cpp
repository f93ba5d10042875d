// Sinclair BASIC (+3DOS program files) and SAM BASIC: lines of a big-endian number, a
// little-endian length and text ended by 0D, numbers typed as digits followed by a hidden
// 0E and 5 bytes. Characters with no ASCII form are written in zmakebas's escapes.

#include <algorithm>
#include <cstring>
#include <iterator>

#include "Content.h"
#include "SinclairTokens.h"
#include "Utils.h"

namespace quilvane {
namespace {

bool Letter(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }

// zmakebas's escape for a character byte that has no plain ASCII form (or needs one).
std::string Escaped(uint8_t B, bool Sam) {
  if (B == '\\') return "\\\\";
  if (B == 0x60 && !Sam) return "`";
  if (B >= 0x20 && B < 0x7F) return std::string(1, static_cast<char>(B));
  if (B == 0x7F && !Sam) return "\\*";
  if (B >= 0x80 && B <= 0x8F) {
    // Bits 1 and 0: top left and right; bits 3 and 2: bottom left and right.
    static const char column[] = {' ', '\'', '.', ':'};
    const int left = ((B >> 1) & 1) | (((B >> 3) & 1) << 1);
    const int right = (B & 1) | (((B >> 2) & 1) << 1);
    return std::string("\\") + column[left] + column[right];
  }
  if (B >= 0x90 && B <= (Sam ? 0x90 + 18 : 0xA4)) return std::string("\\") + static_cast<char>('a' + (B - 0x90));
  return "\\{" + std::to_string(B) + "}";
}

class TLister {
 public:
  TLister(std::span<const uint8_t> Text, bool Sam, TSinclairListing& Out) : FText(Text), FSam(Sam), FOut(Out) {}

  // The line's text after Prefix (its number).
  std::string Run(std::string Prefix) {
    FBody = std::move(Prefix);
    FBody.reserve(FBody.size() + FText.size() * 2 + 16);
    FStart = FBody.size();
    while (FPos < FText.size()) Item();
    while (FBody.size() > FStart && FBody.back() == ' ' && FTrailing) {
      FBody.pop_back();
      FTrailing = false;
    }
    // The line number and the text are one space apart, which a keyword's own leading space gives.
    if (FBody.size() > FStart && FBody[FStart] != ' ') FBody.insert(FStart, 1, ' ');
    return std::move(FBody);
  }

 private:
  std::span<const uint8_t> FText;
  bool FSam;
  TSinclairListing& FOut;
  size_t FPos = 0;
  std::string FBody;
  size_t FStart = 0;  // where the text starts in FBody, after the line number
  bool FLastSpace = false;
  bool FTrailing = false;  // the last character is a keyword's trailing space
  bool FQuoted = false, FRem = false;

  void Put(char C) {
    FBody += C;
    FLastSpace = C == ' ';
    FTrailing = false;
  }
  void Put(const std::string& S) {
    FBody += S;
    FLastSpace = !S.empty() && S.back() == ' ';
    FTrailing = false;
  }

  void Keyword(const char* Name, bool Leading, bool Trailing) {
    if (Leading && !FLastSpace && Letter(Name[0])) FBody += ' ';
    FBody += Name;
    FLastSpace = false;
    FTrailing = false;
    const char last = Name[std::strlen(Name) - 1];
    if (Trailing && (Letter(last) || last == '$')) {
      FBody += ' ';
      FLastSpace = true;
      FTrailing = true;
    }
  }

  void Item() {
    const uint8_t b = FText[FPos++];
    if (b >= 0x10 && b <= 0x17) {
      // Colour and position controls carry parameter bytes, which may be anything.
      std::string s = "\\{" + std::to_string(b) + "}";
      const size_t params = b >= 0x16 ? 2 : 1;
      for (size_t i = 0; i < params && FPos < FText.size(); ++i) s += "\\{" + std::to_string(FText[FPos++]) + "}";
      Put(s);
      return;
    }
    if (b == 0x0E && !FQuoted && !FRem) {
      if (FPos + 5 > FText.size()) {
        FOut.Notes.push_back("a hidden number runs past the end of its line");
        ++FOut.UnknownBytes;
        FPos = FText.size();
        return;
      }
      FPos += 5;
      return;
    }
    if (b == '"' && !FRem) FQuoted = !FQuoted;
    // Most bytes are plain characters: no escape to make.
    if (b >= 0x20 && b < 0x7F && b != '\\' && (FSam || b != 0x60)) {
      Put(static_cast<char>(b));
      return;
    }
    if (FQuoted || FRem || b < 0x80) {
      // Inside a string or REM every byte is a character; token bytes there are escaped
      // so that zmakebas reads them back as the same byte.
      Put(!FSam && b >= 0xA5  ? "\\{" + std::to_string(b) + "}"
          : FSam && b >= 0xA9 ? "\\{" + std::to_string(b) + "}"
                              : Escaped(b, FSam));
      return;
    }
    if (FSam) {
      SamToken(b);
      return;
    }
    if (b <= 0xA2) {
      Put(Escaped(b, false));
      return;
    }
    const char* name = SpectrumTokens[b - 0xA3];
    Keyword(name, b >= 0xC5, b < 0xA5 || b > 0xA7);
    if (b == 0xEA) FRem = true;
  }

  void SamToken(uint8_t B) {
    if (B < 0x85) {
      Put(Escaped(B, true));
      return;
    }
    if (B == 0xFF) {
      if (FPos >= FText.size()) {
        Put("\\{255}");
        ++FOut.UnknownBytes;
        return;
      }
      const uint8_t f = FText[FPos++];
      const char* name = f >= 0x3B && f <= 0x83 ? SamFunctions[f - 0x3B] : nullptr;
      if (name == nullptr) {
        Put("\\{255}\\{" + std::to_string(f) + "}");
        ++FOut.UnknownBytes;
        return;
      }
      const bool op = f >= 0x7A && f <= 0x80;
      const bool trailing = op || (f >= 0x53 && f <= 0x79) || f == 0x42 || f == 0x43;
      Keyword(name, op, trailing);
      return;
    }
    const char* name = B <= 0xF6 ? SamKeywords[B - 0x85] : nullptr;
    if (name == nullptr) {
      Put("\\{" + std::to_string(B) + "}");
      ++FOut.UnknownBytes;
      return;
    }
    Keyword(name, true, true);
    if (B == 0xB7) FRem = true;
  }
};

TSinclairListing ListLines(std::span<const uint8_t> Program, size_t ProgramLength, bool Sam) {
  TSinclairListing out;
  const size_t end = std::min(ProgramLength, Program.size());
  out.Lines.reserve(end / 24 + 1);
  size_t pos = 0;
  while (pos < end) {
    if (Sam && Program[pos] == 0xFF) {
      ++pos;
      break;
    }
    if (!Sam && Program[pos] >= 0x40) break;  // LIST's own test for the end of the program
    if (pos + 4 > end) {
      out.Notes.push_back(Counted(static_cast<long long>(end - pos), "byte at the end of the program is",
                                  "bytes at the end of the program are") +
                          " no whole line");
      out.UnknownBytes += end - pos;
      pos = end;
      break;
    }
    const uint16_t number = static_cast<uint16_t>((Program[pos] << 8) | Program[pos + 1]);
    const size_t length = Program[pos + 2] | (Program[pos + 3] << 8);
    if (length == 0 || pos + 4 + length > end) {
      out.Notes.push_back(
          Format("line %u's length (%zu) runs past the end of the program; the listing stops there", number, length));
      out.UnknownBytes += end - pos;
      pos = end;
      break;
    }
    std::span<const uint8_t> text = Program.subspan(pos + 4, length);
    if (text.back() == 0x0D)
      text = text.first(text.size() - 1);
    else
      out.Notes.push_back(Format("line %u does not end with 0D where its length says", number));
    if (!out.LineNumbers.empty() && number <= out.LineNumbers.back())
      out.Notes.push_back(Format("line %u follows line %u: the numbers do not ascend", number, out.LineNumbers.back()));
    out.Lines.push_back(TLister(text, Sam, out).Run(std::to_string(number)));
    out.LineNumbers.push_back(number);
    pos += 4 + length;
  }
  if (Sam && (pos == 0 || Program[pos - 1] != 0xFF)) out.Notes.push_back("the program has no end marker (FF)");
  out.VariablesBytes = Program.size() - std::min(pos, Program.size());
  if (out.VariablesBytes > 0)
    out.Notes.push_back(
        Counted(static_cast<long long>(out.VariablesBytes), "byte of variables follows", "bytes of variables follow") +
        " the program");
  if (Program.empty()) out.Notes.push_back("the file is empty");
  return out;
}

}  // namespace

TSinclairListing ListSinclairBasic(std::span<const uint8_t> Program, size_t ProgramLength) {
  return ListLines(Program, ProgramLength, false);
}

TSinclairListing ListSamBasic(std::span<const uint8_t> Program) { return ListLines(Program, SIZE_MAX, true); }

}  // namespace quilvane
