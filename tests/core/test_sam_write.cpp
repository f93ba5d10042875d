// Writing SAMDOS disks: every edit is checked by a small reader of the MGT bytes written
// straight from the SAM notes (directory on tracks 0-3, the sector address map, the
// 9-byte header, chains linked by the last two bytes of each sector) and read back through
// the file system itself.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>

#include "Containers.h"
#include "DskImage.h"
#include "NewImage.h"
#include "SamFileSystem.h"

using namespace quilvane;

namespace {

// ---- the independent reader -----------------------------------------------------------

struct TMgtFile {
  int Entry = 0;
  uint8_t TypeByte = 0;
  // Held without its padding: ReadMgt strips trailing spaces, so tests compare the plain name.
  std::string Name;
  int Sectors = 0;
  uint32_t Start = 0;
  // Empty when the entry's execution page byte is 0xFF, which marks a file that does not run
  // itself.
  std::optional<uint32_t> Exec;
  // Stays empty when the type is outside 16 to 21 or the chain is shorter than the stated length,
  // so a damaged file cannot match its expected bytes by luck.
  std::vector<uint8_t> Data;
};

struct TMgtDisk {
  std::vector<TMgtFile> Files;
  int FreeEntries = 0;
  int FreeSectors = 0;
  std::vector<std::string> Problems;  // anything that breaks the notes' rules
  // The match is exact, case included, unlike the file system's own Find. The pointer goes into
  // Files, so it lasts only as long as this disk object does and is not assigned again.
  const TMgtFile* Find(const std::string& Name) const {
    for (const TMgtFile& f : Files)
      if (f.Name == Name) return &f;
    return nullptr;
  }
};

// MGT order: sides alternate, ten 512-byte sectors a track; track byte bit 7 = side 1.
const uint8_t* MgtSector(const std::vector<uint8_t>& Mgt, uint8_t Track, uint8_t Sector) {
  // Track 0x80, sector 1 is cylinder 0, head 1: (0 * 2 + 1) * 10 + 0 = sector 10 of the image,
  // byte 5120. Anything off the disk gives null, which the chain walk reports as a broken chain.
  const size_t cyl = Track & 0x7F, head = Track >> 7;
  if (cyl >= 80 || Sector < 1 || Sector > 10) return nullptr;
  return Mgt.data() + ((cyl * 2 + head) * 10 + Sector - 1) * 512;
}

// Bit i of the map: track index 4 + i / 10 (80 and up on side 1), sector i mod 10 + 1.
int MapBitOf(uint8_t Track, uint8_t Sector) {
  // Track 4 sector 1 is bit 0, track 0x80 sector 1 is (80 - 4) * 10 = 760, and track 0xCF sector
  // 10 is 1559, the last one. Directory tracks give negative numbers, so a chain that strays there
  // can never equal its map.
  const int index = (Track & 0x80) ? 80 + (Track & 0x7F) : Track;
  return (index - 4) * 10 + Sector - 1;
}

// Collects what it finds wrong in Problems instead of stopping, so one bad file does not hide the
// others and a test can show the first complaint.
TMgtDisk ReadMgt(const std::vector<uint8_t>& Mgt) {
  TMgtDisk disk;
  EXPECT_EQ(Mgt.size(), 819200u);
  // The expectation above does not leave the function, so this return is what keeps the reads
  // below inside the buffer.
  if (Mgt.size() != 819200) return disk;
  std::set<int> taken;
  for (int n = 0; n < 80; ++n) {
    // Twenty entries a track, two a sector. Entry 45 is on track 2, sector 5 / 2 + 1 = 3, in the
    // second 256 bytes.
    const uint8_t* e =
        MgtSector(Mgt, static_cast<uint8_t>(n / 20), static_cast<uint8_t>((n % 20) / 2 + 1)) + 256 * (n % 2);
    // The top two bits are attribute flags and must be masked off first. A type of 0 counts as
    // free whether the entry is unused or erased.
    const int type = e[0] & 0x3F;
    if (type == 0) {
      ++disk.FreeEntries;
      continue;
    }
    TMgtFile f;
    f.Entry = n;
    f.TypeByte = e[0];
    f.Name.assign(reinterpret_cast<const char*>(e + 1), 10);
    while (!f.Name.empty() && f.Name.back() == ' ') f.Name.pop_back();
    // High byte first, whereas the length and address words further on are low byte first.
    f.Sectors = (e[11] << 8) | e[12];
    std::set<int> map;
    // 1560 bits fill 195 bytes, 15 to 209 of the entry. The disc label begins right after them, at
    // 210.
    for (int i = 0; i < 1560; ++i)
      if (e[15 + i / 8] & (1 << (i % 8))) {
        map.insert(i);
        // The set is shared by all files, so a failed insert means an earlier entry already claims
        // this sector.
        if (!taken.insert(i).second) disk.Problems.push_back(f.Name + ": map bit shared");
      }
    std::vector<uint8_t> bytes;
    std::set<int> chain;
    uint8_t t = e[13], s = e[14];
    while (true) {
      const uint8_t* sector = MgtSector(Mgt, t, s);
      // The order matters: the null test comes first, then the insert, which fails on a sector
      // seen before and so ends a chain that loops. What was gathered up to there is still checked
      // below.
      if (!sector || !chain.insert(MapBitOf(t, s)).second || chain.size() > 1560) {
        disk.Problems.push_back(f.Name + ": broken chain");
        break;
      }
      bytes.insert(bytes.end(), sector, sector + 510);
      t = sector[510];
      s = sector[511];
      if (t == 0 && s == 0) break;
    }
    if (chain != map) disk.Problems.push_back(f.Name + ": chain and map differ");
    if (static_cast<int>(chain.size()) != f.Sectors) disk.Problems.push_back(f.Name + ": sector count");
    if (type < 16 || type > 21) {
      disk.Problems.push_back(f.Name + ": not a SAM file type");
    } else if (bytes.size() >= 9) {
      // Whole 16K pages plus a remainder: 1 page and 3 bytes make 16387.
      const uint32_t length = e[239] * 16384u + (e[240] | (e[241] << 8));
      const uint8_t* h = bytes.data();
      // The header repeats the type, length remainder, start offset, length pages and start page,
      // in that order. Bytes 5 and 6 are not compared.
      if (h[0] != type || h[1] != e[240] || h[2] != e[241] || h[3] != e[237] || h[4] != e[238] || h[7] != e[239] ||
          h[8] != e[236])
        disk.Problems.push_back(f.Name + ": header differs from the entry");
      // Rounds up, counting the 9-byte header: 501 bytes give 1019 / 510 = 1 sector, 502 give 1020
      // / 510 = 2.
      if (static_cast<int>((length + 9 + 509) / 510) != f.Sectors) disk.Problems.push_back(f.Name + ": length");
      if (bytes.size() >= 9 + length) f.Data.assign(bytes.begin() + 9, bytes.begin() + 9 + length);
      // The page is the low five bits, and the offset counts from 0x4000 below the page. Page 1
      // with offset 0x8000 gives 16384 + 32768 - 16384 = 0x8000.
      f.Start = (e[236] & 0x1Fu) * 16384 + (e[237] | (e[238] << 8)) - 0x4000;
      if (e[242] != 0xFF) f.Exec = (e[242] & 0x1Fu) * 16384 + (e[243] | (e[244] << 8)) - 0x4000;
    }
    disk.Files.push_back(std::move(f));
  }
  // Counted from the maps, not the chains, so the two agree only while no "chain and map differ"
  // problem was recorded.
  disk.FreeSectors = 1560 - static_cast<int>(taken.size());
  return disk;
}

// ---- helpers --------------------------------------------------------------------------

std::unique_ptr<TDSKImage> NewSamDisk() {
  TNewImageSettings settings;
  settings.SelectFormat(8);
  auto image = CreateNewImage(settings, 1);
  // ASSERT_TRUE cannot be used in a function that returns a value, so a failure is only recorded
  // here and a null image still reaches the caller.
  EXPECT_TRUE(image);
  return image;
}

std::vector<uint8_t> Pattern(size_t Size, uint8_t Seed) {
  std::vector<uint8_t> bytes(Size);
  // i * 11 alone repeats every 256 bytes. The shifted term raises each 512-byte block by one (with
  // seed 0, byte 0 is 0 and byte 512 is 1), so data read from the wrong block shows up. The seed
  // tells files apart.
  for (size_t i = 0; i < Size; ++i) bytes[i] = static_cast<uint8_t>(i * 11 + Seed + (i >> 9));
  return bytes;
}

// Takes a fresh snapshot of the raw sectors on each call, bypassing the file system object, so it
// must be called again after an edit.
TMgtDisk Oracle(const TDSKImage& Image) { return ReadMgt(ContainerBytes(Image, ctRaw)); }

// May return null with the reason recorded as a failure, which is why callers assert on the result
// before using it.
std::unique_ptr<TSamFileSystem> OpenSam(TDSKImage& Image) {
  std::string message;
  auto fs = TSamFileSystem::Open(Image, message);
  EXPECT_TRUE(fs) << message;
  return fs;
}

// Returns the file system's error text, so an empty string means the file was added.
std::string Add(TSamFileSystem& Fs, const std::string& Name, std::vector<uint8_t> Data,
                uint32_t Start = SamDefaultStart, std::optional<uint32_t> Exec = std::nullopt) {
  TSamAddRequest request;
  request.Name = Name;
  request.Data = std::move(Data);
  request.Start = Start;
  request.Exec = Exec;
  return Fs.AddFile(request);
}

// A failure also returns an empty vector, which equals the contents of an empty file. Only the
// expectations in here tell the two apart.
std::vector<uint8_t> Extracted(const TSamFileSystem& Fs, const std::string& Name) {
  const TSamFile* f = Fs.Find(Name);
  EXPECT_TRUE(f) << Name;
  std::vector<uint8_t> out;
  std::string error;
  if (f) {
    EXPECT_TRUE(Fs.Extract(*f, seData, out, error)) << error;
  }
  return out;
}

}  // namespace

