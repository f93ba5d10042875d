#pragma once
// One row per file format: how a file is recognised from its first bytes and its size,
// read, written, and what a target cannot hold. Detection walks FormatTable() in order
// and takes the first row that is sure, else the best "maybe"; a new format is one file
// here and one row in FormatTable.cpp. Not for the front ends: they see TFileFormat.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Containers.h"
#include "DskImage.h"

namespace quilvane::formats {

// What a format makes of a file's first bytes (Prefix, at most PrefixSize of them) and
// its size (-1 when unknown: a pipe).
struct TIdentify {
  enum TMatch : uint8_t { None, Maybe, Sure };
  TMatch Match = None;
  int Score = 0;  // among maybes, the higher wins
  static TIdentify No() { return {}; }
  static TIdentify Perhaps(int Score) { return {Maybe, Score}; }
  static TIdentify Yes() { return {Sure, 0}; }
};
inline constexpr size_t PrefixSize = 4096;

// Decompressed bytes one file may produce in all, whatever the nesting: every gzip stream
// and zip member inflated for it draws from the same budget.
class TInflateBudget {
 public:
  // False, and nothing taken, when Bytes more would pass the budget.
  bool Take(size_t Bytes) {
    if (Bytes > FLeft) FSpent = true;
    if (FSpent) return false;
    FLeft -= Bytes;
    return true;
  }
  // Whether a Take failed: the whole file is then refused, at every level.
  bool Spent() const { return FSpent; }
  static std::string Refusal();

 private:
  size_t FLeft = MaxFileInflated;
  bool FSpent = false;
};

// What a read may draw on besides the bytes.
struct TReadContext {
  std::string Name;  // the file, or "archive.zip: member"
  const TContainerOptions& Options;
  TInflateBudget& Budget;
  int Depth = 0;  // archives around the bytes
};

// One thing a target cannot hold: data a reader needs refuses a conversion (unless lossy),
// a description (creator text, gap and filler values no reader uses) is only said.
struct TLoss {
  bool Data = true;
  std::string Text;
};

struct TFormat {
  TFileFormat Info;
  TIdentify (*Identify)(std::span<const uint8_t> Prefix, int64_t Size);
  // The whole file's bytes; Images empty and Error set when they cannot be read.
  TContainerLoad (*Read)(std::span<const uint8_t> Bytes, const TReadContext& Context);
  // Reads a plain file itself instead of its bytes (the DSK reader maps it); null: read
  // the bytes for Read.
  TContainerLoad (*ReadFile)(const std::string& Path, const TReadContext& Context) = nullptr;
  // The rest is for formats that write (Info.Targets not empty).
  // Why the image cannot be written at all; empty when it can.
  std::string (*Refusal)(const TDSKImage& Image, TContainerTarget Target) = nullptr;
  std::vector<TLoss> (*Losses)(const TDSKImage& Image, TContainerTarget Target) = nullptr;
  // Null where the core writes the format (DSK, through TDSKImage::SaveFile).
  void (*Write)(const TDSKImage& Image, TContainerTarget Target, TByteSink& Sink) = nullptr;
  // How a reader must be told to read what Write made back (a raw file's geometry).
  TContainerOptions (*ReadBack)(const TDSKImage& Image) = nullptr;
};

// The rows, in the order detection tries them.
std::span<const TFormat* const> FormatTable();
// The row that writes Target; null for ctInvalid.
const TFormat* FormatFor(TContainerTarget Target);
// The row that takes a file with this prefix and size; null when none does. A raw
// geometry the caller chose takes what no signature claims.
const TFormat* Detect(std::span<const uint8_t> Prefix, int64_t Size, const TContainerOptions& Options);
// Detects and reads bytes held in memory (what an archive held, or a whole file).
TContainerLoad ReadBytes(std::span<const uint8_t> Bytes, const TReadContext& Context);
// An image read by a row: named for the file, marked as not saved as DSK where it came
// from another container, unchanged.
void AddImage(TContainerLoad& Load, const std::string& Name, std::unique_ptr<TDSKImage> Image, size_t FileSize,
              std::vector<std::string> Notes = {});
// A load that failed with this reason.
TContainerLoad Failed(std::string Error);

extern const TFormat GzipFormat, ZipFormat, DskFormat, ImdFormat, SadFormat, HfeFormat, Hfe3Format, ScpFormat,
    MfiFormat, RawFormat;

// ---- helpers the rows share -------------------------------------------------------------

bool StartsWith(std::span<const uint8_t> Bytes, std::string_view Text);
// A name a raw file goes by (.img, .raw, .mgt, .cpm): such a file is the raw row's to
// refuse when nothing else takes it.
bool NamedRaw(const std::string& Name);
// Why a file of Size bytes cannot be a raw image (of the geometry the options choose, or
// of any); empty when it can. Needs no byte of the file.
std::string RawSizeRefusal(int64_t Size, const TContainerOptions& Options);
// The images an archive holds are named as in it ("Raw (MGT) in gzip") and never saved
// over it as DSK.
void MarkArchived(TContainerLoad& Load, const char* Archive);
// The archive nesting Depth allows no further level.
inline constexpr int MaxDepth = 3;
std::string Lower(std::string Text);
// The name's extension, lower case, with its dot; empty when none.
std::string Extension(const std::string& Name);

// Size code for a sector of Size bytes: the smallest N with 128 << N >= Size.
uint8_t SizeCodeFor(size_t Size);
inline size_t NativeSize(uint8_t N) { return size_t{128} << (N > 8 ? 8 : N); }
// Makes Track hold sector K with these fields and Size bytes of Data (null: zeros).
void SetSector(TDSKTrack& Track, uint8_t K, uint8_t C, uint8_t H, uint8_t R, uint8_t N, const uint8_t* Data,
               size_t Size);

// The creator a file this program writes names, when the image's own is another tool's.
bool HasForeignCreator(const TDSKImage& Image);

}  // namespace quilvane::formats
