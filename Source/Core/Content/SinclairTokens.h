#pragma once
// The Spectrum's and the SAM's keyword tokens, shared by the listers and the tokenisers.

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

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

// SAM keywords 85-F6 (null: unused).
inline const char* const SamKeywords[] = {
    "USING",    "WRITE",  "AT",    "TAB",       "OFF",    "WHILE",       "UNTIL",    "LINE",     "THEN",
    "TO",       "STEP",   "DIR",   "FORMAT",    "ERASE",  "MOVE",        "SAVE",     "LOAD",     "MERGE",
    "VERIFY",   "OPEN",   "CLOSE", "CIRCLE",    "PLOT",   "LET",         "BLITZ",    "BORDER",   "CLS",
    "PALETTE",  "PEN",    "PAPER", "FLASH",     "BRIGHT", "INVERSE",     "OVER",     "FATPIX",   "CSIZE",
    "BLOCKS",   "MODE",   "GRAB",  "PUT",       "BEEP",   "SOUND",       "NEW",      "RUN",      "STOP",
    "CONTINUE", "CLEAR",  "GO TO", "GO SUB",    "RETURN", "REM",         "READ",     "DATA",     "RESTORE",
    "PRINT",    "LPRINT", "LIST",  "LLIST",     "DUMP",   "FOR",         "NEXT",     "PAUSE",    "DRAW",
    "DEFAULT",  "DIM",    "INPUT", "RANDOMIZE", "DEF FN", "DEF KEYCODE", "DEF PROC", "END PROC", "RENUM",
    "DELETE",   "REF",    "COPY",  nullptr,     "KEYIN",  "LOCAL",       "LOOP IF",  "DO",       "LOOP",
    "EXIT IF",  "IF",     "IF",    "ELSE",      "ELSE",   "END IF",      "KEY",      "ON ERROR", "ON",
    "GET",      "OUT",    "POKE",  "DPOKE",     "RENAME", "CALL",        "ROLL",     "SCROLL",   "SCREEN",
    "DISPLAY",  "BOOT",   "LABEL", "FILL",      "WINDOW", "AUTO",        "POP",      "RECORD",   "DEVICE",
    "PROTECT",  "HIDE",   "ZAP",   "POW",       "BOOM",   "ZOOM"};
static_assert(std::size(SamKeywords) == 0xF7 - 0x85);

// SAM functions after FF, codes 3B-83.
inline const char* const SamFunctions[] = {
    "PI",    "RND",   "POINT",  "FREE",  "LENGTH", "ITEM",   "ATTR",    "FN",    "BIN",    "XMOUSE", "YMOUSE",
    "XPEN",  "YPEN",  "RAMTOP", nullptr, "INSTR",  "INKEY$", "SCREEN$", "MEM$",  nullptr,  "PATH$",  "STRING$",
    nullptr, nullptr, "SIN",    "COS",   "TAN",    "ASN",    "ACS",     "ATN",   "LN",     "EXP",    "ABS",
    "SGN",   "SQR",   "INT",    "USR",   "IN",     "PEEK",   "DPEEK",   "DVAR",  "SVAR",   "BUTTON", "EOF",
    "PTR",   nullptr, "UDG",    nullptr, "LEN",    "CODE",   "VAL$",    "VAL",   "TRUNC$", "CHR$",   "STR$",
    "BIN$",  "HEX$",  "USR$",   nullptr, "NOT",    nullptr,  nullptr,   nullptr, "MOD",    "DIV",    "BOR",
    nullptr, "BAND",  "OR",     "AND",   "<>",     "<=",     ">="};
static_assert(std::size(SamFunctions) == 0x84 - 0x3B);

// The hidden 0E and 5 bytes that follow a number's digits: integers to 65535 in the short
// form, others as floating point with the mantissa rounded to nearest.
void SinclairHiddenNumber(double Value, std::vector<uint8_t>& Out);
// A number in the text from Start (binary digits after BIN), written as typed and then
// hidden; where it ends.
size_t SinclairNumber(const std::string& Text, size_t Start, bool Binary, std::vector<uint8_t>& Out);
// The character at Pos in zmakebas's notation (an escape, or itself) as its byte; Pos
// moves past it. False with Problem for an escape that names nothing.
bool SinclairCharacter(const std::string& Text, size_t& Pos, std::vector<uint8_t>& Out, std::string& Problem);

}  // namespace quilvane
