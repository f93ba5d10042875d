// What the New dialog shows and makes: format list, summary, warnings, boot binary,
// and the created image.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "DskBuilder.h"
#include "DskImage.h"
#include "NewImage.h"

using namespace quilvane;

namespace {

using Strings = std::vector<std::string>;

// Multiplying by 7, an odd number, gives 256 different values before the sequence repeats, so a
// copy shifted by a byte or more (other than a multiple of 256) fails the comparisons. A shorter
// pattern is also a prefix of a longer one, which lets the tests check truncated copies against
// the full array.
std::vector<uint8_t> Pattern(size_t Size) {
  std::vector<uint8_t> bytes(Size);
  for (size_t i = 0; i < Size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  return bytes;
}

// Adds up the DataSize() bytes of the sector, boot code and specification block alike, modulo 256.
// This is the figure that the boot tests compare with the checksum of each machine.
int ByteSum(const TDSKSector& Sector) {
  int sum = 0;
  for (size_t i = 0; i < Sector.DataSize(); ++i) sum += Sector.Data[i];
  return sum % 256;
}

// Returns the value of the first row with this key. A missing key is recorded as a failure without
// stopping the test, and the empty string returned then lets the caller's own comparison run.
std::string Value(const std::vector<TNewDetailRow>& Rows, const std::string& Key) {
  for (const TNewDetailRow& row : Rows)
    if (row.Key == Key) return row.Value;
  ADD_FAILURE() << "no row " << Key;
  return {};
}

TEST(NewFormats, ListShowsSizeAndFreeKilobytes) {
  const std::vector<TNewFormatRow> rows = ListNewFormats();
  // Each pair holds total and free kilobytes, by format index. Free space counts whole blocks
  // after the reserved tracks, less the directory. Format 1 has 720 KB less a 4.5 KB reserved
  // track, which is 715.5 KB or 357 blocks of 2 KB; less 4 directory blocks that leaves 353
  // blocks, or 706 KB.
  const std::pair<const char*, const char*> figures[] = {{"180", "173"}, {"720", "706"}, {"180", "173"},
                                                         {"180", "178"}, {"210", "203"}, {"200", "192"},
                                                         {"210", "208"}, {"160", "154"}, {"800", "793"}};
  // Has to stop the test on a mismatch, because the loop uses the row number to index the nine
  // figures.
  ASSERT_EQ(rows.size(), 9u);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].Index, static_cast<int>(i));
    // The row index doubles as the constructor argument of TDSKFormatSpecification and as the
    // argument of SelectFormat, so reordering the formats breaks tests all through this file.
    EXPECT_EQ(rows[i].Name, TDSKFormatSpecification(static_cast<int>(i)).Name);
    EXPECT_EQ(rows[i].SizeKB, figures[i].first) << rows[i].Name;
    EXPECT_EQ(rows[i].FreeKB, figures[i].second) << rows[i].Name;
  }
}

TEST(NewSummary, StandardFormatAtStartNeedsNoWarning) {
  // Untouched settings mean format 0, no block, no boot binary and machine -1. Many tests below
  // change one or two fields and rely on these starting values for the rest.
  const TNewImageSettings settings;
  const std::vector<TNewDetailRow> summary = BuildSummary(settings);
  ASSERT_EQ(summary.size(), 4u);
  EXPECT_EQ(summary[0].Key, "Disk capacity");
  EXPECT_EQ(summary[0].Value, "180 KB");
  EXPECT_EQ(summary[1].Key, "Free space");
  EXPECT_EQ(summary[1].Value, "173 KB");
  EXPECT_EQ(summary[2].Key, "Directory entries");
  // Two directory blocks of 1024 bytes hold 64 entries of 32 bytes.
  EXPECT_EQ(summary[2].Value, "64");
  EXPECT_EQ(summary[3].Key, "Boot/disk spec capable");
  EXPECT_EQ(summary[3].Value, "Yes");
  EXPECT_EQ(BuildWarnings(settings), Strings{});
  EXPECT_EQ(settings.SelectedFormat, 0);
  EXPECT_FALSE(settings.WriteDiskSpec);
  EXPECT_FALSE(settings.HasBootBinary());
  EXPECT_EQ(settings.BootMachine, -1);
}

