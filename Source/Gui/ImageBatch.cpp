#include "ImageBatch.h"

#include <QTreeWidget>
#include <memory>

#include "Application.h"
#include "Prompts.h"
#include "Workspace.h"
#include "WorkspaceTree.h"

using namespace quilvane;

int OpenImageFiles(TWorkspace& Workspace, const QStringList& Files) {
  const int total = static_cast<int>(Files.size());
  if (total == 0) return 0;
  const TWorkspaceBatch batch(Workspace);
  int tried = 0;
  for (const QString& file : Files) {
    if (total > 1 && !Prompts().Progress(Workspace.DialogParent(),
                                         QString("Opening %1 of %2 images…").arg(tried + 1).arg(total), tried, total))
      break;
    TQuilvaneApplication::RunGuarded([&] { Workspace.LoadImage(file); });
    ++tried;
  }
  if (total > 1) Prompts().Progress(Workspace.DialogParent(), QString(), total, total);
  return tried;
}

QStringList ImageFiles(const QStringList& Arguments) {
  QStringList files;
  for (const QString& argument : Arguments)
    if (IsImageFileName(argument)) files << argument;
  return files;
}

void FollowBatches(TWorkspace& Workspace, QTreeWidget* Tree, std::function<void()> Update) {
  auto newest = std::make_shared<TDSKImage*>(nullptr);
  QObject::connect(&Workspace, &TWorkspace::imageAdded, Tree, [&Workspace, newest](TDSKImage* Image) {
    if (Workspace.InBatch()) *newest = Image;
  });
  QObject::connect(&Workspace, &TWorkspace::imageClosing, Tree, [newest](TDSKImage* Image) {
    if (*newest == Image) *newest = nullptr;
  });
  QObject::connect(&Workspace, &TWorkspace::batchFinished, Tree, [Tree, newest, Update = std::move(Update)] {
    QTreeWidgetItem* root = *newest ? FindImageNode(Tree, *newest) : nullptr;
    *newest = nullptr;
    root ? Tree->setCurrentItem(root) : Update();
  });
}
