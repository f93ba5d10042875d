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
};

// A 180 KB Spectrum +3 disk, an 800 KB SAM Coupe disk, and the largest image an extended
// file can describe: 204 blocks of 255 * 256 bytes (32K, three of 8K, then 4K down to 512;
// no 16K sector, whose size code a standard file reads as 32K).
const std::vector<SampleSpec>& Samples();
const SampleSpec& Sample(const std::string& Name);

// Every sector filled with bytes that look like data (no long runs, no filler).
std::unique_ptr<quilvane::TDSKImage> BuildImage(const SampleSpec& Spec);
std::vector<uint8_t> ImageBytes(quilvane::TDSKImage& Image, quilvane::TDSKImageFormat Format);

std::string VariantName(quilvane::TDSKImageFormat Format);
std::filesystem::path SamplePath(const std::filesystem::path& Folder, const SampleSpec& Spec,
                                 quilvane::TDSKImageFormat Format);
// Writes both variants of every sample into Folder (created when missing).
void WriteSamples(const std::filesystem::path& Folder);

// Bytes the C library heap hands out right now; the difference around a load is the
// model's own memory, allocator overhead included.
size_t HeapInUse();

}  // namespace bench
