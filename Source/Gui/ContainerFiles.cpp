#include "ContainerFiles.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>

#include "AtomicFile.h"
#include "DskImage.h"
#include "GuiUtils.h"
#include "Prompts.h"
#include "SavePolicy.h"

using namespace quilvane;

namespace {}  // namespace

QString FileOnDisk(const TDSKImage& Image) {
  if (Image.FileFormat == diNotYetSaved && Image.ContainerName.empty()) return {};
  const QString path = PathText(Image.FileName());
  const qsizetype archive = ArchivePathLength(path);
  return archive > 0 ? path.left(archive) : path;
}

namespace {

constexpr const char* InGzip = " in gzip";

}  // namespace

std::optional<TSaveOrigin> SaveOriginOf(const TDSKImage& Image) {
  if (Image.FileFormat != diNotYetSaved || Image.ContainerName.empty()) return std::nullopt;
  // The container row says what the file was read as: "IMD", "Raw (MGT)", "Extended DSK
  // in gzip"; an archive member ("... in zip") has no file of its own to go back to.
  std::string kind = Image.ContainerName;
  TSaveOrigin origin;
  if (kind.size() > std::strlen(InGzip) && kind.ends_with(InGzip)) {
    origin.Gzip = true;
    kind.resize(kind.size() - std::strlen(InGzip));
  }
  if (kind == DSKImageFormats[diStandardDSK])
    origin.Target = ctStandardDSK;
  else if (kind == DSKImageFormats[diExtendedDSK])
    origin.Target = ctExtendedDSK;
  else if (kind == "SAD")
    origin.Target = ctSAD;
  else if (kind == "IMD")
    origin.Target = ctIMD;
  // An HFE file goes back as the version it was.
  else if (kind == "HFE")
    origin.Target = ctHFE;
  else if (kind == "HFE v3")
    origin.Target = ctHFE3;
  // A raw label may carry a note after the geometry's own ("Raw (MGT), guessed ...").
  for (const TRawFormat& format : RawFormats())
    if (kind == format.Label || (kind.starts_with(format.Label) && kind.size() > std::strlen(format.Label) &&
                                 (kind[std::strlen(format.Label)] == ',' || kind[std::strlen(format.Label)] == ' '))) {
      origin.Target = ctRaw;
      origin.SideBySide = format.Order == roSideMajor;
    }
  if (origin.Target == ctInvalid) return std::nullopt;
  return origin;
}

std::string ContainerLabelFor(const TDSKImage& Image, const TSaveOrigin& Origin) {
  std::string label;
  switch (Origin.Target) {
    case ctStandardDSK:
    case ctExtendedDSK:
      label = DSKImageFormats[Origin.Target == ctStandardDSK ? diStandardDSK : diExtendedDSK];
      break;
    case ctSAD:
      label = "SAD";
      break;
    case ctIMD:
      label = "IMD";
      break;
    case ctHFE:
      label = "HFE";
      break;
    case ctHFE3:
      label = "HFE v3";
      break;
    default: {
      // The raw geometry of the first track, as a reader of the file would take it.
      label = "Raw";
      const TDSKDisk& disk = Image.Disk();
      const TDSKTrack* first = disk.GetSides() && disk.Side[0]->GetTracks() ? disk.Side[0]->Track[0].get() : nullptr;
      if (!first || first->Sector.empty()) break;
      uint8_t lowest = 0xFF;
      for (const auto& sector : first->Sector) lowest = std::min(lowest, sector->ID);
      for (const TRawFormat& format : RawFormats())
        if (format.Order == roAlternate && format.Sides == disk.GetSides() &&
            format.Tracks == disk.Side[0]->GetTracks() && format.Sectors == first->Sector.size() &&
            format.SectorSize == first->Sector[0]->DataSize() && format.FirstID == lowest) {
          label = format.Label;
          break;
        }
    }
  }
  return Origin.Gzip ? label + InGzip : label;
}

