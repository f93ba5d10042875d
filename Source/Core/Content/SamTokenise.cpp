// SAM BASIC text, as the lister writes it, back to the program bytes: keywords (85-F6)
// and functions (FF and a code) found in capitals, as LIST writes them, outside strings
// and REM (so a name such as "mode" or "loop" stays a name), the
// spaces LIST puts around them dropped, each number followed by its hidden 0E form,
// zmakebas escapes turned into their bytes, and the FF that ends the program.

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "Content.h"
#include "ListingLines.h"
#include "SinclairTokens.h"
#include "Utils.h"

namespace quilvane {
namespace {

bool IsLetter(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }
bool IsDigit(char C) { return C >= '0' && C <= '9'; }

constexpr uint8_t SamRem = 0xB7;
constexpr uint8_t SamThen = 0x8D;
constexpr uint8_t SamLongIf = 0xD7, SamShortIf = 0xD8, SamLongElse = 0xD9, SamShortElse = 0xDA;
constexpr uint8_t SamBinFunction = 0x43;

// One token of the tables: a keyword byte, or FF and a function code.
struct TSamToken {
  std::string_view Name;
  uint8_t Code;
  bool Function;
  bool Leading, Trailing;  // the spaces LIST puts around it, as the lister's rules give them
};

bool EndsWordly(std::string_view Name) { return IsLetter(Name.back()) || Name.back() == '$'; }

std::vector<TSamToken> MakeTokens() {
  std::vector<TSamToken> tokens;
  for (size_t i = 0; i < std::size(SamKeywords); ++i) {
    if (!SamKeywords[i]) continue;
    const auto code = static_cast<uint8_t>(0x85 + i);
    // The second IF and ELSE are the same words: the first of each pair is found by
    // name, the line decides between them.
    if (code == SamShortIf || code == SamShortElse) continue;
    const std::string_view name = SamKeywords[i];
    tokens.push_back({name, code, false, IsLetter(name[0]), EndsWordly(name)});
  }
  for (size_t i = 0; i < std::size(SamFunctions); ++i) {
    if (!SamFunctions[i]) continue;
    const auto code = static_cast<uint8_t>(0x3B + i);
    const std::string_view name = SamFunctions[i];
    const bool op = code >= 0x7A && code <= 0x80;
    const bool trailing = op || (code >= 0x53 && code <= 0x79) || code == 0x42 || code == 0x43;
    tokens.push_back({name, code, true, op && IsLetter(name[0]), trailing && EndsWordly(name)});
  }
  return tokens;
}

const std::vector<TSamToken>& Tokens() {
  static const std::vector<TSamToken> tokens = MakeTokens();
  return tokens;
}

class TSamLine {
 public:
  TSamLine(const std::string& Text, std::vector<uint8_t>& Out) : FText(Text), FOut(Out) {}

  bool Run(std::string& Problem) {
    while (FPos < FText.size())
      if (!Item(Problem)) return false;
    return true;
  }

 private:
  const std::string& FText;
  std::vector<uint8_t>& FOut;
  size_t FPos = 0;
  bool FQuoted = false, FRem = false;
  bool FAfterTrailing = false;  // the last token printed a space after itself
  bool FInName = false;         // inside a variable's or label's name
  bool FBin = false;            // digits after BIN are binary
  bool FShortIf = false;        // an IF on this line has its THEN: its ELSE is the short one

  char At(size_t I) const { return I < FText.size() ? FText[I] : '\0'; }

  // The longest token at Pos that starts and ends a word; null for none.
  const TSamToken* TokenAt(size_t Pos) const {
    const TSamToken* best = nullptr;
    for (const TSamToken& t : Tokens()) {
      const size_t n = t.Name.size();
      if (best && n <= best->Name.size()) continue;
      if (Pos + n > FText.size()) continue;
      bool match = true;
      for (size_t k = 0; match && k < n; ++k) match = FText[Pos + k] == t.Name[k];
      if (!match) continue;
      // A name goes on where a letter follows; LIST writes a space after a word that wants
      // one, so a digit there is a name's too.
      if (IsLetter(t.Name.back()) && IsLetter(At(Pos + n))) continue;
      if (t.Trailing && IsDigit(At(Pos + n))) continue;
      best = &t;
    }
    return best;
  }