TEST(SamWrite, ANewDiskIsAnEmptySamdosDirectory) {
  auto image = NewSamDisk();
  const TMgtDisk disk = Oracle(*image);
  EXPECT_TRUE(disk.Files.empty());
  EXPECT_EQ(disk.FreeEntries, 80);
  // 160 tracks of ten sectors less the four directory tracks: 1600 - 40. Those 40 sectors hold the
  // 80 entries.
  EXPECT_EQ(disk.FreeSectors, 1560);
  auto fs = OpenSam(*image);
  ASSERT_TRUE(fs);
  EXPECT_EQ(fs->DosName(), "SAMDOS");
  EXPECT_TRUE(fs->Files().empty());
  EXPECT_EQ(fs->GetFreeEntries(), 80);
  EXPECT_EQ(fs->GetFreeSectors(), 1560);
}

// Sizes around the sector edges (501 data bytes fill the first sector beside the header),
// past a 16K page, and beyond side 0.
TEST(SamWrite, AddedFilesReadBackAlikeThroughBothReaders) {
  struct Case {
    std::string Name;
    size_t Size;
    uint32_t Start;
    std::optional<uint32_t> Exec;
  };
  const Case cases[] = {
      {"empty", 0, 0x8000, {}},          {"one", 1, 0x4000, {}},
      {"Fits 501", 501, 0x8000, {}},     {"Needs 2", 502, 0x1C000, {}},
      {"page+3", 16387, 0x8000, 0x8000}, {"big", 200000, 0x20000, 0x20010},
      {"Last.10chr", 1020, 0x83000, {}},
  };
  auto image = NewSamDisk();
  auto fs = OpenSam(*image);
  ASSERT_TRUE(fs);
  // Cleared after creating and opening the disk, so the check after the loop proves that the adds
  // themselves mark the image changed.
  image->SetIsChanged(false);
  for (size_t i = 0; i < std::size(cases); ++i)
    ASSERT_EQ(Add(*fs, cases[i].Name, Pattern(cases[i].Size, uint8_t(i)), cases[i].Start, cases[i].Exec), "")
        << cases[i].Name;
  EXPECT_TRUE(image->IsChanged());

  const TMgtDisk disk = Oracle(*image);
  // front() is evaluated only when the check fails, so it is never called on an empty list.
  EXPECT_TRUE(disk.Problems.empty()) << disk.Problems.front();
  ASSERT_EQ(disk.Files.size(), std::size(cases));
  EXPECT_EQ(disk.FreeEntries, 80 - static_cast<int>(std::size(cases)));
  int sectors = 0;
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].Name);
    const TMgtFile* f = disk.Find(cases[i].Name);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->TypeByte, 19) << "CODE, neither protected nor hidden";
    EXPECT_EQ(f->Data, Pattern(cases[i].Size, uint8_t(i)));
    EXPECT_EQ(f->Start, cases[i].Start);
    EXPECT_EQ(f->Exec, cases[i].Exec);
    EXPECT_EQ(f->Sectors, static_cast<int>((cases[i].Size + 9 + 509) / 510));
    sectors += f->Sectors;
  }
  EXPECT_EQ(disk.FreeSectors, 1560 - sectors);

  // Read back from the sectors alone.
  auto again = OpenSam(*image);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->GetFreeSectors(), 1560 - sectors);
  EXPECT_TRUE(again->Checks().empty());
  for (size_t i = 0; i < std::size(cases); ++i) {
    const TSamFile* f = again->Find(cases[i].Name);
    ASSERT_TRUE(f) << cases[i].Name;
    EXPECT_EQ(f->Length, cases[i].Size);
    EXPECT_EQ(f->Start, cases[i].Start);
    EXPECT_EQ(Extracted(*again, cases[i].Name), Pattern(cases[i].Size, uint8_t(i)));
  }
  // Matching ignores case, as SAMDOS does.
  EXPECT_TRUE(again->Find("BIG"));
}

