// SCP and MFI flux images read through the format table: every real image back from its
// own jittered multi-revolution SCP, weak sectors and the good read across revolutions,
// the per-track decode record, MFI's event and zone words, and damaged files.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <iostream>
#include <random>

#include "Containers.h"
#include "DskBuilder.h"
#include "Flux/FluxDecode.h"
#include "Flux/Mfi.h"
#include "Flux/Scp.h"
#include "FluxCompare.h"

using namespace quilvane;
using namespace quilvane::flux;

namespace {

std::unique_ptr<TDSKImage> Load(const std::string& Name) {
  TLoadResult loaded = LoadImageFile(test::RealFixture(Name));
  return std::move(loaded.Image);
}

// The image the bytes load to through the format table (null when refused: Error says why),
// with the load's notes.
struct TRead {
  std::unique_ptr<TDSKImage> Image;
  std::string Error;
  std::vector<std::string> Notes;
};
TRead ReadAs(const std::string& Name, const std::vector<uint8_t>& Bytes) {
  TContainerOptions options;
  TContainerLoad load = LoadAnyBytes(Name, Bytes, options);
  TRead out;
  out.Error = load.Error;
  for (const TLoadReport& report : load.Reports) {
    EXPECT_EQ(report.Name, Name);  // every report names the file
    if (report.Kind != rkError) out.Notes.push_back(report.Text);
  }
  if (load.Ok()) out.Image = std::move(load.Images[0].Image);
  return out;
}

bool Mentions(const std::vector<std::string>& Notes, const std::string& Text) {
  for (const std::string& note : Notes)
    if (note.find(Text) != std::string::npos) return true;
  return false;
}

uint32_t LE32(const std::vector<uint8_t>& Bytes, size_t At) {
  return Bytes[At] | Bytes[At + 1] << 8 | Bytes[At + 2] << 16 | static_cast<uint32_t>(Bytes[At + 3]) << 24;
}
void PutLE32(std::vector<uint8_t>& Bytes, size_t At, uint32_t Value) {
  for (int i = 0; i < 4; ++i) Bytes[At + i] = static_cast<uint8_t>(Value >> (8 * i));
}

}  // namespace

// DSK → own encoder → SCP (two revolutions or more, each track at a speed within ±10 %,
// jitter on every transition) → the SCP row: what the codec can put on a track comes back
// whole from every real image, at 25 ns ticks and at 50 ns (the resolution byte).
TEST(FluxScp, RealImagesRoundTripThroughJitteredMultiRevolutionScp) {
  std::mt19937 random(25);
  test::TTally total;
  size_t images = 0;
  for (const std::string& name : test::RealFixtures()) {
    SCOPED_TRACE(name);
    auto image = Load(name);
    ASSERT_TRUE(image);
    test::ScpOptions options;
    options.Resolution = images % 2;  // every other image at 50 ns ticks
    std::vector<TEncodedTrack> encoded;
    const std::vector<uint8_t> scp = test::ScpOfImage(*image, random, options, &encoded);
    TRead back = ReadAs(name + ".scp", scp);
    ASSERT_TRUE(back.Image) << back.Error;
    ++images;
    EXPECT_EQ(back.Image->ContainerName, "SCP");
    const auto& sides = image->Disk().Side;
    ASSERT_EQ(back.Image->Disk().Side.size(), sides.size());
    size_t e = 0;
    for (size_t s = 0; s < sides.size(); ++s)
      for (size_t c = 0; c < sides[s]->Track.size(); ++c, ++e) {
        SCOPED_TRACE("track " + std::to_string(c) + " side " + std::to_string(s));
        const TDSKTrack& want = *sides[s]->Track[c];
        const auto& backTracks = back.Image->Disk().Side[s]->Track;
        if (c >= backTracks.size()) {  // past the last track with flux
          EXPECT_FALSE(want.GetIsFormatted());
          continue;
        }
        const TDSKTrack& got = *backTracks[c];
        EXPECT_EQ(got.Track, c);
        EXPECT_EQ(got.Side, s);
        ASSERT_TRUE(got.FluxDecode);
        EXPECT_EQ(got.FluxDecode->HasFlux, want.GetIsFormatted());
        if (!want.GetIsFormatted()) {
          EXPECT_FALSE(got.GetIsFormatted());
          continue;
        }
        EXPECT_GE(got.FluxDecode->Revolutions.size(), 2u);
        EXPECT_EQ(test::TrackDifference(want, encoded[e], got, total), "");
      }
    EXPECT_FALSE(Mentions(back.Notes, "no sector")) << name;
  }
  EXPECT_EQ(images, 14u);
  std::cout << "through SCP: " << total.Whole << " whole, " << total.Limited << " by ID, " << total.Missing
            << " missing\n";
  // As through the codec alone: six short records and one 8 KB sector come back by ID.
  EXPECT_EQ(total.Whole, 8284u);
  EXPECT_EQ(total.Limited, 7u);
  EXPECT_EQ(total.Missing, 0u);
}

