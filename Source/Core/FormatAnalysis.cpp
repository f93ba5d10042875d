/*
 * Works out a display name for a disk from its sectors: a layout name, a protection scheme name,
 * or both. AnalyseFormat runs DetectProtection on side 0 and, for a uniform disk,
 * DetectUniformFormat, then joins the two results. The detectors read through TSideView, which
 * checks no index, so DetectProtection and the detectors' own count tests have to establish that a
 * track and slot exist before they are read. In both functions a later match replaces an earlier
 * one, so the order of the tests is part of the result.
 */
#include "FormatAnalysis.h"

#include <array>
#include <cstdint>

#include "DskImage.h"
#include "Utils.h"

namespace quilvane {

namespace {

// True when Banner lies in the sector's data buffer at Offset. The buffer reads as
// zeros past what is stored, so a banner beyond the stored bytes simply fails.
bool BannerAt(const TDSKSector& SectorRef, std::string_view Banner, size_t Offset) {
  std::array<uint8_t, 256> window{};
  // Both limits matter: the window holds at most 256 bytes, and the copy has to stay within the
  // capacity of the sector buffer.
  if (Banner.size() > window.size() || Offset + Banner.size() > TSectorData::Capacity) return false;
  SectorRef.Data.CopyTo(Offset, window.data(), Banner.size());
  return StrInByteArray(std::span<const uint8_t>(window.data(), Banner.size()), Banner, 0);
}

// The side's tracks and slots, read only after the caller has checked the counts.
class TSideView {
 public:
  explicit TSideView(const TDSKSide& SideRef) : FSide(SideRef) {}
  int Tracks() const { return FSide.GetTracks(); }
  int Sectors(int TrackIndex) const { return FSide.Track[TrackIndex]->GetSectors(); }
  const TDSKSector& Slot(int TrackIndex, int SlotIndex) const { return *FSide.Track[TrackIndex]->Sector[SlotIndex]; }

