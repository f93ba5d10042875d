// CP/M directories whose entries disagree with their blocks: a file holds what its blocks
// back, entries that are not files keep their blocks, and deleted files of one name from
// several users stay apart.

#include <gtest/gtest.h>

#include "CpmFileSystem.h"
#include "DskBuilder.h"
#include "DskFormatSpecification.h"

using namespace quilvane;

namespace {

// A blank CPC data disk: 1K blocks 0-179 (0 and 1 the directory), 16 block slots an entry.
std::unique_ptr<TDSKImage> DataDisk() {
  auto image = std::make_unique<TDSKImage>();
  image->Disk().Format(TDSKFormatSpecification(3));
  // The flag is cleared after formatting, so a test starts from an image that counts as unchanged.
  image->SetIsChanged(false);
  return image;
}

// Blocks 0 to 179 make 180; the directory keeps two of them, which leaves 178 for files.
constexpr int32_t FreeBlocksOfBlankDisk = 178;

// Takes a sector by its place in CP/M order, nine to a track from ID 0xC1 up. The search goes by
// ID, so the order in which the track stores its sectors does not matter. Index 13 is track 1, ID
// 0xC1 + 4 = 0xC5. The result refers into the image, so a write through it changes the disk.
TSectorData& LogicalSector(TDSKImage& Image, int32_t Index) {
  for (auto& s : Image.Disk().Side[0]->Track[size_t(Index / 9)]->Sector)
    if (s->ID == 0xC1 + Index % 9) return s->Data;
  throw std::runtime_error("no such sector");
}

// Gives each block a pattern of its own. The first byte is Block * 31 + 1 modulo 256, 63 for block
// 2 and 94 for block 3, and since 31 is odd no two blocks of this disk start alike. A block read
// from the wrong place therefore shows up in a comparison.
std::vector<uint8_t> BlockBytes(uint16_t Block) {
  std::vector<uint8_t> bytes(1024);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(Block * 31 + i * 7 + 1);
  return bytes;
}

// A 1K block is two 512-byte sectors, and block 0 starts at logical sector 0 because no tracks are
// reserved. Block 5 is sectors 10 and 11, which are IDs 0xC2 and 0xC3 of track 1.
void FillBlock(TDSKImage& Image, uint16_t Block) {
  const auto bytes = BlockBytes(Block);
  for (int32_t k = 0; k < 2; ++k) LogicalSector(Image, Block * 2 + k).Assign(0, bytes.data() + k * 512, 512);
}

// Reads the sectors directly and not through the file system, so a test can compare the disk
// itself with BlockBytes.
std::vector<uint8_t> ReadBlock(TDSKImage& Image, uint16_t Block) {
  std::vector<uint8_t> bytes;
  for (int32_t k = 0; k < 2; ++k)
    for (size_t i = 0; i < 512; ++i) bytes.push_back(LogicalSector(Image, Block * 2 + k)[i]);
  return bytes;
}

// One directory entry as the tests spell it. The initialisers depend on the field order here, in
// which S2 and Rc come before S1; on the disk S1 comes before S2 and Rc, and PutEntry does the
// reordering.
struct DirEntry {
  uint8_t User = 0;
  // Eight name characters and three of extension, padded with blanks and without a dot. PutEntry
  // reads exactly 11 characters, so a shorter text must not be given.
  std::string Name11;
  uint8_t Ex = 0, S2 = 0, Rc = 0, S1 = 0;
  // One byte a pointer, enough for a disk of 180 blocks. At most 16 fit in the 32-byte entry;
  // slots left out stay 0, which means no block.
  std::vector<uint8_t> Blocks;
};

// Writes the entry's bytes straight into the directory sectors, which allows entries with counts
// and user bytes that contradict their blocks. The tests place their entries before they call
// OpenFs.
void PutEntry(TDSKImage& Image, int32_t Index, const DirEntry& E) {
  std::vector<uint8_t> e(32, 0);
  e[0] = E.User;
  for (size_t i = 0; i < 11; ++i) e[1 + i] = static_cast<uint8_t>(E.Name11[i]);
  e[12] = E.Ex;
  e[13] = E.S1;
  e[14] = E.S2;
  e[15] = E.Rc;
  for (size_t i = 0; i < E.Blocks.size(); ++i) e[16 + i] = E.Blocks[i];
  // Sixteen entries of 32 bytes fill a sector: entry 5 lies at offset 160 of sector 0, entry 17 at
  // offset 32 of sector 1.
  LogicalSector(Image, Index * 32 / 512).Assign(size_t(Index * 32 % 512), e.data(), e.size());
}

// A fatal ASSERT needs a function returning void, so a failed open is recorded here with its
// message and the empty pointer still goes back to the caller.
std::unique_ptr<TCpmFileSystem> OpenFs(TDSKImage& Image) {
  std::string message;
  auto fs = TCpmFileSystem::Open(Image, message);
  EXPECT_TRUE(fs) << message;
  return fs;
}

// A run of consecutive block numbers: Blocks(10, 16) is 10 to 25, which fills every slot of one
// entry.
std::vector<uint8_t> Blocks(uint8_t First, size_t Count) {
  std::vector<uint8_t> b;
  for (size_t i = 0; i < Count; ++i) b.push_back(static_cast<uint8_t>(First + i));
  return b;
}

TCpmName Name(const std::string& Text) {
  TCpmName n{};
  EXPECT_TRUE(ParseCpmName(Text, n)) << Text;
  return n;
}

// Looks for a part of a text, so the expected wording may stand inside a longer note.
bool Contains(const std::vector<std::string>& Texts, const std::string& Part) {
  return std::any_of(Texts.begin(), Texts.end(),
                     [&](const std::string& t) { return t.find(Part) != std::string::npos; });
}

}  // namespace

