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

TOpenAddress OpenWebAddress = [](const QString& Address) { QDesktopServices::openUrl(QUrl(Address)); };

namespace {

constexpr int32_t FadeStep = 4;
constexpr int IconSize = 48;

// A floppy disk, for when the application carries no icon of its own.
QPixmap DrawDiskIcon() {
  QPixmap Picture(IconSize, IconSize);
  Picture.fill(Qt::transparent);
  QPainter Canvas(&Picture);
  Canvas.setRenderHint(QPainter::Antialiasing);
  Canvas.setPen(QPen(QColor(20, 30, 60), 2));
  Canvas.setBrush(QColor(40, 70, 140));
  Canvas.drawRoundedRect(QRectF(4, 4, 40, 40), 3, 3);
  Canvas.setPen(Qt::NoPen);
  Canvas.setBrush(QColor(200, 205, 215));
  Canvas.drawRect(QRectF(13, 5, 22, 13));
  Canvas.setBrush(QColor(40, 70, 140));
  Canvas.drawRect(QRectF(28, 7, 5, 9));
  Canvas.setBrush(Qt::white);
  Canvas.drawRect(QRectF(10, 24, 28, 18));
  Canvas.setPen(QPen(QColor(150, 150, 170), 1));
  for (int Y = 29; Y < 42; Y += 4) Canvas.drawLine(13, Y, 35, Y);
  return Picture;
}

}  // namespace

QString FindReadme(const QString& ProgramDir) {
  const QDir Dir(ProgramDir);
  const QString Installed = Dir.filePath(QStringLiteral("../share/doc/quilvane/README.md"));
  if (QFileInfo(Installed).isFile()) return QFileInfo(Installed).canonicalFilePath();
  // Two levels up only counts when it is this program's source tree, not some other
  // folder that happens to hold a README.
  const QString BuildTree = Dir.filePath(QStringLiteral("../../README.md"));
  if (QFileInfo(BuildTree).isFile() && QFileInfo(Dir.filePath(QStringLiteral("../../Source/Gui"))).isDir())
    return QFileInfo(BuildTree).canonicalFilePath();
  return QString();
}

QString BuildStampText() { return QStringLiteral("Compiled: ") + QStringLiteral(QUILVANE_BUILD_STAMP); }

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
  const QIcon AppIcon = QApplication::windowIcon();
  imgAppIcon->setPixmap(AppIcon.isNull() ? DrawDiskIcon() : AppIcon.pixmap(IconSize, IconSize));

  lblTitle = new QLabel(this);
  QFont TitleFont(QStringLiteral("Times New Roman"));
  TitleFont.setPixelSize(24);
  // Set on the label itself, so the window's font never replaces its face and size.
  lblTitle->setFont(TitleFont);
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

  auto* Text = new QVBoxLayout;
  Text->setSpacing(2);
  Text->addWidget(lblTitle);
  Text->addWidget(bvLine);
  Text->addWidget(lblVersion);
  auto* Top = new QHBoxLayout;
  Top->addWidget(imgAppIcon, 0, Qt::AlignTop);
  Top->addSpacing(8);
  Top->addLayout(Text, 1);
  auto* Bottom = new QHBoxLayout;
  Bottom->addWidget(lblWeb, 1, Qt::AlignBottom);
  Bottom->addWidget(btnOK, 0, Qt::AlignBottom);
  auto* Outer = new QVBoxLayout(this);
  Outer->setContentsMargins(8, 8, 8, 8);
  Outer->setSpacing(4);
  Outer->addLayout(Top);
  Outer->addLayout(Bottom);
  Outer->setSizeConstraint(QLayout::SetFixedSize);

  connect(btnOK, &QPushButton::clicked, this, &TfrmAbout::btnOKClick);
  FormCreate();
  adjustSize();
  PlaceDialog(this, nullptr);
}

TfrmAbout::~TfrmAbout() {
  if (frmAbout == this) frmAbout = nullptr;
}

void TfrmAbout::FormCreate() {
  const QString Title = QApplication::applicationName();
  setWindowTitle(QStringLiteral("About ") + Title);
  lblTitle->setText(Title);
  lblVersion->setText(BuildStampText());
  FReadme = FindReadme(QCoreApplication::applicationDirPath());
  lblWeb->setText(FReadme.isEmpty() ? QString() : QFileInfo(FReadme).fileName());
  lblWeb->setToolTip(QDir::toNativeSeparators(FReadme));
  lblWeb->setVisible(!FReadme.isEmpty());
}

void TfrmAbout::FormShow() {
  if (QWidget* Owner = parentWidget()) setFont(Owner->window()->font());
  QFont Link = font();
  Link.setUnderline(true);
  lblWeb->setFont(Link);
  QPalette LinkColours = lblWeb->palette();
  LinkColours.setColor(QPalette::WindowText, Qt::blue);
  lblWeb->setPalette(LinkColours);
  SetAlpha(0);
  QPalette VersionColours = lblVersion->palette();
  VersionColours.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::Dark));
  lblVersion->setPalette(VersionColours);
  FFadeTag = FadeStep;
  timFade->start();
}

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

void TfrmAbout::btnOKClick() {
  FFadeTag = -FadeStep;
  timFade->start();
}

void TfrmAbout::lblWebClick() {
  if (!FReadme.isEmpty()) OpenWebAddress(QUrl::fromLocalFile(FReadme).toString());
}

void TfrmAbout::SetAlpha(int32_t NewAlpha) {
  FAlpha = NewAlpha;
  // Platforms without windows of their own cannot fade; the value is still kept.
  static const bool CanFade = QGuiApplication::platformName() != QLatin1String("offscreen") &&
                              QGuiApplication::platformName() != QLatin1String("minimal");
  if (CanFade) setWindowOpacity(FAlpha / 255.0);
}

void TfrmAbout::showEvent(QShowEvent* Event) {
  FormShow();
  QDialog::showEvent(Event);
}

void TfrmAbout::keyPressEvent(QKeyEvent* Event) {
  // OK is the only button, so Escape does what it does.
  if (Event->key() == Qt::Key_Escape) {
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

bool TfrmAbout::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == lblWeb && Event->type() == QEvent::MouseButtonRelease) {
    lblWebClick();
    return true;
  }
  return QDialog::eventFilter(Watched, Event);
}