TEST(NewSummary, FollowsTheEditedFields) {
  TNewImageSettings settings;
  settings.SelectFormat(3);
  EXPECT_EQ(Value(BuildSummary(settings), "Free space"), "178 KB");
  EXPECT_EQ(Value(BuildSummary(settings), "Boot/disk spec capable"), "No");
  // The block size is a divisor in the free space figure, so 0 has to be accepted as an edit and
  // shown as 0 KB and 0 entries instead of causing a division by zero.
  ASSERT_TRUE(SetNewField(settings.Format, nfBlockSize, 0));
  EXPECT_EQ(Value(BuildSummary(settings), "Free space"), "0 KB");
  EXPECT_EQ(Value(BuildSummary(settings), "Directory entries"), "0");
  // The format has 40 tracks, so 41 reserved ones leave -4.5 KB. That becomes -4 whole blocks of 1
  // KB, rounded towards zero, and the 2 directory blocks bring it to -6. The block size must go
  // back to 1024 first, since with 0 the summary shows 0 KB.
  ASSERT_TRUE(SetNewField(settings.Format, nfResTracks, 41));
  ASSERT_TRUE(SetNewField(settings.Format, nfBlockSize, 1024));
  EXPECT_EQ(Value(BuildSummary(settings), "Free space"), "-6 KB");  // more reserved than the disk holds
}

TEST(NewSummary, LargeTracksShowTheirWholeCapacity) {
  // 20 sectors of 4096 bytes: 81920 bytes a track, more than 16 bits can count.
  TNewImageSettings settings;
  ASSERT_TRUE(SetNewField(settings.Format, nfSectors, 20));
  ASSERT_TRUE(SetNewField(settings.Format, nfSecSize, 4096));
  // 40 tracks of 81920 bytes are 3200 KB. A track size cut to 16 bits would be 16384 and show 640
  // KB.
  EXPECT_EQ(Value(BuildSummary(settings), "Disk capacity"), "3200 KB");
  // The image is still made at this size: a track too large for a DSK file brings a warning from
  // BuildWarnings, not a refusal from CreateNewImage.
  const std::unique_ptr<TDSKImage> image = CreateNewImage(settings, 1);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Disk().GetFormattedCapacity(), 40 * 81920);
  EXPECT_EQ(image->Disk().Side[0]->Track[0]->GetTrackSizeFromSectors(), 81920u);
  EXPECT_TRUE(image->Disk().IsTrackSizeUniform());
}

// One row of the warnings table. Setup edits settings that start at their defaults, and Expected
// is the complete list in display order, so an extra, missing or misplaced warning fails the row.
struct WarningCase {
  const char* What;
  std::function<void(TNewImageSettings&)> Setup;
  Strings Expected;
};

// ASSERT_TRUE needs a function returning void, and on failure it leaves just this helper; the rest
// of the Setup lambda still runs. The edit goes to Format alone, so SelectedFormat keeps naming
// the row chosen before.
void SetField(TNewImageSettings& S, TNewField Field, int Value) { ASSERT_TRUE(SetNewField(S.Format, Field, Value)); }