TEST(SamWrite, DeleteRenameProtectAndRecover) {
  auto image = NewSamDisk();
  auto fs = OpenSam(*image);
  ASSERT_TRUE(fs);
  ASSERT_EQ(Add(*fs, "Alpha", Pattern(700, 1)), "");
  ASSERT_EQ(Add(*fs, "Beta", Pattern(1500, 2)), "");
  ASSERT_EQ(Add(*fs, "Gamma", Pattern(30, 3)), "");

  ASSERT_EQ(fs->DeleteFile(*fs->Find("beta")), "");
  TMgtDisk disk = Oracle(*image);
  EXPECT_TRUE(disk.Problems.empty());
  EXPECT_FALSE(disk.Find("Beta"));
  EXPECT_EQ(disk.FreeEntries, 78);
  // With their headers Alpha takes 2 sectors and Gamma 1. Beta's three (1509 bytes) are free
  // again.
  EXPECT_EQ(disk.FreeSectors, 1560 - 2 - 1);
  ASSERT_EQ(fs->DeletedFiles().size(), 1u);
  EXPECT_TRUE(fs->DeletedFiles()[0].Recoverable);
  EXPECT_EQ(fs->DeletedFiles()[0].TypeName(), "CODE");

  ASSERT_EQ(fs->RenameFile(*fs->Find("Alpha"), "Renamed"), "");
  // The clash is found although the existing file is spelt Gamma, and the message quotes the name
  // that was asked for.
  EXPECT_EQ(fs->RenameFile(*fs->Find("Renamed"), "gamma"), "A file named gamma is already on the disk.");
  EXPECT_EQ(fs->RenameFile(*fs->Find("Renamed"), "bad*name"), "\"bad*name\" is not a valid SAM file name.");
  // Sets both flags. Together they add 0x40 and 0x80 to the type byte, and protection alone is
  // enough to stop the delete below.
  ASSERT_EQ(fs->SetAttributes(*fs->Find("Gamma"), true, true), "");
  EXPECT_EQ(fs->DeleteFile(*fs->Find("Gamma")), "Gamma is protected.");
  disk = Oracle(*image);
  ASSERT_TRUE(disk.Find("Renamed"));
  EXPECT_EQ(disk.Find("Renamed")->Data, Pattern(700, 1));
  ASSERT_TRUE(disk.Find("Gamma"));
  EXPECT_EQ(disk.Find("Gamma")->TypeByte, 19 | 0x40 | 0x80);

  ASSERT_EQ(fs->RecoverFile(fs->DeletedFiles()[0]), "");
  disk = Oracle(*image);
  EXPECT_TRUE(disk.Problems.empty());
  ASSERT_TRUE(disk.Find("Beta"));
  EXPECT_EQ(disk.Find("Beta")->Data, Pattern(1500, 2));
  EXPECT_EQ(disk.Find("Beta")->TypeByte, 19);
  EXPECT_TRUE(fs->DeletedFiles().empty());

  // Once a new file takes an erased file's sectors, it cannot come back.
  ASSERT_EQ(fs->DeleteFile(*fs->Find("Beta")), "");
  // 5009 bytes need ten sectors. The check relies on the new file taking Beta's freed sectors
  // although many others are free, and on Beta's erased entry staying listed.
  ASSERT_EQ(Add(*fs, "Reuser", Pattern(5000, 4)), "");
  ASSERT_EQ(fs->DeletedFiles().size(), 1u);
  EXPECT_FALSE(fs->DeletedFiles()[0].Recoverable);
  const auto before = ContainerBytes(*image, ctRaw);
  EXPECT_NE(fs->RecoverFile(fs->DeletedFiles()[0]), "");
  EXPECT_EQ(ContainerBytes(*image, ctRaw), before);
  EXPECT_TRUE(Oracle(*image).Problems.empty());
}

