/*
 * Runs the file commands of a disk: extracting files to the host, adding, deleting, renaming and
 * recovering them, and showing or changing their properties. Each command gets a TFileTargets,
 * whose rows are indexes into the live or deleted list of a CP/M or SAM file system and are
 * resolved to file pointers when used. Extraction reads the disk through ReadFileData and writes
 * host files by way of atomic sinks. Edits must pass Writable first, then run in EditBatch, which
 * takes an undo step before the first change and either keeps the whole batch or restores the
 * disk. The properties dialog follows the same pattern by itself: Apply makes the step and Show
 * hands it to the workspace.
 */
#include "FileCommands.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <set>

#include "AtomicFile.h"
#include "DetailRows.h"
#include "DetailView.h"
#include "DiskFiles.h"
#include "DskImage.h"
#include "FileContent.h"
#include "GuiUtils.h"
#include "Prompts.h"
#include "UndoCommands.h"
#include "Utils.h"
#include "Workspace.h"

using namespace quilvane;

namespace {

void Tell(QWidget* Parent, QMessageBox::Icon Icon, const QString& Text) {
  Prompts().Message(Parent, Icon, QApplication::applicationName(), Text);
}

const char* const SamReadOnly =
    "The window lists SAM files and extracts them; quilvane-cli put, rm, ren, attrib and recover change them.";

// Keeps a change already made as one undo step. One the step cannot put back marks the
// image changed, and undo stops there.
void KeepStep(TWorkspace& Workspace, TDSKImage* Image, std::unique_ptr<TDiskChangeCommand> Step) {
  // release gives the step up to Push; in the other branch it is still owned here and is destroyed
  // on return.
  if (Step->Finish())
    Workspace.Push(Image, Step.release());
  else
    Workspace.MarkChanged(Image);
}

// Runs Edit(0) .. Edit(Count - 1), each giving an empty string or its refusal. All done:
// the batch is one undo step, named by Text once it ran. A refusal puts the disk back and
// is shown.
template <typename TText, typename TEdit>
bool EditBatch(TWorkspace& Workspace, const TFileTargets& Targets, TText Text, size_t Count, TEdit Edit) {
  // Files, Cpm and Image are dereferenced unchecked, so a caller must have passed Writable.
  TCpmFileSystem& fs = *Targets.Files->Cpm;
  // Made before the first edit, because Restore has to bring back the disk as it is at this point.
  // The text stays empty until the batch has run.
  auto step = std::make_unique<TDiskChangeCommand>(QString(), *Targets.Image);
  for (size_t i = 0; i < Count; ++i) {
    std::string refusal;
    try {
      refusal = Edit(fs, i);
    } catch (...) {
      // Whatever stopped the batch half-way, the disk goes back as it was.
      step->Restore();
      // The step restores the image, so the file system has to read its directory again or its
      // lists would still show the undone edits.
      fs.Reread();
      throw;
    }
    // The first refusal undoes the edits before it too: if the second of three files is refused,
    // the first is put back and the third is never tried.
    if (!refusal.empty()) {
      step->Restore();
      fs.Reread();
      Tell(Workspace.DialogParent(), QMessageBox::Warning, Latin1(refusal));
      return false;
    }
  }
  // An empty batch leaves no undo step behind.
  if (!Count) return false;
  // Text is called only now because a caller's names may be gathered by the edits themselves, as
  // AddHostFiles does.
  step->setText(Text());
  KeepStep(Workspace, Targets.Image, std::move(step));
  return true;
}

// "Delete file A.BIN", "Delete 3 files".
QString StepText(const QString& Verb, const std::vector<TCpmName>& Names) {
  if (Names.size() == 1) return Verb + " file " + Latin1(CpmNameText(Names[0]));
  return QString("%1 %2 files").arg(Verb).arg(Names.size());
}

// CP/M edits only: SAM disks are not written.
bool Writable(TWorkspace& Workspace, const TFileTargets& Targets) {
  // True guarantees that Image, Files and Cpm are all set, which the edit commands rely on. A SAM
  // disk gets an explanation; without any file system the refusal is silent.
  if (Targets.Image && Targets.Files && Targets.Files->Cpm) return true;
  if (Targets.Files && Targets.Files->Sam) Tell(Workspace.DialogParent(), QMessageBox::Information, SamReadOnly);
  return false;
}

using TFileKey = std::pair<uint8_t, TCpmName>;

// Copies user and name instead of keeping indexes or pointers, since an edit can change the
// directory lists. Each edit then looks its file up again with Find. Deleted rows and rows that no
// longer resolve are dropped, so there may be fewer keys than rows.
std::vector<TFileKey> LiveKeys(const TFileTargets& Targets) {
  std::vector<TFileKey> keys;
  for (const TFileRow& row : Targets.Rows)
    if (const TCpmFile* f = Targets.Cpm(row); f && !row.Deleted) keys.emplace_back(f->User, f->RawName);
  return keys;
}

// Nothing counts as written until Commit returns. An exception from opening, writing or committing
// becomes a false result with its text in Error, which is left alone on success.
bool WriteHostFile(const QString& Path, const std::vector<uint8_t>& Bytes, std::string& Error) {
  try {
    TAtomicFileSink sink(QFile::encodeName(Path).toStdString());
    sink.Write(Bytes.data(), Bytes.size());
    sink.Commit();
    return true;
  } catch (const std::exception& e) {
    Error = e.what();
    return false;
  }
}

}  // namespace

