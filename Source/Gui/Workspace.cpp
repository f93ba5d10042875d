#include "Workspace.h"

#include <QApplication>
#include <QFileInfo>
#include <QStringList>
#include <QUndoGroup>
#include <QUndoStack>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "ContainerFiles.h"
#include "DskImage.h"
#include "Notify.h"
#include "Prompts.h"
#include "Settings.h"

using namespace quilvane;

namespace {

QString Latin1(const std::string& Text) {
  return QString::fromLatin1(Text.data(), static_cast<qsizetype>(Text.size()));
}
QString PathText(const std::string& Path) {
  return QString::fromLocal8Bit(Path.data(), static_cast<qsizetype>(Path.size()));
}

// Text for stderr with every control character (C0, DEL, and C1 as UTF-8) as \xNN, so
// a file name cannot drive the terminal.
std::string TerminalSafe(const std::string& Text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  const auto escape = [&out](uint8_t Byte) {
    out += "\\x";
    out += digits[Byte >> 4];
    out += digits[Byte & 0x0F];
  };
  for (size_t i = 0; i < Text.size(); ++i) {
    const auto byte = static_cast<uint8_t>(Text[i]);
    if (byte < 0x20 || byte == 0x7F) {
      escape(byte);
    } else if (byte == 0xC2 && i + 1 < Text.size() && static_cast<uint8_t>(Text[i + 1]) >= 0x80 &&
               static_cast<uint8_t>(Text[i + 1]) < 0xA0) {
      escape(byte);
      escape(static_cast<uint8_t>(Text[++i]));
    } else {
      out += Text[i];
    }
  }
  return out;
}

QMessageBox::Icon IconOf(TNotifyKind Kind) {
  return Kind == nkError ? QMessageBox::Critical : Kind == nkWarning ? QMessageBox::Warning : QMessageBox::Information;
}

// The same file: the same absolute path, or one file reached by two names.
bool SameFile(const std::string& A, const std::string& B) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path absoluteA = fs::absolute(A, error).lexically_normal();
  const fs::path absoluteB = fs::absolute(B, error).lexically_normal();
  if (absoluteA == absoluteB) return true;
  return fs::equivalent(A, B, error);
}

}  // namespace

TDSKImage* ImageOf(TDSKSide* Side) { return Side && Side->ParentDisk() ? Side->ParentDisk()->ParentImage() : nullptr; }

TDSKImage* ImageOf(TDSKTrack* Track) { return Track ? ImageOf(Track->ParentSide()) : nullptr; }

TDSKImage* ImageOf(TDSKSector* Sector) { return Sector ? ImageOf(Sector->ParentTrack()) : nullptr; }

bool IsDskFileName(const QString& FileName) {
  const QString name = QFileInfo(FileName).fileName();
  const qsizetype dot = name.lastIndexOf('.');
  return dot >= 0 && name.mid(dot).compare(".dsk", Qt::CaseInsensitive) == 0;
}

bool IsImageFileName(const QString& FileName) {
  static const QStringList extensions = {"dsk", "mgt", "img", "raw", "sad", "imd", "gz", "zip"};
  return extensions.contains(QFileInfo(FileName).suffix(), Qt::CaseInsensitive);
}

const char* const OpenImageFilter =
    "Disk Images (*.dsk *.mgt *.img *.raw *.sad *.imd *.gz *.zip *.DSK *.MGT *.IMG *.RAW *.SAD *.IMD *.GZ "
    "*.ZIP);;All files (*)";

TWorkspace::TWorkspace(const TSettings& Settings, QWidget* Parent)
    : QObject(nullptr), FSettings(Settings), FDialogParent(Parent), FUndoGroup(new QUndoGroup(this)) {}

TWorkspace::~TWorkspace() {
  // Windows that point into the model go first; the undo steps (which may hold a track's
  // sectors) before the images.
  for (auto& image : FImages) emit imageClosing(image.get());
  for (auto& [image, stack] : FUndoStacks) delete stack;
  FUndoStacks.clear();
  FImages.clear();
}

QStringList TWorkspace::FilesToReopen() const {
  QStringList files;
  for (const auto& image : FImages) {
    const QString path = PathText(image->FileName());
    const qsizetype archive = ArchivePathLength(path);
    if (archive == 0)
      files << path;
    else if (!files.contains(path.left(archive)))
      files << path.left(archive);
  }
  return files;
}

