// Naming a disk's layout and its copy-protection scheme.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "DskBuilder.h"
#include "DskFormatSpecification.h"
#include "DskImage.h"
#include "FormatAnalysis.h"
#include "NewImage.h"

using namespace quilvane;

namespace {

// A disk formatted from a built-in format, adjusted by Edit first.
std::unique_ptr<TDSKImage> Formatted(int Index, const std::function<void(TDSKFormatSpecification&)>& Edit = {}) {
  // Edit runs before Format, so a changed track count, sector size or first ID shapes the tracks
  // themselves. An empty Edit tests as false and is skipped.
  auto image = std::make_unique<TDSKImage>();
  TDSKFormatSpecification f(Index);
  if (Edit) Edit(f);
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and only compiles in
  // a void function.
  EXPECT_TRUE(image->Disk().Format(f));
  return image;
}

// As the New dialog makes it: formatted, with the specification block written.
std::unique_ptr<TDSKImage> WithSpec(int Index, const std::function<void(TDSKFormatSpecification&)>& Edit = {}) {
  TNewImageSettings settings;
  // The format is selected first and edited afterwards, so Edit changes single fields of the
  // chosen built-in format.
  settings.SelectFormat(Index);
  if (Edit) Edit(settings.Format);
  settings.WriteDiskSpec = true;
  auto image = CreateNewImage(settings, 1);
  EXPECT_TRUE(image);
  return image;
}

TDSKSide& Side0(TDSKImage& Image) { return *Image.Disk().Side[0]; }
// Slot is the position in the track's sector array, counted from 0, and not the sector ID: on a
// track with IDs from 1, slot 3 holds ID 4.
TDSKSector& Slot(TDSKImage& Image, int Track, int Slot) { return *Side0(Image).Track[Track]->Sector[Slot]; }

// Copies exactly Text.size() bytes with no terminator, so the sector's other bytes keep their
// values and bytes such as 0x80 inside a banner are copied too.
void Put(TDSKSector& Sector, size_t Offset, std::string_view Text) {
  Sector.Data.Assign(Offset, reinterpret_cast<const uint8_t*>(Text.data()), Text.size());
}

// Sets the first sector's last byte so that its bytes sum to Sum modulo 256.
void MakeSum(TDSKSector& Sector, int Sum) {
  // The last byte is cleared first so that rest covers only the other bytes. In a 512-byte sector
  // full of 0xE5 the other 511 sum to 27 modulo 256; for a Sum of 3 the last byte becomes (3 - 27
  // + 256) % 256 = 232, and 27 + 232 = 259 leaves 3. Adding 256 keeps the remainder from going
  // negative.
  Sector.Data[Sector.DataSize() - 1] = 0;
  const int rest = Sector.GetModChecksum(256);
  Sector.Data[Sector.DataSize() - 1] = static_cast<uint8_t>((Sum - rest + 256) % 256);
}

// Gives track Track of side 0 Count sectors of Size bytes, IDs from First.
void Relayout(TDSKImage& Image, int Track, int Count, int Size, int First = 1) {
  TDSKTrack& track = *Side0(Image).Track[Track];
  track.SetSectors(static_cast<uint8_t>(Count));
  // Slots count from 0 while IDs count from First, so a First of 0xC1 gives slot 0 the ID 193. The
  // size code and the data size are set from the same Size; a test that wants them to disagree, or
  // wants status bits, sets those after this call.
  for (int i = 0; i < Count; ++i) {
    TDSKSector& s = *track.Sector[i];
    s.Sector = static_cast<uint8_t>(i);
    s.ID = static_cast<uint8_t>(First + i);
    s.FDCSize = GetFDCSectorSize(static_cast<uint16_t>(Size));
    s.SetDataSize(static_cast<uint16_t>(Size));
    s.Data.Fill(0, static_cast<size_t>(Size), 0xE5);
  }
}

// Each image goes one level deeper than the one before: no side, a side without tracks, then 40
// tracks without sectors. Detection has to stop at each level before it reaches for the first
// sector.
TEST(FormatIdentification, DisksWithoutAFirstSectorAreUnformatted) {
  TDSKImage none;
  EXPECT_EQ(none.Disk().DetectFormat(), "Unformatted");
  TDSKImage noTracks;
  noTracks.Disk().SetSides(1);
  EXPECT_EQ(noTracks.Disk().DetectFormat(), "Unformatted");
  TDSKImage noSectors;
  noSectors.Disk().SetSides(1);
  noSectors.Disk().Side[0]->SetTracks(40);
  EXPECT_EQ(noSectors.Disk().DetectFormat(), "Unformatted");
}

TEST(FormatIdentification, FirstSectorSumNamesThePlus3AndPCWMachines) {
  // Sums 3, 1 and 255 each pick a machine; 0 and 77 stand for the sums that pick none and get the
  // shared name.
  const std::pair<int, const char*> cases[] = {{3, "Spectrum +3 CF2"},
                                               {1, "Amstrad PCW 9512 CF2"},
                                               {255, "Amstrad PCW 8256 CF2"},
                                               {0, "Amstrad PCW/Spectrum +3 CF2"},
                                               {77, "Amstrad PCW/Spectrum +3 CF2"}};
  for (const auto& [sum, name] : cases) {
    auto image = Formatted(0);
    MakeSum(Slot(*image, 0, 0), sum);
    EXPECT_EQ(image->Disk().DetectFormat(), name) << sum;
  }
}

TEST(FormatIdentification, TrackCountAgainstFortyPerSideGivesSizeSuffixes) {
  struct Case {
    int Index, Tracks;
    TDSKSpecSide Sides;
    const char* Name;
  };
  // A single-sided disk gets no suffix at 40 tracks, "undersized" at 39 and "oversized" at 42.
  // With two alternating sides 80 tracks a side is the full size, so the 40 that suit a single
  // side are too few there.
  const Case cases[] = {
      {0, 80, dsSideDoubleAlternate, "Amstrad PCW/Spectrum +3 CF2DD"},
      {0, 40, dsSideDoubleAlternate, "Amstrad PCW/Spectrum +3 CF2DD (undersized)"},
      {2, 42, dsSideSingle, "Amstrad CPC system (oversized)"},
      {2, 39, dsSideSingle, "Amstrad CPC system (undersized)"},
      {3, 40, dsSideSingle, "Amstrad CPC data"},
  };
  for (const Case& c : cases) {
    auto image = Formatted(c.Index, [&](TDSKFormatSpecification& f) {
      f.TracksPerSide = static_cast<uint16_t>(c.Tracks);
      f.Sides = c.Sides;
    });
    EXPECT_EQ(image->Disk().DetectFormat(), c.Name);
  }
}

TEST(FormatIdentification, UnformattedTracksAtTheEndDoNotCount) {
  // Tracks count from 0, so clearing 41 and 40 leaves 0 to 39 formatted. The same 42-track format
  // with all its tracks filled is called oversized in the test above.
  auto image = Formatted(2, [](TDSKFormatSpecification& f) { f.TracksPerSide = 42; });
  Side0(*image).Track[41]->Unformat();
  Side0(*image).Track[40]->Unformat();
  EXPECT_EQ(image->Disk().DetectFormat(), "Amstrad CPC system");
}

TEST(FormatIdentification, AnUnknownLowestIDLeavesOnlyTheSizeSuffix) {
  // An ID of 17 matches none of the known starts, so the layout part of the name is empty, while
  // 41 tracks still bring the suffix. The suffix carries its own leading space, which is why the
  // expected text begins with one.
  auto image = Formatted(0, [](TDSKFormatSpecification& f) {
    f.TracksPerSide = 41;
    f.FirstSector = 17;
  });
  EXPECT_EQ(image->Disk().DetectFormat(), " (oversized)");
}

TEST(FormatIdentification, OtherSectorShapesByLowestID) {
  struct Case {
    int Sectors, Size, First;
    const char* Name;
  };
  // Eight sectors from ID 1 are IBM at either sector size. With 1024-byte sectors, starts at 65
  // and 193 give only a "maybe" name, and a start at 1 with nine sectors or at 2 with eight gives
  // none.
  const Case cases[] = {
      {8, 512, 1, "Amstrad CPC IBM"},
      {8, 1024, 1, "Amstrad CPC IBM"},
      {9, 1024, 65, "Amstrad CPC system custom (maybe)"},
      {5, 1024, 193, "Amstrad CPC data custom (maybe)"},
      {9, 1024, 1, "Unknown"},
      {8, 512, 2, "Unknown"},
  };
  for (const Case& c : cases) {
    auto image = Formatted(0, [&](TDSKFormatSpecification& f) {
      f.SectorsPerTrack = static_cast<uint8_t>(c.Sectors);
      f.SectorSize = static_cast<uint16_t>(c.Size);
      // The controller's size code is derived again from the new sector size; left alone it would
      // still describe the built-in format's size.
      f.FDCSectorSize = GetFDCSectorSize(f.SectorSize);
      f.FirstSector = static_cast<uint8_t>(c.First);
    });
    EXPECT_EQ(image->Disk().DetectFormat(), c.Name) << c.Sectors << "x" << c.Size << " from " << c.First;
  }
}

TEST(FormatIdentification, TenSectorFormatsByBlockInterleaveAndSkew) {
  struct Case {
    const char* What;
    int Index;
    std::function<void(TDSKFormatSpecification&)> Edit;
    const char* Name;
  };
  // Each edit changes one field of a built-in format, so a different name comes from that field
  // alone. The two families do not behave alike: without interleave HiForm becomes "Unknown" while
  // Ultra keeps a "Possibly" name, and HiForm gets its "Possibly" name from two reserved tracks
  // instead.
  const Case cases[] = {
      {"HiForm as built in", 4, {}, "HiForm 203"},
      {"HiForm with skew 8", 4, [](TDSKFormatSpecification& f) { f.SkewTrack = 8; }, "Ian High"},
      {"HiForm with skew 2", 4, [](TDSKFormatSpecification& f) { f.SkewTrack = 2; },
       "Maybe HiForm 203 or Ian High (custom skew)"},
      {"HiForm without interleave", 4, [](TDSKFormatSpecification& f) { f.Interleave = 1; }, "Unknown"},
      {"HiForm with 2 reserved tracks", 4, [](TDSKFormatSpecification& f) { f.ResTracks = 2; },
       "Possibly HiForm or Ian High (interleave lost)"},
      {"SuperMat as built in", 5, {}, "Supermat 192/XCF2"},
      {"Ultra as built in", 6, {}, "Maybe Ultra 208 or Ian Max (custom skew)"},
      {"Ultra with skew 8", 6, [](TDSKFormatSpecification& f) { f.SkewTrack = 8; }, "Ultra 208/Ian Max"},
      {"Ultra with skew 1", 6, [](TDSKFormatSpecification& f) { f.SkewTrack = 1; },
       "Maybe Ultra 208 or Ian Max (skew lost)"},
      {"Ultra without interleave", 6, [](TDSKFormatSpecification& f) { f.Interleave = 1; },
       "Possibly Ultra 208 or Ian Max (interleave lost)"},
  };
  for (const Case& c : cases) {
    // Built with the specification block, because these ten-sector formats are not recognised from
    // the sector layout alone.
    auto image = WithSpec(c.Index, c.Edit);
    EXPECT_EQ(image->Disk().DetectFormat(), c.Name) << c.What;
  }
}

// Without sectors on track 1 its first ID counts as one the tests do not name.
TEST(FormatIdentification, AMissingOrEmptySecondTrackTellsNothingOfTheSkew) {
  // With track 1 in place, skew 8 gives the names "Ian High" and "Ultra 208/Ian Max", as tested
  // above. Getting the custom-skew names here therefore shows that the skew is read from track 1.
  const std::pair<int, const char*> cases[] = {{4, "Maybe HiForm 203 or Ian High (custom skew)"},
                                               {6, "Maybe Ultra 208 or Ian Max (custom skew)"}};
  for (const auto& [index, name] : cases) {
    auto empty = WithSpec(index, [](TDSKFormatSpecification& f) { f.SkewTrack = 8; });
    Side0(*empty).Track[1]->Unformat();
    EXPECT_EQ(empty->Disk().DetectFormat(), name) << "empty track 1 of " << index;
    auto missing = WithSpec(index, [](TDSKFormatSpecification& f) { f.SkewTrack = 8; });
    // Leaves only track 0, so there is no track 1 to look at; the case above keeps the track but
    // takes its sectors away.
    Side0(*missing).SetTracks(1);
    EXPECT_EQ(missing->Disk().DetectFormat(), name) << "no track 1 on " << index;
  }
}

TEST(FormatIdentification, SamCoupeDOSFromTheFirstSector) {
  // A freshly formatted disk of this kind is named MasterDOS. "BDOS" at offset 232, or a byte of
  // 0x00 or 0xFF at offset 210 of the first sector, changes the name, and one track fewer per side
  // loses it altogether.
  auto fresh = Formatted(8);
  EXPECT_EQ(fresh->Disk().DetectFormat(), "MGT SAM Coupe MasterDOS");
  auto bdos = Formatted(8);
  Put(Slot(*bdos, 0, 0), 232, "BDOS");
  EXPECT_EQ(bdos->Disk().DetectFormat(), "MGT SAM Coupe BDOS");
  for (uint8_t marker : {0x00, 0xFF}) {
    auto samdos = Formatted(8);
    Slot(*samdos, 0, 0).Data[210] = marker;
    // The cast prints the marker as a number; a uint8_t would be written to the message as a
    // character.
    EXPECT_EQ(samdos->Disk().DetectFormat(), "MGT SAM Coupe SAMDOS") << int(marker);
  }
  auto shortSide = Formatted(8, [](TDSKFormatSpecification& f) { f.TracksPerSide = 79; });
  EXPECT_EQ(shortSide->Disk().DetectFormat(), "Unknown");
}

TEST(FormatIdentification, EveryBuiltInFormatIsNamedBack) {
  // The order is that of the built-in format indices. The array takes its length from
  // BuiltInFormatCount, so a format added there without a name here would leave a null pointer at
  // the end.
  const char* names[BuiltInFormatCount] = {"Amstrad PCW/Spectrum +3 CF2",
                                           "Amstrad PCW/Spectrum +3 CF2DD",
                                           "Amstrad CPC system",
                                           "Amstrad CPC data",
                                           "HiForm 203",
                                           "Supermat 192/XCF2",
                                           "Maybe Ultra 208 or Ian Max (custom skew)",
                                           "Amstrad CPC IBM",
                                           "MGT SAM Coupe MasterDOS"};
  for (int i = 0; i < BuiltInFormatCount; ++i) {
    // The ten-sector +3 formats are only known by their specification block.
    auto image = (i >= 4 && i <= 6) ? WithSpec(i) : Formatted(i);
    EXPECT_EQ(image->Disk().DetectFormat(), names[i]) << i;
  }
}

TEST(FormatIdentification, NonUniformDisksAreUnknownUnlessControllerErrorsShow) {
  // The steps build on one image and need this order: four sectors on track 5 break the uniform
  // layout, and only then does the status bit on track 7 turn "Unknown" into a protection.
  auto image = Formatted(0);
  Relayout(*image, 5, 4, 512);
  EXPECT_EQ(image->Disk().DetectFormat(), "Unknown");
  // Bit 0x40 of the controller's status register 2 is the control mark, reported for deleted data.
  // Slot 3 carries ID 4 because the IDs start at 1.
  Slot(*image, 7, 3).FDCStatus[2] = 0x40;
  EXPECT_EQ(image->Disk().DetectFormat(), "Unknown copy protection: deleted data in ID 4 (slot 3) on track 7");
  // An error without data to go with it is no feature a copier keeps, but the disk still
  // looks protected.
  Slot(*image, 7, 3).FDCStatus[2] = 0x01;
  // The assignment before this replaced the 0x40 bit, so deleted data is no longer reported. With
  // the data gone too, no feature is left to list after the colon.
  Slot(*image, 7, 3).SetDataSize(0);
  EXPECT_EQ(image->Disk().DetectFormat(), "Unknown copy protection");
}

TEST(FormatIdentification, LayoutAndProtectionAreJoined) {
  auto cpc = Formatted(2);
  Put(Slot(*cpc, 0, 0), 176, ProtSpeedlock1989);
  EXPECT_EQ(cpc->Disk().DetectFormat(), "Amstrad CPC system, Speedlock 1989 copy-protection (signed)");

  auto plus3 = Formatted(0);
  Put(Slot(*plus3, 0, 0), 304, ProtSpeedlock1987P3);
  // The sum is set after the banner is written, because the banner's bytes count towards it. The
  // banner takes bytes 304 to 374, so changing the sector's last byte leaves it whole.
  MakeSum(Slot(*plus3, 0, 0), 3);
  EXPECT_EQ(plus3->Disk().DetectFormat(), "Spectrum +3 CF2, Speedlock +3 1987 copy-protection (signed)");

  // A protection on a disk whose layout has no name stands alone.
  Relayout(*plus3, 1, 5, 1024);
  // The five 1K sectors make track 1 differ from the others, so the layout loses its name, and the
  // joining comma goes with it.
  EXPECT_EQ(plus3->Disk().DetectFormat(), "Speedlock +3 1987 copy-protection (signed)");
}

// --- Copy-protection schemes ---

using Setup = std::function<void(TDSKImage&)>;

// Tracks is the number per side the disk is formatted with before Build changes it. Build may be
// empty, and an empty Expected means that no scheme may be reported.
struct ProtectionCase {
  const char* What;
  int Tracks;
  Setup Build;
  const char* Expected;
};

// The returned function copies the view but not its characters, so the text must live until the
// case has run. String literals do; a text put together in a test has to be a named variable
// there.
Setup Banner(std::string_view Text, int Track, int SlotIndex, size_t Offset) {
  return [=](TDSKImage& image) { Put(Slot(image, Track, SlotIndex), Offset, Text); };
}

// A runs before B, so where both write to the same place B's bytes stay. Both functions are
// captured by copy and the result can outlive the arguments.
Setup Both(Setup A, Setup B) {
  return [=](TDSKImage& image) {
    A(image);
    B(image);
  };
}

void RunCases(const std::vector<ProtectionCase>& Cases) {
  for (const ProtectionCase& c : Cases) {
    // Each case gets an image of its own, so no change reaches the next one. The scheme is asked
    // for directly, which keeps the layout name out of the expected text.
    auto image = Formatted(0, [&](TDSKFormatSpecification& f) { f.TracksPerSide = static_cast<uint16_t>(c.Tracks); });
    if (c.Build) c.Build(*image);
    EXPECT_EQ(DetectProtection(Side0(*image)), c.Expected) << c.What;
  }
}

// Paul Owens disks: nine sectors on track 0, nothing on track 1.
void PaulOwensTracks(TDSKImage& image) { Side0(image).Track[1]->Unformat(); }

// Speedlock +3: five 1K sectors on track 1, deleted data on track 0 slot 6.
Setup SpeedlockP3Layout(uint8_t Slot8ST2) {
  // Slot 8 is the last of the nine sectors on track 0, and its status alone tells the two years
  // apart: 0x00 is expected to give 1987 and 0x40, deleted data, 1988.
  return [=](TDSKImage& image) {
    Relayout(image, 1, 5, 1024);
    Slot(image, 0, 6).FDCStatus[2] = 0x40;
    Slot(image, 0, 8).FDCStatus[2] = Slot8ST2;
  };
}

TEST(ProtectionIdentification, BannersAtTheirOffsets) {
  // Differs from the real banner only at byte 10, a space where that has 0x80. It is a named
  // variable because Banner keeps just a view of it.
  const std::string paulOwensWithSpace = "PAUL OWENS PROTECTION SYS";
  // Besides each banner in its place, the cases test the limits: one byte early is no match,
  // Frontier and Paul Owens are not reported on 10 tracks, nor Speedlock on a single one. The 1987
  // banner counts at 304 and at 301, the 1988 one only at 304. In the last case both banners are
  // intact, in different sectors, so the result shows which test has the final word.
  RunCases({
      {"plain disk", 40, {}, ""},
      {"Alkatraz", 40, Banner(ProtAlkatrazP3, 0, 0, 320), "Alkatraz +3 copy-protection (signed)"},
      {"Alkatraz one byte early", 40, Banner(ProtAlkatrazP3, 0, 0, 319), ""},
      {"Frontier", 40, Banner(ProtFrontier, 1, 0, 16), "Frontier copy-protection (signed)"},
      {"Frontier on 10 tracks", 10, Banner(ProtFrontier, 1, 0, 16), ""},
      {"Hexagon", 40,
       [](TDSKImage& image) {
         // The new layout has to come first, since Relayout fills every sector with 0xE5 and would
         // wipe out a banner already written.
         Relayout(image, 0, 10, 512);
         Put(Slot(image, 0, 8), 40, ProtHexagon);
       },
       "Hexagon copy-protection (signed)"},
      {"Paul Owens", 40, Both(PaulOwensTracks, Banner(ProtPaulOwen, 0, 2, 7)), "Paul Owens copy-protection (signed)"},
      {"Paul Owens without 0x80", 40, Both(PaulOwensTracks, Banner(paulOwensWithSpace, 0, 2, 7)), ""},
      {"Paul Owens on 10 tracks", 10, Both(PaulOwensTracks, Banner(ProtPaulOwen, 0, 2, 7)), ""},
      {"Speedlock +3 1987 at 304", 40, Banner(ProtSpeedlock1987P3, 0, 0, 304),
       "Speedlock +3 1987 copy-protection (signed)"},
      {"Speedlock +3 1987 at 301", 40, Banner(ProtSpeedlock1987P3, 0, 0, 301),
       "Speedlock +3 1987 copy-protection (signed)"},
      {"Speedlock +3 1988 at 304", 40, Banner(ProtSpeedlock1988P3, 0, 0, 304),
       "Speedlock +3 1988 copy-protection (signed)"},
      {"Speedlock +3 1988 at 301", 40, Banner(ProtSpeedlock1988P3, 0, 0, 301), ""},
      {"Speedlock 1988", 40, Banner(ProtSpeedlock1988, 0, 0, 129), "Speedlock 1988 copy-protection (signed)"},
      {"Speedlock 1989", 40, Banner(ProtSpeedlock1989, 0, 0, 176), "Speedlock 1989 copy-protection (signed)"},
      {"Speedlock on one track", 1, Banner(ProtSpeedlock1989, 0, 0, 176), ""},
      {"Three Inch type 1", 40, Banner(ProtThreeInchType1, 0, 0, 41),
       "Three Inch Loader type 1 copy-protection (signed)"},
      {"Three Inch type 2", 40, Banner(ProtThreeInchType2, 0, 0, 41),
       "Three Inch Loader type 2 copy-protection (signed)"},
      {"Laser Load", 40, Banner(ProtLaserLoad, 0, 2, 3), "Laser Load copy-protection (signed)"},
      {"a later test wins", 40, Both(Banner(ProtAlkatrazP3, 0, 0, 320), Banner(ProtLaserLoad, 0, 2, 3)),
       "Laser Load copy-protection (signed)"},
  });
}

TEST(ProtectionIdentification, BannerTextsAreExact) {
  EXPECT_EQ(ProtAlkatrazP3.size(), 62u);
  EXPECT_EQ(ProtFrontier.size(), 56u);
  EXPECT_EQ(ProtHexagon.size(), 32u);
  EXPECT_EQ(ProtPaulOwen.size(), 25u);
  // Without the cast the comparison would fail where char is signed, because the byte would then
  // be -128 and not 128.
  EXPECT_EQ(static_cast<uint8_t>(ProtPaulOwen[10]), 0x80);
  EXPECT_EQ(ProtSpeedlock1988.size(), 63u);
  EXPECT_EQ(ProtSpeedlock1989.size(), 63u);
  EXPECT_EQ(ProtSpeedlock1987P3.size(), 71u);
  EXPECT_EQ(ProtSpeedlock1988P3.size(), 71u);
  EXPECT_EQ(ProtThreeInchType1.size(), 138u);
  EXPECT_EQ(ProtThreeInchType2.size(), 78u);
  // The two loader texts share their first 66 bytes, so a comparison that stopped there could not
  // tell type 1 from type 2; byte 67 is one where they differ.
  EXPECT_EQ(ProtThreeInchType1.substr(0, 66), ProtThreeInchType2.substr(0, 66));
  EXPECT_NE(ProtThreeInchType1[67], ProtThreeInchType2[67]);
  EXPECT_EQ(ProtLaserLoad.size(), 56u);
}

TEST(ProtectionIdentification, LayoutsWithoutBanners) {
  // No banner is written here, so the names rest on sector counts, sizes, IDs and status bytes,
  // and say "probably, unsigned". Two cases sit just outside a layout and fall back to the list of
  // features.
  RunCases({
      {"Frontier layout", 40,
       [](TDSKImage& image) {
         Relayout(image, 0, 1, 4096);
         Relayout(image, 9, 1, 512);
       },
       "Frontier copy-protection (probably, unsigned)"},
      {"Frontier layout with ST1 set", 40,
       [](TDSKImage& image) {
         Relayout(image, 0, 1, 4096);
         Relayout(image, 9, 1, 512);
         // This one status bit is the only difference from the case before. It rules out the
         // Frontier layout, and since the tracks are irregular the error is then reported as an
         // unknown protection.
         Slot(image, 0, 0).FDCStatus[1] = 0x20;
       },
       "Unknown copy protection: CRC error with data in ID 1 (slot 0) on track 0"},
      {"Hexagon layout", 40,
       [](TDSKImage& image) {
         Relayout(image, 1, 1, 6144);
         Slot(image, 1, 0).FDCStatus[1] = 0x20;
         // 0x60 is two bits of status register 2 together: 0x20 for a CRC error in the data field
         // and 0x40 for deleted data.
         Slot(image, 1, 0).FDCStatus[2] = 0x60;
       },
       "Hexagon copy-protection (probably, unsigned)"},
      {"Paul Owens layout", 40, Both(PaulOwensTracks, [](TDSKImage& image) { Relayout(image, 2, 6, 256); }),
       "Paul Owens copy-protection (probably, unsigned)"},
      {"Speedlock +3 1987 layout", 40, SpeedlockP3Layout(0x00),
       "Speedlock +3 1987 copy-protection (probably, unsigned)"},
      {"Speedlock +3 1988 layout", 40, SpeedlockP3Layout(0x40),
       "Speedlock +3 1988 copy-protection (probably, unsigned)"},
      {"Speedlock 1989 layout", 41,
       [](TDSKImage& image) {
         // 0xC1 is 193, the ID that shows up in the message of the 40-track case below.
         Relayout(image, 1, 1, 512, 0xC1);
         Slot(image, 1, 0).FDCStatus[1] = 0x20;
       },
       "Speedlock 1989 copy-protection (probably, unsigned)"},
      {"Speedlock 1989 layout on 40 tracks", 40,
       [](TDSKImage& image) {
         Relayout(image, 1, 1, 512, 0xC1);
         Slot(image, 1, 0).FDCStatus[1] = 0x20;
       },
       // the layout test needs 41 tracks; the errors remain
       "Unknown copy protection: CRC error with data in ID 193 (slot 0) on track 1"},
  });
}

// Sixteen sectors whose slot k has C = H = R = N = k, sectors 1 to 15 with CRC errors.
Setup SuperSizedTrack(int Track, int FirstID = 0) {
  return [=](TDSKImage& image) {
    // Relayout comes first because it sets regular IDs and size codes, which the loop then
    // overwrites.
    Relayout(image, Track, 16, 128);
    for (int k = 0; k < 16; ++k) {
      TDSKSector& s = Slot(image, Track, k);
      s.ID = static_cast<uint8_t>(FirstID + k);
      // Only the ID fields change. The size code of slot 3 now claims 1024 bytes, while the data
      // stored for it stays at 128.
      s.Track = s.Side = s.FDCSize = static_cast<uint8_t>(k);
      if (k > 0) s.FDCStatus[1] = s.FDCStatus[2] = 0x20;
    }
  };
}

// The track is named for what it is; Players only where the disk says so.
TEST(ProtectionIdentification, SuperSizedTrackNamesTheLastOne) {
  // The track outranks a Speedlock banner, and of two such tracks the later, 7 and not 3, is
  // named. "PROTECT BIN" is a CP/M directory name padded to eight characters plus its type; offset
  // 33 is where the second 32-byte entry holds its name, after the user byte.
  RunCases({
      {"after a Speedlock banner", 40, Both(Banner(ProtSpeedlock1989, 0, 0, 176), SuperSizedTrack(12)),
       "Super-sized 16-sector track 12 copy-protection"},
      {"two such tracks", 40, Both(SuperSizedTrack(3), SuperSizedTrack(7)),
       "Super-sized 16-sector track 7 copy-protection"},
      {"Players' file on track 0", 40, Both(Banner("PROTECT BIN", 0, 4, 33), SuperSizedTrack(7)),
       "Players super-sized track 7 copy-protection (signed)"},
  });
  // IDs from 1 are not the track, though its features still show.
  auto image = Formatted(0);
  // IDs now run from 1 to 16 while the other fields still run from 0 to 15, so the ID no longer
  // equals them. Only the start of the text is checked, as the features listed after it are not
  // the point here.
  SuperSizedTrack(3, 1)(*image);
  EXPECT_TRUE(DetectProtection(Side0(*image)).starts_with("Unknown copy protection: "))
      << DetectProtection(Side0(*image));
}

TEST(ProtectionIdentification, UnknownNeedsBothIrregularTracksAndControllerErrors) {
  // Each condition is tried alone and then both together. In the combined case the odd track is 3
  // and the error is on 20, so the two need not fall on the same track.
  RunCases({
      {"irregular, no errors", 40, [](TDSKImage& image) { Relayout(image, 3, 4, 512); }, ""},
      {"irregular with an error", 40,
       [](TDSKImage& image) {
         Relayout(image, 3, 4, 512);
         Slot(image, 20, 0).FDCStatus[2] = 0x20;
       },
       "Unknown copy protection: CRC error with data in ID 1 (slot 0) on track 20"},
      {"uniform with an error", 40, [](TDSKImage& image) { Slot(image, 20, 0).FDCStatus[1] = 0x20; }, ""},
  });
}

TEST(ProtectionIdentification, ASideWithoutAFirstSectorHasNoScheme) {
  TDSKImage image;
  // First a side without tracks, then one with two tracks that hold no sectors; both must give an
  // empty name without a sector being read.
  image.Disk().SetSides(1);
  EXPECT_EQ(DetectProtection(*image.Disk().Side[0]), "");
  image.Disk().Side[0]->SetTracks(2);
  EXPECT_EQ(DetectProtection(*image.Disk().Side[0]), "");
}

// --- Images from other tools ---

struct RealCase {
  const char* File;
  const char* Name;
};

// Each name follows from the bytes: track 0's IDs, sizes and first-sector sum, the
// formatted track count, and whether tracks differ and carry controller errors.
TEST(FormatIdentificationReal, ImagesFromOtherToolsAreNamedFromTheirBytes) {
  const RealCase cases[] = {
      // IDs 1-9, first sector all 0xE5 (sum 0); tracks 40 and 41 hold no sectors
      {"ha1tch__plus3__hello.dsk", "Amstrad PCW/Spectrum +3 CF2"},
      {"jeromelesaux__dsk__empty.dsk", "Amstrad CPC system (undersized)"},  // IDs 0x41.., 39 tracks
      {"jeromelesaux__dsk__ironman.dsk", "Amstrad CPC data (oversized)"},   // IDs 0xC1.., 42 tracks
      // 9, 10 and 14 sectors per track, 14 sectors with status bytes set
      // track 39 starts with a sector naming cylinder 128 with a CRC error; the JaceLock
      // banner on track 0
      {"muckypaws__AmstradCPC__8kSectAndSpeedlock.dsk", "JaceLock copy-protection (signed)"},
      // 9 and 10 sectors, no errors: the tenth sector of track 39 repeats ID 73
      {"muckypaws__AmstradCPC__ChoiceCheatsVolume1Encrypted.dsk",
       "Unknown copy protection: ID 73 found twice on track 39"},
      // tracks 40 and 41 hold one sector each, naming cylinder 39, with CRC errors; the
      // "JacesofT" banner lies in a file further in
      {"muckypaws__AmstradCPC__ChoiceCheatsVolume2WorkingDisk.dsk", "JaceLock copy-protection (probably, unsigned)"},
      // track 39: one 8K sector naming cylinder 13, with CRC errors
      {"muckypaws__AmstradCPC__ChoiceCheatsVolume3DiskMasterAdjusted.dsk",
       "JaceLock copy-protection (probably, unsigned)"},
      // track 21 starts with a sector of cylinder 112; track 39's IDs name cylinder 41
      {"muckypaws__AmstradCPC__MoneyMattersArtWork.dsk",
       "Unknown copy protection: sectors naming another cylinder on 2 tracks (21, 39)"},
      // track 27's tenth sector names cylinder 26 and has an ID CRC error
      {"muckypaws__AmstradCPC__PinballCode.dsk",
       "Unknown copy protection: ID 196 (slot 9) names cylinder 26 on track 27; CRC error with data in ID 196 (slot "
       "9) on track 27"},
      // "Speedlock" appears only inside its programs' text, never at a loader's banner offset
      {"muckypaws__AmstradCPC__SpeedlockCopiers.dsk", "Unknown"},
      // a +3 specification block (00 00 28 09 02 ...) with a boot sum of 81
      {"programandala-net__solo-forth__disk_0_boot.180.dsk", "Amstrad PCW/Spectrum +3 CF2"},
      {"programandala-net__solo-forth__disk_0_boot.720.dsk", "Amstrad PCW/Spectrum +3 CF2DD"},
      {"programandala-net__solo-forth__disk_2_games.dsk", "Amstrad PCW/Spectrum +3 CF2DD"},
  };
  for (const RealCase& c : cases) {
    test::RecordBoxes boxes;
    TLoadResult imageResult = LoadImageFile(test::RealFixture(c.File));
    // A fatal check, because the line after it dereferences the image. The reference stays valid
    // only as long as imageResult, to the end of this pass.
    ASSERT_TRUE(imageResult.Image) << c.File;
    TDSKImage& image = *imageResult.Image;
    EXPECT_EQ(image.Disk().DetectFormat(), c.Name) << c.File;
  }
}

TEST(FormatIdentificationPeer, LibdskFormatsAreNamed) {
  REQUIRE_PEER("dskform");
  // The left names are dskform's own format names. The images are written by another program, so
  // these cases do not depend on this project's formatting code.
  const std::pair<const char*, const char*> cases[] = {
      {"pcw180", "Amstrad PCW/Spectrum +3 CF2"},
      {"cpcsys", "Amstrad CPC system"},
      {"cpcdata", "Amstrad CPC data"},
      {"pcw720", "Amstrad PCW/Spectrum +3 CF2DD"},
  };
  test::TempDir dir;
  for (const auto& [format, name] : cases) {
    const std::string path = dir.File(std::string(format) + ".dsk");
    const test::CommandResult made =
        test::Run("dskform -type dsk -format " + std::string(format) + " " + test::Quote(path));
    // Stops here with the tool's output if it failed, before a missing file could look like a
    // loading error.
    ASSERT_EQ(made.Exit, 0) << made.Output;
    TLoadResult imageResult = LoadImageFile(path);
    ASSERT_TRUE(imageResult.Image) << format;
    TDSKImage& image = *imageResult.Image;
    EXPECT_EQ(image.Disk().DetectFormat(), name) << format;
  }
}

}  // namespace
