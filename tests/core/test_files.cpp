// The CP/M, AMSDOS, +3DOS and SAM file systems on the model: layouts, listing, headers,
// extraction, edits, refusals and checks.

#include <gtest/gtest.h>

#include "CpmFileSystem.h"
#include "DskBuilder.h"
#include "DskFormatSpecification.h"
#include "SamFileSystem.h"

using namespace quilvane;

namespace {

// A freshly formatted image of a built-in format; Spec writes +3/PCW specification bytes 0-9.
std::unique_ptr<TDSKImage> Formatted(int32_t Row, std::vector<uint8_t> Spec = {}) {
  auto image = std::make_unique<TDSKImage>();
  image->Disk().Format(TDSKFormatSpecification(Row));
  // Spec overwrites the first sector from byte 0, whatever the format put there. An empty Spec
  // leaves the sector as formatted.
  for (size_t i = 0; i < Spec.size(); ++i) image->Disk().FirstSector()->Data[i] = Spec[i];
  // The flag is cleared so that a later IsChanged tells only of edits made by the test itself.
  image->SetIsChanged(false);
  return image;
}

// i * 7 alone repeats every 256 bytes, so adding i >> 8 makes neighbouring runs of 256 differ and
// a swapped sector shows up. With Seed 3, byte 0 is 3, byte 1 is 10 and byte 256 is 4.
std::vector<uint8_t> Pattern(size_t Size, uint8_t Seed) {
  std::vector<uint8_t> bytes(Size);
  for (size_t i = 0; i < Size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + Seed + (i >> 8));
  return bytes;
}

std::vector<uint8_t> Serialised(TDSKImage& Image) { return test::SaveBytes(Image, diExtendedDSK); }

TCpmName Name(const std::string& Text) {
  TCpmName n{};
  // A helper that returns a value cannot use the fatal ASSERT macros, so a bad name is reported
  // here and the test runs on.
  EXPECT_TRUE(ParseCpmName(Text, n)) << Text;
  return n;
}

// Returns null after a failure that does not stop the test, so a caller that must not go on needs
// its own ASSERT_TRUE. Edits through the result land in Image, which has to outlive it.
std::unique_ptr<TCpmFileSystem> OpenFs(TDSKImage& Image) {
  std::string message;
  auto fs = TCpmFileSystem::Open(Image, message);
  EXPECT_TRUE(fs) << message;
  return fs;
}

// Passes on AddFile's answer: an empty string for success, otherwise the reason for the refusal.
// No header is asked for, so the bytes are stored as given.
std::string Add(TCpmFileSystem& Fs, const std::string& File, std::vector<uint8_t> Data, uint8_t User = 0) {
  TCpmAddRequest r;
  r.Name = Name(File);
  r.User = User;
  r.Data = std::move(Data);
  return Fs.AddFile(r);
}

// Directory entry Index of a fresh data-format disk (the directory starts at track 0, ID C1).
TSectorData& DirectorySector(TDSKImage& Image, int32_t Index) {
  // Sectors are looked up by ID because their order on the track need not follow the numbers. An
  // entry takes 32 bytes, 16 to a sector: entry 17 is in sector C2, at offset 32.
  for (auto& s : Image.Disk().Side[0]->Track[0]->Sector)
    if (s->ID == 0xC1 + Index * 32 / 512) return s->Data;
  throw std::runtime_error("no directory sector");
}
// Writes straight into the sector, past any open file system, so the tests place their entries
// before calling OpenFs.
void PutEntry(TDSKImage& Image, int32_t Index, const std::vector<uint8_t>& Bytes) {
  TSectorData& data = DirectorySector(Image, Index);
  for (size_t i = 0; i < Bytes.size(); ++i) data[(Index * 32) % 512 + i] = Bytes[i];
}
// Builds a directory entry by hand. Name11 must have its full 11 characters, padded with spaces
// and without a dot, since it is read to that length unchecked. Rc counts records of 128 bytes,
// and each block number takes a single byte, so this suits only layouts with narrow pointers and
// at most 16 blocks.
std::vector<uint8_t> Entry(uint8_t User, const std::string& Name11, uint8_t Ex, uint8_t Rc,
                           std::vector<uint8_t> Blocks) {
  std::vector<uint8_t> e(32, 0);
  e[0] = User;
  for (size_t i = 0; i < 11; ++i) e[1 + i] = static_cast<uint8_t>(Name11[i]);
  e[12] = Ex;
  e[15] = Rc;
  for (size_t i = 0; i < Blocks.size(); ++i) e[16 + i] = Blocks[i];
  return e;
}

}  // namespace

