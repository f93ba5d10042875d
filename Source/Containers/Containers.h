#pragma once
// Disk images in every container: DSK (through the core's reader), raw sector images
// (.img/.raw/.mgt), SAD and IMD, and any of these inside gzip or zip. One row per format
// in Formats/, detection one loop over them; builds the same model as the DSK reader.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "DskImage.h"

namespace quilvane {

// A raw image's geometry: it records nothing but the sectors, so the geometry comes from
// the file's size or from the caller.
enum TRawOrder : uint8_t {
  roAlternate,  // C0H0, C0H1, C1H0 ... (MGT, libdsk raw, PC dumps)
  roSideMajor   // all of side 0, then all of side 1 (the "IMG" MGT variant)
};
struct TRawFormat {
  const char* Name;   // as libdsk names the geometry, where it has one
  const char* Label;  // shown as the container: "Raw (MGT)"
  uint8_t Sides, Tracks, Sectors;
  uint16_t SectorSize;
  uint8_t FirstID;
  TRawOrder Order;
  size_t Bytes() const { return size_t{Sides} * Tracks * Sectors * SectorSize; }
};
// Every raw geometry a caller can choose; index or Name selects one.
std::span<const TRawFormat> RawFormats();
// The index of the format named Name (or given by its index as text); -1 when none.
int FindRawFormat(const std::string& Name);

struct TContainerLoad;

struct TContainerOptions {
  int RawFormat = -1;  // index into RawFormats(); -1 decides by size and content
  // One zip member to read ("disk.dsk", or "inner.zip: disk.dsk" inside a nested archive):
  // only it is inflated, and Members lists the archive's directory. Empty reads them all.
  // Other files ignore it.
  std::string Member = {};
  // Set, an archive hands each member here as soon as it is read (Name the member as
  // images are named; Member its images, or its Error) and lets its images go before the
  // next is inflated: a catalogue of a large archive holds one member at a time. The
  // handed images are not in the archive's Images; HandedImages counts them. A member
  // passed over (encrypted, too large) is handed on with its reason, and a failure that
  // stops the archive after members were handed on is handed on under the archive's name.
  std::function<void(const std::string& Name, TContainerLoad& Member)> EachMember = {};
};

struct TContainerImage {
  std::string Name;  // the file, or "archive.zip: member.dsk"
  std::unique_ptr<TDSKImage> Image;
  std::vector<std::string> Notes;  // what the model could not keep as read
  // A raw image read by the geometry its size suggests: the other raw formats of that size.
  std::vector<std::string> OtherRawFormats = {};
};

enum TReportKind : uint8_t { rkError, rkWarning, rkNote };
struct TLoadReport {
  TReportKind Kind = rkNote;
  std::string Name;  // the file, or "archive.zip: member.dsk", the report is about
  std::string Text;
};

struct TContainerLoad {
  std::vector<TContainerImage> Images;
  std::vector<std::string> Notes;  // archive members that are not images, and so on
  std::string Error;               // why nothing loaded; empty when Images is not
  bool NeedsRawFormat = false;     // a raw image whose size fits more than one geometry
  // Everything the load has to say, in order: each image's notes, the archive's notes,
  // and, when nothing loaded, the reason as an error (the DSK reader's own words where it
  // refused the file). No reader shows a message box: this is the one channel.
  std::vector<TLoadReport> Reports = {};
  // With a Member asked for: every file member of the archive, named as images are
  // ("archive.zip: member.dsk").
  std::vector<std::string> Members = {};
  // Images, and members in all (failures too), handed to TContainerOptions::EachMember
  // instead of kept.
  size_t HandedImages = 0;
  size_t HandedMembers = 0;
  bool Ok() const { return !Images.empty() || HandedImages > 0; }
};

// Most bytes one archive member or gzip stream may inflate to; more is refused as a bomb.
inline constexpr size_t MaxInflatedSize = 64u << 20;
// Most bytes everything inflated for one file may come to, at every level of nesting
// together; also the largest file other than DSK that is read at all.
inline constexpr size_t MaxFileInflated = 4 * MaxInflatedSize;

// Reads any supported file, by content first and extension second: the first 4 KB and
// the size decide the format (FileFormats() in order), and a file no format takes is not
// read further. The file is opened once; one without a length (a pipe, a FIFO) is read
// whole within MaxFileInflated. Everything one file inflates to, at every level of
// nesting, comes out of one budget of MaxFileInflated. Why nothing loaded is Error, and
// an error report in Reports; nothing goes through Notify.
TContainerLoad LoadAnyFile(const std::string& FileName, const TContainerOptions& Options = {});
// The same for bytes in memory; Name stands for the file in names and messages.
TContainerLoad LoadAnyBytes(const std::string& Name, std::span<const uint8_t> Bytes,
                            const TContainerOptions& Options = {});

// ---- writing -------------------------------------------------------------------------

enum TContainerTarget : uint8_t { ctExtendedDSK, ctStandardDSK, ctRaw, ctSAD, ctIMD, ctHFE, ctHFE3, ctInvalid };
inline constexpr const char* ContainerTargetNames[] = {"edsk", "dsk", "raw", "sad", "imd", "hfe", "hfe3"};

// ---- the formats -------------------------------------------------------------------------

// One way a format is written.
struct TFormatTarget {
  TContainerTarget Target;
  const char* Name;     // the --to name
  const char* Aliases;  // other --to names, space separated
  const char* Label;    // "Extended DSK"
};
// A format this program reads, as the front ends show it (names, file filters, --to).
struct TFileFormat {
  const char* Name;                         // "imd"
  const char* Label;                        // "IMD (ImageDisk)"
  std::span<const char* const> Extensions;  // ".imd"; the first is what a save names
  std::span<const TFormatTarget> Targets;   // empty: read only
  bool Archive;                             // holds other files (gzip, zip)
  bool Writes() const { return !Targets.empty(); }
};
// Every format, in the order detection tries them.
std::span<const TFileFormat> FileFormats();
// The format that writes Target; null for ctInvalid.
const TFileFormat* FileFormatOf(TContainerTarget Target);

// The target a --to name stands for ("edsk", "dsk", "raw", "mgt", "img", "sad", "imd").
TContainerTarget TargetFromName(const std::string& Name);
// The target the file name's extension stands for (.img/.raw/.mgt, .sad, .imd); ctInvalid
// for .dsk and anything else, which the caller decides.
TContainerTarget TargetFromExtension(const std::string& FileName);

// Why the image cannot be written to the target at all (no formatted track, too many
// sides, no raw geometry that reads it back); empty when it can be.
std::string ContainerRefusal(const TDSKImage& Image, TContainerTarget Target);

// A zip or gzip name (.zip, .gz, .tgz): nothing this program writes is an archive.
bool IsArchiveName(const std::string& FileName);

// What the target cannot hold of this image, one line per kind, each naming the first place
// it happens; empty when the target keeps everything. Raw, SAD and IMD only.
std::vector<std::string> ContainerLosses(const TDSKImage& Image, TContainerTarget Target);
// What the target does not record but no reader needs (track gap lengths and filler
// bytes), in the same form: said beside a conversion, never a reason to refuse one.
std::vector<std::string> ContainerNotes(const TDSKImage& Image, TContainerTarget Target);

// The file's bytes in the target, checked to read back through this program's reader;
// throws std::runtime_error with a plain reason when the image cannot be written at all
// (ContainerRefusal) or what was made would not read back.
std::vector<uint8_t> ContainerBytes(const TDSKImage& Image, TContainerTarget Target);
// Bytes as one gzip stream (no name, no time); throws std::runtime_error when zlib fails.
std::vector<uint8_t> GzipBytes(std::span<const uint8_t> Bytes);

// Writes atomically: the old file survives any failure. Throws TDSKStreamError or
// std::runtime_error.
void SaveContainerFile(const TDSKImage& Image, const std::string& FileName, TContainerTarget Target);

}  // namespace quilvane
