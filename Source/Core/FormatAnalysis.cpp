/*
 * Names a disk's format from its geometry, sector IDs and the first bytes of its first sector.
 * AnalyseFormat looks for a protection on side 0 and, when the disk is uniform, asks
 * DetectUniformFormat for a layout name, then joins what the two found. An empty string means "no
 * match" throughout, and becomes "Unknown" when both are empty. TDSKDisk::DetectFormat is the
 * member entry to the same path.
 */
#include "FormatAnalysis.h"

#include <array>
#include <cstdint>

#include "DskImage.h"
#include "Utils.h"

namespace quilvane {

// Track 0 stands for the whole disk, so the caller checks uniformity first. The blocks run in
// order and a later match replaces an earlier name.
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
      // No machine for this checksum gives null, and the general name is used.
      const TBootMachine* machine = BootMachineOfChecksum(first.GetModChecksum(256));
      name = machine ? machine->Name : "Amstrad PCW/Spectrum +3";
      name += sides == 1 ? " CF2" : " CF2DD";
    } else if (lowID == 65) {
      name = "Amstrad CPC system";
    } else if (lowID == 193) {
      name = "Amstrad CPC data";
    }
    // Tracks are counted on side 0: a one-sided disk with 42 is oversized against 40, a two-sided
    // one with 42 undersized against 80.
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
      // -1 equals no sector ID, so without a usable track 1 the tests below end in "custom skew".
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
    // Needs d[2] to be 40, so it cannot override a name given under 42 above.
    if (d[7] == 3 && d[9] == 23 && d[2] == 40) name = "Supermat 192/XCF2";
  }

  // SAM Coupe: the DOS is told by the first sector's contents.
  if (sides == 2 && t0.GetSectors() == 10 && side0.GetHighTrackCount() == 80 && lowID == 1 && first.DataSize() == 512) {
    name = "MGT SAM Coupe";
    // The banner is tested first, as byte 210 alone would label such a disk SAMDOS or MasterDOS.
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
  const std::string layout = DiskRef.IsUniform(true) ? DetectUniformFormat(DiskRef) : std::string();
  if (layout.empty() && protection.empty()) return "Unknown";
  if (layout.empty()) return protection;
  if (protection.empty()) return layout;
  return layout + ", " + protection;
}

std::string TDSKDisk::DetectFormat() const { return AnalyseFormat(*this); }

}  // namespace quilvane
