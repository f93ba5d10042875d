#pragma once
// The names --format takes, in one table for every command: a built-in format (what new
// makes, by the number 'formats' lists or by name) and a raw geometry (how a raw file is
// read) share a name wherever they describe the same disk.

#include <span>
#include <string>
#include <vector>

#include "Containers.h"

namespace cli {

struct TFormatName {
  const char* Name;
  int BuiltIn;      // the built-in format's row, or -1 for a raw geometry only
  const char* Raw;  // the raw geometry of the same disk, or null when the raw reader has none
};
std::span<const TFormatName> FormatNames();

// "pcw180, pcw720, ...": the names, in the table's order: all of them, those new makes, or
// those a raw image can be read by.
enum TNameKind { nkAll, nkBuiltIn, nkRaw };
std::string FormatNameList(TNameKind Kind = nkAll);
// The short name of built-in format Row ("" for none).
std::string BuiltInFormatName(int Row);

// For a command that reads an image: the raw geometry Text names (a name, or a built-in
// format's number), as an index into RawFormats(); -1 for an empty Text. False with
// Error set when Text names nothing, or a format the raw reader has no geometry for.
bool ParseReadFormat(const std::string& Text, int& RawIndex, std::string& Error);
// For new: the built-in format Text names (its number or name); 0 for an empty Text.
bool ParseNewFormat(const std::string& Text, int& Row, std::string& Error);

// The image files a command reads, from the format table: "DSK, IMD, SAD, HFE, SCP, MFI or
// raw (.img/.raw/.mgt), or any of them in gzip or zip".
std::string ReadContainersHelp();

// A format's short name, its label before any bracket: "DSK", "HFE", "Raw sectors".
std::string FormatShortName(const quilvane::TFileFormat& Format);
// The same as a sentence has it: "DSK", "HFE", "raw sectors".
std::string SentenceName(const quilvane::TFileFormat& Format);
// "a, b or c".
std::string JoinOr(const std::vector<std::string>& Items);
// The image formats, one entry per file kind (HFE's two versions are one), only those
// that write when Writing, with their extensions when asked: "DSK (.dsk/.edsk)".
std::vector<std::string> FormatList(bool Writing, bool Extensions);

// The help of --format, ending in the list the completion offers.
std::string ReadFormatHelp();
std::string NewFormatHelp();

}  // namespace cli
