#include "Workspace.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QUndoGroup>
#include <QUndoStack>
#include <algorithm>
#include <cstdio>

#include "ContainerFiles.h"
#include "DskImage.h"
#include "ImageDocument.h"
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
  const QString suffix = "." + QFileInfo(FileName).suffix().toLower();
  for (const TFileFormat& format : FileFormats())
    for (const char* extension : format.Extensions)
      if (suffix == extension) return true;
  return false;
}

QString OpenImageFilter() {
  QStringList all, each;
  for (const TFileFormat& format : FileFormats()) {
    QStringList patterns;
    for (const char* extension : format.Extensions) {
      const QString pattern = QString("*") + extension;
      if (!patterns.contains(pattern)) patterns << pattern << pattern.toUpper();
    }
    for (const QString& pattern : patterns)
      if (!all.contains(pattern)) all << pattern;
    // Two rows of one extension (HFE and HFE v3) are one choice to open.
    const QString line = QString(format.Label) + " (" + patterns.join(' ') + ")";
    if (std::none_of(each.begin(), each.end(),
                     [&](const QString& E) { return E.endsWith("(" + patterns.join(' ') + ")"); }))
      each << line;
  }
  return "Disk images (" + all.join(' ') + ");;" + each.join(";;") + ";;All files (*)";
}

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

// Runs Load with its failure, its warnings and its notes recorded as reports naming the
// file; the readers say everything in the load's result, nothing through a box of theirs.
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
    load = Load();
  } catch (const TDSKStreamError& error) {
    load = {};
    load.Error = error.Reason();
  } catch (const std::exception& error) {
    load = {};
    load.Error = error.what();
  }
  // The errors and warnings a load reports (a refusal in the reader's own words), else the
  // reason an exception gave; a reason of a stream error already names the file.
  const auto withoutName = [&FileName](const std::string& Text) {
    QString reason = PathText(Text);
    if (reason.startsWith(FileName + ": ")) reason.remove(0, FileName.size() + 2);
    return reason;
  };
  bool said = false;
  for (const TLoadReport& loadReport : load.Reports)
    if (loadReport.Kind != rkNote) {
      report(loadReport.Kind == rkError ? QMessageBox::Critical : QMessageBox::Warning, withoutName(loadReport.Text));
      said = said || loadReport.Kind == rkError;
    }
  if (!load.Ok() && !load.Error.empty() && !said) report(QMessageBox::Critical, withoutName(load.Error));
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

bool TWorkspace::ConfirmChange(const QString& Action, const QString& Upon) {
  return ConfirmChangeOf(Action, "this " + Upon);
}

bool TWorkspace::ConfirmChangeOf(const QString& Action, const QString& Target) {
  if (!FSettings.WarnSectorChange) return true;
  // The commands act on the selected image, whose undo stack is the active one; an
  // image without one (not opened as a document) keeps no undo steps.
  const QString undo = FUndoGroup->activeStack() ? QStringLiteral("Edit > Undo (Ctrl+Z) can take the change back.")
                                                 : QStringLiteral("The change cannot be undone.");
  const QString text =
      "You are about to " + Action + " " + Target + ".\r\r" + undo + "\r\rDo you know what you are doing?";
  return Prompts().Question(FDialogParent, QMessageBox::Warning, QApplication::applicationName(), text,
                            QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TWorkspace::MarkChanged(TDSKImage* Image) {
  if (!Image) return;
  if (TImageDocument* document = Document(Image)) return document->MarkUnrecoverable();
  Image->SetIsChanged(true);
  emit imageChanged(Image);
}
