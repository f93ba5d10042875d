// The MFM/FM track codec: encoding a model track into cells, decoding cells or flux back,
// checked against the known words and CRCs of the µPD765 track, against real images
// round-tripped through jittered flux, and against MAME floptool's own flux (MFI).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <map>
#include <random>

#include "Containers.h"
#include "DSKFormat.h"
#include "DskBuilder.h"
#include "Flux/FluxDecode.h"
#include "Flux/TrackCodec.h"
#include "FluxCompare.h"

using namespace quilvane;
using namespace quilvane::flux;
using test::JitteredFlux;
using test::SectorDifference;
using test::TrackDifference;
using test::TTally;

namespace {

// A single-track image to decode into.
struct TScratchTrack {
  TDSKImage Image;
  TDSKTrack* Track;
  TScratchTrack() {
    Image.Disk().SetSides(1);
    Image.Disk().Side[0]->SetTracks(1);
    Track = Image.Disk().Side[0]->Track[0].get();
  }
};

// Decodes every revolution of an encoding through jittered flux into Out.
void ThroughFlux(const TEncodedTrack& Encoded, TDSKTrack& Out, double Speed, double Jitter, std::mt19937& Random,
                 double Wobble = 0) {
  std::vector<TDecodedRevolution> revolutions;
  const double mfmCell = Encoded.Format.Encoding == TEncoding::FM ? Encoded.Format.CellNs / 2 : Encoded.Format.CellNs;
  for (const TBitstream& cells : Encoded.Revolutions)
    revolutions.push_back(DecodeFlux(JitteredFlux(cells, Encoded.Format.CellNs, Speed, Jitter, Random, Wobble), mfmCell,
                                     Encoded.Format.CellsPerRevolution * 2, nullptr,
                                     static_cast<double>(cells.Size()) * Encoded.Format.CellNs * Speed));
  BuildTrack(revolutions, Out);
}

std::unique_ptr<TDSKImage> Load(const std::string& Name) {
  TLoadResult loaded = LoadImageFile(test::RealFixture(Name));
  return std::move(loaded.Image);
}

}  // namespace

TEST(FluxCodec, CrcOfTheKnownFields) {
  const std::string digits = "123456789";
  EXPECT_EQ(Crc16({reinterpret_cast<const uint8_t*>(digits.data()), digits.size()}), 0x29B1);
  const std::vector<uint8_t> sync = {0xA1, 0xA1, 0xA1};
  EXPECT_EQ(Crc16(sync), 0xCDB4);
  const std::vector<uint8_t> id = {0xA1, 0xA1, 0xA1, 0xFE, 0, 0, 1, 2};
  EXPECT_EQ(Crc16(id), 0xCA6F);
  for (auto [mark, crc] : {std::pair<uint8_t, uint16_t>{0xFB, 0xC40B}, {0xF8, 0x656C}}) {
    std::vector<uint8_t> field = {0xA1, 0xA1, 0xA1, mark};
    field.resize(4 + 512, 0xE5);
    EXPECT_EQ(Crc16(field), crc);
  }
}