TEST(NewWarnings, EachConditionInDisplayOrder) {
  // Expected where no block is written and the layout is neither the +3 one nor one of the CPC's.
  // Many rows below set WriteDiskSpec to keep this warning out of their lists.
  const std::string plus3Spec = "Format requires disk specification on PCW/+3";
  const WarningCase cases[] = {
      {"CF2DD without block", [](TNewImageSettings& s) { s.SelectFormat(1); }, {plus3Spec}},
      // The CPC's formats are known by their IDs: the block is no need of theirs.
      {"CPC System without block", [](TNewImageSettings& s) { s.SelectFormat(2); }, {}},
      {"CPC data without block", [](TNewImageSettings& s) { s.SelectFormat(3); }, {}},
      {"CPC IBM without block", [](TNewImageSettings& s) { s.SelectFormat(7); }, {}},
      {"HiForm without block", [](TNewImageSettings& s) { s.SelectFormat(4); }, {plus3Spec}},
      {"no row, CPC data IDs",
       [](TNewImageSettings& s) {
         // Dropping the row while keeping the format shows that the exemption from the block
         // warning comes from the format's own values, not from the selected row.
         s.SelectFormat(3);
         s.SelectedFormat = -1;
       },
       {}},
      {"CF2DD with block",
       [](TNewImageSettings& s) {
         s.SelectFormat(1);
         s.WriteDiskSpec = true;
       },
       {}},
      {"CPC data with block",
       [](TNewImageSettings& s) {
         // Format 3 has no reserved track, hence the first warning. Format 7 in the next case does
         // have one and gets the CPC warning alone.
         s.SelectFormat(3);
         s.WriteDiskSpec = true;
       },
       {"Disk spec should use a reserved track", "Disk specification unsupported by Amstrad CPC"}},
      {"CPC IBM with block",
       [](TNewImageSettings& s) {
         s.SelectFormat(7);
         s.WriteDiskSpec = true;
       },
       {"Disk specification unsupported by Amstrad CPC"}},
      {"CPC System edited to the +3 layout still names the row",
       [](TNewImageSettings& s) {
         // The edit changes the first sector ID but leaves SelectedFormat at 2, and the CPC
         // warning about the block goes by that row.
         s.SelectFormat(2);
         SetField(s, nfFirstSector, 1);
         s.WriteDiskSpec = true;
       },
       {"Disk specification unsupported by Amstrad CPC"}},
      {"no row selected",
       [](TNewImageSettings& s) {
         // The counterpart of the previous case: the format still has CPC numbering, but with no
         // row selected the CPC warning about the block is not given.
         s.SelectFormat(2);
         s.SelectedFormat = -1;
         s.WriteDiskSpec = true;
       },
       {}},
      {"interleave 0", [](TNewImageSettings& s) { SetField(s, nfInterleave, 0); }, {"Interleave can not be 0"}},
      {"sector size 768",
       [](TNewImageSettings& s) { SetField(s, nfSecSize, 768); },
       {plus3Spec, "512 bytes per sector limit in +3DOS", "6144 bytes per track limit on +3"}},
      {"no directory blocks",
       [](TNewImageSettings& s) { SetField(s, nfDirBlocks, 0); },
       {plus3Spec, "File system has no directory blocks"}},
      {"block size 0",
       [](TNewImageSettings& s) { SetField(s, nfBlockSize, 0); },
       {plus3Spec, "Block size can not be 0"}},
      {"CPC boot on the +3 format",
       [](TNewImageSettings& s) {
         // The default format numbers its sectors from 1, while a CPC boot needs 65. Machine 3
         // needs no checksum, so the PCW/+3 demand for a block does not appear.
         s.BootBinary = Pattern(512);
         s.BootMachine = 3;
       },
       {"Boot on CPC requires first sector ID of 65"}},
      {"CPC boot over the block",
       [](TNewImageSettings& s) {
         // Format 2 starts at sector 65, so the ID warning stays away. What remains is the clash:
         // CPC boot code starts at byte 0, where the block would be.
         s.SelectFormat(2);
         s.BootBinary = Pattern(512);
         s.BootMachine = 3;
         s.WriteDiskSpec = true;
       },
       {"CPC boot sector overwrites disk specification", "Disk specification unsupported by Amstrad CPC"}},
      {"boot without reserved track",
       [](TNewImageSettings& s) {
         // The boot binary and the block both live in the first sector, so each gives its own
         // warning once no track is reserved, the boot one first.
         s.BootBinary = Pattern(16);
         s.BootMachine = 0;
         s.WriteDiskSpec = true;
         SetField(s, nfResTracks, 0);
       },
       {"Boot requires a reserved track", "Disk spec should use a reserved track"}},
      {"PCW boot without block",
       [](TNewImageSettings& s) {
         // Format 2 alone brings no block warning. It is the boot binary for machine 2 that makes
         // the block necessary, because the checksum is kept inside it.
         s.SelectFormat(2);
         s.BootBinary = Pattern(512);
         s.BootMachine = 2;
       },
       {"Boot on PCW/+3 requires a disk specification"}},
      {"boot with no machine and no block",
       [](TNewImageSettings& s) { s.BootBinary = Pattern(10); },
       {"Boot on PCW/+3 requires a disk specification"}},
      {"boot cleared again",
       [](TNewImageSettings& s) {
         // Machine 3 on the default format would warn about the sector ID, as in the earlier case,
         // so an empty list proves that the boot warnings depend on a binary being loaded.
         s.BootBinary = Pattern(10);
         s.BootMachine = 3;
         ClearBootBinary(s);
       },
       {}},
      {"16 sectors of 4064 bytes fill a track block exactly",
       [](TNewImageSettings& s) {
         // 16 sectors of 4064 bytes are 65024 bytes. With a 256-byte track header that makes
         // 65280, or 255 units of 256 bytes, the largest size the one-byte track size entry of a
         // DSK file can express.
         SetField(s, nfSectors, 16);
         SetField(s, nfSecSize, 4064);
         s.WriteDiskSpec = true;
       },
       {"512 bytes per sector limit in +3DOS", "6144 bytes per track limit on +3"}},
      {"one byte more is too large",
       [](TNewImageSettings& s) {
         // One byte more per sector adds 16 to the track, giving 65296 bytes, which no longer fits
         // in 255 units of 256.
         SetField(s, nfSectors, 16);
         SetField(s, nfSecSize, 4065);
         s.WriteDiskSpec = true;
       },
       {"512 bytes per sector limit in +3DOS", "6144 bytes per track limit on +3",
        "Tracks too large to save as a DSK file"}},
      {"255 sectors of 256 bytes need a long header",
       [](TNewImageSettings& s) {
         // The data alone is 255 * 256 = 65280 bytes, exactly the limit, so the header is what
         // makes the track too large.
         SetField(s, nfSectors, 255);
         SetField(s, nfSecSize, 256);
         s.WriteDiskSpec = true;
       },
       {"6144 bytes per track limit on +3", "Tracks too large to save as a DSK file"}},
      {"254 sectors of 248 bytes are 16 bytes too many",
       [](TNewImageSettings& s) {
         // The header takes 24 bytes plus 8 for each sector, here 2056, rounded up to 2304. With
         // 2048 bytes the track would still fit, so this case fails if the rounding is lost.
         SetField(s, nfSectors, 254);
         SetField(s, nfSecSize, 248);  // 2304-byte header + 62992 bytes = 65296
         s.WriteDiskSpec = true;
       },
       {"6144 bytes per track limit on +3", "Tracks too large to save as a DSK file"}},
      {"240 sectors of 256 bytes fit",
       [](TNewImageSettings& s) {
         SetField(s, nfSectors, 240);  // 2048-byte header + 61440 bytes = 63488
         SetField(s, nfSecSize, 256);
         s.WriteDiskSpec = true;
       },
       {"6144 bytes per track limit on +3"}},
  };
  // Fresh settings for each row keep the edits of one case out of the next.
  for (const WarningCase& c : cases) {
    TNewImageSettings settings;
    c.Setup(settings);
    EXPECT_EQ(BuildWarnings(settings), c.Expected) << c.What;
  }
}

