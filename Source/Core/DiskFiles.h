#pragma once
// The file system found on an image, as both front ends look for it: a SAM directory
// first, else a CP/M one.

#include <memory>
#include <string>

#include "CpmFileSystem.h"
#include "DskImage.h"
#include "SamFileSystem.h"

namespace quilvane {

// Const files hand out only a const file system, which cannot change the disk.
struct TDiskFiles {
  TOwned<TSamFileSystem> Sam;
  TOwned<TCpmFileSystem> Cpm;
  std::string Message;  // why neither was found

  bool Found() const { return Sam || Cpm; }
};

TDiskFiles OpenDiskFiles(TDSKImage& Image);

// Whether the workspace tree gives the image a "Files" node. When it does not and the
// disk has a side, the reason joins the image's messages (once).
bool HasFilesNode(TDSKImage& Image);

}  // namespace quilvane