TEST(Files, LayoutsComeFromIdsSpecificationOrFormatRow) {
  struct Case {
    const char* What;
    int32_t Row;
    std::vector<uint8_t> Spec;
    const char* Layout;  // empty: none
    int32_t Blocks, Entries, Reserved;
    bool Wide;
  };
  // Ten bytes of 0xE5 stand for a disk without a specification, which must fall back to a layout
  // marked as assumed.
  const std::vector<uint8_t> blank(10, 0xE5);
  // The block counts follow from the space after the reserved tracks, rounded down. For the +3, 39
  // tracks of 9 sectors of 512 bytes are 179712 bytes, or 175 whole blocks of 1K. For the PCW 720K
  // disk, 159 tracks give 357 blocks of 2K, too many for one-byte numbers, so Wide is true.
  const Case cases[] = {
      {"CPC system by IDs", 2, {}, "CPC system", 171, 64, 2, false},
      {"CPC data by IDs", 3, {}, "CPC data", 180, 64, 0, false},
      {"+3 specification", 0, {0, 0, 40, 9, 2, 1, 3, 2, 42, 82}, "PCW/+3 (specification)", 175, 64, 1, false},
      {"PCW 720K specification",
       1,
       {3, 0x81, 80, 9, 2, 1, 4, 4, 42, 82},
       "PCW double-sided (specification)",
       357,
       256,
       1,
       true},
      {"+3 without specification", 0, blank, "Amstrad PCW/Spectrum +3 (assumed)", 175, 64, 1, false},
      {"720K without specification", 1, blank, "Amstrad PCW CF2DD (assumed)", 357, 256, 1, true},
      {"CPC IBM by geometry", 7, {}, "Amstrad CPC IBM", 156, 64, 1, false},
      {"first sector neither", 0, {0x47, 0x11}, "", 0, 0, 0, false},
      {"sides one after the other", 1, {3, 0x82, 80, 9, 2, 1, 4, 4, 42, 82}, "", 0, 0, 0, false},
      {"specification without blocks", 0, {0, 0, 40, 9, 2, 1, 3, 0, 42, 82}, "", 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    auto image = Formatted(c.Row, c.Spec);
    if (c.Row == 7) {
      // CPC IBM carries no specification: it is told by its eight sectors and a directory.
      const auto entry = Entry(0, "A       BIN", 0, 0, {});
      // With one reserved track the directory begins on track 1, and its first entry goes at the
      // start of the sector with ID 1.
      for (auto& s : image->Disk().Side[0]->Track[1]->Sector)
        if (s->ID == 1)
          for (size_t i = 0; i < entry.size(); ++i) s->Data[i] = entry[i];
    }
    const TCpmLayoutResult r = DetectCpmLayout(image->Disk());
    // An empty Layout marks a disk that must be refused: detection has to give a reason, and Open
    // has to fail on the same disk.
    if (!*c.Layout) {
      EXPECT_FALSE(r.Layout);
      EXPECT_FALSE(r.Message.empty());
      std::string message;
      EXPECT_FALSE(TCpmFileSystem::Open(*image, message));
      continue;
    }
    ASSERT_TRUE(r.Layout) << r.Message;
    EXPECT_EQ(r.Layout->Name, c.Layout);
    EXPECT_EQ(r.Layout->GetBlockCount(), c.Blocks);
    EXPECT_EQ(r.Layout->GetDirEntries(), c.Entries);
    EXPECT_EQ(r.Layout->ReservedTracks, c.Reserved);
    EXPECT_EQ(r.Layout->GetWidePointers(), c.Wide);
    // A mask of 0 means one directory entry covers one extent of 16K, on which the entry counts in
    // the later tests rest.
    EXPECT_EQ(r.Layout->GetExtentMask(), 0);
  }
}

// HiForm and Ultra 208 share their geometry (and SuperMat fits inside it): a blank disk
// is told by the sector order its format lays down, and one that has neither order is
// not guessed.
TEST(Files, BlankDirectoriesAreReadInTheFormatWhoseSectorOrderTheDiskHas) {
  for (const int32_t row : {4, 5, 6, 7}) {
    auto image = Formatted(row);
    const TCpmLayoutResult r = DetectCpmLayout(image->Disk());
    ASSERT_TRUE(r.Layout) << row << ": " << r.Message;
    // Name and reserved tracks are compared with the row's own specification, so a format read as
    // one of its look-alikes fails here.
    EXPECT_EQ(r.Layout->Name, TDSKFormatSpecification(row).Name);
    EXPECT_EQ(r.Layout->ReservedTracks, TDSKFormatSpecification(row).ResTracks);
  }
  // Row 4's geometry is kept and only the sector order changes, so the order alone can be the
  // cause of the refusal.
  TDSKFormatSpecification neither(4);
  neither.Interleave = 2;
  auto image = std::make_unique<TDSKImage>();
  image->Disk().Format(neither);
  const TCpmLayoutResult r = DetectCpmLayout(image->Disk());
  EXPECT_FALSE(r.Layout);
  EXPECT_FALSE(r.Message.empty());
}

// A file on a HiForm disk makes the SuperMat reading of its first track plausible too
// (zero bytes look like user 0 entries); the sector order still names HiForm.
TEST(Files, AFileDoesNotMakeAHiFormDiskAmbiguous) {
  auto image = Formatted(4);
  {
    // The file system is gone at the end of this block, and detection then works from the disk
    // alone.
    auto fs = OpenFs(*image);
    ASSERT_TRUE(fs);
    ASSERT_EQ(Add(*fs, "ZEROS.BIN", std::vector<uint8_t>(4096, 0)), "");
  }
  const TCpmLayoutResult r = DetectCpmLayout(image->Disk());
  ASSERT_TRUE(r.Layout) << r.Message;
  EXPECT_EQ(r.Layout->Name, TDSKFormatSpecification(4).Name);
}

TEST(Files, AddedFilesListAndExtractAtTheirSizesOnEveryLayout) {
  // The sizes lie around the steps of the format: a record is 128 bytes and an entry covers 16384,
  // so 16385 bytes need a second entry and 65537 a fifth. The odd sizes must come back exactly,
  // not rounded up to whole records.
  const size_t sizes[] = {0, 1, 127, 128, 16383, 16384, 16385, 65537};
  for (const int32_t row : {0, 1, 2, 3}) {
    SCOPED_TRACE(row);
    // Rows 0 and 1 get a blank specification and use their assumed layouts; rows 2 and 3 are told
    // by their sector IDs.
    auto image = Formatted(row, row <= 1 ? std::vector<uint8_t>(10, 0xE5) : std::vector<uint8_t>{});
    auto fs = OpenFs(*image);
    ASSERT_TRUE(fs);
    const int64_t freeBefore = fs->GetFreeBytes();
    for (size_t i = 0; i < std::size(sizes); ++i)
      ASSERT_EQ(Add(*fs, "F" + std::to_string(sizes[i]) + ".BIN", Pattern(sizes[i], uint8_t(i)), uint8_t(i % 3)), "");
    EXPECT_TRUE(image->IsChanged());
    TCpmFileSystem again(*image, fs->Layout());  // read back from the sectors alone
    ASSERT_EQ(again.Files().size(), std::size(sizes));
    int64_t used = 0;
    for (size_t i = 0; i < std::size(sizes); ++i) {
      const TCpmFile* f = again.Find(uint8_t(i % 3), Name("F" + std::to_string(sizes[i]) + ".BIN"));
      ASSERT_TRUE(f);
      EXPECT_EQ(f->CpmSize, sizes[i]);
      EXPECT_EQ(f->GetDataSize(), sizes[i]);
      std::vector<uint8_t> out;
      std::string error;
      ASSERT_TRUE(again.Extract(*f, ceData, out, error)) << error;
      EXPECT_EQ(out, Pattern(sizes[i], uint8_t(i)));
      // Space is counted in whole blocks, so the free bytes must fall by the blocks held, not by
      // the sum of the file sizes.
      used += int64_t(f->Blocks.size()) * fs->Layout().BlockSize;
    }
    EXPECT_EQ(again.GetFreeBytes(), freeBefore - used);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(again.Checks().empty()) << again.Checks().front();
  }
}

TEST(Files, HeadersAreBuiltWithTheirChecksumsAndStripped) {
  auto image = Formatted(3);
  auto fs = OpenFs(*image);
  struct Case {
    const char* File;
    TFileHeaderKind Kind;
    uint8_t Type;
    uint16_t Load, Exec;
    size_t Size;
    const char* TypeName;
    const char* LoadText;
  };
  const Case cases[] = {
      {"GAME.BIN", fhAmsdos, AmsdosBinary, 0x4000, 0x4010, 1000, "Binary", "4000"},
      {"PROG.BAS", fhAmsdos, AmsdosBasic, 0x0170, 0, 70000, "BASIC", "0170"},
      {"CODE.BIN", fhPlus3dos, Plus3Code, 0x8000, 0x8000, 300, "Code", "8000"},
      {"RUN.BAS", fhPlus3dos, Plus3Program, 10, 129, 129, "Program", "LINE 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    TCpmAddRequest r;
    r.Name = Name(c.File);
    r.Data = Pattern(c.Size, 3);
    r.Header = c.Kind;
    r.HeaderType = c.Type;
    r.Load = c.Load;
    r.Exec = c.Exec;
    ASSERT_EQ(fs->AddFile(r), "");
    const TCpmFile* f = fs->Find(0, r.Name);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Header.Kind, c.Kind);
    EXPECT_EQ(f->Header.Length, c.Size);
    EXPECT_EQ(f->Header.TypeName(), c.TypeName);
    EXPECT_EQ(f->Header.LoadText(), c.LoadText);
    // The header is part of the file on disk and adds 128 bytes to CpmSize, while Header.Length
    // counts the data alone.
    EXPECT_EQ(f->CpmSize, c.Size + 128);
    std::vector<uint8_t> data, whole;
    std::string error;
    ASSERT_TRUE(fs->Extract(*f, ceData, data, error));
    EXPECT_EQ(data, r.Data);
    ASSERT_TRUE(fs->Extract(*f, ceKeepHeader, whole, error));
    ASSERT_EQ(whole.size(), c.Size + 128);
    if (c.Kind == fhAmsdos) {
      uint32_t sum = 0;
      // The AMSDOS checksum is the sum of bytes 0 to 66, stored low byte first in bytes 67 and 68.
      for (int i = 0; i < 67; ++i) sum += whole[i];
      EXPECT_EQ(whole[67] | (whole[68] << 8), sum & 0xFFFF);
      // The 16-bit field keeps only the low part of the length, and the three bytes from 64 hold
      // all of it: for 70000 bytes the first reads 4464 and the second 70000.
      EXPECT_EQ(whole[24] | (whole[25] << 8), c.Size & 0xFFFF);
      EXPECT_EQ(whole[64] | (whole[65] << 8) | (whole[66] << 16), c.Size);
      EXPECT_EQ(std::string(whole.begin() + 1, whole.begin() + 12), std::string(r.Name.begin(), r.Name.end()));
    } else {
      uint32_t sum = 0;
      // The +3DOS checksum covers bytes 0 to 126 and is kept modulo 256 in the last byte of the
      // header.
      for (int i = 0; i < 127; ++i) sum += whole[i];
      EXPECT_EQ(whole[127], sum & 0xFF);
      EXPECT_EQ(std::string(whole.begin(), whole.begin() + 8), "PLUS3DOS");
      EXPECT_EQ(whole[11] | (whole[12] << 8), c.Size + 128);
    }
  }
  TCpmAddRequest big;
  big.Name = Name("BIG.BIN");
  big.Data = Pattern(70000, 1);
  big.Header = fhPlus3dos;
  EXPECT_EQ(fs->AddFile(big), "A +3DOS header holds at most 65535 bytes of data.");
}

TEST(Files, ADamagedHeaderIsReadAsDataAndReported) {
  auto image = Formatted(3);
  auto fs = OpenFs(*image);
  TCpmName n = Name("GAME.BIN");
  auto header = BuildAmsdosHeader(0, n, AmsdosBinary, 0x4000, 0x4000, 200);
  std::vector<uint8_t> bytes(header.begin(), header.end());
  // Flipping every bit of the checksum's low byte makes a mismatch certain, while the rest of the
  // header stays well formed.
  bytes[67] ^= 0xFF;
  // 128 bytes of header and the 200 bytes of data it announces make 328, all of which count as
  // data once the header is rejected.
  bytes.resize(328, 0x55);
  ASSERT_EQ(Add(*fs, "GAME.BIN", bytes), "");
  const TCpmFile* f = fs->Find(0, n);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Header.Kind, fhNone);
  EXPECT_EQ(f->GetDataSize(), 328u);
  ASSERT_EQ(fs->Checks().size(), 1u);
  EXPECT_EQ(fs->Checks()[0], "0:GAME.BIN: its AMSDOS header fails its checksum; it is read as data.");
}