TEST(NewFields, RangesAreKeptAndSectorSizeSetsItsCode) {
  TDSKFormatSpecification f(0);
  // The table position is cast to TNewField, so NewFields must stay in the order of the
  // enumeration. All fields are edited in the same format, and each one is left at its minimum, so
  // a field has to accept its whole range whatever the earlier ones hold.
  for (size_t i = 0; i < NewFields.size(); ++i) {
    const auto field = static_cast<TNewField>(i);
    const TNewFieldInfo& info = NewFields[i];
    // Remembered so that a refused value can be shown to leave the field as it was, not clamped to
    // the nearest limit.
    const int before = GetNewField(f, field);
    EXPECT_FALSE(SetNewField(f, field, info.Min - 1)) << info.Label;
    EXPECT_FALSE(SetNewField(f, field, info.Max + 1)) << info.Label;
    EXPECT_EQ(GetNewField(f, field), before) << info.Label;
    ASSERT_TRUE(SetNewField(f, field, info.Max)) << info.Label;
    EXPECT_EQ(GetNewField(f, field), info.Max) << info.Label;
    ASSERT_TRUE(SetNewField(f, field, info.Min)) << info.Label;
    EXPECT_EQ(GetNewField(f, field), info.Min) << info.Label;
  }
  // Size codes stand for 128 << code bytes. 768 is between code 2 (512) and code 3 (1024), and the
  // setter picks the smallest one that holds the sector.
  ASSERT_TRUE(SetNewField(f, nfSecSize, 768));
  EXPECT_EQ(f.FDCSectorSize, 3);
  EXPECT_EQ(NewFields[nfSecSize].Step, 256);
  EXPECT_EQ(NewFields[nfBlockSize].Step, 128);
  EXPECT_EQ(FillerHexText(0), "&00");
  EXPECT_EQ(FillerHexText(0xE5), "&E5");
}

TEST(NewFields, ChoosingAFormatDropsAdjustmentsButKeepsTheRest) {
  TNewImageSettings settings;
  settings.WriteDiskSpec = true;
  settings.BootMachine = 1;
  settings.BootBinary = Pattern(20);
  // An edit that the format change has to discard: SelectFormat replaces the whole Format, while
  // the block and boot choices stored beside it survive.
  ASSERT_TRUE(SetNewField(settings.Format, nfTracks, 12));
  settings.SelectFormat(4);
  EXPECT_EQ(settings.Format.TracksPerSide, 42);
  EXPECT_EQ(settings.SelectedFormat, 4);
  EXPECT_TRUE(settings.WriteDiskSpec);
  EXPECT_EQ(settings.BootMachine, 1);
  EXPECT_EQ(settings.BootBinary.size(), 20u);
}

// Sector numbering, interleave, skew and filler do not count towards the +3 layout, which is why
// the interleave 0 case above expects no block warning. Gap length and geometry do count: format 2
// differs in numbering and passes, while format 7, listed at 160 KB, does not.
TEST(NewFields, Plus3FormatIgnoresNumberingAndFiller) {
  TDSKFormatSpecification f(0);
  f.FirstSector = 65;
  f.Interleave = 3;
  f.SkewTrack = 2;
  f.SkewSide = 1;
  f.FillerByte = 0;
  EXPECT_TRUE(IsPlus3Format(f));
  EXPECT_TRUE(IsPlus3Format(TDSKFormatSpecification(2)));
  f.GapFormat = 80;
  EXPECT_FALSE(IsPlus3Format(f));
  EXPECT_FALSE(IsPlus3Format(TDSKFormatSpecification(7)));
}

