#pragma once
// The open images and what is done to them as documents: load, add, close, save, and
// the questions on the way. The window shows the images; the dialogs act through this.

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FileIdentity.h"

namespace quilvane {
class TDSKImage;
class TDSKSide;
class TDSKTrack;
class TDSKSector;
enum TDSKImageFormat : uint8_t;
enum TContainerTarget : uint8_t;
enum TSaveWay : uint8_t;
}  // namespace quilvane

class QUndoCommand;
class QUndoGroup;
class QUndoStack;
class QWidget;
class TImageDocument;
class TSettings;
struct TSaveOrigin;

// The image a model object belongs to, or null.
quilvane::TDSKImage* ImageOf(quilvane::TDSKSide* Side);
quilvane::TDSKImage* ImageOf(quilvane::TDSKTrack* Track);
quilvane::TDSKImage* ImageOf(quilvane::TDSKSector* Sector);

// Whether a file name ends in ".dsk", in any case.
bool IsDskFileName(const QString& FileName);
// Whether a file name has the extension of an image or archive the open dialog lists, in
// any case: the files a command line opens.
bool IsImageFileName(const QString& FileName);
// The open dialog's filter: every image and archive that loads, then all files.
QString OpenImageFilter();

// A file's images and the reports on it as read, before any of them is shown or added.
struct TImageFileRead {
  TImageFileRead();
  ~TImageFileRead();
  TImageFileRead(TImageFileRead&&) noexcept;
  TImageFileRead& operator=(TImageFileRead&&) noexcept;

  std::vector<std::unique_ptr<quilvane::TDSKImage>> Images;
  std::vector<std::pair<QMessageBox::Icon, QString>> Reports;  // each names the file
  bool Loaded = false;
  // The file's version just before it was read, to notice another program's change later.
  std::optional<quilvane::TFileIdentity> Identity;
};
// The first half of TWorkspace::LoadImage, for reading files ahead on other threads: it
// touches no window and records the core's messages on the calling thread alone. Gives
// nothing for a file only the window can open (not a regular file, a raw image whose
// geometry must be asked, a failure it does not know): LoadImage opens that in its turn.
std::optional<TImageFileRead> ReadImageFile(const QString& FileName);

class TWorkspace : public QObject {
  Q_OBJECT

 public:
  // Settings gives the save and warning options as they are at each question; the
  // questions are asked over Parent.
  TWorkspace(const TSettings& Settings, QWidget* Parent);
  // Announces every image as closing, then destroys them; no questions.
  ~TWorkspace() override;

  QWidget* DialogParent() const { return FDialogParent; }
  // A line for the status bar: what a command did (the window shows it for a while).
  void ShowStatus(const QString& Text) { emit status(Text); }
  // The open images, in the order they were added; each is one document's.
  std::vector<quilvane::TDSKImage*> Images() const;
  int ImageCount() const { return static_cast<int>(FDocuments.size()); }
  // The document that owns Image, or null.
  TImageDocument* Document(const quilvane::TDSKImage* Image) const;
  // Whether Image has changes not saved: its document's undo stack is away from the
  // saved state.
  bool IsModified(const quilvane::TDSKImage* Image) const;
  // The files to open again next time, in order: each image's file, and an archive once
  // for all the images read from it.
  QStringList FilesToReopen() const;

  // The next "Untitled %d.dsk" number: 1, 2, 3, ... never reused while running.
  int32_t GetNextNewFile() { return ++FNextNewFile; }
  // The workspace takes the image as a document of its own and announces it; Identity is
  // its file's version as read (nothing for a new image).
  void AddImage(std::unique_ptr<quilvane::TDSKImage> Image, std::optional<quilvane::TFileIdentity> Identity = {});
  // Opens every image of a file (DSK, raw, SAD, IMD, or these in gzip or zip) into the
  // workspace; false when none. Only regular files are read, and every problem is
  // reported in a box naming the file (or kept for one box later while reports are held
  // back) instead of being thrown.
  bool LoadImage(const QString& FileName);
  // LoadImage's second half: adds what ReadImageFile read and reports on it as LoadImage
  // does; false when it holds no image.
  bool AddImageFile(TImageFileRead Read);
  // While held back (the window is being built), load problems go to stderr and wait
  // for ShowHeldReports.
  void SetHoldReports(bool Hold) { FHoldReports = Hold; }
  void ShowHeldReports();
  // While many files are opened together (under a progress box), their problems are
  // kept and shown in one box when the last such batch ends.
  void BeginReportBatch() { ++FReportBatch; }
  void EndReportBatch();
  // While many images are opened or closed at once, the window only adds and removes
  // their branches; batchFinished then brings the selection and lists up to date.
  bool InBatch() const { return FBatch > 0; }
  void BeginBatch() { ++FBatch; }
  void EndBatch() {
    if (--FBatch == 0) emit batchFinished();
  }

  // Closes Image, asking to save it first when changed; false when the user cancelled
  // or the save did not happen.
  bool CloseImage(quilvane::TDSKImage* Image);
  // Every changed image is asked about before any closes; false (closing nothing) on a
  // Cancel or a save that did not happen.
  bool CloseAll(bool AllowCancel);
  // Both return true when the image's bytes were written to a file, false when the
  // dialog was cancelled, the conversion warning declined or the save failed.
  bool SaveImage(quilvane::TDSKImage* Image);
  bool SaveImageAs(quilvane::TDSKImage* Image, bool Copy);

