#pragma once
// The main window: the workspace tree of open images on the left, the detail list or
// the disk map of the selected node on the right, and the commands that act on them.

#include <QDialog>
#include <QFrame>
#include <QIcon>
#include <QMainWindow>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DiskMap.h"
#include "Settings.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;

class TDSKImage;
class TDSKSide;
class TDSKTrack;
class TDSKSector;
class TDSKSpecification;
enum TDSKImageFormat : uint8_t;

// The kind of a workspace tree node; it also picks the node's icon.
enum ItemType : uint8_t {
  itDisk,
  itSpecification,
  itTracksAll,
  itTrack,
  itFiles,
  itSector,
  itAnalyse,
  itSides,
  itSide0,
  itSide1,
  itDiskCorrupt,
  itMessages
};
inline constexpr int ItemTypeCount = 12;

// Item data roles of the tree and the list: the kind (tree) and the model object.
inline constexpr int KindRole = Qt::UserRole;
inline constexpr int ObjectRole = Qt::UserRole + 1;

// The twelve 16x16 node icons, drawn in code, in ItemType order.
std::array<QIcon, ItemTypeCount> MakeNodeIcons();

// A caption bar: a lowered panel whose caption, like a menu caption, shows "&&" as "&".
class TPanel : public QFrame {
  Q_OBJECT
 public:
  explicit TPanel(const QString& Caption, QWidget* Parent);
  QString Caption() const { return FCaption; }
  void SetCaption(const QString& NewCaption);
  // The caption as the user sees it.
  QString DisplayedText() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  QString FCaption;
};

// The modeless find dialog: search text, match case, and a Find button.
class TFindDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TFindDialog(QWidget* Parent);
  QString FindText() const;
  bool MatchCase() const;

  QLineEdit* edtFind;
  QCheckBox* chkMatchCase;
  QPushButton* btnFind;

 signals:
  void find();
};

class TfrmMain : public QMainWindow {
  Q_OBJECT

 public:
  // Loads the settings (which may reopen the last workspace), then opens each of
  // Arguments (the command line without the program name) that is a .dsk file.
  explicit TfrmMain(const QStringList& Arguments = {}, QWidget* Parent = nullptr);
  ~TfrmMain() override;

  // --- used by the dialogs -----------------------------------------------------------
  // The next "Untitled %d.dsk" number: 1, 2, 3, ... never reused while running.
  int32_t GetNextNewFile();
  // The workspace takes the image, builds its branch and selects it.
  void AddWorkspaceImage(std::unique_ptr<TDSKImage> Image);
  // Asks "You are about to <Action> this <Upon> ..." unless the warning is off.
  bool ConfirmChange(const QString& Action, const QString& Upon);
  // Marks the image owning Sector as changed and refreshes the detail area; call it
  // after changing a sector (the sector dialog's Apply/OK).
  void SectorChanged(TDSKSector* Sector);
  // Rebuilds the detail area for the selected node.
  void RefreshList();
  TSettings& Settings() { return *FSettings; }
  // Opens a DSK file into the workspace; false when not. Only regular files are read,
  // and every problem is reported in a box naming the file (while the window is being
  // built, in one box once it is shown) instead of being thrown.
  bool LoadImage(const QString& FileName);

  // --- workspace --------------------------------------------------------------------
  QTreeWidgetItem* AddTree(QTreeWidgetItem* Parent, const QString& Text, int32_t ImageIdx, void* NodeObject);
  void UpdateMenus();
  QString GetTitle(QTreeWidgetItem* Data) const;
  TDSKImage* GetCurrentImage() const;
  static bool IsDiskNode(const QTreeWidgetItem* Node);
  // Closes Image, asking to save it first when changed; false when the user cancelled
  // or the save did not happen.
  bool CloseImage(TDSKImage* Image);
  bool CloseAll(bool AllowCancel);
  // Both return true when the image's bytes were written to a file, false when the
  // dialog was cancelled, the conversion warning declined or the save failed.
  bool SaveImage(TDSKImage* Image);
  bool SaveImageAs(TDSKImage* Image, bool Copy);
  int ImageCount() const { return static_cast<int>(FImages.size()); }

  // Node kind and object of a tree item (or list row, for the object).
  static ItemType NodeKind(const QTreeWidgetItem* Node);
  static void* NodeObject(const QTreeWidgetItem* Node);
  // The model object of a node when it is of that class, else null.
  static TDSKImage* NodeImage(const QTreeWidgetItem* Node);
  static TDSKSide* NodeSide(const QTreeWidgetItem* Node);
  static TDSKTrack* NodeTrack(const QTreeWidgetItem* Node);
  static TDSKSector* NodeSector(const QTreeWidgetItem* Node);
  QTreeWidgetItem* SelectedNode() const;

  // --- detail views -----------------------------------------------------------------
  void SetListSimple();
  QTreeWidgetItem* AddListInfo(const QString& Key, const QString& Value);
  void RefreshListImage(TDSKImage& Image);
  void RefreshListSpecification(TDSKSpecification& Specification);
  void RefreshListMessages(const std::vector<std::string>& Messages);
  void RefreshListTrack(TDSKSide& Side);
  void RefreshListSector(TDSKTrack& Track);
  void RefreshListSectorData(TDSKSector& Sector);
  void AnalyseMap(TDSKSide* Side);
  void SelectTree(void* Item);

  // --- sector commands --------------------------------------------------------------
  // The sector of the list's first selected row when the popup was opened on the list.
  TDSKSector* GetSelectedSector(QWidget* Sender) const;
  // The sectors of the list's selected rows, in list order, when Sender is the list
  // showing a track's sectors; otherwise none.
  std::vector<TDSKSector*> GetSelectedSectors(QWidget* Sender) const;
  // What the sector commands work on: the selected sector rows when the popup was opened
  // on the list, otherwise the selected tree node's sectors. Returns the track when that
  // node is a track (all of it), else null.
  TDSKTrack* GetPopupTarget(std::vector<TDSKSector*>& Sectors) const;

