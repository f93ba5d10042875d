// Writes the fuzzers' seed corpus: small images built in code, saved in both variants,
// plus a few deliberately broken files. Usage: fuzz_make_seeds FOLDER

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "DSKFormat.h"
#include "DskImage.h"
#include "FormatAnalysis.h"
#include "NewImage.h"
#include "Notify.h"
#include "UniformImage.h"

using namespace quilvane;

namespace {

std::filesystem::path Folder;
// Counts the files written. It also numbers the banner seeds, so adding a seed before them renames
// them.
int Written = 0;

void Emit(const std::string& Name, const std::vector<uint8_t>& Bytes) {
  std::ofstream out(Folder / Name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  ++Written;
}

// A variant that refuses the model is skipped, so one call writes two files, one or none.
void EmitBoth(const std::string& Name, TDSKImage& Image) {
  for (const TDSKImageFormat format : {diStandardDSK, diExtendedDSK}) {
    TVectorSink sink;
    if (!Image.SaveFileDSK(sink, format, false)) continue;
    Emit(Name + (format == diStandardDSK ? ".std.dsk" : ".ext.dsk"), sink.Buffer);
  }
}

// The defaults describe one side of two tracks with nine 512-byte sectors, IDs from 0xC1. Callers
// name only the fields that differ, in the order declared here.
struct Geometry {
  uint8_t Sides = 1, Tracks = 2, Sectors = 9;
  uint16_t Size = 512;
  uint8_t FirstID = 0xC1;
};

// Fill runs once on each sector after the uniform image is made. The test before the loop matters
// because calling an empty std::function throws.
std::unique_ptr<TDSKImage> Build(const Geometry& G, const std::function<void(TDSKSector&)>& Fill = {}) {
  TUniformGeometry geometry;
  geometry.Sides = G.Sides;
  geometry.Tracks = G.Tracks;
  geometry.Sectors = G.Sectors;
  geometry.SectorSize = G.Size;
  geometry.FirstID = G.FirstID;
  geometry.GapLength = 0x52;
  auto image = MakeUniformImage(geometry);
  if (Fill)
    for (auto& side : image->Disk().Side)
      for (auto& track : side->Track)
        for (auto& sector : track->Sector) Fill(*sector);
  return image;
}

// Copies the text alone, without a terminating zero.
void Put(TDSKSector& SectorRef, size_t Offset, std::string_view Text) {
  SectorRef.Data.Assign(Offset, reinterpret_cast<const uint8_t*>(Text.data()), Text.size());
}

void ModelSeeds() {
  {
    auto image = Build({});
    EmitBoth("cpc-data", *image);
  }
  {
    // The same words in both cases give a text search different first matches with and without
    // case sensitivity.
    auto image = Build({.Sides = 2, .FirstID = 1}, [](TDSKSector& s) { Put(s, 0, "HELLO WORLD hello world"); });
    EmitBoth("two-sides-text", *image);
  }
  for (const uint16_t size : {128, 256, 1024, 2048, 4096, 8192}) {
    // One sector from 4096 bytes up and four below keeps each track at 8192 data bytes or less.
    auto image = Build({.Tracks = 1, .Sectors = static_cast<uint8_t>(size >= 4096 ? 1 : 4), .Size = size});
    EmitBoth("size-" + std::to_string(size), *image);
  }
  {
    // An 8K-code sector holding 6144 bytes, as some protections use.
    auto image = Build({.Tracks = 1, .Sectors = 1, .Size = 8192});
    image->Disk().Side[0]->Track[0]->Sector[0]->SetDataSize(Alt8KSize);
    EmitBoth("alt-8k", *image);
  }
  {
    // 32 entries of 8 bytes after the 24-byte start of a track header need 280 bytes, so the
    // header spills past its first 256-byte block.
    auto image = Build({.Tracks = 1, .Sectors = 32, .Size = 128, .FirstID = 0});
    EmitBoth("many-sectors", *image);
  }
  {
    auto image = Build({.Tracks = 3});
    // The unformatted track sits between two formatted ones, so a reader must step over it and
    // still place track 2 correctly.
    image->Disk().Side[0]->Track[1]->Unformat();
    image->Disk().Side[0]->Track[2]->Sector[3]->SetDataSize(0);
    TDSKSector& bad = *image->Disk().Side[0]->Track[0]->Sector[2];
    bad.FDCStatus[1] = 0x20;
    bad.FDCStatus[2] = 0x40;
    EmitBoth("unformatted-and-errors", *image);
  }
  {
    // IDs without data on a track whose header outgrows 256 bytes.
    auto image = Build({.Tracks = 2, .Sectors = 40, .Size = 128});
    for (auto& sector : image->Disk().Side[0]->Track[1]->Sector) sector->SetDataSize(0);
    EmitBoth("many-ids-no-data", *image);
  }
  {
    auto image = Build({.Tracks = 2, .Sectors = 0});
    EmitBoth("no-sectors", *image);
  }
  for (const std::string_view banner :
       {ProtAlkatrazP3, ProtFrontier, ProtHexagon, ProtPaulOwen, ProtSpeedlock1988, ProtSpeedlock1989,
        ProtSpeedlock1987P3, ProtSpeedlock1988P3, ProtThreeInchType1, ProtThreeInchType2, ProtLaserLoad}) {
    // IDs start at 1, so the test picks only the first sector of track 0 on the single side. The
    // banner goes in at byte 16.
    auto image = Build({.Tracks = 2, .FirstID = 1}, [&](TDSKSector& s) {
      if (s.Track == 0 && s.Sector < 2) Put(s, 16, banner);
    });
    // Written grows with each file, so two banners cannot share a name. If neither variant saves,
    // the number is reused but no file has taken it.
    EmitBoth("banner-" + std::to_string(Written), *image);
  }
}

void NewImageSeeds() {
  for (int32_t f = 0; f < BuiltInFormatCount; ++f) {
    TNewImageSettings settings;
    settings.SelectFormat(f);
    settings.Format.TracksPerSide = 3;
    // The remainders vary the options from format to format: format 5 gets no disk specification
    // and boot machine 1. Settings that CreateNewImage refuses leave no seed.
    settings.WriteDiskSpec = f % 2 == 0;
    settings.BootMachine = f % 4;
    settings.BootBinary.assign(300, 0xC9);
    auto image = CreateNewImage(settings, 1);
    if (image) EmitBoth("format-" + std::to_string(f), *image);
  }
}

// Builds the 256-byte disk block alone. Sizes holds one byte per track, counting 256-byte units,
// and must fit in what remains of the block after the table's start.
std::vector<uint8_t> Header(bool Extended, uint8_t Tracks, uint8_t Sides, uint16_t StdSize,
                            std::vector<uint8_t> Sizes = {}) {
  std::vector<uint8_t> h(256, 0);
  const std::string_view sig = Extended ? DiskInfoExtended : DiskInfoStandard;
  std::copy(sig.begin(), sig.end(), h.begin());
  h[TDSKInfoBlock::Disk_NumTracks] = Tracks;
  h[TDSKInfoBlock::Disk_NumSides] = Sides;
  WriteLE16(h.data() + TDSKInfoBlock::Disk_StdTrackSize, StdSize);
  std::copy(Sizes.begin(), Sizes.end(), h.begin() + TDSKInfoBlock::Disk_ExtTrackSize);
  return h;
}

// Builds only the header; the caller appends whatever data it wants, so Length can promise bytes
// that never follow. IDs count up from 0xC1 and wrap: the 64th sector gets 0.
std::vector<uint8_t> TrackHeader(uint8_t Sectors, uint8_t Code, uint16_t Length) {
  std::vector<uint8_t> b(TTrkInfoBlock::HeaderSizeFor(Sectors), 0);
  std::copy(DiskInfoTrack.begin(), DiskInfoTrack.end(), b.begin());
  b[TTrkInfoBlock::TIB_SectorSize] = Code;
  b[TTrkInfoBlock::TIB_NumSectors] = Sectors;
  b[TTrkInfoBlock::TIB_FillerByte] = 0xE5;
  for (uint8_t k = 0; k < Sectors; ++k) {
    uint8_t* e = b.data() + TTrkInfoBlock::SectorInfoList + TSctInfoBlock::Size * k;
    e[TSctInfoBlock::SIB_ID] = static_cast<uint8_t>(0xC1 + k);
    e[TSctInfoBlock::SIB_Size] = Code;
    WriteLE16(e + TSctInfoBlock::SIB_DataLength, Length);
  }
  return b;
}

void BrokenSeeds() {
  Emit("header-only.dsk", Header(false, 0, 0, 0x1300));
  Emit("unknown-signature.dsk", std::vector<uint8_t>(256, 'A'));
  // A track size of 16 bytes cannot even hold the track's own header.
  Emit("std-size-below-header.dsk", Header(false, 1, 1, 16));
  // 0x1300 is 4864 bytes: a 256-byte header and nine 512-byte sectors. Only 1000 data bytes are
  // added below, so the file ends inside the second sector.
  auto cut = Header(false, 1, 1, 0x1300);
  auto track = TrackHeader(9, 2, 0);
  cut.insert(cut.end(), track.begin(), track.end());
  cut.resize(cut.size() + 1000, 0xE5);
  Emit("cut-short.dsk", cut);
  // Header-only block, a block declaring too much, a 0 entry and the sides flag bit.
  auto ext = Header(true, 3, 0x81, 0, {1, 2, 0});
  // This header lists two 512-byte sectors, but its size entry of 1 covers 256 bytes, the header
  // alone.
  auto a = TrackHeader(2, 2, 512);
  // Three sectors of 40000 bytes are declared in a block of 512 bytes. The resize below supplies
  // the 256 bytes left after the header.
  auto b = TrackHeader(3, 8, 40000);
  ext.insert(ext.end(), a.begin(), a.end());
  ext.insert(ext.end(), b.begin(), b.end());
  ext.resize(ext.size() + 256, 0x41);
  Emit("ext-odd-blocks.dsk", ext);
  auto many = Header(true, 1, 1, 0, {0x30});
  auto m = TrackHeader(255, 0, 128);
  many.insert(many.end(), m.begin(), m.end());
  // The size entry 0x30 gives the track 12288 bytes, while 255 sectors of 128 bytes would need
  // 32640 for data alone.
  many.resize(256 + 0x30 * 256, 0x55);
  Emit("ext-255-sectors.dsk", many);
  // Quirks a re-save must keep or put right: an Offset-Info block without a whole entry,
  // rate and mode at header bytes 0x0D/0x0E, a standard track header naming another size.
  auto image = Build({});
  TVectorSink extended, standard;
  if (image->SaveFileDSK(extended, diExtendedDSK, false) && image->SaveFileDSK(standard, diStandardDSK, false)) {
    // Each quirk starts from a fresh copy of a good save, so a file shows one oddity at a time.
    // The one-byte file is the exception: it extends the empty one.
    auto offsets = extended.Buffer;
    offsets.insert(offsets.end(), DiskSectorOffsetBlock.begin(), DiskSectorOffsetBlock.end());
    offsets.insert(offsets.end(), {0, 0});
    Emit("ext-offset-info-empty.dsk", offsets);
    offsets.push_back(0x6A);
    Emit("ext-offset-info-one-byte.dsk", offsets);
    auto rate = extended.Buffer;
    // The first track header follows the 256-byte disk block, hence the 256 added to its offsets.
    rate[256 + 0x0D] = 1;
    Emit("ext-rate-at-0d.dsk", rate);
    auto code = standard.Buffer;
    // The track header now says 1024 bytes while its sector entries still say 512.
    code[256 + TTrkInfoBlock::TIB_SectorSize] = 3;
    Emit("std-track-code-3.dsk", code);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  // Folder must be set before the first seed, since Emit builds its paths from it. The empty
  // handler drops notices raised while images are made and saved.
  Folder = argv[1];
  std::filesystem::create_directories(Folder);
  SetNotifyHandler([](TNotifyKind, const std::string&) {});
  ModelSeeds();
  NewImageSeeds();
  BrokenSeeds();
  std::printf("%d seeds in %s\n", Written, Folder.string().c_str());
  return 0;
}