// Each case writes raw entries to a fresh disk, then compares the size, both kinds of extraction,
// the notes and the free blocks with what the named blocks can hold.
TEST(CpmDirectory, AFileHoldsWhatItsBlocksBack) {
  struct Case {
    const char* What;
    std::vector<DirEntry> Entries;
    std::vector<int> Layout;  // per 1K of the file: the block read there, or -1 for a hole of zeros
    // The expected length in bytes; the bytes built from Layout are cut to it.
    uint32_t Size;
    std::string Note;  // part of the file's note, or empty when it has none
  };
  // An entry's extent number is S2 * 32 + Ex, and Rc counts records of 128 bytes. For BIG that is
  // 63 * 32 + 31 = 2047, so the claim is 2048 extents of 16384 bytes, or 33554432. SHORT claims
  // 128 records, 16384 bytes, but has one block of 1024. A gap between extents or slots reads as
  // zeros, while extents missing at the front are left out, so TAIL starts with block 7.
  const std::vector<Case> cases = {
      {"a count at extent 2047 with no block",
       {{0, "BIG     BIN", 0x1F, 0x3F, 0x80, 0, {}}},
       {},
       0,
       "0:BIG.BIN: the directory gives 33554432 bytes but names no blocks; it is read as 0 bytes."},
      {"a full count with one block",
       {{0, "SHORT   BIN", 0, 0, 0x80, 0, {5}}},
       {5},
       1024,
       "0:SHORT.BIN: the directory gives 16384 bytes, but its blocks hold only 1024."},
      {"a missing extent between two present ones",
       {{0, "HOLE    BIN", 0, 0, 0x80, 0, Blocks(10, 16)}, {0, "HOLE    BIN", 2, 0, 8, 0, {40}}},
       [] {
         // Extent 0 gives blocks 10 to 25, the missing extent 1 gives 16K of zeros, and the 8
         // records of extent 2 fill block 40: 16 + 16 + 1 = 33K.
         std::vector<int> l;
         for (int b = 10; b < 26; ++b) l.push_back(b);
         for (int k = 0; k < 16; ++k) l.push_back(-1);
         l.push_back(40);
         return l;
       }(),
       33 * 1024,
       "0:HOLE.BIN lacks extent 1, which read as zeros."},
      {"extents missing before the first present one",
       {{0, "TAIL    BIN", 2, 0, 8, 0, {7}}},
       {7},
       1024,
       "0:TAIL.BIN lacks extents 0 to 1; it is read from extent 2."},
      {"a free slot inside an entry", {{0, "SPARSE  BIN", 0, 0, 24, 0, {5, 0, 6}}}, {5, -1, 6}, 3072, ""},
      {"a whole file of two extents with an exact last record",
       {{0, "WHOLE   BIN", 0, 0, 0x80, 0, Blocks(20, 16)}, {0, "WHOLE   BIN", 1, 0, 3, 100, {50}}},
       [] {
         // Extent 0 is full with blocks 20 to 35. Extent 1 has three records, and its S1 of 100
         // says how many bytes of the last one count: 16384 + 256 + 100 = 16740.
         std::vector<int> l;
         for (int b = 20; b < 36; ++b) l.push_back(b);
         l.push_back(50);
         return l;
       }(),
       16384 + 2 * 128 + 100,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    auto image = DataDisk();
    // Every data block gets its pattern, including those no entry names, so reading a wrong block
    // cannot pass for a hole. Blocks 0 and 1 are left out because they hold the directory.
    for (uint16_t b = 2; b < 180; ++b) FillBlock(*image, b);
    for (size_t i = 0; i < c.Entries.size(); ++i) PutEntry(*image, int32_t(i), c.Entries[i]);
    auto fs = OpenFs(*image);
    // Entries of several extents must join into one file. The fatal check also guards the access
    // to Files()[0] below.
    ASSERT_EQ(fs->Files().size(), 1u);
    const TCpmFile& f = fs->Files()[0];
    EXPECT_EQ(f.CpmSize, c.Size);
    EXPECT_EQ(f.GetDataSize(), c.Size);
    std::vector<uint8_t> expected;
    for (const int b : c.Layout) {
      const auto bytes = b < 0 ? std::vector<uint8_t>(1024, 0) : BlockBytes(static_cast<uint16_t>(b));
      expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    // Cuts off the unused end of the last block: WHOLE has 17 blocks, 17408 bytes, of which 16740
    // belong to the file.
    expected.resize(c.Size);
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(fs->Extract(f, ceData, out, error)) << error;
    EXPECT_EQ(out, expected);
    // Both ways of extracting must give the same bytes for these files.
    ASSERT_TRUE(fs->Extract(f, ceRaw, out, error)) << error;
    EXPECT_EQ(out, expected);
    if (c.Note.empty()) {
      EXPECT_TRUE(f.Notes.empty()) << f.Notes.front();
    } else {
      EXPECT_TRUE(Contains(f.Notes, c.Note)) << (f.Notes.empty() ? "no notes" : f.Notes.front());
      // A file's note must also turn up among the checks of the whole file system.
      EXPECT_TRUE(Contains(fs->Checks(), c.Note));
    }
    // Holes take up no block, and a set counts each block once. HOLE uses 17 blocks, so 178 - 17 =
    // 161 stay free.
    std::set<int> used;
    for (const int b : c.Layout)
      if (b >= 0) used.insert(b);
    EXPECT_EQ(fs->GetFreeBlocks(), FreeBlocksOfBlankDisk - int32_t(used.size()));
  }
}

// Going by the counts would mean eight files of 32 MB, 256 MB in all; going by the blocks, each is
// empty.
TEST(CpmDirectory, EightHugeCountsWithoutBlocksMakeEightEmptyFiles) {
  // Entries claiming the last extent a directory can number, on a 180K disk.
  auto image = DataDisk();
  // The digit keeps the names apart, so the entries do not join into one file; with three blanks
  // the name part is eight characters long.
  for (int i = 0; i < 8; ++i) PutEntry(*image, i, {0, "HUGE" + std::to_string(i) + "   BIN", 0x1F, 0x3F, 0x80, 0, {}});
  auto fs = OpenFs(*image);
  ASSERT_EQ(fs->Files().size(), 8u);
  for (const TCpmFile& f : fs->Files()) {
    EXPECT_EQ(f.GetDataSize(), 0u) << f.Name;
    EXPECT_EQ(f.ClaimedSize, 33554432u);
    // The buffer starts with one byte, so finding it empty afterwards shows that Extract clears
    // what was there.
    std::vector<uint8_t> out{1};
    std::string error;
    ASSERT_TRUE(fs->Extract(f, ceRaw, out, error));
    EXPECT_TRUE(out.empty());
  }
  EXPECT_EQ(fs->GetFreeBlocks(), FreeBlocksOfBlankDisk);
}

// An entry with a foreign user byte is not listed as a file, but unless it is a label or a date
// stamp its blocks must not be given to new files.
TEST(CpmDirectory, BlocksOfEntriesThatAreNotFilesStayTaken) {
  struct Case {
    const char* What;
    uint8_t UserByte;
    // The directory slot matters for date stamps, which CP/M keeps in every fourth entry, here
    // slot 3.
    int32_t Index;
    bool Kept;
  };
  const Case cases[] = {
      {"user 16", 0x10, 0, true},       {"user 31", 0x1F, 0, true},      {"a byte no CP/M writes", 0x47, 0, true},
      {"a disc label", 0x20, 0, false}, {"date stamps", 0x21, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    auto image = DataDisk();
    for (uint16_t b = 2; b < 9; ++b) FillBlock(*image, b);
    // Seven blocks 2-8 in the pointer bytes, as a real image's user 16 entry has them.
    PutEntry(*image, c.Index, {c.UserByte, "HELD    BIN", 0, 0, 56, 0, Blocks(2, 7)});
    // A deleted file in one of those blocks.
    PutEntry(*image, 5, {0xE5, "GONE    BIN", 0, 0, 8, 0, {4}});
    auto fs = OpenFs(*image);
    EXPECT_TRUE(fs->Files().empty());
    EXPECT_EQ(fs->GetFreeBlocks(), FreeBlocksOfBlankDisk - (c.Kept ? 7 : 0));
    ASSERT_EQ(fs->DeletedFiles().size(), 1u);
    // The deleted file's only block is 4, one of the seven the entry names. It can come back only
    // where the entry does not hold that block.
    EXPECT_EQ(fs->DeletedFiles()[0].Recoverable, !c.Kept);
    if (c.UserByte >= 0x10 && c.UserByte <= 0x1F) {
      EXPECT_TRUE(Contains(fs->Checks(), "A directory entry of users 16 to 31 names blocks"));
    }
    // With a label or date stamps no blocks are held, so the filling test below has nothing to
    // protect.
    if (!c.Kept) continue;
    // Filling the disk leaves those blocks as they were; a byte more is refused.
    TCpmAddRequest fill;
    fill.Name = Name("FILL.BIN");
    // Seven held blocks leave 171 free, 175104 bytes; the request asks for 175105 and must fail
    // without using up space, since the exact fit is tried next.
    fill.Data.assign(size_t(fs->GetFreeBytes()) + 1, 0x55);
    EXPECT_NE(fs->AddFile(fill), "");
    fill.Data.pop_back();
    ASSERT_EQ(fs->AddFile(fill), "");
    EXPECT_EQ(fs->GetFreeBlocks(), 0);
    for (uint16_t b = 2; b < 9; ++b) EXPECT_EQ(ReadBlock(*image, b), BlockBytes(b)) << "block " << b;
    // Blocks below 9 are the directory and the held ones, so the new file may use none of them.
    for (const uint16_t b : fs->Find(0, fill.Name)->Blocks) EXPECT_GE(b, 9);
    EXPECT_FALSE(Contains(fs->Checks(), "used by both"));
  }
}

TEST(CpmDirectory, DeletedFilesOfOneNameFromSeveralUsersStayApart) {
  auto image = DataDisk();
  auto fs = OpenFs(*image);
  std::vector<uint8_t> small(5000), large(40000);
  // The two contents differ in length and in pattern, so a recovery that mixed the users' blocks
  // would show.
  for (size_t i = 0; i < small.size(); ++i) small[i] = static_cast<uint8_t>(i * 3);
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 5 + 1);
  for (const auto& [user, data] : {std::pair{0, &small}, std::pair{1, &large}, std::pair{2, &small}}) {
    TCpmAddRequest r;
    r.Name = Name(user == 2 ? "OTHER.TXT" : "A.TXT");
    r.User = static_cast<uint8_t>(user);
    r.Data = *data;
    ASSERT_EQ(fs->AddFile(r), "");
  }
  ASSERT_EQ(fs->DeleteFile(*fs->Find(0, Name("A.TXT"))), "");
  ASSERT_EQ(fs->DeleteFile(*fs->Find(1, Name("A.TXT"))), "");
  ASSERT_EQ(fs->DeletedFiles().size(), 2u);
  for (const TCpmFile& d : fs->DeletedFiles()) {
    EXPECT_EQ(d.Name, "A.TXT");
    EXPECT_TRUE(d.Recoverable);
  }
  EXPECT_EQ(CpmFileTable(*fs, true).Rows[1].Cells[4], "recoverable");
  // Both come back, each whole, into users of their own; a clash in one user is refused.
  ASSERT_EQ(fs->RecoverFile(fs->DeletedFiles()[0], 0), "");
  // The recovered file has left the list, so index 0 now means the 40000-byte file of user 1.
  ASSERT_EQ(fs->DeletedFiles().size(), 1u);
  // A refused recovery must leave the deleted file as it was; the next line recovers the same one
  // into user 1.
  EXPECT_EQ(fs->RecoverFile(fs->DeletedFiles()[0], 0), "A file A.TXT already exists in user 0.");
  ASSERT_EQ(fs->RecoverFile(fs->DeletedFiles()[0], 1), "");
  std::vector<std::vector<uint8_t>> back;
  for (const uint8_t user : {0, 1}) {
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(fs->Extract(*fs->Find(user, Name("A.TXT")), ceData, out, error)) << error;
    back.push_back(out);
  }
  // User 0 has the small file and user 1 the large one, so the list of deleted files kept the
  // order in which they were added.
  EXPECT_EQ(back, (std::vector<std::vector<uint8_t>>{small, large}));
  EXPECT_TRUE(fs->Checks().empty()) << fs->Checks().front();
}

TEST(CpmDirectory, DeletedEntriesInterleavedInTheDirectoryChainByTheirBlocks) {
  // Two deleted X.BIN of two extents each; the second extents are listed in the other order.
  auto image = DataDisk();
  // The first file has blocks 2 to 17 and goes on at 18 in entry 3; the second has 20 to 35 and
  // goes on at 36 in entry 2. Pairing the entries in directory order would cross the two files.
  PutEntry(*image, 0, {0xE5, "X       BIN", 0, 0, 0x80, 0, Blocks(2, 16)});
  PutEntry(*image, 1, {0xE5, "X       BIN", 0, 0, 0x80, 0, Blocks(20, 16)});
  PutEntry(*image, 2, {0xE5, "X       BIN", 1, 0, 8, 0, {36}});
  PutEntry(*image, 3, {0xE5, "X       BIN", 1, 0, 16, 0, {18, 19}});
  auto fs = OpenFs(*image);
  ASSERT_EQ(fs->DeletedFiles().size(), 2u);
  EXPECT_EQ(fs->DeletedFiles()[0].Entries, (std::vector<int32_t>{0, 3}));
  // Sixteen blocks from extent 0 and two from extent 1, whose 16 records fill them.
  EXPECT_EQ(fs->DeletedFiles()[0].CpmSize, 18u * 1024);
  EXPECT_EQ(fs->DeletedFiles()[1].Entries, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(fs->DeletedFiles()[1].CpmSize, 17u * 1024);
  for (const TCpmFile& d : fs->DeletedFiles()) EXPECT_TRUE(d.Recoverable) << d.Entries.front();
  // One file's entries, even with an extent missing, stay one file that cannot be recovered.
  auto lone = DataDisk();
  PutEntry(*lone, 0, {0xE5, "Y       BIN", 0, 0, 0x80, 0, Blocks(2, 16)});
  PutEntry(*lone, 1, {0xE5, "Y       BIN", 2, 0, 8, 0, {40}});
  fs = OpenFs(*lone);
  ASSERT_EQ(fs->DeletedFiles().size(), 1u);
  // Extent 1 is missing between 0 and 2, so the file is still listed but cannot be brought back.
  EXPECT_FALSE(fs->DeletedFiles()[0].Recoverable);
}
