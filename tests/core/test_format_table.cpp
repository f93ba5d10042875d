// The format table: its rows name the formats, detection decides from the first bytes
// and the size, a file no format takes is not read on, one inflation budget holds across
// nesting, a member asked for is the only one inflated, and the loss report tells data
// from description (the creator rides in an IMD comment).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <thread>

#include "Containers.h"
#include "DSKFormat.h"
#include "DskBuilder.h"

using namespace quilvane;

namespace {

void Put16(std::vector<uint8_t>& Out, uint32_t Value) {
  Out.push_back(static_cast<uint8_t>(Value));
  Out.push_back(static_cast<uint8_t>(Value >> 8));
}
void Put32(std::vector<uint8_t>& Out, uint32_t Value) {
  Put16(Out, Value & 0xFFFF);
  Put16(Out, Value >> 16);
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& Bytes, int WindowBits) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, WindowBits, 8, Z_DEFAULT_STRATEGY);
  std::vector<uint8_t> out(deflateBound(&z, Bytes.size()) + 64);
  z.next_in = const_cast<Bytef*>(Bytes.data());
  z.avail_in = static_cast<uInt>(Bytes.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A zip member made once and put in an archive as often as wanted.
struct Member {
  std::vector<uint8_t> Stored;  // the bytes as the archive holds them
  uint32_t Crc = 0, Size = 0;
  uint16_t Method = 0;  // 0 stored, 8 deflated
};
Member Stored(const std::vector<uint8_t>& Bytes) {
  return {Bytes, static_cast<uint32_t>(crc32(0, Bytes.data(), static_cast<uInt>(Bytes.size()))),
          static_cast<uint32_t>(Bytes.size()), 0};
}
Member Deflated(const std::vector<uint8_t>& Bytes) {
  Member m = Stored(Bytes);
  m.Stored = Deflate(Bytes, -MAX_WBITS);
  m.Method = 8;
  return m;
}

// A zip archive of the named members, local headers, central directory and all.
std::vector<uint8_t> Zip(const std::vector<std::pair<std::string, const Member*>>& Members) {
  std::vector<uint8_t> out, directory;
  for (const auto& [name, m] : Members) {
    const uint32_t offset = static_cast<uint32_t>(out.size());
    auto fields = [&](std::vector<uint8_t>& To) {
      Put16(To, 20);  // version needed
      Put16(To, 0);   // flags
      Put16(To, m->Method);
      Put16(To, 0);     // time
      Put16(To, 0x21);  // 1 January 1980
      Put32(To, m->Crc);
      Put32(To, static_cast<uint32_t>(m->Stored.size()));
      Put32(To, m->Size);
      Put16(To, static_cast<uint32_t>(name.size()));
      Put16(To, 0);  // extra
    };
    Put32(out, 0x04034B50);
    fields(out);
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), m->Stored.begin(), m->Stored.end());
    Put32(directory, 0x02014B50);
    Put16(directory, 20);  // made by
    fields(directory);
    Put16(directory, 0);  // comment
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    Put32(directory, 0);  // external attributes
    Put32(directory, offset);
    directory.insert(directory.end(), name.begin(), name.end());
  }
  const uint32_t at = static_cast<uint32_t>(out.size());
  out.insert(out.end(), directory.begin(), directory.end());
  Put32(out, 0x06054B50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<uint32_t>(Members.size()));
  Put16(out, static_cast<uint32_t>(Members.size()));
  Put32(out, static_cast<uint32_t>(directory.size()));
  Put32(out, at);
  Put16(out, 0);
  return out;
}

// Bytes this process has read through system calls so far (Linux).
int64_t BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  int64_t value = -1;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

// A DSK file whose header names Creator.
std::vector<uint8_t> DskWithCreator(const std::string& Creator) {
  auto image = test::MakeImage(1, 40, 9, 512);
  // A standard file: DU54's text runs into the part of the signature only it leaves out.
  std::vector<uint8_t> bytes = test::SaveBytes(*image, diStandardDSK);
  std::fill_n(bytes.begin() + 0x22, 14, 0);
  if (Creator == CreatorDU54)
    std::copy(CreatorDU54.begin(), CreatorDU54.end() - 1, bytes.begin() + 0x10);
  else
    std::copy(Creator.begin(), Creator.end(), bytes.begin() + 0x22);
  return bytes;
}

