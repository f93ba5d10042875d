/*
 * Turns a file's directory entry or header into a TContentSource, then uses it to choose and draw
 * a view. The ContentSourceOf overloads record which system the file came from, and the Default
 * functions and ListBasicFile use that origin to pick a dialect, a machine and the addresses to
 * pass on. The decoding itself is done by the List, Disassemble and Render calls. In the other
 * direction, TokeniseListingInto fills an add request from listing text, for which
 * DiskBasicDialect can supply the dialect.
 */
#include "FileContent.h"

#include <cstdio>

#include "CpmFileSystem.h"
#include "FileHeaders.h"
#include "SamFileSystem.h"

namespace quilvane {

TContentSource ContentSourceOf(const TFileHeader& Header, const std::string& Name) {
  TContentSource s;
  s.Name = Name;
  if (Header.Kind == fhAmsdos) {
    s.Origin = TContentSource::coAmsdos;
    s.Type = Header.Type;
    s.Load = Header.Load;
    s.Exec = Header.Exec;
  } else if (Header.Kind == fhPlus3dos) {
    s.Origin = TContentSource::coPlus3dos;
    s.Type = Header.Type;
    s.Load = Header.Load;
    // The second +3DOS parameter goes to Param2 and not to Exec, because it is no entry address:
    // for a program, ListBasicFile reads it as the program length.
    s.Param2 = Header.Exec;
  }
  return s;
}

TContentSource ContentSourceOf(const TSamFile& File) {
  TContentSource s;
  s.Name = File.Name;
  s.Origin = TContentSource::coSam;
  s.Type = File.Type;
  // The cast keeps the low 16 bits, so a start of 0x14000 becomes 0x4000.
  s.Load = static_cast<uint16_t>(File.Start);
  return s;
}

const char* BasicDialectName(TBasicDialect Dialect) {
  switch (Dialect) {
    case bdSinclair:
      return "Sinclair";
    case bdSam:
      return "SAM";
    default:
      return "Locomotive";
  }
}

TBasicDialect DefaultBasicDialect(const TContentSource& Source, TContentView Chosen) {
  if (Chosen == cvLocoBasic) return bdLocomotive;
  if (Chosen == cvSinclairBasic) return bdSinclair;
  if (Chosen == cvSamBasic) return bdSam;
  return Source.Origin == TContentSource::coPlus3dos ? bdSinclair
         : Source.Origin == TContentSource::coSam    ? bdSam
                                                     : bdLocomotive;
}

TContentText ListBasicFile(TBasicDialect Dialect, const TContentSource& Source, std::span<const uint8_t> Data) {
  switch (Dialect) {
    case bdSinclair: {
      // The header's program length splits the program from its variables.
      const size_t length =
          Source.Origin == TContentSource::coPlus3dos && Source.Type == Plus3Program ? Source.Param2 : SIZE_MAX;
      // SIZE_MAX stands for an unknown length, passed when no +3DOS program header gives one.
      return ListSinclairBasic(Data, length);
    }
    case bdSam:
      return ListSamBasic(Data);
    default: {
      const bool amsdos = Source.Origin == TContentSource::coAmsdos;
      // Without an AMSDOS header the listing assumes 0x0170, the load address TokeniseListingInto
      // also writes, and takes the program as unprotected.
      return ListLocomotiveBasic(Data, amsdos ? Source.Load : 0x0170, amsdos && (Source.Type & 1));
    }
  }
}

TDisassembly DisassembleFile(const TContentSource& Source, std::span<const uint8_t> Data) {
  std::optional<uint16_t> entry;
  // An entry address of 0 counts as none, so nothing is marked for it.
  if (Source.Origin == TContentSource::coAmsdos && Source.Exec != 0) entry = Source.Exec;
  return DisassembleZ80(Data, Source.Load, entry);
}

const char* ScreenMachineName(TScreenMachine Machine) {
  switch (Machine) {
    case scSpectrum:
      return "Spectrum";
    case scSam:
      return "SAM";
    default:
      return "CPC";
  }
}

TScreenMachine DefaultScreenMachine(const TContentSource& Source, TContentView Chosen) {
  if (Chosen == cvSpectrumScreen) return scSpectrum;
  if (Chosen == cvSamScreen || Source.Origin == TContentSource::coSam) return scSam;
  return scCpc;
}

int DefaultScreenMode(TScreenMachine Machine, std::span<const uint8_t> Data) {
  switch (Machine) {
    case scCpc:
      return GuessCpcMode(Data);
    case scSam:
      // Size alone never suggests mode 2 or 3: a 14336-byte mode 2 dump starts as mode 1, and
      // 24576 bytes or more start as mode 4.
      return Data.size() >= 24576 ? 4 : 1;
    default:
      return 0;
  }
}

namespace {

TPicture Refused(std::string Why) {
  TPicture p;
  p.Decoded = false;
  p.Notes.push_back(std::move(Why));
  return p;
}

std::string Bytes(size_t Count) { return std::to_string(Count) + (Count == 1 ? " byte" : " bytes"); }

}  // namespace

// Each machine's checks run before its renderer, so a refused dump is never drawn. Mode is ignored
// for the Spectrum.
TPicture DrawScreenFile(TScreenMachine Machine, int Mode, std::span<const uint8_t> Data, bool Aspect) {
  TPicture picture;
  switch (Machine) {
    case scCpc:
      if (Mode < 0 || Mode > 2) return Refused("the CPC has screen modes 0, 1 and 2");
      // A dump may stop short of the last unused bytes or carry an AMSDOS tail.
      if (Data.size() < 16000 || Data.size() > 16384 + 1024)
        return Refused("is not a CPC screen: " + Bytes(Data.size()) + " where a screen dump holds 16384");
      picture = RenderCpcScreen(Data, Mode);
      if (Aspect) picture = ScalePicture(picture, 640, 400);
      break;
    case scSpectrum:
      // 6144 bytes are the pixels alone; the full 6912 add 768 attribute bytes.
      if (Data.size() != 6912 && Data.size() != 6144)
        return Refused("is not a Spectrum screen: " + Bytes(Data.size()) + " where a SCREEN$ holds 6912");
      picture = RenderSpectrumScreen(Data);
      if (Aspect) picture = ScalePicture(picture, 512, 384);
      break;
    case scSam: {
      if (Mode < 1 || Mode > 4) return Refused("the SAM has screen modes 1 to 4");
      // Mode 2 needs 8192 + 6144 = 14336 bytes, as its attributes start at 0x2000. These are
      // minimums, so longer files pass.
      const size_t need = Mode == 1 ? 6912 : Mode == 2 ? 0x2000 + 6144 : 24576;
      if (Data.size() < need)
        return Refused("is not a SAM mode " + std::to_string(Mode) + " screen: " + Bytes(Data.size()) +
                       " where it needs " + std::to_string(need));
      picture = RenderSamScreen(Data, Mode);
      if (Aspect) picture = ScalePicture(picture, 512, 384);
      break;
    }
  }
  return picture;
}

TBasicDialect DiskBasicDialect(const TCpmFileSystem& Files) {
  // The first file with a known header decides, even on a mixed disk; headerless files are passed
  // over.
  for (const TCpmFile& f : Files.Files()) {
    if (f.Header.Kind == fhPlus3dos) return bdSinclair;
    if (f.Header.Kind == fhAmsdos) return bdLocomotive;
  }
  return Files.Layout().Name.find("CPC") != std::string::npos ? bdLocomotive : bdSinclair;
}

std::string TokeniseListingInto(TBasicDialect Dialect, const std::string& Text, TCpmAddRequest& Request) {
  if (Dialect == bdSam) return "SAM BASIC listings are not tokenised";
  const bool sinclair = Dialect == bdSinclair;
  const TTokenised t = sinclair ? TokeniseSinclairBasic(Text) : TokeniseLocomotiveBasic(Text);
  if (!t.Ok) {
    std::string why;
    for (const std::string& note : t.Notes) why += (why.empty() ? "" : "; ") + note;
    return why.empty() ? std::string("is not a BASIC listing that can be tokenised") : why;
  }
  // A Locomotive program always holds its end marker.
  if (sinclair ? t.Bytes.empty() : t.Bytes.size() <= 2) return "holds no BASIC line";
  // Request is first touched here, after the last check, so a refused listing leaves it as it was.
  Request.Data = t.Bytes;
  Request.PadWithEof = false;
  if (sinclair) {
    Request.Header = fhPlus3dos;
    Request.HeaderType = Plus3Program;
    Request.Load = 0x8000;  // no auto-start line
    Request.Exec = 0;
  } else {
    Request.Header = fhAmsdos;
    Request.HeaderType = AmsdosBasic;
    Request.Load = 0x0170;
    Request.Exec = 0;
  }
  return "";
}

}  // namespace quilvane
