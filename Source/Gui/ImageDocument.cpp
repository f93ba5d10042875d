/*
 * Keeps the image's changed flag in step with its undo stack: the stack's signals lead to Mirror,
 * and the two Mark methods move the clean index before mirroring and announcing it.
 */
#include "ImageDocument.h"

#include <QUndoStack>

#include "DskImage.h"

using namespace quilvane;

TImageDocument::TImageDocument(std::unique_ptr<TDSKImage> Image, std::optional<TFileIdentity> Identity, QObject* Parent)
    : QObject(Parent), Known(std::move(Identity)), FImage(std::move(Image)), FStack(new QUndoStack(this)) {
  // An empty stack counts as clean, so without this Mirror below would clear a new image's changed
  // flag.
  if (FImage->IsChanged()) FStack->resetClean();
  connect(FStack, &QUndoStack::indexChanged, this, [this] {
    Mirror();
    emit changed();
  });
  connect(FStack, &QUndoStack::cleanChanged, this, [this] { Mirror(); });
  Mirror();
}

TImageDocument::~TImageDocument() {
  // Destroying the stack clears it, which can emit indexChanged; the lambdas must not run on a
  // document being torn down.
  FStack->disconnect(this);
  delete FStack;
  FStack = nullptr;
}

bool TImageDocument::IsModified() const { return !FStack->isClean(); }

void TImageDocument::Mirror() { FImage->SetIsChanged(IsModified()); }

void TImageDocument::Push(QUndoCommand* Command) { FStack->push(Command); }

void TImageDocument::MarkUnrecoverable() {
  // clear() alone would make the stack clean again.
  FStack->clear();
  FStack->resetClean();
  Mirror();
  emit changed();
}

void TImageDocument::MarkSaved() {
  FStack->setClean();
  Mirror();
  emit changed();
}
