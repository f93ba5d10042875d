/*
 * Looks for a SAM file system and, failing that, a CP/M one; HasFilesNode runs the same search and
 * turns a failure into an image message.
 */
#include "DiskFiles.h"

#include <algorithm>

namespace quilvane {

TDiskFiles OpenDiskFiles(TDSKImage& Image) {
  TDiskFiles files;
  std::string samMessage;
  files.Sam = TSamFileSystem::Open(Image, samMessage);
  // The SAM reason is dropped, so Message can only carry the CP/M one.
  if (!files.Sam) files.Cpm = TCpmFileSystem::Open(Image, files.Message);
  return files;
}

bool HasFilesNode(TDSKImage& Image) {
  const TDiskFiles files = OpenDiskFiles(Image);
  if (files.Found()) return true;
  std::vector<std::string>& messages = Image.Messages;
  if (Image.Disk().GetSides() > 0 && !files.Message.empty() &&
      std::find(messages.begin(), messages.end(), files.Message) == messages.end())
    messages.push_back(files.Message);
  return false;
}

}  // namespace quilvane
