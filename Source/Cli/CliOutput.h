#pragma once
// Turning the core's single-byte texts into terminal and JSON output.

#include <iosfwd>
#include <string>
#include <string_view>

#include "DetailRows.h"
#include "Utils.h"

namespace cli {

// Model text (creator, sector bytes, messages) is one byte per character, as the
// window shows it: mapped to UTF-8 the same one-to-one way.
using quilvane::Latin1ToUtf8;
// The reverse for text typed on the command line; text that is not valid UTF-8, or
// holds characters beyond one byte, is taken byte for byte.
std::string Utf8ToLatin1(std::string_view Text);

// For a terminal: model text as UTF-8 with control characters (C0, DEL, C1) shown as
// \xNN, so disk bytes can never drive the terminal.
std::string TerminalText(std::string_view ModelText);
// The same escaping for text that is already in the locale's encoding (paths, errors):
// C0 controls (newline too), DEL, U+0080 to U+009F and stray bytes 0x80 to 0x9F become
// \xNN; other UTF-8 passes through.
std::string TerminalNative(std::string_view NativeText);

// "1 file", "2 files": N with the noun in the number it takes.
std::string Counted(long long N, const char* One, const char* Many);

// Prints a table: columns padded to their widest cell and aligned as the window
// aligns them, two blanks apart, the last column unpadded.
void PrintTable(std::ostream& Out, const quilvane::TDetailTable& Table, const std::string& Indent);
// Key/value rows as "Key  Value" with the keys padded to one width.
void PrintKeyValues(std::ostream& Out, const quilvane::TDetailTable& Table, const std::string& Indent);

}  // namespace cli