// A weak sector's copies differ between revolutions: SCP keeps them as copies; a sector
// that one revolution reads with a bad CRC and another reads well comes back good. The
// record counts per revolution what each read found.
TEST(FluxScp, WeakSectorsAndTheGoodReadAcrossRevolutions) {
  auto image = test::MakeImage(1, 1, 9, 512);
  TDSKTrack& track = *image->Disk().Side[0]->Track[0];
  track.GapLength = 0x2A;
  TDSKSector& weak = *track.Sector[4];
  weak.FDCStatus = {0, 0x20, 0x20};
  weak.SetDataSize(3 * 512);
  for (size_t i = 0; i < weak.DataSize(); ++i) weak.Data[i] = static_cast<uint8_t>(i * 3 + i / 512 * 101);
  // Revolution 1 reads sector 7 with a data error, the others read it well.
  auto damaged = test::MakeImage(1, 1, 9, 512);
  TDSKTrack& bad = *damaged->Disk().Side[0]->Track[0];
  bad.GapLength = 0x2A;
  bad.Sector[4]->FDCStatus = {0, 0x20, 0x20};
  bad.Sector[4]->SetDataSize(512);
  for (size_t i = 0; i < 512; ++i) bad.Sector[4]->Data[i] = weak.Data[i];
  for (size_t i = 0; i < 512; ++i) bad.Sector[6]->Data[i] = track.Sector[6]->Data[i];
  bad.Sector[6]->FDCStatus = {0, 0x20, 0x20};

  const TEncodedTrack good = EncodeTrack(track), poor = EncodeTrack(bad);
  ASSERT_EQ(good.Revolutions.size(), 3u);
  std::mt19937 random(3);
  TScpFile file;
  file.Revolutions = 6;
  file.Heads = 1;
  TScpTrack& out = file.Tracks.emplace_back();
  for (size_t r = 0; r < 6; ++r) {
    // Revolution 0 is the damaged read; copy r mod 3 of the weak sector otherwise.
    const TBitstream& cells = r == 0 ? poor.Revolutions[0] : good.Revolutions[r % 3];
    TScpRevolution& revolution = out.Revolutions.emplace_back();
    revolution.Intervals = test::JitteredFlux(cells, 80, 1.05, 0.15, random);
    revolution.IndexTime = static_cast<uint32_t>(cells.Size() * 80 * 1.05);
  }
  TRead back = ReadAs("weak.scp", ScpFileBytes(file));
  ASSERT_TRUE(back.Image) << back.Error;
  const TDSKTrack& got = *back.Image->Disk().Side[0]->Track[0];
  ASSERT_EQ(got.Sector.size(), 9u);
  // The weak sector: three copies of 512 bytes, each as written.
  EXPECT_EQ(got.Sector[4]->GetCopyCount(), 3u);
  EXPECT_EQ(got.Sector[4]->FDCStatus[1], 0x20);
  EXPECT_EQ(got.Sector[4]->FDCStatus[2], 0x20);
  for (size_t k = 0; k < 3; ++k) EXPECT_EQ(got.Sector[4]->CopyData(k), weak.CopyData(k)) << "copy " << k;
  // Sector 7: the good read wins over revolution 1's CRC error.
  EXPECT_EQ(got.Sector[6]->FDCStatus[1], 0);
  EXPECT_EQ(got.Sector[6]->FDCStatus[2], 0);
  EXPECT_EQ(got.Sector[6]->CopyData(0), track.Sector[6]->CopyData(0));
  ASSERT_TRUE(got.FluxDecode);
  const TTrackDecode& decode = *got.FluxDecode;
  EXPECT_EQ(decode.Sectors, 9u);
  EXPECT_EQ(decode.BadCrcs, 1u);
  EXPECT_EQ(decode.Weak, 1u);
  ASSERT_EQ(decode.Revolutions.size(), 6u);
  EXPECT_EQ(decode.Revolutions[0].Sectors, 9u);
  EXPECT_EQ(decode.Revolutions[0].BadCrcs, 2u);
  for (size_t r = 1; r < 6; ++r) EXPECT_EQ(decode.Revolutions[r].BadCrcs, 1u) << "revolution " << r + 1;
  EXPECT_EQ(TrackDecodeText(decode), "9 sectors, 1 bad CRC, 1 weak");
  EXPECT_EQ(RevolutionDecodeText(decode.Revolutions[0]), "9 sectors, 2 bad CRCs");
}