std::unique_ptr<TDSKImage> LoadImage(const std::vector<uint8_t>& Bytes) {
  TContainerLoad load = LoadAnyBytes("test", Bytes);
  EXPECT_TRUE(load.Ok()) << load.Error;
  return load.Ok() ? std::move(load.Images[0].Image) : nullptr;
}

}  // namespace

TEST(FormatTable, RowsNameTheFormatsTheirFilesAndTheirTargets) {
  std::vector<std::string> names;
  for (const TFileFormat& f : FileFormats()) names.push_back(f.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"gzip", "zip", "dsk", "imd", "sad", "hfe", "hfe3", "scp", "mfi", "raw"}));
  // Every --to name and alias the rows give reaches its target, and the row says so.
  size_t targets = 0;
  for (const TFileFormat& f : FileFormats()) {
    // Flux dumps (SCP, MFI) are read only: what a dumping tool made is not made here.
    const bool dump = f.Name == std::string("scp") || f.Name == std::string("mfi");
    EXPECT_EQ(f.Writes(), !f.Archive && !dump) << f.Name;
    for (const TFormatTarget& t : f.Targets) {
      ++targets;
      EXPECT_EQ(TargetFromName(t.Name), t.Target) << t.Name;
      EXPECT_EQ(std::string(ContainerTargetNames[t.Target]), t.Name);
      EXPECT_EQ(FileFormatOf(t.Target), &f) << t.Name;
    }
  }
  EXPECT_EQ(targets, size_t{ctInvalid});
  const std::pair<const char*, TContainerTarget> byName[] = {{"EDSK", ctExtendedDSK},
                                                             {"extended", ctExtendedDSK},
                                                             {"standard", ctStandardDSK},
                                                             {"mgt", ctRaw},
                                                             {"img", ctRaw},
                                                             {"SAD", ctSAD},
                                                             {"imd", ctIMD},
                                                             {"hfe", ctHFE},
                                                             {"HFEv3", ctHFE3},
                                                             {"zip", ctInvalid},
                                                             {"", ctInvalid},
                                                             {"mgt img", ctInvalid}};
  for (const auto& [name, target] : byName) EXPECT_EQ(TargetFromName(name), target) << name;
  // An extension names a target where its format is written one way; DSK's two are the
  // caller's choice.
  const std::pair<const char*, TContainerTarget> byExtension[] = {
      {"a/b.IMG", ctRaw},   {"b.mgt", ctRaw},     {"b.raw", ctRaw},      {"b.sad", ctSAD},
      {"b.imd", ctIMD},     {"b.HFE", ctHFE},     {"b.dsk", ctInvalid},  {"b.edsk", ctInvalid},
      {"b.zip", ctInvalid}, {"b.cpm", ctInvalid}, {"x.imd/b", ctInvalid}};
  for (const auto& [name, target] : byExtension) EXPECT_EQ(TargetFromExtension(name), target) << name;
  for (const char* archive : {"a.zip", "a.ZIP", "a.dsk.gz", "a.tgz"}) EXPECT_TRUE(IsArchiveName(archive)) << archive;
  for (const char* plain : {"a.dsk", "a.gzip", "zip"}) EXPECT_FALSE(IsArchiveName(plain)) << plain;
}