// The standard Amstrad track: 9 × 512 with gap 0x52 and E5 data.
TEST(FluxCodec, EncodesTheFormatTrackLayoutWordForWord) {
  auto image = test::MakeImage(1, 1, 9, 512);
  TDSKTrack& track = *image->Disk().Side[0]->Track[0];
  track.GapLength = 0x52;
  for (auto& sector : track.Sector) sector->FillSector(0xE5);
  const TEncodedTrack encoded = EncodeTrack(track);
  ASSERT_EQ(encoded.Revolutions.size(), 1u);
  EXPECT_TRUE(encoded.Limits.empty());
  EXPECT_FALSE(encoded.Overflows);
  const TBitstream& cells = encoded.Revolutions[0];
  ASSERT_EQ(cells.Size(), 100000u);
  auto word = [&](size_t Byte) { return cells.Word(Byte * 16, 16); };
  // Byte offsets from the index: gap 4a, sync, IAM, gap 1, then the first sector.
  const std::vector<std::pair<size_t, uint32_t>> words = {
      {0, 0x9254},   {79, 0x9254},  {80, 0xAAAA},  {92, 0x5224},  {94, 0x5224},        {95, 0x5552},  {96, 0x9254},
      {146, 0xAAAA}, {158, 0x4489}, {160, 0x4489}, {161, 0x5554}, {162, 0xAAAA},       {164, 0xAAA9}, {168, 0x1254},
      {190, 0xAAAA}, {202, 0x4489}, {205, 0x5545}, {206, 0x5491}, {146 + 656, 0xAAAA},
  };
  for (auto [at, expected] : words) EXPECT_EQ(word(at), expected) << "byte " << at;
  // The ID's CRC (C0 H0 R1 N2 → CA 6F) and the data CRC (512 × E5 → C4 0B).
  auto byte = [&](size_t Byte) {
    const uint32_t w = word(Byte);
    uint8_t value = 0;
    for (int k = 7; k >= 0; --k) value = static_cast<uint8_t>(value << 1 | ((w >> (2 * k)) & 1));
    return value;
  };
  EXPECT_EQ(byte(166), 0xCA);
  EXPECT_EQ(byte(167), 0x6F);
  EXPECT_EQ(byte(206 + 512), 0xC4);
  EXPECT_EQ(byte(207 + 512), 0x0B);
  // 200 bytes of gap 4b after the ninth sector's gap 3.
  EXPECT_EQ(byte(6050 - 1), 0x4E);
  EXPECT_EQ(byte(6050 - 82 - 1), 0x0B);
}

// Every status a track can show, and what each makes of the sector, through flux at the
// speed limits and in between.
TEST(FluxCodec, StatusBytesAndWeakCopiesComeBackThroughJitteredFlux) {
  struct Case {
    uint8_t St1, St2;
    uint16_t Copies;  // reads stored back to back
    bool Written;     // whether the sector reads back at all
  };
  const std::vector<Case> cases = {
      {0x00, 0x00, 1, true},   // good data
      {0x20, 0x20, 1, true},   // data CRC error
      {0x00, 0x40, 1, true},   // deleted data
      {0x20, 0x60, 1, true},   // deleted data with a CRC error
      {0x20, 0x00, 1, true},   // ID CRC error
      {0x01, 0x01, 0, true},   // ID without data
      {0x20, 0x20, 3, true},   // weak: three reads that differ
      {0x20, 0x60, 2, true},   // weak deleted: two reads
      {0x01, 0x00, 0, false},  // no ID at all
  };
  auto image = test::MakeImage(1, 1, static_cast<uint8_t>(cases.size()), 512);
  TDSKTrack& track = *image->Disk().Side[0]->Track[0];
  track.GapLength = 0x10;
  for (size_t k = 0; k < cases.size(); ++k) {
    TDSKSector& sector = *track.Sector[k];
    sector.FDCStatus = {0, cases[k].St1, cases[k].St2};
    sector.SetDataSize(static_cast<uint16_t>(512 * cases[k].Copies));
    for (size_t i = 0; i < sector.DataSize(); ++i) sector.Data[i] = static_cast<uint8_t>(i * 7 + k + i / 512 * 13);
  }
  const TEncodedTrack encoded = EncodeTrack(track);
  EXPECT_EQ(encoded.Revolutions.size(), 6u);  // two and three copies
  ASSERT_EQ(encoded.Limits.size(), 1u);
  EXPECT_EQ(encoded.Limits[0].Slot, cases.size() - 1);
  EXPECT_NE(encoded.Revolutions[0], encoded.Revolutions[1]);
  std::mt19937 random(7);
  for (double speed : {0.9, 0.95, 1.0, 1.04, 1.1})
    for (auto [jitter, wobble] : {std::pair{0.0, 0.0}, {0.1, 0.0}, {0.2, 0.0}, {0.1, 0.03}}) {
      SCOPED_TRACE("speed " + std::to_string(speed) + " jitter " + std::to_string(jitter) + " wobble " +
                   std::to_string(wobble));
      TScratchTrack out;
      ThroughFlux(encoded, *out.Track, speed, jitter, random, wobble);
      TTally tally;
      EXPECT_EQ(TrackDifference(track, encoded, *out.Track, tally), "");
      EXPECT_EQ(tally.Whole, cases.size() - 1);
      EXPECT_EQ(tally.Missing, 1u);
      EXPECT_EQ(out.Track->GapLength, 0x10);
    }
}