TEST(SamWrite, RefusalsChangeNothing) {
  auto image = NewSamDisk();
  auto fs = OpenSam(*image);
  ASSERT_TRUE(fs);
  ASSERT_EQ(Add(*fs, "taken", Pattern(10, 1)), "");
  const auto before = ContainerBytes(*image, ctRaw);
  // The adds run while this array is built, from first to last, so all six refusals have happened
  // before the bytes are compared with the earlier snapshot.
  const std::pair<std::string, std::string> refusals[] = {
      {Add(*fs, "TAKEN", {}), "A file named TAKEN is already on the disk."},
      {Add(*fs, "", {}), "\"\" is not a valid SAM file name."},
      {Add(*fs, "eleven char", {}), "\"eleven char\" is not a valid SAM file name."},
      {Add(*fs, "wild?", {}), "\"wild?\" is not a valid SAM file name."},
      {Add(*fs, "low", {}, 0x3FFF), "The load address 16383 is outside the SAM's memory (16384 to 540671)."},
      {Add(*fs, "toobig", Pattern(1559 * 510, 0)), "toobig needs 1560 sectors; the disk has 1559 free."},
  };
  for (const auto& [got, wanted] : refusals) EXPECT_EQ(got, wanted);
  EXPECT_EQ(ContainerBytes(*image, ctRaw), before);
  // The largest file that fits does.
  ASSERT_EQ(Add(*fs, "fills", Pattern(1559 * 510 - 9, 0)), "");
  EXPECT_EQ(fs->GetFreeSectors(), 0);
  EXPECT_TRUE(Oracle(*image).Problems.empty());
}