// The header's fields as the readers of the format take them: track numbers as cylinder × 2
// + head, the older consecutive numbering of one-sided files, revolutions not cued at the
// index (the first dropped), overflow samples, the checksum and the footer flag.
TEST(FluxScp, HeaderFieldsAndTrackNumbering) {
  auto image = test::MakeImage(2, 2, 9, 512);
  std::mt19937 random(9);
  const std::vector<uint8_t> scp = test::ScpOfImage(*image, random);
  ASSERT_EQ(std::string(scp.begin(), scp.begin() + 3), "SCP");
  EXPECT_EQ(scp[5], 2);     // revolutions
  EXPECT_EQ(scp[6], 0);     // first track
  EXPECT_EQ(scp[7], 3);     // last: cylinder 1 head 1
  EXPECT_EQ(scp[8], 0x81);  // index cued, written by other software than SuperCard Pro's
  EXPECT_EQ(scp[10], 0);    // both heads
  uint32_t sum = 0;
  for (size_t i = 16; i < scp.size(); ++i) sum += scp[i];
  EXPECT_EQ(LE32(scp, 12), sum);
  EXPECT_EQ(LE32(scp, 16), 0x2B0u);  // track 0's header follows the 168-entry table
  EXPECT_EQ(std::string(scp.begin() + 0x2B0, scp.begin() + 0x2B3), "TRK");
  EXPECT_EQ(LE32(scp, 0x2B0 + 12), 4u + 12 * 2);  // revolution 0's samples, from the track header

  {  // cylinder × 2 + head
    TRead back = ReadAs("both.scp", scp);
    ASSERT_TRUE(back.Image) << back.Error;
    ASSERT_EQ(back.Image->Disk().GetSides(), 2);
    EXPECT_EQ(back.Image->Disk().Side[1]->Track[1]->Sector[0]->Side, 1);
    EXPECT_EQ(back.Image->Disk().Side[1]->Track[1]->Sector[0]->Track, 1);
    EXPECT_TRUE(back.Notes.empty()) << back.Notes[0];
  }
  {  // a damaged byte: the checksum says so, the flux still reads
    std::vector<uint8_t> damaged = scp;
    damaged[0x2B0 + 4 + 24 + 1000] ^= 0x01;
    TRead back = ReadAs("sum.scp", damaged);
    ASSERT_TRUE(back.Image);
    EXPECT_TRUE(Mentions(back.Notes, "checksum")) << back.Notes.size();
  }
  {  // the footer flag without a footer
    std::vector<uint8_t> footer = scp;
    footer[8] |= ScpFooter;
    PutLE32(footer, 12, 0);
    TRead back = ReadAs("footer.scp", footer);
    ASSERT_TRUE(back.Image);
    EXPECT_TRUE(Mentions(back.Notes, "footer"));
  }
  // One side, numbered consecutively (index = cylinder) as older tools wrote: both even and
  // odd entries are used while the header says side 0 only.
  auto one = test::MakeImage(1, 3, 9, 512);
  TScpFile file;
  file.Heads = 1;
  file.Revolutions = 3;
  file.Flags = ScpCreator;  // not index cued: the first revolution starts anywhere
  for (uint8_t c = 0; c < 3; ++c) {
    const TEncodedTrack encoded = EncodeTrack(*one->Disk().Side[0]->Track[c]);
    TScpTrack& track = file.Tracks.emplace_back();
    track.Number = c;
    for (size_t r = 0; r < 3; ++r) {
      TScpRevolution& revolution = track.Revolutions.emplace_back();
      // Revolution 0 is noise: were it read, its CRCs would show.
      revolution.Intervals = r == 0 ? std::vector<uint32_t>(40000, 130)
                                    : test::JitteredFlux(encoded.Revolutions[0], 80, 0.95, 0.1, random);
      revolution.IndexTime = 7600000;
    }
  }
  TRead back = ReadAs("one.scp", ScpFileBytes(file));
  ASSERT_TRUE(back.Image) << back.Error;
  ASSERT_EQ(back.Image->Disk().GetSides(), 1);
  ASSERT_EQ(back.Image->Disk().Side[0]->Track.size(), 3u);
  for (uint8_t c = 0; c < 3; ++c) {
    const TDSKTrack& track = *back.Image->Disk().Side[0]->Track[c];
    ASSERT_EQ(track.Sector.size(), 9u);
    EXPECT_EQ(track.Sector[0]->Track, c);
    EXPECT_EQ(track.FluxDecode->Revolutions.size(), 2u);
    EXPECT_EQ(track.FluxDecode->BadCrcs, 0u);
  }
}

