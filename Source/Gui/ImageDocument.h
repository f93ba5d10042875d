#pragma once
// One open image as a document: the image, the version of its file the window last read
// or wrote, and its undo stack. Whether the image has unsaved changes is the stack's
// answer alone: it is modified while the stack is away from its clean index.

#include <QObject>
#include <memory>
#include <optional>

#include "FileIdentity.h"

namespace quilvane {
class TDSKImage;
}  // namespace quilvane

class QUndoCommand;
class QUndoStack;

class TImageDocument : public QObject {
  Q_OBJECT

 public:
  // Identity is the file's version as it was read (nothing for a new image). An image
  // that comes in changed (a new one) has no saved state to go back to.
  TImageDocument(std::unique_ptr<quilvane::TDSKImage> Image, std::optional<quilvane::TFileIdentity> Identity,
                 QObject* Parent = nullptr);
  // The undo steps (which may hold a track's sectors) go before the image.
  ~TImageDocument() override;

  quilvane::TDSKImage& Image() const { return *FImage; }
  QUndoStack& UndoStack() const { return *FStack; }
  bool IsModified() const;

  // Runs Command and keeps it for undo; a command that changed nothing is dropped.
  void Push(QUndoCommand* Command);
  // A change that cannot be undone was made: its steps go (undoing them over the change
  // would mix old bytes into it) and the saved state is out of reach.
  void MarkUnrecoverable();
  // The image was written to its own file: this is the saved state.
  void MarkSaved();

  // The image's file as the window last read or wrote it, and the version of it already
  // asked about (while the window regained focus or at a save).
  std::optional<quilvane::TFileIdentity> Known, Asked;

 signals:
  // The image's contents or its modified state changed (a step done, undone or kept).
  void changed();

 private:
  // The core image's own changed flag follows the stack (its detail rows show it).
  void Mirror();

  std::unique_ptr<quilvane::TDSKImage> FImage;
  QUndoStack* FStack;
};
