#include "CliFormatNames.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "CliNumbers.h"
#include "Containers.h"
#include "DskFormatSpecification.h"

namespace cli {

namespace {

// The built-in rows first, in their order; then the raw geometries no built-in format
// makes. A built-in format and a raw geometry share a row where sides, tracks, sectors,
// size and first ID agree.
constexpr TFormatName Names[] = {
    {"pcw180", 0, "pcw180"},   {"pcw720", 1, "pcw720"},          {"cpcsys", 2, "cpcsys"},  {"cpcdata", 3, "cpcdata"},
    {"hiform203", 4, nullptr}, {"supermat192", 5, "pcw200"},     {"ultra208", 6, nullptr}, {"cpcibm", 7, "ibm160"},
    {"mgt800", 8, "mgt800"},   {"mgt800-img", -1, "mgt800-img"}, {"pcw200", -1, "pcw200"}, {"ibm160", -1, "ibm160"},
    {"ibm320", -1, "ibm320"},  {"ibm360", -1, "ibm360"},
};

std::string Lower(std::string Text) {
  for (char& c : Text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return Text;
}

// The row Text names: by name, or a built-in format's number; null for none.
const TFormatName* Find(const std::string& Text) {
  const std::string name = Lower(Text);
  for (const TFormatName& n : Names)
    if (name == n.Name) return &n;
  int32_t number = -1;
  if (ParseNumber(Text, number))
    for (const TFormatName& n : Names)
      if (n.BuiltIn >= 0 && n.BuiltIn == number) return &n;
  return nullptr;
}

std::string Unknown(const std::string& Text, TNameKind Kind) {
  return "--format: \"" + Text + "\" is not a format; choose a number 0 to " +
         std::to_string(quilvane::BuiltInFormatCount - 1) + " or one of " + FormatNameList(Kind);
}

}  // namespace

std::span<const TFormatName> FormatNames() { return Names; }

std::string FormatNameList(TNameKind Kind) {
  std::string list;
  for (const TFormatName& n : Names)
    if (Kind == nkAll || (Kind == nkBuiltIn && n.BuiltIn >= 0) || (Kind == nkRaw && n.Raw))
      list += std::string(list.empty() ? "" : ", ") + n.Name;
  return list;
}

std::string BuiltInFormatName(int Row) {
  for (const TFormatName& n : Names)
    if (n.BuiltIn == Row) return n.Name;
  return "";
}

bool ParseReadFormat(const std::string& Text, int& RawIndex, std::string& Error) {
  RawIndex = -1;
  if (Text.empty()) return true;
  const TFormatName* n = Find(Text);
  if (!n) {
    Error = Unknown(Text, nkRaw);
    return false;
  }
  if (!n->Raw) {
    std::string raw;
    for (const TFormatName& r : Names)
      if (r.Raw && r.Raw == std::string(r.Name)) raw += std::string(raw.empty() ? "" : ", ") + r.Name;
    Error = std::string("--format: ") + n->Name +
            " is a format new makes, with no raw geometry; the raw geometries are " + raw;
    return false;
  }
  RawIndex = quilvane::FindRawFormat(n->Raw);
  return RawIndex >= 0;
}

bool ParseNewFormat(const std::string& Text, int& Row, std::string& Error) {
  Row = 0;
  if (Text.empty()) return true;
  const TFormatName* n = Find(Text);
  if (!n) {
    int32_t number = 0;
    if (ParseNumber(Text, number))
      Error = "--format: " + Text + " is outside 0 to " + std::to_string(quilvane::BuiltInFormatCount - 1);
    else
      Error = Unknown(Text, nkBuiltIn);
    return false;
  }
  if (n->BuiltIn < 0) {
    Error = std::string("--format: ") + n->Name + " is a raw geometry only, no built-in format; new makes " +
            FormatNameList(nkBuiltIn) + " (0 to " + std::to_string(quilvane::BuiltInFormatCount - 1) + ")";
    return false;
  }
  Row = n->BuiltIn;
  return true;
}

std::string ReadContainersHelp() {
  std::vector<std::string> images, archives;
  std::string raw;
  for (const quilvane::TFileFormat& format : quilvane::FileFormats()) {
    if (format.Archive) {
      archives.emplace_back(format.Name);
      continue;
    }
    // The raw reader is named by what it reads, and by its names, as it has no signature.
    if (std::string(format.Name) == "raw") {
      raw = "raw (";
      for (const char* extension : format.Extensions) raw += std::string(raw.size() > 5 ? "/" : "") + extension;
      raw += ")";
      continue;
    }
    // The label's first word: HFE's two versions are one kind of file.
    const std::string label(format.Label);
    const std::string shown = label.substr(0, label.find(' '));
    if (std::find(images.begin(), images.end(), shown) == images.end()) images.push_back(shown);
  }
  if (!raw.empty()) images.push_back(raw);
  const auto joined = [](const std::vector<std::string>& Words) {
    std::string text;
    for (size_t i = 0; i < Words.size(); ++i) text += (i == 0 ? "" : i + 1 == Words.size() ? " or " : ", ") + Words[i];
    return text;
  };
  return joined(images) + (archives.empty() ? "" : ", or any of them in " + joined(archives));
}

std::string ReadFormatHelp() {
  return "Geometry of a raw image whose size does not tell it, by name or by a built-in format's number (see "
         "'formats'): " +
         FormatNameList(nkRaw);
}

std::string NewFormatHelp() {
  return "Built-in format by number 0 to " + std::to_string(quilvane::BuiltInFormatCount - 1) +
         " or name (see 'formats'), default 0: " + FormatNameList(nkBuiltIn);
}

// The short name of a format, its label before any bracket: "DSK", "HFE", "Raw sectors".
std::string FormatShortName(const quilvane::TFileFormat& Format) {
  const std::string label = Format.Label;
  return label.substr(0, label.find(" ("));
}

// "a, b or c".
std::string JoinOr(const std::vector<std::string>& Items) {
  std::string text;
  for (size_t i = 0; i < Items.size(); ++i) text += (i == 0 ? "" : i + 1 == Items.size() ? " or " : ", ") + Items[i];
  return text;
}

// A format's name in a sentence: "DSK", "HFE", "raw sectors".
std::string SentenceName(const quilvane::TFileFormat& Format) {
  std::string name = FormatShortName(Format);
  if (name.size() > 1 && std::islower(static_cast<unsigned char>(name[1])))
    name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
  return name;
}

// The image formats, one entry per file kind (HFE's two versions are one), with their
// extensions when asked: "DSK (.dsk/.edsk)".
std::vector<std::string> FormatList(bool Writing, bool Extensions) {
  std::vector<std::string> names, seen;
  for (const quilvane::TFileFormat& format : quilvane::FileFormats()) {
    if (format.Archive || (Writing && !format.Writes()) || format.Extensions.empty()) continue;
    if (std::find(seen.begin(), seen.end(), format.Extensions[0]) != seen.end()) continue;
    seen.push_back(format.Extensions[0]);
    std::string name = SentenceName(format);
    if (Extensions) {
      std::string list;
      for (const char* extension : format.Extensions) list += (list.empty() ? "" : "/") + std::string(extension);
      name += " (" + list + ")";
    }
    names.push_back(name);
  }
  return names;
}

}  // namespace cli