void TWorkspace::AddImage(std::unique_ptr<TDSKImage> Image) {
  if (!Image) return;
  TDSKImage* owned = Image.get();
  auto* stack = new QUndoStack(this);
  FUndoGroup->addStack(stack);
  FUndoStacks[owned] = stack;
  // An image that comes in changed (a new one) has no saved state to go back to.
  if (owned->IsChanged()) stack->resetClean();
  // The stack's clean state is the image's saved state; a change made to the image
  // outside the stack while it was clean keeps the image changed for good.
  auto wasClean = std::make_shared<bool>(stack->isClean());
  connect(stack, &QUndoStack::indexChanged, this, [this, owned, stack, wasClean] {
    if (*wasClean && owned->IsChanged()) stack->resetClean();
    *wasClean = stack->isClean();
    owned->SetIsChanged(!*wasClean);
    emit imageChanged(owned);
  });
  connect(stack, &QUndoStack::cleanChanged, this, [owned, wasClean](bool Clean) {
    *wasClean = Clean;
    owned->SetIsChanged(!Clean);
  });
  FImages.push_back(std::move(Image));
  emit imageAdded(owned);
}

QUndoStack* TWorkspace::UndoStack(const TDSKImage* Image) const {
  const auto it = FUndoStacks.find(Image);
  return it == FUndoStacks.end() ? nullptr : it->second;
}

void TWorkspace::SetActiveImage(const TDSKImage* Image) { FUndoGroup->setActiveStack(UndoStack(Image)); }

void TWorkspace::Push(TDSKImage* Image, QUndoCommand* Command) {
  if (QUndoStack* stack = UndoStack(Image)) {
    stack->push(Command);
    return;
  }
  // Not one of ours: the change is made, but cannot be undone.
  Command->redo();
  const bool changed = !Command->isObsolete();
  delete Command;
  if (changed) MarkChanged(Image);
}

TImageFileRead::TImageFileRead() = default;
TImageFileRead::~TImageFileRead() = default;
TImageFileRead::TImageFileRead(TImageFileRead&&) noexcept = default;
TImageFileRead& TImageFileRead::operator=(TImageFileRead&&) noexcept = default;

namespace {

// Opening a pipe or a device waits for a writer, perhaps for ever; only files are read.
bool IsSpecialFile(const QString& FileName) {
  const QFileInfo info(FileName);
  return info.exists() && !info.isFile() && !info.isDir();
}

// Runs Load with the calling thread's core messages, its failure and its notes recorded
// as reports naming the file.
template <typename TLoad>
TImageFileRead ReadWith(const QString& FileName, TLoad&& Load) {
  TImageFileRead read;
  std::vector<std::pair<QMessageBox::Icon, QString>>& reports = read.Reports;
  const auto report = [&reports, &FileName](QMessageBox::Icon Icon, const QString& Text) {
    reports.emplace_back(Icon, FileName + ": " + Text);
  };
  TContainerLoad load;
  try {
    TScopedThreadNotifyHandler record(
        [&report](TNotifyKind Kind, const std::string& Text) { report(IconOf(Kind), Latin1(Text)); });
    load = Load();
  } catch (const TDSKStreamError& error) {
    load.Error = error.Reason();
  } catch (const std::exception& error) {
    load.Error = error.what();
  }
  // The DSK reader's refusal was said in its own boxes; a reason of a stream error
  // already names the file.
  if (!load.Ok() && !load.Error.empty() && (load.Error != DskRefused || reports.empty())) {
    QString reason = PathText(load.Error);
    if (reason.startsWith(FileName + ": ")) reason.remove(0, FileName.size() + 2);
    report(QMessageBox::Critical, reason);
  }
  // Skipped archive members: each note names the archive and the member.
  for (const std::string& note : load.Notes) reports.emplace_back(QMessageBox::Warning, PathText(note));
  for (TContainerImage& entry : load.Images) {
    for (std::string& note : entry.Notes) entry.Image->Messages.push_back(std::move(note));
    read.Images.push_back(std::move(entry.Image));
  }
  read.Loaded = load.Ok();
  return read;
}

}  // namespace

std::optional<TImageFileRead> ReadImageFile(const QString& FileName) {
  try {
    if (IsSpecialFile(FileName)) return std::nullopt;
    bool asks = false;
    TImageFileRead read = ReadWith(FileName, [&FileName, &asks] {
      TContainerLoad load = LoadAnyFile(FileName.toLocal8Bit().toStdString());
      asks = !load.Ok() && load.NeedsRawFormat;
      return load;
    });
    if (asks) return std::nullopt;
    return read;
  } catch (...) {
    return std::nullopt;
  }
}

