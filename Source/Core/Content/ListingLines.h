// The lines of a BASIC text listing as the tokenisers take them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Content.h"
#include "Utils.h"

namespace quilvane {

struct TListingRules {
  unsigned First = 0, Last = 9999;  // the line numbers the dialect allows
  bool Indented = true;             // blanks may come before the number
  bool AllSpaces = false;           // every space after the number goes, not just one
};

// Tokenises each line that is not blank with TLine (built on what follows the number and
// its space, and the tokens to fill; Run(problem) false when the text cannot be such a
// line) and hands the number and tokens to Emit, which writes them to Out and returns
// what is wrong with the line ("is too long"), or nothing. A line without an allowed
// number, or one TLine or Emit refuses, is a note in Out and is passed over. Lines end in
// LF or CR LF.
template <typename TLine, typename TEmit>
void ForEachListingLine(const std::string& Text, const TListingRules& Rules, TTokenised& Out, TEmit&& Emit) {
  size_t start = 0, lineIndex = 0;
  while (start < Text.size()) {
    size_t end = Text.find('\n', start);
    if (end == std::string::npos) end = Text.size();
    std::string line = Text.substr(start, end - start);
    start = end + 1;
    ++lineIndex;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    size_t pos = Rules.Indented ? first : 0;
    const size_t digitsFrom = pos;
    unsigned number = 0;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9' && number <= Rules.Last)
      number = number * 10 + static_cast<unsigned>(line[pos++] - '0');
    if (pos == digitsFrom || number < Rules.First || number > Rules.Last) {
      Out.Ok = false;
      Out.Notes.push_back(
          Format("text line %zu does not start with a line number from %u to %u", lineIndex, Rules.First, Rules.Last));
      continue;
    }
    if (Rules.AllSpaces)
      while (pos < line.size() && line[pos] == ' ') ++pos;
    else if (pos < line.size() && line[pos] == ' ')
      ++pos;
    std::vector<uint8_t> tokens;
    std::string problem;
    if (!TLine(line.substr(pos), tokens).Run(problem)) {
      Out.Ok = false;
      Out.Notes.push_back(Format("line %u: %s", number, problem.c_str()));
      continue;
    }
    if (const std::string wrong = Emit(number, tokens); !wrong.empty()) {
      Out.Ok = false;
      Out.Notes.push_back(Format("line %u %s", number, wrong.c_str()));
    }
  }
}

}  // namespace quilvane
