// Locomotive BASIC text back to the program the CPC saves: the inverse of the lister,
// so that tokenising a listing gives the listed bytes back. Where the text alone cannot
// tell two forms apart it takes the one the machine's own tokeniser writes: a space LIST
// could have added is taken as typed (as real programs mostly have it).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "Content.h"
#include "ListingLines.h"
#include "LocomotiveTokens.h"
#include "Utils.h"

namespace quilvane {
namespace {

bool IsWordChar(char C) {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '.';
}
bool IsLetter(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }
bool IsDigit(char C) { return C >= '0' && C <= '9'; }
int HexValue(char C) {
  if (IsDigit(C)) return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}

// Keywords after which a number is a line number (stored as 1E).
bool TakesLineNumbers(uint8_t Token) {
  switch (Token) {
    case 0xA0:  // GOTO
    case 0x9F:  // GOSUB
    case 0xEB:  // THEN
    case 0x97:  // ELSE
    case 0xC7:  // RESTORE
    case 0xC8:  // RESUME
    case 0xCA:  // RUN
    case 0xA7:  // LIST
    case 0x92:  // DELETE
    case 0xC6:  // RENUM
    case 0x96:  // EDIT
    case 0x81:  // AUTO
    case 0xB4:  // ON ERROR GOTO 0 never takes one, but keeps the table whole
      return true;
    default:
      return false;
  }
}

class TLineTokeniser {
 public:
  TLineTokeniser(const std::string& Text, std::vector<uint8_t>& Out) : FText(Text), FOut(Out) {}

  // False with Problem set when the text cannot be a line LIST printed.
  bool Run(std::string& Problem) {
    while (FPos < FText.size()) {
      if (!Item(Problem)) return false;
    }
    return true;
  }

 private:
  const std::string& FText;
  std::vector<uint8_t>& FOut;
  size_t FPos = 0;
  bool FSpace = false;        // the lister's "space wanted" flag after the last item
  bool FLineNumbers = false;  // the next number is a line number
  bool FAfterLineNumber = false;
  bool FData = false;

  char At(size_t I) const { return I < FText.size() ? FText[I] : '\0'; }

  // An escape \xNN inside a string or REM.
  uint8_t Literal() {
    if (At(FPos) == '\\' && At(FPos + 1) == 'x' && HexValue(At(FPos + 2)) >= 0 && HexValue(At(FPos + 3)) >= 0) {
      const auto b = static_cast<uint8_t>(HexValue(At(FPos + 2)) * 16 + HexValue(At(FPos + 3)));
      FPos += 4;
      return b;
    }
    return static_cast<uint8_t>(FText[FPos++]);
  }

  void Keyword(uint8_t Token, const char* Name) {
    if (Token == 0x97 || Token == 0xC0) FOut.push_back(0x01);  // the hidden ':'
    FOut.push_back(Token);
    const size_t n = std::strlen(Name);
    FSpace = IsWordChar(Name[n - 1]) && std::strcmp(Name, "FN") != 0;
    FLineNumbers = TakesLineNumbers(Token);
    FPos += n;
    if (Token == 0xC5 || Token == 0xC0) {
      while (FPos < FText.size()) FOut.push_back(Literal());
    }
    // DATA items and the letter ranges of DEFINT, DEFREAL and DEFSTR are kept as typed.
    if (Token == 0x8C || (Token >= 0x8E && Token <= 0x90)) FData = true;
  }

  void Function(uint8_t Code, const char* Name) {
    FOut.push_back(0xFF);
    FOut.push_back(Code);
    const size_t n = std::strlen(Name);
    FSpace = IsWordChar(Name[n - 1]);
    FPos += n;
  }

  // The longest keyword or function spelled at FPos that does not run into a name.
  bool Word() {
    // The spellable names by first letter, longest first, each with its length.
    struct TName {
      std::string_view Text;
      int Code;
      bool Function;
    };
    static const auto byLetter = [] {
      std::array<std::vector<TName>, 128> table;
      for (int i = 0; i < 128; ++i) {
        if (LocomotiveKeywords[i] != nullptr && IsLetter(LocomotiveKeywords[i][0]))
          table[static_cast<size_t>(LocomotiveKeywords[i][0])].push_back({LocomotiveKeywords[i], 0x80 + i, false});
        if (LocomotiveFunctions[i] != nullptr)
          table[static_cast<size_t>(LocomotiveFunctions[i][0])].push_back({LocomotiveFunctions[i], i, true});
      }
      for (auto& names : table)
        std::stable_sort(names.begin(), names.end(),
                         [](const TName& A, const TName& B) { return A.Text.size() > B.Text.size(); });
      return table;
    }();
    const auto first = static_cast<unsigned char>(FText[FPos]);
    if (first >= 128) return false;
    for (const TName& name : byLetter[first]) {
      const size_t n = name.Text.size();
      if (FText.compare(FPos, n, name.Text) != 0) continue;
      // A keyword ending in a letter must not be the start of a longer name, except FN.
      if (IsWordChar(name.Text.back()) && IsWordChar(At(FPos + n)) && name.Text != "FN") continue;
      if (name.Function)
        Function(static_cast<uint8_t>(name.Code), LocomotiveFunctions[name.Code]);
      else
        Keyword(static_cast<uint8_t>(name.Code), LocomotiveKeywords[name.Code - 0x80]);
      return true;
    }
    return false;
  }

