#pragma once
// Shared helpers of the window tests: a fresh settings store per test, images saved to
// a temporary folder, and a window built on them.

#include <gtest/gtest.h>

#include <QSettings>
#include <QString>
#include <QTreeWidget>
#include <memory>
#include <string>

#include "DskBuilder.h"
#include "DskImage.h"
#include "Main.h"
#include "Prompts.h"

namespace guitest {

// Each test gets an empty settings store in its own folder and a scripted prompt set.
class WindowTest : public testing::Test {
 protected:
  WindowTest() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(Dir.Path().string()));
  }

  // Saves the model as a standard (or extended) DSK file in the test folder.
  std::string SaveModel(quilvane::TDSKImage& Image, const std::string& Name,
                        quilvane::TDSKImageFormat Format = quilvane::diStandardDSK) {
    const std::string Path = Dir.File(Name);
    EXPECT_TRUE(Image.SaveFile(Path, Format, true, false)) << Path;
    return Path;
  }
  std::string SaveModel(uint8_t Sides, uint8_t Tracks, uint8_t Sectors, uint16_t Size, const std::string& Name,
                        quilvane::TDSKImageFormat Format = quilvane::diStandardDSK) {
    auto Image = test::MakeImage(Sides, Tracks, Sectors, Size);
    return SaveModel(*Image, Name, Format);
  }

  std::unique_ptr<TfrmMain> Open(const QStringList& Files) { return std::make_unique<TfrmMain>(Files); }
  static QString Q(const std::string& Text) { return QString::fromStdString(Text); }

  test::TempDir Dir;
  TScriptedPrompts Script;
};

// The list's rows as text, cells joined by "|".
inline std::vector<QString> ListRows(QTreeWidget* List) {
  std::vector<QString> Rows;
  for (int I = 0; I < List->topLevelItemCount(); ++I) {
    QStringList Cells;
    for (int C = 0; C < List->columnCount(); ++C) Cells << List->topLevelItem(I)->text(C);
    Rows.push_back(Cells.join('|'));
  }
  return Rows;
}

inline QStringList Headers(QTreeWidget* List) {
  QStringList Captions;
  for (int C = 0; C < List->columnCount(); ++C) Captions << List->headerItem()->text(C);
  return Captions;
}

// Value of a key/value row, or "<none>".
inline QString ValueOf(QTreeWidget* List, const QString& Key) {
  for (int I = 0; I < List->topLevelItemCount(); ++I)
    if (List->topLevelItem(I)->text(0) == Key) return List->topLevelItem(I)->text(1);
  return "<none>";
}

// Depth-first search for a node by its path of labels, e.g. {"a.dsk", "Side 0", "Tracks", "Track 0"}.
// Track and sector nodes are made when their branch is first opened; the search makes
// them on its way, as the window does for a node it selects, and makes the found
// node's own children too.
inline QTreeWidgetItem* NodeAt(QTreeWidget* Tree, const QStringList& Path) {
  QTreeWidgetItem* Node = nullptr;
  for (int Level = 0; Level < Path.size(); ++Level) {
    FillBranch(Node);
    QTreeWidgetItem* Found = nullptr;
    const int Count = Node ? Node->childCount() : Tree->topLevelItemCount();
    for (int I = 0; I < Count && !Found; ++I) {
      QTreeWidgetItem* Child = Node ? Node->child(I) : Tree->topLevelItem(I);
      if (Child->text(0) == Path[Level]) Found = Child;
    }
    if (!Found) return nullptr;
    Node = Found;
  }
  FillBranch(Node);
  return Node;
}

inline void Select(TfrmMain& Window, const QStringList& Path) {
  QTreeWidgetItem* Node = NodeAt(Window.tvwMain, Path);
  ASSERT_NE(Node, nullptr) << Path.join(" > ").toStdString();
  Window.tvwMain->setCurrentItem(Node);
}

// The list's top-level row whose first column reads Name, or null.
inline QTreeWidgetItem* RowNamed(QTreeWidget* List, const QString& Name) {
  for (int i = 0; i < List->topLevelItemCount(); ++i)
    if (List->topLevelItem(i)->text(0) == Name) return List->topLevelItem(i);
  return nullptr;
}

// Selects exactly the rows named, as a user's clicks would; fails the test for a name
// the list does not hold.
inline void PickRows(QTreeWidget* List, const QStringList& Names) {
  List->clearSelection();
  for (const QString& name : Names) {
    QTreeWidgetItem* row = RowNamed(List, name);
    ASSERT_NE(row, nullptr) << name.toStdString();
    row->setSelected(true);
  }
}

}  // namespace guitest
