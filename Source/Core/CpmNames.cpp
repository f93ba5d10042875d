// CP/M names: typed names, names made from host file names and back, and patterns.

#include <algorithm>
#include <string>
#include <string_view>

#include "CpmFileSystem.h"

namespace quilvane {

namespace {

// The dot, the colon and the wildcards * and ? are here because the parsers below give them a
// meaning of their own, so a typed name can't hold them.
constexpr std::string_view InvalidNameChars = "<>.,;:=?*[]|/\\\"";

// Space is refused because it pads short fields, and 0x7F and above because a name character must
// leave bit 7 clear.
bool ValidNameChar(uint8_t C) {
  return C > 0x20 && C < 0x7F && InvalidNameChars.find(static_cast<char>(C)) == std::string_view::npos;
}

uint8_t Upper(uint8_t C) { return (C >= 'a' && C <= 'z') ? static_cast<uint8_t>(C - 32) : C; }

// Pattern bytes for one field: '*' fills the rest with '?'.
bool PatternField(std::string_view Text, uint8_t* Out, size_t Width) {
  // Text after a '*' is ignored: "A*B" gives an A and seven '?' in a field of 8.
  size_t n = 0;
  for (const char c : Text) {
    // The star is tested before the width, so eight characters followed by '*' still make a valid
    // pattern.
    if (c == '*') {
      while (n < Width) Out[n++] = '?';
      return true;
    }
    if (n == Width) return false;
    Out[n++] = Upper(static_cast<uint8_t>(c));
  }
  while (n < Width) Out[n++] = ' ';
  return true;
}

}  // namespace

bool ParseCpmName(const std::string& Text, TCpmName& Name) {
  // The split is at the first dot. A second one falls into the type, where "A.B.C" fails because
  // ValidNameChar refuses the dot.
  const size_t dot = Text.find('.');
  const std::string_view name = std::string_view(Text).substr(0, dot);
  const std::string_view type = dot == std::string::npos ? std::string_view() : std::string_view(Text).substr(dot + 1);
  if (name.empty() || name.size() > 8 || type.size() > 3) return false;
  // From here on Name is overwritten, so after a refused character it holds a partly filled name;
  // the length checks above leave it untouched.
  Name.fill(' ');
  for (size_t i = 0; i < name.size(); ++i) {
    if (!ValidNameChar(static_cast<uint8_t>(name[i]))) return false;
    Name[i] = Upper(static_cast<uint8_t>(name[i]));
  }
  for (size_t i = 0; i < type.size(); ++i) {
    if (!ValidNameChar(static_cast<uint8_t>(type[i]))) return false;
    Name[8 + i] = Upper(static_cast<uint8_t>(type[i]));
  }
  return true;
}

// Never fails: what CP/M can't hold is cut or replaced. "my.file.txt" splits at its last dot and
// gives MY_FILE with type TXT, while ".profile" has an empty name and gives "_" with type PRO.
// Different host names can end up equal, which UniqueCpmName resolves.
TCpmName CpmNameFromHost(const std::string& HostName) {
  std::string base =
      HostName.substr(HostName.find_last_of("/\\") == std::string::npos ? 0 : HostName.find_last_of("/\\") + 1);
  const size_t dot = base.find_last_of('.');
  std::string name = base.substr(0, dot);
  std::string type = dot == std::string::npos ? "" : base.substr(dot + 1);
  TCpmName out;
  out.fill(' ');
  auto fill = [](const std::string& From, uint8_t* To, size_t Width) {
    size_t n = 0;
    for (const char c : From) {
      if (n == Width) break;
      const uint8_t u = Upper(static_cast<uint8_t>(c));
      To[n++] = ValidNameChar(u) ? u : '_';
    }
  };
  fill(name.empty() ? "_" : name, out.data(), 8);
  fill(type, out.data() + 8, 3);
  return out;
}

std::string CpmNameText(const TCpmName& Name) {
  auto field = [&](size_t From, size_t Width) {
    std::string s;
    // CP/M keeps file attributes in bit 7 of the name bytes, so the bit is masked off to get the
    // character.
    for (size_t i = From; i < From + Width; ++i) s += static_cast<char>(Name[i] & 0x7F);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  const std::string type = field(8, 3);
  return field(0, 8) + (type.empty() ? "" : "." + type);
}

std::string HostNameFromCpm(const TCpmName& Name) {
  std::string out = CpmNameText(Name);
  for (char& c : out) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x20 || b == 0x7F || std::string_view("/\\:<>\"|?*").find(c) != std::string_view::npos) c = '_';
  }
  // A host takes "." and ".." for directories, so a name of nothing but dots can't be used as it
  // stands.
  if (out.empty() || out.find_first_not_of('.') == std::string::npos) out = "_";
  return out;
}