// Every real image, every track: encoded, turned into flux at a random speed within ±10 %
// with jitter, decoded. Whatever the encoding did not list as a limit must come back whole;
// the limits are printed (they are the tracks a revolution cannot hold as the image has them).
TEST(FluxCodec, RealImagesRoundTripThroughJitteredFlux) {
  std::mt19937 random(2024);
  std::uniform_real_distribution<double> speed(0.9, 1.1);
  size_t images = 0;
  TTally total;
  for (const std::string& name : test::RealFixtures()) {
    SCOPED_TRACE(name);
    auto image = Load(name);
    ASSERT_TRUE(image);
    ++images;
    TTally tally;
    std::map<std::string, size_t> reasons;
    size_t overflowing = 0;
    for (const auto& side : image->Disk().Side)
      for (const auto& track : side->Track) {
        SCOPED_TRACE("track " + std::to_string(track->Track) + " side " + std::to_string(track->Side));
        const TEncodedTrack encoded = EncodeTrack(*track);
        overflowing += encoded.Overflows;
        for (const TEncodeLimit& limit : encoded.Limits) ++reasons[limit.Reason];
        TScratchTrack out;
        ThroughFlux(encoded, *out.Track, speed(random), 0.15, random);
        EXPECT_EQ(TrackDifference(*track, encoded, *out.Track, tally), "");
      }
    std::cout << name << ": " << tally.Whole << " whole, " << tally.Limited << " by ID, " << tally.Missing
              << " not on the track; " << overflowing << " tracks overflow\n";
    for (const auto& [reason, count] : reasons) std::cout << "    " << count << " x " << reason << "\n";
    total.Whole += tally.Whole, total.Limited += tally.Limited, total.Missing += tally.Missing;
  }
  EXPECT_EQ(images, 14u);
  std::cout << "all: " << total.Whole << " whole, " << total.Limited << " by ID, " << total.Missing << " missing\n";
  // Of 8 291 sectors, 6 are short records (stored 0 of 128 bytes) and one 8 KB sector reads
  // past the index into a track start that is not the one its ID gives: those 7 come back by ID.
  EXPECT_EQ(total.Whole, 8284u);
  EXPECT_EQ(total.Limited, 7u);
  EXPECT_EQ(total.Missing, 0u);
}

