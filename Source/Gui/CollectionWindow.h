#pragma once
// The collection view (File > Open folder...): every image in a folder and the folders
// inside it, archives' members included, as a sortable, filtered table that fills while
// the files are read; from the selected rows, open them in the workspace, check them,
// convert them into a folder, copy their paths or export them as CSV.

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class TCollectionModel;
class TCollectionProxy;
class TCollectionReader;
class TWorkspace;
namespace quilvane {
struct TCheckReport;
}

class TfrmCollection : public QMainWindow {
  Q_OBJECT

 public:
  // Starts reading Folder at once; Threads 0 reads on every core.
  TfrmCollection(TWorkspace& Workspace, const QString& Folder, QWidget* Parent = nullptr, int Threads = 0);
  ~TfrmCollection() override;

  const QString& Folder() const { return FFolder; }
  bool Reading() const;
  // The selected rows' indexes in the model, in the order shown.
  std::vector<int> SelectedRows() const;

  // The commands, on the selected rows.
  void OpenSelected();
  // Shows the check report of each selected image in a window of its own and returns it.
  QString CheckSelected();
  void ConvertSelected();
  void CopySelectedPaths();
  // The selected rows, or every row shown when none is selected.
  void ExportCsv();

  QLineEdit* edtFilter;
  QLabel* lblCount;
  QProgressBar* barProgress;
  QPushButton* btnCancel;
  QTableView* tblImages;
  TCollectionModel* Model;
  TCollectionProxy* Proxy;
  TCollectionReader* Reader;
  QAction* actOpen;
  QAction* actCheck;
  QAction* actConvert;
  QAction* actCopyPaths;
  QAction* actExportCsv;
  // The last check report shown.
  QPointer<QPlainTextEdit> CheckReport;

 signals:
  // The reading ended: every file read, or Cancel pressed.
  void readingFinished();

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  void UpdateCount();
  void UpdateActions();
  void ReadingDone();

  TWorkspace& FWorkspace;
  QString FFolder;
};

// The check report of one image: the structure quirks its file shows and what a copy of
// the disk must keep, as quilvane-cli check prints them.
QString CheckReportText(const QString& Name, const quilvane::TCheckReport& Report);