  // Whether another program changed (or replaced) Image's file since the window read or
  // last wrote it.
  bool ChangedOnDisk(const quilvane::TDSKImage* Image) const;
  // Asks about each image whose file another program changed since it was read or
  // saved, once for each new version of the file: reload it, save over it, save it under
  // another name, or keep the window's copy. Run when the window regains focus.
  void CheckFilesOnDisk();
  // Reads Image's file again in its place (an archive member alone), dropping the
  // window's changes; no question. False (the image kept) when it cannot be read.
  bool ReloadImage(quilvane::TDSKImage* Image);

  // Asks "You are about to <Action> this <Upon> ..." unless the warning is off.
  bool ConfirmChange(const QString& Action, const QString& Upon);
  // The same warning for a change to Target ("these 3 sectors").
  bool ConfirmChangeOf(const QString& Action, const QString& Target);
  // Marks Image as changed and announces it, for a change that cannot be undone: its
  // steps go (undoing them over the change would mix old bytes into it) and the saved
  // state is out of reach. Every edit the window makes is an undo step; this is for a
  // step that found it could not be kept.
  void MarkChanged(quilvane::TDSKImage* Image);

  // Every image has its own undo stack; the group's active one is the selected image's.
  QUndoGroup& UndoGroup() const { return *FUndoGroup; }
  QUndoStack* UndoStack(const quilvane::TDSKImage* Image) const;
  void SetActiveImage(const quilvane::TDSKImage* Image);
  // Runs Command on Image and keeps it for undo; a command that changed nothing is dropped.
  void Push(quilvane::TDSKImage* Image, QUndoCommand* Command);

  // Filter index of the save dialog, kept between saves (1 standard, 2 extended, 3 raw,
  // 4 SAD, 5 IMD).
  int SaveFilterIndex = 1;
  // How long a save waits for another writer (quilvane-cli put, say) to let go of the
  // file before it says so and keeps the changes.
  std::chrono::milliseconds LockWait{3000};

 signals:
  void status(const QString& Text);
  void imageAdded(quilvane::TDSKImage* Image);
  // Emitted just before an image (and every model object under it) is destroyed; a
  // window showing one of its sectors closes itself.
  void imageClosing(quilvane::TDSKImage* Image);
  // The image's contents, changed state or name (after a save) changed.
  void imageChanged(quilvane::TDSKImage* Image);
  // Emitted just before a track loses its sectors (Unformat of a track).
  void trackUnformatting(quilvane::TDSKTrack* Track);
  // Emitted just after a track got its sectors back (an Unformat of it was undone).
  void trackFormatted(quilvane::TDSKTrack* Track);
  void batchFinished();

 private:
  // The question for a changed image; NoButton when none is needed.
  QMessageBox::StandardButton AskSave(quilvane::TDSKImage* Image, bool AllowCancel);
  // The save behind Yes to "Save unsaved image": a damaged image is never written over
  // the file it came from, so it asks for another name.
  bool SaveBeforeClose(quilvane::TDSKImage* Image);
  // For a standard save that would not read back as it is: asks to save it as an
  // extended file instead. Yes gives true.
  bool AskSaveExtended(const QString& Target, const std::string& Problem);
  // One save of Image to Path (Target the kind written; Origin set for a save back into
  // the raw, SAD, IMD or gzip file it came from): takes the writers' lock on the file,
  // asks the save policy's questions in turn while holding it, and writes.
  bool RunSave(quilvane::TDSKImage* Image, const std::string& Path, quilvane::TSaveWay Way,
               quilvane::TContainerTarget Target, bool Copy, const TSaveOrigin* Origin);
  // Writes Image through the core; after a save that is not a copy the image is
  // announced as changed (its name, creator and format may be new).
  bool WriteImage(quilvane::TDSKImage* Image, const std::string& Path, quilvane::TDSKImageFormat Format, bool Copy,
                  bool Compress);
  // Destroys the image; no questions.
  void DestroyImage(quilvane::TDSKImage* Image);
  // The file the image's identity belongs to (the archive for a member), as the core
  // names it.
  std::string DiskPath(const quilvane::TDSKImage& Image) const;
  // After the window wrote Path: when it is Image's own file, that version is the one
  // the window knows.
  void WroteFile(const quilvane::TDSKImage* Image, const std::string& Path);
  // A save that is no copy completed: the image stands for its file as written.
  void SavedImage(quilvane::TDSKImage* Image, const std::string& Path);
  // After Image was written to Path as Origin says: it stands for that file, saved.
  void AdoptContainerFile(quilvane::TDSKImage* Image, const std::string& Path, const TSaveOrigin& Origin);

  const TSettings& FSettings;
  QWidget* FDialogParent;
  std::vector<std::unique_ptr<TImageDocument>> FDocuments;
  int32_t FNextNewFile = 0;
  bool FHoldReports = false;
  int FBatch = 0;
  QUndoGroup* FUndoGroup;
  std::vector<std::pair<QMessageBox::Icon, QString>> FHeldReports;
  int FReportBatch = 0;
  bool FCheckingDisk = false;
};

// Keeps a workspace in a batch for as long as it lives, whatever leaves the scope.
class TWorkspaceBatch {
 public:
  explicit TWorkspaceBatch(TWorkspace& Workspace) : FWorkspace(Workspace) { FWorkspace.BeginBatch(); }
  ~TWorkspaceBatch() { FWorkspace.EndBatch(); }
  TWorkspaceBatch(const TWorkspaceBatch&) = delete;
  TWorkspaceBatch& operator=(const TWorkspaceBatch&) = delete;

 private:
  TWorkspace& FWorkspace;
};