// Intervals past 65 535 ticks are written as overflow samples (0x0000 adds 65 536) and read
// back whole, including an exact multiple, which gains one tick.
TEST(FluxScp, OverflowSamplesAddUp) {
  TScpFile file;
  file.Heads = 1;
  TScpTrack& track = file.Tracks.emplace_back();
  TScpRevolution& revolution = track.Revolutions.emplace_back();
  revolution.Intervals = {160, 65535, 65536, 163839, 3 * 65536 + 7, 240};
  revolution.IndexTime = 8000000;
  const std::vector<uint8_t> bytes = ScpFileBytes(file);
  const size_t data = 0x2B0 + LE32(bytes, 0x2B0 + 12);
  const std::vector<uint8_t> samples(bytes.begin() + static_cast<long>(data), bytes.end());
  const std::vector<uint8_t> expected = {0x00, 0xA0, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
                                         0x7F, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0xF0};
  EXPECT_EQ(samples, expected);
  EXPECT_EQ(LE32(bytes, 0x2B0 + 8), expected.size() / 2);
}

// Damaged and hostile files: a plain reason, or the image with notes naming what could not
// be read; never more memory than a few times the file.
TEST(FluxScp, DamagedAndHostileFiles) {
  auto image = test::MakeImage(1, 2, 9, 512);
  std::mt19937 random(1);
  const std::vector<uint8_t> good = test::ScpOfImage(*image, random);
  auto with = [&](size_t At, uint8_t Value) {
    std::vector<uint8_t> bytes = good;
    bytes[At] = Value;
    return bytes;
  };
  struct Case {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Error;  // null: loads, with Note among its notes
    const char* Note;
  };
  std::vector<uint8_t> cut = good;
  cut.resize(good.size() - 30000);
  std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 0x2B8);
  std::vector<uint8_t> emptyRevolution = good;
  PutLE32(emptyRevolution, 0x2B0 + 4 + 4, 0);  // track 0 revolution 1: no samples
  std::vector<uint8_t> offsetPast = good;
  PutLE32(offsetPast, 16 + 4 * 2, 0x7FFFFFF0);  // track 2's header far past the end
  std::vector<uint8_t> noTrk = with(0x2B0, 'X');
  // A hundred table entries at track 0's header: the same flux read a hundred times over.
  std::vector<uint8_t> overlap = good;
  for (size_t i = 4; i < 104; ++i) PutLE32(overlap, 16 + 4 * i, LE32(good, 16));
  std::vector<uint8_t> noTracks = good;
  std::fill(noTracks.begin() + 16, noTracks.begin() + 0x2B0, 0);
  const std::vector<Case> cases = {
      {"short.scp", {'S', 'C', 'P'}, "inside its header", nullptr},
      {"revs.scp", with(5, 0), "0 revolutions", nullptr},
      {"width.scp", with(9, 8), "8 bits", nullptr},
      {"tape.scp", with(8, 0x81 | ScpExtended), "tape", nullptr},
      {"heads.scp", with(10, 3), "heads 3", nullptr},
      {"none.scp", noTracks, "no track", nullptr},
      {"cut.scp", cut, nullptr, "cut short"},
      {"header.scp", headerOnly, "cut short", nullptr},
      {"empty.scp", emptyRevolution, nullptr, "revolution 1 holds no flux"},
      {"past.scp", offsetPast, nullptr, "past the end of the file"},
      {"trk.scp", noTrk, nullptr, "no TRK header"},
      {"overlap.scp", overlap, "overlap", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TRead read = ReadAs(c.Name, c.Bytes);
    if (c.Error) {
      EXPECT_FALSE(read.Image);
      EXPECT_NE(read.Error.find(c.Error), std::string::npos) << read.Error;
    } else {
      ASSERT_TRUE(read.Image) << read.Error;
      EXPECT_TRUE(Mentions(read.Notes, c.Note)) << (read.Notes.empty() ? "" : read.Notes[0]);
    }
  }
}