// MAME's floptool builds its own flux from a DSK: decoding that MFI must give the DSK's
// sectors. floptool writes an ID CRC error or a missing data mark as a data CRC error, weak
// copies as copy 1 with a bad CRC and short data as a bad field, so those are compared as
// far as floptool keeps them; it refuses images with N=6 tracks that do not fit.
TEST(FluxCodec, DecodesFloptoolsMfiOfEveryRealImageToTheSameSectors) {
  REQUIRE_PEER("floptool");
  test::TempDir dir;
  size_t converted = 0, refused = 0, sectors = 0, byIdOnly = 0;
  for (const std::string& name : test::RealFixtures()) {
    SCOPED_TRACE(name);
    const std::string mfi = dir.File(name + ".mfi");
    const test::CommandResult run =
        test::Run("floptool flopconvert dsk mfi " + test::Quote(test::RealFixture(name)) + " " + test::Quote(mfi));
    if (run.Exit != 0) {
      std::cout << name << ": floptool refuses it: " << run.Output.substr(0, run.Output.find('\n')) << "\n";
      ++refused;
      continue;
    }
    ++converted;
    auto image = Load(name);
    ASSERT_TRUE(image);
    // Read through the format table's MFI row, as any file is.
    const TContainerLoad load = LoadAnyFile(mfi);
    ASSERT_TRUE(load.Ok()) << load.Error;
    const TDSKImage& back = *load.Images[0].Image;
    EXPECT_EQ(back.ContainerName, "MFI");
    ASSERT_GE(back.Disk().GetSides(), image->Disk().GetSides());
    for (const auto& side : image->Disk().Side)
      for (size_t t = 0; t < side->Track.size(); ++t) {
        const auto& track = side->Track[t];
        SCOPED_TRACE("track " + std::to_string(t) + " side " + std::to_string(side->Side));
        const TDSKSide& backSide = *back.Disk().Side[side->Side];
        if (t >= backSide.Track.size()) {  // floptool ends the file at the last formatted cylinder
          EXPECT_FALSE(track->GetIsFormatted());
          continue;
        }
        struct {
          const TDSKTrack* Track;
        } out = {backSide.Track[t].get()};
        ASSERT_TRUE(out.Track->FluxDecode);
        EXPECT_EQ(out.Track->FluxDecode->Sectors, track->Sector.size());
        ASSERT_EQ(out.Track->Sector.size(), track->Sector.size());
        for (size_t k = 0; k < track->Sector.size(); ++k) {
          const TDSKSector& want = *track->Sector[k];
          const TDSKSector& got = *out.Track->Sector[k];
          const uint8_t st1 = want.FDCStatus[1], st2 = want.FDCStatus[2];
          const bool idOnly = (st1 & 0x01) || ((st1 & 0x20) && !(st2 & 0x20)) || want.CopySize() < want.NativeSize();
          EXPECT_EQ(SectorDifference(want, got, true), "") << "sector " << k;
          ++sectors;
          if (idOnly) {
            ++byIdOnly;
            EXPECT_TRUE(got.HasDataError()) << "sector " << k;
            continue;
          }
          EXPECT_EQ(got.FDCStatus[1], st1 & 0x20) << "sector " << k;
          EXPECT_EQ(got.FDCStatus[2], st2 & 0x60) << "sector " << k;
          const std::vector<uint8_t> copy = want.CopyData(0);
          ASSERT_GE(got.StoredSize(), want.NativeSize());
          for (size_t i = 0; i < want.NativeSize(); ++i)
            if (got.StoredByte(i) != copy[i]) {
              ADD_FAILURE() << "sector " << k << " byte " << i;
              break;
            }
        }
      }
  }
  std::cout << converted << " images converted by floptool, " << refused << " refused; " << sectors
            << " sectors decoded from its MFI, " << byIdOnly << " of them compared by ID\n";
  EXPECT_GE(converted, 12u);
}

TEST(FluxCodec, FmTracksAreFoundFromFluxAtTwiceTheMfmCell) {
  auto image = test::MakeImage(1, 1, 10, 128);
  TDSKTrack& track = *image->Disk().Side[0]->Track[0];
  track.RecordingMode = 1;
  track.GapLength = 0x1B;
  track.Sector[3]->FDCStatus = {0, 0x20, 0x20};
  track.Sector[5]->FDCStatus = {0, 0x00, 0x40};
  const TEncodedTrack encoded = EncodeTrack(track);
  EXPECT_EQ(encoded.Format.Encoding, TEncoding::FM);
  EXPECT_EQ(encoded.Revolutions[0].Size(), 50000u);
  EXPECT_TRUE(encoded.Limits.empty());
  // The IDAM and DAM clock patterns.
  const TBitstream& cells = encoded.Revolutions[0];
  EXPECT_EQ(cells.Word((40 + 6) * 16, 16), 0xF77Au);               // IAM after gap 4a and sync
  EXPECT_EQ(cells.Word((40 + 6 + 1 + 26 + 6) * 16, 16), 0xF57Eu);  // the first IDAM
  std::mt19937 random(3);
  for (double speed : {0.9, 1.1}) {
    TScratchTrack out;
    ThroughFlux(encoded, *out.Track, speed, 0.15, random);
    TTally tally;
    EXPECT_EQ(TrackDifference(track, encoded, *out.Track, tally), "");
    EXPECT_EQ(tally.Whole, 10u);
    EXPECT_EQ(out.Track->RecordingMode, 1);
  }
}

