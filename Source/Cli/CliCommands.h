#pragma once
// The sub-commands of quilvane-cli. Each returns the process exit status: 0 success,
// 1 when a file failed, 2 for bad usage found after parsing.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "Containers.h"
#include "NewImage.h"

namespace cli {

inline constexpr int ExitOk = 0;
inline constexpr int ExitFailed = 1;
inline constexpr int ExitUsage = 2;

struct TInfoOptions {
  bool Json = false;       // one JSON array
  bool JsonLines = false;  // one JSON object a line, per image
  bool Tracks = false;     // text: every track's details and sector list too
  int RawFormat = -1;      // index into RawFormats() for raw images whose size does not decide; -1 none
  unsigned Jobs = 1;       // files read at once; the output keeps the order given
};
int RunInfo(const std::vector<std::string>& Files, const TInfoOptions& Options);

struct TConvertOptions {
  std::string In, Out;
  quilvane::TContainerTarget Target = quilvane::ctExtendedDSK;
  bool RemoveEmptyTracks = false;
  bool AllowCorrupt = false;  // convert what a damaged load read
  bool Lossy = false;         // write even what the target cannot hold, after listing it
  int RawFormat = -1;         // as for TInfoOptions
  std::string Member;         // which image of an archive holding several
};
int RunConvert(const TConvertOptions& Options);

struct TNewOptions {
  std::string Out;
  std::string Format = "0";
  bool Spec = false;
  std::string Boot;     // empty: no boot binary
  std::string Machine;  // empty: none chosen
  bool Extended = false;
  bool Lossy = false;  // raw, SAD or IMD written although the format does not fit it whole
  std::string Sides;   // empty: the format's own
  // One text per Advanced-tab number, indexed by quilvane::TNewField; unset keeps the format's value.
  std::array<std::optional<std::string>, quilvane::NewFields.size()> Fields;
};
// The option that overrides each Advanced-tab number, indexed by quilvane::TNewField.
inline constexpr std::array<const char*, quilvane::NewFields.size()> NewFieldOptions = {
    "--tracks",    "--sectors", "--sector-size", "--first-sector", "--interleave", "--reserved-tracks", "--skew-track",
    "--skew-side", "--gap-rw",  "--gap-format",  "--dir-blocks",   "--block-size", "--filler"};
// --sides values, index = quilvane::TDSKSpecSide.
inline constexpr std::array<const char*, 4> NewSidesOptions = {"single", "alternate", "successive", "reverse"};

int RunNew(const TNewOptions& Options);

int RunFormats();

int RunFind(const std::string& File, const std::string& Text, bool CaseSensitive);

int RunDump(const std::string& File, const std::string& Side, const std::string& Track, const std::string& Sector,
            const std::string& BytesPerLine, const std::string& NonDisplay, const std::string& Copy);

// Takes Image out of the caller's hands for good: a command that read one image ends
// sooner when the process's end reclaims its model than when it is freed sector by
// sector. It stays reachable, so leak checkers stay quiet.
const quilvane::TDSKImage* KeepUntilExit(std::unique_ptr<quilvane::TDSKImage> Image);

// Decimal, or hexadecimal after "0x"/"$"; false when Text is neither or out of int32 range.
bool ParseNumber(const std::string& Text, int32_t& Value);

}  // namespace cli
