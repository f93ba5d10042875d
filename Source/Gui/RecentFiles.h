#pragma once
// File > Open recent: the last ten files opened or saved under a new name, newest
// first, kept in the settings store as soon as the list changes.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <string>

namespace quilvane {
class TDSKImage;
}  // namespace quilvane

class QMenu;
class QWidget;
class TSettings;
class TWorkspace;

class TRecentFiles : public QObject {
  Q_OBJECT

 public:
  // Open is called with the file of a chosen entry.
  TRecentFiles(TSettings& Settings, std::function<void(const QString&)> Open, QWidget* Parent);

  // The "Open recent" submenu: an entry per file, then "Clear list".
  QMenu* Menu() const { return FMenu; }
  const QStringList& Files() const;
  // Puts FileName first (once, by its absolute path), keeps ten and stores the list.
  // Save false keeps the list unsaved until a later save, as while a batch of files opens.
  void Add(const QString& FileName, bool Save = true);
  void Clear();
  // Follows the workspace: images opened from files, and images saved under a new name.
  void Follow(TWorkspace& Workspace);

 private:
  void Rebuild();
  void OpenEntry(const QString& FileName);

  TSettings& FSettings;
  std::function<void(const QString&)> FOpen;
  QMenu* FMenu;
  // The name each open image had when last seen, to notice a save under a new one.
  std::map<const quilvane::TDSKImage*, std::string> FNames;
  bool FUnsaved = false;
};
