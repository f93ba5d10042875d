#pragma once
// What the Files list does to the files of an image: extract, add, delete, rename,
// change attributes and user area, recover. Each edit is one undo step of the workspace
// that keeps the sectors it changed; a refused edit is shown in a box with the core's
// text and a refused batch leaves the disk as it was.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quilvane {
class TDSKImage;
struct TCpmFile;
struct TDiskFiles;
struct TSamFile;
}  // namespace quilvane

class QCheckBox;
class QSpinBox;
class QTreeWidget;
class QWidget;
class TDiskChangeCommand;
class TWorkspace;

// A row of the Files list: a live file, or a deleted one (CP/M only), by its index in
// the file system's list.
struct TFileRow {
  bool Deleted = false;
  int32_t Index = 0;
};

// What a file command acts on: the image, its file system as the list shows it, and
// the rows picked there.
struct TFileTargets {
  quilvane::TDSKImage* Image = nullptr;
  quilvane::TDiskFiles* Files = nullptr;
  std::vector<TFileRow> Rows;
  // Extraction writes a file's AMSDOS, +3DOS or SAM header with its data (as the disk
  // holds it) rather than the data alone.
  bool KeepHeaders = false;

  const quilvane::TCpmFile* Cpm(const TFileRow& Row) const;
  // Whether the row's file carries a header its extraction would take off.
  bool HasHeader(const TFileRow& Row) const;
  const quilvane::TSamFile* Sam(const TFileRow& Row) const;
  // Whether the rows hold a live file or a deleted one.
  bool HasLive() const;
  bool HasDeleted() const;
  // Every live file of the disk.
  TFileTargets All() const;
};

// The bytes extraction gives (header stripped unless Targets.KeepHeaders, exact length);
// false with the reason.
bool ReadFileData(const TFileTargets& Targets, const TFileRow& Row, std::vector<uint8_t>& Bytes, std::string& Error);
// "NAME.TYP" as the list shows it, and as a safe host file name.
QString ShownFileName(const TFileTargets& Targets, const TFileRow& Row);
QString HostFileName(const TFileTargets& Targets, const TFileRow& Row);

// Writes the live files of Targets into Folder, each atomically; a second file of the
// same name (another user) gets its user in front. Asks first when files of those names
// exist (AskReplace). Returns the paths written; problems are shown in boxes.
QStringList WriteFilesTo(QWidget* Parent, const TFileTargets& Targets, const QString& Folder, bool AskReplace);

// One file: a save dialog; several: a folder. The status bar then names what was written
// and where, and whether the headers were kept.
void ExtractFiles(TWorkspace& Workspace, const TFileTargets& Targets);
void ExtractAllFiles(TWorkspace& Workspace, const TFileTargets& Targets);
// Asks for host files and adds them (user 0, no header, names made valid and unique).
// The chooser offers "Tokenise BASIC text", checked when .bas files are picked.
void AddFiles(TWorkspace& Workspace, const TFileTargets& Targets);
// Adds the host files at Paths; all go in or none. True when the disk changed.
// Tokenise: each file is a BASIC listing, added as the program (with its header) in the
// BASIC of the disk's machine; a line that cannot be read is said and nothing is added.
bool AddHostFiles(TWorkspace& Workspace, const TFileTargets& Targets, const QStringList& Paths, bool Tokenise = false);
void DeleteFiles(TWorkspace& Workspace, const TFileTargets& Targets);
// Asks for the new name ("NAME.TYP", or "U:NAME.TYP" to move it to user U).
void RenameFiles(TWorkspace& Workspace, const TFileTargets& Targets);
// Deleted files come back into user 0.
void RecoverFiles(TWorkspace& Workspace, const TFileTargets& Targets);
void ShowFileProperties(TWorkspace& Workspace, const TFileTargets& Targets);

// A file's facts (name, sizes, header, blocks, stamps) and, for CP/M, its attributes and
// user area to change.
class TfrmFileProperties : public QDialog {
  Q_OBJECT

 public:
  TfrmFileProperties(QWidget* Parent, const TFileTargets& Targets, const TFileRow& Row);
  ~TfrmFileProperties() override;

  // Applies the changed attributes and user area; empty when done, otherwise the refusal
  // (and the disk is as it was).
  std::string Apply();
  // Whether the last Apply changed the disk.
  bool Applied() const { return FApplied; }
  // Shows the dialog; OK applies, as one undo step. True when the disk changed.
  bool Show(TWorkspace& Workspace);

  QTreeWidget* lvwFacts;
  QCheckBox* chkReadOnly = nullptr;
  QCheckBox* chkSystem = nullptr;
  QCheckBox* chkArchive = nullptr;
  QSpinBox* spnUser = nullptr;

 private:
  const TFileTargets& FTargets;
  TFileRow FRow;
  bool FApplied = false;
  std::unique_ptr<TDiskChangeCommand> FStep;  // the last Apply's change, to keep for undo
};