// A file cut inside its last track's second revolution: the disk keeps the table's size,
// the whole first revolution gives that track's sectors once each (the cut one is not
// matched against it), and the image is damaged as a DSK file cut short is.
TEST(FluxScp, AFileCutShortKeepsItsTracksAndReadsTheWholeRevolutions) {
  auto image = test::MakeImage(1, 3, 9, 512);
  std::mt19937 random(7);
  const std::vector<uint8_t> good = test::ScpOfImage(*image, random);
  const size_t last = LE32(good, 16 + 4 * 4);  // cylinder 2 side 0
  const size_t secondOffset = last + LE32(good, last + 4 + 12 + 8), secondCount = LE32(good, last + 4 + 12 + 4);
  ASSERT_LT(secondOffset + secondCount, good.size());
  std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(secondOffset + secondCount));
  TRead read = ReadAs("cut.scp", cut);
  ASSERT_TRUE(read.Image) << read.Error;
  EXPECT_TRUE(read.Image->Corrupt());
  const TDSKSide& side = *read.Image->Disk().Side[0];
  ASSERT_EQ(side.GetTracks(), 3);
  const TDSKTrack& track = *side.Track[2];
  ASSERT_EQ(track.Sector.size(), 9u);
  for (size_t k = 0; k < 9; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(track.Sector[k]->ID, image->Disk().Side[0]->Track[2]->Sector[k]->ID);
    EXPECT_EQ(track.Sector[k]->FDCStatus[1], 0);
  }

  // Cut before the last track's header: three tracks still, the last unformatted.
  std::vector<uint8_t> shorter(good.begin(), good.begin() + static_cast<long>(last + 2));
  read = ReadAs("shorter.scp", shorter);
  ASSERT_TRUE(read.Image) << read.Error;
  EXPECT_TRUE(read.Image->Corrupt());
  ASSERT_EQ(read.Image->Disk().Side[0]->GetTracks(), 3);
  EXPECT_FALSE(read.Image->Disk().Side[0]->Track[2]->GetIsFormatted());
}

