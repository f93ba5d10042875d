// The save half of the workspace: the writers' lock on the target, the save policy's
// questions asked in turn, the writers, and what the image stands for afterwards; the
// "changed on disk" question when the window regains focus.

#include <QApplication>
#include <QFileInfo>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <system_error>

#include "ContainerFiles.h"
#include "DskImage.h"
#include "FileIdentity.h"
#include "GuiUtils.h"
#include "ImageDocument.h"
#include "ImageLock.h"
#include "Prompts.h"
#include "SavePolicy.h"
#include "Settings.h"
#include "Workspace.h"

using namespace quilvane;

// Carries a save from the user's command to the finished file. SaveImage and SaveImageAs settle
// the path, the way and the target, and RunSave does the rest: it takes the lock, fills a
// TSaveRequest, puts the questions from SaveQuestions and only then calls a writer. Plain DSK
// files go through WriteImage, container files through their own writers and then usually
// AdoptContainerFile. The document's Known and Asked tie this to CheckFilesOnDisk: Known is the
// identity of the file the window stands for, Asked the version the user was last asked about.
// WroteFile renews both after a write over the image's own file, so that a save made here does not
// look like another program's change.
bool TWorkspace::WriteImage(TDSKImage* Image, const std::string& Path, TDSKImageFormat Format, bool Copy,
                            bool Compress) {
  if (!Image->SaveFile(Path, Format, Copy, Compress)) return false;
  if (Copy) {
    // A copy leaves the image's name, container label and changed state alone; only a copy that
    // landed on the image's own file has an identity to renew.
    WroteFile(Image, Path);
    return true;
  }
  // Now a plain DSK file, whatever it was read from.
  Image->ContainerName.clear();
  SavedImage(Image, Path);
  return true;
}

// An empty result means the image has no file of its own to compare with, which the callers test
// before they use it. The path is in the local 8-bit encoding, like the other std::string paths
// here.
std::string TWorkspace::DiskPath(const TDSKImage& Image) const { return FileOnDisk(Image).toLocal8Bit().toStdString(); }

// Does nothing when Path is some other file: Known then still describes the image's own file, and
// a change made to that one by another program is still noticed.
void TWorkspace::WroteFile(const TDSKImage* Image, const std::string& Path) {
  const std::string own = DiskPath(*Image);
  if (own.empty() || !SameFile(Path, own)) return;
  // A save by rename made a new file: its identity is taken again.
  TImageDocument* document = Document(Image);
  if (!document) return;
  document->Known = FileIdentityOf(own);
  document->Asked.reset();
}

// The identity is renewed first, so whoever reacts to the saved mark or the signal already finds
// it up to date. An image without a document has no saved mark to set, so the signal is emitted
// directly.
void TWorkspace::SavedImage(TDSKImage* Image, const std::string& Path) {
  WroteFile(Image, Path);
  if (TImageDocument* document = Document(Image))
    document->MarkSaved();
  else
    emit imageChanged(Image);
}

// An image without a document has no recorded identity and counts as unchanged.
bool TWorkspace::ChangedOnDisk(const TDSKImage* Image) const {
  const TImageDocument* document = Document(Image);
  return document && FileChangedSince(DiskPath(*Image), document->Known);
}

namespace {

// These texts are the choices and also the keys by which CheckFilesOnDisk recognises the answer,
// so both have to come from here. SaveAsOther holds an ellipsis outside ASCII and goes through
// fromUtf8 wherever it is used.
const char* const ReloadLosing = "Reload it (your changes are lost)";
const char* const ReloadPlain = "Reload it";
const char* const SaveOver = "Save over it";
const char* const SaveAsOther = "Save As\u2026";
const char* const KeepCopy = "Keep the window's copy";

QString ChangedOnDiskText(const QString& File) {
  return QFileInfo(File).fileName() + " was changed on disk by another program.";
}

}  // namespace

