/*
 * Builds the About box and runs its fade. The constructor lays out the widgets, has FormCreate
 * fill in the texts and then sizes the box to them. Showing it sets the alpha to 0 and starts a
 * timer that raises it to 255; OK or Escape makes the step negative, and the dialog is accepted
 * once the alpha has run down. FFadeTag holds the direction and FAlpha the position, so one timer
 * slot serves both fades.
 */
#include "About.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "BuildStamp.h"
#include "GuiUtils.h"

TfrmAbout* frmAbout = nullptr;

// The lambda captures nothing, which is what lets it convert to a plain function pointer.
TOpenAddress OpenWebAddress = [](const QString& Address) { QDesktopServices::openUrl(QUrl(Address)); };

namespace {

constexpr int32_t FadeStep = 4;
constexpr int IconSize = 48;

// A floppy disk, for when the application carries no icon of its own.
QPixmap DrawDiskIcon() {
  QPixmap picture(IconSize, IconSize);
  // A new QPixmap starts with undefined pixels, so it is cleared before anything is painted.
  picture.fill(Qt::transparent);
  QPainter canvas(&picture);
  canvas.setRenderHint(QPainter::Antialiasing);
  canvas.setPen(QPen(QColor(20, 30, 60), 2));
  canvas.setBrush(QColor(40, 70, 140));
  canvas.drawRoundedRect(QRectF(4, 4, 40, 40), 3, 3);
  canvas.setPen(Qt::NoPen);
  canvas.setBrush(QColor(200, 205, 215));
  canvas.drawRect(QRectF(13, 5, 22, 13));
  canvas.setBrush(QColor(40, 70, 140));
  canvas.drawRect(QRectF(28, 7, 5, 9));
  canvas.setBrush(Qt::white);
  canvas.drawRect(QRectF(10, 24, 28, 18));
  canvas.setPen(QPen(QColor(150, 150, 170), 1));
  for (int y = 29; y < 42; y += 4) canvas.drawLine(13, y, 35, y);
  return picture;
}

}  // namespace

QString FindReadme(const QString& ProgramDir) {
  const QDir dir(ProgramDir);
  const QString installed = dir.filePath(QStringLiteral("../share/doc/quilvane/README.md"));
  // The canonical path has the ../ steps and symbolic links resolved, so the tooltip and the
  // opened address name the file's real place.
  if (QFileInfo(installed).isFile()) return QFileInfo(installed).canonicalFilePath();
  // Two levels up only counts when it is this program's source tree, not some other
  // folder that happens to hold a README.
  const QString buildTree = dir.filePath(QStringLiteral("../../README.md"));
  if (QFileInfo(buildTree).isFile() && QFileInfo(dir.filePath(QStringLiteral("../../Source/Gui"))).isDir())
    return QFileInfo(buildTree).canonicalFilePath();
  return QString();
}

QString BuildStampText() { return QStringLiteral("Compiled: ") + QStringLiteral(QUILVANE_BUILD_STAMP); }

// qVersion() reports the Qt library loaded at run time, which can differ from the one the program
// was compiled against.
QString VersionText() {
  return QStringLiteral("Version %1, Qt %2").arg(QStringLiteral(QUILVANE_VERSION), QString::fromLatin1(qVersion()));
}

// The same licence the package's copyright file and the AppStream metadata name.
QString LicenceText() { return QStringLiteral("Licence: GNU General Public License, version 3 or later"); }

QString CreditsText() {
  return QStringLiteral(
      "Written by the Quilvane developers.<br>"
      "Built with Qt, libarchive, zlib and bzip2.<br>"
      "The disk formats as described by Marco Vieth (CPCEMU's DSK), John Elliott (libdsk), "
      "Simon Owen (SAMdisk), Dave Dunfield (ImageDisk) and Aley Keprt (SAD).");
}

