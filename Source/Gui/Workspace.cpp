#include "Workspace.h"

#include <QApplication>
#include <QDir>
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
  // Absolute, so the workspace reopens from wherever the program starts next time.
  QStringList files;
  for (const auto& image : FImages) {
    const QString file = FileOnDisk(*image);
    if (file.isEmpty()) continue;
    const QString path = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    // Each image of a plain file (the same one may be open twice); an archive once.
    const bool member = file != PathText(image->FileName());
    if (!member || !files.contains(path)) files << path;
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
  // Taken before reading, so a change made while it is read is noticed too.
  read.Identity = FileIdentityOf(FileName.toLocal8Bit().toStdString());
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
  // The images are named by the absolute path, so a later save, the recent list and the
  // remembered workspace do not depend on the folder the program was started in; the
  // reports keep the name as given.
  const std::string given = FileName.toLocal8Bit().toStdString();
  const std::string absolute = QDir::cleanPath(QFileInfo(FileName).absoluteFilePath()).toLocal8Bit().toStdString();
  for (TContainerImage& entry : load.Images) {
    for (std::string& note : entry.Notes) entry.Image->Messages.push_back(std::move(note));
    if (const std::string& name = entry.Image->FileName(); !given.empty() && name.starts_with(given))
      entry.Image->SetFileName(absolute + name.substr(given.size()));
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
  for (std::unique_ptr<TDSKImage>& image : Read.Images) {
    FDiskStates[image.get()].Known = Read.Identity;
    AddImage(std::move(image));
  }
  const auto& reports = Read.Reports;
  if (!FHoldReports && FReportBatch == 0) {
    for (const auto& [icon, text] : reports)
      Prompts().Message(FDialogParent, icon, QApplication::applicationName(), text);
    return Read.Loaded;
  }
  // While the window is built (command line, last workspace): on stderr for a terminal
  // and in one box once the window is shown. In a batch under a progress box: in one box
  // once the batch ends, as a box under the progress box could not be answered.
  for (const auto& [icon, text] : reports) {
    if (FHoldReports) {
      QString line = text;
      line.replace('\r', ' ').replace('\n', ' ');
      std::fprintf(stderr, "quilvane: %s\n", TerminalSafe(line.toLocal8Bit().toStdString()).c_str());
    }
    FHeldReports.emplace_back(icon, text);
  }
  return Read.Loaded;
}

void TWorkspace::EndReportBatch() {
  if (--FReportBatch == 0 && !FHoldReports) ShowHeldReports();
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
  FDiskStates.erase(Image);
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
  if (Copy) {
    WroteFile(Image, Path);
    return true;
  }
  // Now a plain DSK file, whatever it was read from.
  Image->ContainerName.clear();
  SavedImage(Image, Path);
  return true;
}

std::string TWorkspace::DiskPath(const TDSKImage& Image) const { return FileOnDisk(Image).toLocal8Bit().toStdString(); }

void TWorkspace::WroteFile(const TDSKImage* Image, const std::string& Path) {
  const std::string own = DiskPath(*Image);
  if (own.empty() || !SameFile(Path, own)) return;
  // A save by rename made a new file: its identity is taken again.
  TDiskState& state = FDiskStates[Image];
  state.Known = FileIdentityOf(own);
  state.Asked.reset();
}

void TWorkspace::SavedImage(TDSKImage* Image, const std::string& Path) {
  if (QUndoStack* stack = UndoStack(Image)) stack->setClean();
  Image->SetIsChanged(false);
  WroteFile(Image, Path);
  emit imageChanged(Image);
}

bool TWorkspace::ChangedOnDisk(const TDSKImage* Image) const {
  const auto state = FDiskStates.find(Image);
  return Image && state != FDiskStates.end() && FileChangedSince(DiskPath(*Image), state->second.Known);
}

namespace {

const char* const ReloadLosing = "Reload it (your changes are lost)";
const char* const ReloadPlain = "Reload it";
const char* const SaveOver = "Save over it";
const char* const SaveAsOther = "Save As\u2026";
const char* const KeepCopy = "Keep the window's copy";

QString ChangedOnDiskText(const QString& File) {
  return QFileInfo(File).fileName() + " was changed on disk by another program.";
}

}  // namespace

bool TWorkspace::MaySaveOver(TDSKImage* Image, const std::string& Path, bool Copy, bool& Result) {
  Result = false;
  const std::string own = DiskPath(*Image);
  if (own.empty() || !SameFile(Path, own) || !ChangedOnDisk(Image)) return true;
  // Answered here, this version is not asked about again when the box gives the focus back.
  FDiskStates[Image].Asked = FileIdentityOf(own);
  const int answer = Prompts().Choose(
      FDialogParent, QMessageBox::Warning, QApplication::applicationName(),
      ChangedOnDiskText(PathText(own)) + "\n\nSaving over it loses what the other program wrote.",
      {Image->IsChanged() ? ReloadLosing : ReloadPlain, SaveOver, QString::fromUtf8(SaveAsOther), "Cancel"}, 3);
  if (answer == 1) return true;
  if (answer == 0) ReloadImage(Image);
  if (answer == 2) Result = SaveImageAs(Image, Copy);
  return false;
}

void TWorkspace::CheckFilesOnDisk() {
  // The question's own box takes the focus away and gives it back.
  if (FCheckingDisk) return;
  FCheckingDisk = true;
  const std::shared_ptr<void> done(nullptr, [this](void*) { FCheckingDisk = false; });
  std::vector<TDSKImage*> images;
  for (const auto& image : FImages) images.push_back(image.get());
  for (TDSKImage* image : images) {
    // One closed or reloaded while another was asked about is gone.
    if (std::none_of(FImages.begin(), FImages.end(), [image](const auto& Owned) { return Owned.get() == image; }))
      continue;
    const auto state = FDiskStates.find(image);
    if (state == FDiskStates.end() || !state->second.Known) continue;
    const std::string own = DiskPath(*image);
    const std::optional<TFileIdentity> now = FileIdentityOf(own);
    if (!now || *now == *state->second.Known || state->second.Asked == now) continue;
    state->second.Asked = now;
    const bool changed = image->IsChanged();
    // An archive's member is never written back into the archive: no Save over it.
    const bool writesOwnFile = image->FileFormat != diNotYetSaved || SaveOriginOf(*image);
    QStringList choices{changed ? ReloadLosing : ReloadPlain};
    if (changed && writesOwnFile) choices << SaveOver;
    if (changed) choices << QString::fromUtf8(SaveAsOther);
    choices << KeepCopy;
    const int index = Prompts().Choose(
        FDialogParent, QMessageBox::Warning, QApplication::applicationName(),
        ChangedOnDiskText(PathText(own)) +
            (changed ? "\n\nThe window has changes to it that are not saved." : "\n\nThe window has no changes to it."),
        choices, static_cast<int>(choices.size()) - 1);
    const QString answer = index >= 0 && index < choices.size() ? choices[index] : QString(KeepCopy);
    if (index == 0) {
      ReloadImage(image);
    } else if (answer == SaveOver) {
      // The answer was given for this version of the file: the save goes over it.
      const std::optional<TFileIdentity> known = state->second.Known;
      state->second.Known = now;
      if (!SaveImage(image)) {
        const auto after = FDiskStates.find(image);
        if (after != FDiskStates.end() && after->second.Known == now) after->second.Known = known;
      }
    } else if (answer == QString::fromUtf8(SaveAsOther)) {
      SaveImageAs(image, false);
    }
  }
}

bool TWorkspace::ReloadImage(TDSKImage* Image) {
  if (!Image) return false;
  const QString file = FileOnDisk(*Image);
  if (file.isEmpty()) return false;
  const std::string name = Image->FileName();
  TImageFileRead read;
  if (!IsSpecialFile(file)) read = ReadWith(file, [this, &file] { return LoadAskingFormat(FDialogParent, file); });
  // Of an archive, only this member: the others are open (or closed) on their own.
  std::vector<std::unique_ptr<TDSKImage>> same;
  for (std::unique_ptr<TDSKImage>& image : read.Images)
    if (image->FileName() == name) same.push_back(std::move(image));
  read.Images = std::move(same);
  if (read.Images.empty()) {
    read.Loaded = false;
    read.Reports.emplace_back(QMessageBox::Critical,
                              PathText(name) + ": could not be read again; the window keeps its copy.");
    AddImageFile(std::move(read));
    return false;
  }
  DestroyImage(Image);
  AddImageFile(std::move(read));
  return true;
}

bool TWorkspace::SaveToOrigin(TDSKImage* Image) {
  const std::optional<TSaveOrigin> origin = SaveOriginOf(*Image);
  if (!origin) return SaveImageAs(Image, false);
  const std::string path = Image->FileName();
  bool result = false;
  if (!MaySaveOver(Image, path, false, result)) return result;
  TSaveOrigin target = *origin;
  const QString name = QFileInfo(PathText(path)).fileName();
  QStringList losses;
  if (target.Target == ctStandardDSK || target.Target == ctExtendedDSK) {
    if (target.Target == ctStandardDSK && !Image->Corrupt())
      if (const std::string problem = Image->CheckStandardSectors(); !problem.empty()) {
        if (!AskSaveExtended(PathText(path), problem)) return false;
        target.Target = ctExtendedDSK;
      }
  } else {
    for (const std::string& loss : ContainerLosses(*Image, target.Target)) losses << "- " + PathText(loss);
    if (target.SideBySide)
      losses << "- the file's order: all of side 0, then side 1 (raw images are written side by side, track by "
                "track)";
  }
  if (!losses.isEmpty()) {
    const QString kind = target.Target == ctRaw ? "a raw image" : target.Target == ctSAD ? "a SAD file" : "an IMD file";
    const int answer =
        Prompts().Choose(FDialogParent, QMessageBox::Warning, QApplication::applicationName(),
                         name + " is " + kind + ", which cannot hold:\n" + losses.join('\n') +
                             "\n\nSave it there anyway, losing these, or save the image under another name?",
                         {"Save anyway", QString::fromUtf8(SaveAsOther), "Cancel"}, 2);
    if (answer == 1) return SaveImageAs(Image, false);
    if (answer != 0) return false;
  }
  if (!WriteContainerFile(FDialogParent, *Image, PathText(path), target, FSettings.RemoveEmptyTracks)) return false;
  AdoptContainerFile(Image, path, target);
  return true;
}

void TWorkspace::AdoptContainerFile(TDSKImage* Image, const std::string& Path, const TSaveOrigin& Origin) {
  Image->SetFileName(Path);
  Image->FileFormat = diNotYetSaved;
  Image->ContainerName = ContainerLabelFor(*Image, Origin);
  if (Origin.Target != ctIMD) Image->ContainerComment.clear();
  Image->SetFileSize(QFileInfo(PathText(Path)).size());
  SavedImage(Image, Path);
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
  // Read from a raw, SAD, IMD or gzip file: back into it; new or from an archive: a name.
  if (Image->FileFormat == diNotYetSaved) return SaveOriginOf(*Image) ? SaveToOrigin(Image) : SaveImageAs(Image, false);
  const std::string path = Image->FileName();
  bool result = false;
  if (!MaySaveOver(Image, path, false, result)) return result;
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
  bool result = false;
  if (!MaySaveOver(Image, path, Copy, result)) return result;
  const TContainerTarget target = SaveTargetOf(fileName, filterIndex);
  // Raw, SAD and IMD files are written by the containers library, after the losses question.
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
  if (container) {
    if (!SaveContainerCopy(FDialogParent, *Image, fileName, target)) return false;
    // Saved, not copied: the image stands for that file from now on, and Save writes it.
    if (Copy)
      WroteFile(Image, path);
    else
      AdoptContainerFile(Image, path, {target, false, false});
    return true;
  }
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
