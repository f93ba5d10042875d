#pragma once
// A file of a disk as the content views show it, the same for the window and `cat`:
// what its directory entry and header tell the chooser, each view drawn from its bytes
// with the header's facts (the load address for line pointers and disassembly, the
// protection flag, the program's length, the entry address), and a BASIC listing turned
// into the program a disk of its machine loads.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Content/Content.h"

namespace quilvane {

struct TCpmAddRequest;
struct TFileHeader;
struct TSamFile;
class TCpmFileSystem;

// Name is as the directory has it ("NAME.TYP", no user).
TContentSource ContentSourceOf(const TFileHeader& Header, const std::string& Name);
TContentSource ContentSourceOf(const TSamFile& File);

enum TBasicDialect : uint8_t { bdLocomotive, bdSinclair, bdSam };
const char* BasicDialectName(TBasicDialect Dialect);  // "Locomotive", "Sinclair", "SAM"
// The chooser's dialect when it picked a listing, else the one the header's machine speaks.
TBasicDialect DefaultBasicDialect(const TContentSource& Source, TContentView Chosen);
// The file listed in Dialect; Decoded is false for a protected program.
TContentText ListBasicFile(TBasicDialect Dialect, const TContentSource& Source, std::span<const uint8_t> Data);
// From the header's load address, the AMSDOS entry address marked.
TDisassembly DisassembleFile(const TContentSource& Source, std::span<const uint8_t> Data);

enum TScreenMachine : uint8_t { scCpc, scSpectrum, scSam };
const char* ScreenMachineName(TScreenMachine Machine);  // "CPC", "Spectrum", "SAM"
TScreenMachine DefaultScreenMachine(const TContentSource& Source, TContentView Chosen);
// The CPC's guessed mode, or the SAM mode the size suggests; the Spectrum has one (0).
int DefaultScreenMode(TScreenMachine Machine, std::span<const uint8_t> Data);
// The screen drawn in Mode (0-2 on the CPC, 1-4 on the SAM), at the monitor's proportions
// when Aspect; Decoded is false, with a note saying why, when the bytes are no such screen.
TPicture DrawScreenFile(TScreenMachine Machine, int Mode, std::span<const uint8_t> Data, bool Aspect);

// The BASIC a disk's programs are written in: the headers of its files where they tell,
// else its format (CPC → Locomotive, PCW/+3 → Sinclair).
TBasicDialect DiskBasicDialect(const TCpmFileSystem& Files);
// Text (a listing) tokenised into Request's data with the header the machine loads it by
// (AMSDOS BASIC at 0170h, or a +3DOS program without an auto-start line). Empty when done,
// else why not, naming the line.
std::string TokeniseListingInto(TBasicDialect Dialect, const std::string& Text, TCpmAddRequest& Request);

}  // namespace quilvane
