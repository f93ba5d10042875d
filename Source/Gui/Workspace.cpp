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
#include "ImageDocument.h"
#include "ImageLock.h"
#include "Notify.h"
#include "Prompts.h"
#include "SavePolicy.h"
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
  // Windows that point into the model go first; each document drops its undo steps
  // (which may hold a track's sectors) before its image.
  for (const auto& document : FDocuments) emit imageClosing(&document->Image());
  FDocuments.clear();
}

std::vector<TDSKImage*> TWorkspace::Images() const {
  std::vector<TDSKImage*> images;
  images.reserve(FDocuments.size());
  for (const auto& document : FDocuments) images.push_back(&document->Image());
  return images;
}

TImageDocument* TWorkspace::Document(const TDSKImage* Image) const {
  for (const auto& document : FDocuments)
    if (&document->Image() == Image) return document.get();
  return nullptr;
}

bool TWorkspace::IsModified(const TDSKImage* Image) const {
  const TImageDocument* document = Document(Image);
  return document && document->IsModified();
}

QStringList TWorkspace::FilesToReopen() const {
  // Absolute, so the workspace reopens from wherever the program starts next time.
  QStringList files;
  for (const TDSKImage* image : Images()) {
    const QString file = FileOnDisk(*image);
    if (file.isEmpty()) continue;
    const QString path = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    // Each image of a plain file (the same one may be open twice); an archive once.
    const bool member = file != PathText(image->FileName());
    if (!member || !files.contains(path)) files << path;
  }
  return files;
}

void TWorkspace::AddImage(std::unique_ptr<TDSKImage> Image, std::optional<TFileIdentity> Identity) {
  if (!Image) return;
  TDSKImage* owned = Image.get();
  auto document = std::make_unique<TImageDocument>(std::move(Image), std::move(Identity));
  FUndoGroup->addStack(&document->UndoStack());
  connect(document.get(), &TImageDocument::changed, this, [this, owned] { emit imageChanged(owned); });
  FDocuments.push_back(std::move(document));
  emit imageAdded(owned);
}

QUndoStack* TWorkspace::UndoStack(const TDSKImage* Image) const {
  const TImageDocument* document = Document(Image);
  return document ? &document->UndoStack() : nullptr;
}

void TWorkspace::SetActiveImage(const TDSKImage* Image) { FUndoGroup->setActiveStack(UndoStack(Image)); }

