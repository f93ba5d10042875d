#pragma once
// What the window tells about its images beyond the tree: the title names the selected
// image and carries the unsaved marker, changed images are set in italics in the tree,
// and DSK files or folders dropped on the window open.

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace quilvane {
class TDSKImage;
}  // namespace quilvane

class QSplitter;
class QTreeWidget;
class QWidget;
class TSettings;
class TWorkspace;

// The remembered bounds and tree width when the settings ask for them, the window kept
// wholly on its screen, then the last workspace reopened.
void RestoreWindowState(QWidget* Window, QSplitter* Splitter, int TreeWidth, const TSettings& Settings,
                        TWorkspace& Workspace);

// The first start's bounds: about two thirds of the screen's free area each way, centred.
QRect FirstStartBounds(const QRect& Available);

// "name.dsk[*] — Quilvane" for an image, the program's name alone without one.
QString WindowTitleFor(const quilvane::TDSKImage* Image);
// The title of Window and its unsaved marker follow Image (the selected one, or null).
void ShowImageState(QWidget* Window, const quilvane::TDSKImage* Image);
// The root of Image's branch is in italics while the image has unsaved changes; its
// text stays the file's name.
void MarkChangedImage(QTreeWidget* Tree, const quilvane::TDSKImage* Image);
// The files a drop of Urls opens: each local file as it is, and in each local folder
// its *.dsk files (any case) by name, not looking into folders below it.
QStringList DroppedFiles(const QList<QUrl>& Urls);

// Makes Window accept drops of files and folders and hands what they name to Open.
class TFileDrop : public QObject {
  Q_OBJECT

 public:
  TFileDrop(QWidget* Window, std::function<void(const QStringList&)> Open);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  std::function<void(const QStringList&)> FOpen;
};

// Keeps the tree's marks in step with the workspace's images.
void FollowChangedImages(TWorkspace& Workspace, QTreeWidget* Tree);
