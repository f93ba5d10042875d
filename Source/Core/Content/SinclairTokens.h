#pragma once
// The Spectrum's keyword tokens, shared by the lister and the tokeniser.

#include <iterator>

namespace quilvane {

// Spectrum keyword tokens A3-FF.
inline const char* const SpectrumTokens[] = {
    "SPECTRUM", "PLAY",   "RND",   "INKEY$", "PI",     "FN",     "POINT",     "SCREEN$", "ATTR",    "AT",
    "TAB",      "VAL$",   "CODE",  "VAL",    "LEN",    "SIN",    "COS",       "TAN",     "ASN",     "ACS",
    "ATN",      "LN",     "EXP",   "INT",    "SQR",    "SGN",    "ABS",       "PEEK",    "IN",      "USR",
    "STR$",     "CHR$",   "NOT",   "BIN",    "OR",     "AND",    "<=",        ">=",      "<>",      "LINE",
    "THEN",     "TO",     "STEP",  "DEF FN", "CAT",    "FORMAT", "MOVE",      "ERASE",   "OPEN #",  "CLOSE #",
    "MERGE",    "VERIFY", "BEEP",  "CIRCLE", "INK",    "PAPER",  "FLASH",     "BRIGHT",  "INVERSE", "OVER",
    "OUT",      "LPRINT", "LLIST", "STOP",   "READ",   "DATA",   "RESTORE",   "NEW",     "BORDER",  "CONTINUE",
    "DIM",      "REM",    "FOR",   "GO TO",  "GO SUB", "INPUT",  "LOAD",      "LIST",    "LET",     "PAUSE",
    "NEXT",     "POKE",   "PRINT", "PLOT",   "RUN",    "SAVE",   "RANDOMIZE", "IF",      "CLS",     "DRAW",
    "CLEAR",    "RETURN", "COPY"};
static_assert(std::size(SpectrumTokens) == 0x100 - 0xA3);

}  // namespace quilvane