TEST(Files, RealDisksShowTheirHeaders) {
  struct Case {
    const char* Fixture;
    const char* File;
    TFileHeaderKind Kind;
    uint8_t Type;
    uint16_t Load;
    uint32_t Size;
  };
  const Case cases[] = {
      {"programandala-net__solo-forth__disk_0_boot.180.dsk", "SOLO.BIN", fhPlus3dos, 3, 0x5E00, 31055},
      {"programandala-net__solo-forth__disk_0_boot.720.dsk", "DISK", fhPlus3dos, 0, 1, 77},
      {"ha1tch__plus3__hello.dsk", "HELLO.BAS", fhPlus3dos, 0, 0x8080, 29},
      {"muckypaws__AmstradCPC__PinballCode.dsk", "ADAM.BIN", fhAmsdos, 2, 0x4E20, 11639},
      // 128 zero bytes pass the bare checksum; a protected track lacks one of its sectors, as cpmcp finds too.
      {"muckypaws__AmstradCPC__PinballCode.dsk", "BOUNCE.ADM", fhNone, 0, 0, 2816},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Fixture) + " " + c.File);
    TLoadResult imageLoaded = LoadImageFile(test::RealFixture(c.Fixture));
    ASSERT_TRUE(imageLoaded.Image);
    // The load result owns the image, so it must stay alive as long as this reference and the file
    // system opened on it.
    TDSKImage& image = *imageLoaded.Image;
    auto fs = OpenFs(image);
    ASSERT_TRUE(fs);
    const TCpmFile* f = fs->Find(0, Name(c.File));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Header.Kind, c.Kind);
    EXPECT_EQ(f->Header.Type, c.Type);
    EXPECT_EQ(f->Header.Load, c.Load);
    EXPECT_EQ(f->GetDataSize(), c.Size);
    std::vector<uint8_t> out;
    std::string error;
    // The row without a header is also the one that cannot be extracted: its size is still listed
    // from the directory, but Extract must fail and name the block.
    if (c.Kind == fhNone) {
      EXPECT_FALSE(fs->Extract(*f, ceData, out, error));
      EXPECT_EQ(error, "BOUNCE.ADM: block 40 cannot be read.");
      continue;
    }
    ASSERT_TRUE(fs->Extract(*f, ceData, out, error)) << error;
    EXPECT_EQ(out.size(), c.Size);
  }
}