// Asks at most once for each version of a file. With Known at version A and the file now at B, the
// question is put and Asked becomes B; later calls stay quiet while the file is still B, and a
// version C brings the question back.
void TWorkspace::CheckFilesOnDisk() {
  // The question's own box takes the focus away and gives it back.
  if (FCheckingDisk) return;
  FCheckingDisk = true;
  // The pointer is null, but a shared_ptr made with a deleter runs it all the same, so the flag
  // drops on every way out of the function, an exception included.
  const std::shared_ptr<void> done(nullptr, [this](void*) { FCheckingDisk = false; });
  for (TDSKImage* image : Images()) {
    // One closed or reloaded while another was asked about is gone.
    TImageDocument* document = Document(image);
    if (!document || !document->Known) continue;
    const std::string own = DiskPath(*image);
    const std::optional<TFileIdentity> now = FileIdentityOf(own);
    // Skipped are a file whose identity cannot be taken, one that is as recorded, and one whose
    // present version was already asked about.
    if (!now || *now == *document->Known || document->Asked == now) continue;
    // Noted before the box opens, so that keeping the window's copy also settles the matter for
    // this version.
    document->Asked = now;
    const bool changed = document->IsModified();
    // An archive's member is never written back into the archive: no Save over it.
    const bool writesOwnFile = image->FileFormat != diNotYetSaved || SaveOriginOf(*image);
    // Reload is first and Keep last in each list, while the middle varies. An unchanged image gets
    // two choices; a changed one gets Reload, Save over, Save As and Keep, or the same without
    // Save over, which moves Save As from index 2 to 1. The middle answers are therefore told
    // apart by text, not by index.
    QStringList choices{changed ? ReloadLosing : ReloadPlain};
    if (changed && writesOwnFile) choices << SaveOver;
    if (changed) choices << QString::fromUtf8(SaveAsOther);
    choices << KeepCopy;
    const int index = Prompts().Choose(
        FDialogParent, QMessageBox::Warning, QApplication::applicationName(),
        ChangedOnDiskText(PathText(own)) +
            (changed ? "\n\nThe window has changes to it that are not saved." : "\n\nThe window has no changes to it."),
        choices, static_cast<int>(choices.size()) - 1);
    // An index outside the list counts as Keep, which matches no branch below and leaves image and
    // file alone.
    const QString answer = index >= 0 && index < choices.size() ? choices[index] : QString(KeepCopy);
    if (index == 0) {
      ReloadImage(image);
    } else if (answer == SaveOver) {
      // The answer was given for this version of the file: the save goes over it.
      const std::optional<TFileIdentity> known = document->Known;
      // RunSave hands Known and the file's present identity to SaveQuestions; with the two equal,
      // the question just answered has no ground to come up again. A still newer version on disk
      // would differ and can be asked about.
      document->Known = now;
      if (!SaveImage(image)) {
        // After a failed save the old identity comes back, so the file counts as changed again.
        // The document is looked up anew because the save may have closed or reloaded the image,
        // and a Known that has moved on in the meantime is left as it is.
        if (TImageDocument* after = Document(image); after && after->Known == now) after->Known = known;
      }
    } else if (answer == QString::fromUtf8(SaveAsOther)) {
      SaveImageAs(image, false);
    }
  }
}

// Makes the image stand for a container file that has just been written. SavedImage comes last,
// since WroteFile works out the image's own path from the image, which must describe the new file
// by then.
void TWorkspace::AdoptContainerFile(TDSKImage* Image, const std::string& Path, const TSaveOrigin& Origin) {
  Image->SetFileName(Path);
  // The value stays "not yet saved" although the file exists: SaveImage takes it to mean that this
  // is no plain DSK file, and asks SaveOriginOf for the way back into the container.
  Image->FileFormat = diNotYetSaved;
  Image->ContainerName = ContainerLabelFor(*Image, Origin);
  // The comment stays with the image only when the target is IMD.
  if (Origin.Target != ctIMD) Image->ContainerComment.clear();
  // Read from the disk, so the file has to be completely written before this call.
  Image->SetFileSize(QFileInfo(PathText(Path)).size());
  SavedImage(Image, Path);
}