// A file nothing takes by its first bytes and size is refused after them: a 4 GB file of
// zeros costs a few kilobytes, whatever its name.
TEST(FormatTable, AFileNoFormatTakesIsNotReadOn) {
  if (BytesRead() < 0) GTEST_SKIP() << "no /proc/self/io to count the bytes read";
  test::TempDir dir;
  struct Case {
    const char* Name;
    std::string Error;
  };
  const Case cases[] = {
      {"zeros.bin", "Unknown file type. Load aborted."},
      {"zeros.img",
       "A raw image of 4294967296 bytes matches no known geometry; choose its format (mgt800, mgt800-img, pcw720, "
       "pcw180, cpcdata, cpcsys, pcw200, ibm160, ibm320, ibm360)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir.File(c.Name);
    { std::ofstream(path, std::ios::binary).put(0); }
    std::filesystem::resize_file(path, int64_t{4} << 30);  // sparse: no disk space taken
    test::RecordBoxes boxes;
    const int64_t before = BytesRead();
    const TContainerLoad load = LoadAnyFile(path);
    const int64_t read = BytesRead() - before;
    EXPECT_EQ(load.Error, c.Error);
    EXPECT_LT(read, 65536);
    EXPECT_TRUE(boxes.Boxes.empty()) << boxes.Boxes[0].second;
    ASSERT_EQ(load.Reports.size(), 1u);
    EXPECT_EQ(load.Reports[0].Kind, rkError);
    EXPECT_EQ(load.Reports[0].Name, path);
    EXPECT_EQ(load.Reports[0].Text, c.Error);
  }
  // A raw geometry asked for is checked against the size before a byte past the first.
  TContainerOptions pcw;
  pcw.RawFormat = FindRawFormat("pcw180");
  const int64_t before = BytesRead();
  EXPECT_EQ(LoadAnyFile(dir.File("zeros.bin"), pcw).Error,
            "The file holds 4294967296 bytes, but a pcw180 image holds 184320.");
  EXPECT_LT(BytesRead() - before, 65536);
}

// What the DSK reader says goes into the reports, and nowhere else: no box, at any depth.
TEST(FormatTable, ReportsCarryEveryNoteAndTheReadersOwnReason) {
  std::vector<uint8_t> cut = DskWithCreator("TESTER");
  cut.resize(100);
  const std::string reason = "the data is shorter than a DSK header (100 of 256 bytes)";
  {
    test::RecordBoxes boxes;
    const TContainerLoad load = LoadAnyBytes("cut.dsk", cut);
    EXPECT_EQ(load.Error, reason);
    ASSERT_EQ(load.Reports.size(), 1u);
    EXPECT_EQ(load.Reports[0].Kind, rkError);
    EXPECT_EQ(load.Reports[0].Name, "cut.dsk");
    EXPECT_EQ(load.Reports[0].Text, reason);
    // In gzip the reader's words are the error; in zip, why the member was skipped.
    const TContainerLoad gz = LoadAnyBytes("cut.dsk.gz", Deflate(cut, 16 + MAX_WBITS));
    EXPECT_EQ(gz.Error, reason);
    ASSERT_EQ(gz.Reports.size(), 1u);
    EXPECT_EQ(gz.Reports[0].Text, reason);
    const Member member = Stored(cut);
    const TContainerLoad zip = LoadAnyBytes("cut.zip", Zip({{"cut.dsk", &member}}));
    EXPECT_EQ(zip.Error, "The zip archive holds no disk image.");
    ASSERT_EQ(zip.Reports.size(), 2u);
    EXPECT_EQ(zip.Reports[0].Kind, rkNote);
    EXPECT_EQ(zip.Reports[0].Text, "cut.zip: cut.dsk: skipped: " + reason);
    EXPECT_EQ(zip.Reports[1].Kind, rkError);
    EXPECT_TRUE(boxes.Boxes.empty()) << boxes.Boxes[0].second;
  }
  // Notes of images and of the archive, each named.
  const Member raw = Deflated(std::vector<uint8_t>(184320, 0xE5)), text = Stored({'h', 'i'});
  const TContainerLoad load = LoadAnyBytes("d/two.zip", Zip({{"a.img", &raw}, {"readme.txt", &text}}));
  ASSERT_TRUE(load.Ok()) << load.Error;
  ASSERT_EQ(load.Reports.size(), 2u);
  EXPECT_EQ(load.Reports[0].Kind, rkNote);
  EXPECT_EQ(load.Reports[0].Name, "d/two.zip: a.img");
  EXPECT_TRUE(load.Reports[0].Text.starts_with("A raw image records no geometry")) << load.Reports[0].Text;
  EXPECT_EQ(load.Reports[1].Name, "d/two.zip");
  EXPECT_EQ(load.Reports[1].Text, "two.zip: readme.txt: skipped: Not a disk image.");
}

// Every level of nesting draws on the one budget: a zip of gzip bombs, each under the
// cap for one stream, cannot inflate to more than the file's budget in all.
TEST(FormatTable, AZipOfGzipsHasOneBudget) {
  const std::vector<uint8_t> gz = Deflate(std::vector<uint8_t>(60u << 20), 16 + MAX_WBITS);
  const Member bomb = Stored(gz);
  std::vector<std::pair<std::string, const Member*>> members;
  for (int i = 0; i < 30; ++i) members.push_back({"bomb" + std::to_string(i) + ".gz", &bomb});
  const std::vector<uint8_t> zip = Zip(members);
  EXPECT_LT(zip.size(), size_t{4} << 20);
  const TContainerLoad load = LoadAnyBytes("bombs.zip", zip);
  EXPECT_FALSE(load.Ok());
  EXPECT_EQ(load.Error, "The file inflates to more than 256 MB in all; it is refused.");
  // One gzip inside another is the same budget again.
  const std::vector<uint8_t> twice = Deflate(Deflate(std::vector<uint8_t>(60u << 20), 16 + MAX_WBITS), 16 + MAX_WBITS);
  EXPECT_EQ(LoadAnyBytes("x.gz", twice).Error, "Not a disk image.") << "one 60 MB stream fits";
}

// Asked for one member, only it is inflated: the others (more than the budget together)
// do not count, and the directory still lists them all.
TEST(FormatTable, AMemberAskedForIsTheOnlyOneInflated) {
  const Member big = Deflated(std::vector<uint8_t>(60u << 20));
  const Member disk = Deflated(std::vector<uint8_t>(819200, 0));
  std::vector<std::pair<std::string, const Member*>> members;
  for (int i = 0; i < 40; ++i) members.push_back({"fill/" + std::to_string(i) + ".bin", &big});
  members.push_back({"disks/mgt.img", &disk});
  const std::vector<uint8_t> zip = Zip(members);

  EXPECT_EQ(LoadAnyBytes("many.zip", zip).Error, "The file inflates to more than 256 MB in all; it is refused.");
  TContainerOptions options;
  options.Member = "disks/mgt.img";
  TContainerLoad load = LoadAnyBytes("many.zip", zip, options);
  ASSERT_TRUE(load.Ok()) << load.Error;
  ASSERT_EQ(load.Images.size(), 1u);
  EXPECT_EQ(load.Images[0].Name, "many.zip: disks/mgt.img");
  EXPECT_EQ(load.Images[0].Image->ContainerName, "Raw (MGT) in zip");
  ASSERT_EQ(load.Members.size(), 41u);
  EXPECT_EQ(load.Members[0], "many.zip: fill/0.bin");
  EXPECT_EQ(load.Members[40], "many.zip: disks/mgt.img");

  options.Member = "mgt.img";  // a member's whole path names it
  load = LoadAnyBytes("many.zip", zip, options);
  EXPECT_EQ(load.Error, "The zip archive holds no member named \"mgt.img\".");
  EXPECT_EQ(load.Members.size(), 41u);

  // A member of a member: the outer archive's other members are not inflated either.
  const Member inner = Stored(Zip({{"a.img", &disk}, {"b.img", &disk}}));
  const std::vector<uint8_t> outer = Zip({{"fill.bin", &big},
                                          {"fill2.bin", &big},
                                          {"fill3.bin", &big},
                                          {"fill4.bin", &big},
                                          {"fill5.bin", &big},
                                          {"in.zip", &inner}});
  options.Member = "in.zip: b.img";
  load = LoadAnyBytes("outer.zip", outer, options);
  ASSERT_TRUE(load.Ok()) << load.Error;
  ASSERT_EQ(load.Images.size(), 1u);
  EXPECT_EQ(load.Images[0].Name, "outer.zip: in.zip: b.img");
  EXPECT_EQ(load.Images[0].Image->ContainerName, "Raw (MGT) in zip in zip");
  EXPECT_EQ(load.Members,
            (std::vector<std::string>{"outer.zip: fill.bin", "outer.zip: fill2.bin", "outer.zip: fill3.bin",
                                      "outer.zip: fill4.bin", "outer.zip: fill5.bin", "outer.zip: in.zip",
                                      "outer.zip: in.zip: a.img", "outer.zip: in.zip: b.img"}));
}

// A FIFO is opened once and read whole: its bytes come only once.
TEST(FormatTable, AFifoIsReadOnceWhole) {
  test::TempDir dir;
  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<uint8_t> dsk = DskWithCreator("TESTER");
  std::thread writer([&] {
    const int fd = open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    for (size_t done = 0; done < dsk.size();) {
      const ssize_t wrote = write(fd, dsk.data() + done, dsk.size() - done);
      if (wrote <= 0) break;
      done += static_cast<size_t>(wrote);
    }
    close(fd);
  });
  const TContainerLoad load = LoadAnyFile(fifo);
  writer.join();
  ASSERT_TRUE(load.Ok()) << load.Error;
  EXPECT_EQ(load.Images[0].Image->Creator(), "TESTER");
  EXPECT_EQ(load.Images[0].Image->Disk().Side[0]->GetTracks(), 40);
}

// The creator is a description: raw and SAD only note that they drop it, and IMD keeps it
// on a comment line of its own, beside the comment, so it comes back when read.
TEST(FormatTable, TheCreatorIsANoteAndImdKeepsIt) {
  for (const std::string creator : {"TESTER", "Disk Image (DU54)\r\n"}) {
    SCOPED_TRACE(creator);
    auto image = LoadImage(DskWithCreator(creator));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->Creator(), creator);
    const std::string shown = creator == "TESTER" ? "TESTER" : creator;
    for (const TContainerTarget target : {ctRaw, ctSAD}) {
      EXPECT_TRUE(ContainerLosses(*image, target).empty()) << ContainerLosses(*image, target)[0];
      EXPECT_EQ(ContainerNotes(*image, target), std::vector<std::string>{std::string("the creator, which ") +
                                                                         (target == ctRaw ? "a raw image" : "SAD") +
                                                                         " does not record: \"" + shown + "\""});
    }
    EXPECT_TRUE(ContainerLosses(*image, ctIMD).empty());
    EXPECT_TRUE(ContainerNotes(*image, ctIMD).empty());
    const std::vector<uint8_t> imd = ContainerBytes(*image, ctIMD);
    const std::string text(imd.begin(), std::find(imd.begin(), imd.end(), 0x1A));
    EXPECT_NE(text.find("\r\nDSK creator: " + (creator == "TESTER" ? creator : "Disk Image (DU54)") + "\r\n"),
              std::string::npos)
        << text;
    auto back = LoadImage(imd);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Creator(), creator);
    EXPECT_EQ(back->ContainerComment, "");
    // Through IMD again, with a comment of its own: both come back.
    back->ContainerComment = "Side A\r\nof two";
    auto again = LoadImage(ContainerBytes(*back, ctIMD));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Creator(), creator);
    EXPECT_EQ(again->ContainerComment, "Side A\r\nof two");
  }
  // This program's own name is no loss anywhere and no line in the comment.
  auto own = test::MakeImage(1, 40, 9, 512);
  EXPECT_TRUE(ContainerNotes(*own, ctRaw).empty());
  const std::vector<uint8_t> imd = ContainerBytes(*own, ctIMD);
  EXPECT_EQ(std::string(imd.begin(), imd.end()).find("DSK creator"), std::string::npos);
  // A comment line another tool wrote that no DSK header could hold stays comment.
  std::vector<uint8_t> foreign = {'I', 'M', 'D', ' ', '1', '.', '1', '8', '\r', '\n'};
  const std::string line = "DSK creator: a name far longer than any DSK header holds\r\n";
  foreign.insert(foreign.end(), line.begin(), line.end());
  foreign.push_back(0x1A);
  auto kept = LoadImage(foreign);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->ContainerComment, line);
  EXPECT_EQ(kept->Creator(), CreatorSig);
}

