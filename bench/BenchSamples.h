#pragma once
// The images the benchmarks and the measuring scripts work on, built in code so every
// run sees the same bytes.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DskImage.h"

namespace bench {

struct SampleSpec {
  const char* Name;  // also the file's stem: <Name>-standard.dsk, <Name>-extended.dsk
  uint8_t Sides;
  uint8_t Tracks;
  uint8_t FirstID;
  std::vector<uint8_t> SizeCodes;  // one per sector, 2 = 512 bytes
  uint8_t Interleave = 1;          // sector k of a track gets the ID of its place k * Interleave
};

// A 180 KB Spectrum +3 disk, an 800 KB SAM Coupe disk, and the largest image an extended
// file can describe: 204 blocks of 255 * 256 bytes (32K, three of 8K, then 4K down to 512;
// no 16K sector, whose size code a standard file reads as 32K).
const std::vector<SampleSpec>& Samples();
const SampleSpec& Sample(const std::string& Name);
// Layouts whose cost lies in the number of sectors rather than the bytes: 204 tracks of
// 240 x 256 bytes, of 255 x 128 bytes, and a plain 80-track disk of 16 x 256 bytes, the
// IDs interleaved on every track as formatters lay them out.
const std::vector<SampleSpec>& Layouts();

// Every sector filled with bytes that look like data (no long runs, no filler).
std::unique_ptr<quilvane::TDSKImage> BuildImage(const SampleSpec& Spec);
std::vector<uint8_t> ImageBytes(quilvane::TDSKImage& Image, quilvane::TDSKImageFormat Format);

// Whether a standard file can hold the layout: every sector of a track one size.
bool HasStandardFile(const SampleSpec& Spec);
std::string VariantName(quilvane::TDSKImageFormat Format);
std::filesystem::path SamplePath(const std::filesystem::path& Folder, const SampleSpec& Spec,
                                 quilvane::TDSKImageFormat Format);
// Writes both variants of every sample into Folder (created when missing); the extended
// one alone where a standard file cannot hold the layout.
void WriteSamples(const std::filesystem::path& Folder);
// The same for the many-sector layouts.
void WriteLayouts(const std::filesystem::path& Folder);

// Bytes the C library heap hands out right now; the difference around a load is the
// model's own memory, allocator overhead included.
size_t HeapInUse();

}  // namespace bench