  void Name(const std::string& N) {
    FOut.push_back(0x00);
    FOut.push_back(0x00);
    for (size_t i = 0; i < N.size(); ++i) FOut.push_back(static_cast<uint8_t>(N[i] | (i + 1 == N.size() ? 0x80 : 0)));
  }

  void Variable() {
    size_t end = FPos;
    while (IsWordChar(At(end))) ++end;
    const std::string name = FText.substr(FPos, end - FPos);
    FPos = end;
    const char suffix = At(FPos);
    if (suffix == '%' || suffix == '$' || suffix == '!') {
      FOut.push_back(suffix == '%' ? 0x02 : suffix == '$' ? 0x03 : 0x04);
      ++FPos;
      Name(name);
      FSpace = false;
    } else {
      FOut.push_back(0x0D);
      Name(name);
      FSpace = true;
    }
  }

  bool Number(std::string& Problem) {
    size_t end = FPos;
    while (IsDigit(At(end))) ++end;
    bool real = false;
    if (At(end) == '.') {
      real = true;
      ++end;
      while (IsDigit(At(end))) ++end;
    }
    if ((At(end) == 'E' || At(end) == 'e') &&
        (IsDigit(At(end + 1)) || ((At(end + 1) == '+' || At(end + 1) == '-') && IsDigit(At(end + 2))))) {
      real = true;
      end += 2;
      while (IsDigit(At(end))) ++end;
    }
    const std::string text = FText.substr(FPos, end - FPos);
    FPos = end;
    FSpace = true;
    const double value = std::strtod(text.c_str(), nullptr);
    if (!real && value <= 65535 && FLineNumbers) {
      FAfterLineNumber = true;
      FOut.push_back(0x1E);
      FOut.push_back(static_cast<uint8_t>(static_cast<unsigned>(value)));
      FOut.push_back(static_cast<uint8_t>(static_cast<unsigned>(value) >> 8));
      return true;
    }
    if (!real && value <= 9) {  // the machine writes 10 as 19 0A, though 18 lists as 10 too
      FOut.push_back(static_cast<uint8_t>(0x0E + static_cast<int>(value)));
    } else if (!real && value <= 255) {
      FOut.push_back(0x19);
      FOut.push_back(static_cast<uint8_t>(value));
    } else if (!real && value <= 32767) {
      FOut.push_back(0x1A);
      FOut.push_back(static_cast<uint8_t>(static_cast<unsigned>(value)));
      FOut.push_back(static_cast<uint8_t>(static_cast<unsigned>(value) >> 8));
    } else {
      uint8_t bytes[5];
      if (!EncodeLocomotiveReal(value, bytes)) {
        Problem = "the number " + text + " is out of range";
        return false;
      }
      FOut.push_back(0x1F);
      FOut.insert(FOut.end(), bytes, bytes + 5);
    }
    return true;
  }

