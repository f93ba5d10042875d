// The window driven the way a user drives it: mouse clicks, key presses and context
// menus sent to the real widgets, not calls into the window's slots.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <string>

#include "GuiTest.h"

namespace {

using guitest::NodeAt;

class RealInput : public guitest::WindowTest {
 protected:
  static std::string Caption(TfrmMain& Window) { return Window.pnlListLabel->Caption().toStdString(); }

  std::unique_ptr<TfrmMain> Shown(const QStringList& Files) {
    auto Window = Open(Files);
    Window->resize(900, 600);
    Window->show();
    Window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    return Window;
  }

  static void Click(QTreeWidget* Tree, QTreeWidgetItem* Item, Qt::MouseButton Button = Qt::LeftButton,
                    Qt::KeyboardModifiers Modifiers = {}) {
    Tree->scrollToItem(Item);
    QTest::mouseClick(Tree->viewport(), Button, Modifiers, Tree->visualItemRect(Item).center());
  }

  static QTreeWidgetItem* ClickNode(TfrmMain& Window, const QStringList& Path) {
    QTreeWidgetItem* Node = NodeAt(Window.tvwMain, Path);
    EXPECT_NE(Node, nullptr) << Path.join(" > ").toStdString();
    if (!Node) return nullptr;
    Window.tvwMain->expandItem(Node->parent() ? Node->parent() : Node);
    Click(Window.tvwMain, Node);
    return Node;
  }
};

// Counts the pixels of Row's cells painted in about the colour (styles shade a little).
int PixelsOf(QTreeWidget* List, QTreeWidgetItem* Row, const QColor& Colour) {
  const QImage Shot = List->viewport()->grab().toImage();
  const QRect Area = List->visualItemRect(Row) & QRect(QPoint(0, 0), Shot.size() / Shot.devicePixelRatio());
  int Count = 0;
  for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
    for (int X = Area.left(); X <= Area.right(); ++X) {
      const QColor Pixel = Shot.pixelColor(X, Y);
      if (std::abs(Pixel.red() - Colour.red()) + std::abs(Pixel.green() - Colour.green()) +
              std::abs(Pixel.blue() - Colour.blue()) <
          48)
        ++Count;
    }
  return Count;
}

TEST_F(RealInput, ClickedListRowIsShownSelected) {
  const std::string A = SaveModel(1, 3, 9, 512, "rows.dsk");
  auto Window = Shown({Q(A)});
  ClickNode(*Window, {"rows.dsk", "Side 0", "Tracks"});
  QTreeWidget* List = Window->lvwMain;
  ASSERT_EQ(List->topLevelItemCount(), 3);
  Click(List, List->topLevelItem(1));
  ASSERT_TRUE(List->topLevelItem(1)->isSelected());
  const QColor Highlight = List->palette().color(QPalette::Active, QPalette::Highlight);
  const QRect Row = List->visualItemRect(List->topLevelItem(1));
  // Most of the selected row carries the highlight, the others none of it, and the
  // selected row's text still stands out in the highlighted-text colour.
  EXPECT_GT(PixelsOf(List, List->topLevelItem(1), Highlight), Row.width() * Row.height() / 2);
  EXPECT_EQ(PixelsOf(List, List->topLevelItem(0), Highlight), 0);
  const QColor HighlightedText = List->palette().color(QPalette::Active, QPalette::HighlightedText);
  EXPECT_GT(PixelsOf(List, List->topLevelItem(1), HighlightedText), 0);
}

// The save dialogs' behaviour with a typed name, on Qt's own file dialog: a name without
// an extension takes the chosen filter's, and follows the filter the user picks.
TEST_F(RealInput, NameTypedWithoutExtensionTakesTheFiltersOne) {
  struct Case {
    QString Filter;
    QString Typed;
    int FilterDowns;  // presses of Down in the file-type list
    QString Saved;
  };
  const Case Cases[] = {
      {"Standard disk image (*.DSK *.dsk);;Extended disk image (*.DSK *.dsk)", "games", 0, "games.dsk"},
      {"Standard disk image (*.DSK *.dsk);;Extended disk image (*.DSK *.dsk)", "games", 1, "games.dsk"},
      {"Standard disk image (*.DSK *.dsk);;Extended disk image (*.DSK *.dsk)", "other.DSK", 0, "other.DSK"},
      {"Bitmap Image (*.BMP *.bmp);;PNG Image (*.PNG *.png)", "picture", 0, "picture.bmp"},
      {"Bitmap Image (*.BMP *.bmp);;PNG Image (*.PNG *.png)", "picture", 1, "picture.png"},
  };
  for (const Case& C : Cases) {
    QFileDialog Dialog(nullptr, "Save", Q(Dir.Path().string()), C.Filter);
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    Dialog.setFileMode(QFileDialog::AnyFile);
    Dialog.setOption(QFileDialog::DontUseNativeDialog);
    FollowFilterSuffix(Dialog);
    Dialog.show();
    auto* Types = Dialog.findChild<QComboBox*>("fileTypeCombo");
    auto* Edit = Dialog.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(Types, nullptr);
    ASSERT_NE(Edit, nullptr);
    for (int I = 0; I < C.FilterDowns; ++I) QTest::keyClick(Types, Qt::Key_Down);
    QTest::keyClicks(Edit, C.Typed);
    ASSERT_EQ(Dialog.selectedFiles().size(), 1);
    EXPECT_EQ(QFileInfo(Dialog.selectedFiles().first()).fileName().toStdString(), C.Saved.toStdString())
        << C.Filter.toStdString();
  }
}

TEST_F(RealInput, EnterOnAListRowOpensItLikeADoubleClick) {
  const std::string A = SaveModel(1, 3, 9, 512, "enter.dsk");
  auto Window = Shown({Q(A)});
  ClickNode(*Window, {"enter.dsk", "Side 0", "Tracks"});
  QTreeWidget* List = Window->lvwMain;
  Click(List, List->topLevelItem(0));
  QTest::keyClick(List, Qt::Key_Down);
  QTest::keyClick(List, Qt::Key_Return);
  EXPECT_EQ(Caption(*Window), "enter.dsk > Side 0 > Track 1");
  ASSERT_EQ(List->topLevelItemCount(), 9);
  // The sector list has the keyboard now; the keypad's Enter does the same.
  List->setFocus();
  // Nothing is current after a rebuild, so the first key picks the first row.
  QTest::keyClick(List, Qt::Key_Down);
  QTest::keyClick(List, Qt::Key_End);
  QTest::keyClick(List, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(Caption(*Window), "enter.dsk > Side 0 > Track 1 > Sector 8");
  EXPECT_EQ(Window->HexView->Captions(), QStringList({"Off", "Hex", "ASCII"}));
  EXPECT_FALSE(Window->HexView->isHidden());
}

TEST_F(RealInput, DoubleClickOnASectorRowShowsItsData) {
  const std::string A = SaveModel(1, 2, 9, 512, "dbl.dsk");
  auto Window = Shown({Q(A)});
  ClickNode(*Window, {"dbl.dsk", "Side 0", "Tracks", "Track 1"});
  QTreeWidget* List = Window->lvwMain;
  const QPoint At = List->visualItemRect(List->topLevelItem(4)).center();
  // A real double-click: press and release, then the second press as a double-click.
  QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, At);
  QTest::mouseDClick(List->viewport(), Qt::LeftButton, {}, At);
  EXPECT_EQ(Caption(*Window), "dbl.dsk > Side 0 > Track 1 > Sector 4");
  EXPECT_TRUE(NodeAt(Window->tvwMain, {"dbl.dsk", "Side 0", "Tracks", "Track 1", "Sector 4"})->isSelected());
}

// Clicks the item captioned Caption of the popup menu that the next right-click opens.
void ChooseFromNextPopup(const QString& Caption) {
  QTimer::singleShot(0, [Caption] {
    auto* Menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(Menu, nullptr);
    for (QAction* Action : Menu->actions())
      if (Action->text() == Caption) {
        QTest::mouseClick(Menu, Qt::LeftButton, {}, Menu->actionGeometry(Action).center());
        return;
      }
    Menu->close();
    ADD_FAILURE() << "no item " << Caption.toStdString();
  });
}

TEST_F(RealInput, RightClickOnATrackNodeActsOnThatTrack) {
  auto Image = test::MakeImage(1, 3, 9, 512);
  for (auto& Sector : Image->Disk().Side[0]->Track[2]->Sector) Sector->FDCStatus[1] = 0x20;
  const std::string A = SaveModel(*Image, "right.dsk");
  auto Window = Shown({Q(A)});
  Window->Settings().WarnSectorChange = true;
  Script.Answers.push_back(QMessageBox::Yes);
  QTreeWidgetItem* Track = NodeAt(Window->tvwMain, {"right.dsk", "Side 0", "Tracks", "Track 2"});
  Window->tvwMain->expandItem(Track->parent());
  ChooseFromNextPopup("Reset FDC flags");
  Click(Window->tvwMain, Track, Qt::RightButton);
  // The press selects the node before the menu opens on it.
  const QPoint At = Window->tvwMain->visualItemRect(Track).center();
  QContextMenuEvent Menu(QContextMenuEvent::Mouse, At, Window->tvwMain->viewport()->mapToGlobal(At));
  QApplication::sendEvent(Window->tvwMain->viewport(), &Menu);
  EXPECT_TRUE(Track->isSelected());
  ASSERT_EQ(Script.CallsOf("Question").size(), 1u);
  EXPECT_TRUE(Script.CallsOf("Question")[0].Text.contains("reset FDC flags for this track"));
  for (int I = 0; I < 9; ++I) EXPECT_EQ(Window->lvwMain->topLevelItem(I)->text(5), "0, 0") << I;
}

TEST_F(RealInput, PropertiesOfATrackOpenWindowsThatDoNotHideEachOther) {
  const std::string A = SaveModel(1, 2, 9, 512, "props.dsk");
  auto Window = Shown({Q(A)});
  QTreeWidgetItem* Track = NodeAt(Window->tvwMain, {"props.dsk", "Side 0", "Tracks", "Track 1"});
  Window->tvwMain->expandItem(Track->parent());
  Click(Window->tvwMain, Track);
  // Right-click one row of the track's sector list: Properties opens that sector only.
  QTreeWidget* List = Window->lvwMain;
  const QPoint At = List->visualItemRect(List->topLevelItem(3)).center();
  const auto RightClickRow = [&] {
    ChooseFromNextPopup("Properties");
    QTest::mouseClick(List->viewport(), Qt::RightButton, {}, At);
    QContextMenuEvent Menu(QContextMenuEvent::Mouse, At, List->viewport()->mapToGlobal(At));
    QApplication::sendEvent(List->viewport(), &Menu);
  };
  RightClickRow();
  QStringList Titles;
  for (QWidget* Top : QApplication::topLevelWidgets())
    if (Top->isVisible() && Top->inherits("TfrmSector")) {
      Titles << Top->windowTitle();
      Top->close();
    }
  EXPECT_EQ(Titles, QStringList({"Side 0 > Track 1 > Sector 3"}));
  // With every row selected, the right-click keeps the selection and opens all nine.
  QTest::keyClick(List, Qt::Key_A, Qt::ControlModifier);
  RightClickRow();
  QList<QPoint> Places;
  const QRect Area = Window->screen()->availableGeometry();
  for (QWidget* Top : QApplication::topLevelWidgets())
    if (Top->isVisible() && Top->inherits("TfrmSector")) {
      EXPECT_FALSE(Places.contains(Top->pos())) << Top->windowTitle().toStdString();
      Places << Top->pos();
      if (Top->frameGeometry().width() <= Area.width() && Top->frameGeometry().height() <= Area.height()) {
        EXPECT_TRUE(Area.contains(Top->frameGeometry())) << Top->windowTitle().toStdString();
      }
      Top->close();
    }
  EXPECT_EQ(Places.size(), 9);
}

}  // namespace