namespace {

// Runs Write on the file FileName names and shows the reason in a box when it throws. A
// damaged load is never written over the file it came from. Write returns false after
// its own box.
bool WriteOrSay(QWidget* Parent, const TDSKImage& Image, const QString& FileName,
                const std::function<bool(const std::string&)>& Write) {
  const std::string path = LocalBytes(FileName);
  QString problem;
  if (Image.Corrupt() && Image.IsSourceFile(path)) {
    problem = "Image is corrupt. Save aborted.";
  } else {
    try {
      return Write(path);
    } catch (const TDSKStreamError& error) {
      problem = LocalText(error.Reason());
    } catch (const std::exception& error) {
      problem = LocalText(error.what());
    }
  }
  Prompts().Message(Parent, QMessageBox::Critical, QApplication::applicationName(), FileName + ": " + problem);
  return false;
}

}  // namespace

bool WriteContainerFile(QWidget* Parent, TDSKImage& Image, const QString& FileName, const TSaveOrigin& Origin,
                        bool Compress) {
  return WriteOrSay(Parent, Image, FileName, [&](const std::string& Path) {
    std::vector<uint8_t> bytes;
    if (Origin.Target == ctStandardDSK || Origin.Target == ctExtendedDSK) {
      TVectorSink dsk;
      const TDSKImageFormat variant = Origin.Target == ctStandardDSK ? diStandardDSK : diExtendedDSK;
      // The core's own box says why it refused.
      if (!Image.SaveFileDSK(dsk, variant, variant == diExtendedDSK && Compress)) return false;
      bytes = std::move(dsk.Buffer);
    } else {
      bytes = ContainerBytes(Image, Origin.Target);
    }
    if (Origin.Gzip) bytes = GzipBytes(bytes);
    TAtomicFileSink sink(Path);
    sink.Write(bytes.data(), bytes.size());
    sink.Commit();
    return true;
  });
}

// A path into an archive reads "archive: member", so "a.zip: b.dsk" gives 5 when a.zip is a file.
// Each ": " is tried in turn, because a folder or the archive's own name may contain one too. 0
// means no archive was found.
qsizetype ArchivePathLength(const QString& Path) {
  if (QFileInfo(Path).isFile()) return 0;
  for (qsizetype at = Path.indexOf(": "); at > 0; at = Path.indexOf(": ", at + 1))
    if (QFileInfo(Path.left(at)).isFile()) return at;
  return 0;
}

TContainerLoad LoadAskingFormat(QWidget* Parent, const QString& FileName) {
  const std::string path = LocalBytes(FileName);
  TContainerLoad load = LoadAnyFile(path);
  if (load.Ok() || !load.NeedsRawFormat) return load;
  QStringList items;
  int current = -1;
  const qint64 size = QFileInfo(FileName).size();
  for (const TRawFormat& format : RawFormats()) {
    if (current < 0 && static_cast<qint64>(format.Bytes()) == size) current = static_cast<int>(items.size());
    items << QString("%1 - %2: %3 side(s), %4 tracks, %5 sectors of %6 bytes")
                 .arg(format.Name, format.Label)
                 .arg(format.Sides)
                 .arg(format.Tracks)
                 .arg(format.Sectors)
                 .arg(format.SectorSize);
  }
  const int chosen = Prompts().ChooseItem(
      Parent, "Raw image format",
      FileName + ": the size of this raw image fits more than one geometry. Choose its format:", items,
      current < 0 ? 0 : current);
  if (chosen < 0 || chosen >= static_cast<int>(items.size())) return {};
  TContainerOptions options;
  options.RawFormat = chosen;
  return LoadAnyFile(path, options);
}