// The rows are compared by value and in order: where the code starts, room, file size, fit and
// checksum. With the block the code starts at byte 16 and has 512 - 16 = 496 bytes; without it, at
// byte 0 with all 512. A machine without a checksum and no machine at all both show "Not
// required".
TEST(NewBootDetails, ShowHowTheBinaryFits) {
  struct Case {
    const char* What;
    int Format;
    bool Spec;
    int Machine;
    size_t Size;
    Strings Values;
  };
  const Case cases[] = {
      {"600 bytes for +3 after the block", 0, true, 0, 600, {"16", "496 bytes", "600 bytes", "Truncate", "3 / 1"}},
      {"512 bytes for CPC", 2, false, 3, 512, {"0", "512 bytes", "512 bytes", "Perfect", "Not required"}},
      {"100 bytes for PCW 8256", 0, true, 1, 100, {"16", "496 bytes", "100 bytes", "Pad (&E5)", "255 / 1"}},
      {"no machine", 0, false, -1, 100, {"0", "512 bytes", "100 bytes", "Pad (&E5)", "Not required"}},
  };
  for (const Case& c : cases) {
    TNewImageSettings settings;
    settings.SelectFormat(c.Format);
    settings.WriteDiskSpec = c.Spec;
    settings.BootMachine = c.Machine;
    settings.BootBinary = Pattern(c.Size);
    const std::vector<TNewDetailRow> rows = BuildBootDetails(settings);
    Strings values;
    for (const TNewDetailRow& row : rows) values.push_back(row.Value);
    EXPECT_EQ(values, c.Values) << c.What;
  }
  // Without a binary there are no rows at all, rather than rows of zeros.
  TNewImageSettings none;
  EXPECT_TRUE(BuildBootDetails(none).empty());
  EXPECT_EQ(BuildWarnings(none), Strings{});
}

TEST(NewBootDetails, ASectorSmallerThanTheBlockLeavesNoRoom) {
  TNewImageSettings settings;
  settings.WriteDiskSpec = true;
  settings.BootBinary = Pattern(4);
  // A sector of 0 bytes less the 16 of the block would be -16. The room is held at 0, so even 4
  // bytes of boot code count as truncated.
  ASSERT_TRUE(SetNewField(settings.Format, nfSecSize, 0));
  const std::vector<TNewDetailRow> rows = BuildBootDetails(settings);
  EXPECT_EQ(Value(rows, "Space available"), "0 bytes");
  EXPECT_EQ(Value(rows, "Fit"), "Truncate");
}

TEST(NewBootFile, ReadsUpToASectorBufferAndKeepsTheOldBinaryOnFailure) {
  test::TempDir dir;
  const std::string small = dir.File("boot.bin");
  const std::string large = dir.File("large.bin");
  test::WriteFile(small, Pattern(600));
  test::WriteFile(large, Pattern(40000));

  TNewImageSettings settings;
  LoadBootBinary(settings, small);
  EXPECT_EQ(settings.BootBinary, Pattern(600));
  EXPECT_EQ(settings.BootFileName, small);

  LoadBootBinary(settings, large);
  // A larger file is cut at 32768 + 1 bytes without an error. The next line checks the last byte
  // kept, whose pattern value is 3, so a buffer left at zero there would be noticed.
  EXPECT_EQ(settings.BootBinary.size(), 32769u);
  EXPECT_EQ(settings.BootBinary[32768], Pattern(40000)[32768]);

  // Puts a known binary back, so the loop can show that a failed load changes neither the bytes
  // nor the file name.
  LoadBootBinary(settings, small);
  // A directory is tried as well as a missing file, since on some platforms a directory can be
  // opened and fails only when it is read.
  for (const std::string& bad : {dir.File("missing.bin"), dir.Path().string()}) {
    EXPECT_THROW(LoadBootBinary(settings, bad), TDSKStreamError) << bad;
    EXPECT_EQ(settings.BootBinary, Pattern(600)) << bad;
    EXPECT_EQ(settings.BootFileName, small) << bad;
  }
  // The loop above already checks that this path throws; the catch block looks at what the error
  // carries for the message.
  try {
    LoadBootBinary(settings, dir.File("missing.bin"));
  } catch (const TDSKStreamError& error) {
    EXPECT_EQ(error.Path(), dir.File("missing.bin"));
    EXPECT_FALSE(error.Reason().empty());
  }

  ClearBootBinary(settings);
  EXPECT_FALSE(settings.HasBootBinary());
  EXPECT_EQ(settings.BootFileName, "");
}

