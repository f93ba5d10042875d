// Plain text (CP/M's ^Z end, WordStar's bit 7, any line end) and the chooser that picks a
// file's view from its header, its name and a look at its bytes.

#include <algorithm>
#include <cstdio>

#include "Content.h"
#include "Utils.h"

namespace quilvane {

// Splits text bytes into printable lines and decides which view suits a file. ChooseContentView
// goes by the file's origin first: a known header's type settles most cases, with size, load
// address and extension refining it, and files of other origins are judged by extension, size and
// content. LooksLikeText and ChainsAsLocoBasic are its looks at the bytes. DecodeText works
// separately, cutting at ^Z before it judges bit 7, and reports in Notes what it left out or
// altered.
std::string TContentText::Joined() const {
  std::string s;
  for (const std::string& line : Lines) s += line + '\n';
  return s;
}

TContentText DecodeText(std::span<const uint8_t> Bytes) {
  TContentText out;
  const auto eof = std::find(Bytes.begin(), Bytes.end(), 0x1A);
  if (eof != Bytes.end()) {
    const size_t after = static_cast<size_t>(Bytes.end() - eof) - 1;
    // Fill of 1A or 00 after the mark is not worth a note, but once anything else is there the
    // count covers all the bytes after it.
    if (after > 0 && std::any_of(eof + 1, Bytes.end(), [](uint8_t B) { return B != 0x1A && B != 0; }))
      out.Notes.push_back(Counted(static_cast<long long>(after), "byte", "bytes") +
                          " after the end-of-file mark (^Z) " + (after == 1 ? "is" : "are") + " not shown");
    Bytes = Bytes.first(static_cast<size_t>(eof - Bytes.begin()));
  }
  // WordStar sets bit 7 on the last letter of words and on soft line ends: a text whose
  // high bytes all fall on letters, spaces and line ends is such a file.
  size_t high = 0, highTextual = 0;
  for (uint8_t b : Bytes)
    if (b & 0x80) {
      ++high;
      const uint8_t c = b & 0x7F;
      if ((c >= 0x20 && c < 0x7F) || c == 0x0D || c == 0x0A) ++highTextual;
    }
  // All or nothing: a single 81, which masks to the control code 01, keeps bit 7 everywhere, and
  // the high bytes are then shown as \xNN.
  const bool strip = high > 0 && highTextual == high;
  if (strip) out.Notes.push_back("bit 7 is cleared on every byte (WordStar-style text)");
  std::string line;
  size_t controls = 0;
  for (size_t i = 0; i < Bytes.size(); ++i) {
    uint8_t b = strip ? static_cast<uint8_t>(Bytes[i] & 0x7F) : Bytes[i];
    if (b == 0x0D || b == 0x0A) {
      out.Lines.push_back(std::move(line));
      // A moved-from string has no promised content, so it is cleared before the next line.
      line.clear();
      // CR LF is one line end. The next byte is masked as well, so 8D 0A in a stripped text does
      // not give an extra empty line.
      if (b == 0x0D && i + 1 < Bytes.size() && ((strip ? Bytes[i + 1] & 0x7F : Bytes[i + 1]) == 0x0A)) ++i;
      continue;
    }
    if (b == 0x09 || (b >= 0x20 && b < 0x7F)) {
      line += static_cast<char>(b);
    } else {
      char e[16];
      std::snprintf(e, sizeof e, "\\x%02X", b);
      line += e;
      ++controls;
    }
  }
  // Only a last line without a line end is still pending here; a text that ends in one gets no
  // extra empty line.
  if (!line.empty()) out.Lines.push_back(std::move(line));
  if (controls > 0)
    out.Notes.push_back(Counted(static_cast<long long>(controls), "byte that is", "bytes that are") + " no text " +
                        (controls == 1 ? "is" : "are") + " shown as \\xNN");
  return out;
}

bool LooksLikeText(std::span<const uint8_t> Bytes) {
  const auto eof = std::find(Bytes.begin(), Bytes.end(), 0x1A);
  Bytes = Bytes.first(static_cast<size_t>(eof - Bytes.begin()));
  // An empty file, or one that starts with ^Z, is not text.
  if (Bytes.empty()) return false;
  size_t text = 0;
  for (uint8_t b : Bytes) {
    const uint8_t c = b & 0x7F;
    if ((c >= 0x20 && c < 0x7F) || c == 0x09 || c == 0x0D || c == 0x0A || c == 0x0C) ++text;
  }
  // At least 95 in 100 must be text: of 20 bytes, 19 pass (1900 against 1900) and 18 do not.
  return text * 100 >= Bytes.size() * 95;
}

const char* ContentViewName(TContentView View) {
  switch (View) {
    case cvLocoBasic:
      return "Locomotive BASIC";
    case cvSinclairBasic:
      return "Sinclair BASIC";
    case cvSamBasic:
      return "SAM BASIC";
    case cvText:
      return "text";
    case cvCpcScreen:
      return "CPC screen";
    case cvSpectrumScreen:
      return "Spectrum screen";
    case cvSamScreen:
      return "SAM screen";
    case cvDisassembly:
      return "Z80 disassembly";
    default:
      return "hex";
  }
}

namespace {

// What follows the last dot, in capitals, which is why the comparisons below use capitals only;
// empty without a dot.
std::string Extension(const std::string& Name) {
  const size_t dot = Name.rfind('.');
  std::string e = dot == std::string::npos ? "" : Name.substr(dot + 1);
  for (char& c : e)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return e;
}

// A Locomotive BASIC program: line records that chain to a 0000 end.
bool ChainsAsLocoBasic(std::span<const uint8_t> Data) {
  size_t pos = 0, lines = 0;
  while (pos + 2 <= Data.size()) {
    const size_t length = Data[pos] | (Data[pos + 1] << 8);
    // The end mark counts only after at least one line, so data that starts with 00 00 is no
    // program.
    if (length == 0) return lines > 0;
    // The length includes its own two bytes, and each record must end in 00. 05 00 0A 00 00 00 00
    // is one record of 5 and then the end.
    if (length < 5 || pos + length > Data.size() || Data[pos + length - 1] != 0) return false;
    pos += length;
    ++lines;
  }
  return false;
}

}  // namespace

TContentView ChooseContentView(const TContentSource& Source, std::span<const uint8_t> Data) {
  const std::string ext = Extension(Source.Name);
  switch (Source.Origin) {
    case TContentSource::coAmsdos: {
      // Bits 1 to 3 hold the kind of contents: type 02 gives 1, and type 16 hex gives 3.
      const int contents = (Source.Type >> 1) & 7;
      // A 16 KB dump for the screen (some are saved typed BASIC; what the bytes are decides).
      if (Data.size() >= 16000 && Data.size() <= 16384 + 128 &&
          (Source.Load == 0xC000 || ext == "SCR" || (contents == 0 && !ChainsAsLocoBasic(Data))))
        return cvCpcScreen;
      // Comes after the screen test, so a BASIC type of screen size that does not chain has
      // already gone to the screen view.
      if (contents == 0) return cvLocoBasic;
      if (contents == 1 || contents == 2) return cvDisassembly;
      if (LooksLikeText(Data)) return cvText;
      return cvHex;
    }
    case TContentSource::coPlus3dos:
      if (Source.Type == 0) return cvSinclairBasic;
      if (Source.Type == 3) {
        if (Data.size() == 6912 && (Source.Load == 0x4000 || Source.Load == 0)) return cvSpectrumScreen;
        return cvDisassembly;
      }
      return cvHex;
    case TContentSource::coSam:
      if (Source.Type == 16) return cvSamBasic;
      if (Source.Type == 20) return cvSamScreen;
      if (Source.Type == 19) return cvDisassembly;
      if (LooksLikeText(Data)) return cvText;
      return cvHex;
    default:
      break;
  }
  if (ext == "BAS" && ChainsAsLocoBasic(Data)) return cvLocoBasic;
  if (ext == "SCR" && Data.size() >= 16000 && Data.size() <= 16384) return cvCpcScreen;
  // Must come before the text test, as a screen's bytes could pass it; a text of exactly this size
  // needs the extension TXT.
  if (Data.size() == 6912 && ext != "TXT") return cvSpectrumScreen;
  if (LooksLikeText(Data)) return cvText;
  // Reached only when the bytes do not look like text, so a readable COM or BIN file is shown as
  // text.
  if (ext == "COM" || ext == "BIN") return cvDisassembly;
  return cvHex;
}

}  // namespace quilvane
