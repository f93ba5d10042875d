#pragma once
// Names a disk's layout and the copy-protection scheme it carries, from the model alone.

#include <string>
#include <string_view>

namespace quilvane {

class TDSKDisk;
class TDSKSide;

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
inline constexpr std::string_view ProtLaserLoad = "Laser Load   By Z.E.Dudo For Consult Computer    Systems";

// The disk's full name: layout and protection joined by ", " when both are known;
// "Unformatted" without a first sector, "Unknown" when nothing matched. Never empty.
std::string AnalyseFormat(const TDSKDisk& DiskRef);
// The layout name of a disk, or empty when no test matched.
std::string DetectUniformFormat(const TDSKDisk& DiskRef);
// The protection scheme on a side (side 0 in practice), or empty. The side must have a
// track 0 with at least one sector.
std::string DetectProtection(const TDSKSide& SideRef);

}  // namespace quilvane