// The problem text may already end with the advice that the question gives in its own words. That
// ending is cut off, so the box does not say it twice; a text without it is shown whole.
bool TWorkspace::AskSaveExtended(const QString& Target, const std::string& Problem) {
  QString reason = Latin1(Problem);
  const QString advice = " Save it as an extended DSK file instead.";
  if (reason.endsWith(advice)) reason.chop(advice.size());
  return Prompts().Question(FDialogParent, QMessageBox::Warning, QApplication::applicationName(),
                            reason + "\n\nSave \"" + Target + "\" as an extended DSK file instead?",
                            QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

namespace {

// Both HFE targets share one kind. Every target without a case, ctInvalid among them, becomes
// skArchive.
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
    case ctHFE:
    case ctHFE3:
      return skHFE;
    default:
      return skArchive;
  }
}

QString LossLines(const std::vector<std::string>& Lines) {
  QStringList lines;
  for (const std::string& line : Lines) lines << "- " + PathText(line);
  return lines.join('\n');
}

// Used in the losses question for saves in place. The default speaks of IMD, so a new container
// target needs a case of its own here to be named rightly.
QString ContainerKindText(TContainerTarget Target) {
  switch (Target) {
    case ctRaw:
      return "a raw image";
    case ctSAD:
      return "a SAD file";
    case ctHFE:
    case ctHFE3:
      return "an HFE file";
    default:
      return "an IMD file";
  }
}

}  // namespace

// Origin is dereferenced without a test for swSaveBack, so that way has to bring one; the other
// ways may pass null. Path is what the lock and the comparisons use, shown is the same path for
// the boxes and the container writers.
bool TWorkspace::RunSave(TDSKImage* Image, const std::string& Path, TSaveWay Way, TContainerTarget Target, bool Copy,
                         const TSaveOrigin* Origin) {
  TImageDocument* document = Document(Image);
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
  request.Way = Way;
  request.Target = SaveKindOf(Target);
  // The two tests can differ: the name of an archive's member runs on past the archive's own path,
  // while DiskPath gives the file that is on the disk.
  request.OverSource = SameFile(Path, Image->FileName());
  const std::string own = DiskPath(*Image);
  request.OverOwnFile = !own.empty() && SameFile(Path, own);
  // Known and OnDisk are filled only for a save over the image's own file. A save elsewhere leaves
  // both unset, as there is no earlier version to compare with.
  if (document && request.OverOwnFile) {
    request.Known = document->Known;
    request.OnDisk = FileIdentityOf(own);
  }
  const bool container = Target != ctStandardDSK && Target != ctExtendedDSK && Target != ctInvalid;
  // Save As collects losses for plain DSK targets too; the other ways do so only for a container.
  // An image that goes back as a standard DSK thus gets no list of losses, while Save As to the
  // same format does.
  if (Target != ctInvalid && (Way == swSaveAs || container)) request.Losses = ContainerLosses(*Image, Target);
  if (Way == swSaveAs && Target != ctInvalid) {
    // Notes are shown only inside the losses box, so without losses they are not collected.
    if (!request.Losses.empty()) request.Notes = ContainerNotes(*Image, Target);
    if (container) request.Refusal = ContainerRefusal(*Image, Target);
  }
  request.SideBySide = Origin && Origin->SideBySide;
  request.WarnConversion = FSettings.WarnConversionProblems;

  bool asCopy = Copy;
  bool extended = false;
  // A break leaves only the switch and goes on to the next question, while each refusal returns.
  // Nothing is written before the last question is answered.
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
        // The lock is given up before the other routes start: Save As runs RunSave again, possibly
        // for the same path, and would otherwise wait for the lock held here. A reload counts as
        // not saved, and Image is not touched after it.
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
        if (Way == swSaveAs) {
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
                             QFileInfo(shown).fileName() + " is " + ContainerKindText(Target) +
                                 ", which cannot hold:\n" + LossLines(question.Lines) +
                                 "\n\nSave it there anyway, losing these, or save the image under another name?",
                             {"Save anyway", QString::fromUtf8(SaveAsOther), "Cancel"}, 2);
        if (answer == 0) break;
        lock.Release();
        // Cancel gives false without opening the dialog. The copy flag is false because the saves
        // that reach this box replace the image's file.
        return answer == 1 && SaveImageAs(Image, false);
      }
      case sqStandardCannotHold:
        if (!AskSaveExtended(shown, question.Text)) return false;
        // Read by all three ways below, where it turns the format written into extended DSK.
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

  // The setting reaches extended DSK writes and WriteContainerFile. Standard DSK writes get false,
  // and so does a write over the file a damaged image came from.
  const bool compress = FSettings.RemoveEmptyTracks;
  if (Way == swSave) {
    if (extended) return WriteImage(Image, Path, diExtendedDSK, false, compress);
    return WriteImage(Image, Path, Image->FileFormat, false, compress && Image->FileFormat == diExtendedDSK);
  }
  if (Way == swSaveBack) {
    // A copy, because the target may change: the writer and AdoptContainerFile have to get the
    // same one, or the image's label would not match what was written.
    TSaveOrigin origin = *Origin;
    if (extended) origin.Target = ctExtendedDSK;
    if (!WriteContainerFile(FDialogParent, *Image, shown, origin, compress)) return false;
    AdoptContainerFile(Image, Path, origin);
    return true;
  }
  // Save As. Over the file a damaged image came from, the writers refuse and say so.
  if (container) {
    if (!SaveContainerCopy(FDialogParent, *Image, shown, Target)) return false;
    if (Image->Corrupt() && request.OverSource) return true;
    // Saved, not copied: the image stands for that file from now on, and Save writes it.
    if (Copy)
      WroteFile(Image, Path);
    else
      AdoptContainerFile(Image, Path, {Target, false, false});
    return true;
  }
  if (Image->Corrupt() && request.OverSource)
    return WriteImage(Image, Path, Target == ctExtendedDSK ? diExtendedDSK : diStandardDSK, Copy, false);
  if (Target == ctExtendedDSK || extended) return WriteImage(Image, Path, diExtendedDSK, asCopy, compress);
  return WriteImage(Image, Path, diStandardDSK, asCopy, false);
}

