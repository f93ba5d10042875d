// A re-save in the file's own variant writes back every byte another tool wrote but the
// creator field; edits and conversions write clean bytes only where they must.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

#include "DSKFormat.h"
#include "DetailRows.h"
#include "DskBuilder.h"
#include "DskFormatSpecification.h"
#include "DskLint.h"
#include "ModelCompare.h"
#include "SectorEdit.h"

using namespace quilvane;

namespace {

// EXPECT records a failed load with the loader's reason but does not stop the test, so the caller
// still gets whatever image pointer the result holds.
std::unique_ptr<TDSKImage> Load(const std::vector<uint8_t>& Bytes) {
  TLoadResult result = LoadImageBytes(Bytes);
  EXPECT_EQ(result.Status, lsLoaded) << result.Reason;
  return std::move(result.Image);
}

// The bytes but the creator field.
std::vector<uint8_t> WithoutCreator(std::vector<uint8_t> Bytes) {
  // The field is the 14 bytes from 0x22 to 0x2F. A file too short to hold all of it comes back
  // unchanged.
  if (Bytes.size() >= 0x30) std::fill(Bytes.begin() + 0x22, Bytes.begin() + 0x30, 0);
  return Bytes;
}

// The length of the common prefix, used in failure messages. If one file is the beginning of the
// other, this is the shorter one's size.
size_t FirstDifference(const std::vector<uint8_t>& A, const std::vector<uint8_t>& B) {
  return static_cast<size_t>(std::mismatch(A.begin(), A.end(), B.begin(), B.end()).first - A.begin());
}

// A reader of its own, so that the writer is not checked by the code it shares with the
// loader: each sector's ID and stored bytes, by block position.
using TSectorKey = std::tuple<int, int, int>;  // block, slot, ID
// Walks the blocks in file order. The slot is part of the key because a track can hold the same ID
// twice; without it the second sector would replace the first.
std::map<TSectorKey, std::vector<uint8_t>> ParseSectors(const std::vector<uint8_t>& File) {
  std::map<TSectorKey, std::vector<uint8_t>> sectors;
  const bool extended = File[0] == 'E';
  // Tracks times sides. The top bit of the sides byte is a flag and must not count towards the
  // number.
  const int blocks = File[0x30] * (File[0x31] & 0x7F);
  size_t at = 256;
  for (int b = 0; b < blocks; ++b) {
    // An extended file has a table with one page count for each block, so 0x13 means 4864 bytes. A
    // standard file has a single little-endian size that holds for all blocks.
    const size_t size = extended ? File[0x34 + b] * 256u : File[0x32] | (File[0x33] << 8);
    // A zero entry means that no block is stored, so the file position stays put. The number b is
    // still used up, which keeps it equal to the slot number.
    if (!size) continue;
    const int count = File[at + 0x15];
    // Data starts after the track header and its 8-byte entries, rounded up to a whole page. Nine
    // entries end at 96, so data starts at 256; thirty end at 264, so it starts at 512.
    size_t data = at + std::max<size_t>(256, (0x18 + 8 * count + 255) / 256 * 256);
    for (int k = 0; k < count; ++k) {
      const uint8_t* entry = &File[at + 0x18 + 8 * k];
      // An extended entry stores its length in bytes 6 and 7. A standard one implies it by the
      // size code: code 2 gives 128 << 2 = 512, and codes above 8 count as 8, which is 32768.
      const size_t length = extended ? entry[6] | (entry[7] << 8) : 128u << std::min<int>(entry[3], 8);
      // Clips the sector to what the file holds. One that runs past the end gets fewer bytes and
      // one that starts past it gets none, so the iterators below stay inside the file.
      const size_t held = std::min(length, File.size() - std::min(data, File.size()));
      auto& bytes = sectors[{b, k, entry[2]}];
      bytes.assign(File.begin() + static_cast<std::ptrdiff_t>(std::min(data, File.size())),
                   File.begin() + static_cast<std::ptrdiff_t>(std::min(data, File.size()) + held));
      data += length;
    }
    at += size;
  }
  return sectors;
}

// Directory iteration has no fixed order, so the list is sorted to make runs repeatable.
std::vector<std::filesystem::path> RealImages() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(QUILVANE_REAL_FIXTURES_DIR))
    if (entry.path().extension() == ".dsk") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(Preserve, EveryRealImageResavesByteForByteButTheCreator) {
  const auto files = RealImages();
  // A lower bound on the count, so that an empty or wrong fixture directory fails instead of
  // passing with nothing compared.
  ASSERT_GE(files.size(), 14u);
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    const std::vector<uint8_t> original = test::ReadFile(path.string());
    TLoadResult loaded = LoadImageFile(path.string());
    ASSERT_EQ(loaded.Status, lsLoaded) << loaded.Reason;
    const std::vector<uint8_t> saved = test::SaveBytes(*loaded.Image, loaded.Image->FileFormat);
    const auto a = WithoutCreator(original), b = WithoutCreator(saved);
    EXPECT_EQ(a.size(), b.size());
    EXPECT_TRUE(a == b) << "first difference at " << FirstDifference(a, b);
  }
}

// Both files are read with ParseSectors, so a mistake that the loader and the writer share cannot
// hide a lost byte.
TEST(Preserve, AConversionKeepsEverySectorsBytesAndWritesCleanBytes) {
  for (const auto& path : RealImages()) {
    SCOPED_TRACE(path.filename().string());
    const std::vector<uint8_t> original = test::ReadFile(path.string());
    TLoadResult loaded = LoadImageFile(path.string());
    ASSERT_EQ(loaded.Status, lsLoaded);
    TDSKImage& image = *loaded.Image;
    const TDSKImageFormat other = image.FileFormat == diExtendedDSK ? diStandardDSK : diExtendedDSK;
    if (!image.CheckSaveLimits(other).empty()) continue;  // a standard file cannot hold it
    const std::vector<uint8_t> converted = test::SaveBytes(image, other);
    const auto before = ParseSectors(original), after = ParseSectors(converted);
    // A standard file has a block for every slot; compare what the original holds.
    for (const auto& [key, bytes] : before) {
      // Keys still match across the variants because the block number counts slots, including
      // those for which the extended file stores no block.
      const auto found = after.find(key);
      ASSERT_NE(found, after.end()) << "block " << std::get<0>(key) << " sector " << std::get<1>(key);
      EXPECT_TRUE(found->second == bytes) << "block " << std::get<0>(key) << " sector " << std::get<1>(key);
    }
    const std::string_view signature = other == diExtendedDSK ? DiskInfoExtended : DiskInfoStandard;
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), converted.begin()));
    // Clean: the track header's unused bytes are zero, and nothing follows the last block.
    EXPECT_EQ(converted[256 + 0x0D], 0);
    EXPECT_EQ(converted[256 + 0x0C], 0);
  }
}

// Built files with bytes the model does not hold, each of which a re-save must keep.
struct TKeptCase {
  const char* Name;
  bool Extended;
  // The size of each of the two blocks: 0x1300 is an exact fit for nine sectors, and 0x1400 leaves
  // one page of padding to tamper with.
  size_t BlockSize;
  std::function<void(std::vector<uint8_t>&)> Tamper;  // applied to a two-track file
};