TCpmName UniqueCpmName(const TCpmFileSystem& FileSystem, uint8_t User, const TCpmName& Name) {
  if (!FileSystem.Find(User, Name)) return Name;
  size_t length = 8;
  while (length > 1 && Name[length - 1] == ' ') --length;
  // The number follows the name if there is room and replaces its end if not: README becomes
  // README1, LONGNAME becomes LONGNAM1 and later LONGNA10. The limit keeps the number to seven
  // digits, so at least one character of the name stays and 8 - digits.size() can't wrap. The type
  // is left alone.
  for (int n = 1; n < 10000000; ++n) {
    const std::string digits = std::to_string(n);
    TCpmName candidate = Name;
    const size_t keep = std::min(length, 8 - digits.size());
    std::fill(candidate.begin() + static_cast<long>(keep), candidate.begin() + 8, ' ');
    std::copy(digits.begin(), digits.end(), candidate.begin() + static_cast<long>(keep));
    if (!FileSystem.Find(User, candidate)) return candidate;
  }
  return Name;
}

// ---- finding files --------------------------------------------------------------------

const TCpmFile* TCpmFileSystem::Find(uint8_t User, const TCpmName& Name) const {
  // The name must agree in every byte, case included. The pointer goes into FFiles, so it is good
  // only until that list changes.
  for (const TCpmFile& file : FFiles)
    if (file.User == User && file.RawName == Name) return &file;
  return nullptr;
}

std::vector<const TCpmFile*> TCpmFileSystem::Match(const std::string& Pattern) const {
  return MatchIn(FFiles, Pattern, true);
}

// A user prefix is still checked and removed but doesn't filter, since CP/M deletes a file by
// overwriting the user byte of its entries.
std::vector<const TCpmFile*> TCpmFileSystem::MatchDeleted(const std::string& Pattern) const {
  return MatchIn(FDeleted, Pattern, false);
}

std::vector<const TCpmFile*> TCpmFileSystem::MatchIn(const std::vector<TCpmFile>& List, const std::string& Pattern,
                                                     bool UseUser) const {
  std::vector<const TCpmFile*> found;
  std::string_view text = Pattern;
  int user = -1;
  // At most two characters may precede the colon, which also keeps std::stoi within range.
  if (const size_t colon = text.find(':'); colon != std::string_view::npos && colon > 0 && colon <= 2) {
    const std::string digits(text.substr(0, colon));
    if (digits.find_first_not_of("0123456789") != std::string::npos) return found;
    user = std::stoi(digits);
    if (user > 15) return found;
    text.remove_prefix(colon + 1);
  }
  const size_t dot = text.find('.');
  TCpmName pattern;
  const std::string_view name = text.substr(0, dot);
  if (!PatternField(name, pattern.data(), 8)) return found;
  // "NAME" alone means no type, but "*" alone means every file.
  const std::string_view type = dot != std::string_view::npos ? text.substr(dot + 1) : (name.ends_with('*') ? "*" : "");
  if (!PatternField(type, pattern.data() + 8, 3)) return found;
  for (const TCpmFile& file : List) {
    if (UseUser && user >= 0 && file.User != user) continue;
    bool match = true;
    // A '?' also matches the padding space, so "A*" finds a file named just A.
    for (size_t i = 0; match && i < pattern.size(); ++i)
      match = pattern[i] == '?' || Upper(pattern[i]) == Upper(file.RawName[i]);
    if (match) found.push_back(&file);
  }
  return found;
}

}  // namespace quilvane
