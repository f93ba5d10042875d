// The copy-protection detectors on disks built with exactly their features, on real
// images, and on disks that carry none; and the features a copy must keep.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Containers.h"
#include "DskBuilder.h"
#include "DskImage.h"
#include "FormatAnalysis.h"

using namespace quilvane;
using test::SectorSpec;
using test::TrackSpec;

namespace {

using Tracks = std::vector<TrackSpec>;

// A CPC data disk of 9 x 512 sectors with IDs 0xC1.., each sector's bytes differing.
Tracks PlainDisk(int Count = 42, uint8_t First = 0xC1) {
  Tracks tracks;
  // Builders below replace tracks by index, so entry t has to hold physical track t. With First at
  // 0x41 the IDs run 0x41..0x49, with the default 0xC1..0xC9.
  for (int t = 0; t < Count; ++t) tracks.push_back(test::NineSectorTrack(static_cast<uint8_t>(t), 0, First));
  return tracks;
}

// Turns a track list into a one-sided extended disk image in memory and loads it with the real
// loader. The function returns a value, so it can only use the EXPECT macros and may hand back a
// null image after a failure; callers check for that with ASSERT_TRUE.
std::unique_ptr<TDSKImage> Load(const Tracks& TrackList) {
  std::vector<uint8_t> blocks;
  std::vector<uint8_t> sizes;
  for (const TrackSpec& t : TrackList) {
    const std::vector<uint8_t> block = test::TrackBlock(t, true);
    EXPECT_LT(block.size(), 65536u);
    // The header keeps each block's size as one byte in units of 256, so a block of 0x1300 bytes
    // is entered as 0x13. The check above keeps the quotient at 255 or less; a larger block would
    // wrap in the cast.
    sizes.push_back(static_cast<uint8_t>(block.size() / 256));
    test::Append(blocks, block);
  }
  std::vector<uint8_t> bytes = test::DiskHeader(true, static_cast<uint8_t>(TrackList.size()), 1, 0, sizes);
  test::Append(bytes, blocks);
  test::Loaded loaded = test::LoadBytes(bytes);
  EXPECT_TRUE(loaded.Ok);
  return std::move(loaded.Image);
}

// N and Length are independent: N is the size the ID claims, Length the bytes really stored. That
// lets a builder describe a sector of size code 6, nominally 8192 bytes, that stores only 6144. H
// stays at its default.
SectorSpec Sector(uint8_t C, uint8_t R, uint8_t N, uint16_t Length, uint8_t ST1 = 0, uint8_t ST2 = 0) {
  SectorSpec s;
  s.C = C;
  s.R = R;
  s.N = N;
  s.Length = Length;
  s.ST1 = ST1;
  s.ST2 = ST2;
  s.Bytes.resize(Length);
  // The fill depends only on position, ID and cylinder. Neighbouring IDs differ by 13 at every
  // offset, but two sectors with the same C and R get the same bytes, which matters to builders of
  // duplicate IDs. The pattern repeats every 256 bytes.
  for (size_t i = 0; i < Length; ++i) s.Bytes[i] = static_cast<uint8_t>(i * 7 + R * 13 + C);
  return s;
}

// T is the physical position on the disk. The cylinder each sector names is its own C, so the two
// can be made to disagree.
TrackSpec Track(uint8_t T, std::vector<SectorSpec> Sectors) {
  TrackSpec t;
  t.Track = T;
  t.Sectors = std::move(Sectors);
  return t;
}

void Put(SectorSpec& S, size_t Offset, std::string_view Text) {
  // Text that runs past the end lengthens Bytes but leaves Length as it was, so a banner meant to
  // lie inside a sector must satisfy Offset + size <= Bytes.size().
  if (S.Bytes.size() < Offset + Text.size()) S.Bytes.resize(Offset + Text.size());
  std::copy(Text.begin(), Text.end(), S.Bytes.begin() + static_cast<std::ptrdiff_t>(Offset));
}

// A weak sector: Copies reads of a 512-byte sector, each different, with a data error.
SectorSpec Weak(uint8_t C, uint8_t R, uint16_t Copies = 3, uint8_t N = 2) {
  // For N = 2 the size is 128 << 2 = 512, and three copies give a Length of 1536. The total has to
  // stay below 65536 because Length is 16 bits wide.
  const uint16_t size = static_cast<uint16_t>(128u << N);
  SectorSpec s = Sector(C, R, N, static_cast<uint16_t>(size * Copies), 0x20, 0x20);
  // Sector()'s fill repeats every 256 bytes, so for N of 1 or more the copies would be identical
  // without this. Byte 100 of copy k becomes A0 + k: for 512-byte copies, offsets 100, 612 and
  // 1124 hold A0, A1 and A2.
  for (uint16_t k = 0; k < Copies; ++k) s.Bytes[size_t(k) * size + 100] = static_cast<uint8_t>(0xA0 + k);
  return s;
}

// CRC-CCITT from FFFF, as the weak-sector Speedlock loader is recognised by.
uint16_t Crc16(const std::vector<uint8_t>& Bytes, size_t From, size_t To) {
  uint16_t crc = 0xFFFF;
  // Both ends are included, so From 49 and To 219 cover 171 bytes. To must be a valid index, as
  // the loop does no bounds check.
  for (size_t i = From; i <= To; ++i) {
    crc ^= static_cast<uint16_t>(Bytes[i] << 8);
    // Most significant bit first: when the bit shifted out is set, the polynomial 0x1021 is folded
    // in.
    for (int b = 0; b < 8; ++b) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

TEST(ProtectionDetectors, TheTestsCrcIsCrcCcitt) {
  // 0x29B1 is the published check value of this CRC variant for the nine digits. Pinning it here
  // matters because a later case searches for loader bytes with this helper; a wrong helper would
  // build a disk that proves nothing about the detector.
  const std::string check = "123456789";
  EXPECT_EQ(Crc16(std::vector<uint8_t>(check.begin(), check.end()), 0, 8), 0x29B1);
}

// --- One built disk per scheme ---

// Speedlock weak sector: track 0 of IDs 0x41..0x49, slot 7 with a data error.
Tracks SpeedlockWeakDisk(bool WeakCopies) {
  Tracks tracks = PlainDisk(40, 0x41);
  // Slot 7 of IDs starting at 0x41 is 0x48, so the replacement keeps the track's ID order.
  if (WeakCopies) tracks[0].Sectors[7] = Weak(0, 0x48);
  // Set in both variants. With WeakCopies false the sector keeps its single read and only the
  // error flags mark it, like a dump made with one pass.
  tracks[0].Sectors[7].ST1 = tracks[0].Sectors[7].ST2 = 0x20;
  return tracks;
}

// Track 1 of Speedlock's early disc version.
Tracks SpeedlockEarlyDisk(bool BadData = true) {
  Tracks tracks = PlainDisk(40);
  std::vector<SectorSpec> sectors;
  // Eight normal sectors with IDs 0x81..0x88, then a ninth, 0x79, of size code 0 with 128 bytes.
  // BadData decides only whether that ninth one carries the data error; the layout is the same
  // either way.
  for (uint8_t k = 0; k < 8; ++k) sectors.push_back(Sector(1, static_cast<uint8_t>(0x81 + k), 2, 512));
  sectors.push_back(Sector(1, 0x79, 0, 128, BadData ? 0x20 : 0, BadData ? 0x20 : 0));
  tracks[1] = Track(1, sectors);
  return tracks;
}

// Track 0 with 7 deleted sectors of 9 and a track of one 8K sector.
Tracks Speedlock8KDisk(int Deleted = 7, int Track8K = 5, uint8_t ST2 = 0x20) {
  Tracks tracks = PlainDisk(40);
  // 0x40 in ST2 is the controller's control mark, meaning deleted data. Deleted may be at most 9,
  // the number of sectors on the track.
  for (int k = 0; k < Deleted; ++k) tracks[0].Sectors[size_t(k)].ST2 = 0x40;
  // Size code 6 claims 8192 bytes while 6144 are stored. ST2 is a parameter so that a case can add
  // the deleted mark to the data error, as 0x60 does.
  tracks[size_t(Track8K)] = Track(static_cast<uint8_t>(Track8K), {Sector(uint8_t(Track8K), 0xC1, 6, 6144, 0x20, ST2)});
  return tracks;
}

// ID 0 first, then three runs in steps of three: 1 to 16, 2 to 17 and 3 to 18. Each ID from 0 to
// 18 occurs once.
constexpr uint8_t KBIOrder[19] = {0, 1, 4, 7, 10, 13, 16, 2, 5, 8, 11, 14, 17, 3, 6, 9, 12, 15, 18};

Tracks KBIDisk(bool Swapped = false) {
  Tracks tracks = PlainDisk(42);
  std::vector<SectorSpec> sectors;
  for (uint8_t id : KBIOrder) sectors.push_back(Sector(40, id, 2, 512));
  // Exchanges only the IDs 7 and 10; the sector data stays put. The track still has all 19 IDs, so
  // a detector that rejects it must be looking at their order.
  if (Swapped) std::swap(sectors[3].R, sectors[4].R);
  tracks[40] = Track(40, sectors);
  return tracks;
}

Tracks OperaSoftDisk(bool DataError = true) {
  Tracks tracks = PlainDisk(42);
  std::vector<SectorSpec> sectors;
  for (uint8_t k = 0; k < 8; ++k) sectors.push_back(Sector(40, k, 1, 256));
  // Size code 8 claims 128 << 8 = 32768 bytes, but only 4096 are stored. The claimed size is what
  // makes it a 32K sector.
  sectors.push_back(Sector(40, 8, 8, 4096, DataError ? 0x20 : 0, DataError ? 0x20 : 0));
  tracks[40] = Track(40, sectors);
  return tracks;
}

Tracks ReussirDisk(uint8_t SecondST2 = 0x20) {
  Tracks tracks = PlainDisk(40);
  // ST1 of ID 2 keeps its error bit even when SecondST2 is 0, so the negative case differs from
  // the positive one in a single bit, the data-field error in ST2.
  tracks[38] = Track(38, {Sector(38, 1, 6, 6144, 0x20, 0x20), Sector(38, 2, 2, 512, 0x20, SecondST2)});
  return tracks;
}

// Sixteen sectors, slot k with C = H = R = N = k, sectors 1..15 with CRC errors.
Tracks SuperSizedDisk() {
  Tracks tracks = PlainDisk(42);
  std::vector<SectorSpec> sectors;
  for (uint8_t k = 0; k < 16; ++k) {
    // Every sector stores 128 bytes whatever its size code claims; k = 15 would nominally be 128
    // << 15 bytes.
    SectorSpec s = Sector(k, k, k, 128, k ? 0x20 : 0, k ? 0x20 : 0);
    s.H = k;
    sectors.push_back(s);
  }
  tracks[41] = Track(41, sectors);
  return tracks;
}

// Data tracks of 8 x 512 with IDs 1..8 and the banner real disks carry.
Tracks LaserLoadDisk(std::string_view Banner) {
  Tracks tracks;
  for (uint8_t t = 0; t < 40; ++t) {
    std::vector<SectorSpec> sectors;
    for (uint8_t k = 1; k <= 8; ++k) sectors.push_back(Sector(t, k, 2, 512));
    tracks.push_back(Track(t, sectors));
  }
  // Slot 2 is the sector with ID 3, and the banner starts there after three spaces.
  Put(tracks[0].Sectors[2], 0, std::string("   ") + std::string(Banner));
  return tracks;
}

Tracks WrmDisk(int BannerSlot = 9) {
  Tracks tracks;
  for (uint8_t t = 0; t < 40; ++t) {
    std::vector<SectorSpec> sectors;
    // Ten sectors per track with IDs 0x41..0x4A, so the default banner slot 9 is ID 0x4A and slot
    // 8 is 0x49. The negative case moves the banner by one sector and changes nothing else.
    for (uint8_t k = 0; k < 10; ++k) sectors.push_back(Sector(t, static_cast<uint8_t>(0x41 + k), 2, 512));
    tracks.push_back(Track(t, sectors));
  }
  Put(tracks[0].Sectors[size_t(BannerSlot)], 300, "W.R.M Disc Protection System (C) 1987");
  return tracks;
}

// A track where IDs 1..9 occur twice, and one of 5 deleted 1K sectors.
Tracks EreDisk(bool TwinsDiffer = true) {
  Tracks tracks = PlainDisk(40);
  std::vector<SectorSpec> twins;
  for (uint8_t k = 1; k <= 9; ++k) twins.push_back(Sector(5, k, 1, 256));
  for (uint8_t k = 1; k <= 9; ++k) {
    twins.push_back(Sector(5, k, 1, 256));
    // Sector() gives both twins the same bytes because C and R match. Flipping byte 0 is the only
    // thing that separates them, and leaving it out makes the negative case.
    if (TwinsDiffer) twins.back().Bytes[0] ^= 0xFF;
  }
  tracks[5] = Track(5, twins);
  std::vector<SectorSpec> deleted;
  for (uint8_t k = 1; k <= 5; ++k) deleted.push_back(Sector(6, k, 3, 1024, 0, 0x40));
  tracks[6] = Track(6, deleted);
  return tracks;
}

// Every track holds ID 1 twice (N=1 with a CRC error, N=2); track 39 holds 27 sectors
// of random IDs, all with CRC errors.
Tracks LockoutDisk(bool AllErrors = true) {
  Tracks tracks;
  for (uint8_t t = 0; t < 39; ++t) {
    std::vector<SectorSpec> sectors = {Sector(t, 1, 1, 256, 0x20, 0x20), Sector(t, 1, 2, 512)};
    for (uint8_t k = 2; k <= 8; ++k) sectors.push_back(Sector(t, k, 2, 512));
    tracks.push_back(Track(t, sectors));
  }
  std::vector<SectorSpec> noisy;
  // The product is cut to a byte: k = 6 gives 233, k = 7 gives 270, stored as 14. As 37 is odd,
  // the 27 IDs are all different and the track holds no duplicates by accident.
  for (uint8_t k = 0; k < 27; ++k) noisy.push_back(Sector(39, static_cast<uint8_t>(k * 37 + 11), 0, 128, 0x20, 0x20));
  // One good sector in the middle is enough to break the rule that all of them fail.
  if (!AllErrors) noisy[13].ST1 = noisy[13].ST2 = 0;
  tracks.push_back(Track(39, noisy));
  return tracks;
}

// A track of 30 sectors: 29 of size code 5 storing 128 bytes with CRC errors, one weak of size code 4.
Tracks RubiDisk(int ShortSectors = 29) {
  Tracks tracks = PlainDisk(40);
  std::vector<SectorSpec> sectors;
  // Size code 5 claims 4096 bytes where 128 are stored. The IDs count up from 0 and stay clear of
  // the weak sector's 0x40 as long as ShortSectors is at most 64.
  for (int k = 0; k < ShortSectors; ++k) sectors.push_back(Sector(39, static_cast<uint8_t>(k), 5, 128, 0x20, 0x20));
  // Size code 4 is 2048 bytes, so two copies store 4096.
  sectors.push_back(Weak(39, 0x40, 2, 4));
  tracks[39] = Track(39, sectors);
  return tracks;
}

// Track 40 holds one sector naming cylinder 39, with a CRC error.
Tracks JaceLockDisk(uint8_t NamedCylinder = 39, int OnTrack = 40) {
  Tracks tracks = PlainDisk(42);
  // OnTrack is where the sector lies, NamedCylinder what its ID claims. The defaults disagree, 40
  // against 39; passing 40 makes them agree, and 19 with 20 keeps the mismatch but moves it to an
  // inner track.
  tracks[size_t(OnTrack)] = Track(static_cast<uint8_t>(OnTrack), {Sector(NamedCylinder, 0xC1, 2, 512, 0x20, 0x20)});
  return tracks;
}

template <class F>
Tracks With(Tracks T, F Edit) {
  Edit(T);
  return T;
}

struct SchemeCase {
  // Printed through SCOPED_TRACE, so a failure in a long case list can be traced to its disk.
  const char* What;
  Tracks Disk;
  const char* Scheme;  // the table entry that names the disk; empty when none may
  const char* Name;    // the analysis's name, or the start of it when it ends with "*"
};

// Loads the case's disk and compares both answers of the detector: the list of matching table
// entries and the single display name. An ASSERT that fails here leaves only this function, so the
// caller's loop goes on to the next case.
void Check(const SchemeCase& C) {
  SCOPED_TRACE(C.What);
  auto image = Load(C.Disk);
  ASSERT_TRUE(image);
  const TDSKSide& side = *image->Disk().Side[0];
  const std::vector<TProtectionMatch> matches = DetectProtections(side);
  const std::string name = DetectProtection(side);
  const std::string_view expected = C.Name;
  // The star form is for names whose tail lists details the case does not pin down. An empty
  // expected name takes the other branch and demands an empty answer.
  if (expected.ends_with('*'))
    EXPECT_TRUE(name.starts_with(expected.substr(0, expected.size() - 1))) << name;
  else
    EXPECT_EQ(name, expected);
  if (*C.Scheme) {
    ASSERT_FALSE(matches.empty());
    // The last match is the one that must name the disk; earlier entries may be present too and
    // are not checked.
    EXPECT_EQ(matches.back().Scheme, C.Scheme);
    EXPECT_FALSE(matches.back().Found.empty());
  } else {
    // Each stray match is reported with the evidence it gave, which shows which detector was too
    // loose. A case may still expect a name here, such as the generic one for unknown protection.
    for (const TProtectionMatch& m : matches) ADD_FAILURE() << m.Scheme << " fired: " << m.Found;
  }
}

TEST(ProtectionDetectors, SpeedlockVersions) {
  std::vector<SchemeCase> cases;
  {
    Tracks d = SpeedlockEarlyDisk();
    // The signature lies on track 2 while the odd layout is on track 1. The expected name gains
    // the banner's year, 1986, and ends in "signed".
    Put(d[2].Sectors[3], 100, "SPEEDLOCK PROTECTION SYSTEM (C) 1986 D.LOOKER & D.AUBREY JONES");
    cases.push_back({"early, signed in the loader on track 2", d, "Speedlock early disc (1985-87)",
                     "Speedlock 1986 early disc copy-protection (signed)"});
  }
  cases.push_back({"early, unsigned", SpeedlockEarlyDisk(), "Speedlock early disc (1985-87)",
                   "Speedlock early disc copy-protection (probably, unsigned)"});
  // Only the odd layout is left, which no copier needs to keep.
  cases.push_back({"early, ninth sector's data good", SpeedlockEarlyDisk(false), "", ""});
  {
    Tracks d = SpeedlockWeakDisk(true);
    Put(d[0].Sectors[0], 257, "SPEEDLOCK");
    cases.push_back({"weak, signed at 257", d, "Speedlock weak sector (1987-89)",
                     "Speedlock weak-sector copy-protection (signed)"});
  }
  cases.push_back({"weak, copies alone", SpeedlockWeakDisk(true), "Speedlock weak sector (1987-89)",
                   "Speedlock weak-sector copy-protection (probably, unsigned)"});
  {
    // A dump that kept one read: the loader's code tells it.
    Tracks d = SpeedlockWeakDisk(false);
    // The length is passed because the bytes contain zeros: a string_view made from the bare
    // literal would stop after the first byte, 4A.
    Put(d[0].Sectors[0], 208, std::string_view("\x4A\x00\x09\x46\x00\x00\x00\x42\x02\x47\x2A\xFF", 12));
    cases.push_back({"weak, one read, loader code", d, "Speedlock weak sector (1987-89)",
                     "Speedlock weak-sector copy-protection (probably, unsigned)"});
  }
  {
    // The loader's bytes 49..219 by their CRC: two of them chosen to give 62C2.
    Tracks d = SpeedlockWeakDisk(false);
    std::vector<uint8_t>& b = d[0].Sectors[0].Bytes;
    bool solved = false;
    // The two free bytes are 16 bits, the same width as the CRC, and with the rest fixed each pair
    // of values gives a different result. The search over 65536 values therefore hits 62C2 exactly
    // once, and the bytes are left at that solution.
    for (int v = 0; v < 65536 && !solved; ++v) {
      b[49] = static_cast<uint8_t>(v >> 8);
      b[50] = static_cast<uint8_t>(v);
      solved = Crc16(b, 49, 219) == 0x62C2;
    }
    // Without this, a failed search would show up later as a detector error instead of a badly
    // built disk.
    ASSERT_TRUE(solved);
    cases.push_back({"weak, one read, loader CRC", d, "Speedlock weak sector (1987-89)",
                     "Speedlock weak-sector copy-protection (probably, unsigned)"});
  }
  // Counterpart of the two loader cases: the data error on slot 7 is still there, but one read and
  // no loader evidence must not name a scheme.
  cases.push_back({"weak, one read, nothing else", SpeedlockWeakDisk(false), "", ""});
  {
    // The code's first bytes alone are not the loader.
    Tracks d = SpeedlockWeakDisk(false);
    // The same bytes as the positive case with the final FF left out, so the match has to cover
    // all twelve.
    Put(d[0].Sectors[0], 208, std::string_view("\x4A\x00\x09\x46\x00\x00\x00\x42\x02\x47\x2A", 11));
    cases.push_back({"weak, one read, code cut short", d, "", ""});
  }
  cases.push_back({"8K, unsigned", Speedlock8KDisk(), "Speedlock 8K (1988-89)",
                   "Speedlock 8K copy-protection (probably, unsigned)"});
  // 0x60 is the data error 0x20 plus the deleted mark 0x40.
  cases.push_back({"8K on track 1 with ST2 60, past Hexagon's layout", Speedlock8KDisk(7, 1, 0x60),
                   "Speedlock 8K (1988-89)", "Speedlock 8K copy-protection (probably, unsigned)"});
  // One deleted sector fewer than the scheme needs. No table entry may match, yet the disk still
  // gets the generic name for unknown protection.
  cases.push_back({"8K with six deleted sectors", Speedlock8KDisk(6), "", "Unknown copy protection: *"});
  {
    // Signed in another slot of track 0: the year comes from the banner.
    Tracks d = Speedlock8KDisk();
    Put(d[0].Sectors[3], 40, "SPEEDLOCK DISC PROTECTION SYSTEMS (C) 1988 SPEEDLOCK ASSOCIATES");
    cases.push_back({"8K, signed in slot 3", d, "Speedlock 8K (1988-89)", "Speedlock 1988 copy-protection (signed)"});
  }
  for (const SchemeCase& c : cases) Check(c);
}

TEST(ProtectionDetectors, TrackLayoutSchemes) {
  Tracks kbiSigned = KBIDisk();
  // Slot 1 in the interleaved order is the sector with ID 1.
  Put(kbiSigned[40].Sectors[1], 12, "(c) 1986 for KBI");
  // This disk and the next two are plain ones with nothing but a banner, so they show that the
  // text alone is enough. The KBI, JaceLock and Players disks below and above carry their track
  // layout as well.
  Tracks ereSigned = PlainDisk(40);
  Put(ereSigned[0].Sectors[4], 10, "PROTECTION  V2.1Remi HERBULOT 1987 ERE INFORMATIQUE");
  Tracks lockoutSigned = PlainDisk(40);
  Put(lockoutSigned[3].Sectors[0], 64, "Lockout Systeme (c) 1987");
  Tracks rubiSigned = PlainDisk(40);
  Put(rubiSigned[2].Sectors[8], 5, "RUBI protection V2");
  Tracks jaceSigned = JaceLockDisk();
  Put(jaceSigned[0].Sectors[7], 143, "BUDGET DISK PROTECTION (C) 1989 JacesofT");
  Tracks players = SuperSizedDisk();
  Put(players[0].Sectors[2], 100, "mean protection by Kevin");

  const std::vector<SchemeCase> cases = {
      {"KBI-19", KBIDisk(), "KBI-19", "KBI-19 copy-protection (probably, unsigned)"},
      {"KBI-19 signed in ID 1", kbiSigned, "KBI-19", "KBI-19 copy-protection (signed)"},
      {"KBI-19 out of order", KBIDisk(true), "", "Unknown copy protection: *"},
      {"Opera Soft", OperaSoftDisk(), "Opera Soft 32K sector",
       "Opera Soft 32K sector copy-protection (probably, unsigned)"},
      {"Opera Soft without the data error", OperaSoftDisk(false), "", "Unknown copy protection: *"},
      {"Reussir", ReussirDisk(), "Reussir", "Reussir copy-protection (probably, unsigned)"},
      {"Reussir, ID 2 without a data error", ReussirDisk(0), "", "Unknown copy protection: *"},
      {"super-sized track", SuperSizedDisk(), "Super-sized 16-sector track (Players)",
       "Super-sized 16-sector track 41 copy-protection"},
      {"super-sized track on a Players disk", players, "Super-sized 16-sector track (Players)",
       "Players super-sized track 41 copy-protection (signed)"},
      {"Laser Load", LaserLoadDisk(ProtLaserLoad), "Laser Load", "Laser Load copy-protection (signed)"},
      {"Laser Load under a name no disk carries",
       LaserLoadDisk("Laser Load   By Z.E.Dudo For Consult Computer    Systems"), "", "Amstrad CPC IBM"},
      {"W.R.M", WrmDisk(), "W.R.M Disc Protection System", "W.R.M Disc Protection System copy-protection (signed)"},
      {"W.R.M banner in ID 0x49", WrmDisk(8), "", "Amstrad CPC system custom (maybe)"},
      {"ERE by its tracks", EreDisk(), "ERE Informatique V2.1",
       "ERE Informatique V2.1 copy-protection (probably, unsigned)"},
      {"ERE signed", ereSigned, "ERE Informatique V2.1",
       "Amstrad CPC data, ERE Informatique V2.1 copy-protection (signed)"},
      {"ERE twins with the same data", EreDisk(false), "", "Unknown copy protection: *"},
      {"Lockout by its tracks", LockoutDisk(), "Lockout Systeme 1987",
       "Lockout Systeme 1987 copy-protection (probably, unsigned)"},
      {"Lockout signed", lockoutSigned, "Lockout Systeme 1987",
       "Amstrad CPC data, Lockout Systeme 1987 copy-protection (signed)"},
      {"Lockout, one random sector read well", LockoutDisk(false), "", "Unknown copy protection: *"},
      {"Rubi by its track", RubiDisk(), "Rubi System", "Rubi System copy-protection (probably, unsigned)"},
      {"Rubi signed", rubiSigned, "Rubi System", "Amstrad CPC data, Rubi System copy-protection (signed)"},
      {"Rubi with 20 short sectors", RubiDisk(20), "", "Unknown copy protection: *"},
      {"JaceLock", JaceLockDisk(), "JaceLock", "JaceLock copy-protection (probably, unsigned)"},
      {"JaceLock signed", jaceSigned, "JaceLock", "JaceLock copy-protection (signed)"},
      {"a lone sector naming its own cylinder", JaceLockDisk(40), "", "Unknown copy protection: *"},
      {"a lone foreign sector on track 20", JaceLockDisk(19, 20), "", "Unknown copy protection: *"},
  };
  for (const SchemeCase& c : cases) {
    // Names with a layout in front come from DetectFormat, so these cases are compared with that.
    // The comma test also matches "(probably, unsigned)", so the unsigned cases take this path
    // too; signed names without a layout and the starred ones go to Check.
    if (std::string_view(c.Name).starts_with("Amstrad") || std::string_view(c.Name).find(',') != std::string::npos) {
      // Banner-only disks keep their layout name in front.
      SCOPED_TRACE(c.What);
      auto image = Load(c.Disk);
      // Unlike in Check, a failed ASSERT here leaves the whole test, and the remaining cases do
      // not run.
      ASSERT_TRUE(image);
      EXPECT_EQ(image->Disk().DetectFormat(), c.Name);
      const std::vector<TProtectionMatch> matches = DetectProtections(*image->Disk().Side[0]);
      if (*c.Scheme) {
        ASSERT_FALSE(matches.empty());
        EXPECT_EQ(matches.back().Scheme, c.Scheme);
      } else {
        // The streamed part is evaluated only when the check fails, which is when the list has a
        // first entry to print.
        EXPECT_TRUE(matches.empty()) << matches.front().Scheme;
      }
      continue;
    }
    Check(c);
  }
}

// Every scheme the table knew before the track-feature detectors is still in it.
TEST(ProtectionDetectors, TheTableListsEveryScheme) {
  // Compared as a whole, so the order of the table counts as well as its contents. A scheme that
  // is added, renamed or moved needs the same change here.
  const std::vector<std::string> expected = {"Alkatraz +3",
                                             "Frontier",
                                             "Hexagon (layout)",
                                             "Hexagon (banner)",
                                             "Paul Owens",
                                             "Speedlock +3 1987",
                                             "Speedlock +3 1988",
                                             "Speedlock 1988",
                                             "Speedlock 1989",
                                             "Three Inch Loader",
                                             "Laser Load",
                                             "Speedlock early disc (1985-87)",
                                             "Speedlock weak sector (1987-89)",
                                             "Speedlock 8K (1988-89)",
                                             "KBI-19",
                                             "Opera Soft 32K sector",
                                             "Reussir",
                                             "W.R.M Disc Protection System",
                                             "ERE Informatique V2.1",
                                             "Lockout Systeme 1987",
                                             "Rubi System",
                                             "JaceLock",
                                             "Super-sized 16-sector track (Players)"};
  EXPECT_EQ(ProtectionSchemes(), expected);
}

// --- Real images and plain ones ---

TEST(ProtectionDetectorsReal, ProtectedFixturesNameTheirScheme) {
  const std::pair<const char*, const char*> cases[] = {
      {"muckypaws__AmstradCPC__8kSectAndSpeedlock.dsk", "JaceLock"},
      {"muckypaws__AmstradCPC__ChoiceCheatsVolume2WorkingDisk.dsk", "JaceLock"},
      {"muckypaws__AmstradCPC__ChoiceCheatsVolume3DiskMasterAdjusted.dsk", "JaceLock"},
  };
  for (const auto& [file, scheme] : cases) {
    SCOPED_TRACE(file);
    test::RecordBoxes boxes;
    TLoadResult loaded = LoadImageFile(test::RealFixture(file));
    ASSERT_TRUE(loaded.Image);
    const std::vector<TProtectionMatch> matches = DetectProtections(*loaded.Image->Disk().Side[0]);
    // Stricter than the built disks, where extra matches are let through: a real image must
    // trigger exactly one entry.
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0].Scheme, scheme);
  }
}

// No detector fires, and no copy feature shows, on disks that carry no protection.
TEST(ProtectionDetectorsReal, PlainFixturesCarryNoScheme) {
  const char* plain[] = {"cpcsdk__rust.cpclib__pirate.dsk",
                         "ha1tch__plus3__hello.dsk",
                         "jeromelesaux__dsk__empty.dsk",
                         "jeromelesaux__dsk__ironman.dsk",
                         "muckypaws__AmstradCPC__SpeedlockCopiers.dsk",
                         "programandala-net__solo-forth__disk_0_boot.180.dsk",
                         "programandala-net__solo-forth__disk_0_boot.720.dsk",
                         "programandala-net__solo-forth__disk_2_games.dsk"};
  for (const char* file : plain) {
    SCOPED_TRACE(file);
    test::RecordBoxes boxes;
    TLoadResult loaded = LoadImageFile(test::RealFixture(file));
    ASSERT_TRUE(loaded.Image);
    const TDSKDisk& disk = loaded.Image->Disk();
    EXPECT_TRUE(DetectProtections(*disk.Side[0]).empty());
    EXPECT_EQ(DetectProtection(*disk.Side[0]), "");
    // Walks the features of the whole disk, while the two checks above look at side 0 only. Each
    // feature found is its own failure, with track and text.
    for (const TTrackCopyFeatures& t : DiskCopyFeatures(disk))
      for (const TCopyFeature& f : t.Features) ADD_FAILURE() << "track " << int(t.Track) << ": " << f.Text;
  }
}

TEST(ProtectionDetectorsPeer, NoSchemeOnLibdskFormats) {
  REQUIRE_PEER("dskform");
  test::TempDir dir;
  for (const char* format : {"pcw180", "cpcsys", "cpcdata", "pcw720", "pcw800", "mgt800"}) {
    SCOPED_TRACE(format);
    const std::string path = dir.File(std::string(format) + ".dsk");
    const test::CommandResult made =
        test::Run("dskform -type edsk -format " + std::string(format) + " " + test::Quote(path));
    // Stops before loading when the tool failed, and shows the tool's own output.
    ASSERT_EQ(made.Exit, 0) << made.Output;
    TLoadResult loaded = LoadImageFile(path);
    ASSERT_TRUE(loaded.Image);
    const TDSKDisk& disk = loaded.Image->Disk();
    // Covers every side, since some of these formats are double-sided.
    for (const auto& side : disk.Side) EXPECT_TRUE(DetectProtections(*side).empty());
    EXPECT_EQ(DetectProtection(*disk.Side[0]), "");
    EXPECT_TRUE(DiskCopyFeatures(disk).empty());
  }
}

// --- What a copy must keep ---

struct FeatureCase {
  const char* What;
  // The track under test. It takes the place of track 3 on an otherwise plain disk.
  TrackSpec Track;
  TCopyFeatureKind Kind;
  // Zero-based positions in the track's sector order, not IDs. Empty when the feature belongs to
  // the track as a whole.
  std::vector<uint8_t> Slots;
  // The unit depends on Kind: copies for a weak sector, bytes stored for a big one, bytes needed
  // for an oversized track, surplus bytes for gap data, sectors for CRC errors.
  uint32_t Count;
  const char* Text;
};

TEST(CopyFeatures, EachFeatureOnATrackOfItsOwn) {
  auto nine = [] { return test::NineSectorTrack(3, 0, 0xC1); };
  // Takes the track by value, so every case edits its own copy and none sees another's change.
  auto edit = [](TrackSpec T, const std::function<void(TrackSpec&)>& F) {
    F(T);
    return T;
  };
  // Worked numbers: each sector costs its data plus 62 bytes, so nine of 512 and one of 1024 need
  // 9 x 574 + 1086 = 6252, two more than fit. The duplicate 0xC4 is slot 3 of the nine and the
  // appended slot 9. The gap case stores 600 bytes for a size of 512, leaving 88. Texts give IDs
  // in decimal: 0xC8 is 200.
  const std::vector<FeatureCase> cases = {
      {"weak sector",
       edit(nine(), [](TrackSpec& t) { t.Sectors[7] = Weak(3, 0xC8); }),
       TCopyFeatureKind::WeakSector,
       {7},
       3,
       "weak sector ID 200 (slot 7) with 3 copies"},
      {"8K sector",
       Track(3, {Sector(3, 0xC1, 6, 6144, 0x20, 0x60)}),
       TCopyFeatureKind::BigSector,
       {0},
       6144,
       "8K sector ID 193 (slot 0) storing 6144 bytes"},
      {"oversized track",
       edit(nine(), [](TrackSpec& t) { t.Sectors.push_back(Sector(3, 0xCA, 3, 1024)); }),
       TCopyFeatureKind::OversizedTrack,
       {},
       8 * 574 + 1086 + 574,
       "oversized track: 10 sectors need 6252 bytes, a track holds about 6250"},
      {"duplicate ID",
       edit(nine(), [](TrackSpec& t) { t.Sectors.push_back(Sector(3, 0xC4, 2, 512)); }),
       TCopyFeatureKind::DuplicateIDs,
       {3, 9},
       1,
       "ID 196 found twice"},
      {"IDs naming another cylinder",
       edit(nine(),
            [](TrackSpec& t) {
              for (SectorSpec& s : t.Sectors) s.C = 209;
            }),
       TCopyFeatureKind::OtherCylinder,
       {0, 1, 2, 3, 4, 5, 6, 7, 8},
       9,
       "9 sectors name cylinder 209"},
      {"deleted data",
       edit(nine(), [](TrackSpec& t) { t.Sectors[2].ST2 = 0x40; }),
       TCopyFeatureKind::DeletedData,
       {2},
       1,
       "deleted data in ID 195 (slot 2)"},
      {"CRC errors with data",
       edit(nine(),
            [](TrackSpec& t) {
              // One sector has the error in ST1 alone, the other in both registers; either form
              // counts.
              t.Sectors[1].ST1 = 0x20;
              t.Sectors[4].ST1 = t.Sectors[4].ST2 = 0x20;
            }),
       TCopyFeatureKind::CrcError,
       {1, 4},
       2,
       "2 sectors with CRC errors and data (IDs 194, 197)"},
      {"gap bytes after the data",
       edit(nine(), [](TrackSpec& t) { t.Sectors[0] = Sector(3, 0xC1, 2, 600); }),
       TCopyFeatureKind::GapData,
       {0},
       88,
       "ID 193 (slot 0) keeps 88 bytes of CRC and gap after its data"},
  };
  for (const FeatureCase& c : cases) {
    SCOPED_TRACE(c.What);
    Tracks disk = PlainDisk(5);
    disk[3] = c.Track;
    auto image = Load(disk);
    ASSERT_TRUE(image);
    const std::vector<TTrackCopyFeatures> all = DiskCopyFeatures(image->Disk());
    // One entry for five tracks also proves that the four plain ones yield nothing and are left
    // out of the list.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].Side, 0);
    EXPECT_EQ(all[0].Track, 3);
    std::vector<std::string> texts;
    for (const TCopyFeature& f : all[0].Features) texts.push_back(f.Text);
    const TCopyFeature* found = nullptr;
    // Other features may accompany the expected one, so the list is searched by kind. The pointer
    // refers into all, which outlives its use.
    for (const TCopyFeature& f : all[0].Features)
      if (f.Kind == c.Kind) found = &f;
    ASSERT_TRUE(found) << ::testing::PrintToString(texts);
    EXPECT_EQ(found->Slots, c.Slots);
    EXPECT_EQ(found->Count, c.Count);
    EXPECT_EQ(found->Text, c.Text);
  }
}

// Ten 512-byte sectors and two of 128 bytes fit a double-density track (6120 of 6250
// bytes); a third small one does not. High density holds twice as much.
TEST(CopyFeatures, OversizedMeansMoreThanATrackHolds) {
  // Costs are data plus 62 again: 10 x 574 + 2 x 190 = 6120 fits in 6250, and one more 190 makes
  // 6310, which does not.
  TrackSpec fits = Track(0, {});
  for (uint8_t k = 0; k < 10; ++k) fits.Sectors.push_back(Sector(0, k, 2, 512));
  for (uint8_t k = 10; k < 12; ++k) fits.Sectors.push_back(Sector(0, k, 0, 128));
  TrackSpec over = fits;
  over.Track = 1;
  // The copied sectors still name cylinder 0. Without renaming them, track 1 would also report a
  // foreign cylinder and the check for a single feature below would fail.
  for (SectorSpec& s : over.Sectors) s.C = 1;
  over.Sectors.push_back(Sector(1, 12, 0, 128));
  TrackSpec high = Track(2, {});
  for (uint8_t k = 0; k < 18; ++k) high.Sectors.push_back(Sector(2, k, 2, 512));
  // Copied before high gets its data rate, so the two tracks differ in density while holding the
  // same 18 sectors: 18 x 574 = 10332 bytes is too much at 6250 and fits in twice that.
  TrackSpec double18 = high;
  double18.Track = 3;
  for (SectorSpec& s : double18.Sectors) s.C = 3;
  high.DataRate = 2;
  auto image = Load({fits, over, high, double18});
  ASSERT_TRUE(image);
  const TDSKSide& side = *image->Disk().Side[0];
  EXPECT_TRUE(TrackCopyFeatures(*side.Track[0]).empty());
  EXPECT_TRUE(TrackCopyFeatures(*side.Track[2]).empty());
  // The u suffixes give both pairs the same type, which the braced list needs, and match the
  // unsigned Count.
  for (const auto& [track, need] : {std::pair{1, 10u * 574 + 3 * 190}, std::pair{3, 18u * 574}}) {
    const std::vector<TCopyFeature> features = TrackCopyFeatures(*side.Track[size_t(track)]);
    ASSERT_EQ(features.size(), 1u) << track;
    EXPECT_EQ(features[0].Kind, TCopyFeatureKind::OversizedTrack);
    EXPECT_EQ(features[0].Count, need);
  }
}

// Features the real protected disks carry, as a copier would need them.
TEST(CopyFeaturesReal, TheJaceLockAnd8KDisks) {
  struct Case {
    const char* File;
    int Track;
    std::vector<TCopyFeatureKind> Kinds;
  };
  using K = TCopyFeatureKind;
  // The kinds are listed in the order the analysis reports them, because the whole vector is
  // compared. An extra kind, a lost one or a changed order all fail.
  const Case cases[] = {
      {"muckypaws__AmstradCPC__8kSectAndSpeedlock.dsk",
       39,
       {K::BigSector, K::OversizedTrack, K::DuplicateIDs, K::OtherCylinder, K::CrcError}},
      {"muckypaws__AmstradCPC__8kSectAndSpeedlock.dsk", 37, {K::DuplicateIDs}},
      {"muckypaws__AmstradCPC__ChoiceCheatsVolume2WorkingDisk.dsk", 40, {K::OtherCylinder, K::CrcError}},
      {"muckypaws__AmstradCPC__ChoiceCheatsVolume3DiskMasterAdjusted.dsk",
       39,
       {K::BigSector, K::OtherCylinder, K::CrcError}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.File) + " track " + std::to_string(c.Track));
    test::RecordBoxes boxes;
    TLoadResult loaded = LoadImageFile(test::RealFixture(c.File));
    ASSERT_TRUE(loaded.Image);
    std::vector<K> kinds;
    std::vector<std::string> texts;
    for (const TCopyFeature& f : TrackCopyFeatures(*loaded.Image->Disk().Side[0]->Track[size_t(c.Track)])) {
      kinds.push_back(f.Kind);
      texts.push_back(f.Text);
    }
    EXPECT_EQ(kinds, c.Kinds) << ::testing::PrintToString(texts);
  }
}

}  // namespace