  void Number() {
    FPos = SinclairNumber(FText, FPos, FBin, FOut);
    FBin = false;
  }

  // IF with a THEN after it on the line is the short form; without, the long (block) one.
  bool ThenFollows(size_t From) const {
    bool quoted = false;
    for (size_t i = From; i < FText.size(); ++i) {
      if (FText[i] == '"') quoted = !quoted;
      if (quoted || (i > 0 && IsLetter(FText[i - 1]))) continue;
      if (const TSamToken* t = TokenAt(i); t && !t->Function && t->Code == SamThen) return true;
      if (const TSamToken* t = TokenAt(i); t && !t->Function && t->Code == SamRem) return false;
    }
    return false;
  }

  void Token(const TSamToken& T) {
    uint8_t code = T.Code;
    if (!T.Function && code == SamLongIf && ThenFollows(FPos + T.Name.size())) {
      code = SamShortIf;
      FShortIf = true;
    }
    if (!T.Function && code == SamLongElse && FShortIf) code = SamShortElse;
    if (T.Function) FOut.push_back(0xFF);
    FOut.push_back(code);
    FPos += T.Name.size();
    FAfterTrailing = T.Trailing;
    FInName = false;
    FBin = T.Function && code == SamBinFunction;
    if (!T.Function && code == SamRem) {
      FRem = true;
      if (At(FPos) == ' ') ++FPos;  // LIST's space after REM
    }
  }

  bool Item(std::string& Problem) {
    const char c = FText[FPos];
    if (FRem) return SinclairCharacter(FText, FPos, FOut, Problem);
    if (FQuoted) {
      if (c == '"') FQuoted = false;
      return SinclairCharacter(FText, FPos, FOut, Problem);
    }
    if (c == '"') {
      FQuoted = true;
      FAfterTrailing = FInName = false;
      FOut.push_back(0x22);
      ++FPos;
      return true;
    }
    if (c == ' ') {
      // LIST's own spaces: one after a token that wants it, and one before a token that
      // wants it where the text before is no space.
      const TSamToken* next = TokenAt(FPos + 1);
      const bool before = next && next->Leading && FPos > 0 && FText[FPos - 1] != ' ';
      FInName = false;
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
    // Inside a name only the tokens that are no letters (<>, <=, >=) are found.
    if (const TSamToken* t = TokenAt(FPos); t && (!FInName || !IsLetter(t->Name[0]))) {
      Token(*t);
      return true;
    }
    if (!FInName && (IsDigit(c) || (c == '.' && IsDigit(At(FPos + 1))))) {
      Number();
      return true;
    }
    FInName = IsLetter(c) || (FInName && (IsDigit(c) || c == '$' || c == '_'));
    return SinclairCharacter(FText, FPos, FOut, Problem);
  }
};

}  // namespace

TTokenised TokeniseSamBasic(const std::string& Text) {
  TTokenised out;
  // A line number's high byte never reaches FF, the end marker.
  auto emit = [&](unsigned number, std::vector<uint8_t>& tokens) -> std::string {
    tokens.push_back(0x0D);
    if (tokens.size() > 0xFFFF) return "is longer than a line's length field holds";
    out.Bytes.push_back(static_cast<uint8_t>(number >> 8));
    out.Bytes.push_back(static_cast<uint8_t>(number));
    out.Bytes.push_back(static_cast<uint8_t>(tokens.size()));
    out.Bytes.push_back(static_cast<uint8_t>(tokens.size() >> 8));
    out.Bytes.insert(out.Bytes.end(), tokens.begin(), tokens.end());
    return {};
  };
  ForEachListingLine<TSamLine>(Text, {0, 65279, true, false}, out, emit);
  out.Bytes.push_back(0xFF);
  return out;
}

}  // namespace quilvane