// IDs that repeat are all kept, in track order; an ID hidden inside another sector's data
// field is found where it lies (and breaks that sector's data CRC).
TEST(FluxCodec, RepeatedAndOverlappingIdsAreKeptInTrackOrder) {
  auto image = test::MakeImage(1, 1, 3, 512);
  TDSKTrack& track = *image->Disk().Side[0]->Track[0];
  track.Sector[1]->ID = 1;  // two sectors R=1, with different data
  track.Sector[2]->ID = 9;
  const TEncodedTrack encoded = EncodeTrack(track);
  TDecodedRevolution read = DecodeCells(encoded.Revolutions[0], TEncoding::MFM);
  ASSERT_EQ(read.Sectors.size(), 3u);
  EXPECT_EQ(read.Sectors[0].R, 1);
  EXPECT_EQ(read.Sectors[1].R, 1);
  TScratchTrack out;
  BuildTrack(std::span(&read, 1), *out.Track);
  TTally tally;
  EXPECT_EQ(TrackDifference(track, encoded, *out.Track, tally), "");

  // Copy the third sector's sync and ID into the middle of the first sector's data.
  TBitstream cells;
  const TBitstream& original = encoded.Revolutions[0];
  const size_t idStart = read.Sectors[2].IdCell - 16 * 15, idCells = 16 * 22;
  const size_t into = read.Sectors[0].IdCell + 16 * (44 + 200);
  for (size_t i = 0; i < original.Size(); ++i)
    cells.Push(i >= into && i < into + idCells ? original.Cell(idStart + i - into) : original.Cell(i));
  read = DecodeCells(cells, TEncoding::MFM);
  ASSERT_EQ(read.Sectors.size(), 4u);
  const std::vector<uint8_t> order = {1, 9, 1, 9};
  for (size_t k = 0; k < order.size(); ++k) EXPECT_EQ(read.Sectors[k].R, order[k]) << k;
  EXPECT_FALSE(read.Sectors[0].DataCrcOk);
  EXPECT_TRUE(read.Sectors[1].IdCrcOk);
  EXPECT_TRUE(read.Sectors[2].DataCrcOk);
}

