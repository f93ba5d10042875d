#include "ContainerFiles.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <exception>

#include "DskImage.h"
#include "Prompts.h"

using namespace quilvane;

namespace {

QString LocalText(const std::string& Text) {
  return QString::fromLocal8Bit(Text.data(), static_cast<qsizetype>(Text.size()));
}

}  // namespace

qsizetype ArchivePathLength(const QString& Path) {
  if (QFileInfo(Path).isFile()) return 0;
  for (qsizetype at = Path.indexOf(": "); at > 0; at = Path.indexOf(": ", at + 1))
    if (QFileInfo(Path.left(at)).isFile()) return at;
  return 0;
}

TContainerLoad LoadAskingFormat(QWidget* Parent, const QString& FileName) {
  const std::string path = FileName.toLocal8Bit().toStdString();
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

const char* const SaveImageFilter =
    "Standard disk image (*.DSK *.dsk);;Extended disk image (*.DSK *.dsk);;Raw sector image (*.img *.mgt *.IMG "
    "*.MGT);;SAM Aided Disk image (*.sad *.SAD);;ImageDisk image (*.imd *.IMD)";

TContainerTarget SaveTargetOf(const QString& FileName, int FilterIndex) {
  // No filter writes an archive: a disk image under an archive's name is refused.
  if (IsArchiveName(FileName.toLocal8Bit().toStdString())) return ctInvalid;
  const TContainerTarget named = TargetFromExtension(FileName.toLocal8Bit().toStdString());
  if (named != ctInvalid) return named;
  switch (FilterIndex) {
    case 2:
      return ctExtendedDSK;
    case 3:
      return ctRaw;
    case 4:
      return ctSAD;
    case 5:
      return ctIMD;
    default:
      return ctStandardDSK;
  }
}

QString ProposedSaveName(const TDSKImage& Image) {
  QString path = LocalText(Image.FileName());
  if (Image.FileFormat != diNotYetSaved || Image.ContainerName.empty()) return path;
  // Never the archive or the other container itself: a DSK file beside it.
  if (const qsizetype archive = ArchivePathLength(path); archive > 0)
    path = QFileInfo(path.left(archive)).dir().filePath(QFileInfo(path.mid(archive + 2)).fileName());
  if (path.endsWith(".gz", Qt::CaseInsensitive)) path.chop(3);
  const QFileInfo info(path);
  const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
  return info.dir().filePath(base + ".dsk");
}

namespace {

// Why Target cannot be written for Image at all; empty when it can.
QString Refusal(const TDSKImage& Image, const QString& FileName, TContainerTarget Target) {
  const QString named = FileName.isEmpty() ? QString() : FileName + ": ";
  if (Target == ctInvalid)
    return named +
           "Quilvane writes no zip or gzip archives, and a disk image under an archive's name would not be one. "
           "Choose a .dsk, .img, .mgt, .sad or .imd name.";
  if (Target == ctStandardDSK || Target == ctExtendedDSK) return "";
  const std::string problem = ContainerRefusal(Image, Target);
  return problem.empty() ? QString() : named + LocalText(problem);
}

}  // namespace

bool ConfirmContainerLosses(QWidget* Parent, const TDSKImage& Image, TContainerTarget Target, const QString& FileName) {
  if (const QString refused = Refusal(Image, FileName, Target); !refused.isEmpty()) {
    Prompts().Message(Parent, QMessageBox::Critical, QApplication::applicationName(), refused);
    return false;
  }
  const std::vector<std::string> losses = ContainerLosses(Image, Target);
  if (losses.empty()) return true;
  QStringList lines;
  for (const std::string& loss : losses) lines << "- " + LocalText(loss);
  QString notes;
  for (const std::string& note : ContainerNotes(Image, Target)) notes += "\n- " + LocalText(note);
  if (!notes.isEmpty()) notes = "\n\nNot recorded either, though no reader needs it:" + notes;
  return Prompts().Question(Parent, QMessageBox::Warning, QApplication::applicationName(),
                            "The target cannot hold:\n" + lines.join('\n') + notes + "\n\nSave anyway?",
                            QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool SaveContainerCopy(QWidget* Parent, const TDSKImage& Image, const QString& FileName, TContainerTarget Target) {
  const std::string path = FileName.toLocal8Bit().toStdString();
  if (const QString refused = Refusal(Image, FileName, Target); !refused.isEmpty()) {
    Prompts().Message(Parent, QMessageBox::Critical, QApplication::applicationName(), refused);
    return false;
  }
  QString problem;
  // What a damaged load read may go to another file, never over the one it came from.
  if (Image.Corrupt() && Image.IsSourceFile(path)) {
    problem = "Image is corrupt. Save aborted.";
  } else {
    try {
      SaveContainerFile(Image, path, Target);
      return true;
    } catch (const TDSKStreamError& error) {
      problem = LocalText(error.Reason());
    } catch (const std::exception& error) {
      problem = LocalText(error.what());
    }
  }
  Prompts().Message(Parent, QMessageBox::Critical, QApplication::applicationName(), FileName + ": " + problem);
  return false;
}
