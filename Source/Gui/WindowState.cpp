#include "WindowState.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QScreen>
#include <QSplitter>
#include <QTreeWidget>
#include <algorithm>

#include "DskImage.h"
#include "GuiUtils.h"
#include "ImageBatch.h"
#include "Settings.h"
#include "Workspace.h"
#include "WorkspaceTree.h"

using namespace quilvane;

void RestoreWindowState(QWidget* Window, QSplitter* Splitter, int TreeWidth, const TSettings& Settings,
                        TWorkspace& Workspace) {
  if (Settings.RestoreWindow) {
    const QRect bounds = Settings.RestoredBounds(QRect(Window->pos(), Window->size()));
    Window->move(bounds.topLeft());
    Window->resize(bounds.size());
    // Without a remembered width the window's own (fitted to the names) stands.
    if (Settings.HasTreeWidth()) {
      const int treeWidth = Settings.RestoredTreeWidth(TreeWidth);
      // The splitter may not be laid out yet; the right pane takes what is left.
      Splitter->setSizes({treeWidth, std::max(1, bounds.width() - treeWidth)});
    }
  }
  // The design position, or one remembered from a larger screen, may lie partly off this
  // screen; move the window (and shrink it only if it cannot fit) so all of it is visible.
  const QScreen* display = QGuiApplication::screenAt(Window->geometry().center());
  if (!display) display = QGuiApplication::primaryScreen();
  if (display && !display->availableGeometry().contains(Window->geometry()))
    Window->setGeometry(FitInto(Window->geometry(), display->availableGeometry()));
  // A file gone since then is skipped; one that cannot be read is reported.
  QStringList files;
  for (const QString& file : Settings.WorkspaceFiles)
    if (QFileInfo::exists(file)) files << file;
  OpenImageFiles(Workspace, files);
}

QRect FirstStartBounds(const QRect& Available) {
  const QSize size(Available.width() * 2 / 3, Available.height() * 2 / 3);
  return QRect(
      Available.topLeft() + QPoint((Available.width() - size.width()) / 2, (Available.height() - size.height()) / 2),
      size);
}

QString WindowTitleFor(const TDSKImage* Image) {
  const QString program = QApplication::applicationName();
  if (!Image) return program;
  const std::string& path = Image->FileName();
  const QString name = QFileInfo(PathText(path)).fileName();
  return name + QStringLiteral("[*] \u2014 ") + program;
}

void ShowImageState(QWidget* Window, const TDSKImage* Image) {
  Window->setWindowTitle(WindowTitleFor(Image));
  Window->setWindowModified(Image && Image->IsChanged());
}

void MarkChangedImage(QTreeWidget* Tree, const TDSKImage* Image) {
  QTreeWidgetItem* root = FindImageNode(Tree, Image);
  if (!root) return;
  QFont font = root->font(0);
  font.setItalic(Image->IsChanged());
  root->setFont(0, font);
}

QStringList DroppedFiles(const QList<QUrl>& Urls) {
  QStringList files;
  for (const QUrl& url : Urls) {
    if (!url.isLocalFile()) continue;
    const QFileInfo info(url.toLocalFile());
    if (info.isDir()) {
      // Only this folder: a drop of a collection's root should not open every disk below it.
      const QDir folder(info.absoluteFilePath());
      for (const QFileInfo& file : folder.entryInfoList(QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase))
        if (IsDskFileName(file.fileName())) files << file.absoluteFilePath();
    } else if (info.exists()) {
      files << info.absoluteFilePath();
    }
  }
  return files;
}

TFileDrop::TFileDrop(QWidget* Window, std::function<void(const QStringList&)> Open)
    : QObject(Window), FOpen(std::move(Open)) {
  Window->setAcceptDrops(true);
  Window->installEventFilter(this);
}

bool TFileDrop::eventFilter(QObject* Watched, QEvent* Event) {
  const QEvent::Type type = Event->type();
  if (type == QEvent::DragEnter || type == QEvent::DragMove) {
    auto* drag = static_cast<QDragMoveEvent*>(Event);
    if (drag->mimeData()->hasUrls() && !DroppedFiles(drag->mimeData()->urls()).isEmpty())
      drag->acceptProposedAction();
    else
      drag->ignore();
    return true;
  }
  if (type == QEvent::Drop) {
    auto* drop = static_cast<QDropEvent*>(Event);
    const QStringList files = drop->mimeData()->hasUrls() ? DroppedFiles(drop->mimeData()->urls()) : QStringList();
    if (files.isEmpty()) return true;
    drop->acceptProposedAction();
    FOpen(files);
    return true;
  }
  return QObject::eventFilter(Watched, Event);
}

void FollowChangedImages(TWorkspace& Workspace, QTreeWidget* Tree) {
  const auto mark = [Tree](TDSKImage* Image) { MarkChangedImage(Tree, Image); };
  QObject::connect(&Workspace, &TWorkspace::imageAdded, Tree, mark);
  QObject::connect(&Workspace, &TWorkspace::imageChanged, Tree, mark);
}
