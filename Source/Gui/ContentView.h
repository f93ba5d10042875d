#pragma once
// What a file on the disk holds, under the Files list: a BASIC listing, a picture, text,
// a Z80 disassembly or its bytes, one tab each. The tab the core's chooser picks from the
// header, size and name comes first and is shown; every other tab stays a click away.
// The decoding is the core's; this draws it and copies, saves and drags what it shows.

#include <QImage>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Content/Content.h"
#include "FileContent.h"

namespace quilvane {
class TDSKSector;
}  // namespace quilvane

class QCheckBox;
class QComboBox;
class QLabel;
class QMimeData;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTemporaryDir;
class QToolButton;
class THexView;
class TPictureView;
class TSettings;
class TWorkspace;

class TFileContentView : public QWidget {
  Q_OBJECT

 public:
  enum TTab : uint8_t { ctListing, ctPicture, ctText, ctDisassembly, ctHex };
  static constexpr int TabCount = 5;
  static QString TabName(TTab Tab);

  TFileContentView(TWorkspace& Workspace, const TSettings& Settings, QWidget* Parent);
  ~TFileContentView() override;

  // Shows the file Name (as the list shows it) with Data, its bytes without the header;
  // the chooser's tab first and current.
  void ShowFile(const QString& Name, const quilvane::TContentSource& Source, std::vector<uint8_t> Data);
  // In place of the tabs: why the file's bytes could not be read.
  void ShowProblem(const QString& Name, const QString& Problem);
  // Nothing shown (the view is hidden by its owner).
  void Clear();

  TTab AutomaticTab() const { return FAutomatic; }
  TTab CurrentTab() const;
  void SetCurrentTab(TTab Tab);
  // The tabs' names in the order shown.
  QStringList TabOrder() const;

  // The listing, text or disassembly as the tab shows it (empty for the picture and hex).
  QString TabText(TTab Tab);
  // The notes of the tab's decoder, one per line.
  QString TabNotes(TTab Tab);
  // The picture as drawn (null when the bytes are no screen of the chosen machine).
  QImage Picture();

  void SetDialect(quilvane::TBasicDialect Dialect);
  // Machine and mode as the picture tab's choices; Mode -1 guesses it.
  void SetScreen(quilvane::TScreenMachine Machine, int Mode = -1);
  void SetAspect(bool Aspect);
  quilvane::TScreenMachine Machine() const { return FMachine; }
  int Mode() const { return FMode; }

  // The current tab's text to the clipboard.
  void CopyText();
  // Write the picture as a PNG or the current text tab as text, atomically; false with
  // a box naming the file when it could not be written.
  bool SavePicture(const QString& Path);
  bool SaveText(TTab Tab, const QString& Path);
  // Ask for a file, then save.
  void SavePictureAs();
  void SaveTextAs();
  // The listing as a .bas file in a temporary folder (kept until the next drag) and as
  // text: what a drag out of the listing carries. Null when there is no listing.
  QMimeData* ListingDragData();

  QTabWidget* tabContent;
  QLabel* lblProblem;
  QComboBox* cboDialect;
  QComboBox* cboMachine;
  QComboBox* cboMode;
  QCheckBox* chkAspect;
  QPlainTextEdit* txtListing;
  QPlainTextEdit* txtText;
  QPlainTextEdit* txtDisassembly;
  TPictureView* picScreen;
  THexView* HexView;
  QToolButton* btnDragListing;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  struct TPage {
    QWidget* Page = nullptr;
    QLabel* Notes = nullptr;
    bool Drawn = false;
  };
  QWidget* MakePage(TTab Tab, QWidget* Bar, QWidget* Body);
  QPlainTextEdit* MakeTextBody();
  // Decodes the tab's view of the file the first time it is asked for.
  void Draw(TTab Tab);
  void Redraw(TTab Tab);
  void ShowNotes(TTab Tab, const std::vector<std::string>& Notes);
  void FillModes();
  QPlainTextEdit* TextBody(TTab Tab) const;
  QString BaseName() const;

  TWorkspace& FWorkspace;
  const TSettings& FSettings;
  std::array<TPage, TabCount> FPages;
  QString FName;
  quilvane::TContentSource FSource;
  std::vector<uint8_t> FData;
  TTab FAutomatic = ctHex;
  quilvane::TBasicDialect FDialect = quilvane::bdLocomotive;
  quilvane::TScreenMachine FMachine = quilvane::scCpc;
  int FMode = 1;
  bool FAspect = true;
  QImage FPicture;
  // Each text tab's text as decoded, every line ended (what copy and save give).
  std::array<QString, TabCount> FTexts;
  // The hex tab's bytes: a sector of no disk, so the hex view shows them read-only.
  std::unique_ptr<quilvane::TDSKSector> FBytes;
  std::unique_ptr<QTemporaryDir> FDragFolder;
  QPoint FPressedAt;
  bool FPressed = false;
  bool FFilling = false;
};

// A picture drawn at the largest whole multiple of its size that fits, pixels kept square
// and sharp (no smoothing).
class TPictureView : public QWidget {
  Q_OBJECT

 public:
  explicit TPictureView(QWidget* Parent);
  void SetPicture(const QImage& Picture);
  const QImage& Picture() const { return FPicture; }
  // The whole multiple the picture is drawn at in the current size.
  int Scale() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  QImage FPicture;
};
