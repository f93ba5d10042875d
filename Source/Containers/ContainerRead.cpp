// Detecting a file's container and reading raw, SAD and IMD images into the model.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "ContainerInternal.h"
#include "Containers.h"
#include "DSKFormat.h"
#include "Utils.h"

namespace quilvane {

namespace containers {

// Recognises what a file holds by its first bytes and builds disk images from it. LoadAnyFile and
// LoadAnyBytes lead to LoadBytes, which unpacks gzip and zip by calling itself on the contents,
// then tries the DSK, IMD and SAD signatures, and last takes the size as the sign of a raw image.
// The order matters: raw data has no signature, so it can only be tried once the others have
// failed. The IMD and SAD readers check sizes before they read, and on failure return null with
// the reason in Error.
uint8_t SizeCodeFor(size_t Size) {
  uint8_t n = 0;
  while (n < 8 && (size_t{128} << n) < Size) ++n;
  return n;
}

// K must be below the count given to SetSectors, and Data, unless null, must hold Size bytes. Size
// may disagree with N: ReadImd passes 0 for a sector without data and still keeps its size code.
void SetSector(TDSKTrack& Track, uint8_t K, uint8_t C, uint8_t H, uint8_t R, uint8_t N, const uint8_t* Data,
               size_t Size) {
  TDSKSector& sector = *Track.Sector[K];
  sector.Sector = K;
  sector.Track = C;
  sector.Side = H;
  sector.ID = R;
  sector.FDCSize = N;
  sector.SetDataSize(static_cast<uint16_t>(Size));
  sector.SetAdvertisedSize(static_cast<int32_t>(Size));
  if (Data) sector.Data.Assign(0, Data, Size);
}

}  // namespace containers

using namespace containers;

namespace {

constexpr TRawFormat RawFormatList[] = {
    {"mgt800", "Raw (MGT)", 2, 80, 10, 512, 1, roAlternate},
    {"mgt800-img", "Raw (MGT, side by side)", 2, 80, 10, 512, 1, roSideMajor},
    {"pcw720", "Raw (PCW/+3 720K)", 2, 80, 9, 512, 1, roAlternate},
    {"pcw180", "Raw (PCW/+3 180K)", 1, 40, 9, 512, 1, roAlternate},
    {"cpcdata", "Raw (CPC data)", 1, 40, 9, 512, 0xC1, roAlternate},
    {"cpcsys", "Raw (CPC system)", 1, 40, 9, 512, 0x41, roAlternate},
    {"pcw200", "Raw (PCW 200K)", 1, 40, 10, 512, 1, roAlternate},
    {"ibm160", "Raw (160K)", 1, 40, 8, 512, 1, roAlternate},
    {"ibm320", "Raw (320K)", 2, 40, 8, 512, 1, roAlternate},
    {"ibm360", "Raw (360K)", 2, 40, 9, 512, 1, roAlternate},
};
enum : int { rfMGT, rfMGTImg, rfPCW720, rfPCW180, rfCPCData, rfCPCSystem, rfPCW200, rfIBM160, rfIBM320, rfIBM360 };

bool StartsWith(std::span<const uint8_t> Bytes, std::string_view Text) {
  return Bytes.size() >= Text.size() && std::memcmp(Bytes.data(), Text.data(), Text.size()) == 0;
}

std::string Lower(std::string Text) {
  for (char& c : Text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return Text;
}

std::string Extension(const std::string& Name) {
  const size_t slash = Name.find_last_of("/\\");
  const size_t dot = Name.find_last_of('.');
  // A dot before the last slash belongs to a folder: "disks.v1/image" has no extension, while
  // "a.b/DISK.IMG" gives ".img".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return Lower(Name.substr(dot));
}

// ---- raw ------------------------------------------------------------------------------

// A CP/M directory's first entries: user 0-15 with printable names, or erased.
bool LooksLikeDirectory(std::span<const uint8_t> Bytes, size_t Offset) {
  if (Offset + 128 > Bytes.size()) return false;
  bool used = false;
  for (size_t e = 0; e < 4; ++e) {
    const uint8_t* entry = Bytes.data() + Offset + e * 32;
    if (entry[0] == 0xE5) continue;
    if (entry[0] > 15) return false;
    for (size_t i = 1; i < 12; ++i) {
      // CP/M keeps file attributes in the top bits of the type characters, so that bit is masked
      // off before the printable test.
      const uint8_t c = entry[i] & 0x7F;
      if (c < 0x20 || c > 0x7E) return false;
    }
    used = true;
  }
  // Four erased entries prove nothing: a blank area filled with E5 must not pass as a directory.
  return used;
}

// Which 180K layout: a +3/PCW disk starts with its specification (or E5 when formatted
// without one), a CPC data disk with its directory, a CPC system disk has it on track 2.
int Choose180K(std::span<const uint8_t> Bytes) {
  const uint8_t* b = Bytes.data();
  if (std::all_of(b, b + 10, [](uint8_t x) { return x == 0xE5; })) return rfPCW180;
  if ((b[0] == 0 || b[0] == 3) && (b[1] & 3) <= 2 && b[2] >= 40 && b[2] <= 83 && b[3] >= 8 && b[3] <= 18 && b[4] == 2)
    return rfPCW180;
  if (LooksLikeDirectory(Bytes, 0)) return rfCPCData;
  // 2 * 9 * 512 = 9216 is where track 2 starts on one side of 9 sectors. If this fails too, the
  // +3/PCW layout is the fallback.
  if (LooksLikeDirectory(Bytes, 2 * 9 * 512)) return rfCPCSystem;
  return rfPCW180;
}

// An 819200-byte image in MGT's own order unless the first file's chain only makes sense
// with side 0 stored first.
int ChooseMGT(std::span<const uint8_t> Bytes) {
  // The last two bytes of a sector link to the next, here track 4 sector 2. A track is 10 * 512 =
  // 5120 bytes, so track 4 of side 0 starts at 4 * 2 * 5120 = 40960 with the sides alternating, or
  // at 4 * 5120 = 20480 with side 0 stored first. If both places match, or neither, mgt800 wins.
  auto chainAt = [&](size_t Offset) { return Bytes[Offset] == 4 && Bytes[Offset + 1] == 2; };
  if (chainAt(4 * 2 * 5120 + 510)) return rfMGT;
  if (chainAt(4 * 5120 + 510)) return rfMGTImg;
  return rfMGT;
}

// The format the size stands for; -1 when none, -2 when several do.
int RawFormatBySize(std::span<const uint8_t> Bytes) {
  // 819200 and 184320 bytes fit several rows as well, but there the contents choose. 327680 bytes
  // could be 2 * 40 or 1 * 80 tracks of 8 sectors, and nothing here looks for a difference, so the
  // caller must name the format.
  switch (Bytes.size()) {
    case 819200:
      return ChooseMGT(Bytes);
    case 737280:
      return rfPCW720;
    case 184320:
      return Choose180K(Bytes);
    case 204800:
      return rfPCW200;
    case 163840:
      return rfIBM160;
    case 327680:
    case 368640:
      return -2;  // 40 tracks on two sides or 80 on one
    default:
      return -1;
  }
}

// Bytes must be exactly as long as F describes: the copying has no bounds check, and LoadBytes
// settles the size beforehand.
std::unique_ptr<TDSKImage> ReadRaw(std::span<const uint8_t> Bytes, const TRawFormat& F) {
  auto image = std::make_unique<TDSKImage>();
  TDSKDisk& disk = image->Disk();
  disk.SetSides(F.Sides);
  const uint8_t n = SizeCodeFor(F.SectorSize);
  for (uint8_t s = 0; s < F.Sides; ++s) {
    disk.Side[s]->SetTracks(F.Tracks);
    for (uint8_t t = 0; t < F.Tracks; ++t) {
      TDSKTrack& track = *disk.Side[s]->Track[t];
      track.Track = t;
      track.Side = s;
      track.Logical = static_cast<uint16_t>(t * F.Sides + s);
      track.SectorSize = F.SectorSize;
      track.GapLength = 0x4E;
      track.Filler = 0xE5;
      track.SetSectors(F.Sectors);
      // Track 4 of side 0 in a mgt800 file is stored track 4 * 2 + 0 = 8, at byte 8 * 10 * 512 =
      // 40960; in mgt800-img it is 0 * 80 + 4 = 4, at byte 20480.
      const size_t index = F.Order == roAlternate ? size_t{t} * F.Sides + s : size_t{s} * F.Tracks + t;
      const uint8_t* data = Bytes.data() + index * F.Sectors * F.SectorSize;
      for (uint8_t k = 0; k < F.Sectors; ++k)
        SetSector(track, k, t, s, static_cast<uint8_t>(F.FirstID + k), n, data + size_t{k} * F.SectorSize,
                  F.SectorSize);
    }
  }
  image->ContainerName = F.Label;
  return image;
}

// ---- SAD --------------------------------------------------------------------------------

constexpr std::string_view SadSignature = "Aley's disk backup";
constexpr size_t SadHeaderSize = 22;

std::unique_ptr<TDSKImage> ReadSad(std::span<const uint8_t> Bytes, std::string& Error,
                                   std::vector<std::string>& Notes) {
  if (Bytes.size() < SadHeaderSize) {
    Error = "The SAD header is cut short.";
    return nullptr;
  }
  const uint8_t sides = Bytes[18], tracks = Bytes[19], sectors = Bytes[20];
  // The size byte counts units of 64 bytes, so 8 gives 512. Only powers of two from 128 up pass
  // the test below, as a size code can express no others exactly; 128 units, 8192 bytes, is the
  // largest that can.
  const size_t size = size_t{Bytes[21]} * 64;
  if (sides < 1 || sides > 2 || tracks < 1 || sectors < 1 || size < 128 || (size & (size - 1)) != 0) {
    Error = Format("The SAD header describes %d sides, %d tracks, %d sectors of %d bytes, which no disk has.", sides,
                   tracks, sectors, static_cast<int>(size));
    return nullptr;
  }
  // Two sides of 80 tracks of 10 sectors of 512 bytes need 22 + 819200 = 819222 bytes. A shorter
  // file is refused here, so the copying below needs no check of its own.
  const size_t expected = SadHeaderSize + size_t{sides} * tracks * sectors * size;
  if (Bytes.size() < expected) {
    Error = Format("The SAD file is cut short: its header describes %d bytes but the file holds %d.",
                   static_cast<int>(expected), static_cast<int>(Bytes.size()));
    return nullptr;
  }
  auto image = std::make_unique<TDSKImage>();
  TDSKDisk& disk = image->Disk();
  disk.SetSides(sides);
  const uint8_t n = SizeCodeFor(size);
  for (uint8_t s = 0; s < sides; ++s) {
    disk.Side[s]->SetTracks(tracks);
    for (uint8_t t = 0; t < tracks; ++t) {
      TDSKTrack& track = *disk.Side[s]->Track[t];
      track.Track = t;
      track.Side = s;
      track.Logical = static_cast<uint16_t>(t * sides + s);
      track.SectorSize = static_cast<uint16_t>(size);
      track.GapLength = 0x4E;
      track.Filler = 0xE5;
      track.SetSectors(sectors);
      // All of side 0 comes before side 1: with 80 tracks, track 0 of side 1 is stored track 80.
      const uint8_t* data = Bytes.data() + SadHeaderSize + (size_t{s} * tracks + t) * sectors * size;
      for (uint8_t k = 0; k < sectors; ++k)
        SetSector(track, k, t, s, static_cast<uint8_t>(k + 1), n, data + k * size, size);
    }
  }
  image->ContainerName = "SAD";
  if (Bytes.size() > expected)
    Notes.push_back(Format("The file holds %d bytes after the last sector; they are not part of the image.",
                           static_cast<int>(Bytes.size() - expected)));
  return image;
}

// ---- IMD ----------------------------------------------------------------------------

// Mode byte -> (data rate, recording mode) as the DSK track header records them.
bool ImdMode(uint8_t Mode, uint8_t& Rate, uint8_t& Recording) {
  switch (Mode) {
    case 0:
    case 3:
      Rate = 2;  // 500 kbit/s
      break;
    case 1:
    case 2:
    case 4:
    case 5:
      Rate = 1;  // 250 or 300 kbit/s: double density either way
      break;
    case 6:
    case 7:
    case 9:
      Rate = 3;
      break;
    default:
      return false;
  }
  // Modes 0, 1, 2 and 6 give 1; the other accepted ones, 3, 4, 5, 7 and 9, give 2. A refused mode
  // has returned by now with both outputs untouched.
  Recording = (Mode <= 2 || Mode == 6) ? 1 : 2;
  return true;
}

// Walks the track records in file order, since where one ends is known only from its own header
// and sector types. The image grows as new heads and cylinders turn up, and a failure anywhere
// drops it, so a half-read disk is never returned.
std::unique_ptr<TDSKImage> ReadImd(std::span<const uint8_t> Bytes, std::string& Error,
                                   std::vector<std::string>& Notes) {
  const auto end = std::find(Bytes.begin(), Bytes.end(), uint8_t{0x1A});
  if (end == Bytes.end()) {
    Error = "The IMD file is cut short: its header has no end mark.";
    return nullptr;
  }
  const std::string header(Bytes.begin(), end);
  const size_t lineEnd = header.find('\n');
  const std::string comment = lineEnd == std::string::npos ? "" : header.substr(lineEnd + 1);

  auto image = std::make_unique<TDSKImage>();
  TDSKDisk& disk = image->Disk();
  // Indexed by head and cylinder byte. A second record for the same track is refused, as it would
  // replace the sectors of the first.
  std::vector<std::vector<bool>> seen(2, std::vector<bool>(256, false));
  size_t pos = static_cast<size_t>(end - Bytes.begin()) + 1;
  bool rate300 = false;
  auto need = [&](size_t Count) {
    // pos moves only after a successful need, so it never passes the end and the subtraction
    // cannot wrap. Any read added below must keep that order.
    if (Bytes.size() - pos >= Count) return true;
    Error = Format("The IMD file is cut short in the track record at offset %d.", static_cast<int>(pos));
    return false;
  };
  while (pos < Bytes.size()) {
    const size_t recordStart = pos;
    if (!need(5)) return nullptr;
    const uint8_t mode = Bytes[pos], cyl = Bytes[pos + 1], headByte = Bytes[pos + 2], count = Bytes[pos + 3],
                  sizeCode = Bytes[pos + 4];
    pos += 5;
    uint8_t rate = 0, recording = 0;
    if (!ImdMode(mode, rate, recording)) {
      Error = Format("The IMD track record at offset %d has mode %d, which no drive records.",
                     static_cast<int>(recordStart), mode);
      return nullptr;
    }
    // Bit 0 of the head byte is the head, bits 6 and 7 announce the optional maps, and the rest
    // must be clear. Cylinder 255 is refused, as cyl + 1 would not fit the byte given to
    // SetTracks. Size code 0xFF means that a table of sizes follows.
    if ((headByte & 0x3E) != 0 || cyl == 255 || (sizeCode > 6 && sizeCode != 0xFF)) {
      Error = Format("The IMD track record at offset %d is not valid (cylinder %d, head byte %d, size code %d).",
                     static_cast<int>(recordStart), cyl, headByte, sizeCode);
      return nullptr;
    }
    const uint8_t head = headByte & 1;
    if (seen[head][cyl]) {
      Error = Format("The IMD file holds head %d cylinder %d twice.", head, cyl);
      return nullptr;
    }
    seen[head][cyl] = true;
    if (mode == 1 || mode == 4) rate300 = true;

    if (!need(count)) return nullptr;
    const uint8_t* ids = Bytes.data() + pos;
    pos += count;
    const uint8_t* cyls = nullptr;
    const uint8_t* heads = nullptr;
    if (headByte & 0x80) {
      if (!need(count)) return nullptr;
      cyls = Bytes.data() + pos;
      pos += count;
    }
    if (headByte & 0x40) {
      if (!need(count)) return nullptr;
      heads = Bytes.data() + pos;
      pos += count;
    }
    std::vector<size_t> sizes(count, NativeSize(sizeCode));
    // A code of 0xFF has filled in 32768 above; the table of 16-bit little-endian sizes now
    // replaces each entry.
    if (sizeCode == 0xFF) {
      if (!need(2u * count)) return nullptr;
      for (size_t k = 0; k < count; ++k) sizes[k] = ReadLE16(Bytes.data() + pos + 2 * k);
      pos += 2u * count;
    }
    size_t largest = 0;
    for (size_t size : sizes) largest = std::max(largest, size);
    if (largest > MaxSectorSize) {
      Error = Format("The IMD track record at offset %d declares a sector of %d bytes, more than any sector holds.",
                     static_cast<int>(recordStart), static_cast<int>(largest));
      return nullptr;
    }
    // Only sectors with data take bytes; one without keeps its size for the code it stands for.
    size_t total = 0;

    // A file with only head 1 still gets two sides. Cylinder 5 met first makes tracks 0 to 5 on
    // each side there is, and those without a record of their own are given no sectors.
    if (disk.GetSides() <= head) disk.SetSides(static_cast<uint8_t>(head + 1));
    for (auto& side : disk.Side)
      if (side->GetTracks() <= cyl) side->SetTracks(static_cast<uint8_t>(cyl + 1));
    TDSKTrack& track = *disk.Side[head]->Track[cyl];
    track.Track = cyl;
    track.Side = head;
    track.DataRate = rate;
    track.RecordingMode = recording;
    track.SectorSize = static_cast<uint16_t>(count ? sizes[0] : 0);
    track.GapLength = 0x4E;
    track.Filler = 0xE5;
    track.SetSectors(count);
    for (uint8_t k = 0; k < count; ++k) {
      if (!need(1)) return nullptr;
      const uint8_t record = Bytes[pos++];
      const uint8_t c = cyls ? cyls[k] : cyl, h = heads ? heads[k] : head;
      const uint8_t n = sizeCode == 0xFF ? SizeCodeFor(sizes[k]) : sizeCode;
      if (record > 8) {
        Error = Format("The IMD sector record at offset %d has type %d, which IMD does not define.",
                       static_cast<int>(pos - 1), record);
        return nullptr;
      }
      TDSKSector& sector = *track.Sector[k];
      if (record == 0) {
        SetSector(track, k, c, h, ids[k], n, nullptr, 0);  // no data was read: nothing stored
        continue;
      }
      total += sizes[k];
      // Only sectors with stored data count: 128 of 512 bytes make exactly 65536 and pass, and one
      // more is refused.
      if (total > 65536) {
        Error = Format("The IMD track record at offset %d declares %d bytes of sectors, more than a track holds.",
                       static_cast<int>(recordStart), static_cast<int>(total));
        return nullptr;
      }
      // Less one, the type splits into three flags: bit 0 for one byte repeated through the
      // sector, bit 1 for deleted data, bit 2 for a read error. Type 6 gives 5, binary 101: a fill
      // byte and an error.
      const int kind = record - 1;
      if (kind & 1) {
        if (!need(1)) return nullptr;
        SetSector(track, k, c, h, ids[k], n, nullptr, sizes[k]);
        sector.Data.Fill(0, sizes[k], Bytes[pos++]);
      } else {
        if (!need(sizes[k])) return nullptr;
        SetSector(track, k, c, h, ids[k], n, Bytes.data() + pos, sizes[k]);
        pos += sizes[k];
      }
      // In the controller's status register 2, 0x40 is the control mark, which a read sets on
      // meeting deleted data.
      if (kind & 2) sector.FDCStatus[2] |= 0x40;
      if (kind & 4) {
        // 0x20 in both registers is a CRC error in the data field; in register 1 alone it would
        // point to the ID field.
        sector.FDCStatus[1] |= 0x20;
        sector.FDCStatus[2] |= 0x20;
      }
    }
  }
  // Logical numbers follow the side order a DSK file would give.
  for (auto& side : disk.Side)
    for (size_t t = 0; t < side->Track.size(); ++t) {
      // Done after the last record, because a late head 1 changes the side count. With two sides,
      // track 3 of side 1 gets 3 * 2 + 1 = 7. Tracks that no record described are numbered here
      // too.
      TDSKTrack& track = *side->Track[t];
      track.Track = static_cast<uint8_t>(t);
      track.Side = side->Side;
      track.Logical = static_cast<uint16_t>(t * disk.GetSides() + side->Side);
    }
  image->ContainerName = "IMD";
  image->ContainerComment = comment;
  if (rate300)
    Notes.push_back(
        "Some tracks were recorded at 300 kbit/s; the image keeps them as double density, which reads as 250 kbit/s.");
  return image;
}

// ---- reading files ----------------------------------------------------------------------

struct TFileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Reads up to Limit bytes; Whole tells whether that was all of the file.
std::vector<uint8_t> ReadFilePrefix(const std::string& Path, size_t Limit, bool& Whole) {
  std::unique_ptr<std::FILE, TFileCloser> file(std::fopen(Path.c_str(), "rb"));
  if (!file) throw TDSKStreamError(Path, std::strerror(errno));
  std::vector<uint8_t> bytes;
  // A look at the header needs no 64 KB buffer zeroed first.
  std::vector<uint8_t> chunk(std::min<size_t>(65536, std::max<size_t>(Limit, 1)));
  Whole = false;
  while (bytes.size() < Limit) {
    const size_t want = std::min(chunk.size(), Limit - bytes.size());
    const size_t got = std::fread(chunk.data(), 1, want, file.get());
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    // fread falls short at the end of the file or on an error, and ferror tells them apart. EIO is
    // reported if errno is 0.
    if (got < want) {
      if (std::ferror(file.get())) throw TDSKStreamError(Path, std::strerror(errno ? errno : EIO));
      Whole = true;
      break;
    }
  }
  // When Limit was reached exactly, one more byte is tried: with a limit of 256, a file of 256
  // bytes is whole and one of 257 is not.
  if (!Whole) Whole = std::fgetc(file.get()) == EOF;
  return bytes;
}

bool IsDskSignature(std::span<const uint8_t> Bytes) {
  return StartsWith(Bytes, "MV - CPC") || StartsWith(Bytes, "EXTENDED");
}

// The only place that calls the DSK reader: from the file itself when it is a plain DSK
// file (its sectors then share the file's bytes), else from bytes an archive held.
std::unique_ptr<TDSKImage> ReadDsk(const std::string* FileName, std::span<const uint8_t> Bytes, std::string& Error) {
  TLoadResult loaded = FileName ? LoadImageFile(*FileName) : LoadImageBytes(Bytes);
  if (loaded.Image) return std::move(loaded.Image);
  // The reason goes out through the core's one notifying edge, as for a plain DSK load.
  NotifyLoadFailure(loaded);
  Error = DskRefused;
  return nullptr;
}

std::string Describe(const TDSKImage& Image) {
  if (!Image.ContainerName.empty()) return Image.ContainerName;
  return DSKImageFormats[std::min<size_t>(Image.FileFormat, DSKImageFormats.size() - 1)];
}

std::string RawFormatNames() {
  std::string names;
  for (const TRawFormat& f : RawFormatList) names += std::string(names.empty() ? "" : ", ") + f.Name;
  return names;
}

// The raw formats other than Chosen whose files have Size bytes.
std::vector<std::string> OtherRawFormats(size_t Size, int Chosen) {
  std::vector<std::string> names;
  // For cpcdata at 184320 bytes this leaves pcw180 and cpcsys; for pcw720 it leaves none. Rows are
  // compared by address, so Chosen must be a valid index.
  for (const TRawFormat& other : RawFormatList)
    if (&other != &RawFormatList[Chosen] && other.Bytes() == Size) names.push_back(other.Name);
  return names;
}

// A raw file records no geometry: which one its size (and contents) chose, and the others
// that fit the same size.
std::string RawGuessNote(int Chosen, const std::vector<std::string>& Others) {
  const TRawFormat& f = RawFormatList[Chosen];
  std::string note = Format(
      "A raw image records no geometry; read by its size as %s: %d side(s) of %d tracks of %d sectors of %d "
      "bytes, IDs %d-%d",
      f.Name, f.Sides, f.Tracks, f.Sectors, f.SectorSize, f.FirstID, f.FirstID + f.Sectors - 1);
  for (size_t i = 0; i < Others.size(); ++i) note += (i == 0 ? "; the same size also fits " : ", ") + Others[i];
  return note + ".";
}

bool IsRawExtension(const std::string& Name) {
  const std::string ext = Extension(Name);
  return ext == ".img" || ext == ".raw" || ext == ".mgt" || ext == ".cpm";
}

// Reads Bytes by their content; Depth counts the archives around them. PlainFile names the
// file they were read from when they are not inside an archive: what nothing else claims
// is then the DSK reader's to refuse, with its own messages.
TContainerLoad LoadBytes(const std::string& Name, std::span<const uint8_t> Bytes, const TContainerOptions& Options,
                         int Depth, const std::string* PlainFile) {
  TContainerLoad result;
  auto add = [&](std::unique_ptr<TDSKImage> Image, std::vector<std::string> Notes = {}) {
    Image->SetFileName(Name);
    // Saving must ask for a name: the file it came from is not a DSK file to rewrite.
    if (!Image->ContainerName.empty()) Image->FileFormat = diNotYetSaved;
    if (Image->FileSize() == 0) Image->SetFileSize(static_cast<int64_t>(Bytes.size()));
    // Cleared last, so that none of the steps above leaves a freshly read image marked as changed.
    Image->SetIsChanged(false);
    result.Images.push_back({Name, std::move(Image), std::move(Notes)});
  };
  const bool gzip = Bytes.size() >= 3 && Bytes[0] == 0x1F && Bytes[1] == 0x8B && Bytes[2] == 0x08;
  const bool zip = StartsWith(Bytes, "PK\x03\x04") || StartsWith(Bytes, "PK\x05\x06");
  // Depth is 0 for the file itself, so three archives may enclose one another and a fourth inside
  // them is refused. The test comes before any inflating, which bounds the recursion and the work.
  if ((gzip || zip) && Depth >= 3) {
    result.Error = "The archive is nested too deeply.";
    return result;
  }
  // Describe reads FileFormat for a DSK image, so the name must be built before FileFormat is
  // reset. Each level adds its part as the recursion returns: an IMD file in gzip in a zip becomes
  // "IMD in gzip in zip".
  auto mark = [](TContainerImage& Entry, const char* Archive) {
    Entry.Image->ContainerName = Describe(*Entry.Image) + Archive;
    Entry.Image->FileFormat = diNotYetSaved;
  };
  if (gzip) {
    std::vector<uint8_t> inflated;
    if (std::string problem = Gunzip(Bytes, inflated); !problem.empty()) {
      result.Error = problem;
      return result;
    }
    // The contents keep the archive's name and the same Options, and null says that they are no
    // plain file. Assigning the whole result also carries Notes, Error and NeedsRawFormat out.
    result = LoadBytes(Name, inflated, Options, Depth + 1, nullptr);
    for (TContainerImage& entry : result.Images) mark(entry, " in gzip");
    return result;
  }
  if (zip) {
    std::vector<TArchiveMember> members;
    if (std::string problem = Unzip(Bytes, members); !problem.empty()) {
      result.Error = problem;
      return result;
    }
    const size_t slash = Name.find_last_of('/');
    const std::string shown = slash == std::string::npos ? Name : Name.substr(slash + 1);
    for (const TArchiveMember& member : members) {
      const std::string skipped = shown + ": " + member.Name + ": skipped: ";
      if (!member.Refused.empty()) {
        result.Notes.push_back(skipped + member.Refused);
        continue;
      }
      TContainerLoad inner = LoadBytes(Name + ": " + member.Name, member.Bytes, Options, Depth + 1, nullptr);
      if (!inner.Ok()) {
        result.Notes.push_back(skipped + inner.Error);
        continue;
      }
      for (TContainerImage& entry : inner.Images) {
        mark(entry, " in zip");
        result.Images.push_back(std::move(entry));
      }
      for (std::string& note : inner.Notes) result.Notes.push_back(std::move(note));
    }
    // members leaves out folders and macOS side files, so an archive of those alone counts as
    // holding no files.
    if (!result.Ok())
      result.Error = members.empty() ? "The zip archive holds no files." : "The zip archive holds no disk image.";
    return result;
  }
  if (StartsWith(Bytes, "PK\x07\x08") || StartsWith(Bytes, "PK00")) {
    result.Error = "Split zip archives are not supported.";
    return result;
  }
  if (IsDskSignature(Bytes)) {
    if (auto image = ReadDsk(nullptr, Bytes, result.Error)) add(std::move(image));
    return result;
  }
  if (StartsWith(Bytes, "IMD ")) {
    std::vector<std::string> notes;
    if (auto image = ReadImd(Bytes, result.Error, notes)) add(std::move(image), std::move(notes));
    return result;
  }
  if (StartsWith(Bytes, SadSignature)) {
    std::vector<std::string> notes;
    if (auto image = ReadSad(Bytes, result.Error, notes)) add(std::move(image), std::move(notes));
    return result;
  }
  // Reached only by data without a known signature, so a chosen raw format cannot force an IMD or
  // SAD file to be read as raw.
  int format = Options.RawFormat;
  if (format >= 0) {
    if (static_cast<size_t>(format) >= std::size(RawFormatList)) {
      result.Error = "No such raw image format.";
      return result;
    }
    const TRawFormat& f = RawFormatList[format];
    if (Bytes.size() != f.Bytes()) {
      result.Error = Format("The file holds %d bytes, but a %s image holds %d.", static_cast<int>(Bytes.size()), f.Name,
                            static_cast<int>(f.Bytes()));
      return result;
    }
  } else {
    format = RawFormatBySize(Bytes);
    if (format == -2) {
      result.Error = Format("A raw image of %d bytes can have more than one geometry; choose its format (%s).",
                            static_cast<int>(Bytes.size()), RawFormatNames().c_str());
      result.NeedsRawFormat = true;
      return result;
    }
    if (format == -1 && IsRawExtension(Name)) {
      result.Error = Format("A raw image of %d bytes matches no geometry I know; choose its format (%s).",
                            static_cast<int>(Bytes.size()), RawFormatNames().c_str());
      return result;
    }
    if (format == -1) {
      if (PlainFile) {
        if (auto image = ReadDsk(PlainFile, {}, result.Error)) add(std::move(image));
      } else {
        result.Error = "Not a disk image.";
      }
      return result;
    }
  }
  std::vector<std::string> notes, others;
  if (Options.RawFormat < 0) {
    others = OtherRawFormats(Bytes.size(), format);
    notes.push_back(RawGuessNote(format, others));
  }
  add(ReadRaw(Bytes, RawFormatList[format]), std::move(notes));
  result.Images.back().OtherRawFormats = std::move(others);
  return result;
}

}  // namespace

std::span<const TRawFormat> RawFormats() { return RawFormatList; }

// Takes a name in any case, or a row number as text: "PCW180" and "3" both give 3. The -1 for no
// match would mean "choose by size" in Options.RawFormat, so test it before passing it on.
int FindRawFormat(const std::string& Name) {
  const std::string name = Lower(Name);
  for (size_t i = 0; i < std::size(RawFormatList); ++i)
    if (name == RawFormatList[i].Name || name == std::to_string(i)) return static_cast<int>(i);
  return -1;
}

TContainerLoad LoadAnyBytes(const std::string& Name, std::span<const uint8_t> Bytes, const TContainerOptions& Options) {
  TContainerLoad result;
  try {
    result = LoadBytes(Name, Bytes, Options, 0, nullptr);
  } catch (const std::bad_alloc&) {
    result = {};
    result.Error = "There is not enough memory to read the file.";
  }
  return result;
}

TContainerLoad LoadAnyFile(const std::string& FileName, const TContainerOptions& Options) {
  TContainerLoad result;
  try {
    // A DSK file goes to the DSK reader without a second copy of its bytes.
    bool whole = false;
    std::vector<uint8_t> bytes = ReadFilePrefix(FileName, 256, whole);
    if (IsDskSignature(bytes)) {
      if (auto image = ReadDsk(&FileName, {}, result.Error)) result.Images.push_back({FileName, std::move(image), {}});
      return result;
    }
    // Raw images are the largest plain files here; what an archive inflates to is capped.
    if (!whole) bytes = ReadFilePrefix(FileName, MaxArchiveSize, whole);
    // MaxArchiveSize is 4 * 64 MB: a file of exactly 256 MB still passes, and one byte more is
    // refused.
    if (!whole) {
      result.Error = "The file is too large for a disk image or an archive of them.";
      return result;
    }
    // The name goes in twice, as the one to show and as PlainFile, so that data nothing else
    // claims ends at the DSK reader.
    result = LoadBytes(FileName, bytes, Options, 0, &FileName);
  } catch (const TDSKStreamError& e) {
    result = {};
    result.Error = e.what();
  } catch (const std::bad_alloc&) {
    result = {};
    result.Error = "There is not enough memory to read the file.";
  }
  return result;
}

}  // namespace quilvane
