/*
 * Runs two commands on one file inside a disk image: one prints it to stdout, the other draws it
 * into a PNG. Both check their option words, read the file, describe it as a content source from
 * its header or its SAM fields, and let that source and the bytes settle what the options leave
 * open. Notes and errors go to stderr. Both commands share one argument struct that the parser
 * fills, so the command object is built first, then given its options, then parsed, and only then
 * run.
 */
#include "CliContent.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "AtomicFile.h"
#include "CliCommands.h"
#include "CliFiles.h"
#include "CliFormatNames.h"
#include "CliOutput.h"
#include "FileContent.h"
#include "SamFileSystem.h"

using namespace quilvane;

namespace cli {
namespace {

// Content the file does not hold (a protected program, a picture too short): exit 1.
constexpr int ExitUndecodable = 1;

void Say(const TContentArguments& A, const std::string& Text) {
  std::cerr << "quilvane-cli: " << TerminalNative(A.Image) << ": " << TerminalText(A.Name) << ": " << TerminalText(Text)
            << '\n';
}

// Builds the description from which view, dialect and machine are guessed. A file flagged Sam is
// described by its type and start, with the other TSamFile members left at their defaults; every
// other file goes by its header. Both kinds get the bare name.
TContentSource SourceOf(const TDiskFile& F) {
  std::string name = F.Shown;
  // Cuts through the first colon, so "1:GAME.BAS" becomes "GAME.BAS"; a name without a colon stays
  // whole.
  if (const size_t colon = name.find(':'); colon != std::string::npos) name = name.substr(colon + 1);
  if (!F.Sam) return ContentSourceOf(F.Header, name);
  TSamFile sam;
  sam.Name = name;
  sam.Type = F.SamType;
  sam.Start = F.SamStart;
  return ContentSourceOf(sam);
}

// Each row holds an offset, 16 byte cells and the same bytes as characters. Twenty bytes give the
// rows 000000 and 000010; empty input gives an empty string.
std::string HexDump(std::span<const uint8_t> B) {
  std::string out;
  char line[96];
  for (size_t at = 0; at < B.size(); at += 16) {
    // n is the write position in line: 7 characters for a six-digit offset, then 3 for each cell,
    // 55 in all. A larger offset widens the row, to 65 at most, which the 96 still hold.
    int n = std::snprintf(line, sizeof line, "%06zX ", at);
    std::string text;
    for (size_t i = 0; i < 16; ++i) {
      if (at + i < B.size()) {
        n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), " %02X", B[at + i]);
        const uint8_t c = B[at + i];
        text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.';
      } else {
        // Pads the cells of a short last row, so that its characters line up with the rows above.
        n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "   ");
      }
    }
    out += std::string(line) + "  " + text + '\n';
  }
  return out;
}

// Notes go to stderr and the text to stdout, so redirected output holds the text alone. The length
// is passed to write, so a zero byte does not end the output.
void Print(const TContentArguments& A, const TContentText& T) {
  for (const std::string& note : T.Notes) Say(A, note);
  const std::string text = T.Joined();
  std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// The zlib stream is deflated; rows use filter 0 (none), which is what small retro
// pictures compress best with anyway.
void Chunk(std::vector<uint8_t>& Out, const char* Type, const std::vector<uint8_t>& Data) {
  // The length counts the data only and goes out most significant byte first: the 13 bytes of IHDR
  // give 00 00 00 0D.
  const auto n = static_cast<uint32_t>(Data.size());
  for (int s = 24; s >= 0; s -= 8) Out.push_back(static_cast<uint8_t>(n >> s));
  // Taken after the length is written, because the checksum covers the type and the data but not
  // the length. For IEND, which has no data, it covers the four letters alone.
  const size_t start = Out.size();
  Out.insert(Out.end(), Type, Type + 4);
  Out.insert(Out.end(), Data.begin(), Data.end());
  const uLong crc = crc32(0, Out.data() + start, static_cast<uInt>(Out.size() - start));
  for (int s = 24; s >= 0; s -= 8) Out.push_back(static_cast<uint8_t>(crc >> s));
}

}  // namespace

// P.Rgba must hold at least Width * Height * 4 bytes, rows following each other without gaps,
// since each row is copied by its offset. The file is built in memory; a zlib failure throws.
std::vector<uint8_t> EncodePng(const TPicture& P) {
  std::vector<uint8_t> raw;
  // At 640 x 400 a row is 2560 bytes; with the filter byte before each row, raw comes to 2561 *
  // 400 = 1024400 bytes.
  const size_t row = static_cast<size_t>(P.Width) * 4;
  raw.reserve((row + 1) * static_cast<size_t>(P.Height));
  for (int y = 0; y < P.Height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), P.Rgba.begin() + static_cast<long>(row * static_cast<size_t>(y)),
               P.Rgba.begin() + static_cast<long>(row * static_cast<size_t>(y + 1)));
  }
  // This is the worst-case size. compress2 replaces it with the real length, to which packed is
  // then cut; otherwise IDAT would carry unused bytes after the stream.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
    throw std::runtime_error("the picture could not be compressed");
  packed.resize(packedSize);
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  for (const auto v : {static_cast<uint32_t>(P.Width), static_cast<uint32_t>(P.Height)})
    for (int s = 24; s >= 0; s -= 8) header.push_back(static_cast<uint8_t>(v >> s));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, filter set 0, no interlace
  Chunk(out, "IHDR", header);
  Chunk(out, "IDAT", packed);
  Chunk(out, "IEND", {});
  return out;
}