bool TWorkspace::LoadImage(const QString& FileName) {
  TImageFileRead read;
  if (IsSpecialFile(FileName))
    read.Reports.emplace_back(QMessageBox::Critical, FileName +
                                                         ": not a regular file (a pipe, socket or device). "
                                                         "Only regular files can be opened.");
  else
    read = ReadWith(FileName, [this, &FileName] { return LoadAskingFormat(FDialogParent, FileName); });
  return AddImageFile(std::move(read));
}

bool TWorkspace::AddImageFile(TImageFileRead Read) {
  for (std::unique_ptr<TDSKImage>& image : Read.Images) AddImage(std::move(image));
  const auto& reports = Read.Reports;
  if (!FHoldReports) {
    for (const auto& [icon, text] : reports)
      Prompts().Message(FDialogParent, icon, QApplication::applicationName(), text);
    return Read.Loaded;
  }
  // While the window is built (command line, last workspace): on stderr for a terminal
  // and in one box once the window is shown.
  for (const auto& [icon, text] : reports) {
    QString line = text;
    line.replace('\r', ' ').replace('\n', ' ');
    std::fprintf(stderr, "quilvane: %s\n", TerminalSafe(line.toLocal8Bit().toStdString()).c_str());
    FHeldReports.emplace_back(icon, text);
  }
  return Read.Loaded;
}

void TWorkspace::ShowHeldReports() {
  if (FHeldReports.empty()) return;
  QMessageBox::Icon icon = QMessageBox::Information;
  QStringList lines;
  for (const auto& [kind, text] : FHeldReports) {
    icon = std::max(icon, kind);
    lines << text;
  }
  FHeldReports.clear();
  Prompts().Message(FDialogParent, icon, QApplication::applicationName(), lines.join("\n\n"));
}

void TWorkspace::DestroyImage(TDSKImage* Image) {
  emit imageClosing(Image);
  if (const auto stack = FUndoStacks.find(Image); stack != FUndoStacks.end()) {
    delete stack->second;
    FUndoStacks.erase(stack);
  }
  const auto it =
      std::find_if(FImages.begin(), FImages.end(), [Image](const auto& Owned) { return Owned.get() == Image; });
  if (it != FImages.end()) FImages.erase(it);
}

QMessageBox::StandardButton TWorkspace::AskSave(TDSKImage* Image, bool AllowCancel) {
  if (!Image->IsChanged()) return QMessageBox::NoButton;
  const QMessageBox::StandardButtons buttons =
      AllowCancel ? QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel : QMessageBox::Yes | QMessageBox::No;
  return Prompts().Question(FDialogParent, QMessageBox::Warning, QApplication::applicationName(),
                            "Save unsaved image \"" + PathText(Image->FileName()) + "\" ?", buttons);
}

bool TWorkspace::SaveBeforeClose(TDSKImage* Image) {
  return Image->Corrupt() ? SaveImageAs(Image, false) : SaveImage(Image);
}

bool TWorkspace::CloseImage(TDSKImage* Image) {
  if (!Image) return false;
  const QMessageBox::StandardButton answer = AskSave(Image, true);
  if (answer == QMessageBox::Cancel) return false;
  if (answer == QMessageBox::Yes && !SaveBeforeClose(Image)) return false;
  DestroyImage(Image);
  return true;
}

bool TWorkspace::CloseAll(bool AllowCancel) {
  // Every changed image is asked about (and saved on Yes) before any closes, so a Cancel
  // or a save that did not happen leaves the whole workspace as it was.
  std::vector<TDSKImage*> images;
  for (const auto& image : FImages) images.push_back(image.get());
  for (TDSKImage* image : images) {
    const QMessageBox::StandardButton answer = AskSave(image, AllowCancel);
    if (answer == QMessageBox::Cancel || (answer == QMessageBox::Yes && !SaveBeforeClose(image))) return false;
  }
  {
    const TWorkspaceBatch batch(*this);
    for (TDSKImage* image : images) DestroyImage(image);
  }
  return true;
}

bool TWorkspace::WriteImage(TDSKImage* Image, const std::string& Path, TDSKImageFormat Format, bool Copy,
                            bool Compress) {
  if (!Image->SaveFile(Path, Format, Copy, Compress)) return false;
  if (Copy) return true;
  // Now a plain DSK file, whatever it was read from.
  Image->ContainerName.clear();
  if (QUndoStack* stack = UndoStack(Image)) stack->setClean();
  emit imageChanged(Image);
  return true;
}