TEST(NewImage, IsNamedNotYetSavedAndFormatted) {
  TNewImageSettings settings;
  settings.SelectFormat(1);
  for (int number : {1, 2}) {
    auto image = CreateNewImage(settings, number);
    ASSERT_TRUE(image);
    // The number passed to CreateNewImage goes into the file name. The image counts as changed
    // from the start although nothing has edited it.
    EXPECT_EQ(image->FileName(), "Untitled " + std::to_string(number) + ".dsk");
    EXPECT_EQ(image->FileFormat, diNotYetSaved);
    EXPECT_TRUE(image->IsChanged());
    EXPECT_EQ(image->Disk().GetSides(), 2);
    // 80 tracks * 2 sides * 9 sectors * 512 bytes.
    EXPECT_EQ(image->Disk().GetFormattedCapacity(), 737280);
    // Without the block the first sector keeps the filler.
    EXPECT_EQ(image->Disk().FirstSector()->GetFillByte(), 0xE5);
  }
}

TEST(NewImage, FillerAndSectorSizeReachEverySector) {
  TNewImageSettings settings;
  ASSERT_TRUE(SetNewField(settings.Format, nfFiller, 0));
  ASSERT_TRUE(SetNewField(settings.Format, nfSecSize, 768));
  auto image = CreateNewImage(settings, 1);
  ASSERT_TRUE(image);
  // Side 0 is the whole disk here, as the default format has a single side: 40 tracks of 9
  // sectors. The sectors keep 768 bytes of data although their size code stands for 1024.
  for (const auto& track : image->Disk().Side[0]->Track)
    for (const auto& sector : track->Sector) {
      EXPECT_EQ(sector->DataSize(), 768);
      EXPECT_EQ(sector->FDCSize, 3);
      EXPECT_EQ(sector->GetFillByte(), 0x00);
    }
}

TEST(NewImage, RefusesAFormatNoDiskCanHold) {
  TNewImageSettings settings;
  // Written straight to the field, bypassing SetNewField and its range check, so that
  // CreateNewImage has to refuse the format by itself. It returns null, while CheckNewImageFormat
  // gives the reason as text, empty when the format is acceptable.
  settings.Format.TracksPerSide = 300;
  EXPECT_FALSE(CheckNewImageFormat(settings.Format).empty());
  EXPECT_EQ(CreateNewImage(settings, 1), nullptr);
  settings.Format.TracksPerSide = 40;
  settings.Format.SectorsPerTrack = 0;
  EXPECT_EQ(CreateNewImage(settings, 1), nullptr);
  settings.Format.SectorsPerTrack = 9;
  EXPECT_EQ(CheckNewImageFormat(settings.Format), "");
}

TEST(NewImage, SpecificationBlockDescribesTheFormat) {
  struct Case {
    int Format;
    std::vector<int> Bytes;  // bytes 0 to 9 of the first sector
  };
  // Byte 2 is the number of tracks (0x28 = 40, 0x50 = 80) and byte 3 the sectors per track. Byte 5
  // counts reserved tracks, 0 for format 3, which matches its warning above. In format 1, byte 1
  // has the top bit for double track and the low bits for two sides: 0x80 + 0x01 = 0x81.
  const Case cases[] = {
      {0, {0x00, 0x00, 0x28, 0x09, 0x02, 0x01, 0x03, 0x02, 0x2A, 0x52}},
      {1, {0x03, 0x81, 0x50, 0x09, 0x02, 0x01, 0x04, 0x04, 0x2A, 0x52}},
      {2, {0x01, 0x00, 0x28, 0x09, 0x02, 0x01, 0x03, 0x02, 0x2A, 0x52}},
      {3, {0x02, 0x00, 0x28, 0x09, 0x02, 0x00, 0x03, 0x02, 0x2A, 0x52}},
  };
  for (const Case& c : cases) {
    TNewImageSettings settings;
    settings.SelectFormat(c.Format);
    settings.WriteDiskSpec = true;
    auto image = CreateNewImage(settings, 1);
    ASSERT_TRUE(image);
    const TDSKSector& first = *image->Disk().FirstSector();
    std::vector<int> bytes;
    for (size_t i = 0; i < 10; ++i) bytes.push_back(first.Data[i]);
    EXPECT_EQ(bytes, c.Bytes) << c.Format;
    // Byte 15 holds the checksum for a boot sector. With no boot binary it stays 0 like the other
    // unused bytes, and the filler resumes at byte 16, right after the block.
    for (size_t i = 10; i < 16; ++i) EXPECT_EQ(first.Data[i], 0) << c.Format << " byte " << i;
    EXPECT_EQ(first.Data[16], 0xE5);
    EXPECT_EQ(first.DataSize(), 512);
  }
}