// ---- targets ----------------------------------------------------------------------------

const TCpmFile* TFileTargets::Cpm(const TFileRow& Row) const {
  if (!Files || !Files->Cpm) return nullptr;
  // The result points into the file system's own list, so it must be looked up again after an edit
  // or a reread. An index outside the list gives null.
  const auto& list = Row.Deleted ? Files->Cpm->DeletedFiles() : Files->Cpm->Files();
  return Row.Index >= 0 && static_cast<size_t>(Row.Index) < list.size() ? &list[static_cast<size_t>(Row.Index)]
                                                                        : nullptr;
}

// A deleted row gives null here, since just the live SAM files are consulted.
const TSamFile* TFileTargets::Sam(const TFileRow& Row) const {
  if (!Files || !Files->Sam || Row.Deleted) return nullptr;
  const auto& list = Files->Sam->Files();
  return Row.Index >= 0 && static_cast<size_t>(Row.Index) < list.size() ? &list[static_cast<size_t>(Row.Index)]
                                                                        : nullptr;
}

// A row counts only if it still resolves to a file, so stale rows alone give false.
bool TFileTargets::HasLive() const {
  for (const TFileRow& row : Rows)
    if (!row.Deleted && (Cpm(row) || Sam(row))) return true;
  return false;
}

// SAM rows never count, because Sam resolves no deleted row.
bool TFileTargets::HasDeleted() const {
  for (const TFileRow& row : Rows)
    if (row.Deleted && Cpm(row)) return true;
  return false;
}

bool TFileTargets::HasHeader(const TFileRow& Row) const {
  if (const TCpmFile* f = Cpm(Row)) return f->Header.Kind != fhNone;
  if (const TSamFile* f = Sam(Row)) return f->HasHeader();
  return false;
}

// Ignores the current Rows and lists every live file, leaving deleted ones out. With three files
// the indexes are 0, 1 and 2; without a file system the result has no rows.
TFileTargets TFileTargets::All() const {
  TFileTargets all{Image, Files, {}, KeepHeaders};
  const size_t count = !Files       ? 0
                       : Files->Cpm ? Files->Cpm->Files().size()
                       : Files->Sam ? Files->Sam->Files().size()
                                    : 0;
  for (size_t i = 0; i < count; ++i) all.Rows.push_back({false, static_cast<int32_t>(i)});
  return all;
}

// Serves deleted CP/M rows as well, as Cpm resolves those. KeepHeaders decides whether a header
// stays in Bytes or just the data is returned. A row that resolves to nothing fails with its own
// message.
bool ReadFileData(const TFileTargets& Targets, const TFileRow& Row, std::vector<uint8_t>& Bytes, std::string& Error) {
  if (const TCpmFile* f = Targets.Cpm(Row))
    return Targets.Files->Cpm->Extract(*f, Targets.KeepHeaders ? ceKeepHeader : ceData, Bytes, Error);
  if (const TSamFile* f = Targets.Sam(Row))
    return Targets.Files->Sam->Extract(*f, Targets.KeepHeaders ? seKeepHeader : seData, Bytes, Error);
  Error = "The file is no longer in the directory.";
  return false;
}