  // The control the sector popup was last opened on (tree or list); tests set it.
  QWidget* PopupComponent = nullptr;

  // --- controls ---------------------------------------------------------------------
  QWidget* pnlLeft;
  TPanel* pnlTreeLabel;
  QTreeWidget* tvwMain;
  QSplitter* splVertical;
  QWidget* pnlRight;
  TPanel* pnlListLabel;
  QTreeWidget* lvwMain;
  TQornDiskMap* DiskMap;
  QStatusBar* staBar;
  TFindDialog* dlgFind;
  std::array<QIcon, ItemTypeCount> imlSmall;

  QMenu* mnuFile;
  QMenu* mnuEdit;
  QMenu* mnuView;
  QMenu* mnuHelp;
  QAction* itmNew;
  QAction* itmOpen;
  QAction* itmRead;
  QAction* itmSave;
  QAction* itmSaveCopyAs;
  QAction* itmWrite;
  QAction* itmClose;
  QAction* itmCloseAll;
  QAction* itmExit;
  QAction* itmEditCopy;
  QAction* itmEditSelectAll;
  QAction* itmFind;
  QAction* itmFindNext;
  QAction* itmStatusBar;
  QAction* itmDarkUnusedSectors;
  QAction* itmOptions;
  QAction* itmAbout;

  QMenu* popSector;
  QAction* itmSectorProperties;
  QAction* itmSectorResetFDC;
  QAction* itmSectorBlankData;
  QAction* itmSectorUnformat;

  QMenu* popDiskMap;
  QAction* itmSaveMapAs;
  QAction* itmDarkBlankSectorsPop;

  // Filter index of the save dialog, kept between saves (1 standard, 2 extended).
  int dlgSaveFilterIndex = 1;
  bool SamDiskEnabled() const { return FSamDiskEnabled; }

 signals:
  // Emitted just before an image (and every model object under it) is destroyed; a
  // window showing one of its sectors closes itself.
  void imageClosing(TDSKImage* Image);
  // Emitted just before a track loses its sectors (Unformat of a track).
  void trackUnformatting(TDSKTrack* Track);

 public slots:
  void itmNewClick();
  void itmOpenClick();
  void itmSaveClick();
  void itmSaveCopyAsClick();
  void itmCloseClick();
  void itmCloseAllClick();
  void itmExitClick();
  void itmOptionsClick();
  void itmAboutClick();
  void tvwMainChange();
  void lvwMainDblClick();
  void itmSectorPropertiesClick();
  void itmSectorResetFDCClick();
  void itmSectorBlankDataClick();
  void itmSectorUnformatClick();
  void itmEditCopyClick();
  void itmEditSelectAllClick();
  void itmFindClick();
  void itmFindNextClick();
  void dlgFindFind();
  void itmStatusBarClick();
  void itmDarkUnusedSectorsClick();
  void itmSaveMapAsClick();
  void itmDarkBlankSectorsPopClick();
  void popDiskMapPopup();
  // The sector popup opens: its commands are enabled when they have something to act on.
  void popSectorPopup();

 protected:
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void CreateControls();
  void CreateMenus();
  void OpenCommandLine(const QStringList& Arguments);
  void KeepOnScreen();
  void showEvent(QShowEvent* Event) override;
  // Shows the problems of the files opened while the window was being built.
  void ShowStartupReports();
  // Writes Image through the core; after a save that is not a copy the workspace shows
  // the image as written (name, tooltip, breadcrumb, creator, format).
  bool WriteImage(TDSKImage* Image, const std::string& Path, TDSKImageFormat Format, bool Copy, bool Compress);
  void ShowSavedImage(TDSKImage* Image);
  // For a standard save that would not read back as it is: asks to save it as an
  // extended file instead. Yes gives true.
  bool AskSaveExtended(const QString& Target, const std::string& Problem);
  // The save behind Yes to "Save unsaved image": a damaged image is never written over
  // the file it came from, so it asks for another name.
  bool SaveBeforeClose(TDSKImage* Image);
  void AddListTrack(TDSKTrack& Track);
  void AddListSector(TDSKSector& Sector);
  // Destroys the image with its branch; no questions.
  void DestroyImage(TDSKImage* Image);
  QTreeWidgetItem* FindNode(void* Object) const;
  // The question for a changed image; NoButton when none is needed.
  QMessageBox::StandardButton AskSave(TDSKImage* Image, bool AllowCancel);
  // The warning for a change to Target ("this sector", "these 3 sectors").
  bool ConfirmChangeOf(const QString& Action, const QString& Target);
  // The warning for a command on Count sectors, or on the whole of Track when given.
  bool ConfirmSectors(const QString& Action, const TDSKTrack* Track, size_t Count);
  // Selects the rows of the sector view that hold Length bytes from Offset.
  void SelectMatch(int32_t Offset, size_t Length);

  std::unique_ptr<TSettings> FSettings;
  std::vector<std::unique_ptr<TDSKImage>> FImages;
  // Set once the constructor has opened its files; until then load problems wait.
  bool FBuilt = false;
  bool FShownOnce = false;
  std::vector<std::pair<QMessageBox::Icon, QString>> FStartupReports;
  int32_t NextNewFile = 0;
  bool FSamDiskEnabled = false;
};

// The window the dialogs call back into.
extern TfrmMain* frmMain;

// The clipboard text of a list: a header line of captions, then the selected rows,
// each field followed by a tab and each line by CR LF.
QString GetListViewAsText(QTreeWidget* ForListView);