TEST(NewImage, TrackModeIsDoubleAboveFiftyTracks) {
  // Tests both sides of the boundary: 50 tracks is still single, 51 is double. The mode is checked
  // through the parsed specification and in the top bit of byte 1.
  for (const auto& [tracks, mode] : {std::pair{51, dsTrackDouble}, std::pair{50, dsTrackSingle}}) {
    TNewImageSettings settings;
    settings.WriteDiskSpec = true;
    ASSERT_TRUE(SetNewField(settings.Format, nfTracks, tracks));
    auto image = CreateNewImage(settings, 1);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Disk().Specification().Track(), mode) << tracks;
    EXPECT_EQ(image->Disk().FirstSector()->Data[1] & 0x80, mode == dsTrackDouble ? 0x80 : 0) << tracks;
  }
}

TEST(NewImage, BootBinaryFollowsTheBlockAndTheChecksumNamesTheMachine) {
  struct Case {
    int Machine;
    int Sum;
    const char* Bootable;
  };
  // Byte 15 is set so that the whole sector adds up to Sum modulo 256. For the +3, the block adds
  // 181 and the 496 boot bytes add 136 modulo 256, together 317. A checksum byte of 198 makes 515,
  // which is 3 modulo 256.
  const Case cases[] = {{0, 3, "Spectrum +3"}, {1, 255, "Amstrad PCW 8256"}, {2, 1, "Amstrad PCW 9512"}};
  for (const Case& c : cases) {
    TNewImageSettings settings;
    settings.WriteDiskSpec = true;
    settings.BootMachine = c.Machine;
    settings.BootBinary = Pattern(600);
    auto image = CreateNewImage(settings, 1);
    ASSERT_TRUE(image);
    const TDSKSector& first = *image->Disk().FirstSector();
    EXPECT_EQ(first.DataSize(), 512);
    EXPECT_EQ(first.Data[2], 0x28);  // the block is still there
    // 496 of the 600 bytes fit behind the block; the rest is dropped. ASSERT stops at the first
    // wrong byte instead of reporting hundreds.
    for (size_t i = 0; i < 496; ++i) ASSERT_EQ(first.Data[16 + i], Pattern(600)[i]) << "byte " << i;
    EXPECT_EQ(ByteSum(first), c.Sum);
    EXPECT_EQ(image->Disk().Specification().Checksum(), first.Data[15]);
    EXPECT_EQ(image->Disk().BootableOn(), c.Bootable);
  }
}

TEST(NewImage, CPCBootGoesToTheStartWithoutChecksum) {
  TNewImageSettings settings;
  settings.SelectFormat(2);
  settings.BootMachine = 3;
  // These 512 bytes add up to 0 modulo 256, which matches none of the sums 3, 255 and 1, so the
  // disk cannot be taken for one of the checksum machines by chance. Comparing every byte also
  // shows that byte 15 was not replaced by a checksum.
  settings.BootBinary = Pattern(512);
  EXPECT_EQ(BuildWarnings(settings), Strings{});
  auto image = CreateNewImage(settings, 1);
  ASSERT_TRUE(image);
  const TDSKSector& first = *image->Disk().FirstSector();
  EXPECT_EQ(first.ID, 65);
  for (size_t i = 0; i < 512; ++i) ASSERT_EQ(first.Data[i], Pattern(512)[i]) << "byte " << i;
  EXPECT_EQ(image->Disk().BootableOn(), "Amstrad CPC 664/6128");
}

TEST(NewImage, NoChecksumWithoutTheBlock) {
  TNewImageSettings settings;
  // Machine 2 wants a sum of 1, but without the block byte 15 belongs to the boot code and must
  // not be altered. The unpatched sector adds up to 18 modulo 256, so a checksum written by
  // mistake would show.
  settings.BootMachine = 2;
  settings.BootBinary = Pattern(100);
  auto image = CreateNewImage(settings, 1);
  ASSERT_TRUE(image);
  const TDSKSector& first = *image->Disk().FirstSector();
  for (size_t i = 0; i < 100; ++i) ASSERT_EQ(first.Data[i], Pattern(100)[i]);
  EXPECT_EQ(first.Data[100], 0xE5);  // the rest keeps the filler
  std::vector<uint8_t> expected = Pattern(100);
  expected.resize(512, 0xE5);
  EXPECT_EQ(ByteSum(first), std::accumulate(expected.begin(), expected.end(), 0) % 256);
}