TEST(Files, FullDiskAndFullDirectoryRefuseAndChangeNothing) {
  auto image = Formatted(3);
  auto fs = OpenFs(*image);
  // 50 small files leave 14 entries and every block.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(Add(*fs, "F" + std::to_string(i), {}), "");
  // The flag is cleared and the image saved after the small files are in, so that any trace left
  // by a refused add shows below.
  image->SetIsChanged(false);
  const auto before = Serialised(*image);
  // The directory takes 2 of the 180 blocks of 1K, which leaves 178K, as the empty files use none.
  // 179K would need 12 entries, fewer than the 14 free, so only the space can refuse it.
  EXPECT_EQ(Add(*fs, "BIG.BIN", Pattern(179 * 1024, 1)), "The disk is full: the file needs 179K and 178K are free.");
  // 15 extents make 240K, which is more than the free space too, so the expected text also fixes
  // that the directory is checked before the blocks.
  EXPECT_EQ(Add(*fs, "LONG.BIN", Pattern(15 * 16384, 1)),
            "The directory is full: the file needs 15 entries and 14 are free.");
  EXPECT_EQ(Add(*fs, "F1", {}), "A file F1 already exists in user 0.");
  EXPECT_EQ(Serialised(*image), before);
  EXPECT_FALSE(image->IsChanged());
  for (int i = 0; i < 14; ++i) ASSERT_EQ(Add(*fs, "G" + std::to_string(i), {}), "");
  EXPECT_EQ(fs->GetFreeEntries(), 0);
  EXPECT_EQ(fs->Checks().back(), "The directory is full.");
}