// The name for messages; paths on the host are built from HostFileName instead.
QString ShownFileName(const TFileTargets& Targets, const TFileRow& Row) {
  if (const TCpmFile* f = Targets.Cpm(Row)) return Latin1(f->Name);
  if (const TSamFile* f = Targets.Sam(Row)) return Latin1(f->Name);
  return {};
}

// Empty when the row resolves to no file, and callers skip a row whose name is empty.
QString HostFileName(const TFileTargets& Targets, const TFileRow& Row) {
  if (const TCpmFile* f = Targets.Cpm(Row)) return Latin1(HostNameFromCpm(f->RawName));
  if (const TSamFile* f = Targets.Sam(Row)) return Latin1(HostNameFromSam(f->Name));
  return {};
}

// ---- extract ----------------------------------------------------------------------------

QStringList WriteFilesTo(QWidget* Parent, const TFileTargets& Targets, const QString& Folder, bool AskReplace) {
  // Works in three passes: paths are settled and existing files counted, the user is asked once,
  // then the files are read and written. Asking before the first write means that No leaves the
  // folder untouched.
  struct TOut {
    TFileRow Row;
    QString Path;
  };
  std::vector<TOut> outs;
  std::set<QString> used;
  int existing = 0;
  for (const TFileRow& row : Targets.Rows) {
    if (row.Deleted) continue;
    const QString host = HostFileName(Targets, row);
    if (host.isEmpty()) continue;
    QString name = host;
    // Files of different users can share a name. If HELLO.BAS exists for users 0 and 3, in that
    // row order, the first is written as HELLO.BAS and the second as 3_HELLO.BAS.
    if (!used.insert(name).second) {
      const TCpmFile* f = Targets.Cpm(row);
      name = QString::number(f ? f->User : 0) + "_" + host;
      used.insert(name);
    }
    const QString path = QDir(Folder).filePath(name);
    if (QFileInfo::exists(path)) ++existing;
    outs.push_back({row, path});
  }
  // With AskReplace off, existing files are replaced without a question. Declining returns an
  // empty list, for which TellExtracted shows nothing.
  if (existing && AskReplace &&
      Prompts().Question(Parent, QMessageBox::Question, QApplication::applicationName(),
                         QString("%1 of these files are already in %2. Replace them?")
                             .arg(existing)
                             .arg(QDir::toNativeSeparators(Folder)),
                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return {};
  // Each file goes to its temporary at once; a batch of them is then made durable
  // together, which costs one wait for the disk rather than one a file.
  QStringList written, problems;
  // sinks and pending run in parallel: entry i of both is the same file. pending points into outs,
  // which must not grow from here on.
  std::vector<std::unique_ptr<TAtomicFileSink>> sinks;
  std::vector<const TOut*> pending;
  auto commit = [&] {
    std::vector<TAtomicFileSink*> batch;
    for (const auto& sink : sinks) batch.push_back(sink.get());
    // The errors come back in the order of the batch; an empty entry means that file was
    // committed. One failure therefore does not hide the success of the others.
    const std::vector<std::optional<TDSKStreamError>> errors = CommitTogether(batch);
    for (size_t i = 0; i < pending.size(); ++i)
      if (errors[i])
        problems << ShownFileName(Targets, pending[i]->Row) + ": " + Latin1(errors[i]->what());
      else
        written << pending[i]->Path;
    // Both lists are emptied together, so the next batch starts aligned again.
    sinks.clear();
    pending.clear();
  };
  for (const TOut& out : outs) {
    std::vector<uint8_t> bytes;
    std::string error;
    // A file that cannot be read is noted and skipped, and the rest still go out.
    if (!ReadFileData(Targets, out.Row, bytes, error)) {
      problems << ShownFileName(Targets, out.Row) + ": " + Latin1(error);
      continue;
    }
    try {
      auto sink = std::make_unique<TAtomicFileSink>(QFile::encodeName(out.Path).toStdString());
      sink->Write(bytes.data(), bytes.size());
      // The sink joins the batch only after its write succeeded. A throw earlier leaves both lists
      // as they were, so they stay in step.
      sinks.push_back(std::move(sink));
      pending.push_back(&out);
    } catch (const std::exception& e) {
      problems << ShownFileName(Targets, out.Row) + ": " + Latin1(e.what());
    }
    // Keeps the number of uncommitted files, and so of sinks held at once, within the limit.
    if (sinks.size() >= CommitTogetherLimit) commit();
  }
  // Commits the remainder, which is smaller than a full batch and may be empty.
  commit();
  // All problems go into one message, a line for each file, instead of a dialog for each.
  if (!problems.isEmpty()) Tell(Parent, QMessageBox::Warning, problems.join("\n"));
  return written;
}

namespace {

// "Extracted HELLO.BAS to /home/me/disk (its AMSDOS header kept)": the files written (the
// first few by name), the folder, and what became of their headers.
void TellExtracted(TWorkspace& Workspace, const TFileTargets& Targets, const QStringList& Written) {
  if (Written.isEmpty()) return;
  constexpr qsizetype Named = 5;
  QStringList names;
  for (qsizetype i = 0; i < std::min(Named, Written.size()); ++i) names << QFileInfo(Written[i]).fileName();
  QString what = names.join(", ");
  if (Written.size() > Named) what += QString(" and %1 more").arg(Written.size() - Named);
  // With seven files the text so far is five names "and 2 more", and becomes "7 files (A, B, C, D,
  // E and 2 more)". A single file keeps its bare name.
  if (Written.size() > 1) what = QString("%1 files (%2)").arg(Written.size()).arg(what);
  // The written files all lie in one folder, so the first path is enough to name it.
  const QString folder = QDir::toNativeSeparators(QFileInfo(Written.front()).absolutePath());
  // Only the files written: of several, a row that failed or has no name on the host is
  // not counted; a lone file went under the name the user chose.
  QStringList writtenNames;
  for (const QString& path : Written) writtenNames << QFileInfo(path).fileName();
  int headers = 0;
  for (const TFileRow& row : Targets.Rows)
    headers += !row.Deleted && Targets.HasHeader(row) &&
                       (Targets.Rows.size() == 1 || writtenNames.contains(HostFileName(Targets, row)))
                   ? 1
                   : 0;
  // Stays empty when no written file has a header. Two headers without KeepHeaders give "; 2
  // headers taken off".
  QString fate;
  if (headers)
    fate = QString(Targets.KeepHeaders ? "; %1 kept" : "; %1 taken off")
               .arg(headers == 1 ? QString("1 header") : QString("%1 headers").arg(headers));
  Workspace.ShowStatus(QString("Extracted %1 to %2%3").arg(what, folder, fate));
}

}  // namespace

void ExtractFiles(TWorkspace& Workspace, const TFileTargets& Targets) {
  QWidget* parent = Workspace.DialogParent();
  // Filtered before counting, so one live file selected along with deleted ones still gets the
  // save dialog, where its name can be chosen.
  std::vector<TFileRow> live;
  for (const TFileRow& row : Targets.Rows)
    if (!row.Deleted && !HostFileName(Targets, row).isEmpty()) live.push_back(row);
  if (live.size() > 1) {
    const QString folder = Prompts().ChooseDirectory(parent, "Extract to folder", QString());
    if (folder.isEmpty()) return;
    const TFileTargets picked{Targets.Image, Targets.Files, live, Targets.KeepHeaders};
    TellExtracted(Workspace, picked, WriteFilesTo(parent, picked, folder, true));
    return;
  }
  if (live.empty()) return;
  int filterIndex = 1;
  // The save dialog itself confirms an overwrite.
  const QString path =
      Prompts().SaveFile(parent, "Extract", HostFileName(Targets, live[0]), "All files (*)", filterIndex);
  if (path.isEmpty()) return;
  std::vector<uint8_t> bytes;
  std::string error;
  // A failed read stops before the host file is touched, and error holds the text of whichever
  // step failed.
  if (!ReadFileData(Targets, live[0], bytes, error) || !WriteHostFile(path, bytes, error))
    return Tell(parent, QMessageBox::Warning, ShownFileName(Targets, live[0]) + ": " + Latin1(error));
  // Passing the single live row makes TellExtracted count its header even if the user saved it
  // under another name.
  TellExtracted(Workspace, {Targets.Image, Targets.Files, live, Targets.KeepHeaders}, {path});
}

void ExtractAllFiles(TWorkspace& Workspace, const TFileTargets& Targets) {
  // The selection is ignored, and a folder is asked for even when the disk holds a single file.
  const TFileTargets all = Targets.All();
  if (all.Rows.empty()) return;
  QWidget* parent = Workspace.DialogParent();
  const QString folder = Prompts().ChooseDirectory(parent, "Extract all to folder", QString());
  if (!folder.isEmpty()) TellExtracted(Workspace, all, WriteFilesTo(parent, all, folder, true));
}

// ---- edits ------------------------------------------------------------------------------

void AddFiles(TWorkspace& Workspace, const TFileTargets& Targets) {
  if (!Writable(Workspace, Targets)) return;
  const TBasicDialect dialect = DiskBasicDialect(*Targets.Files->Cpm);
  bool tokenise = false;
  const QStringList paths = Prompts().OpenFilesWithOption(
      Workspace.DialogParent(), "Add files", "All files (*);;BASIC text (*.bas *.BAS)",
      QString("Tokenise BASIC text (add a listing as a %1 BASIC program)").arg(BasicDialectName(dialect)), tokenise,
      [](const QStringList& Picked) {
        // One file with another extension makes this false, as A.BAS picked with B.BIN does; upper
        // and lower case are alike.
        return std::all_of(Picked.begin(), Picked.end(),
                           [](const QString& Path) { return Path.endsWith(".bas", Qt::CaseInsensitive); });
      });
  if (!paths.isEmpty()) AddHostFiles(Workspace, Targets, paths, tokenise);
}

bool AddHostFiles(TWorkspace& Workspace, const TFileTargets& Targets, const QStringList& Paths, bool Tokenise) {
  // Checked here as well, since this function can be called with paths that did not come from
  // AddFiles.
  if (!Writable(Workspace, Targets) || Paths.isEmpty()) return false;
  QWidget* parent = Workspace.DialogParent();
  // Every file is read (and tokenised) before the disk is touched.
  std::vector<TCpmAddRequest> requests;
  const TBasicDialect dialect = DiskBasicDialect(*Targets.Files->Cpm);
  for (const QString& path : Paths) {
    QFile file(path);
    // Any path that cannot be read ends the whole command. The disk has not been changed at this
    // point, so nothing needs restoring.
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
      Tell(parent, QMessageBox::Warning,
           QDir::toNativeSeparators(path) + ": " +
               (QFileInfo(path).isDir() ? "a folder cannot be added" : file.errorString()));
      return false;
    }
    const QByteArray bytes = file.readAll();
    TCpmAddRequest request;
    // Untokenised files are taken byte for byte. Otherwise TokeniseListingInto fills the request
    // and an empty string means success.
    if (!Tokenise) {
      request.Data.assign(bytes.begin(), bytes.end());
    } else if (const std::string problem = TokeniseListingInto(dialect, bytes.toStdString(), request);
               !problem.empty()) {
      Tell(parent, QMessageBox::Warning,
           QDir::toNativeSeparators(path) + ": " + Latin1(problem) + ". Nothing was added.");
      return false;
    }
    // Every failure above returns, so requests[i] always belongs to Paths[i], which the batch
    // below depends on.
    requests.push_back(std::move(request));
  }
  // Filled while the batch runs and read by text afterwards, hence the capture by reference.
  std::vector<TCpmName> added;
  const auto text = [&added] { return StepText("Add", added); };
  return EditBatch(Workspace, Targets, text, Paths.size(), [&](TCpmFileSystem& Fs, size_t I) {
    TCpmAddRequest& request = requests[I];
    // The name is chosen just before its file is added, so it is checked against the directory
    // with the batch's earlier files in it. Two host files called GAME.BAS from different folders
    // thus do not claim the same name.
    request.Name = UniqueCpmName(
        Fs, 0, CpmNameFromHost(QFileInfo(Paths[static_cast<qsizetype>(I)]).fileName().toLatin1().toStdString()));
    added.push_back(request.Name);
    return Fs.AddFile(request);
  });
}

void DeleteFiles(TWorkspace& Workspace, const TFileTargets& Targets) {
  if (!Writable(Workspace, Targets)) return;
  const std::vector<TFileKey> keys = LiveKeys(Targets);
  // A selection of deleted rows alone ends here, before any question is asked.
  if (keys.empty()) return;
  const QString what =
      keys.size() == 1 ? "the file " + Latin1(CpmNameText(keys[0].second)) : QString("these %1 files").arg(keys.size());
  if (!Workspace.ConfirmChangeOf("delete", what)) return;
  std::vector<TCpmName> names;
  for (const TFileKey& key : keys) names.push_back(key.second);
  const auto text = [&names] { return StepText("Delete", names); };
  EditBatch(Workspace, Targets, text, keys.size(), [&](TCpmFileSystem& Fs, size_t I) -> std::string {
    // Looked up afresh each time, because the deletions before it may have moved or removed list
    // entries.
    const TCpmFile* f = Fs.Find(keys[I].first, keys[I].second);
    return f ? Fs.DeleteFile(*f) : "The file is no longer in the directory.";
  });
}

void RenameFiles(TWorkspace& Workspace, const TFileTargets& Targets) {
  if (!Writable(Workspace, Targets)) return;
  const std::vector<TFileKey> keys = LiveKeys(Targets);
  // Deleted rows are not counted, so one live file selected among them can still be renamed.
  if (keys.size() != 1) return;
  QWidget* parent = Workspace.DialogParent();
  QString text = Latin1(CpmNameText(keys[0].second));
  if (!Prompts().GetText(parent, "Rename", "New name (U:NAME.TYP moves it to user area U):", text)) return;
  std::string typed = text.trimmed().toLatin1().toStdString();
  // The file stays in its user area unless the typed text names another.
  uint8_t user = keys[0].first;
  // "3:GAME.BAS" gives user 3 and the name GAME.BAS. "16:GAME.BAS" is refused as out of range, and
  // ":GAME.BAS" because the part before the colon is no number.
  if (const size_t colon = typed.find(':'); colon != std::string::npos) {
    bool ok = false;
    const int number = Latin1(typed.substr(0, colon)).trimmed().toInt(&ok);
    if (!ok || number < 0 || number > 15) {
      Tell(parent, QMessageBox::Warning,
           "\"" + Latin1(typed.substr(0, colon)) + "\" is not a user number from 0 to 15");
      return;
    }
    user = static_cast<uint8_t>(number);
    typed = typed.substr(colon + 1);
  }
  TCpmName name{};
  if (!ParseCpmName(typed, name)) {
    Tell(parent, QMessageBox::Warning,
         "\"" + text + "\" is not a valid CP/M file name (at most 8 and 3 characters, none of <>.,;:=?*[]|/\\\")");
    return;
  }
  // The step is named after the old name, which is the one the user picked.
  const auto stepText = [&keys] { return "Rename file " + Latin1(CpmNameText(keys[0].second)); };
  EditBatch(Workspace, Targets, stepText, 1, [&](TCpmFileSystem& Fs, size_t) -> std::string {
    const TCpmFile* f = Fs.Find(keys[0].first, keys[0].second);
    // Name and user area change in one call, so there is no state in between to undo.
    return f ? Fs.RenameFile(*f, user, name) : "The file is no longer in the directory.";
  });
}

void RecoverFiles(TWorkspace& Workspace, const TFileTargets& Targets) {
  if (!Writable(Workspace, Targets)) return;
  // By entries, not name: deleted files of one name from several users are separate rows.
  std::vector<std::vector<int32_t>> picked;
  std::vector<TCpmName> names;
  for (const TFileRow& row : Targets.Rows)
    if (const TCpmFile* f = Targets.Cpm(row); f && row.Deleted) {
      // The entry list is copied, since recovering one file can change the deleted list the
      // pointer leads into.
      picked.push_back(f->Entries);
      names.push_back(f->RawName);
    }
  const auto text = [&names] { return StepText("Recover", names); };
  EditBatch(Workspace, Targets, text, picked.size(), [&](TCpmFileSystem& Fs, size_t I) -> std::string {
    // The whole entry list must match. The loop returns straight after RecoverFile, so it does not
    // go on through a list which that call may have changed.
    for (const TCpmFile& d : Fs.DeletedFiles())
      if (d.Entries == picked[I]) return Fs.RecoverFile(d, 0);
    return "The file is no longer among the deleted files.";
  });
}

void ShowFileProperties(TWorkspace& Workspace, const TFileTargets& Targets) {
  // Just the first row is shown. It must resolve to a file, because the dialog's constructor
  // dereferences the SAM file without a check when there is no CP/M one.
  if (Targets.Rows.empty() || (!Targets.Cpm(Targets.Rows[0]) && !Targets.Sam(Targets.Rows[0]))) return;
  TfrmFileProperties dialog(Workspace.DialogParent(), Targets, Targets.Rows[0]);
  dialog.Show(Workspace);
}

// ---- properties -------------------------------------------------------------------------

namespace {

// An empty value drops the row, so the callers pass an empty string for a fact that does not
// apply.
void AddFact(TDetailTable& Table, const std::string& Key, const std::string& Value) {
  if (!Value.empty()) Table.Rows.push_back({{Key, Value}});
}

TDetailTable CpmFacts(const TCpmFile& F) {
  TDetailTable t;
  t.Columns = KeyValueColumns();
  AddFact(t, "Name", F.Name);
  // A deleted file shows no user area.
  AddFact(t, "User", F.Deleted ? "" : StrInt(F.User));
  AddFact(t, "Size", StrInt(static_cast<int32_t>(F.GetDataSize())) + " bytes");
  AddFact(t, "Size on disk",
          StrInt(static_cast<int32_t>(F.CpmSize)) + " bytes, " + StrInt(static_cast<int32_t>(F.Records)) + " records");
  AddFact(t, "Header", F.Header.Kind == fhAmsdos ? "AMSDOS" : F.Header.Kind == fhPlus3dos ? "+3DOS" : "none");
  AddFact(t, "Type", F.Header.TypeName());
  AddFact(t, "Load", F.Header.LoadText());
  AddFact(t, "Exec", F.Header.ExecText());
  if (F.Header.Kind != fhNone) AddFact(t, "Header length", StrInt(static_cast<int32_t>(F.Header.Length)));
  std::string blocks;
  // The space goes before every block but the first, so blocks 2, 3 and 4 read "2 3 4".
  for (const uint16_t b : F.Blocks) blocks += (blocks.empty() ? "" : " ") + StrInt(b);
  AddFact(t, "Blocks", blocks.empty() ? "none" : blocks);
  AddFact(t, F.CreatedIsAccess ? "Accessed" : "Created", F.Created);
  AddFact(t, "Updated", F.Updated);
  if (F.Deleted) AddFact(t, "Status", F.Recoverable ? "recoverable" : "not recoverable");
  return t;
}

TDetailTable SamFacts(const TSamFile& F) {
  TDetailTable t;
  t.Columns = KeyValueColumns();
  AddFact(t, "Name", F.Name);
  AddFact(t, "Size", StrInt(static_cast<int32_t>(F.Length)) + " bytes");
  AddFact(t, "Type", F.TypeName());
  // Five hexadecimal digits with leading zeros: a start of 0x8000 shows as 08000.
  if (F.HasHeader()) AddFact(t, "Start", Format("%05X", F.Start));
  AddFact(t, "Sectors", StrInt(F.Sectors));
  // With both flags set this reads "protected hidden"; with neither it is empty and the row is
  // left out.
  AddFact(t, "Attributes", std::string(F.Protected ? "protected " : "") + (F.Hidden ? "hidden" : ""));
  AddFact(t, "Date", F.Date);
  return t;
}

}  // namespace

// Defined here, where TDiskChangeCommand is a complete type, which destroying the step held in
// FStep needs.
TfrmFileProperties::~TfrmFileProperties() = default;

TfrmFileProperties::TfrmFileProperties(QWidget* Parent, const TFileTargets& Targets, const TFileRow& Row)
    : QDialog(Parent), FTargets(Targets), FRow(Row) {
  setObjectName("frmFileProperties");
  setWindowTitle(ShownFileName(Targets, Row) + " properties");
  auto* layout = new QVBoxLayout(this);
  lvwFacts = MakeDetailList(this);
  lvwFacts->setObjectName("lvwFacts");
  lvwFacts->setSelectionMode(QAbstractItemView::NoSelection);
  const TCpmFile* cpm = Targets.Cpm(Row);
  ShowTable(lvwFacts, cpm ? CpmFacts(*cpm) : SamFacts(*Targets.Sam(Row)));
  lvwFacts->resizeColumnToContents(0);
  layout->addWidget(lvwFacts);
  // Only a live CP/M file can be edited. Otherwise spnUser stays null, and the buttons below,
  // Apply and Show all take that as the sign of a dialog that just shows facts.
  if (cpm && !Row.Deleted) {
    auto* form = new QFormLayout();
    spnUser = new QSpinBox(this);
    spnUser->setRange(0, 15);
    spnUser->setValue(cpm->User);
    form->addRow("User area", spnUser);
    chkReadOnly = new QCheckBox("Read-only", this);
    chkSystem = new QCheckBox("System (hidden from DIR)", this);
    chkArchive = new QCheckBox("Archive", this);
    chkReadOnly->setChecked(cpm->Attributes & caReadOnly);
    chkSystem->setChecked(cpm->Attributes & caSystem);
    chkArchive->setChecked(cpm->Attributes & caArchive);
    for (QCheckBox* box : {chkReadOnly, chkSystem, chkArchive}) form->addRow(QString(), box);
    layout->addLayout(form);
  }
  // Close has the reject role, so a dialog without editable fields never ends as accepted.
  auto* buttons =
      new QDialogButtonBox(spnUser ? QDialogButtonBox::Ok | QDialogButtonBox::Cancel : QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(360, 380);
}

// Returns the refusal, or an empty string both on success and when there is nothing to change;
// FApplied tells these two apart. On success the step waits in FStep for Show to keep it.
std::string TfrmFileProperties::Apply() {
  const TCpmFile* f = FTargets.Cpm(FRow);
  if (!spnUser || !f) return "";
  // Copied because the edits below can change the list that f points into.
  const TFileKey key{f->User, f->RawName};
  const uint8_t attributes =
      static_cast<uint8_t>((chkReadOnly->isChecked() ? caReadOnly : 0) | (chkSystem->isChecked() ? caSystem : 0) |
                           (chkArchive->isChecked() ? caArchive : 0));
  const auto user = static_cast<uint8_t>(spnUser->value());
  if (attributes == f->Attributes && user == f->User) return "";
  FApplied = true;
  TCpmFileSystem& fs = *FTargets.Files->Cpm;
  FStep = std::make_unique<TDiskChangeCommand>("Change file " + Latin1(CpmNameText(key.second)), *FTargets.Image);
  // A read-only file moves once it is writable; a writable one before it turns read-only.
  const bool attributesFirst = (f->Attributes & caReadOnly) != 0;
  // Where the file is now. After a move from user 0 to 3 this is 3, so setAttributes still finds
  // the file when it runs second.
  uint8_t at = key.first;
  const auto setAttributes = [&]() -> std::string {
    const TCpmFile* now = fs.Find(at, key.second);
    if (!now) return "The file is no longer in the directory.";
    return attributes != now->Attributes ? fs.SetAttributes(*now, attributes) : "";
  };
  const auto move = [&]() -> std::string {
    const TCpmFile* now = fs.Find(at, key.second);
    if (!now) return "The file is no longer in the directory.";
    if (user == at) return "";
    // The name stays the same; only the user area changes.
    std::string problem = fs.RenameFile(*now, user, key.second);
    if (problem.empty()) at = user;
    return problem;
  };
  std::string refusal;
  try {
    refusal = attributesFirst ? setAttributes() : move();
    // The second change runs only if the first went through.
    if (refusal.empty()) refusal = attributesFirst ? move() : setAttributes();
  } catch (...) {
    // The flag and the step are cleared along with the restore, so a caller that catches the
    // exception finds nothing applied or left to keep.
    FApplied = false;
    FStep->Restore();
    FStep.reset();
    fs.Reread();
    throw;
  }
  // A refusal of the second change also undoes the first, so the user area and attributes change
  // together or not at all.
  if (!refusal.empty()) {
    FApplied = false;
    FStep->Restore();
    FStep.reset();
    fs.Reread();
  }
  return refusal;
}

bool TfrmFileProperties::Show(TWorkspace& Workspace) {
  // Cancelling, or a dialog without editable fields, changes nothing and returns false.
  if (exec() != QDialog::Accepted || !spnUser) return false;
  const std::string refusal = Apply();
  if (!refusal.empty()) {
    Tell(Workspace.DialogParent(), QMessageBox::Warning, Latin1(refusal));
    return false;
  }
  // Nothing to apply leaves the image as it was.
  if (!Applied() || !FStep) return false;
  // The edits are already on the disk; this records them as an undo step and leaves FStep empty.
  KeepStep(Workspace, FTargets.Image, std::move(FStep));
  return true;
}