// A null image gives false, as does a question answered with Cancel.
bool TWorkspace::SaveImage(TDSKImage* Image) {
  if (!Image) return false;
  // Read from a raw, SAD, IMD or gzip file: back into it; new or from an archive: a name.
  if (Image->FileFormat == diNotYetSaved) {
    const std::optional<TSaveOrigin> origin = SaveOriginOf(*Image);
    if (!origin) return SaveImageAs(Image, false);
    return RunSave(Image, Image->FileName(), swSaveBack, origin->Target, false, &*origin);
  }
  // With the unsaved case dealt with above, each format other than standard counts as extended.
  const TContainerTarget target = Image->FileFormat == diStandardDSK ? ctStandardDSK : ctExtendedDSK;
  return RunSave(Image, Image->FileName(), swSave, target, false, nullptr);
}

bool TWorkspace::SaveImageAs(TDSKImage* Image, bool Copy) {
  if (!Image) return false;
  // Filter 1 is standard DSK and 2 extended. For an image that is neither, the filter of the last
  // Save As stays selected.
  if (Image->FileFormat == diStandardDSK) SaveFilterIndex = 1;
  if (Image->FileFormat == diExtendedDSK) SaveFilterIndex = 2;
  // The dialog gets a local copy, so a filter switched before Cancel is not remembered.
  int filterIndex = SaveFilterIndex;
  const QString fileName = Prompts().SaveFile(FDialogParent, Copy ? "Save copy as" : "Save as",
                                              ProposedSaveName(*Image), SaveImageFilter(), filterIndex);
  if (fileName.isEmpty()) return false;
  SaveFilterIndex = filterIndex;
  return RunSave(Image, fileName.toLocal8Bit().toStdString(), swSaveAs, SaveTargetOf(fileName, filterIndex), Copy,
                 nullptr);
}
