#pragma once
// The sub-commands of quilvane-cli. Each returns the process exit status, one rule for
// every command (the man page's EXIT STATUS): 0 done or found; 1 nothing found (no match,
// no such file, side, track, sector or copy) or, for check, findings; 2 bad usage; 3 an
// input that could not be read, an output that could not be written, or a refusal.
// Where several apply, the highest wins.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CliNumbers.h"
#include "Containers.h"
#include "ImageLock.h"
#include "NewImage.h"

namespace cli {

inline constexpr int ExitOk = 0;
inline constexpr int ExitNotFound = 1;
inline constexpr int ExitFindings = 1;
inline constexpr int ExitUsage = 2;
inline constexpr int ExitFailed = 3;

// The worse of two statuses.
constexpr int WorseStatus(int A, int B) { return A > B ? A : B; }

// Locks File for a command that changes it, waiting a few seconds (QUILVANE_LOCK_WAIT
// says how many) for another writer to finish; false, said on stderr, when it does not.
// A file that does not exist yet gets an empty lock.
bool LockForWriting(const std::string& File, quilvane::TImageLock& Lock);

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
  // ctInvalid: a DSK file of the variant IN is in (extended when IN is no DSK file).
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

// Whether a command that reads Files images on Threads threads maps them (few files) or
// reads them into memory (many): set for the rest of the process.
void MapOrReadImages(size_t Files, unsigned Threads);

// Runs Each on every image of Files in turn and returns the worst status. With several,
// the reports are parted by a blank line, and when Headed each starts with "FILE:" (ls
// names its image on its own first line).
int ForEachImage(const std::vector<std::string>& Files, bool Headed,
                 const std::function<int(const std::string&)>& Each);

struct TImageChoice;
int RunFind(const std::vector<std::string>& Files, const TImageChoice& Choice, const std::string& Text,
            bool CaseSensitive);

int RunDump(const std::vector<std::string>& Files, const TImageChoice& Choice, const std::string& Side,
            const std::string& Track, const std::string& Sector, const std::string& BytesPerLine,
            const std::string& NonDisplay, const std::string& Copy);

// Takes Image out of the caller's hands for good: a command that read one image ends
// sooner when the process's end reclaims its model than when it is freed sector by
// sector. It stays reachable, so leak checkers stay quiet.
const quilvane::TDSKImage* KeepUntilExit(std::unique_ptr<quilvane::TDSKImage> Image);

}  // namespace cli
