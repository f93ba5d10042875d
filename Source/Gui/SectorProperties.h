#pragma once
// The sector properties window: one sector's identity, ID, size, fill and controller
// flags, edited in place. Modeless, one window per sector.

#include <QDialog>
#include <array>
#include <cstdint>

#include "DskImage.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TWorkspace;

// The controller's status-register bits as the check lists name them, bit 0 first.
inline constexpr std::array<const char*, 8> FDCStatus1Names = {"ID address mark missing",
                                                               "Write protected during write",
                                                               "ID missing",
                                                               "Unused",
                                                               "Over-run",
                                                               "ID CRC error",
                                                               "Unused",
                                                               "End of cylinder"};
inline constexpr std::array<const char*, 8> FDCStatus2Names = {
    "Data address mark missing", "Bad cylinder",   "Sector not found",          "Scan equal satisfied",
    "Wrong cylinder detected",   "Data CRC error", "Data address mark deleted", "Unused"};

class TfrmSector : public QDialog {
  Q_OBJECT

 public:
  // Fills the window from EditedSector; the caller shows it. A change marks the image
  // changed in Workspace, and the window closes itself when the sector's image or track
  // goes away.
  TfrmSector(TWorkspace& Workspace, quilvane::TDSKSector* EditedSector);
  ~TfrmSector() override;

  quilvane::TDSKSector* Sector() const { return FSector; }
  quilvane::TDSKSectorStatus GetSecStat() const { return SecStat; }

  void Refresh();
  void MakeChanges();
  void UpdateFill();
  void UpdatePad();

  QTabWidget* pagSector;
  QLabel* lblIdentity;
  QLineEdit* edtImage;
  QLineEdit* edtPhysical;
  QLabel* lblDetails;
  QSpinBox* edtSectorID;
  QLabel* lblFill;
  QSpinBox* edtFill;
  QLabel* lblFillHex;
  QComboBox* cboStatus;
  QLabel* lblPad;
  QSpinBox* edtPad;
  QLabel* lblPadHex;
  QSpinBox* edtSize;
  QSpinBox* edtFDCSize;
  // What the stored record holds ("512, 3 copies", "512 + 32 gap bytes"); shown only when
  // that is more than the size.
  QLabel* lblStored;
  QLineEdit* edtStored;
  QLabel* lblFDC;
  QListWidget* cklFDC1;
  QListWidget* cklFDC2;
  QPushButton* btnOK;
  QPushButton* btnCancel;
  QPushButton* btnApply;

 public slots:
  void btnOKClick();
  void btnApplyClick();
  void btnCancelClick();
  // The user picked an entry of the status list.
  void cboStatusChange(int Index);
  void edtSizeChange();
  void edtFillChange();
  void edtPadChange();

 private:
  void WorkspaceImageClosing(quilvane::TDSKImage* Image);
  void WorkspaceImageChanged(quilvane::TDSKImage* Image);
  void WorkspaceTrackUnformatting(quilvane::TDSKTrack* Track);
  void ForgetSector();
  void UpdateStored();
  quilvane::TDSKImage* SectorImage() const;

  TWorkspace& FWorkspace;
  quilvane::TDSKSector* FSector;
  quilvane::TDSKSectorStatus SecStat = quilvane::ssUnformatted;
};