// Flux with no sector in it: zero samples only (overflow runs), one-tick transitions by the
// million, maximal samples; each track is named as holding flux without a sector, and the
// cells a revolution makes are bounded.
TEST(FluxScp, FluxWithoutSectorsIsNamedAndBounded) {
  struct Case {
    const char* Name;
    std::vector<uint16_t> Samples;
    const char* Note;
  };
  std::vector<uint16_t> zeros(200000, 0), millions(3000000, 80), maximal(100000, 0xFFFF), mixed;
  for (size_t i = 0; i < 200000; ++i) mixed.push_back(i % 3 ? 0 : 200);
  const std::vector<Case> cases = {
      {"zeros", zeros, nullptr},  // no transition at all: an unformatted track
      {"millions", millions, "more transitions than a revolution can"},
      {"maximal", maximal, "no sector could be decoded"},
      {"mixed", mixed, "no sector could be decoded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint8_t> file(0x2B0, 0);
    std::memcpy(file.data(), "SCP", 3);
    file[5] = 1;
    file[8] = ScpIndex;
    file[10] = 1;
    PutLE32(file, 16, 0x2B0);
    const std::vector<uint8_t> header = {'T', 'R', 'K', 0, 0, 0x12, 0x7A, 0, 0, 0, 0, 0, 16, 0, 0, 0};
    file.insert(file.end(), header.begin(), header.end());
    PutLE32(file, 0x2B0 + 8, static_cast<uint32_t>(c.Samples.size()));
    for (uint16_t sample : c.Samples) {
      file.push_back(static_cast<uint8_t>(sample >> 8));
      file.push_back(static_cast<uint8_t>(sample));
    }
    TRead read = ReadAs(std::string(c.Name) + ".scp", file);
    ASSERT_TRUE(read.Image) << read.Error;
    const TDSKTrack& track = *read.Image->Disk().Side[0]->Track[0];
    EXPECT_FALSE(track.GetIsFormatted());
    ASSERT_TRUE(track.FluxDecode);
    if (c.Note)
      EXPECT_TRUE(Mentions(read.Notes, c.Note)) << (read.Notes.empty() ? "" : read.Notes[0]);
    else
      EXPECT_TRUE(read.Notes.empty()) << read.Notes[0];
  }
}

namespace {

// A current-format MFI track (MG_F events at the cells' middles, 2 000 units a cell) with
// an MG_N … MG_E zone where Zone says, or the old format's alternating levels.
std::vector<uint8_t> MfiWords(const TBitstream& Cells, bool Old, std::pair<uint32_t, uint32_t> Zone = {0, 0}) {
  std::vector<uint32_t> positions;
  uint64_t at = 0;
  for (uint32_t interval : FluxFromCells(Cells, 2000)) positions.push_back(static_cast<uint32_t>(at += interval));
  std::vector<uint8_t> out;
  auto put = [&](uint32_t Type, uint32_t Value) {
    const uint32_t word = Type << 28 | Value;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(word >> (8 * i)));
  };
  if (Old) {
    uint32_t last = 0, level = 0;
    for (uint32_t p : positions) {
      put(level, p - last);
      last = p;
      level ^= 1;
    }
    put(level, MfiTurn - last);
    return out;
  }
  uint32_t last = 0;
  bool zoned = false;
  for (uint32_t p : positions) {
    if (Zone.second && !zoned && p > Zone.first) {
      put(1, Zone.first - last);
      put(3, Zone.second - 1 - Zone.first);
      last = Zone.second - 1;
      zoned = true;
    }
    if (Zone.second && p >= Zone.first && p < Zone.second) continue;
    put(0, p - last);
    last = p;
  }
  return out;
}

std::vector<uint8_t> MfiFile(const std::vector<std::vector<uint8_t>>& Tracks, uint32_t Heads, bool Old) {
  std::vector<uint8_t> file(32 + 16 * Tracks.size(), 0);
  std::memcpy(file.data(), Old ? "MESSFLOPPYIMAGE" : "MAMEFLOPPYIMAGE", 16);
  PutLE32(file, 16, static_cast<uint32_t>(Tracks.size() / Heads));
  PutLE32(file, 20, Heads);
  for (size_t t = 0; t < Tracks.size(); ++t) {
    if (Tracks[t].empty()) continue;
    uLongf packed = compressBound(Tracks[t].size());
    std::vector<uint8_t> data(packed);
    EXPECT_EQ(compress(data.data(), &packed, Tracks[t].data(), Tracks[t].size()), Z_OK);
    PutLE32(file, 32 + 16 * t, static_cast<uint32_t>(file.size()));
    PutLE32(file, 32 + 16 * t + 4, static_cast<uint32_t>(packed));
    PutLE32(file, 32 + 16 * t + 8, static_cast<uint32_t>(Tracks[t].size()));
    file.insert(file.end(), data.begin(), data.begin() + static_cast<long>(packed));
  }
  return file;
}

}  // namespace