 private:
  const TDSKSide& FSide;
};

// Each detector returns its scheme's name, or empty when the side does not carry it.

std::string DetectAlkatraz(const TSideView& S) {
  if (BannerAt(S.Slot(0, 0), ProtAlkatrazP3, 320)) return "Alkatraz +3 copy-protection (signed)";
  return {};
}

std::string DetectFrontier(const TSideView& S) {
  // More than ten tracks makes tracks 1 and 9 readable below, and the sector count does the same
  // for slot 0 of track 1.
  if (S.Tracks() <= 10 || S.Sectors(1) < 1 || S.Slot(0, 0).DataSize() <= 1) return {};
  if (BannerAt(S.Slot(1, 0), ProtFrontier, 16)) return "Frontier copy-protection (signed)";
  if (S.Sectors(9) == 1 && S.Slot(0, 0).DataSize() == 4096 && S.Slot(0, 0).FDCStatus[1] == 0)
    return "Frontier copy-protection (probably, unsigned)";
  return {};
}

std::string DetectHexagonLayout(const TSideView& S) {
  if (S.Tracks() <= 1 || S.Sectors(1) != 1) return {};
  const TDSKSector& sector = S.Slot(1, 0);
  // The status bytes are compared whole, so a sector with further bits set does not match. 0x60 is
  // the deleted-data bit 0x40 together with 0x20.
  if (sector.DataSize() == Alt8KSize && sector.FDCStatus[1] == 0x20 && sector.FDCStatus[2] == 0x60)
    return "Hexagon copy-protection (probably, unsigned)";
  return {};
}

std::string DetectHexagonBanner(const TSideView& S) {
  // Exactly ten sectors on track 0 guarantees that slot 8, the ninth stored, exists before its
  // size is read.
  if (S.Tracks() <= 1 || S.Sectors(0) != 10 || S.Slot(0, 8).DataSize() != 512) return {};
  if (BannerAt(S.Slot(0, 8), ProtHexagon, 40)) return "Hexagon copy-protection (signed)";
  return {};
}

std::string DetectPaulOwens(const TSideView& S) {
  // Track 1 must exist but hold no sectors. Nine sectors on track 0 make slot 2 readable, and the
  // track count covers the look at track 2 in the unsigned test.
  if (S.Sectors(0) != 9 || S.Tracks() <= 10 || S.Sectors(1) != 0) return {};
  if (BannerAt(S.Slot(0, 2), ProtPaulOwen, 7)) return "Paul Owens copy-protection (signed)";
  if (S.Sectors(2) == 6 && S.Slot(2, 0).DataSize() == 256) return "Paul Owens copy-protection (probably, unsigned)";
  return {};
}

// The +3 Speedlock layouts: nine sectors, then five of 1K, with deleted data on slot 6.
bool IsSpeedlockP3Layout(const TSideView& S) {
  // The counts come first because the later operands read slots that exist only when they hold.
  // Callers also rely on a true result to read slot 8 of track 0.
  return S.Sectors(0) == 9 && S.Sectors(1) == 5 && S.Slot(1, 0).DataSize() == 1024 && S.Slot(0, 6).FDCStatus[2] == 0x40;
}

std::string DetectSpeedlock1987P3(const TSideView& S) {
  if (BannerAt(S.Slot(0, 0), ProtSpeedlock1987P3, 304) || BannerAt(S.Slot(0, 0), ProtSpeedlock1987P3, 301))
    return "Speedlock +3 1987 copy-protection (signed)";
  // Slot 8 separates the two years when no banner is found: status 0 gives 1987 here, 0x40 gives
  // 1988 in the next detector, and another value gives neither.
  if (IsSpeedlockP3Layout(S) && S.Slot(0, 8).FDCStatus[2] == 0)
    return "Speedlock +3 1987 copy-protection (probably, unsigned)";
  return {};
}

std::string DetectSpeedlock1988P3(const TSideView& S) {
  if (BannerAt(S.Slot(0, 0), ProtSpeedlock1988P3, 304)) return "Speedlock +3 1988 copy-protection (signed)";
  if (IsSpeedlockP3Layout(S) && S.Slot(0, 8).FDCStatus[2] == 0x40)
    return "Speedlock +3 1988 copy-protection (probably, unsigned)";
  return {};
}

std::string DetectSpeedlock1988(const TSideView& S) {
  if (BannerAt(S.Slot(0, 0), ProtSpeedlock1988, 129)) return "Speedlock 1988 copy-protection (signed)";
  return {};
}

std::string DetectSpeedlock1989(const TSideView& S) {
  if (BannerAt(S.Slot(0, 0), ProtSpeedlock1989, 176)) return "Speedlock 1989 copy-protection (signed)";
  // The count tests guard the reads of track 1 to their right, so they have to stay in front.
  if (S.Sectors(0) > 7 && S.Tracks() > 40 && S.Sectors(1) == 1 && S.Slot(1, 0).ID == 0xC1 &&
      S.Slot(1, 0).FDCStatus[1] == 0x20)
    return "Speedlock 1989 copy-protection (probably, unsigned)";
  return {};
}

std::string DetectThreeInch(const TSideView& S) {
  // The two banners share their first 66 bytes, so at most one matches.
  if (BannerAt(S.Slot(0, 0), ProtThreeInchType1, 41)) return "Three Inch Loader type 1 copy-protection (signed)";
  if (BannerAt(S.Slot(0, 0), ProtThreeInchType2, 41)) return "Three Inch Loader type 2 copy-protection (signed)";
  return {};
}

std::string DetectLaserLoad(const TSideView& S) {
  if (S.Sectors(0) > 2 && BannerAt(S.Slot(0, 2), ProtLaserLoad, 3)) return "Laser Load by C.J. Veza (signed)";
  return {};
}

// Sixteen sectors whose slot k has ID k and size code k: a track too long to copy.
std::string DetectPlayers(const TSideView& S) {
  std::string result;
  for (int t = 0; t < S.Tracks(); ++t) {
    if (S.Sectors(t) != 16) continue;
    bool matches = true;
    for (int k = 0; k < 16 && matches; ++k) matches = S.Slot(t, k).ID == k && S.Slot(t, k).FDCSize == k;
    // A later matching track overwrites an earlier one, so the name carries the highest matching
    // track index, counted from 0.
    if (matches) result = Format("Players (maybe, super-sized track %d)", t);
  }
  return result;
}

}  // namespace

std::string DetectProtection(const TDSKSide& SideRef) {
  // Several detectors read slot 0 of track 0 without a test of their own, so nothing may run
  // before this check.
  if (SideRef.GetTracks() == 0 || !SideRef.Track[0]->GetIsFormatted()) return {};
  const TSideView view(SideRef);
  std::string result;
  // An empty result leaves the earlier name in place, and a non-empty one replaces it. A Hexagon
  // banner thus overrides the unsigned guess made from the layout just before it.
  auto apply = [&result](std::string Name) {
    if (!Name.empty()) result = std::move(Name);
  };

  apply(DetectAlkatraz(view));
  apply(DetectFrontier(view));
  apply(DetectHexagonLayout(view));
  apply(DetectHexagonBanner(view));
  apply(DetectPaulOwens(view));
  // The Speedlock detectors look at track 1 without checking that it exists, so this test has to
  // surround them.
  if (view.Tracks() > 1) {
    apply(DetectSpeedlock1987P3(view));
    apply(DetectSpeedlock1988P3(view));
    apply(DetectSpeedlock1988(view));
    apply(DetectSpeedlock1989(view));
  }
  apply(DetectThreeInch(view));
  apply(DetectLaserLoad(view));
  apply(DetectPlayers(view));

  const TDSKDisk* disk = SideRef.ParentDisk();
  // The fallback needs the whole disk, so a side without a parent disk stays unnamed. It applies
  // only when no scheme matched and the disk is both irregular and has FDC errors.
  if (result.empty() && disk && !disk->IsUniform(true) && disk->HasFDCErrors()) result = "Unknown copy protection";
  return result;
}

std::string DetectUniformFormat(const TDSKDisk& DiskRef) {
  if (!DiskRef.HasFirstSector()) return {};
  const TDSKSide& side0 = *DiskRef.Side[0];
  const TDSKTrack& t0 = *side0.Track[0];
  const TDSKSector& first = *t0.Sector[0];
  const TSectorData& d = first.Data;
  const int sides = DiskRef.GetSides();
  const int lowID = t0.GetLowSectorID();
  std::string name;

  // Nine 512-byte sectors: the PCW/+3 and CPC formats.
  if (t0.GetSectors() == 9 && first.DataSize() == 512) {
    if (lowID == 1) {
      // The sector's byte sum modulo 256 picks the machine. WriteBootBinary in NewImage.cpp sets
      // the checksum byte so that this sum comes out right.
      const TBootMachine* machine = BootMachineOfChecksum(first.GetModChecksum(256));
      name = machine ? machine->Name : "Amstrad PCW/Spectrum +3";
      name += sides == 1 ? " CF2" : " CF2DD";
    } else if (lowID == 65) {
      name = "Amstrad CPC system";
    } else if (lowID == 193) {
      name = "Amstrad CPC data";
    }
    // Only side 0 is counted but the target scales with the sides: a two-sided disk is expected to
    // have 80 formatted tracks there, so one with 40 is called undersized.
    const int expected = 40 * sides;
    const int formatted = side0.GetHighTrackCount();
    if (formatted > expected) name += " (oversized)";
    if (formatted < expected) name += " (undersized)";
  } else if (lowID == 1) {
    if (t0.GetSectors() == 8) name = "Amstrad CPC IBM";
  } else if (lowID == 65) {
    name = "Amstrad CPC system custom (maybe)";
  } else if (lowID == 193) {
    name = "Amstrad CPC data custom (maybe)";
  }

  // Ten sectors on one side: the extended +3 formats, told apart by their
  // specification block and by the IDs the interleave and skew leave.
  if (sides == 1 && t0.GetSectors() == 10 && first.DataSize() > 10) {
    if (d[2] == 42 && d[8] == 12) {
      const bool interleaved = t0.Sector[1]->ID == 8;
      // A missing track 1 (or one without sectors) tells nothing of the skew.
      const bool hasT1 = side0.GetTracks() > 1 && side0.Track[1]->GetIsFormatted();
      // The value -1 equals no sector ID, so without a usable track 1 the tests below end in their
      // custom skew names.
      const int t1ID = hasT1 ? side0.Track[1]->Sector[0]->ID : -1;
      if (d[5] == 0) {
        if (!interleaved)
          name = "Possibly Ultra 208 or Ian Max (interleave lost)";
        else if (t1ID == 7)
          name = "Ultra 208/Ian Max";
        else if (t1ID == 8)
          name = "Maybe Ultra 208 or Ian Max (skew lost)";
        else
          name = "Maybe Ultra 208 or Ian Max (custom skew)";
      } else if (d[5] == 1) {
        if (interleaved) {
          if (t1ID == 1)
            name = "HiForm 203";
          else if (t1ID == 7)
            name = "Ian High";
          else
            name = "Maybe HiForm 203 or Ian High (custom skew)";
        }
      } else {
        name = "Possibly HiForm or Ian High (interleave lost)";
      }
    }
    // This cannot override a name given by the block above, since that one needs 42 in byte 2 and
    // this one 40.
    if (d[7] == 3 && d[9] == 23 && d[2] == 40) name = "Supermat 192/XCF2";
  }

  // SAM Coupe: the DOS is told by the first sector's contents.
  if (sides == 2 && t0.GetSectors() == 10 && side0.GetHighTrackCount() == 80 && lowID == 1 && first.DataSize() == 512) {
    name = "MGT SAM Coupe";
    // The BDOS text is tested first because byte 210 alone would still give one of the other two
    // names. TSamFileSystem::Read uses the same offsets, 232 and 210, in the same order.
    if (BannerAt(first, "BDOS", 232))
      name += " BDOS";
    else if (d[210] == 0 || d[210] == 255)
      name += " SAMDOS";
    else
      name += " MasterDOS";
  }
  return name;
}

std::string AnalyseFormat(const TDSKDisk& DiskRef) {
  if (!DiskRef.HasFirstSector()) return "Unformatted";
  const std::string protection = DetectProtection(*DiskRef.Side[0]);
  // The layout tests look at little beyond track 0, so their answer is used only when the disk is
  // uniform.
  const std::string layout = DiskRef.IsUniform(true) ? DetectUniformFormat(DiskRef) : std::string();
  if (layout.empty() && protection.empty()) return "Unknown";
  if (layout.empty()) return protection;
  if (protection.empty()) return layout;
  return layout + ", " + protection;
}

std::string TDSKDisk::DetectFormat() const { return AnalyseFormat(*this); }

}  // namespace quilvane
