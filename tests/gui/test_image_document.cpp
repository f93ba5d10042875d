// A document's modified state is its undo stack's distance from the saved state, and
// nothing else: the image's own flag only follows it.

#include <gtest/gtest.h>

#include <QUndoCommand>
#include <QUndoStack>

#include "DskBuilder.h"
#include "ImageDocument.h"
#include "UndoCommands.h"

using namespace quilvane;

namespace {

TSectorsCommand* Fill(TDSKImage& Image, uint8_t Byte) {
  TDSKSector* sector = Image.Disk().Side[0]->Track[0]->Sector[0].get();
  return new TSectorsCommand("Fill", {sector}, [Byte](TDSKSector& S) { S.Data.Set(0, Byte); });
}

TEST(ImageDocument, ModifiedIsAwayFromTheSavedStep) {
  auto model = test::MakeImage(1, 1, 9, 512);
  model->SetIsChanged(false);
  TImageDocument document(std::move(model), TFileIdentity{1, 2, 3, 4, 5});
  TDSKImage& image = document.Image();
  int changes = 0;
  QObject::connect(&document, &TImageDocument::changed, [&changes] { ++changes; });
  EXPECT_FALSE(document.IsModified());
  ASSERT_TRUE(document.Known.has_value());

  document.Push(Fill(image, 0x11));
  EXPECT_TRUE(document.IsModified());
  EXPECT_TRUE(image.IsChanged());
  document.UndoStack().undo();
  EXPECT_FALSE(document.IsModified());
  EXPECT_FALSE(image.IsChanged());
  EXPECT_EQ(changes, 2);

  // Saved after one step: undoing it is a change, redoing it is the saved state again.
  document.UndoStack().redo();
  document.MarkSaved();
  EXPECT_FALSE(image.IsChanged());
  document.UndoStack().undo();
  EXPECT_TRUE(document.IsModified());
  document.UndoStack().redo();
  EXPECT_FALSE(document.IsModified());

  // The image's flag is no second say: set behind the document's back, the next step
  // puts it back to what the stack says.
  image.SetIsChanged(true);
  document.Push(Fill(image, 0x22));
  document.UndoStack().undo();
  EXPECT_FALSE(image.IsChanged());

  // A step that changes nothing is dropped and changes nothing.
  document.Push(Fill(image, image.Disk().Side[0]->Track[0]->Sector[0]->Data[0]));
  EXPECT_FALSE(document.IsModified());
}

TEST(ImageDocument, AChangeThatCannotBeUndoneLeavesNoWayBack) {
  TImageDocument document(test::MakeImage(1, 1, 9, 512), std::nullopt);
  document.MarkSaved();
  document.Push(Fill(document.Image(), 0x33));
  document.MarkUnrecoverable();
  EXPECT_EQ(document.UndoStack().count(), 0);
  EXPECT_TRUE(document.IsModified());
  EXPECT_TRUE(document.Image().IsChanged());
  document.Push(Fill(document.Image(), 0x44));
  document.UndoStack().undo();
  EXPECT_TRUE(document.IsModified());
}

TEST(ImageDocument, ANewImageComesInModified) {
  auto model = test::MakeImage(1, 1, 9, 512);
  model->SetIsChanged(true);
  TImageDocument document(std::move(model), std::nullopt);
  EXPECT_TRUE(document.IsModified());
  document.Push(Fill(document.Image(), 0x55));
  document.UndoStack().undo();
  EXPECT_TRUE(document.IsModified());
  document.MarkSaved();
  EXPECT_FALSE(document.IsModified());
  EXPECT_FALSE(document.Image().IsChanged());
}

}  // namespace