// The option words are checked before the image is read, so a misspelt one costs no load. A status
// other than ExitOk from ReadDiskFile is passed on unchanged.
int RunCat(const TContentArguments& A) {
  static const std::vector<std::string> as = {"auto", "basic", "text", "hex", "disasm"};
  static const std::vector<std::string> dialects = {"", "loco", "sinclair", "sam"};
  if (std::find(as.begin(), as.end(), A.As) == as.end()) {
    std::cerr << "quilvane-cli: --as: \"" << A.As << "\" is not one of auto, basic, text, hex, disasm\n";
    return ExitUsage;
  }
  if (std::find(dialects.begin(), dialects.end(), A.Dialect) == dialects.end()) {
    std::cerr << "quilvane-cli: --dialect: \"" << A.Dialect << "\" is not one of loco, sinclair, sam\n";
    return ExitUsage;
  }
  TDiskFile file;
  if (const int status = ReadDiskFile(A.Image, A.Member, A.RawFormat, A.Name, file); status != ExitOk) return status;
  const TContentSource source = SourceOf(file);
  const std::span<const uint8_t> data = file.Data;
  TContentView view = ChooseContentView(source, data);
  if (A.As == "text") view = cvText;
  if (A.As == "hex") view = cvHex;
  if (A.As == "disasm") view = cvDisassembly;
  // Comes after the --as tests, so a dialect overrides them: --as hex with --dialect sam gives a
  // SAM BASIC listing. Without a dialect, --as basic keeps a BASIC view already chosen and
  // otherwise goes by origin: Sinclair for +3DOS, SAM for SAM, Locomotive for the rest.
  if (A.As == "basic" || !A.Dialect.empty()) {
    if (A.Dialect == "loco")
      view = cvLocoBasic;
    else if (A.Dialect == "sinclair")
      view = cvSinclairBasic;
    else if (A.Dialect == "sam")
      view = cvSamBasic;
    else if (view != cvLocoBasic && view != cvSinclairBasic && view != cvSamBasic)
      view = source.Origin == TContentSource::coPlus3dos ? cvSinclairBasic
             : source.Origin == TContentSource::coSam    ? cvSamBasic
                                                         : cvLocoBasic;
  }
  switch (view) {
    case cvLocoBasic:
    case cvSinclairBasic:
    case cvSamBasic: {
      const TContentText listing = ListBasicFile(DefaultBasicDialect(source, view), source, data);
      Print(A, listing);
      // What was listed is printed first, decoded or not; the status tells a script which it was.
      return listing.Decoded ? ExitOk : ExitUndecodable;
    }
    case cvText:
      Print(A, DecodeText(data));
      return ExitOk;
    case cvDisassembly:
      Print(A, DisassembleFile(source, data));
      return ExitOk;
    case cvCpcScreen:
    case cvSpectrumScreen:
    case cvSamScreen:
      if (A.As == "auto")
        Say(A, std::string("a picture (") + ContentViewName(view) + "): shown in hex; 'screen' draws it");
      [[fallthrough]];
    default: {
      const std::string text = HexDump(data);
      std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
      return ExitOk;
    }
  }
}

