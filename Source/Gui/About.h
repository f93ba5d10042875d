#pragma once
// The About box: program name, version, build stamp, licence, credits and a link to the
// program's README, fading in when it opens and out when OK (or Escape) is pressed.

#include <QDialog>
#include <cstdint>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;

// The README that came with the program, for a program in ProgramDir: the one installed
// beside it (PREFIX/share/doc/quilvane with the program in PREFIX/bin), else the
// repository's own when it runs from the build tree (build/bin). Empty when neither is
// there: the program has no public web site to point to instead.
QString FindReadme(const QString& ProgramDir);

// "Compiled: YYYY/MM/DD hh:mm:ss", the moment this program was built.
QString BuildStampText();

// "Version 0.1.0, Qt 6.4.2": the program's release and the Qt it runs on.
QString VersionText();

// The licence the program is under, as one line.
QString LicenceText();

// Who wrote the program and whose work it builds on, as rich text.
QString CreditsText();

// Hands an address to the system's default browser; tests replace it so no browser
// starts. The result is ignored.
using TOpenAddress = void (*)(const QString& Address);
extern TOpenAddress OpenWebAddress;

class TfrmAbout : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmAbout(QWidget* Owner);
  ~TfrmAbout() override;

  // The fade step the timer applies: +4 while fading in, -4 while fading out.
  int32_t FadeTag() const { return FFadeTag; }
  // The window's transparency value, 0 invisible to 255 opaque.
  int32_t Alpha() const { return FAlpha; }

  QPushButton* btnOK;
  QLabel* imgAppIcon;
  QLabel* lblTitle;
  QFrame* bvLine;
  QLabel* lblVersion;
  QTimer* timFade;
  QLabel* lblWeb;
  QLabel* lblRelease;
  QLabel* lblLicence;
  QLabel* lblCredits;

 public slots:
  void FormShow();
  void timFadeTimer();
  void btnOKClick();
  void lblWebClick();

 protected:
  void showEvent(QShowEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void FormCreate();
  void SetAlpha(int32_t NewAlpha);

  int32_t FFadeTag = 0;
  int32_t FAlpha = 255;
  QString FReadme;  // the file the link opens; empty: no link
};

// The one About box while it is open.
extern TfrmAbout* frmAbout;
