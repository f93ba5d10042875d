#include "RecentFiles.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

#include "ContainerFiles.h"
#include "DskImage.h"
#include "Settings.h"
#include "Workspace.h"

using namespace quilvane;

TRecentFiles::TRecentFiles(TSettings& Settings, std::function<void(const QString&)> Open, QWidget* Parent)
    : QObject(Parent),
      FSettings(Settings),
      FOpen(std::move(Open)),
      FMenu(new QMenu(QStringLiteral("Open &recent"), Parent)) {
  FMenu->menuAction()->setStatusTip(QStringLiteral("Open a disk image opened before"));
  Rebuild();
}

const QStringList& TRecentFiles::Files() const { return FSettings.RecentFiles; }

void TRecentFiles::Add(const QString& FileName, bool Save) {
  if (FileName.isEmpty()) return;
  const QString path = QFileInfo(FileName).absoluteFilePath();
  QStringList& files = FSettings.RecentFiles;
  files.removeAll(path);
  files.prepend(path);
  while (files.size() > TSettings::MaxRecentFiles) files.removeLast();
  FUnsaved = !Save;
  if (!Save) return;
  FSettings.SaveRecentFiles();
  Rebuild();
}

void TRecentFiles::Clear() {
  FSettings.RecentFiles.clear();
  FSettings.SaveRecentFiles();
  Rebuild();
}

void TRecentFiles::Follow(TWorkspace& Workspace) {
  connect(&Workspace, &TWorkspace::imageAdded, this, [this, &Workspace](TDSKImage* Image) {
    FNames[Image] = Image->FileName();
    // A new image has only its proposed name until it is saved; an archive's member
    // stands for the archive.
    if (const QString file = FileOnDisk(*Image); !file.isEmpty()) Add(file, !Workspace.InBatch());
  });
  // A batch of files is written to the settings once, at its end.
  connect(&Workspace, &TWorkspace::batchFinished, this, [this] {
    if (!FUnsaved) return;
    FUnsaved = false;
    FSettings.SaveRecentFiles();
    Rebuild();
  });
  connect(&Workspace, &TWorkspace::imageChanged, this, [this](TDSKImage* Image) {
    std::string& known = FNames[Image];
    if (known == Image->FileName()) return;
    known = Image->FileName();
    if (const QString file = FileOnDisk(*Image); !file.isEmpty()) Add(file);
  });
  connect(&Workspace, &TWorkspace::imageClosing, this, [this](TDSKImage* Image) { FNames.erase(Image); });
}

void TRecentFiles::OpenEntry(const QString& FileName) {
  FOpen(FileName);
  // An entry whose file has gone is dropped once the load has said so.
  if (!QFileInfo::exists(FileName)) {
    FSettings.RecentFiles.removeAll(FileName);
    FSettings.SaveRecentFiles();
    Rebuild();
  }
}

void TRecentFiles::Rebuild() {
  // The entries are made once and only relabelled: an entry may be the one whose
  // trigger is running (opening a file adds it to the list).
  if (FMenu->isEmpty()) {
    for (int i = 0; i < TSettings::MaxRecentFiles; ++i) {
      QAction* action = FMenu->addAction(QString());
      connect(action, &QAction::triggered, this, [this, action] { OpenEntry(action->data().toString()); });
    }
    FMenu->addSeparator();
    QAction* clear = FMenu->addAction(QStringLiteral("&Clear list"));
    clear->setStatusTip(QStringLiteral("Forget the recently opened files"));
    connect(clear, &QAction::triggered, this, &TRecentFiles::Clear);
  }
  const QStringList& files = Files();
  const QList<QAction*> actions = FMenu->actions();
  for (int i = 0; i < TSettings::MaxRecentFiles; ++i) {
    QAction* action = actions[i];
    const bool used = i < files.size();
    action->setVisible(used);
    if (!used) continue;
    QString caption = files[i];
    caption.replace('&', "&&");
    // The first nine get a number key, as desktop editors give them.
    action->setText(i < 9 ? QString("&%1 %2").arg(i + 1).arg(caption) : caption);
    action->setStatusTip(files[i]);
    action->setData(files[i]);
  }
  actions[TSettings::MaxRecentFiles]->setVisible(!files.isEmpty());
  actions.last()->setEnabled(!files.isEmpty());
  FMenu->menuAction()->setEnabled(!files.isEmpty());
}
