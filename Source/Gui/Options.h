#pragma once
// The Options window: fonts, sector view, disk map, saving and SamDisk settings,
// edited on the main window's settings object. Modal.

#include <QColor>
#include <QDialog>
#include <QPushButton>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class QWidget;
class TQornDiskMap;
class TSettings;

// A button showing a colour swatch; clicking it offers the colour dialog.
class TColorButton : public QPushButton {
  Q_OBJECT

 public:
  TColorButton(const QString& Caption, QWidget* Parent);
  QColor Color() const { return FColor; }
  // Emits colorChanged only when the colour really changes.
  void SetColor(const QColor& NewColor);

 signals:
  void colorChanged(const QColor& NewColor);

 private:
  void Choose();
  void ShowSwatch();

  QColor FColor = Qt::black;
};

class TfrmOptions : public QDialog {
  Q_OBJECT

 public:
  TfrmOptions(QWidget* Owner, TSettings& Settings);
  ~TfrmOptions() override;

  // Runs the window; true when closed with OK, which stores the controls into the
  // settings and applies them to the main window.
  bool Show();
  void Read();
  void Write();

  QTabWidget* pagOptions;
  QWidget* tabMain;
  QWidget* tabSectors;
  QWidget* tabDiskMap;
  QWidget* tabSaving;
  QWidget* tabSamDisk;

  QLineEdit* edtFontMain;
  QPushButton* btnFontMain;
  QComboBox* cboOpenView;
  QCheckBox* chkRestoreWindow;
  QCheckBox* chkRestoreWorkspace;

  QLineEdit* edtFontSector;
  QPushButton* btnFontSector;
  QSpinBox* edtBytes;
  QCheckBox* chkFitBytes;
  QLineEdit* edtNonDisplay;
  QComboBox* cboHighCharacters;
  QCheckBox* chkWarnSectorChange;
  QCheckBox* chkHexNumbers;
  QComboBox* cboHexPrefix;

  QLineEdit* edtFontMap;
  QPushButton* btnFontMap;
  TColorButton* cbxBack;
  TColorButton* cbxGrid;
  QSpinBox* edtTrackMarks;
  QCheckBox* chkDarkBlankSectors;
  QCheckBox* chkSizedCells;
  TQornDiskMap* DiskMap;

  QCheckBox* chkWarnConversionProblems;
  QCheckBox* chkSaveRemoveEmptyTracks;
  QSpinBox* edtMapX;
  QSpinBox* edtMapY;

  QCheckBox* chkSamDiskIntegration;
  QLineEdit* edtSamDiskLocation;
  QPushButton* btnSamDiskLocation;

  QPushButton* btnReset;
  QPushButton* btnOK;
  QPushButton* btnCancel;

 public slots:
  void btnFontMainClick();
  void btnFontSectorClick();
  void btnFontMapClick();
  void cbxBackColorChanged();
  void cbxGridColorChanged();
  void edtTrackMarksChange();
  void chkDarkBlankSectorsClick();
  void btnResetClick();
  void btnSamDiskLocationClick();

 private:
  QWidget* BuildMainTab();
  QWidget* BuildSectorsTab();
  QWidget* BuildDiskMapTab();
  QWidget* BuildSavingTab();
  QWidget* BuildSamDiskTab();

  TSettings& FSettings;
};