// dskform's plain images convert to IMD with nothing that refuses, and to raw where only
// a CPC disk's IDs are lost (a data loss: a raw file has no IDs).
TEST(FormatTable, PlainDskformImagesConvertWithoutLossyWhereNoDataGoes) {
  REQUIRE_PEER("dskform");
  test::TempDir dir;
  const std::pair<const char*, bool> cases[] = {
      {"pcw180", true}, {"pcw720", true}, {"cpcsys", false}, {"cpcdata", false}};
  for (const auto& [format, rawKeepsAll] : cases) {
    SCOPED_TRACE(format);
    const std::string dsk = dir.File(std::string(format) + ".dsk");
    const test::CommandResult made =
        test::Run("dskform -type edsk -format " + std::string(format) + " " + test::Quote(dsk));
    ASSERT_EQ(made.Exit, 0) << made.Output;
    TContainerLoad load = LoadAnyFile(dsk);
    ASSERT_TRUE(load.Ok()) << load.Error;
    const TDSKImage& image = *load.Images[0].Image;
    ASSERT_NE(image.Creator(), CreatorSig) << "dskform names itself";
    EXPECT_EQ(ContainerLosses(image, ctIMD), std::vector<std::string>{});
    EXPECT_EQ(ContainerRefusal(image, ctIMD), "");
    const std::vector<std::string> raw = ContainerLosses(image, ctRaw);
    if (rawKeepsAll) {
      EXPECT_EQ(raw, std::vector<std::string>{});
    } else {
      ASSERT_EQ(raw.size(), 1u);
      EXPECT_TRUE(raw[0].starts_with("sector IDs, which a raw image does not record")) << raw[0];
    }
    const std::vector<std::string> notes = ContainerNotes(image, ctRaw);
    EXPECT_NE(std::find_if(notes.begin(), notes.end(),
                           [](const std::string& n) { return n.starts_with("the creator, which a raw image"); }),
              notes.end());
    auto back = LoadImage(ContainerBytes(image, ctIMD));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Creator(), image.Creator());
  }
}