// Flux no drive gives: nothing, zeros, one endless interval, far too many transitions,
// noise; and cells holding more IDs than a track lists. Each gives a plain result within
// the bounds given.
TEST(FluxCodec, HostileFluxGivesBoundedResults) {
  constexpr size_t MaxCells = 400000;
  struct Case {
    const char* Name;
    std::vector<uint32_t> Flux;
    bool Truncated;
  };
  std::mt19937 random(11);
  std::vector<uint32_t> noise(1000000);
  for (uint32_t& x : noise) x = random() % 20000;
  const std::vector<Case> cases = {
      {"empty", {}, false},
      {"zeros", std::vector<uint32_t>(1000000, 0), false},
      {"one endless interval", {0xFFFFFFFFu}, true},
      {"endless intervals", std::vector<uint32_t>(1000, 0xFFFFFFFFu), true},
      {"five million transitions", std::vector<uint32_t>(5000000, 4000), true},
      {"noise", noise, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    bool truncated = false;
    const TDecodedRevolution read = DecodeFlux(c.Flux, 2000, MaxCells, &truncated);
    EXPECT_EQ(truncated, c.Truncated);
    EXPECT_LE(read.Cells, MaxCells);
    EXPECT_LE(read.Sectors.size(), MaxTrackSectors);
    TScratchTrack out;
    BuildTrack(std::span(&read, 1), *out.Track);
    EXPECT_LE(out.Track->Sector.size(), MaxTrackSectors);
  }
  // A thousand ID fields in a row: the first 255 are kept, the rest counted.
  auto image = test::MakeImage(1, 1, 1, 512);
  const TEncodedTrack encoded = EncodeTrack(*image->Disk().Side[0]->Track[0]);
  const TDecodedRevolution one = DecodeCells(encoded.Revolutions[0], TEncoding::MFM);
  ASSERT_EQ(one.Sectors.size(), 1u);
  TBitstream cells;
  for (int n = 0; n < 1000; ++n)
    for (size_t i = one.Sectors[0].IdCell - 16 * 15; i < one.Sectors[0].IdCell + 16 * 7; ++i)
      cells.Push(encoded.Revolutions[0].Cell(i));
  const TDecodedRevolution many = DecodeCells(cells, TEncoding::MFM);
  EXPECT_EQ(many.Sectors.size(), MaxTrackSectors);
  EXPECT_EQ(many.DroppedIds, 1000 - MaxTrackSectors);
}

// An 8 KB sector read past the sectors that lie inside it: its data hold their fields as
// the controller read them, and the track gets their marks back where they were.
TEST(FluxCodec, SectorsInsideAnOversizedSectorAreWrittenWhereTheyLie) {
  auto image = test::MakeImage(1, 1, 2, 512);
  TDSKTrack& track = *image->Disk().Side[0]->Track[0];
  TDSKSector& big = *track.Sector[0];
  TDSKSector& inner = *track.Sector[1];
  big.FDCSize = 6;
  big.FDCStatus = {0, 0x20, 0x20};
  inner.ID = 0x42, inner.FDCSize = 1;
  std::vector<uint8_t> data(8192, 0x4E);
  std::vector<uint8_t> field = {0, 0, 0, 0xA1, 0xA1, 0xA1, 0xFE, 0, 0, 0x42, 1};
  const uint16_t idCrc = Crc16(std::span(field).subspan(3));
  field.push_back(static_cast<uint8_t>(idCrc >> 8)), field.push_back(static_cast<uint8_t>(idCrc));
  field.insert(field.end(), 22, 0x4E);
  field.insert(field.end(), {0, 0, 0, 0xA1, 0xA1, 0xA1, 0xFB});
  field.insert(field.end(), 256, 0x33);
  const uint16_t dataCrc = Crc16(std::span(field).subspan(field.size() - 260));
  field.push_back(static_cast<uint8_t>(dataCrc >> 8)), field.push_back(static_cast<uint8_t>(dataCrc));
  std::copy(field.begin(), field.end(), data.begin() + 1000);
  big.SetDataSize(8192);
  big.Data.Assign(0, data.data(), data.size());
  inner.SetDataSize(256);
  inner.Data.Fill(0, 256, 0x33);
  const TEncodedTrack encoded = EncodeTrack(track);
  ASSERT_EQ(encoded.Limits.size(), 1u);  // the 8 KB sector runs past the index
  EXPECT_EQ(encoded.Limits[0].Slot, 0u);
  TScratchTrack out;
  std::mt19937 random(5);
  ThroughFlux(encoded, *out.Track, 1.05, 0.1, random);
  TTally tally;
  EXPECT_EQ(TrackDifference(track, encoded, *out.Track, tally), "");
  EXPECT_EQ(tally.Whole, 1u);
  EXPECT_EQ(tally.Limited, 1u);
  // The 8 KB sector's own bytes come back up to its inner sector and past it.
  ASSERT_EQ(out.Track->Sector[0]->DataSize(), 8192u);
  for (size_t i = 0; i < 4000; ++i) ASSERT_EQ(out.Track->Sector[0]->Data[i], data[i]) << i;
}

// Reads of one track that disagree: a read with a good CRC wins over one without, and an
// ID missed on one revolution is still found on the other.
TEST(FluxCodec, RevolutionsMergeToTheGoodRead) {
  auto image = test::MakeImage(1, 1, 9, 512);
  TDSKTrack& track = *image->Disk().Side[0]->Track[0];
  const TEncodedTrack encoded = EncodeTrack(track);
  const TDecodedRevolution clean = DecodeCells(encoded.Revolutions[0], TEncoding::MFM);
  ASSERT_EQ(clean.Sectors.size(), 9u);
  // Revolution A: sector 3's data damaged. Revolution B: sector 6's ID mark damaged.
  TBitstream a, b;
  const size_t damagedData = clean.Sectors[3].IdCell + 16 * 60, damagedId = clean.Sectors[6].IdCell;
  for (size_t i = 0; i < encoded.Revolutions[0].Size(); ++i) {
    const bool cell = encoded.Revolutions[0].Cell(i);
    a.Push(i >= damagedData && i < damagedData + 8 ? !cell : cell);
    b.Push(i >= damagedId && i < damagedId + 8 ? !cell : cell);
  }
  const std::vector<TDecodedRevolution> reads = {DecodeCells(a, TEncoding::MFM), DecodeCells(b, TEncoding::MFM)};
  EXPECT_FALSE(reads[0].Sectors[3].DataCrcOk);
  EXPECT_EQ(reads[1].Sectors.size(), 8u);
  for (const std::vector<size_t>& order : {std::vector<size_t>{0, 1}, std::vector<size_t>{1, 0}}) {
    const std::vector<TDecodedRevolution> both = {reads[order[0]], reads[order[1]]};
    TScratchTrack out;
    BuildTrack(both, *out.Track);
    TTally tally;
    EXPECT_EQ(TrackDifference(track, encoded, *out.Track, tally), "");
    EXPECT_EQ(tally.Whole, 9u);
  }
}

// A data error sector whose record keeps the CRC bytes read after its data gets those bytes
// as its CRC; without them the CRC is made wrong. Both read back as data errors.
TEST(FluxCodec, ABadDataCrcKeepsTheRecordsOwnCrcBytes) {
  auto image = test::MakeImage(1, 1, 2, 512);
  TDSKTrack& track = *image->Disk().Side[0]->Track[0];
  for (auto& sector : track.Sector) sector->FDCStatus = {0, 0x20, 0x20};
  TDSKSector& kept = *track.Sector[0];
  kept.SetDataSize(514);
  kept.Data[512] = 0x12;
  kept.Data[513] = 0x34;
  const TEncodedTrack encoded = EncodeTrack(track);
  ASSERT_EQ(encoded.Limits.size(), 1u);  // the two bytes after the data are not written as such
  EXPECT_EQ(encoded.Limits[0].Slot, 0u);
  const TDecodedRevolution read = DecodeCells(encoded.Revolutions[0], TEncoding::MFM);
  ASSERT_EQ(read.Sectors.size(), 2u);
  auto byteAt = [&](size_t Cell) {
    const uint32_t word = encoded.Revolutions[0].Word(Cell, 16);
    uint8_t value = 0;
    for (int k = 7; k >= 0; --k) value = static_cast<uint8_t>(value << 1 | ((word >> (2 * k)) & 1));
    return value;
  };
  // The data CRC follows the DAM 44 bytes after the ID mark and 512 data bytes.
  const size_t crc = read.Sectors[0].IdCell + 16 * (44 + 1 + 512);
  EXPECT_EQ(byteAt(crc), 0x12);
  EXPECT_EQ(byteAt(crc + 16), 0x34);
  for (const TFoundSector& sector : read.Sectors) {
    EXPECT_TRUE(sector.IdCrcOk);
    EXPECT_TRUE(sector.HasData);
    EXPECT_FALSE(sector.DataCrcOk);
  }
}

// A SAMdisk image records each ID's place and each track's length (Offset-Info): the track
// is written that long with every ID where it was, and reads back so through flux.
TEST(FluxCodec, RecordedIdPlacesAndTrackLengthsAreKept) {
  auto image = Load("cpcsdk__rust.cpclib__pirate.dsk");
  ASSERT_TRUE(image);
  std::mt19937 random(9);
  size_t placed = 0;
  for (const auto& track : image->Disk().Side[0]->Track) {
    if (!track->HasSectorOffsets() || track->Sector.empty()) continue;
    SCOPED_TRACE("track " + std::to_string(track->Track));
    const TEncodedTrack encoded = EncodeTrack(*track);
    EXPECT_EQ(encoded.Format.CellsPerRevolution, track->Kept.TrackLength * 16u);
    const TBitstream& cells = encoded.Revolutions[0];
    const TDecodedRevolution read =
        DecodeFlux(JitteredFlux(cells, 2000, 1.07, 0.15, random), 2000, 400000, nullptr, cells.Size() * 2000 * 1.07);
    EXPECT_EQ(read.Cells, cells.Size());
    ASSERT_EQ(read.Sectors.size(), track->Sector.size());
    for (size_t k = 0; k < track->Sector.size(); ++k) {
      EXPECT_EQ(read.Sectors[k].IdCell, track->SectorOffset(k) * 16u) << k;
      ++placed;
    }
  }
  EXPECT_EQ(placed, 378u);
}