// A target that cannot keep a feature says which, named by the disk's protection.
TEST(CopyFeatures, LossesNameTheFeatureAndTheProtection) {
  // The first flag says whether several reads of a sector survive, the second whether duplicate
  // IDs do, and the number is the most bytes kept of one sector. The cases below exercise each
  // limit on its own.
  const TFeatureLimits imd{"IMD", false, true, 32768};
  const TFeatureLimits sad{"SAD", true, false, 32768};
  // One byte less than the 6144 the 8K disk stores, so the limit is missed by the smallest
  // possible margin.
  const TFeatureLimits standard{"a standard DSK file", true, true, 6144 - 1};
  Tracks duplicated = PlainDisk(40);
  // Slot 4 takes slot 3's ID, so 0xC4, decimal 196, occurs twice and 0xC5 is gone. No scheme
  // matches such a disk, which is why its expected line has no name in front.
  duplicated[3].Sectors[4].R = duplicated[3].Sectors[3].R;
  struct Case {
    const char* What;
    Tracks Disk;
    TFeatureLimits Limits;
    std::vector<std::string> Lines;
  };
  const std::vector<Case> cases = {
      {"weak sector to IMD",
       SpeedlockWeakDisk(true),
       imd,
       {"Speedlock weak sector (1987-89): weak sector ID 72 (slot 7) with 3 copies on track 0: IMD keeps one"}},
      {"weak sector to SAD, which keeps copies here", SpeedlockWeakDisk(true), sad, {}},
      {"duplicate IDs to SAD", duplicated, sad, {"ID 196 found twice on track 3: SAD keeps one of each"}},
      {"8K sector to a standard file",
       Speedlock8KDisk(),
       standard,
       {"Speedlock 8K (1988-89): 8K sector ID 193 (slot 0) storing 6144 bytes on track 5: a standard DSK file keeps "
        "6143 bytes of it"}},
      {"a plain disk loses nothing", PlainDisk(40), imd, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const auto image = Load(c.Disk);
    // The full list is compared, so a feature the target can keep must not produce a line.
    EXPECT_EQ(CopyFeatureLosses(image->Disk(), c.Limits), c.Lines);
  }
  // A conversion's loss list carries the named line after the plain ones.
  const auto weak = Load(SpeedlockWeakDisk(true));
  for (const auto& [target, line] : std::vector<std::pair<TContainerTarget, std::string>>{
           {ctIMD, "with 3 copies on track 0: IMD keeps one"},
           {ctSAD, "with 3 copies on track 0: SAD keeps one"},
           {ctRaw, "with 3 copies on track 0: a raw image keeps one"}}) {
    const std::vector<std::string> losses = ContainerLosses(*weak, target);
    ASSERT_FALSE(losses.empty());
    // Only the last entry is checked, since the other losses of the conversion come before it and
    // depend on the target.
    EXPECT_EQ(losses.back(), "Speedlock weak sector (1987-89): weak sector ID 72 (slot 7) " + line);
  }
}

// A loose banner (either case, bit 7 ignored, as directory names keep attributes there)
// is found wherever it lies in a sector, the first and last places included; one letter
// off, or a banner cut by the sector's end, is not.
TEST(ProtectionDetectors, LooseBannersAnywhereInTheSector) {
  const std::string banner = "lOcKoUt SyStEmE (C) 1987";
  std::string high = banner;
  // Sets the top bit on every third character: on letters, but also on a space, a bracket and a
  // digit of the 24.
  for (size_t i = 0; i < high.size(); i += 3) high[i] = static_cast<char>(high[i] | 0x80);
  struct Case {
    const char* What;
    std::string Text;
    size_t Offset;
    bool Found;
  };
  // Put() would lengthen a sector that the text overruns, so the two cases at the end are fitted
  // exactly: the full 24 characters fill offsets 488..511, and the 20-character cut fills 492..511
  // and lacks the year.
  const Case cases[] = {
      {"at the start", banner, 0, true},
      {"at an odd place", banner, 17, true},
      {"ending on the last byte", banner, 512 - banner.size(), true},
      {"with bit 7 set on some letters", high, 301, true},
      {"one letter off", "LOCKOUT SYSTEMF (C) 1987", 40, false},
      {"cut by the sector's end", banner.substr(0, 20), 512 - 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Tracks disk = PlainDisk(40);
    Put(disk[2].Sectors[3], c.Offset, c.Text);
    auto image = Load(disk);
    ASSERT_TRUE(image);
    // The disk is plain apart from the text, so a banner that is not recognised must leave the
    // name empty, without even the generic one.
    EXPECT_EQ(DetectProtection(*image->Disk().Side[0]), c.Found ? "Lockout Systeme 1987 copy-protection (signed)" : "");
  }
}