  bool Item(std::string& Problem) {
    const char c = FText[FPos];
    // Only the numbers right after GOTO and its kind (and a list or range of them) are
    // line numbers: "THEN f=1" holds an ordinary 1.
    if (c != ' ' && !IsDigit(c) && !((c == ',' || c == '-') && FAfterLineNumber)) FLineNumbers = false;
    FAfterLineNumber = false;
    if (c == ' ') {
      FOut.push_back(0x20);
      ++FPos;
      FSpace = false;
      return true;
    }
    if (c == '"') {
      FOut.push_back(0x22);
      ++FPos;
      while (FPos < FText.size() && FText[FPos] != '"') FOut.push_back(Literal());
      if (FPos < FText.size()) {
        FOut.push_back(0x22);
        ++FPos;
      }
      FSpace = false;
      return true;
    }
    if (c == ':') {
      FOut.push_back(0x01);
      ++FPos;
      FSpace = false;
      FLineNumbers = false;
      FData = false;
      return true;
    }
    if (FData) {
      FOut.push_back(static_cast<uint8_t>(c));
      ++FPos;
      FSpace = false;
      return true;
    }
    if (c == '\'') {
      Keyword(0xC0, "'");
      return true;
    }
    if (c == '|') {
      size_t end = FPos + 1;
      while (IsWordChar(At(end))) ++end;
      if (end == FPos + 1) {
        Problem = "'|' is not followed by a command name";
        return false;
      }
      FOut.push_back(0x7C);
      FOut.push_back(0x00);
      const std::string name = FText.substr(FPos + 1, end - FPos - 1);
      for (size_t i = 0; i < name.size(); ++i)
        FOut.push_back(static_cast<uint8_t>(name[i] | (i + 1 == name.size() ? 0x80 : 0)));
      FPos = end;
      FSpace = true;
      return true;
    }
    if (c == '&') {
      const bool binary = At(FPos + 1) == 'X' || At(FPos + 1) == 'x';
      const bool h = At(FPos + 1) == 'H' || At(FPos + 1) == 'h';
      size_t end = FPos + 1 + (binary || h ? 1 : 0);
      unsigned value = 0;
      const size_t digitsFrom = end;
      while (binary ? (At(end) == '0' || At(end) == '1') : HexValue(At(end)) >= 0) {
        value = value * (binary ? 2 : 16) + static_cast<unsigned>(HexValue(At(end)));
        ++end;
      }
      if (end == digitsFrom || value > 0xFFFF) {
        Problem = "a number after '&' is missing or too large";
        return false;
      }
      FOut.push_back(binary ? 0x1B : 0x1C);
      FOut.push_back(static_cast<uint8_t>(value));
      FOut.push_back(static_cast<uint8_t>(value >> 8));
      FPos = end;
      FSpace = true;
      return true;
    }
    if (IsDigit(c) || (c == '.' && IsDigit(At(FPos + 1)))) return Number(Problem);
    if (IsLetter(c)) {
      // Keywords are listed in capitals; a name may hold small or capital letters.
      if (FText.compare(FPos, 15, "ON ERROR GOTO 0") == 0 && !IsWordChar(At(FPos + 15))) {
        Keyword(0xB4, "ON ERROR GOTO 0");
        return true;
      }
      if (FText.compare(FPos, 8, "ON BREAK") == 0 && !IsWordChar(At(FPos + 8))) {
        Keyword(0xB3, "ON BREAK");
        return true;
      }
      if (FText.compare(FPos, 5, "ON SQ") == 0 && !IsWordChar(At(FPos + 5))) {
        Keyword(0xB5, "ON SQ");
        return true;
      }
      if (Word()) return true;
      Variable();
      return true;
    }
    static const char* const operators[] = {">=", "<>", "<=", ">", "=", "<", "+", "-", "*", "/", "^", "\\"};
    for (const char* op : operators) {
      const size_t n = std::strlen(op);
      if (FText.compare(FPos, n, op) == 0) {
        for (int i = 0; i < 128; ++i)
          if (LocomotiveKeywords[i] != nullptr && std::strcmp(LocomotiveKeywords[i], op) == 0) {
            FOut.push_back(static_cast<uint8_t>(0x80 + i));
            break;
          }
        FPos += n;
        FSpace = false;
        return true;
      }
    }
    if (static_cast<uint8_t>(c) < 0x20 || static_cast<uint8_t>(c) >= 0x7F) {
      Problem = "a character that is not ASCII stands outside a string";
      return false;
    }
    FOut.push_back(static_cast<uint8_t>(c));
    ++FPos;
    FSpace = false;
    return true;
  }
};

}  // namespace

bool EncodeLocomotiveReal(double Value, uint8_t (&Bytes)[5]) {
  std::memset(Bytes, 0, 5);
  if (Value == 0) return true;
  const bool negative = Value < 0;
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(Value), &exponent);  // 0.5 <= fraction < 1
  auto mantissa = static_cast<uint64_t>(std::llround(std::ldexp(fraction, 32)));
  if (mantissa > 0xFFFFFFFFull) {
    mantissa >>= 1;
    ++exponent;
  }
  if (exponent + 128 <= 0 || exponent + 128 > 255) return false;
  const auto m = static_cast<uint32_t>(mantissa);
  Bytes[0] = static_cast<uint8_t>(m);
  Bytes[1] = static_cast<uint8_t>(m >> 8);
  Bytes[2] = static_cast<uint8_t>(m >> 16);
  Bytes[3] = static_cast<uint8_t>(((m >> 24) & 0x7F) | (negative ? 0x80 : 0));
  Bytes[4] = static_cast<uint8_t>(exponent + 128);
  return true;
}

TTokenised TokeniseLocomotiveBasic(const std::string& Text) {
  TTokenised out;
  auto emit = [&](unsigned number, std::vector<uint8_t>& tokens) -> std::string {
    const size_t length = tokens.size() + 5;
    if (length > 0xFFFF) return "is too long";
    out.Bytes.push_back(static_cast<uint8_t>(length));
    out.Bytes.push_back(static_cast<uint8_t>(length >> 8));
    out.Bytes.push_back(static_cast<uint8_t>(number));
    out.Bytes.push_back(static_cast<uint8_t>(number >> 8));
    out.Bytes.insert(out.Bytes.end(), tokens.begin(), tokens.end());
    out.Bytes.push_back(0x00);
    return {};
  };
  ForEachListingLine<TLineTokeniser>(Text, {1, 65535, false, false}, out, emit);
  out.Bytes.push_back(0x00);
  out.Bytes.push_back(0x00);
  return out;
}

}  // namespace quilvane