// BlockSize must be a multiple of 256 and at most 0xFF00, since the extended table stores it as a
// page count in one byte. The default is 4864 = 256 header bytes + 9 * 512. A standard file has
// the size in its header and no table.
std::vector<uint8_t> TwoTracks(bool Extended, size_t BlockSize = 0x1300) {
  const auto entry = static_cast<uint8_t>(BlockSize / 256);
  auto file = test::DiskHeader(Extended, 2, 1, Extended ? 0 : static_cast<uint16_t>(BlockSize),
                               Extended ? std::vector<uint8_t>{entry, entry} : std::vector<uint8_t>{});
  test::Append(file, test::TrackBlock(test::NineSectorTrack(0, 0), Extended, BlockSize));
  test::Append(file, test::TrackBlock(test::NineSectorTrack(1, 0), Extended, BlockSize));
  return file;
}

TEST(Preserve, BuiltFilesKeepTheBytesTheModelDoesNotHold) {
  const std::vector<TKeptCase> cases = {
      {"signature text", true, 0x1300,
       [](auto& f) { std::copy_n("EXTENDED CPC DSK File\r\nDISK INFO !", 34, f.begin()); }},
      {"disk header's unused bytes", true, 0x1300,
       [](auto& f) {
         f[0x32] = 0x12;
         f[0x80] = 0xAA;
         f[0xFF] = 0x55;
       }},
      {"standard disk header's unused bytes", false, 0x1300,
       [](auto& f) {
         f[0x34] = 1;
         f[0xFF] = 2;
       }},
      {"sides flag bit", true, 0x1300, [](auto& f) { f[0x31] |= 0x80; }},
      {"track signature and unused bytes", true, 0x1300,
       [](auto& f) {
         f[256 + 10] = 0;
         f[256 + 11] = 0;
         f[256 + 0x0D] = 1;  // padding: the rate has its own byte
         f[256 + 0x0F] = 9;
         f[256 + 0x12] = 1;
       }},
      {"bytes after the sector list", true, 0x1300,
       [](auto& f) {
         f[256 + 0x18 + 72] = 0x77;
         f[256 + 0xFF] = 0x88;
       }},
      {"standard sector-info bytes 6 and 7", false, 0x1300,
       [](auto& f) {
         f[256 + 0x18 + 6] = 0x34;
         f[256 + 0x18 + 7] = 0x12;
       }},
      {"extended block padding", true, 0x1400, [](auto& f) { f[256 + 0x100 + 9 * 512 + 3] = 0x99; }},
      {"standard block padding", false, 0x1400, [](auto& f) { f[256 + 0x100 + 9 * 512 + 3] = 0x99; }},
      {"size code 9 on the track", true, 0x1300, [](auto& f) { f[256 + 0x14] = 9; }},
      {"trailing bytes", true, 0x1300,
       [](auto& f) {
         for (char c : std::string("File downloaded from somewhere")) f.push_back(static_cast<uint8_t>(c));
       }},
      {"trailing bytes after a standard file", false, 0x1300,
       [](auto& f) {
         f.push_back(0);
         f.push_back(0x1A);
       }},
      {"a header-only block without sectors", true, 0x1300,
       [](auto& f) {
         f[0x34 + 1] = 2;  // the second block: a header and a padding page
         f.resize(256 + 0x1300 + 512, 0);
         f[256 + 0x1300 + 0x15] = 0;
         f[256 + 0x1300 + 0x150] = 0x42;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto file = TwoTracks(c.Extended, c.BlockSize);
    c.Tamper(file);
    auto image = Load(file);
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->Corrupt());
    EXPECT_TRUE(roundtrip::LoaderMessages(*image).empty());
    const auto saved = test::SaveBytes(*image, image->FileFormat);
    EXPECT_EQ(WithoutCreator(saved), WithoutCreator(file))
        << "first difference at " << FirstDifference(WithoutCreator(saved), WithoutCreator(file));
    EXPECT_TRUE(std::equal(CreatorSig.begin(), CreatorSig.end(), saved.begin() + 0x22));
  }
}

TEST(Preserve, AnEditChangesOnlyWhatItTouches) {
  auto file = TwoTracks(true);
  file[256 + 0x0D] = 1;                              // kept in the first track's header
  file[256 + 0x1300 + 0x0D] = 2;                     // and in the second one's
  file[256 + 0x12] = file[256 + 0x1300 + 0x12] = 1;  // (padding there: the rates have their own bytes)
  file[256 + 0x1300 + 0x18 + 80] = 3;                // after the second track's sector list
  auto image = Load(file);
  // A sector's bytes edited: the track's layout holds, so its kept bytes stay too.
  image->Disk().Side[0]->Track[0]->Sector[0]->Data[5] = 0xAB;
  auto saved = test::SaveBytes(*image, diExtendedDSK);
  auto expected = file;
  expected[256 + 0x100 + 5] = 0xAB;
  EXPECT_EQ(WithoutCreator(saved), WithoutCreator(expected));
  // The second track reformatted with other sectors: written cleanly; the first keeps its bytes.
  TDSKTrack& second = *image->Disk().Side[0]->Track[1];
  second.SetSectors(8);
  saved = test::SaveBytes(*image, diExtendedDSK);
  EXPECT_EQ(saved[256 + 0x0D], 1);
  const size_t at = 256 + 0x1300;
  EXPECT_EQ(saved[at + 0x0D], 0);
  EXPECT_EQ(saved[at + 0x18 + 80], 0);
  EXPECT_TRUE(std::equal(saved.begin() + 256, saved.begin() + at, file.begin() + 256) == false);  // the edited byte
  EXPECT_TRUE(std::equal(saved.begin() + 256 + 0x100 + 6, saved.begin() + at, file.begin() + 256 + 0x100 + 6));
}

// Kept bytes go with the variant they were read from. Saving as the other variant must leave out
// the unused bytes, the bytes past the sector list and the trailing byte.
TEST(Preserve, AConversionAndANewImageWriteCleanDefaults) {
  auto file = TwoTracks(true);
  file[0x80] = 0xAA;
  file[256 + 0x0D] = 1;
  file[256 + 0x18 + 6 + 8 * 9] = 0x55;  // past the list
  file.push_back(0x1A);
  auto image = Load(file);
  const auto standard = test::SaveBytes(*image, diStandardDSK);
  // The disk header and two blocks, nothing more: the 0x1A appended to the source file is gone.
  ASSERT_EQ(standard.size(), 256u + 2 * 0x1300);
  EXPECT_EQ(standard[0x80], 0);
  EXPECT_EQ(standard[256 + 0x0D], 0);
  EXPECT_EQ(standard[256 + 0x18 + 6 + 8 * 9], 0);
  // An image built in memory was not read from a file and so has no bytes to carry over; its save
  // must be exactly header plus blocks.
  auto fresh = test::MakeImage(1, 2, 9, 512);
  const auto clean = test::SaveBytes(*fresh, diExtendedDSK);
  EXPECT_EQ(clean.size(), 256u + 2 * 0x1300);
}

// An Offset-Info block after two nine-sector tracks, then a text stamp.
std::vector<uint8_t> WithOffsetInfo(size_t Values) {
  // Appends a 13-byte signature, two zero bytes, then Values 16-bit words, low byte first. A track
  // takes ten words, its length and nine offsets, so 20 words cover both tracks and fewer leave
  // the block short.
  auto file = TwoTracks(true);
  const std::string signature = "Offset-Info\r\n";
  file.insert(file.end(), signature.begin(), signature.end());
  file.push_back(0);
  file.push_back(0);
  for (size_t v = 0; v < Values; ++v) {
    // Words 0 and 10 are the track length 6250. The words between rise by 600: word 1 is 700 and
    // word 9 is 5500.
    const uint16_t value = v % 10 == 0 ? 6250 : static_cast<uint16_t>(100 + 600 * (v % 10));
    file.push_back(static_cast<uint8_t>(value));
    file.push_back(static_cast<uint8_t>(value >> 8));
  }
  for (char c : std::string("stamp")) file.push_back(static_cast<uint8_t>(c));
  return file;
}

// Where WithOffsetInfo's block starts, and its value V (0: track 0's length, 1-9 its
// sectors' offsets, 10: track 1's length, 11-19 its sectors').
constexpr size_t OffsetInfoAt = 256 + 2 * 0x1300;
void SetOffsetValue(std::vector<uint8_t>& File, size_t V, uint16_t Value) {
  File[OffsetInfoAt + 15 + 2 * V] = static_cast<uint8_t>(Value);
  File[OffsetInfoAt + 15 + 2 * V + 1] = static_cast<uint8_t>(Value >> 8);
}

TEST(Preserve, OffsetInfoIsReadAndKept) {
  auto file = WithOffsetInfo(20);
  auto image = Load(file);
  // 15 bytes of signature and zeros, then two tracks of ten 2-byte values.
  EXPECT_EQ(image->OffsetInfoSize(), 15u + 40u);  // one value per slot and sector
  const TDSKTrack& first = *image->Disk().Side[0]->Track[0];
  ASSERT_TRUE(first.HasSectorOffsets());
  EXPECT_EQ(first.Kept.TrackLength, 6250);
  ASSERT_EQ(first.Kept.Offsets.size(), 9u);
  EXPECT_EQ(first.Kept.Offsets[0], 700);
  EXPECT_EQ(first.Kept.Offsets[8], 5500);
  EXPECT_EQ(WithoutCreator(test::SaveBytes(*image, diExtendedDSK)), WithoutCreator(file));
  EXPECT_EQ(image->Messages, std::vector<std::string>{"5 bytes follow the last track."});

  // A block too short for the second track: the first keeps its offsets, the bytes are kept.
  file = WithOffsetInfo(12);
  // Removes the 5-byte stamp and leaves 12 words. The first track takes ten, and the two that
  // remain are too few for the second.
  file.erase(file.end() - 5, file.end());
  image = Load(file);
  EXPECT_TRUE(image->Disk().Side[0]->Track[0]->HasSectorOffsets());
  EXPECT_FALSE(image->Disk().Side[0]->Track[1]->HasSectorOffsets());
  EXPECT_EQ(WithoutCreator(test::SaveBytes(*image, diExtendedDSK)), WithoutCreator(file));

  // A header without sides names a track but has no slots: its (empty) block is kept too.
  file = test::DiskHeader(true, 1, 0, 0, {0x0A});
  const std::string signature = "Offset-Info\r\n";
  file.insert(file.end(), signature.begin(), signature.end());
  file.resize(file.size() + 12, 0);
  image = Load(file);
  ASSERT_TRUE(image);
  EXPECT_EQ(WithoutCreator(test::SaveBytes(*image, diExtendedDSK)), WithoutCreator(file));
}

// The values of the Offset-Info block in a saved file that ends in a 5-byte stamp; empty
// when it has no block.
std::vector<uint16_t> OffsetValues(const std::vector<uint8_t>& File) {
  const std::string signature = "Offset-Info\r\n";
  const auto at = std::search(File.begin(), File.end(), signature.begin(), signature.end());
  std::vector<uint16_t> values;
  if (at == File.end()) return values;
  // Skips the signature and the two bytes after it, 15 in all, and stops before the stamp, whose
  // letters would otherwise be read as values.
  for (auto v = at + 15; v + 2 <= File.end() - 5; v += 2) values.push_back(static_cast<uint16_t>(v[0] | (v[1] << 8)));
  return values;
}

TEST(Preserve, AnEditRewritesTheOffsetInfoEntriesOfItsTrackOrDropsTheBlock) {
  // WithOffsetInfo's entries: 6250, then 700, 1300 ... 5500 for each of the two tracks.
  std::vector<uint16_t> track;
  for (uint16_t k = 0; k < 9; ++k) track.push_back(static_cast<uint16_t>(700 + 600 * k));
  auto entry = [](uint16_t Length, std::vector<uint16_t> Offsets) {
    Offsets.insert(Offsets.begin(), Length);
    return Offsets;
  };
  auto join = [](std::vector<uint16_t> A, const std::vector<uint16_t>& B) {
    A.insert(A.end(), B.begin(), B.end());
    return A;
  };
  auto without = [](std::vector<uint16_t> Offsets, size_t K) {
    Offsets.erase(Offsets.begin() + static_cast<std::ptrdiff_t>(K));
    return Offsets;
  };
  const std::string staleTrack1 =
      "The Offset-Info block was not saved: side 0 track 1 no longer has the sectors it was read with.";
  struct Case {
    const char* Name;
    std::function<void(TDSKImage&)> Edit;
    bool Compress;
    std::vector<uint16_t> Values;  // empty: the block is dropped
    std::string Message;
  };
  const std::vector<Case> cases = {
      {"no edit", [](TDSKImage&) {}, false, join(entry(6250, track), entry(6250, track)), ""},
      {"sector bytes edited", [](TDSKImage& I) { I.Disk().Side[0]->Track[1]->Sector[2]->Data[7] = 0x99; }, false,
       join(entry(6250, track), entry(6250, track)), ""},
      {"last sector deleted", [](TDSKImage& I) { I.Disk().Side[0]->Track[1]->SetSectors(8); }, false,
       join(entry(6250, track), entry(6250, without(track, 8))), ""},
      {"middle sector deleted",
       [](TDSKImage& I) {
         auto& sectors = I.Disk().Side[0]->Track[0]->Sector;
         sectors.erase(sectors.begin() + 3);
       },
       false, join(entry(6250, without(track, 3)), entry(6250, track)), ""},
      {"track unformatted", [](TDSKImage& I) { I.Disk().Side[0]->Track[1]->Unformat(); }, false,
       join(entry(6250, track), entry(6250, {})), ""},
      {"sectors without data, compressed",
       [](TDSKImage& I) {
         for (auto& sector : I.Disk().Side[0]->Track[1]->Sector) sector->SetDataSize(0);
       },
       true, join(entry(6250, track), entry(6250, {})), ""},
      {"sectors without data keep their IDs",
       [](TDSKImage& I) {
         for (auto& sector : I.Disk().Side[0]->Track[1]->Sector) sector->SetDataSize(0);
       },
       false, join(entry(6250, track), entry(6250, track)), ""},
      {"sector added", [](TDSKImage& I) { I.Disk().Side[0]->Track[1]->SetSectors(10); }, false, {}, staleTrack1},
      // An ID edit leaves the sector where it was on the track: its offset holds.
      {"sector ID changed", [](TDSKImage& I) { I.Disk().Side[0]->Track[1]->Sector[4]->ID = 0x99; }, false,
       join(entry(6250, track), entry(6250, track)), ""},
      {"size code changed", [](TDSKImage& I) { I.Disk().Side[0]->Track[1]->Sector[0]->FDCSize = 3; }, false,
       join(entry(6250, track), entry(6250, track)), ""},
      {"every ID field of a track changed",
       [](TDSKImage& I) {
         for (auto& sector : I.Disk().Side[0]->Track[1]->Sector) {
           sector->Track = 9;
           sector->Side = 1;
           sector->ID = static_cast<uint8_t>(sector->ID + 0x40);
         }
       },
       false, join(entry(6250, track), entry(6250, track)), ""},
      {"ID changed and a sector deleted",
       [](TDSKImage& I) {
         auto& sectors = I.Disk().Side[0]->Track[0]->Sector;
         sectors[5]->ID = 0x42;
         sectors.erase(sectors.begin() + 1);
       },
       false, join(entry(6250, without(track, 1)), entry(6250, track)), ""},
      {"sectors reordered",
       [](TDSKImage& I) {
         auto& sectors = I.Disk().Side[0]->Track[1]->Sector;
         std::swap(sectors[1], sectors[2]);
       },
       false,
       {},
       staleTrack1},
      {"track formatted anew",
       [](TDSKImage& I) { I.Disk().Side[0]->Track[1]->Format(TDSKFormatSpecification(0)); },
       false,
       {},
       staleTrack1},
      {"a track fewer",
       [](TDSKImage& I) { I.Disk().Side[0]->SetTracks(1); },
       false,
       {},
       "The Offset-Info block was not saved: the image no longer has the tracks it was read with."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto file = WithOffsetInfo(20);
    auto image = Load(file);
    c.Edit(*image);
    const auto saved = test::SaveBytes(*image, diExtendedDSK, c.Compress);
    EXPECT_EQ(OffsetValues(saved), c.Values);
    EXPECT_EQ(std::string(saved.end() - 5, saved.end()), "stamp");  // what follows the block stays
    const std::vector<std::string> expected =
        c.Message.empty() ? std::vector<std::string>{"5 bytes follow the last track."}
                          : std::vector<std::string>{"5 bytes follow the last track.", c.Message};
    EXPECT_EQ(image->Messages, expected);
    // The model agrees: a track whose offsets no longer hold says so; the others keep theirs.
    EXPECT_TRUE(image->Disk().Side[0]->Track[0]->HasSectorOffsets());
    if (image->Disk().Side[0]->GetTracks() > 1) {
      EXPECT_EQ(image->Disk().Side[0]->Track[1]->HasSectorOffsets(), c.Message != staleTrack1);
    }
    // What is written reads back whole, each offset with its sector.
    auto again = Load(saved);
    EXPECT_FALSE(again->Corrupt());
    if (c.Values.empty()) {
      EXPECT_EQ(again->OffsetInfoSize(), 0u);
      continue;
    }
    size_t v = 0;
    for (const auto& t : again->Disk().Side[0]->Track) {
      ASSERT_TRUE(t->Kept.HasOffsets);
      EXPECT_EQ(t->Kept.TrackLength, c.Values[v++]);
      for (size_t k = 0; k < t->Sector.size(); ++k) EXPECT_EQ(t->SectorOffset(k), c.Values[v++]);
    }
    EXPECT_EQ(v, c.Values.size());
  }
}

TEST(Preserve, AnEditedRealImageGetsItsOffsetInfoRewritten) {
  TLoadResult loaded =
      LoadImageFile((std::filesystem::path(QUILVANE_REAL_FIXTURES_DIR) / "cpcsdk__rust.cpclib__pirate.dsk").string());
  ASSERT_EQ(loaded.Status, lsLoaded);
  TDSKImage& image = *loaded.Image;
  // 15 bytes before the values and 420 values of two bytes.
  ASSERT_EQ(image.OffsetInfoSize(), 855u);
  TDSKTrack& edited = *image.Disk().Side[0]->Track[5];
  std::vector<int32_t> before;
  for (size_t k = 0; k < edited.Sector.size(); ++k) before.push_back(edited.SectorOffset(k));
  // Deleting the first sector moves all the others down one slot, so offsets that stayed tied to
  // slot numbers would now sit with the wrong sectors.
  edited.Sector.erase(edited.Sector.begin());
  const auto saved = test::SaveBytes(image, diExtendedDSK);
  auto again = Load(saved);
  // One sector fewer is one 2-byte value fewer: 855 - 2 = 853. The next check shows that nothing
  // but the block follows the last track.
  EXPECT_EQ(again->OffsetInfoSize(), 853u);
  EXPECT_EQ(again->TrailingBytes().size(), 853u);
  for (const auto& track : again->Disk().Side[0]->Track) {
    ASSERT_TRUE(track->HasSectorOffsets());
    // As a strict reader checks the block: a length, and offsets rising below it.
    for (size_t k = 0; k < track->Sector.size(); ++k) {
      EXPECT_LT(track->SectorOffset(k), track->Kept.TrackLength);
      if (k) {
        EXPECT_LT(track->SectorOffset(k - 1), track->SectorOffset(k));
      }
    }
  }
  const TDSKTrack& reread = *again->Disk().Side[0]->Track[5];
  // Slot k now holds the sector that was in slot k + 1, so it must have that sector's offset.
  for (size_t k = 0; k < reread.Sector.size(); ++k) EXPECT_EQ(reread.SectorOffset(k), before[k + 1]);
}

TEST(Preserve, SectorRowsShowTheOffsetsThatStillHold) {
  auto image = Load(WithOffsetInfo(20));
  TDSKTrack& first = *image->Disk().Side[0]->Track[0];
  first.Sector[2]->ID = 0x77;  // an ID edit keeps the sector's place, and so its offset
  first.SetSectors(10);
  const TDetailTable rows = SectorListRows(first);
  ASSERT_EQ(rows.Columns[8].Caption, "Offset");
  EXPECT_EQ(rows.Rows[1].Cells[8], "1300");
  EXPECT_EQ(rows.Rows[2].Cells[8], "1900");
  EXPECT_EQ(rows.Rows[3].Cells[8], "2500");
  EXPECT_EQ(rows.Rows[9].Cells[8], "");
  EXPECT_FALSE(first.HasSectorOffsets());
  // Formatted anew: no offset holds, and the column goes.
  first.Format(TDSKFormatSpecification(0));
  EXPECT_EQ(SectorListRows(first).Columns.size(), 9u);
}

TEST(Preserve, AnOffsetInfoBlockThatIsNotOneStaysTrailingBytes) {
  for (const char* signature : {"Offset-Inf0\r\n", "offset-info\r\n"}) {
    SCOPED_TRACE(signature);
    auto file = WithOffsetInfo(20);
    // Overwrites the 13 signature bytes, which start right after the two blocks, with a near miss:
    // one wrong character, or the wrong case.
    std::copy_n(signature, 13, file.begin() + 256 + 2 * 0x1300);
    auto image = Load(file);
    EXPECT_EQ(image->OffsetInfoSize(), 0u);
    EXPECT_FALSE(image->Disk().Side[0]->Track[0]->Kept.HasOffsets);
    // Not read as offsets, so no edit makes it stale: kept byte for byte.
    image->Disk().Side[0]->Track[1]->SetSectors(8);
    const auto saved = test::SaveBytes(*image, diExtendedDSK);
    // The 60 bytes are 15 before the values, 40 of values and 5 of stamp. They are counted from
    // the end because the edit may change the size of what comes before.
    EXPECT_TRUE(std::equal(file.end() - 60, file.end(), saved.end() - 60));
    EXPECT_EQ(image->Messages, std::vector<std::string>{"60 bytes follow the last track."});
  }
}

}  // namespace

namespace {

// One track whose only sector has size code N and Length stored bytes of a pattern that
// differs per copy of the native size.
std::vector<uint8_t> OneSector(uint8_t N, uint16_t Length, uint8_t ST2 = 0x20) {
  test::TrackSpec track;
  track.SizeCode = N;
  std::vector<uint8_t> bytes(Length);
  const size_t native = SizeOfCode(N);
  // The remainder by 251 does not line up with the power-of-two sizes, and each native-size
  // stretch adds 7 more, so a copy taken from the wrong stretch does not match.
  for (size_t i = 0; i < Length; ++i) bytes[i] = static_cast<uint8_t>(i % 251 + 7 * (i / native));
  track.Sectors.push_back({.R = 0x41, .N = N, .ST1 = 0x20, .ST2 = ST2, .Length = Length, .Bytes = bytes});
  const auto block = test::TrackBlock(track, true);
  // The table holds the block size as a page count in one byte. The longest record used here,
  // 49152 bytes, makes (256 + 49152) / 256 = 193 pages.
  auto file = test::DiskHeader(true, 1, 1, 0, {static_cast<uint8_t>(block.size() / 256)});
  test::Append(file, block);
  return file;
}

TEST(Preserve, StoredLengthsGiveCopiesGapDataOrOneRecord) {
  struct Case {
    uint8_t N;
    uint16_t Length;
    uint16_t Copies;
    uint32_t Gap;
    std::string Text;
    uint8_t ST2 = 0x20;
    int Marker = -1;  // the last byte, when the case sets it
  };
  const std::vector<Case> cases = {
      {2, 512, 1, 0, "512"},
      {2, 1536, 3, 0, "512, 3 copies"},
      {2, 1024, 2, 0, "512, 2 copies"},
      {2, 1024, 2, 0, "512, 2 copies", 0x00},  // copies without a data error still count
      {2, 608, 1, 96, "512 + 96 gap bytes"},
      {2, 544, 1, 32, "512 + 32 gap bytes"},
      {2, 117, 1, 0, "117"},
      {6, 6144, 1, 0, "6144"},
      {6, 6250, 1, 0, "6250"},
      {6, 8192, 1, 0, "8192"},
      {5, 12288, 3, 0, "4096, 3 copies"},
      {6, 8193, 1, 1, "8192 + 1 gap bytes"},
      // A 48 KB record with a data error is whole copies of its size code where that divides
      // it, as 7 copies of 8 KB are; only code 7 and up, which does not, reads as three 16 KB.
      {7, 49152, 3, 0, "16384, 3 copies"},
      {8, 49152, 3, 0, "16384, 3 copies"},
      {6, 49152, 6, 0, "8192, 6 copies"},
      {6, 57344, 7, 0, "8192, 7 copies"},
      {2, 49152, 96, 0, "512, 96 copies"},
      // Without the error it follows the size code.
      {7, 49152, 1, 16384, "32768 + 16384 gap bytes", 0x00},
      {6, 49152, 6, 0, "8192, 6 copies", 0x00},
      // A data-error record one past a whole multiple, ending in 0x7B: one read and a marker.
      {5, 4097, 1, 0, "4096 + 0x7B marker", 0x20, 0x7B},
      {1, 257, 1, 0, "256 + 0x7B marker", 0x60, 0x7B},
      {2, 1537, 1, 1024, "512 + 1024 gap bytes + 0x7B marker", 0x20, 0x7B},
      {7, 32769, 1, 0, "32768 + 0x7B marker", 0x20, 0x7B},
      // No marker without the byte or without the error: gap data.
      {5, 4097, 1, 1, "4096 + 1 gap bytes", 0x20, 0x7A},
      {5, 4097, 1, 1, "4096 + 1 gap bytes", 0x00, 0x7B},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text + " ST2 " + std::to_string(c.ST2));
    auto file = OneSector(c.N, c.Length, c.ST2);
    if (c.Marker >= 0) file[256 + 256 + c.Length - 1] = static_cast<uint8_t>(c.Marker);
    auto image = Load(file);
    ASSERT_TRUE(image);
    EXPECT_TRUE(roundtrip::LoaderMessages(*image).empty());
    const TDSKSector& sector = *image->Disk().Side[0]->Track[0]->Sector[0];
    EXPECT_EQ(sector.StoredSize(), c.Length);
    EXPECT_EQ(sector.GetCopyCount(), c.Copies);
    EXPECT_EQ(sector.GapSize(), c.Gap);
    EXPECT_EQ(SectorSizeText(sector), c.Text);
    EXPECT_EQ(SectorListRow(sector).Cells[6], c.Text);
    const bool marker = c.Text.find("marker") != std::string::npos;
    EXPECT_EQ(sector.HasCopyMarker(), marker);
    // Each copy is its own stretch of the record; the marker belongs to none.
    const size_t copySize = c.Copies > 1 ? c.Length / c.Copies : c.Length - (marker ? 1 : 0);
    EXPECT_EQ(sector.CopySize(), copySize);
    EXPECT_EQ(sector.FirstCopySize(), std::min<size_t>(copySize, MaxSectorSize));
    for (uint16_t k = 0; k < c.Copies; ++k) {
      const auto copy = sector.CopyData(k);
      ASSERT_EQ(copy.size(), copySize);
      const size_t at = 256 + 256 + k * copySize;
      EXPECT_TRUE(std::equal(copy.begin(), copy.end(), file.begin() + static_cast<std::ptrdiff_t>(at)));
    }
    EXPECT_TRUE(sector.CopyData(c.Copies).empty());
    // Every extended save keeps the whole record, marker too; a standard one cannot and refuses.
    EXPECT_EQ(WithoutCreator(test::SaveBytes(*image, diExtendedDSK)), WithoutCreator(file));
    auto clean = Load(test::SaveBytes(*image, diExtendedDSK, true));
    EXPECT_EQ(clean->Disk().Side[0]->Track[0]->Sector[0]->StoredSize(), c.Length);
    EXPECT_EQ(image->CheckSaveLimits(diStandardDSK).empty(), c.Length == SizeOfCode(c.N));
  }
}

TEST(Preserve, FindTextSearchesTheFirstCopyOnly) {
  test::TrackSpec track;
  std::vector<uint8_t> bytes(1536, 0);
  std::copy_n("FIRST", 5, bytes.begin() + 10);
  std::copy_n("LATER", 5, bytes.begin() + 600);
  track.Sectors.push_back({.R = 1, .N = 2, .ST1 = 0x20, .ST2 = 0x20, .Length = 1536, .Bytes = bytes});
  const auto block = test::TrackBlock(track, true);
  auto file = test::DiskHeader(true, 1, 1, 0, {static_cast<uint8_t>(block.size() / 256)});
  test::Append(file, block);
  auto image = Load(file);
  const TDSKSector& sector = *image->Disk().Side[0]->Track[0]->Sector[0];
  EXPECT_EQ(sector.FindText("FIRST", true), 14);
  EXPECT_EQ(sector.FindText("LATER", true), -1);
  EXPECT_EQ(image->FindTextFrom(image->GetSearchStart(), "LATER", true).Sector, nullptr);

  // A 48 KB data-error record is three 16 KB reads; a marker is not data.
  struct Case {
    uint8_t N;
    uint16_t Length;
    size_t At;
    const char* Text;
    int32_t Found;
  };
  const Case cases[] = {{7, 49152, 100, "EARLY", 104},  {7, 49152, 16384 - 3, "EDGE", -1},
                        {7, 49152, 20000, "COPY2", -1}, {6, 49152, 8192 - 3, "EDGE", -1},
                        {1, 257, 252, "TAIL{", -1},     {1, 257, 252, "TAIL", 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    test::TrackSpec weak;
    std::vector<uint8_t> data(c.Length, 0);
    std::copy_n(c.Text, std::strlen(c.Text), data.begin() + static_cast<std::ptrdiff_t>(c.At));
    data.back() = 0x7B;
    weak.Sectors.push_back({.R = 1, .N = c.N, .ST1 = 0x20, .ST2 = 0x20, .Length = c.Length, .Bytes = data});
    const auto weakBlock = test::TrackBlock(weak, true);
    auto weakFile = test::DiskHeader(true, 1, 1, 0, {static_cast<uint8_t>(weakBlock.size() / 256)});
    test::Append(weakFile, weakBlock);
    auto loaded = Load(weakFile);
    EXPECT_EQ(loaded->Disk().Side[0]->Track[0]->Sector[0]->FindText(c.Text, true), c.Found);
  }
}

TEST(Preserve, TrackRowsNameTheRateAndModeAndListOffsets) {
  struct Case {
    uint8_t Rate, Mode;
    const char* RateText;
    const char* ModeText;
  };
  const std::vector<Case> cases = {{0, 0, "Unknown", "Unknown"},
                                   {1, 2, "Double density", "MFM"},
                                   {2, 1, "High density", "FM"},
                                   {3, 2, "Extra-high density", "MFM"},
                                   {9, 7, "Unknown (9)", "Unknown (7)"}};
  for (const auto& c : cases) {
    TDSKTrack track(nullptr);
    track.DataRate = c.Rate;
    track.RecordingMode = c.Mode;
    const TDetailTable rows = TrackDetailRows(track);
    std::map<std::string, std::string> values;
    // Keyed by the first cell, so the checks do not depend on the order of the rows.
    for (const auto& row : rows.Rows) values[row.Cells[0]] = row.Cells[1];
    EXPECT_EQ(values["Data rate"], c.RateText);
    EXPECT_EQ(values["Recording mode"], c.ModeText);
    // Uses count because indexing would insert the missing key. A track without offsets has no
    // such row.
    EXPECT_EQ(values.count("Track length"), 0u);
  }
  auto image = Load(WithOffsetInfo(20));
  const TDSKTrack& first = *image->Disk().Side[0]->Track[0];
  const TDetailTable sectors = SectorListRows(first);
  ASSERT_EQ(sectors.Columns.size(), 10u);
  EXPECT_EQ(sectors.Columns[8].Caption, "Offset");
  EXPECT_EQ(sectors.Rows[0].Cells[8], "700");
  EXPECT_EQ(sectors.Rows[8].Cells[8], "5500");
  std::map<std::string, std::string> values;
  for (const auto& row : TrackDetailRows(first).Rows) values[row.Cells[0]] = row.Cells[1];
  EXPECT_EQ(values["Track length"], "6250 bytes");
  // Without offsets the columns stay as they were.
  EXPECT_EQ(SectorListRows(*Load(TwoTracks(true))->Disk().Side[0]->Track[0]).Columns.size(), 9u);
}

}  // namespace

namespace {

// A file whose header names Tracks tracks but that holds the blocks of the first 40 only.
std::vector<uint8_t> FortyOfTracks(bool Extended, uint8_t Tracks) {
  // The header names a size for all the tracks, in the table or in the single size field, while
  // the loop writes forty blocks. With Tracks at 40 the file is complete.
  auto file = test::DiskHeader(Extended, Tracks, 1, Extended ? 0 : 0x1300,
                               Extended ? std::vector<uint8_t>(Tracks, 0x13) : std::vector<uint8_t>{});
  for (uint8_t t = 0; t < 40; ++t) test::Append(file, test::TrackBlock(test::NineSectorTrack(t, 0), Extended, 0x1300));
  return file;
}

TEST(Lint, MissingBlankTracksReadAsUnformattedOnlyPastTheFortieth) {
  auto image = Load(FortyOfTracks(true, 42));
  ASSERT_TRUE(image);
  EXPECT_FALSE(image->Corrupt());
  ASSERT_EQ(image->Disk().Side[0]->GetTracks(), 42);
  // Index 40 is the forty-first track, the first without a block; index 39 is the last that has
  // one.
  EXPECT_FALSE(image->Disk().Side[0]->Track[40]->GetIsFormatted());
  EXPECT_TRUE(image->Disk().Side[0]->Track[39]->GetIsFormatted());
  // Unedited, a re-save writes the file as it was; one of the blank tracks formatted, the
  // header names blocks for the others, or none when converted.
  for (const bool extended : {true, false}) {
    SCOPED_TRACE(extended);
    // The standard file lacks one track, so formatting it leaves nothing missing. The extended one
    // lacks two and must still report track 41.
    const auto file = FortyOfTracks(extended, extended ? 42 : 41);
    image = Load(file);
    EXPECT_EQ(WithoutCreator(test::SaveBytes(*image, image->FileFormat)), WithoutCreator(file));
    image->Disk().Side[0]->Track[40]->Format(TDSKFormatSpecification(0));
    auto formatted = Load(test::SaveBytes(*image, image->FileFormat));
    const auto left = LintImage(*formatted);
    ASSERT_EQ(left.size(), extended ? 1u : 0u);
    if (extended) {
      EXPECT_EQ(left[0].Track, 41);
    }
    EXPECT_TRUE(formatted->Disk().Side[0]->Track[40]->GetIsFormatted());
    // A conversion writes the file afresh, so the header no longer names blocks that are not there
    // and no finding is left.
    EXPECT_TRUE(LintImage(*Load(test::SaveBytes(*Load(file), extended ? diStandardDSK : diExtendedDSK))).empty());
  }
  // Slots the header names no block for may follow the missing ones: still named on re-save.
  auto sparse = test::DiskHeader(true, 96, 1, 0, {});
  // Of the 96 slots only slot 66 is given a size, and no block is appended for it.
  sparse[TDSKInfoBlock::Disk_ExtTrackSize + 66] = 0xC4;
  image = Load(sparse);
  ASSERT_TRUE(image);
  EXPECT_EQ(WithoutCreator(test::SaveBytes(*image, diExtendedDSK)), WithoutCreator(sparse));
  // A file that ends before the fortieth track is cut short, not missing blank tracks.
  auto cut = FortyOfTracks(true, 42);
  // One block less leaves 39, so the first missing track is the fortieth itself and the load must
  // fail.
  cut.resize(cut.size() - 0x1300);
  EXPECT_EQ(LoadImageBytes(cut).Status, lsFailed);
}

TEST(Lint, EachQuirkIsNamedWithItsPlace) {
  struct Case {
    const char* Name;
    std::function<std::vector<uint8_t>()> File;
    std::vector<std::string> Findings;
    int Side, Track, Sector;  // of the first finding
  };
  const std::vector<Case> cases = {
      {"clean", [] { return TwoTracks(true); }, {}, 0, 0, 0},
      {"excess data",
       [] {
         auto f = TwoTracks(true);
         f[0x34 + 1] = 0x15;
         f.resize(f.size() + 0x200, 0);
         return f;
       },
       {"Side 0 track 1: the block holds 512 bytes more than its header and sectors need."},
       0,
       1,
       -1},
      {"standard excess data",
       [] { return TwoTracks(false, 0x1400); },
       {"Every track block holds 256 bytes more than the largest track needs."},
       -1,
       -1,
       -1},
      {"header-only block",
       [] {
         auto f = TwoTracks(true);
         f[0x34 + 1] = 1;
         f.resize(256 + 0x1300 + 256);
         f[256 + 0x1300 + 0x15] = 0;
         return f;
       },
       {"Side 0 track 1: the size table names a block that holds no sectors."},
       0,
       1,
       -1},
      {"truncated last block",
       [] {
         auto f = TwoTracks(true);
         f.resize(f.size() - 0x1000);
         return f;
       },
       {"Side 0 track 1 indicated 4608 bytes of data but file had only 768 bytes left.",
        "Side 0 track 1 sectors declared 4608 bytes of data but the track block held only 512.",
        "Side 0 track 1: the file ends 768 bytes into its 4864-byte block."},
       0,
       1,
       -1},
      {"misplaced rate bytes",
       [] {
         auto f = TwoTracks(true);
         f[256 + 0x0D] = 1;
         return f;
       },
       {"Side 0 track 0: the data rate and recording mode (1, 0) are at header bytes 0x0D and 0x0E instead of 0x12 "
        "and 0x13."},
       0,
       0,
       -1},
      {"trailing bytes",
       [] {
         auto f = TwoTracks(true);
         f.insert(f.end(), 76, 'x');
         return f;
       },
       {"76 bytes follow the last track."},
       -1,
       -1,
       -1},
      {"stray headers",
       [] {
         auto f = TwoTracks(true);
         auto blank = test::TrackBlock(test::TrackSpec{}, true, 256);
         test::Append(f, blank);
         test::Append(f, blank);
         return f;
       },
       {"2 Track-Info headers without sectors follow the last track."},
       -1,
       -1,
       -1},
      {"short Offset-Info",
       [] { return WithOffsetInfo(12); },
       {"The Offset-Info block covers 1 of the 2 tracks.", "1 byte follows the last track."},
       -1,
       -1,
       -1},
      {"missing blank tracks",
       [] { return FortyOfTracks(true, 42); },
       {"Side 0 track 40 on: the file ends before the blocks of the 2 tracks the header names from there; they are "
        "read as unformatted."},
       0,
       40,
       -1},
      {"a missing blank track of a standard file",
       [] { return FortyOfTracks(false, 41); },
       {"Side 0 track 40: the file ends before the block the header names for it; it is read as unformatted."},
       0,
       40,
       -1},
      {"forty tracks, all there", [] { return FortyOfTracks(true, 40); }, {}, 0, 0, 0},
      {"copies without a data error",
       [] { return OneSector(2, 1024, 0); },
       {"Side 0 track 0 sector 0 stores 1024 bytes, 2 copies of 512, but has no data error; other tools read it as "
        "one sector and gap bytes."},
       0,
       0,
       0},
      {"Offset-Info flags set",
       [] {
         auto f = WithOffsetInfo(20);
         f[OffsetInfoAt + 14] = 1;
         return f;
       },
       {"The Offset-Info block's bytes 13 and 14 (a zero and its flags) are 0 and 1, not 0 and 0; other tools ignore "
        "the block.",
        "5 bytes follow the last track."},
       -1,
       -1,
       -1},
      {"Offset-Info offsets not rising",
       [] {
         auto f = WithOffsetInfo(20);
         SetOffsetValue(f, 4, 1900);  // track 0 sector 3, the same as sector 2's
         return f;
       },
       {"Side 0 track 0 sector 3: its Offset-Info offset 1900 is not after the one before it (1900); other tools "
        "ignore the block.",
        "5 bytes follow the last track."},
       0,
       0,
       3},
      {"Offset-Info offset past the track",
       [] {
         auto f = WithOffsetInfo(20);
         SetOffsetValue(f, 19, 6250);  // track 1 sector 8, at the track's length
         return f;
       },
       {"Side 0 track 1 sector 8: its Offset-Info offset 6250 is not below the track's length of 6250; other tools "
        "ignore the block.",
        "5 bytes follow the last track."},
       0,
       1,
       8},
      {"Offset-Info without a length for a track with sectors",
       [] {
         auto f = WithOffsetInfo(20);
         SetOffsetValue(f, 10, 0);
         return f;
       },
       {"Side 0 track 1: the Offset-Info block gives it no length though it has sectors; other tools ignore the "
        "block.",
        "5 bytes follow the last track."},
       0,
       1,
       -1},
      {"Offset-Info without a length for a track without sectors",
       [] {
         auto f = WithOffsetInfo(20);
         f[256 + 0x1300 + 0x15] = 0;  // track 1 has no sectors: only its length is read
         f.erase(f.begin() + static_cast<std::ptrdiff_t>(OffsetInfoAt + 15 + 2 * 11),
                 f.begin() + static_cast<std::ptrdiff_t>(OffsetInfoAt + 15 + 2 * 20));
         f[OffsetInfoAt + 15 + 2 * 10] = f[OffsetInfoAt + 15 + 2 * 10 + 1] = 0;
         return f;
       },
       {"Side 0 track 1: the block holds 4608 bytes more than its header and sectors need.",
        "Side 0 track 1: the size table names a block that holds no sectors.", "5 bytes follow the last track."},
       0,
       1,
       -1},
      {"standard sector size code unlike the track's",
       [] {
         auto f = TwoTracks(false);
         f[256 + 0x14] = 1;
         return f;
       },
       {"Side 0 track 0 sector 0 has size code 2 but the track header says 1; other tools read this track's data at "
        "other offsets."},
       0,
       0,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto image = Load(c.File());
    ASSERT_TRUE(image);
    const auto findings = LintImage(*image);
    std::vector<std::string> texts;
    for (const auto& finding : findings) texts.push_back(finding.Text);
    // The loader's own lines come first in Messages; the findings follow them there.
    std::vector<std::string> expected = c.Findings;
    if (texts.size() <= expected.size())
      expected.erase(expected.begin(), expected.end() - static_cast<std::ptrdiff_t>(texts.size()));
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(image->Messages, c.Findings);
    if (findings.empty()) continue;
    EXPECT_EQ(findings[0].Side, c.Side);
    EXPECT_EQ(findings[0].Track, c.Track);
    EXPECT_EQ(findings[0].Sector, c.Sector);
    // Only the loader's own problems make an image damaged.
    EXPECT_EQ(image->Corrupt(), findings.size() != c.Findings.size());
  }
}

// An Offset-Info block that ends before its first whole entry (no values at all, a
// byte of one, a length without its offsets) is kept as it was, save after save, and
// its header is never read as values.
TEST(Preserve, AnOffsetInfoBlockWithoutAWholeEntryStaysAsItWas) {
  const std::string signature = "Offset-Info\r\n";
  for (const size_t extra : {0u, 1u, 2u, 3u}) {
    SCOPED_TRACE(extra);
    auto file = TwoTracks(true);
    file.insert(file.end(), signature.begin(), signature.end());
    file.push_back(0);
    file.push_back(0);
    for (size_t i = 0; i < extra; ++i) file.push_back(static_cast<uint8_t>(0x6A - 0x52 * (i % 2)));  // 6250
    auto image = Load(file);
    EXPECT_EQ(image->OffsetInfoSize(), extra < 2 ? 15u : 17u);
    const std::vector<std::string> messages = image->Messages;
    EXPECT_EQ(messages.front(), "The Offset-Info block covers 0 of the 2 tracks.");
    std::vector<uint8_t> saved = file;
    for (int round = 0; round < 3; ++round) {
      saved = test::SaveBytes(*image, diExtendedDSK);
      EXPECT_EQ(WithoutCreator(saved), WithoutCreator(file)) << "round " << round;
      image = Load(saved);
      EXPECT_EQ(image->Messages, messages);
    }
    // An edit of a track the block does not reach leaves it as it was too.
    image->Disk().Side[0]->Track[1]->Sector[0]->Data[0] ^= 0xFF;
    saved = test::SaveBytes(*image, diExtendedDSK);
    EXPECT_TRUE(std::equal(file.begin() + OffsetInfoAt, file.end(), saved.begin() + OffsetInfoAt));
    EXPECT_EQ(saved.size(), file.size());
  }
}

// Offsets a strict reader refuses are shown with the reason in the sector rows, and a
// track with sectors but no length says so.
TEST(Preserve, SectorRowsMarkInvalidOffsets) {
  auto file = WithOffsetInfo(20);
  SetOffsetValue(file, 4, 1000);  // track 0 sector 3: below sector 2's 1900
  SetOffsetValue(file, 9, 7000);  // track 0 sector 8: past the track's 6250
  SetOffsetValue(file, 10, 0);    // track 1: no length
  auto image = Load(file);
  const TDSKTrack& first = *image->Disk().Side[0]->Track[0];
  const TDetailTable rows = SectorListRows(first);
  ASSERT_EQ(rows.Columns[8].Caption, "Offset");
  EXPECT_EQ(rows.Rows[2].Cells[8], "1900");
  EXPECT_EQ(rows.Rows[3].Cells[8], "1000 (invalid: not after the sector before)");
  EXPECT_EQ(rows.Rows[4].Cells[8], "3100");
  EXPECT_EQ(rows.Rows[8].Cells[8], "7000 (invalid: past the track's length)");
  const TDSKTrack& second = *image->Disk().Side[0]->Track[1];
  EXPECT_EQ(SectorListRows(second).Rows[0].Cells[8], "700 (invalid: no track length)");
  std::map<std::string, std::string> values;
  for (const auto& row : TrackDetailRows(second).Rows) values[row.Cells[0]] = row.Cells[1];
  EXPECT_EQ(values["Track length"], "None recorded (the offsets are invalid)");
  // The block is kept as read: the file is the other tool's.
  EXPECT_EQ(WithoutCreator(test::SaveBytes(*image, diExtendedDSK)), WithoutCreator(file));
}

// Data rate and recording mode at header bytes 0x0D and 0x0E (where some writers put
// them, with 0x12 and 0x13 zero) are read from there; a save writes them at 0x12 and
// 0x13 and leaves 0x0D and 0x0E zero. Anywhere else 0x0D and 0x0E are padding, kept.
TEST(Preserve, RateAndModeAtTheEarlyBytesAreReadAndMoved) {
  struct Case {
    uint8_t At0D, At0E, At12, At13;
    uint8_t Rate, Mode;
    bool Moved;
  };
  const Case cases[] = {
      {1, 0, 0, 0, 1, 0, true},  {1, 2, 0, 0, 1, 2, true},  {2, 1, 0, 0, 2, 1, true},  {0, 2, 0, 0, 0, 2, true},
      {1, 0, 1, 2, 1, 2, false}, {3, 3, 0, 2, 0, 2, false}, {0, 0, 1, 0, 1, 0, false}, {0, 0, 0, 0, 0, 0, false},
  };
  for (const bool extended : {true, false})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (extended ? "extended " : "standard ") << int{c.At0D} << " " << int{c.At0E}
                                      << " " << int{c.At12} << " " << int{c.At13});
      auto file = TwoTracks(extended);
      file[256 + 0x0D] = c.At0D;
      file[256 + 0x0E] = c.At0E;
      file[256 + 0x12] = c.At12;
      file[256 + 0x13] = c.At13;
      auto image = Load(file);
      const TDSKTrack& track = *image->Disk().Side[0]->Track[0];
      EXPECT_EQ(track.DataRate, c.Rate);
      EXPECT_EQ(track.RecordingMode, c.Mode);
      std::map<std::string, std::string> values;
      for (const auto& row : TrackDetailRows(track).Rows) values[row.Cells[0]] = row.Cells[1];
      EXPECT_EQ(values["Data rate"], DataRateText(c.Rate));
      EXPECT_EQ(values["Recording mode"], RecordingModeText(c.Mode));
      const auto findings = LintImage(*image);
      EXPECT_EQ(findings.size(), c.Moved ? 1u : 0u);
      const auto saved = test::SaveBytes(*image, image->FileFormat);
      auto expected = file;
      if (c.Moved) {
        expected[256 + 0x12] = c.Rate;
        expected[256 + 0x13] = c.Mode;
        expected[256 + 0x0D] = expected[256 + 0x0E] = 0;
      }
      EXPECT_EQ(WithoutCreator(saved), WithoutCreator(expected));
      EXPECT_EQ(WithoutCreator(saved), WithoutCreator(roundtrip::Resaved(file, *image)));
      auto back = Load(saved);
      EXPECT_EQ(back->Disk().Side[0]->Track[0]->DataRate, c.Rate);
      EXPECT_EQ(back->Disk().Side[0]->Track[0]->RecordingMode, c.Mode);
      EXPECT_TRUE(LintImage(*back).empty());
    }
}

// The sector dialog's ID edit, as the window applies it: the sector stays where it was on
// the track, so the Offset-Info block keeps every offset and the save says nothing.
TEST(Preserve, AnIDEditThroughTheSectorDialogKeepsTheOffsets) {
  const auto file = WithOffsetInfo(20);
  auto image = Load(file);
  TDSKSector& sector = *image->Disk().Side[0]->Track[1]->Sector[4];
  TSectorEdit edit = SectorEditOf(sector);
  edit.ID = 0x99;
  edit.FDCStatus1 = 0x20;
  ASSERT_TRUE(ApplySectorEdit(sector, edit));
  const auto saved = test::SaveBytes(*image, diExtendedDSK);
  EXPECT_EQ(image->Messages, std::vector<std::string>{"5 bytes follow the last track."});
  EXPECT_TRUE(std::equal(file.begin() + OffsetInfoAt, file.end(), saved.begin() + OffsetInfoAt));
  auto back = Load(saved);
  EXPECT_EQ(back->Disk().Side[0]->Track[1]->Sector[4]->ID, 0x99);
  EXPECT_EQ(back->Disk().Side[0]->Track[1]->SectorOffset(4), 3100);
  EXPECT_EQ(SectorListRows(*back->Disk().Side[0]->Track[1]).Rows[4].Cells[8], "3100");
}

}  // namespace
