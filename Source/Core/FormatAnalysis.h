#pragma once
// Names a disk's layout and the copy-protection scheme it carries, from the model alone.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quilvane {

class TDSKDisk;
class TDSKSide;
class TDSKTrack;
class TDSKSector;

// The banners that protection loaders carry, compared byte for byte.
inline constexpr std::string_view ProtAlkatrazP3 = " THE ALKATRAZ PROTECTION SYSTEM   (C) 1987  Appleby Associates";
inline constexpr std::string_view ProtFrontier = "W DISK PROTECTION SYSTEM. (C) 1990 BY NEW FRONTIER SOFT.";
inline constexpr std::string_view ProtHexagon = "GON DISK PROTECTION c 1989 A.R.P";
inline constexpr std::string_view ProtPaulOwen =
    "PAUL OWENS"
    "\x80"
    "PROTECTION SYS";
inline constexpr std::string_view ProtSpeedlock1988 = "SPEEDLOCK DISC PROTECTION SYSTEMS (C) 1988 SPEEDLOCK ASSOCIATES";
inline constexpr std::string_view ProtSpeedlock1989 = "SPEEDLOCK DISC PROTECTION SYSTEMS (C) 1989 SPEEDLOCK ASSOCIATES";
inline constexpr std::string_view ProtSpeedlock1987P3 =
    "SPEEDLOCK +3 DISC PROTECTION SYSTEM COPYRIGHT 1987 SPEEDLOCK ASSOCIATES";
inline constexpr std::string_view ProtSpeedlock1988P3 =
    "SPEEDLOCK +3 DISC PROTECTION SYSTEM COPYRIGHT 1988 SPEEDLOCK ASSOCIATES";
inline constexpr std::string_view ProtThreeInchType1 =
    "***Loader Copyright Three Inch Software 1988, All Rights Reserved. Three Inch Software, 73 Surbiton Road, "
    "Kingston upon Thames, KT1 2HG***";
inline constexpr std::string_view ProtThreeInchType2 =
    "***Loader Copyright Three Inch Software 1988, All Rights Reserved. 01-546 2754";
// Real Laser Load disks carry this at offset 3 of track 0 slot 2, after three spaces.
inline constexpr std::string_view ProtLaserLoad = "Laser Load   By C.J.Pink For Consult Computer    Systems";

// True when Banner lies in the sector's data at Offset (bytes past those stored read as zero).
bool BannerAt(const TDSKSector& SectorRef, std::string_view Banner, size_t Offset);

// The disk's full name: layout and protection joined by ", " when both are known;
// "Unformatted" without a first sector, "Unknown" when nothing matched. Never empty.
std::string AnalyseFormat(const TDSKDisk& DiskRef);
// The layout name of a disk, or empty when no test matched.
std::string DetectUniformFormat(const TDSKDisk& DiskRef);
// The protection scheme on a side (side 0 in practice), or empty. The side must have a
// track 0 with at least one sector. When no scheme matches but the disk carries features
// a copier must keep: "Unknown copy protection: " and what they are.
std::string DetectProtection(const TDSKSide& SideRef);

// A scheme whose detector matched: its table name, the name the analysis gives (with
// "signed" or "probably, unsigned") and what the detector found on the disk.
struct TProtectionMatch {
  std::string Scheme;
  std::string Name;
  std::string Found;
};
// Every detector that matches the side, in table order (the last one names the disk).
std::vector<TProtectionMatch> DetectProtections(const TDSKSide& SideRef);
// The schemes the detector table knows, in its order.
std::vector<std::string> ProtectionSchemes();

// What a faithful copy of a track must keep.
enum class TCopyFeatureKind : uint8_t {
  WeakSector,      // a sector stored as several reads (a weak sector reads differently each time)
  BigSector,       // size code 6 (8K) or more
  OversizedTrack,  // the sectors need more bytes than a track holds: they overlap
  DuplicateIDs,    // an ID (C, H, R) found more than once on the track
  OtherCylinder,   // sector IDs whose C is not the track's cylinder
  DeletedData,     // ST2 bit 6: a deleted data address mark
  CrcError,        // ST1 or ST2 bit 5, with data stored
  GapData,         // CRC and gap bytes stored after a sector's data
};
struct TCopyFeature {
  TCopyFeatureKind Kind = TCopyFeatureKind::WeakSector;
  std::vector<uint8_t> Slots;  // the sectors concerned, by slot
  // Weak sector: its copies; big sector: bytes stored; oversized track: bytes the sectors
  // need; duplicate IDs: IDs found more than once; otherwise the sectors concerned.
  uint32_t Count = 0;
  std::vector<int> Values;  // the IDs, or for OtherCylinder the cylinders named
  std::string Text;         // one line, e.g. "weak sector ID 72 (slot 7) with 3 copies"
};
struct TTrackCopyFeatures {
  uint8_t Side = 0, Track = 0;  // indexes on the disk and the side
  std::vector<TCopyFeature> Features;
};
// A track's features, in the order of the kinds above; empty for a plain track.
std::vector<TCopyFeature> TrackCopyFeatures(const TDSKTrack& TrackRef);
// Every track with features, side by side and track by track.
std::vector<TTrackCopyFeatures> DiskCopyFeatures(const TDSKDisk& DiskRef);
// The kind in a few words, plural ("weak sectors", "deleted data").
const char* CopyFeatureKindText(TCopyFeatureKind Kind);
// What a target keeps of the features a copy must keep.
struct TFeatureLimits {
  std::string Target;              // "IMD", "a raw image", "a standard DSK file"
  bool KeepsCopies = true;         // weak sectors' differing reads
  bool KeepsDuplicateIDs = true;   // an ID found more than once on a track
  uint32_t LargestSector = 32768;  // the most bytes a sector keeps
};
// One line for each feature the target cannot keep, named by the protection the disk
// carries: "Speedlock weak sector (1987-89): weak sector ID 72 (slot 7) with 3 copies on
// track 0: IMD keeps one". Empty when the target keeps every feature.
std::vector<std::string> CopyFeatureLosses(const TDSKDisk& DiskRef, const TFeatureLimits& Limits);
// The features in one line ("ID 73 found twice on track 39; deleted data on 2 tracks
// (3, 4)"), of the kinds Wanted picks (all when it is empty); empty when there are none.
std::string CopyFeaturesSummary(const std::vector<TTrackCopyFeatures>& Tracks,
                                const std::function<bool(TCopyFeatureKind)>& Wanted = {});

}  // namespace quilvane