TfrmAbout::TfrmAbout(QWidget* Owner) : QDialog(Owner) {
  frmAbout = this;
  setModal(true);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  btnOK = new QPushButton(tr("OK"), this);
  btnOK->setDefault(true);
  btnOK->setFixedSize(75, 25);

  imgAppIcon = new QLabel(this);
  imgAppIcon->setFixedSize(IconSize, IconSize);
  imgAppIcon->setAttribute(Qt::WA_TranslucentBackground);
  const QIcon appIcon = QApplication::windowIcon();
  imgAppIcon->setPixmap(appIcon.isNull() ? DrawDiskIcon() : appIcon.pixmap(IconSize, IconSize));

  lblTitle = new QLabel(this);
  QFont titleFont(QStringLiteral("Times New Roman"));
  titleFont.setPixelSize(24);
  // Set on the label itself, so the window's font never replaces its face and size.
  lblTitle->setFont(titleFont);
  lblTitle->setMinimumSize(265, 30);

  bvLine = new QFrame(this);
  bvLine->setFrameShape(QFrame::HLine);
  bvLine->setFrameShadow(QFrame::Sunken);
  bvLine->setFixedHeight(2);
  bvLine->setMinimumWidth(265);

  lblVersion = new QLabel(this);
  lblVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  timFade = new QTimer(this);
  timFade->setInterval(10);
  connect(timFade, &QTimer::timeout, this, &TfrmAbout::timFadeTimer);

  lblWeb = new QLabel(this);
  lblWeb->setCursor(Qt::PointingHandCursor);
  lblWeb->installEventFilter(this);

  lblRelease = new QLabel(this);
  lblRelease->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblRelease->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lblLicence = new QLabel(this);
  lblLicence->setWordWrap(true);
  lblCredits = new QLabel(this);
  lblCredits->setTextFormat(Qt::RichText);
  lblCredits->setWordWrap(true);
  // Wide enough for the credits to wrap into a few lines, not a tall column.
  lblCredits->setMinimumWidth(400);

  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  text->addWidget(lblTitle);
  text->addWidget(bvLine);
  text->addWidget(lblRelease);
  text->addWidget(lblVersion);
  auto* top = new QHBoxLayout;
  top->addWidget(imgAppIcon, 0, Qt::AlignTop);
  top->addSpacing(8);
  top->addLayout(text, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(lblWeb, 1, Qt::AlignBottom);
  bottom->addWidget(btnOK, 0, Qt::AlignBottom);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(8, 8, 8, 8);
  outer->setSpacing(4);
  outer->addLayout(top);
  outer->addSpacing(6);
  outer->addWidget(lblLicence);
  outer->addWidget(lblCredits);
  outer->addSpacing(6);
  outer->addLayout(bottom);
  // Ties the dialog to its layout's size hint: the user can't resize it, and it follows by itself
  // when FormShow changes the font.
  outer->setSizeConstraint(QLayout::SetFixedSize);

  connect(btnOK, &QPushButton::clicked, this, &TfrmAbout::btnOKClick);
  // The texts go in before adjustSize so that the box is measured with them, and it is placed only
  // after that.
  FormCreate();
  adjustSize();
  PlaceDialog(this, nullptr);
}

TfrmAbout::~TfrmAbout() {
  // If a later box has taken over the pointer, it must stay, so a box clears it only while it
  // still points to itself.
  if (frmAbout == this) frmAbout = nullptr;
}

void TfrmAbout::FormCreate() {
  const QString title = QApplication::applicationName();
  setWindowTitle(QStringLiteral("About ") + title);
  lblTitle->setText(title);
  lblVersion->setText(BuildStampText());
  lblRelease->setText(VersionText());
  lblLicence->setText(LicenceText());
  lblCredits->setText(CreditsText());
  FReadme = FindReadme(QCoreApplication::applicationDirPath());
  // Without a README the label is emptied and hidden, and lblWebClick does nothing.
  lblWeb->setText(FReadme.isEmpty() ? QString() : QFileInfo(FReadme).fileName());
  lblWeb->setToolTip(QDir::toNativeSeparators(FReadme));
  lblWeb->setVisible(!FReadme.isEmpty());
}

void TfrmAbout::FormShow() {
  if (QWidget* owner = parentWidget()) setFont(owner->window()->font());
  // Copied after the dialog has taken its owner's font, so the link is an underlined form of that
  // font; the other way round it would keep the earlier one.
  QFont link = font();
  link.setUnderline(true);
  lblWeb->setFont(link);
  QPalette linkColours = lblWeb->palette();
  linkColours.setColor(QPalette::WindowText, Qt::blue);
  lblWeb->setPalette(linkColours);
  SetAlpha(0);
  QPalette versionColours = lblVersion->palette();
  versionColours.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::Dark));
  lblVersion->setPalette(versionColours);
  // A positive step makes timFadeTimer count up. It is set on every show, because a box closed
  // with OK still holds the negative step.
  FFadeTag = FadeStep;
  timFade->start();
}