TEST(Files, DeleteRecoverRenameAndAttributes) {
  auto image = Formatted(2);
  auto fs = OpenFs(*image);
  const auto data = Pattern(5000, 9);
  ASSERT_EQ(Add(*fs, "KEEP.BIN", data, 3), "");
  ASSERT_EQ(fs->DeleteFile(*fs->Find(3, Name("KEEP.BIN"))), "");
  EXPECT_TRUE(fs->Files().empty());
  ASSERT_EQ(fs->DeletedFiles().size(), 1u);
  EXPECT_TRUE(fs->DeletedFiles()[0].Recoverable);
  EXPECT_EQ(CpmFileTable(*fs, true).Rows[0].Cells[4], "recoverable");
  // New files take other blocks first, so the deleted one stays recoverable.
  ASSERT_EQ(Add(*fs, "OTHER.BIN", Pattern(3000, 1)), "");
  ASSERT_TRUE(fs->DeletedFiles()[0].Recoverable);
  // The user number is given by the caller, because CP/M marks a deleted entry by overwriting its
  // user byte. The file was in user 3 and comes back in user 5.
  ASSERT_EQ(fs->RecoverFile(fs->DeletedFiles()[0], 5), "");
  const TCpmFile* back = fs->Find(5, Name("KEEP.BIN"));
  ASSERT_TRUE(back);
  std::vector<uint8_t> out;
  std::string error;
  ASSERT_TRUE(fs->Extract(*back, ceData, out, error));
  EXPECT_EQ(out, data);

  ASSERT_EQ(fs->SetAttributes(*back, caReadOnly | caSystem), "");
  // The file is looked up again after each successful edit, so the test does not lean on a pointer
  // into the list as it was before.
  back = fs->Find(5, Name("KEEP.BIN"));
  EXPECT_EQ(back->Attributes, caReadOnly | caSystem);
  EXPECT_EQ(fs->DeleteFile(*back), "5:KEEP.BIN is read-only.");
  EXPECT_EQ(fs->RenameFile(*back, 0, Name("NEW.BIN")), "5:KEEP.BIN is read-only.");
  // SetAttributes replaces the whole set, so giving caSystem alone takes read-only off and lets
  // the rename go ahead.
  ASSERT_EQ(fs->SetAttributes(*back, caSystem), "");
  back = fs->Find(5, Name("KEEP.BIN"));
  EXPECT_EQ(fs->RenameFile(*back, 0, Name("OTHER.BIN")), "A file OTHER.BIN already exists in user 0.");
  ASSERT_EQ(fs->RenameFile(*back, 0, Name("NEW.BIN")), "");
  const TCpmFile* renamed = fs->Find(0, Name("NEW.BIN"));
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->Attributes, caSystem);  // attributes stay with the file

  // A deleted file whose block was taken is not recoverable.
  ASSERT_EQ(fs->DeleteFile(*renamed), "");
  // A file as large as all the free space takes every free block, among them those the deleted
  // file had used.
  ASSERT_EQ(Add(*fs, "FILL.BIN", Pattern(size_t(fs->GetFreeBytes()), 2)), "");
  ASSERT_EQ(fs->DeletedFiles().size(), 1u);
  EXPECT_FALSE(fs->DeletedFiles()[0].Recoverable);
  EXPECT_NE(fs->RecoverFile(fs->DeletedFiles()[0], 0), "");
}

