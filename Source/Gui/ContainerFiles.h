#pragma once
// Images in files other than a plain DSK file, as the window opens and saves them: the
// raw format question, the save targets, and the writing; the questions before a save
// come from the save policy (SavePolicy.h).

#include <QString>
#include <optional>

#include "Containers.h"

namespace quilvane {
class TDSKImage;
}  // namespace quilvane

class QWidget;

// The length of the archive's path in "dir/games.zip: disks/a.dsk", found as the first
// such prefix that is a file; 0 when Path is not a member of an archive.
qsizetype ArchivePathLength(const QString& Path);

// The file on disk an image stands for: the file it was read from or last saved to, the
// archive for one of its members; empty for an image never read or saved.
QString FileOnDisk(const quilvane::TDSKImage& Image);

// Where Save writes an image read from a raw, SAD, IMD, HFE or gzip file: back into that
// file, in its own kind. Nothing for a plain DSK file, a new image or an archive member.
struct TSaveOrigin {
  quilvane::TContainerTarget Target = quilvane::ctInvalid;  // the kind inside a gzip too
  bool Gzip = false;
  bool SideBySide = false;  // a raw file of all of side 0, then side 1
};
std::optional<TSaveOrigin> SaveOriginOf(const quilvane::TDSKImage& Image);
// What the image's Container row says once it is saved as Target ("Raw (MGT)", "SAD").
std::string ContainerLabelFor(const quilvane::TDSKImage& Image, const TSaveOrigin& Origin);
// Writes Image to FileName as Origin says (a DSK variant, or raw, SAD or IMD, each
// perhaps in gzip); a failure shows a box naming the file. The image is not changed.
// True when written.
bool WriteContainerFile(QWidget* Parent, quilvane::TDSKImage& Image, const QString& FileName, const TSaveOrigin& Origin,
                        bool Compress);

// Reads FileName with LoadAnyFile. A raw image whose size fits several geometries asks
// for its format and is read with the one chosen; a cancel gives a load with no images
// and no Error.
quilvane::TContainerLoad LoadAskingFormat(QWidget* Parent, const QString& FileName);

// The save dialog's filters: standard DSK, extended DSK (indexes 1 and 2), then every other
// format that writes, from the format table.
QString SaveImageFilter();
// What a save writes: the chosen filter when the name's extension is its format's (or
// none), else the format the extension names; ctInvalid for an archive's name (.zip,
// .gz), which nothing writes.
quilvane::TContainerTarget SaveTargetOf(const QString& FileName, int FilterIndex);
// The name the save dialog proposes: an image read from another container or from an
// archive gets a DSK name of its own beside the file it came from.
QString ProposedSaveName(const quilvane::TDSKImage& Image);
// Writes Image as a raw, SAD or IMD file; a failure shows a box naming the file. The
// image keeps its own name, format and changed state. True when written.
bool SaveContainerCopy(QWidget* Parent, const quilvane::TDSKImage& Image, const QString& FileName,
                       quilvane::TContainerTarget Target);
