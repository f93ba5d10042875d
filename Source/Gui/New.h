#pragma once
// The New window: pick a built-in format, adjust it, optionally ask for a
// specification block and a boot sector, and press Format to add a fresh image to the
// workspace. Modeless; stays open for the next image.

#include <QDialog>
#include <array>

#include "NewImage.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QWidget;
class TWorkspace;

class TfrmNew : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmNew(TWorkspace& Workspace);
  ~TfrmNew() override;

  // What the window holds besides its controls: the format being edited, the block
  // box, the boot binary and the machine.
  const quilvane::TNewImageSettings& State() const { return FState; }

  void SetShowAdvanced(bool Show);
  void SetCurrentFormat(int32_t Index);
  void UpdateDetails();
  void UpdateSummary();
  void UpdateFileDetails();

  QTabWidget* pagTabs;
  QWidget* tabFormat;
  QWidget* tabDetails;
  QWidget* tabDiskSpec;
  QWidget* tabBoot;

  QLabel* lblFormatDesc;
  QTreeWidget* lvwFormats;
  QCheckBox* chkAdjust;

  QComboBox* cboSides;
  QSpinBox* edtTracks;
  QSpinBox* edtSectors;
  QSpinBox* edtSecSize;
  QSpinBox* edtFirstSector;
  QSpinBox* edtInterleave;
  QSpinBox* edtResTracks;
  QSpinBox* edtSkewTrack;
  QSpinBox* edtSkewSide;
  QSpinBox* edtGapRW;
  QSpinBox* edtGapFormat;
  QSpinBox* edtDirBlocks;
  QSpinBox* edtBlockSize;
  QSpinBox* edtFiller;
  QLabel* lblFillHex;
  // The number boxes in quilvane::TNewField order.
  std::array<QSpinBox*, quilvane::NewFields.size()> FieldBoxes{};

  QLabel* lblSpecDesc;
  QCheckBox* chkWriteDiskSpec;

  QLabel* lblBootDesc;
  QLabel* lblBootBinary;
  QLabel* lblBinFile;
  QToolButton* btnBootBin;
  QToolButton* btnBootClear;
  QLabel* lblBootType;
  QComboBox* cboBootMachine;
  QLabel* lblBootDetails;
  QTreeWidget* lvwBootDetails;

  QWidget* pnlInfo;
  QLabel* pnlSummary;
  QTreeWidget* lvwSummary;
  QLabel* pnlWarnings;
  QTreeWidget* lvwWarnings;

  QPushButton* btnFormat;
  QPushButton* btnCancel;

 public slots:
  void lvwFormatsSelectItem();
  void chkAdjustClick();
  void chkWriteDiskSpecClick();
  void btnBootBinClick();
  void btnBootClearClick();
  void cboBootMachineChange(int Index);
  void btnFormatClick();
  void btnCancelClick();

 private:
  QWidget* BuildFormatTab();
  QWidget* BuildDetailsTab();
  QWidget* BuildDiskSpecTab();
  QWidget* BuildBootTab();
  QWidget* BuildInfoPanel();
  void FieldChange(quilvane::TNewField Field, int Value);

  TWorkspace& FWorkspace;
  quilvane::TNewImageSettings FState;
  bool FIsLoading = false;
};
