/*
 * Turns chmod-like words and bare letter lists into masks of attribute bits. Bit maps one letter
 * for both parsers and for IsAttributeChange, so a letter added there reaches all three.
 * ParseAttributeChanges runs that test on each word first, and so has no unknown letters left to
 * handle in its own loop.
 */
#include "CliAttribChanges.h"

#include "CpmFileSystem.h"

namespace cli {

namespace {

// The attribute a letter names; 0 for none. Write is read-only turned round.
uint8_t Bit(char Letter, bool& Inverted) {
  Inverted = false;
  // 0x20 is the bit by which ASCII capitals and small letters differ: 'R' (0x52) becomes 'r'
  // (0x72), so either case is taken.
  switch (Letter | 0x20) {
    case 'r':
    case 'p':
      return quilvane::caReadOnly;
    case 's':
    case 'h':
      return quilvane::caSystem;
    case 'a':
      return quilvane::caArchive;
    case 'w':
      Inverted = true;
      return quilvane::caReadOnly;
    default:
      return 0;
  }
}

const char* const LetterHelp = "r (read-only; p on SAM), w (writable), s (system; h on SAM), a (archive)";

}  // namespace

bool IsAttributeChange(const std::string& Word) {
  if (Word.size() < 2 || (Word[0] != '+' && Word[0] != '-')) return false;
  if (Word.size() > 1 && Word[1] == '-') return false;  // a long option
  bool inverted = false;
  bool letters = false;
  for (size_t i = 1; i < Word.size(); ++i) {
    const char c = Word[i];
    if (c == '+' || c == '-') {
      // A second sign needs a letter before it: "++r" fails here, "+r-" at the final return.
      if (!letters) return false;
      letters = false;
    } else if (Bit(c, inverted) != 0) {
      letters = true;
    } else {
      return false;
    }
  }
  return letters;
}

bool ParseAttributeChanges(const std::vector<std::string>& Words, uint8_t& Set, uint8_t& Clear, std::string& Error) {
  Set = Clear = 0;
  for (const std::string& word : Words) {
    if (!IsAttributeChange(word)) {
      Error = "\"" + word + "\" is not an attribute change: + or - and the letters " + LetterHelp;
      return false;
    }
    bool on = true;
    for (const char c : word) {
      if (c == '+' || c == '-') {
        on = c == '+';
        continue;
      }
      // For "-w" on is false and inverted true, so read-only goes into Set; for "+w" both are true
      // and it goes into Clear.
      bool inverted = false;
      const uint8_t bit = Bit(c, inverted);
      ((on != inverted) ? Set : Clear) |= bit;
    }
  }
  // Tested after the last word, so "+r" and "-r" given as separate words clash too.
  if (Set & Clear) {
    Error = "the changes both set and clear one attribute (\"-w\" sets read-only, \"+w\" clears it)";
    return false;
  }
  return true;
}

bool ParseAttributeLetters(const std::string& Option, const std::string& Text, uint8_t& Bits, std::string& Error) {
  Bits = 0;
  for (const char c : Text) {
    bool inverted = false;
    const uint8_t bit = Bit(c, inverted);
    if (bit == 0 || inverted) {
      Error = Option + ": \"" + Text +
              "\" holds a letter other than r (read-only; p on SAM), s (system; h on SAM), "
              "a (archive)";
      return false;
    }
    Bits |= bit;
  }
  return true;
}

}  // namespace cli