TEST(SamWrite, TheDirectoryHoldsEightyFiles) {
  auto image = NewSamDisk();
  auto fs = OpenSam(*image);
  ASSERT_TRUE(fs);
  // Sizes 0 to 79 take one sector each, leaving 1480 free, so the refusal of the next file can
  // only come from the full directory.
  for (int i = 0; i < 80; ++i) ASSERT_EQ(Add(*fs, "f" + std::to_string(i), Pattern(size_t(i), uint8_t(i))), "") << i;
  EXPECT_EQ(Add(*fs, "f80", {}), "The directory is full.");
  const TMgtDisk disk = Oracle(*image);
  EXPECT_TRUE(disk.Problems.empty());
  ASSERT_EQ(disk.Files.size(), 80u);
  EXPECT_EQ(disk.Find("f79")->Data, Pattern(79, 79));
}

// Entry 0 also carries MasterDOS's disc label and serial; a file written there keeps them.
TEST(SamWrite, EntryZeroKeepsTheDiscLabel) {
  auto image = NewSamDisk();
  TSectorData* first = nullptr;
  // Looked up by ID, since a sector's place in the track need not follow its number.
  for (auto& s : image->Disk().Side[0]->Track[0]->Sector)
    if (s->ID == 1) first = &s->Data;
  ASSERT_TRUE(first);
  const std::string label = "My disc   ";
  // The label is written straight into the image before the file system is opened, because opening
  // is what decides between SAMDOS and MasterDOS.
  for (size_t i = 0; i < 10; ++i) (*first)[210 + i] = static_cast<uint8_t>(label[i]);
  (*first)[252] = 0xCB;
  (*first)[253] = 0x21;
  auto fs = OpenSam(*image);
  ASSERT_TRUE(fs);
  EXPECT_EQ(fs->DosName(), "MasterDOS");
  ASSERT_EQ(Add(*fs, "first", Pattern(100, 1)), "");
  EXPECT_EQ(fs->Files().at(0).Entry, 0);
  // The pointer still refers to the image's own sector, so this reads what the add left there and
  // not a copy.
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ((*first)[210 + i], static_cast<uint8_t>(label[i]));
  EXPECT_EQ((*first)[252], 0xCB);
  EXPECT_EQ((*first)[253], 0x21);
  EXPECT_EQ((*first)[255], 0) << "still four directory tracks";
  auto again = OpenSam(*image);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->DosName(), "MasterDOS");
  EXPECT_EQ(Extracted(*again, "first"), Pattern(100, 1));
}

TEST(SamWrite, HostNamesBecomeValidUniqueSamNames) {
  // The folder and the extension go first, then the rest is cut to ten characters.
  EXPECT_EQ(SamNameFromHost("/tmp/dir/hello world.txt"), "hello worl");
  EXPECT_EQ(SamNameFromHost("C:\\x\\a*b?.bin"), "a_b_.bin");
  // A name of nothing but spaces would be empty once trimmed, so it becomes an underscore.
  EXPECT_EQ(SamNameFromHost("/tmp/  "), "_");
  auto image = NewSamDisk();
  auto fs = OpenSam(*image);
  ASSERT_TRUE(fs);
  ASSERT_EQ(Add(*fs, "longername", {}), "");
  ASSERT_EQ(Add(*fs, "longernam1", {}), "");
  // The digit replaces the last character to stay within ten. LONGERNAM1 is taken too, whatever
  // its case, so the count moves on to 2.
  EXPECT_EQ(UniqueSamName(*fs, "LONGERNAME"), "LONGERNAM2");
  EXPECT_EQ(UniqueSamName(*fs, "short"), "short");
}
