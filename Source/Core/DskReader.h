#pragma once
// The DSK reader's interface: loading a file, or bytes in memory, into a new image.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "DskModel.h"

namespace quilvane {

// What a load gives: the image it built, or why there is none.
enum TLoadStatus : uint8_t { lsLoaded, lsNotDSK, lsFailed };
struct TLoadResult {
  TLoadStatus Status = lsFailed;
  // Empty when loaded; for a file that cannot be opened or read, the system's reason.
  std::string Reason;
  std::unique_ptr<TDSKImage> Image;  // set only when loaded
};

// Reads a DSK file into a new image. Never throws for the file: one that cannot be
// opened or read, or is shorter than a header, gives a failed result with the reason.
TLoadResult LoadImageFile(const std::string& FileName);
// The same for a whole file held in memory; its size is the byte count.
TLoadResult LoadImageBytes(std::span<const uint8_t> DiskFile);
// The DSK reader: a new image from a whole file of the given variant.
TLoadResult LoadFileDSK(std::span<const uint8_t> DiskFile, TDSKImageFormat Variant);

}  // namespace quilvane