// Both word formats give the same sectors; a neutral zone over a sector loses just that
// sector; an unformatted entry is all zero.
TEST(FluxMfi, EventsZonesAndTheOldLevelFormat) {
  auto image = test::MakeImage(2, 2, 9, 512);
  std::vector<TEncodedTrack> encoded;
  for (size_t c = 0; c < 2; ++c)
    for (size_t s = 0; s < 2; ++s) encoded.push_back(EncodeTrack(*image->Disk().Side[s]->Track[c]));
  for (bool old : {false, true}) {
    SCOPED_TRACE(old ? "old" : "current");
    std::vector<std::vector<uint8_t>> tracks;
    for (const TEncodedTrack& e : encoded) tracks.push_back(MfiWords(e.Revolutions[0], old));
    tracks[3].clear();  // cylinder 1 head 1 unformatted
    TRead back = ReadAs("disk.mfi", MfiFile(tracks, 2, old));
    ASSERT_TRUE(back.Image) << back.Error;
    EXPECT_EQ(back.Image->ContainerName, "MFI");
    test::TTally tally;
    for (size_t e = 0; e < 3; ++e) {
      const TDSKTrack& got = *back.Image->Disk().Side[e % 2]->Track[e / 2];
      EXPECT_EQ(test::TrackDifference(*image->Disk().Side[e % 2]->Track[e / 2], encoded[e], got, tally), "");
    }
    EXPECT_EQ(tally.Whole, 27u);
    const TDSKTrack& empty = *back.Image->Disk().Side[1]->Track[1];
    EXPECT_FALSE(empty.GetIsFormatted());
    ASSERT_TRUE(empty.FluxDecode);
    EXPECT_FALSE(empty.FluxDecode->HasFlux);
    EXPECT_TRUE(back.Notes.empty()) << back.Notes[0];
  }
  // A zone without flux over sector 3's data (bytes 1 500 to 1 900 of the track).
  std::vector<std::vector<uint8_t>> tracks = {MfiWords(encoded[0].Revolutions[0], false, {1500 * 32000, 1900 * 32000})};
  TRead back = ReadAs("zone.mfi", MfiFile(tracks, 1, false));
  ASSERT_TRUE(back.Image) << back.Error;
  const TDSKTrack& got = *back.Image->Disk().Side[0]->Track[0];
  size_t good = 0;
  for (const auto& sector : got.Sector) good += sector->FDCStatus[1] == 0 && sector->FDCStatus[2] == 0;
  EXPECT_EQ(good, 8u);
  EXPECT_EQ(got.Sector.size(), 9u);  // its ID lies before the zone
}

TEST(FluxMfi, DamagedFiles) {
  auto image = test::MakeImage(1, 2, 9, 512);
  std::vector<std::vector<uint8_t>> tracks;
  for (size_t c = 0; c < 2; ++c)
    tracks.push_back(MfiWords(EncodeTrack(*image->Disk().Side[0]->Track[c]).Revolutions[0], false));
  const std::vector<uint8_t> good = MfiFile(tracks, 1, false);
  auto changed = [&](size_t At, uint32_t Value) {
    std::vector<uint8_t> bytes = good;
    PutLE32(bytes, At, Value);
    return bytes;
  };
  std::vector<uint8_t> zlib = good;
  zlib[LE32(good, 32) + 10] ^= 0xFF;
  std::vector<uint8_t> cut(good.begin(), good.end() - 100);
  struct Case {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Error;
    const char* Note;
  };
  const std::vector<Case> cases = {
      {"header.mfi", std::vector<uint8_t>(good.begin(), good.begin() + 20), "inside its header", nullptr},
      {"heads.mfi", changed(20, 3), "3 heads", nullptr},
      {"cylinders.mfi", changed(16, 0), "0 cylinders", nullptr},
      {"resolution.mfi", changed(16, 2u | 3u << 30), "resolution", nullptr},
      {"table.mfi", std::vector<uint8_t>(good.begin(), good.begin() + 40), "track table", nullptr},
      {"zlib.mfi", zlib, nullptr, "could not be inflated"},
      {"cut.mfi", cut, nullptr, "cut short"},
      {"bomb.mfi", changed(32 + 8, 1u << 30), nullptr, "no track's"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TRead read = ReadAs(c.Name, c.Bytes);
    if (c.Error) {
      EXPECT_FALSE(read.Image);
      EXPECT_NE(read.Error.find(c.Error), std::string::npos) << read.Error;
    } else {
      ASSERT_TRUE(read.Image) << read.Error;
      EXPECT_TRUE(Mentions(read.Notes, c.Note)) << (read.Notes.empty() ? "" : read.Notes[0]);
      EXPECT_EQ(read.Image->Disk().Side[0]->Track[1]->Sector.size(), c.Name == std::string("cut.mfi") ? 0u : 9u);
    }
  }
}