int RunScreen(const TContentArguments& A) {
  if (!A.Machine.empty() && A.Machine != "cpc" && A.Machine != "spectrum" && A.Machine != "sam") {
    std::cerr << "quilvane-cli: --machine: \"" << A.Machine << "\" is not one of cpc, spectrum, sam\n";
    return ExitUsage;
  }
  // -1 means no --mode was given. The digit is only held to 0 to 4 here, because the modes that
  // fit depend on the machine, which may be known only once the file is read.
  int mode = -1;
  if (!A.Mode.empty()) {
    if (A.Mode.size() != 1 || A.Mode[0] < '0' || A.Mode[0] > '4') {
      std::cerr << "quilvane-cli: --mode: \"" << A.Mode << "\" is not a screen mode (0, 1, 2; 1 to 4 on the SAM)\n";
      return ExitUsage;
    }
    mode = A.Mode[0] - '0';
  }
  TDiskFile file;
  if (const int status = ReadDiskFile(A.Image, A.Member, A.RawFormat, A.Name, file); status != ExitOk) return status;
  const TContentSource source = SourceOf(file);
  const std::span<const uint8_t> data = file.Data;
  // Without --machine this gives scCpc, which the next line replaces with the machine guessed from
  // the file.
  TScreenMachine machine = A.Machine == "spectrum" ? scSpectrum : A.Machine == "sam" ? scSam : scCpc;
  if (A.Machine.empty()) machine = DefaultScreenMachine(source, ChooseContentView(source, data));
  if (machine == scCpc && mode > 2) {
    std::cerr << "quilvane-cli: --mode: the CPC has modes 0, 1 and 2\n";
    return ExitUsage;
  }
  if (machine == scSam && mode == 0) {
    std::cerr << "quilvane-cli: --mode: the SAM has modes 1 to 4\n";
    return ExitUsage;
  }
  // Filled in after the range checks, so they judge only a mode the user gave: 3 is refused for
  // the CPC and 0 for the SAM.
  if (mode < 0) mode = DefaultScreenMode(machine, data);
  const TPicture picture = DrawScreenFile(machine, mode, data, A.Aspect);
  if (!picture.Decoded) {
    Say(A, (picture.Notes.empty() ? std::string("is not a screen") : picture.Notes.front()) + "; nothing written");
    return ExitUndecodable;
  }
  for (const std::string& note : picture.Notes) Say(A, note);
  try {
    // The PNG is complete before the sink is made, so a failed compression never touches the
    // output path.
    const std::vector<uint8_t> png = EncodePng(picture);
    TAtomicFileSink sink(A.Out, smReplace);
    sink.Write(png.data(), png.size());
    sink.Commit();
  } catch (const std::exception& e) {
    std::cerr << "quilvane-cli: " << TerminalNative(A.Out) << ": " << e.what() << "; nothing written\n";
    return ExitFailed;
  }
  std::cout << TerminalText(file.Shown) << " -> " << TerminalNative(A.Out) << " (" << picture.Width << " x "
            << picture.Height << ", " << ScreenMachineName(machine)
            << (machine == scSpectrum ? "" : " mode " + std::to_string(mode)) << ")\n";
  return ExitOk;
}

// Registers the two names only; AddOptions supplies their options later, for one command or both.
TContentCommands::TContentCommands(CLI::App& App)
    : FCat(App.add_subcommand("cat", "Print a file of an image as a BASIC listing, text, hex or Z80 disassembly")),
      FScreen(App.add_subcommand("screen", "Draw a screen file of an image (CPC, Spectrum or SAM) as a PNG picture")) {}

namespace {
// As every command that reads an image: which one of an archive, a raw file's geometry.
void AddImageChoice(CLI::App* Command, TContentArguments& A) {
  Command->add_option("--member", A.Member, "The image to read in an archive holding several");
  Command->add_option("--format", A.RawFormat, ReadFormatHelp());
}
}  // namespace

// Null adds the options of both commands, otherwise only those of the command given. CLI11 keeps
// references to the members of FArgs, so this object must stay in place until parsing is done.
void TContentCommands::AddOptions(const CLI::App* Named) {
  if (Named == nullptr || Named == FCat) {
    FCat->add_option("IMAGE", FArgs.Image, "Image file: " + ReadContainersHelp())->required();
    FCat->add_option("NAME", FArgs.Name, "The file, as ls names it (one file)")->required();
    AddImageChoice(FCat, FArgs);
    FCat->add_option("--as", FArgs.As, "auto (from the header and name), basic, text, hex or disasm; default auto");
    FCat->add_option("--dialect", FArgs.Dialect, "BASIC dialect: loco, sinclair or sam; default from the header");
  }
  if (Named == nullptr || Named == FScreen) {
    FScreen->add_option("IMAGE", FArgs.Image, "Image file: " + ReadContainersHelp())->required();
    FScreen->add_option("NAME", FArgs.Name, "The screen file, as ls names it (one file)")->required();
    AddImageChoice(FScreen, FArgs);
    FScreen->add_option("-o,--output", FArgs.Out, "PNG file to write (replaced when it exists)")->required();
    FScreen->add_option("--mode", FArgs.Mode, "Screen mode: 0, 1 or 2 on the CPC (default guessed), 1 to 4 on the SAM");
    FScreen->add_option("--machine", FArgs.Machine, "cpc, spectrum or sam; default from the header and size");
    FScreen->add_flag("--aspect", FArgs.Aspect,
                      "Draw at the monitor's proportions (640 x 400 for the CPC) instead of one pixel per pixel");
  }
}

// A sub-command tests true once parsing has met it; nullopt tells the caller that neither was
// named.
std::optional<int> TContentCommands::Run() const {
  if (*FCat) return RunCat(FArgs);
  if (*FScreen) return RunScreen(FArgs);
  return std::nullopt;
}

}  // namespace cli
