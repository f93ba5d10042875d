/*
 * Builds small disk models in memory, saves them as standard and extended DSK files, and checks
 * sizes, header bytes and refusals. Most round trips go through SaveBytes and LoadBytes and end in
 * ExpectSameModel, which compares the model that was saved with the one read back. The refusal
 * tests pair a save that returns false with the text of its error box and with proof that nothing
 * was written. The file tests work in a temporary folder and look at the folder itself for
 * leftovers.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "AtomicFile.h"
#include "DskBuilder.h"

using namespace quilvane;

namespace {

// Everything the model holds that a file of that variant can carry.
void ExpectSameModel(const TDSKImage& A, const TDSKImage& B) {
  // The asserts on counts come before any indexing into B, which is walked by A's sizes. An assert
  // that fails here ends only this helper; the calling test goes on.
  ASSERT_EQ(A.Disk().GetSides(), B.Disk().GetSides());
  for (size_t s = 0; s < A.Disk().Side.size(); ++s) {
    const TDSKSide& sa = *A.Disk().Side[s];
    const TDSKSide& sb = *B.Disk().Side[s];
    ASSERT_EQ(sa.GetTracks(), sb.GetTracks());
    for (size_t t = 0; t < sa.Track.size(); ++t) {
      const TDSKTrack& ta = *sa.Track[t];
      const TDSKTrack& tb = *sb.Track[t];
      // Sector counts are compared before unformatted tracks are skipped, so a track that gains or
      // loses sectors is still caught.
      ASSERT_EQ(ta.GetSectors(), tb.GetSectors()) << "side " << s << " track " << t;
      if (!ta.GetIsFormatted()) continue;  // an extended file has no block for such a track
      EXPECT_EQ(ta.Track, tb.Track);
      EXPECT_EQ(ta.Side, tb.Side);
      EXPECT_EQ(ta.Filler, tb.Filler);
      EXPECT_EQ(ta.GapLength, tb.GapLength);
      for (size_t k = 0; k < ta.Sector.size(); ++k) {
        const TDSKSector& a = *ta.Sector[k];
        const TDSKSector& b = *tb.Sector[k];
        EXPECT_EQ(a.ID, b.ID);
        EXPECT_EQ(a.Track, b.Track);
        EXPECT_EQ(a.Side, b.Side);
        EXPECT_EQ(a.FDCSize, b.FDCSize);
        // Status entries 1 and 2 are compared; entry 0 is left out of the comparison.
        EXPECT_EQ(a.FDCStatus[1], b.FDCStatus[1]);
        EXPECT_EQ(a.FDCStatus[2], b.FDCStatus[2]);
        // Equal lengths are asserted first because the loop below indexes both buffers by a's
        // length. The loop asserts as well, so a differing sector is reported once and not once
        // per byte.
        ASSERT_EQ(a.DataSize(), b.DataSize());
        for (size_t i = 0; i < a.DataSize(); ++i) ASSERT_EQ(a.Data[i], b.Data[i]) << s << "/" << t << "/" << k;
      }
    }
  }
}
}  // namespace

TEST(Writer, StandardAndExtendedLayout) {
  auto image = test::MakeImage(1, 40, 9, 512);
  const auto standard = test::SaveBytes(*image, diStandardDSK);
  // A track block is a 256-byte header and nine sectors of 512 bytes: 256 + 4608 = 4864, or
  // 0x1300. The disk header adds another 256 bytes in front.
  EXPECT_EQ(standard.size(), 256u + 40 * 4864);
  // The common track size is stored low byte first, so 4864 is the bytes 0x00 and 0x13.
  EXPECT_EQ(standard[0x32] | standard[0x33] << 8, 4864);
  // The explicit length of 14 keeps the closing null, which is part of the compared field; without
  // it the string would end after 13 characters.
  EXPECT_EQ(std::string(standard.begin() + 0x22, standard.begin() + 0x30), std::string("QORN Disk Man\0", 14));
  const auto extended = test::SaveBytes(*image, diExtendedDSK);
  EXPECT_EQ(extended.size(), standard.size());
  // The extended variant leaves the common size at zero and has one byte per track from 0x34 on,
  // counting units of 256 bytes: 0x13 is 19, and 19 * 256 = 4864.
  EXPECT_EQ(extended[0x32] | extended[0x33] << 8, 0);
  for (int t = 0; t < 40; ++t) EXPECT_EQ(extended[0x34 + t], 0x13);
  // The entry after the last track stays zero.
  EXPECT_EQ(extended[0x34 + 40], 0);
  // The first track block starts at 256 and its sector list 0x18 further on. Bytes 6 and 7 of a
  // list entry hold the data length in the extended variant, while the standard one leaves them
  // zero.
  EXPECT_EQ(extended[256 + 0x18 + 6] | extended[256 + 0x18 + 7] << 8, 512);
  EXPECT_EQ(standard[256 + 0x18 + 6], 0);

  for (const auto& bytes : {standard, extended}) {
    auto back = test::LoadBytes(bytes);
    ASSERT_TRUE(back.Ok);
    ExpectSameModel(*image, *back.Image);
  }
}

TEST(Writer, VariableTrackSizes) {
  auto image = test::MakeImage(1, 2, 9, 512);
  TDSKTrack& t1 = *image->Disk().Side[0]->Track[1];
  // Only track 1 grows, so the two variants must differ: a standard file has one size for all its
  // tracks, an extended file one for each.
  t1.SetSectors(10);
  t1.Sector[9]->Format(512, 0xE5);  // 5120 bytes in all
  const auto standard = test::SaveBytes(*image, diStandardDSK);
  // The largest track decides the common size: 256 + 10 * 512 = 5376.
  EXPECT_EQ(standard[0x32] | standard[0x33] << 8, 5376);
  EXPECT_EQ(standard.size(), 256u + 2 * 5376);
  // Offset 5120 is the first byte after track 0's ninth sector. The 512 bytes from there fill the
  // block up to the common size.
  EXPECT_EQ(standard[256 + 256 + 4608], 0);  // track 0 padded
  const auto extended = test::SaveBytes(*image, diExtendedDSK);
  // 21 units of 256 bytes are 5376, while track 0 keeps its 0x13. The file is therefore 512 bytes
  // shorter than the standard one.
  EXPECT_EQ(extended[0x35], 21);
  EXPECT_EQ(extended.size(), 256u + 0x13 * 256 + 21 * 256);
}

TEST(Writer, UnformattedTracks) {
  auto image = test::MakeImage(1, 8, 9, 512);
  image->Disk().Side[0]->Track[5]->Unformat();
  // An unformatted track has no block with either setting, so compressing makes no difference
  // here.
  for (bool compress : {false, true}) {
    const auto extended = test::SaveBytes(*image, diExtendedDSK, compress);
    // A zero entry means that no block follows for this track, so the block of track 6 comes
    // directly after that of track 4.
    EXPECT_EQ(extended[0x34 + 5], 0);
    EXPECT_EQ(extended.size(), 256u + 7 * 4864);
    auto back = test::LoadBytes(extended);
    ASSERT_TRUE(back.Ok);
    EXPECT_FALSE(back.Image->Disk().Side[0]->Track[5]->GetIsFormatted());
    ExpectSameModel(*image, *back.Image);
  }
  // Standard: the empty track still gets its block, so the file stays aligned.
  const auto standard = test::SaveBytes(*image, diStandardDSK);
  EXPECT_EQ(standard.size(), 256u + 8 * 4864);
  auto back = test::LoadBytes(standard);
  ASSERT_TRUE(back.Ok);
  // A block whose header lists no sectors must not count as damage when it is read.
  EXPECT_FALSE(back.Image->Corrupt());
  ExpectSameModel(*image, *back.Image);
}

TEST(Writer, DiskWithoutDataWritesHeaderOnlyStandardBlocks) {
  auto image = test::MakeImage(1, 3, 0, 512);
  const auto standard = test::SaveBytes(*image, diStandardDSK);
  // With no sectors anywhere the common size falls to the track header alone, 256 bytes, and not
  // to zero, so the three tracks can still be read back.
  EXPECT_EQ(standard[0x32] | standard[0x33] << 8, 256);
  EXPECT_EQ(standard.size(), 256u + 3 * 256);
  auto back = test::LoadBytes(standard);
  ASSERT_TRUE(back.Ok);
  EXPECT_EQ(back.Image->Disk().Side[0]->GetTracks(), 3);
}

TEST(Writer, SectorsWithoutDataKeepTheirIDsInExtendedFiles) {
  auto image = test::MakeImage(1, 2, 3, 512);
  for (auto& s : image->Disk().Side[0]->Track[1]->Sector) s->Unformat();
  const auto extended = test::SaveBytes(*image, diExtendedDSK);
  // One unit of 256 bytes is the track header alone. The sector IDs live in its list, so they
  // survive without any data behind them.
  EXPECT_EQ(extended[0x35], 1);
  auto back = test::LoadBytes(extended);
  ASSERT_TRUE(back.Ok);
  ExpectSameModel(*image, *back.Image);
  EXPECT_EQ(test::SaveBytes(*image, diExtendedDSK, true)[0x35], 0);  // removing empty tracks drops them
}

TEST(Writer, ShortenedSectorIsWrittenWithItsDataSize) {
  auto image = test::MakeImage(1, 1, 2, 512);
  // Only the data length changes. The extended entry has to give this length and not the 512 bytes
  // of the size code, or the next sector would be read from the wrong place.
  image->Disk().Side[0]->Track[0]->Sector[0]->SetDataSize(100);
  const auto extended = test::SaveBytes(*image, diExtendedDSK);
  EXPECT_EQ(extended[256 + 0x18 + 6], 100);
  auto back = test::LoadBytes(extended);
  ExpectSameModel(*image, *back.Image);
}

TEST(Writer, ManySectorTracksRoundTrip) {
  auto image = test::MakeImage(1, 2, 40, 128);
  for (auto format : {diStandardDSK, diExtendedDSK}) {
    const auto bytes = test::SaveBytes(*image, format);
    // The sector list starts at 0x18 and takes 8 bytes a sector, so a 256-byte header has room for
    // (256 - 24) / 8 = 29. Forty sectors need 24 + 320 = 344 bytes, which rounds the header up to
    // 512.
    EXPECT_EQ(bytes.size(), 256u + 2 * (512 + 40 * 128));
    auto back = test::LoadBytes(bytes);
    ASSERT_TRUE(back.Ok);
    EXPECT_FALSE(back.Image->Corrupt());
    ExpectSameModel(*image, *back.Image);
  }
}

TEST(Writer, RefusesWhatTheFileCannotHold) {
  struct Case {
    // Each image is built by a function inside the loop, so a case starts from its own fresh
    // model.
    std::function<std::unique_ptr<TDSKImage>()> Make;
    TDSKImageFormat Format;
    std::string Box;
  };
  // The limits follow from the header fields. The size table runs from 0x34 to the end of the
  // 256-byte header, which leaves 204 entries; 2 * 103 = 206 does not fit. A one-byte entry
  // reaches 255 * 256 = 65280 and the standard 16-bit field 65535, while two sectors of 32768
  // bytes need 256 + 65536 = 65792.
  const Case cases[] = {
      {[] { return test::MakeImage(1, 1, 1, 512); }, diNotYetSaved, "Could not save file. Save aborted."},
      {[] { return test::MakeImage(2, 103, 1, 128); }, diExtendedDSK,
       "Image has 206 track blocks but an extended DSK file holds at most 204. Save aborted."},
      {[] {
         auto i = test::MakeImage(2, 3, 1, 128);
         i->Disk().Side[1]->SetTracks(2);
         return i;
       },
       diStandardDSK,
       "Side 1 has 2 tracks but side 0 has 3; a DSK file needs the same count on every side. Save aborted."},
      {[] { return test::MakeImage(1, 1, 2, 32768); }, diExtendedDSK,
       "Side 0 track 0 needs a 65792-byte track block but an extended DSK file holds at most 65280. Save aborted."},
      {[] { return test::MakeImage(1, 1, 2, 32768); }, diStandardDSK,
       "Side 0 track 0 needs a 65792-byte track block but a standard DSK file holds at most 65535. Save aborted."},
  };
  for (const auto& c : cases) {
    // A new folder for each case, so the emptiness check at the end speaks of this save alone and
    // would also show a leftover temporary file.
    test::TempDir dir;
    auto image = c.Make();
    test::RecordBoxes boxes;
    EXPECT_FALSE(image->SaveFile(dir.File("x.dsk"), c.Format, false, false));
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].first, nkError);
    EXPECT_EQ(boxes.Boxes[0].second, c.Box);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
  }
}

TEST(Writer, SaveFileUpdatesTheImageUnlessACopy) {
  test::TempDir dir;
  auto image = test::MakeImage(1, 2, 9, 512);
  image->SetFileName("orig.dsk");
  image->SetIsChanged(true);
  // The third argument marks the save as a copy: name, format, changed flag and size must all stay
  // as they were.
  ASSERT_TRUE(image->SaveFile(dir.File("copy.dsk"), diExtendedDSK, true, false));
  EXPECT_EQ(image->FileName(), "orig.dsk");
  EXPECT_EQ(image->FileFormat, diStandardDSK);
  EXPECT_TRUE(image->IsChanged());
  EXPECT_EQ(image->FileSize(), 0);
  ASSERT_TRUE(image->SaveFile(dir.File("new.dsk"), diExtendedDSK, false, false));
  EXPECT_EQ(image->FileName(), dir.File("new.dsk"));
  EXPECT_EQ(image->FileFormat, diExtendedDSK);
  EXPECT_FALSE(image->IsChanged());
  EXPECT_EQ(image->FileSize(), static_cast<int64_t>(std::filesystem::file_size(dir.File("new.dsk"))));
  // Being a copy affects the image's own state only, not the bytes written.
  EXPECT_EQ(test::ReadFile(dir.File("new.dsk")), test::ReadFile(dir.File("copy.dsk")));
}

// What a damaged load read can be written to another file, never over the file it
// came from, whatever name that file is given.
TEST(Writer, CorruptImageIsRefusedOnlyOverItsOwnFile) {
  test::TempDir dir;
  auto file = test::DiskHeader(false, 1, 1, 0x1300);
  test::Append(file, test::TrackBlock(test::NineSectorTrack(0, 0), false, 0x1300));
  // The cut falls inside the last sector: the file shrinks from 5120 to 5020 bytes, and the load
  // still gives an image but marks it corrupt.
  file.resize(file.size() - 100);
  const std::string source = dir.File("damaged.dsk");
  test::WriteFile(source, file);
  std::filesystem::create_directory(dir.File("sub"));
  // The link's target is relative, so it resolves within the link's own folder.
  std::filesystem::create_symlink("damaged.dsk", dir.File("alias.dsk"));
  TLoadResult loaded = LoadImageFile(source);
  ASSERT_TRUE(loaded.Image);
  TDSKImage& image = *loaded.Image;
  ASSERT_TRUE(image.Corrupt());
  // The same file under its own path, a path through a subfolder and a symbolic link. Comparing
  // names as text would let the last two overwrite the source.
  for (const std::string& same : {source, dir.File("sub/../damaged.dsk"), dir.File("alias.dsk")}) {
    test::RecordBoxes boxes;
    EXPECT_FALSE(image.SaveFile(same, diExtendedDSK, false, false)) << same;
    ASSERT_EQ(boxes.Boxes.size(), 1u) << same;
    EXPECT_EQ(boxes.Boxes[0].second, "Image is corrupt. Save aborted.");
    EXPECT_EQ(test::ReadFile(source), file) << same;
  }
  test::RecordBoxes boxes;
  ASSERT_TRUE(image.SaveFile(dir.File("repaired.dsk"), diExtendedDSK, true, false));
  EXPECT_TRUE(boxes.Boxes.empty());
  auto back = test::LoadBytes(test::ReadFile(dir.File("repaired.dsk")));
  ASSERT_TRUE(back.Ok);
  // The mark belongs to the damaged source: what could be read is written as a complete file,
  // which loads without it.
  EXPECT_FALSE(back.Image->Corrupt());
  ExpectSameModel(image, *back.Image);
  EXPECT_EQ(test::ReadFile(source), file);
}

TEST(Writer, FailedWritesLeaveTheOldFileAndNoTemporary) {
  test::TempDir dir;
  const std::string target = dir.File("disk.dsk");
  test::WriteFile(target, {1, 2, 3});
  auto image = test::MakeImage(1, 40, 9, 512);

  // The whole file would be 256 + 40 * 4864 = 194816 bytes, so the failure strikes in the middle
  // of the writing.
  TAtomicFileSink::SetFailAfter(10000);
  EXPECT_THROW(image->SaveFile(target, diStandardDSK, false, false), TDSKStreamError);
  // The limit is static and would also hit the saves below, so it is switched off first.
  TAtomicFileSink::SetFailAfter(-1);
  EXPECT_EQ(test::ReadFile(target), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);

  EXPECT_THROW(image->SaveFile(dir.File("no/such/folder.dsk"), diStandardDSK, false, false), TDSKStreamError);
  std::filesystem::create_directory(dir.File("folder.dsk"));
  EXPECT_THROW(image->SaveFile(dir.File("folder.dsk"), diStandardDSK, false, false), TDSKStreamError);
  // Two entries remain, the old file and the folder just made: neither failed save left anything
  // behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);

  ASSERT_TRUE(image->SaveFile(target, diStandardDSK, false, false));
  EXPECT_EQ(test::ReadFile(target).size(), 256u + 40 * 4864);
}

// A standard file holds no lengths: a reader takes the size of each sector's code, so a
// sector holding any other length would shift every later sector of its track. Such a
// save is refused, names the first sector by position, and writes nothing.
TEST(Writer, StandardSaveRefusesSectorsItCannotHold) {
  struct Case {
    const char* Name;
    std::function<void(TDSKImage&)> Change;
    std::string Box;
  };
  const Case cases[] = {
      {"512-byte sector coded N=3", [](TDSKImage& i) { i.Disk().Side[0]->Track[1]->Sector[2]->FDCSize = 3; },
       "Side 0 track 1 sector 2 holds 512 bytes but a standard DSK file stores 1024 for its size. Save it as an "
       "extended DSK file instead."},
      {"two copies of a weak sector",
       [](TDSKImage& i) {
         TDSKSector& s = *i.Disk().Side[1]->Track[0]->Sector[8];
         // The size code stays 2, so the sector holds twice the 512 bytes that a standard reader
         // would take.
         s.SetDataSize(1024);
         s.FDCStatus[1] = s.FDCStatus[2] = 0x20;
       },
       "Side 1 track 0 sector 8 holds 1024 bytes but a standard DSK file stores 512 for its size. Save it as an "
       "extended DSK file instead."},
      {"unformatted sector", [](TDSKImage& i) { i.Disk().Side[0]->Track[0]->Sector[4]->Unformat(); },
       "Side 0 track 0 sector 4 holds 0 bytes but a standard DSK file stores 128 for its size. Save it as an "
       "extended DSK file instead."},
      {"6144-byte sector of code 6",
       [](TDSKImage& i) {
         TDSKSector& s = *i.Disk().Side[1]->Track[1]->Sector[0];
         s.FDCSize = 6;
         s.SetDataSize(Alt8KSize);
       },
       "Side 1 track 1 sector 0 holds 6144 bytes but a standard DSK file stores 8192 for its size. Save it as an "
       "extended DSK file instead."},
      {"a sector of another size code than the rest of its track",
       [](TDSKImage& i) {
         TDSKTrack& t = *i.Disk().Side[1]->Track[0];
         // Format sets the code along with the length, so this sector agrees with its own code. It
         // is refused only because its code, 3, differs from the 2 of sector 0.
         t.Sector[3]->Format(1024, 0xE5);
       },
       "Side 1 track 0 sector 3 has size code 3 but sector 0 has 2; a standard DSK file gives every sector of a "
       "track the one size its header names. Save it as an extended DSK file instead."},
      {"16384-byte sector of code 7 (read as 32768)",
       [](TDSKImage& i) {
         TDSKTrack& t = *i.Disk().Side[0]->Track[1];
         t.SetSectors(1);
         t.Sector[0]->FDCSize = 7;
         t.Sector[0]->SetDataSize(16384);
       },
       "Side 0 track 1 sector 0 holds 16384 bytes but a standard DSK file stores 32768 for its size. Save it as an "
       "extended DSK file instead."},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    auto image = test::MakeImage(2, 2, 9, 512);
    c.Change(*image);
    // The check is asked directly first; the box shown by the save must carry the same text.
    EXPECT_EQ(image->CheckStandardSectors(), c.Box) << c.Name;
    test::RecordBoxes boxes;
    EXPECT_FALSE(image->SaveFile(dir.File("x.dsk"), diStandardDSK, false, false)) << c.Name;
    ASSERT_EQ(boxes.Boxes.size(), 1u) << c.Name;
    EXPECT_EQ(boxes.Boxes[0].first, nkError) << c.Name;
    EXPECT_EQ(boxes.Boxes[0].second, c.Box) << c.Name;
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << c.Name;
    // Writing to a stream has to refuse as well, and before the first byte, or a header without
    // tracks would be left in the sink.
    TVectorSink sink;
    EXPECT_FALSE(image->SaveFileDSK(sink, diStandardDSK, false)) << c.Name;
    EXPECT_TRUE(sink.Buffer.empty()) << c.Name;
    // The extended variant holds each of them as it is.
    auto back = test::LoadBytes(test::SaveBytes(*image, diExtendedDSK));
    ASSERT_TRUE(back.Ok) << c.Name;
    ExpectSameModel(*image, *back.Image);
  }
}

// A code-7 sector of 32768 bytes is what a standard reader takes for code 7.
TEST(Writer, StandardSaveKeepsSectorsThatFitTheirCode) {
  auto image = test::MakeImage(1, 2, 1, 32768);
  // Code 7 stands for 32768 bytes here, not for the 16384 that doubling from 128 would give.
  for (auto& track : image->Disk().Side[0]->Track) track->Sector[0]->FDCSize = 7;
  EXPECT_EQ(image->CheckStandardSectors(), "");
  auto back = test::LoadBytes(test::SaveBytes(*image, diStandardDSK));
  ASSERT_TRUE(back.Ok);
  EXPECT_FALSE(back.Image->Corrupt());
  ExpectSameModel(*image, *back.Image);
}

// Unformat a sector of a loaded standard image, then save it as standard: refused; format
// it again and the size code comes back with the size, so the save goes through.
TEST(Writer, FormattingAnUnformattedSectorRestoresItsSizeCode) {
  std::vector<uint8_t> file = test::DiskHeader(false, 2, 1, 0x1300);
  test::Append(file, test::TrackBlock(test::NineSectorTrack(0, 0), false));
  test::Append(file, test::TrackBlock(test::NineSectorTrack(1, 0), false));
  auto loaded = test::LoadBytes(file);
  ASSERT_TRUE(loaded.Ok);
  TDSKImage& image = *loaded.Image;
  TDSKTrack& track = *image.Disk().Side[0]->Track[1];
  // Unformat leaves size code 0, which means 128 bytes, while the sector holds none. That mismatch
  // is what the check reports.
  track.Sector[3]->Unformat();
  EXPECT_EQ(image.CheckStandardSectors(),
            "Side 0 track 1 sector 3 holds 0 bytes but a standard DSK file stores 128 for its size. Save it as an "
            "extended DSK file instead.");
  {
    test::RecordBoxes boxes;
    TVectorSink refused;
    EXPECT_FALSE(image.SaveFileDSK(refused, diStandardDSK, false));
    EXPECT_TRUE(refused.Buffer.empty());
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].second, image.CheckStandardSectors());
  }
  // The track's own size and filler are used. The code has to return to 2 (128 << 2 = 512), since
  // a code left at 0 would still be refused.
  track.Sector[3]->Format(track.SectorSize, track.Filler);
  EXPECT_EQ(track.Sector[3]->FDCSize, 2);
  EXPECT_EQ(track.Sector[3]->DataSize(), 512);
  EXPECT_EQ(track.Sector[3]->GetStatus(), ssFormattedBlank);
  EXPECT_TRUE(track.Sector[3]->IsChanged());
  EXPECT_EQ(image.CheckStandardSectors(), "");
  const auto saved = test::SaveBytes(image, diStandardDSK);
  EXPECT_EQ(saved.size(), file.size());
  auto back = test::LoadBytes(saved);
  ASSERT_TRUE(back.Ok);
  ExpectSameModel(image, *back.Image);

  // Formatting to a size gives the code that size needs.
  TDSKSector& eight = *track.Sector[0];
  eight.Format(Alt8KSize, 0xE5);
  // Code 5 reaches only 4096 bytes, so 6144 needs code 6, although the sector keeps its 6144 bytes
  // and not the full 8192.
  EXPECT_EQ(eight.FDCSize, 6);
  EXPECT_EQ(eight.DataSize(), Alt8KSize);
}

// Tracks without sectors that an extended file gave a block keep it on a re-save, so
// the file keeps its size and every byte but the creator; Compress still drops them.
TEST(Writer, ExtendedResaveKeepsBlocksOfTracksWithoutSectors) {
  const std::vector<uint8_t> full = test::TrackBlock(test::NineSectorTrack(0, 0), true);
  test::TrackSpec bare;
  bare.Track = 1;
  const std::vector<uint8_t> headerOnly = test::TrackBlock(bare, true);
  ASSERT_EQ(headerOnly.size(), 256u);
  // Track 1 has a header-only block, track 2 none, track 3 sectors again.
  std::vector<uint8_t> file = test::DiskHeader(true, 4, 1, 0, {0x13, 1, 0, 0x13});
  // Blocks follow in track order. Track 2 has a zero entry, so nothing is appended for it.
  test::Append(file, full);
  test::Append(file, headerOnly);
  test::Append(file, test::TrackBlock(test::NineSectorTrack(3, 0), true));
  auto loaded = test::LoadBytes(file);
  ASSERT_TRUE(loaded.Ok);
  ASSERT_FALSE(loaded.Image->Corrupt());
  // The track counts as unformatted although it had a block, so that flag alone cannot tell the
  // writer whether to keep the block.
  EXPECT_FALSE(loaded.Image->Disk().Side[0]->Track[1]->GetIsFormatted());

  std::vector<uint8_t> again = test::SaveBytes(*loaded.Image, diExtendedDSK);
  ASSERT_EQ(again.size(), file.size());
  // The 14 creator bytes are blanked on both sides, leaving the rest to be compared byte for byte.
  std::fill(again.begin() + 0x22, again.begin() + 0x30, 0);
  std::fill(file.begin() + 0x22, file.begin() + 0x30, 0);
  EXPECT_EQ(again, file);

  const std::vector<uint8_t> squeezed = test::SaveBytes(*loaded.Image, diExtendedDSK, true);
  // Exactly the one header-only block goes; track 2 had none to lose.
  EXPECT_EQ(squeezed.size(), file.size() - 256);
  EXPECT_EQ(squeezed[0x35], 0);
}
