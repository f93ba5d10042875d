/*
 * Checks the round trip between a sector and the edit record that describes it. SectorEditOf reads
 * a sector into a TSectorEdit, a test alters some of its fields, and ApplySectorEdit writes them
 * back and returns whether the sector really changed. The second test is driven by a table, and
 * each case gets a fresh image, so nothing carries over from one case to the next.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DskBuilder.h"
#include "SectorEdit.h"

using namespace quilvane;

namespace {

// Sector 0 of a one-track image: 512 bytes of a pattern, the track's filler 0xE5.
struct Fixture {
  // Must stay declared before Sector: members are initialised in declaration order, and the
  // reference points into this image.
  std::unique_ptr<TDSKImage> Image = test::MakeImage(1, 1, 2, 512);
  TDSKSector& Sector = *Image->Disk().Side[0]->Track[0]->Sector[0];
};

TEST(SectorEdit, TheUnchangedEditIsWhatTheSectorHolds) {
  Fixture f;
  f.Sector.FDCStatus[1] = 0x20;
  const TSectorEdit shown = SectorEditOf(f.Sector);
  EXPECT_EQ(shown.ID, 1);
  EXPECT_EQ(shown.Size, 512);
  EXPECT_EQ(shown.FDCSize, 2);
  EXPECT_EQ(shown.FDCStatus1, 0x20);
  EXPECT_EQ(shown.Status, ssFormattedInUse);
  EXPECT_EQ(shown.Fill, 0xE5) << "mixed data shows the track's filler";
  // With every byte equal, that byte is what both Fill and Pad report.
  f.Sector.FillSector(0x11);
  EXPECT_EQ(SectorEditOf(f.Sector).Fill, 0x11);
  EXPECT_EQ(SectorEditOf(f.Sector).Pad, 0x11);
}

TEST(SectorEdit, AppliesTheRulesAndReportsOnlyRealChanges) {
  struct Case {
    const char* What;
    std::function<void(TDSKSector&)> Before;  // prepares the sector
    std::function<void(TSectorEdit&)> Edit;   // from the unchanged edit
    bool Changes;
    std::function<void(const TDSKSector&, const std::vector<uint8_t>& Old)> Check;
  };
  // ASSERT_EQ returns from this lambda only, so after a mismatch the case's remaining checks still
  // run.
  const auto same = [](const TDSKSector& s, const std::vector<uint8_t>& old) {
    for (size_t i = 0; i < old.size(); ++i) ASSERT_EQ(s.Data[i], old[i]) << i;
  };
  const Case cases[] = {
      {"nothing", {}, [](TSectorEdit&) {}, false, same},
      {"the ID",
       {},
       [](TSectorEdit& e) { e.ID = 9; },
       true,
       [&](const TDSKSector& s, const std::vector<uint8_t>& old) {
         EXPECT_EQ(s.ID, 9);
         same(s, old);
       }},
      {"the controller size",
       {},
       [](TSectorEdit& e) { e.FDCSize = 6; },
       true,
       [&](const TDSKSector& s, const std::vector<uint8_t>& old) {
         EXPECT_EQ(s.FDCSize, 6);
         EXPECT_EQ(s.DataSize(), 512) << "the code alone leaves the data";
         same(s, old);
       }},
      {"the controller flags",
       {},
       [](TSectorEdit& e) { e.FDCStatus2 = 0x40; },
       true,
       [](const TDSKSector& s, const std::vector<uint8_t>&) { EXPECT_EQ(s.FDCStatus[2], 0x40); }},
      {"grown and padded", [](TDSKSector& s) { s.SetDataSize(256); },
       [](TSectorEdit& e) {
         // Bytes 0 to 255 exist already and must survive; 256 to 511 are new and must take Pad.
         e.Size = 512;
         e.Pad = 0xAA;
       },
       true,
       [](const TDSKSector& s, const std::vector<uint8_t>& old) {
         EXPECT_EQ(s.DataSize(), 512);
         for (size_t i = 0; i < 256; ++i) ASSERT_EQ(s.Data[i], old[i]) << i;
         for (size_t i = 256; i < 512; ++i) ASSERT_EQ(s.Data[i], 0xAA) << i;
       }},
      {"shrunk",
       {},
       [](TSectorEdit& e) { e.Size = 128; },
       true,
       [](const TDSKSector& s, const std::vector<uint8_t>& old) {
         EXPECT_EQ(s.DataSize(), 128);
         for (size_t i = 0; i < 128; ++i) ASSERT_EQ(s.Data[i], old[i]) << i;
       }},
      {"filled with another byte",
       {},
       [](TSectorEdit& e) {
         e.Status = ssFormattedFilled;
         e.Fill = 0x11;
       },
       true,
       [](const TDSKSector& s, const std::vector<uint8_t>&) { EXPECT_EQ(s.GetFillByte(), 0x11); }},
      {"formatted blank with the filler it holds", [](TDSKSector& s) { s.FillSector(0xE5); },
       [](TSectorEdit& e) {
         // A format is requested, yet the sector already holds 0xE5 throughout, so the result is
         // false: the outcome counts, not the request.
         e.Status = ssFormattedBlank;
         e.Fill = 0xE5;
       },
       false, [](const TDSKSector& s, const std::vector<uint8_t>&) { EXPECT_EQ(s.GetFillByte(), 0xE5); }},
      {"a sector without data formatted", [](TDSKSector& s) { s.SetDataSize(0); },
       [](TSectorEdit& e) {
         // Growing from 0 leaves no old bytes to keep, so Fill has to reach all 512.
         e.Status = ssFormattedBlank;
         e.Size = 512;
         e.Fill = 0xE5;
       },
       true,
       [](const TDSKSector& s, const std::vector<uint8_t>&) {
         EXPECT_EQ(s.DataSize(), 512);
         EXPECT_EQ(s.GetFillByte(), 0xE5) << "the filler covers the whole new size";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Fixture f;
    if (c.Before) c.Before(f.Sector);
    // Taken after Before has run, so Check compares with the prepared sector and not with the
    // image as built.
    std::vector<uint8_t> old(512);
    for (size_t i = 0; i < old.size(); ++i) old[i] = f.Sector.Data[i];
    // Starting from the sector's own values means that only the fields a case sets can cause a
    // change.
    TSectorEdit edit = SectorEditOf(f.Sector);
    c.Edit(edit);
    EXPECT_EQ(ApplySectorEdit(f.Sector, edit), c.Changes);
    c.Check(f.Sector, old);
    EXPECT_EQ(ApplySectorEdit(f.Sector, edit), false) << "applying it again changes nothing";
  }
}

}  // namespace