// Fading in, the alpha climbs from 0 to 252 in 63 ticks, and the next tick stops the timer and
// sets 255. Fading out, it falls from 255 to 3 in 63 ticks, and the next one sets 0 and accepts
// the dialog. The limits leave room for a whole step, 249 + 4 going up and 6 - 4 coming down, so
// the value stays within 0 to 255.
void TfrmAbout::timFadeTimer() {
  if (FFadeTag > 0) {
    if (FAlpha >= 250) {
      timFade->stop();
      SetAlpha(255);
    } else {
      SetAlpha(FAlpha + FFadeTag);
    }
    return;
  }
  if (FAlpha > 5) {
    SetAlpha(FAlpha + FFadeTag);
    return;
  }
  timFade->stop();
  SetAlpha(0);
  accept();
}

// Only turns the fade round; the dialog closes later, from timFadeTimer. Pressed during the
// fade-in at alpha 120, it fades out from 120 without a jump.
void TfrmAbout::btnOKClick() {
  FFadeTag = -FadeStep;
  timFade->start();
}

void TfrmAbout::lblWebClick() {
  if (!FReadme.isEmpty()) OpenWebAddress(QUrl::fromLocalFile(FReadme).toString());
}

void TfrmAbout::SetAlpha(int32_t NewAlpha) {
  // Stored whether or not the window can fade, because timFadeTimer counts on it to reach the end
  // and accept the dialog.
  FAlpha = NewAlpha;
  // Platforms without windows of their own cannot fade; the value is still kept.
  static const bool canFade = QGuiApplication::platformName() != QLatin1String("offscreen") &&
                              QGuiApplication::platformName() != QLatin1String("minimal");
  // Qt takes opacity from 0.0 to 1.0, so 255 maps to fully opaque.
  if (canFade) setWindowOpacity(FAlpha / 255.0);
}

void TfrmAbout::showEvent(QShowEvent* Event) {
  // Runs each time the box is shown, so a reopened one starts again from alpha 0.
  FormShow();
  QDialog::showEvent(Event);
}

void TfrmAbout::keyPressEvent(QKeyEvent* Event) {
  // OK is the only button, so Escape does what it does.
  if (Event->key() == Qt::Key_Escape) {
    // QDialog's own answer to Escape is to reject at once, which would skip the fade, so the key
    // goes no further.
    Event->accept();
    btnOKClick();
    return;
  }
  QDialog::keyPressEvent(Event);
}

void TfrmAbout::closeEvent(QCloseEvent* Event) {
  // The close box closes at once, without fading.
  timFade->stop();
  QDialog::closeEvent(Event);
}

// QLabel has no clicked signal, so a mouse release on lblWeb stands in for one, whichever button
// it was. Returning true keeps the release from the label itself; other events go on to QDialog.
bool TfrmAbout::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == lblWeb && Event->type() == QEvent::MouseButtonRelease) {
    lblWebClick();
    return true;
  }
  return QDialog::eventFilter(Watched, Event);
}