TEST(Files, ChecksReportBlocksAndExtents) {
  auto image = Formatted(3);
  PutEntry(*image, 0, Entry(0, "A       BIN", 0, 8, {2}));
  // Two faults in one entry: block 2 already belongs to A.BIN, and block 200 lies beyond the 180
  // of this format.
  PutEntry(*image, 1, Entry(0, "B       BIN", 0, 8, {2, 200}));
  // Both entries claim extent 0. A count of 0x80 records is 16384 bytes, but the extent lists one
  // block of 1024, so the size is reported as well.
  PutEntry(*image, 2, Entry(1, "C       BIN", 0, 0x80, {3}));
  PutEntry(*image, 3, Entry(1, "C       BIN", 0, 0x80, {4}));
  PutEntry(*image, 4, Entry(1, "D       BIN", 2, 8, {5}));
  auto fs = OpenFs(*image);
  // The order is part of the check: findings about single files come first, and the block shared
  // by two files comes last.
  const std::vector<std::string> expected = {
      "0:B.BIN uses block 200, which is outside the disk.", "1:C.BIN has two entries for extent 0.",
      "1:C.BIN: the directory gives 16384 bytes, but its blocks hold only 1024.",
      "1:D.BIN lacks extents 0 to 1; it is read from extent 2.", "Block 2 is used by both 0:A.BIN and 0:B.BIN."};
  EXPECT_EQ(fs->Checks(), expected);
}

TEST(Files, LabelsAndDateStampsAreShown) {
  auto image = Formatted(3);
  auto label = Entry(0x20, "MYLABEL    ", 0x11, 0, {});
  PutEntry(*image, 0, label);
  PutEntry(*image, 1, Entry(0, "A       TXT", 0, 1, {2}));
  std::vector<uint8_t> stamps(32, 0);
  stamps[0] = 0x21;
  // A stamp is a day count, low byte first, with 1 January 1978 as day 1, then hour and minute as
  // decimal digits. 0x41EC is day 16876, which is 15 March 2024, and 0x13 0x45 reads 13:45.
  const uint8_t create[] = {0xEC, 0x41, 0x13, 0x45}, update[] = {0xDF, 0x45, 0x11, 0x06};
  std::copy(std::begin(create), std::end(create), stamps.begin() + 11);  // slot of entry 1
  std::copy(std::begin(update), std::end(update), stamps.begin() + 15);
  PutEntry(*image, 3, stamps);
  auto fs = OpenFs(*image);
  EXPECT_EQ(fs->Label(), "MYLABEL");
  ASSERT_EQ(fs->Files().size(), 1u);
  EXPECT_EQ(fs->Files()[0].Created, "2024-03-15 13:45");
  EXPECT_EQ(fs->Files()[0].Updated, "2026-12-21 11:06");
  EXPECT_FALSE(fs->Files()[0].CreatedIsAccess);
  // Entry 3 holds stamps: a full directory of 64 has 48 usable entries.
  EXPECT_EQ(fs->GetFreeEntries(), 64 - 16 - 2);
}