TEST(NewImage, ASectorTooSmallForTheBlockGetsNoBootBytes) {
  TNewImageSettings settings;
  settings.WriteDiskSpec = true;
  settings.BootMachine = 0;
  settings.BootBinary = Pattern(50);
  ASSERT_TRUE(SetNewField(settings.Format, nfSecSize, 0));
  auto image = CreateNewImage(settings, 1);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->Disk().FirstSector()->DataSize(), 0);
  // Looks beyond DataSize(), into the sector's buffer, at the place where boot code would follow a
  // block. The first pattern byte is 3, so a stray copy would not read as 0.
  EXPECT_EQ(image->Disk().FirstSector()->Data[16], 0);
}

}  // namespace

// The New dialog, the boot sector row and format identification read one table.
TEST(NewImage, EveryBootMachineIsNamedAlikeEverywhere) {
  for (size_t m = 0; m < BootMachines.size(); ++m) {
    const TBootMachine& machine = BootMachines[m];
    SCOPED_TRACE(machine.Name);
    TNewImageSettings settings;
    // A machine without a checksum is recognised as a CPC, which boots from sector 65, so it needs
    // format 2. The others can use the default format.
    if (!machine.ChecksumRequired) settings.SelectFormat(2);
    settings.WriteDiskSpec = true;
    settings.BootMachine = static_cast<int32_t>(m);
    // 300 bytes leave 196 bytes of filler behind the block and the code, so the checksum has to
    // cover the whole sector and not just the part written.
    settings.BootBinary = Pattern(300);
    EXPECT_EQ(settings.BootChecksumRequired(), machine.ChecksumRequired);
    auto image = CreateNewImage(settings, 1);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Disk().BootableOn(), machine.Name);
    if (machine.ChecksumRequired) {
      EXPECT_EQ(ByteSum(*image->Disk().FirstSector()), machine.Checksum);
      // DetectFormat may add details after the machine's name, so just the start is compared.
      EXPECT_TRUE(image->Disk().DetectFormat().starts_with(machine.Name)) << image->Disk().DetectFormat();
    }
  }
}

// A SAM disk's first sector is directory entry 0: a specification block or boot binary
// there would make it a CP/M disk, so neither is written, and the warnings say so.
TEST(NewImage, SamDisksGetAnEmptyDirectoryAndNoSpecificationOrBootBinary) {
  TNewImageSettings settings;
  settings.SelectFormat(8);
  settings.WriteDiskSpec = true;
  settings.BootBinary = std::vector<uint8_t>(100, 0xC9);
  // Looked up one by one instead of compared as a list, so other warnings may stand beside these
  // two. The general demand for a block must be absent, because it would ask for something that is
  // not written on this disk.
  const std::vector<std::string> warnings = BuildWarnings(settings);
  for (const char* text : {"SAM Coupe disks have no disk specification; none is written",
                           "SAM Coupe disks boot from a file; the boot binary is not written"})
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), text), warnings.end()) << text;
  EXPECT_EQ(std::find(warnings.begin(), warnings.end(), std::string("Format requires disk specification on PCW/+3")),
            warnings.end());
  // No fit is shown although a binary is loaded, since none of it will be written. The last
  // summary row, boot/disk spec capable, agrees with "No".
  EXPECT_TRUE(BuildBootDetails(settings).empty());
  EXPECT_EQ(BuildSummary(settings).back().Value, "No");
  auto image = CreateNewImage(settings, 1);
  ASSERT_TRUE(image);
  TDSKDisk& disk = image->Disk();
  // Tracks 0 to 3 hold the directory and must be zero instead of filler, so that their entries
  // read as unused. Track 4 is the first to keep the 0xE5 filler.
  for (int t = 0; t < 4; ++t)
    for (const auto& s : disk.Side[0]->Track[t]->Sector)
      for (size_t i = 0; i < 512; ++i) ASSERT_EQ(s->Data[i], 0) << "track " << t << " sector " << int{s->ID};
  EXPECT_EQ(disk.Side[0]->Track[4]->Sector[0]->Data[0], 0xE5) << "the rest keeps the filler";
  EXPECT_EQ(disk.Specification().Read(), dsFormatInvalid);
  // A geometry changed away from MGT is no SAM disk: the block is written as asked.
  ASSERT_TRUE(SetNewField(settings.Format, nfSectors, 9));
  // Without the boot binary the block is the only thing left to write. SelectedFormat is still 8,
  // so the block appearing shows that the SAM rule goes by the geometry and not by the chosen row.
  settings.BootBinary.clear();
  auto custom = CreateNewImage(settings, 1);
  ASSERT_TRUE(custom);
  EXPECT_EQ(custom->Disk().Specification().Read(), dsFormatPCW_DS);
}