bool TWorkspace::AskSaveExtended(const QString& Target, const std::string& Problem) {
  QString reason = Latin1(Problem);
  const QString advice = " Save it as an extended DSK file instead.";
  if (reason.endsWith(advice)) reason.chop(advice.size());
  return Prompts().Question(FDialogParent, QMessageBox::Warning, QApplication::applicationName(),
                            reason + "\n\nSave \"" + Target + "\" as an extended DSK file instead?",
                            QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool TWorkspace::SaveImage(TDSKImage* Image) {
  if (!Image) return false;
  if (Image->FileFormat == diNotYetSaved) return SaveImageAs(Image, false);
  const std::string path = Image->FileName();
  // A damaged image goes straight to the core, which refuses to write over its own file.
  if (Image->FileFormat == diStandardDSK && !Image->Corrupt()) {
    if (const std::string problem = Image->CheckStandardSectors(); !problem.empty()) {
      if (!AskSaveExtended(PathText(path), problem)) return false;
      return WriteImage(Image, path, diExtendedDSK, false, FSettings.RemoveEmptyTracks);
    }
  }
  const bool compress = FSettings.RemoveEmptyTracks && Image->FileFormat == diExtendedDSK;
  return WriteImage(Image, path, Image->FileFormat, false, compress);
}

bool TWorkspace::SaveImageAs(TDSKImage* Image, bool Copy) {
  if (!Image) return false;
  if (Image->FileFormat == diStandardDSK) SaveFilterIndex = 1;
  if (Image->FileFormat == diExtendedDSK) SaveFilterIndex = 2;
  int filterIndex = SaveFilterIndex;
  const QString fileName = Prompts().SaveFile(FDialogParent, Copy ? "Save copy as" : "Save as",
                                              ProposedSaveName(*Image), SaveImageFilter, filterIndex);
  if (fileName.isEmpty()) return false;
  SaveFilterIndex = filterIndex;
  const std::string path = fileName.toLocal8Bit().toStdString();
  const TContainerTarget target = SaveTargetOf(fileName, filterIndex);
  // Raw, SAD and IMD files do not read back as this same model, so they are always copies.
  const bool container = target != ctStandardDSK && target != ctExtendedDSK;
  const TDSKImageFormat format = target == ctExtendedDSK ? diExtendedDSK : diStandardDSK;
  if (Image->Corrupt()) {
    // Over the file it came from the core refuses; elsewhere what was read may be kept.
    if (SameFile(path, Image->FileName()))
      return container ? SaveContainerCopy(FDialogParent, *Image, fileName, target)
                       : WriteImage(Image, path, format, Copy, false);
    const QMessageBox::StandardButton answer = Prompts().Question(
        FDialogParent, QMessageBox::Warning, QApplication::applicationName(),
        "This image was damaged when it was loaded (see its messages). Save what was read as " + fileName + "?",
        QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes) return false;
  }
  if (!ConfirmContainerLosses(FDialogParent, *Image, target, fileName)) return false;
  if (container) return SaveContainerCopy(FDialogParent, *Image, fileName, target);
  if (format == diExtendedDSK) return WriteImage(Image, path, diExtendedDSK, Copy, FSettings.RemoveEmptyTracks);
  if (const std::string problem = Image->CheckStandardSectors(); !problem.empty()) {
    if (!AskSaveExtended(fileName, problem)) return false;
    return WriteImage(Image, path, diExtendedDSK, Copy, FSettings.RemoveEmptyTracks);
  }
  if (!Image->Disk().IsTrackSizeUniform() && FSettings.WarnConversionProblems) {
    const QMessageBox::StandardButton answer = Prompts().Question(
        FDialogParent, QMessageBox::Warning, QApplication::applicationName(),
        "This image has variable track sizes that \"Standard DSK format\" does not support. Save anyway using "
        "largest track size?",
        QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes) return false;
    // Always a copy: the image keeps its own name, format and changed state.
    return WriteImage(Image, path, diStandardDSK, true, false);
  }
  return WriteImage(Image, path, diStandardDSK, Copy, false);
}

bool TWorkspace::ConfirmChange(const QString& Action, const QString& Upon) {
  return ConfirmChangeOf(Action, "this " + Upon);
}

bool TWorkspace::ConfirmChangeOf(const QString& Action, const QString& Target) {
  if (!FSettings.WarnSectorChange) return true;
  const QString text = "You are about to " + Action + " " + Target + " \r\rDo you know what you are doing?";
  return Prompts().Question(FDialogParent, QMessageBox::Warning, QApplication::applicationName(), text,
                            QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TWorkspace::MarkChanged(TDSKImage* Image) {
  if (!Image) return;
  if (QUndoStack* stack = UndoStack(Image)) {
    // The steps would put their bytes back over this change, so undo ends here.
    stack->clear();
    stack->resetClean();
  }
  Image->SetIsChanged(true);
  emit imageChanged(Image);
}