TEST(Files, NamesStayValidAndHostNamesStayInTheFolder) {
  struct Host {
    std::string Disk, Host;
  };
  // The names are copied in without ParseCpmName, as a foreign disk could hold them. Each
  // separator or control character becomes an underscore, and a name of dots alone becomes a
  // single one.
  const Host hosts[] = {{"../X", ".._X"}, {"A/B", "A_B"}, {"\x01\x1B[2J", "__[2J"}, {"..", "_"}, {".", "_"}};
  for (const Host& h : hosts) {
    TCpmName n;
    n.fill(' ');
    std::copy(h.Disk.begin(), h.Disk.end(), n.begin());
    EXPECT_EQ(HostNameFromCpm(n), h.Host) << h.Disk;
  }
  // The folder is dropped, letters are raised, the space becomes an underscore and the type is cut
  // to three characters. In the next case nothing stands before the dot, so an underscore fills in
  // for the name.
  EXPECT_EQ(CpmNameText(CpmNameFromHost("dir/my file.text")), "MY_FILE.TEX");
  EXPECT_EQ(CpmNameText(CpmNameFromHost("C:\\x\\.bashrc")), "_.BAS");
  TCpmName n;
  // Unlike CpmNameFromHost, ParseCpmName refuses what does not fit instead of changing it.
  EXPECT_FALSE(ParseCpmName("TOOLONGNAME.BIN", n));
  EXPECT_FALSE(ParseCpmName("A*.BIN", n));
  EXPECT_FALSE(ParseCpmName("", n));
  ASSERT_TRUE(ParseCpmName("game.bin", n));
  EXPECT_EQ(CpmNameText(n), "GAME.BIN");

  auto image = Formatted(3);
  auto fs = OpenFs(*image);
  ASSERT_EQ(Add(*fs, "LONGNAME.BIN", {}), "");
  ASSERT_EQ(Add(*fs, "LONGNAM1.BIN", {}), "");
  ASSERT_EQ(Add(*fs, "GAME.BIN", {}, 2), "");
  // LONGNAME already has eight characters, so the digit replaces the last one, and 1 is taken.
  // GAME has room, so its digit is appended, and only in user 2, where the name is in use.
  EXPECT_EQ(CpmNameText(UniqueCpmName(*fs, 0, Name("LONGNAME.BIN"))), "LONGNAM2.BIN");
  EXPECT_EQ(CpmNameText(UniqueCpmName(*fs, 0, Name("GAME.BIN"))), "GAME.BIN");
  EXPECT_EQ(CpmNameText(UniqueCpmName(*fs, 2, Name("GAME.BIN"))), "GAME1.BIN");
  EXPECT_EQ(fs->Match("*.BIN").size(), 3u);
  EXPECT_EQ(fs->Match("2:*").size(), 1u);
  EXPECT_EQ(fs->Match("LONGNAM?.BIN").size(), 2u);
  EXPECT_EQ(fs->Match("game.bin").size(), 1u);
  // A pattern without a type matches only files without one, so GAME does not find GAME.BIN.
  EXPECT_TRUE(fs->Match("GAME").empty());
}