namespace {

// The save dialog's choices in the order its filters list them: the DSK variants first,
// then every other format that writes, named as the format table names it.
struct TSaveChoice {
  QString Filter;
  TContainerTarget Target;
  const TFileFormat* Format;
};

QString Patterns(const TFileFormat& Format) {
  QStringList patterns;
  for (const char* extension : Format.Extensions) patterns << QString("*") + extension;
  for (const char* extension : Format.Extensions) patterns << QString("*") + QString(extension).toUpper();
  return patterns.join(' ');
}

const std::vector<TSaveChoice>& SaveChoices() {
  static const std::vector<TSaveChoice> choices = [] {
    std::vector<TSaveChoice> list;
    auto add = [&](TContainerTarget Target, const QString& Label) {
      const TFileFormat* format = FileFormatOf(Target);
      if (format) list.push_back({Label + " (" + Patterns(*format) + ")", Target, format});
    };
    add(ctStandardDSK, "Standard disk image");
    add(ctExtendedDSK, "Extended disk image");
    // The targets' own order keeps a filter's index from moving when a format is added.
    for (int target = ctRaw; target < ctInvalid; ++target)
      if (const TFileFormat* format = FileFormatOf(static_cast<TContainerTarget>(target)))
        add(static_cast<TContainerTarget>(target), format->Label);
    return list;
  }();
  return choices;
}

}  // namespace

QString SaveImageFilter() {
  QStringList filters;
  for (const TSaveChoice& choice : SaveChoices()) filters << choice.Filter;
  return filters.join(";;");
}

TContainerTarget SaveTargetOf(const QString& FileName, int FilterIndex) {
  // No filter writes an archive: a disk image under an archive's name is refused.
  if (IsArchiveName(LocalBytes(FileName))) return ctInvalid;
  const auto& choices = SaveChoices();
  const TSaveChoice* chosen =
      FilterIndex >= 1 && static_cast<size_t>(FilterIndex) <= choices.size() ? &choices[FilterIndex - 1] : nullptr;
  // A name of the chosen format's own (.hfe for HFE v3) keeps the filter's choice.
  if (chosen) {
    const QString suffix = "." + QFileInfo(FileName).suffix().toLower();
    for (const char* extension : chosen->Format->Extensions)
      if (suffix == extension) return chosen->Target;
  }
  const TContainerTarget named = TargetFromExtension(LocalBytes(FileName));
  if (named != ctInvalid) return named;
  return chosen ? chosen->Target : ctStandardDSK;
}

QString ProposedSaveName(const TDSKImage& Image) {
  QString path = PathText(Image.FileName());
  if (Image.FileFormat != diNotYetSaved || Image.ContainerName.empty())
    return FileOnDisk(Image).isEmpty() ? path : QFileInfo(path).absoluteFilePath();
  // Never the archive or the other container itself: a DSK file beside it.
  // Absolute, so the dialog does not take a relative folder twice ("ar/ar/a.dsk").
  if (const qsizetype archive = ArchivePathLength(path); archive > 0)
    path = QFileInfo(path.left(archive)).absoluteDir().filePath(QFileInfo(path.mid(archive + 2)).fileName());
  if (path.endsWith(".gz", Qt::CaseInsensitive)) path.chop(3);
  const QFileInfo info(path);
  const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
  return info.absoluteDir().filePath(base + ".dsk");
}

namespace {

// Why Target cannot be written for Image at all; empty when it can.
QString Refusal(const TDSKImage& Image, const QString& FileName, TContainerTarget Target) {
  const QString named = FileName.isEmpty() ? QString() : FileName + ": ";
  if (Target == ctInvalid) return named + ArchiveRefusal;
  if (Target == ctStandardDSK || Target == ctExtendedDSK) return "";
  const std::string problem = ContainerRefusal(Image, Target);
  return problem.empty() ? QString() : named + LocalText(problem);
}

}  // namespace

bool SaveContainerCopy(QWidget* Parent, const TDSKImage& Image, const QString& FileName, TContainerTarget Target) {
  if (const QString refused = Refusal(Image, FileName, Target); !refused.isEmpty()) {
    Prompts().Message(Parent, QMessageBox::Critical, QApplication::applicationName(), refused);
    return false;
  }
  return WriteOrSay(Parent, Image, FileName, [&](const std::string& Path) {
    SaveContainerFile(Image, Path, Target);
    return true;
  });
}