void TWorkspace::Push(TDSKImage* Image, QUndoCommand* Command) {
  if (TImageDocument* document = Document(Image)) {
    document->Push(Command);
    return;
  }
  // Not one of ours: the change is made, but cannot be undone.
  Command->redo();
  const bool changed = !Command->isObsolete();
  delete Command;
  if (changed && Image) {
    Image->SetIsChanged(true);
    emit imageChanged(Image);
  }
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

// What loading said of one image, beside its Messages node: the damage a load found (the
// reader went on past it), then what the container's reader could not keep as read.
// Structure quirks that harm nothing stay in the Messages node alone.
void AddImageReports(std::vector<std::pair<QMessageBox::Icon, QString>>& Reports, const TContainerImage& Entry) {
  const QString name = PathText(Entry.Name.empty() ? Entry.Image->FileName() : Entry.Name);
  if (Entry.Image->Corrupt()) {
    // A hostile file can give thousands: the first few, and where the rest are.
    constexpr size_t shown = 5;
    const std::vector<std::string>& messages = Entry.Image->Messages;
    QStringList lines;
    for (size_t i = 0; i < messages.size() && i < shown; ++i) lines << Latin1(messages[i]);
    if (messages.size() > shown)
      lines << QString("... and %1 more (see the image's Messages)").arg(messages.size() - shown);
    Reports.emplace_back(QMessageBox::Warning, name + ": damaged; what could be read is shown.\n" + lines.join('\n'));
  }
  for (const std::string& note : Entry.Notes)
    Reports.emplace_back(QMessageBox::Information, name + ": " + PathText(note));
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
    AddImageReports(reports, entry);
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
  for (std::unique_ptr<TDSKImage>& image : Read.Images) AddImage(std::move(image), Read.Identity);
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
  const auto it = std::find_if(FDocuments.begin(), FDocuments.end(),
                               [Image](const auto& Owned) { return &Owned->Image() == Image; });
  if (it != FDocuments.end()) FDocuments.erase(it);
}

QMessageBox::StandardButton TWorkspace::AskSave(TDSKImage* Image, bool AllowCancel) {
  if (!IsModified(Image)) return QMessageBox::NoButton;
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
  const std::vector<TDSKImage*> images = Images();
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
  TImageDocument* document = Document(Image);
  if (!document) return;
  document->Known = FileIdentityOf(own);
  document->Asked.reset();
}

void TWorkspace::SavedImage(TDSKImage* Image, const std::string& Path) {
  WroteFile(Image, Path);
  if (TImageDocument* document = Document(Image))
    document->MarkSaved();
  else
    emit imageChanged(Image);
}

bool TWorkspace::ChangedOnDisk(const TDSKImage* Image) const {
  const TImageDocument* document = Document(Image);
  return document && FileChangedSince(DiskPath(*Image), document->Known);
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

void TWorkspace::CheckFilesOnDisk() {
  // The question's own box takes the focus away and gives it back.
  if (FCheckingDisk) return;
  FCheckingDisk = true;
  const std::shared_ptr<void> done(nullptr, [this](void*) { FCheckingDisk = false; });
  for (TDSKImage* image : Images()) {
    // One closed or reloaded while another was asked about is gone.
    TImageDocument* document = Document(image);
    if (!document || !document->Known) continue;
    const std::string own = DiskPath(*image);
    const std::optional<TFileIdentity> now = FileIdentityOf(own);
    if (!now || *now == *document->Known || document->Asked == now) continue;
    document->Asked = now;
    const bool changed = document->IsModified();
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
      const std::optional<TFileIdentity> known = document->Known;
      document->Known = now;
      if (!SaveImage(image)) {
        if (TImageDocument* after = Document(image); after && after->Known == now) after->Known = known;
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

namespace {

TSaveKind SaveKindOf(TContainerTarget Target) {
  switch (Target) {
    case ctStandardDSK:
      return skStandardDSK;
    case ctExtendedDSK:
      return skExtendedDSK;
    case ctRaw:
      return skRaw;
    case ctSAD:
      return skSAD;
    case ctIMD:
      return skIMD;
    default:
      return skArchive;
  }
}

QString LossLines(const std::vector<std::string>& Lines) {
  QStringList lines;
  for (const std::string& line : Lines) lines << "- " + PathText(line);
  return lines.join('\n');
}

QString ContainerKindText(TContainerTarget Target) {
  return Target == ctRaw ? "a raw image" : Target == ctSAD ? "a SAD file" : "an IMD file";
}

}  // namespace

bool TWorkspace::RunSave(TDSKImage* Image, const std::string& Path, int Way, int Target, bool Copy,
                         const TSaveOrigin* Origin) {
  TImageDocument* document = Document(Image);
  const auto way = static_cast<TSaveWay>(Way);
  auto target = static_cast<TContainerTarget>(Target);
  const QString shown = PathText(Path);
  // The writers' lock, from the look at the file on disk to the rename: a quilvane-cli
  // put meanwhile either finished before (and is asked about) or waits for this save.
  TImageLock lock;
  try {
    lock = TImageLock::Acquire(Path, LockWait);
  } catch (const TImageBusy& busy) {
    const QString holder = busy.Holder().empty() ? QString("another program") : PathText(busy.Holder());
    Prompts().Message(FDialogParent, QMessageBox::Warning, QApplication::applicationName(),
                      shown + ": " + holder +
                          " is changing this file, so it was not saved. Your changes are kept in the window; "
                          "save again once it has finished.");
    return false;
  }

  TSaveRequest request;
  request.Image = Image;
  request.Way = way;
  request.Target = SaveKindOf(target);
  request.OverSource = SameFile(Path, Image->FileName());
  const std::string own = DiskPath(*Image);
  request.OverOwnFile = !own.empty() && SameFile(Path, own);
  if (document && request.OverOwnFile) {
    request.Known = document->Known;
    request.OnDisk = FileIdentityOf(own);
  }
  const bool container = target != ctStandardDSK && target != ctExtendedDSK && target != ctInvalid;
  if (target != ctInvalid && (way == swSaveAs || container)) request.Losses = ContainerLosses(*Image, target);
  if (way == swSaveAs && target != ctInvalid) {
    if (!request.Losses.empty()) request.Notes = ContainerNotes(*Image, target);
    if (container) request.Refusal = ContainerRefusal(*Image, target);
  }
  request.SideBySide = Origin && Origin->SideBySide;
  request.WarnConversion = FSettings.WarnConversionProblems;

  bool asCopy = Copy;
  bool extended = false;
  for (const TSaveQuestion& question : SaveQuestions(request)) {
    switch (question.Kind) {
      case sqChangedOnDisk: {
        // Answered here, this version is not asked about again when the box gives the focus back.
        if (document) document->Asked = request.OnDisk;
        const int answer = Prompts().Choose(
            FDialogParent, QMessageBox::Warning, QApplication::applicationName(),
            ChangedOnDiskText(PathText(own)) + "\n\nSaving over it loses what the other program wrote.",
            {IsModified(Image) ? ReloadLosing : ReloadPlain, SaveOver, QString::fromUtf8(SaveAsOther), "Cancel"}, 3);
        if (answer == 1) break;
        lock.Release();
        if (answer == 0) ReloadImage(Image);
        if (answer == 2) return SaveImageAs(Image, Copy);
        return false;
      }
      case sqRefused:
        Prompts().Message(FDialogParent, QMessageBox::Critical, QApplication::applicationName(),
                          shown + ": " + PathText(question.Text));
        return false;
      case sqDamaged:
        if (Prompts().Question(
                FDialogParent, QMessageBox::Warning, QApplication::applicationName(),
                "This image was damaged when it was loaded (see its messages). Save what was read as " + shown + "?",
                QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
          return false;
        break;
      case sqLosses: {
        if (way == swSaveAs) {
          QString notes;
          for (const std::string& note : question.Notes) notes += "\n- " + PathText(note);
          if (!notes.isEmpty()) notes = "\n\nNot recorded either, though no reader needs it:" + notes;
          if (Prompts().Question(FDialogParent, QMessageBox::Warning, QApplication::applicationName(),
                                 "The target cannot hold:\n" + LossLines(question.Lines) + notes + "\n\nSave anyway?",
                                 QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return false;
          break;
        }
        const int answer =
            Prompts().Choose(FDialogParent, QMessageBox::Warning, QApplication::applicationName(),
                             QFileInfo(shown).fileName() + " is " + ContainerKindText(target) +
                                 ", which cannot hold:\n" + LossLines(question.Lines) +
                                 "\n\nSave it there anyway, losing these, or save the image under another name?",
                             {"Save anyway", QString::fromUtf8(SaveAsOther), "Cancel"}, 2);
        if (answer == 0) break;
        lock.Release();
        return answer == 1 && SaveImageAs(Image, false);
      }
      case sqStandardCannotHold:
        if (!AskSaveExtended(shown, question.Text)) return false;
        extended = true;
        break;
      case sqVariableTrackSizes:
        if (Prompts().Question(FDialogParent, QMessageBox::Warning, QApplication::applicationName(),
                               "This image has variable track sizes that \"Standard DSK format\" does not support. "
                               "Save anyway using largest track size?",
                               QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
          return false;
        // Always a copy: the image keeps its own name, format and changed state.
        asCopy = true;
        break;
    }
  }

  const bool compress = FSettings.RemoveEmptyTracks;
  if (way == swSave) {
    if (extended) return WriteImage(Image, Path, diExtendedDSK, false, compress);
    return WriteImage(Image, Path, Image->FileFormat, false, compress && Image->FileFormat == diExtendedDSK);
  }
  if (way == swSaveBack) {
    TSaveOrigin origin = *Origin;
    if (extended) origin.Target = ctExtendedDSK;
    if (!WriteContainerFile(FDialogParent, *Image, shown, origin, compress)) return false;
    AdoptContainerFile(Image, Path, origin);
    return true;
  }
  // Save As. Over the file a damaged image came from, the writers refuse and say so.
  if (container) {
    if (!SaveContainerCopy(FDialogParent, *Image, shown, target)) return false;
    if (Image->Corrupt() && request.OverSource) return true;
    // Saved, not copied: the image stands for that file from now on, and Save writes it.
    if (Copy)
      WroteFile(Image, Path);
    else
      AdoptContainerFile(Image, Path, {target, false, false});
    return true;
  }
  if (Image->Corrupt() && request.OverSource)
    return WriteImage(Image, Path, target == ctExtendedDSK ? diExtendedDSK : diStandardDSK, Copy, false);
  if (target == ctExtendedDSK || extended) return WriteImage(Image, Path, diExtendedDSK, asCopy, compress);
  return WriteImage(Image, Path, diStandardDSK, asCopy, false);
}

bool TWorkspace::SaveImage(TDSKImage* Image) {
  if (!Image) return false;
  // Read from a raw, SAD, IMD or gzip file: back into it; new or from an archive: a name.
  if (Image->FileFormat == diNotYetSaved) {
    const std::optional<TSaveOrigin> origin = SaveOriginOf(*Image);
    if (!origin) return SaveImageAs(Image, false);
    return RunSave(Image, Image->FileName(), swSaveBack, origin->Target, false, &*origin);
  }
  const TContainerTarget target = Image->FileFormat == diStandardDSK ? ctStandardDSK : ctExtendedDSK;
  return RunSave(Image, Image->FileName(), swSave, target, false, nullptr);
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
  return RunSave(Image, fileName.toLocal8Bit().toStdString(), swSaveAs, SaveTargetOf(fileName, filterIndex), Copy,
                 nullptr);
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
  if (TImageDocument* document = Document(Image)) return document->MarkUnrecoverable();
  Image->SetIsChanged(true);
  emit imageChanged(Image);
}