TEST(Files, SamDirectoriesListAndExtract) {
  auto image = Formatted(8);  // MGT: 80 x 2 x 10 x 512
  TDSKDisk& disk = image->Disk();
  auto sector = [&](int Side, int Track, int Id) -> TSectorData& {
    for (auto& s : disk.Side[Side]->Track[Track]->Sector)
      if (s->ID == Id) return s->Data;
    throw std::runtime_error("missing");
  };
  // The directory fills the first four tracks of side 0: 40 sectors with two entries of 256 bytes
  // each, 80 in all. Zeroed entries count as free, which leaves 79 once the file is there.
  for (int t = 0; t < 4; ++t)
    for (int s = 1; s <= 10; ++s) sector(0, t, s).Fill(0, 512, 0);
  // A CODE file of 600 bytes: 9-byte header + data over two chained sectors, the second on side 1.
  const auto data = Pattern(600, 4);
  std::vector<uint8_t> chain = {19, 600 % 256, 600 / 256, 0x00, 0x80, 0xFF, 0xFF, 0, 1};
  chain.insert(chain.end(), data.begin(), data.end());
  TSectorData& first = sector(0, 4, 1);
  TSectorData& second = sector(1, 0, 3);
  // A sector carries 510 bytes of the file, and its last two name the next track and sector, with
  // 0x80 added to the track for side 1. Of the 609 bytes, 510 go here and 99 into the second
  // sector.
  for (size_t i = 0; i < 510; ++i) first[i] = chain[i];
  first[510] = 0x80;
  first[511] = 3;
  for (size_t i = 510; i < chain.size(); ++i) second[i - 510] = chain[i];
  TSectorData& dir = sector(0, 0, 1);
  dir[0] = 19;
  const std::string name = "Code file ";
  for (size_t i = 0; i < 10; ++i) dir[1 + i] = static_cast<uint8_t>(name[i]);
  // The sector count is stored high byte first, here 2, followed by the track and sector where the
  // chain starts.
  dir[11] = 0;
  dir[12] = 2;
  dir[13] = 4;
  dir[14] = 1;
  dir[236] = 1;
  dir[237] = 0x00;
  dir[238] = 0x80;
  dir[239] = 0;
  // The entry repeats the length in its own fields: 88 + 2 * 256 = 600.
  dir[240] = 600 % 256;
  dir[241] = 600 / 256;
  for (int i = 245; i < 250; ++i) dir[i] = 0xFF;

  std::string message;
  auto fs = TSamFileSystem::Open(*image, message);
  ASSERT_TRUE(fs) << message;
  EXPECT_EQ(fs->DosName(), "SAMDOS");
  ASSERT_EQ(fs->Files().size(), 1u);
  const TSamFile& f = fs->Files()[0];
  EXPECT_EQ(f.Name, "Code file");
  EXPECT_EQ(f.TypeName(), "CODE");
  EXPECT_EQ(f.Length, 600u);
  EXPECT_EQ(f.Start, 0x8000u);
  EXPECT_EQ(fs->GetFreeEntries(), 79);
  std::vector<uint8_t> out;
  std::string error;
  ASSERT_TRUE(fs->Extract(f, seData, out, error)) << error;
  EXPECT_EQ(out, data);
  ASSERT_TRUE(fs->Extract(f, seKeepHeader, out, error));
  EXPECT_EQ(out.size(), 609u);
  ASSERT_TRUE(fs->Extract(f, seRaw, out, error));
  // The raw form returns both sectors' 510 bytes in full, with the header in front and the unused
  // rest at the end.
  EXPECT_EQ(out.size(), 1020u);
  EXPECT_EQ(fs->Match("code*").size(), 1u);
  // A CP/M disk is not taken for a SAM one.
  auto cpm = Formatted(1, {3, 0x81, 80, 9, 2, 1, 4, 4, 42, 82});
  EXPECT_FALSE(TSamFileSystem::Open(*cpm, message));
}

// Files whose sector maps overlap are reported once each, however many sectors they share.
TEST(Files, SamFilesSharingSectorsAreReportedOncePerFile) {
  auto image = Formatted(8);
  TDSKDisk& disk = image->Disk();
  for (int t = 0; t < 4; ++t)
    for (auto& s : disk.Side[0]->Track[t]->Sector) s->Data.Fill(0, 512, 0);
  TSectorData* dir = nullptr;
  // The sector is searched for by ID, and dir stays null if it is absent, which the assertion
  // below catches before any write.
  for (auto& s : disk.Side[0]->Track[0]->Sector)
    if (s->ID == 1) dir = &s->Data;
  ASSERT_TRUE(dir);
  for (const int entry : {0, 1}) {
    // Both entries fit in the one sector, at offsets 0 and 256.
    const size_t at = size_t(entry) * 256;
    (*dir)[at] = 19;
    const std::string name = entry == 0 ? "First     " : "Second    ";
    for (size_t i = 0; i < 10; ++i) (*dir)[at + 1 + i] = static_cast<uint8_t>(name[i]);
    (*dir)[at + 12] = 3;
    (*dir)[at + 13] = 4;
    (*dir)[at + 14] = 1;
    (*dir)[at + 15] = 0x07;  // the same three sectors
  }
  std::string message;
  auto fs = TSamFileSystem::Open(*image, message);
  ASSERT_TRUE(fs) << message;
  ASSERT_EQ(fs->Files().size(), 2u);
  // Three sectors are shared, yet one line is expected, and it names the later file; the first one
  // gets no line of its own.
  EXPECT_EQ(fs->Checks(), std::vector<std::string>({"Second shares a sector with another file."}));
}
