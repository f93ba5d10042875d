/*
 * Shows one file's bytes in five tabs: listing, picture, text, disassembly and hex. ShowFile keeps
 * the bytes, derives from them the tab to open, the BASIC dialect and the screen machine and mode,
 * and rebuilds the tab bar. Draw decodes a tab when it is first needed and keeps the outcome in
 * FTexts, FPicture or FBytes, with a Drawn flag per page. The controls above a page change one
 * setting and go through Redraw, which drops only that page's flag. Copy, save and drag call Draw
 * first, so they also work on a tab not yet looked at. FFilling is set while code fills the
 * widgets, so their signals draw nothing.
 */
#include "ContentView.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "AtomicFile.h"
#include "DskImage.h"
#include "GuiUtils.h"
#include "HexView.h"
#include "Prompts.h"
#include "Settings.h"
#include "Workspace.h"

using namespace quilvane;

namespace {

// The most the hex tab holds: a sector's data and its extra record.
constexpr size_t MaxHexBytes = size_t{MaxSectorSize} + 0xFFFF;

// The three BASIC views share one tab, and so do the three screens, because the dialect and the
// machine are chosen by combo boxes inside those tabs. A view with no case here opens in hex,
// which can show any bytes.
TFileContentView::TTab TabOf(TContentView View) {
  switch (View) {
    case cvLocoBasic:
    case cvSinclairBasic:
    case cvSamBasic:
      return TFileContentView::ctListing;
    case cvText:
      return TFileContentView::ctText;
    case cvCpcScreen:
    case cvSpectrumScreen:
    case cvSamScreen:
      return TFileContentView::ctPicture;
    case cvDisassembly:
      return TFileContentView::ctDisassembly;
    default:
      return TFileContentView::ctHex;
  }
}

// Gives a null image when nothing was decoded, and the rest of the view tests isNull for that.
// Otherwise P.Rgba must hold Width * Height * 4 bytes without padding. Rows are copied one at a
// time into the image's own scan lines: at 320 x 200 a row is 1280 bytes and the last one starts
// at byte 254720. The image owns its pixels, so P may go afterwards.
QImage PictureImage(const TPicture& P) {
  if (!P.Decoded || P.Width <= 0 || P.Height <= 0) return {};
  QImage image(P.Width, P.Height, QImage::Format_RGBA8888);
  const size_t row = static_cast<size_t>(P.Width) * 4;
  for (int y = 0; y < P.Height; ++y) std::copy_n(P.Rgba.data() + row * static_cast<size_t>(y), row, image.scanLine(y));
  return image;
}

// Turns an exception from the sink into false and a reason in Error. A success leaves Error as it
// was.
bool WriteAtomically(const QString& Path, const QByteArray& Bytes, QString& Error) {
  try {
    TAtomicFileSink sink(QFile::encodeName(Path).toStdString());
    sink.Write(reinterpret_cast<const uint8_t*>(Bytes.constData()), static_cast<size_t>(Bytes.size()));
    // Commit stays inside the try block, so that a failure in this last step is reported like one
    // in Write.
    sink.Commit();
    return true;
  } catch (const std::exception& e) {
    Error = LocalText(e.what());
    return false;
  }
}

}  // namespace

// ---- the picture ------------------------------------------------------------------------

TPictureView::TPictureView(QWidget* Parent) : QWidget(Parent) {
  setObjectName("picScreen");
  // Without this the Window colour set below would not be painted around the picture.
  setAutoFillBackground(true);
  QPalette dark = palette();
  dark.setColor(QPalette::Window, QColor(32, 32, 32));
  setPalette(dark);
}

void TPictureView::SetPicture(const QImage& Picture) {
  FPicture = Picture;
  // The picture's own size is the minimum, so the scroll area around it shows scroll bars instead
  // of squeezing it below one to one. A null picture lifts the limit.
  setMinimumSize(FPicture.isNull() ? QSize(0, 0) : FPicture.size());
  updateGeometry();
  update();
}

// The largest whole factor at which the picture fits both ways: 320 x 200 in a widget of 1000 x
// 500 gives min(3, 2) = 2. The factor never drops to 0 in a widget smaller than the picture, and
// the null test keeps the divisions from dividing by zero.
int TPictureView::Scale() const {
  if (FPicture.isNull()) return 1;
  return std::max(1, std::min(width() / FPicture.width(), height() / FPicture.height()));
}

QSize TPictureView::sizeHint() const { return FPicture.isNull() ? QSize(320, 200) : FPicture.size() * 2; }

void TPictureView::paintEvent(QPaintEvent*) {
  if (FPicture.isNull()) return;
  QPainter painter(this);
  // With smoothing off each pixel becomes a sharp square block at a whole factor.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  const QSize size = FPicture.size() * Scale();
  // Half of the space left over goes on each side: 640 x 400 in 1000 x 500 starts at (180, 50).
  const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
  painter.drawImage(target, FPicture);
}

// ---- the view ---------------------------------------------------------------------------

QString TFileContentView::TabName(TTab Tab) {
  // Indexed by TTab, so the order must follow that enum. The names also end up in the pages'
  // object names and the save dialog's title.
  static const char* const names[TabCount] = {"Listing", "Picture", "Text", "Disassembly", "Hex"};
  return names[Tab];
}

// Builds the five pages but puts none of them in tabContent, as ShowFile adds them in the order
// its file calls for.
TFileContentView::TFileContentView(TWorkspace& Workspace, const TSettings& Settings, QWidget* Parent)
    : QWidget(Parent), FWorkspace(Workspace), FSettings(Settings) {
  setObjectName("ContentView");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  tabContent = new QTabWidget(this);
  tabContent->setObjectName("tabContent");
  tabContent->setDocumentMode(true);
  layout->addWidget(tabContent);
  lblProblem = new QLabel(this);
  lblProblem->setObjectName("lblProblem");
  lblProblem->setWordWrap(true);
  lblProblem->setAlignment(Qt::AlignCenter);
  lblProblem->hide();
  layout->addWidget(lblProblem, 1);

  const auto bar = [this] {
    auto* w = new QWidget(this);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(4, 2, 4, 2);
    return w;
  };
  const auto button = [this](QWidget* Bar, const QString& Caption, const QString& Hint, auto Handler) {
    auto* b = new QPushButton(Caption, Bar);
    b->setToolTip(Hint);
    // Keeps Enter in a surrounding dialog from pressing one of these buttons.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, Handler);
    Bar->layout()->addWidget(b);
    return b;
  };

  // Listing
  {
    QWidget* b = bar();
    b->layout()->addWidget(new QLabel("Dialect:", b));
    cboDialect = new QComboBox(b);
    cboDialect->setObjectName("cboDialect");
    for (const TBasicDialect d : {bdLocomotive, bdSinclair, bdSam})
      cboDialect->addItem(QString(BasicDialectName(d)) + " BASIC", static_cast<int>(d));
    cboDialect->setToolTip("The BASIC the program is listed as: CPC (Locomotive), +3 (Sinclair) or SAM");
    b->layout()->addWidget(cboDialect);
    // SetDialect also ends up here, because it only moves the combo box. ShowFile moves it with
    // FFilling set and has stored FDialect already.
    connect(cboDialect, &QComboBox::currentIndexChanged, this, [this] {
      if (FFilling) return;
      FDialect = static_cast<TBasicDialect>(cboDialect->currentData().toInt());
      Redraw(ctListing);
    });
    static_cast<QHBoxLayout*>(b->layout())->addStretch(1);
    btnDragListing = new QToolButton(b);
    btnDragListing->setObjectName("btnDragListing");
    btnDragListing->setText("Drag as .bas");
    btnDragListing->setToolTip("Drag this to a folder or another program to get the listing as a .bas text file");
    btnDragListing->setCursor(Qt::OpenHandCursor);
    // The button has no drag of its own: eventFilter watches its mouse events and starts one.
    btnDragListing->installEventFilter(this);
    b->layout()->addWidget(btnDragListing);
    button(b, "Copy", "Copy the listing as text", [this] { CopyText(); });
    button(b, "Save as text...", "Write the listing to a text file", [this] { SaveTextAs(); });
    txtListing = MakeTextBody();
    txtListing->setObjectName("txtListing");
    FPages[ctListing].Page = MakePage(ctListing, b, txtListing);
  }
  // Picture
  {
    QWidget* b = bar();
    b->layout()->addWidget(new QLabel("Machine:", b));
    cboMachine = new QComboBox(b);
    cboMachine->setObjectName("cboMachine");
    for (const TScreenMachine m : {scCpc, scSpectrum, scSam})
      cboMachine->addItem(ScreenMachineName(m), static_cast<int>(m));
    b->layout()->addWidget(cboMachine);
    b->layout()->addWidget(new QLabel("Mode:", b));
    cboMode = new QComboBox(b);
    cboMode->setObjectName("cboMode");
    b->layout()->addWidget(cboMode);
    chkAspect = new QCheckBox("Monitor proportions", b);
    chkAspect->setObjectName("chkAspect");
    chkAspect->setToolTip("Draw the screen as the monitor shows it (640 x 400 for the CPC), not one pixel per pixel");
    // On at first: one pixel per pixel squeezes a mode 0 screen to a quarter of its width.
    chkAspect->setChecked(true);
    b->layout()->addWidget(chkAspect);
    connect(cboMachine, &QComboBox::currentIndexChanged, this, [this] {
      if (!FFilling) SetScreen(static_cast<TScreenMachine>(cboMachine->currentData().toInt()));
    });
    connect(cboMode, &QComboBox::currentIndexChanged, this, [this] {
      if (FFilling) return;
      FMode = cboMode->currentData().toInt();
      Redraw(ctPicture);
    });
    // Connected after the box is ticked above, so no Redraw starts while the widgets are still
    // being built. The tick therefore does not reach FAspect, whose initial value has to agree
    // with the box.
    connect(chkAspect, &QCheckBox::toggled, this, [this](bool On) { SetAspect(On); });
    static_cast<QHBoxLayout*>(b->layout())->addStretch(1);
    button(b, "Save as PNG...", "Write the picture to a PNG file", [this] { SavePictureAs(); });
    auto* scroll = new QScrollArea(this);
    // Lets the picture view grow with the viewport, which is what gives Scale room for a factor
    // above 1.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    picScreen = new TPictureView(scroll);
    scroll->setWidget(picScreen);
    FPages[ctPicture].Page = MakePage(ctPicture, b, scroll);
  }
  // Text
  {
    QWidget* b = bar();
    static_cast<QHBoxLayout*>(b->layout())->addStretch(1);
    button(b, "Copy", "Copy the text", [this] { CopyText(); });
    button(b, "Save as text...", "Write the text to a file", [this] { SaveTextAs(); });
    txtText = MakeTextBody();
    txtText->setObjectName("txtText");
    FPages[ctText].Page = MakePage(ctText, b, txtText);
  }
  // Disassembly
  {
    QWidget* b = bar();
    b->layout()->addWidget(new QLabel("From the header's load address; the entry address is marked.", b));
    static_cast<QHBoxLayout*>(b->layout())->addStretch(1);
    button(b, "Copy", "Copy the disassembly as text", [this] { CopyText(); });
    button(b, "Save as text...", "Write the disassembly to a text file", [this] { SaveTextAs(); });
    txtDisassembly = MakeTextBody();
    txtDisassembly->setObjectName("txtDisassembly");
    FPages[ctDisassembly].Page = MakePage(ctDisassembly, b, txtDisassembly);
  }
  // Hex
  {
    HexView = new THexView(FWorkspace, this);
    HexView->setObjectName("hexContent");
    FPages[ctHex].Page = MakePage(ctHex, nullptr, HexView);
  }
  // Draws a tab when the user or SetCurrentTab turns to it. While ShowFile rebuilds the tabs the
  // signal fires for passing states, which must not be decoded.
  connect(tabContent, &QTabWidget::currentChanged, this, [this] {
    if (!FFilling) Draw(CurrentTab());
  });
  // Has to come last, since Clear touches the bodies of all the pages and the hex view.
  Clear();
}

// Nothing is let go by hand: the window's settings may be gone by now, and the hex view
// goes after the sector it shows without painting it again.
TFileContentView::~TFileContentView() = default;

// Lines are not wrapped, so each listing or disassembly line stays on one row and its columns line
// up.
QPlainTextEdit* TFileContentView::MakeTextBody() {
  auto* text = new QPlainTextEdit(this);
  text->setReadOnly(true);
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  text->setUndoRedoEnabled(false);
  return text;
}

// Stacks the bar, the notes and the body, with all spare height going to the body. Bar may be
// null, as for the hex page. The notes label is stored in FPages here, while the caller has to
// store the returned page.
QWidget* TFileContentView::MakePage(TTab Tab, QWidget* Bar, QWidget* Body) {
  auto* page = new QWidget(this);
  page->setObjectName("page" + TabName(Tab));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (Bar) column->addWidget(Bar);
  auto* notes = new QLabel(page);
  notes->setObjectName("lblNotes" + TabName(Tab));
  notes->setWordWrap(true);
  notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
  notes->setContentsMargins(6, 2, 6, 2);
  notes->setStyleSheet("QLabel { background: palette(tooltip-base); color: palette(tooltip-text); }");
  notes->hide();
  column->addWidget(notes);
  column->addWidget(Body, 1);
  FPages[Tab].Notes = notes;
  return page;
}

// Drops the file and everything drawn from it. The dialect, machine, mode and tab order stay until
// the next ShowFile sets them.
void TFileContentView::Clear() {
  FName.clear();
  FSource = {};
  FData.clear();
  FPicture = QImage();
  // The hex view must let go of the sector before FBytes, which owns it, is reset.
  HexView->SetSector(nullptr, FSettings);
  FBytes.reset();
  for (TPage& page : FPages) page.Drawn = false;
  for (QString& text : FTexts) text.clear();
  txtListing->clear();
  txtText->clear();
  txtDisassembly->clear();
  picScreen->SetPicture({});
}

// Shows a message in place of the tabs until the next ShowFile brings them back. FName is set
// after Clear, which empties it.
void TFileContentView::ShowProblem(const QString& Name, const QString& Problem) {
  Clear();
  FName = Name;
  tabContent->hide();
  // The core's reason may name the file already.
  lblProblem->setText(Problem.startsWith(Name + ":") ? Problem : Name + ": " + Problem);
  lblProblem->show();
}

// Takes the bytes by value and moves them in, so a caller can hand over its buffer without a copy.
void TFileContentView::ShowFile(const QString& Name, const TContentSource& Source, std::vector<uint8_t> Data) {
  Clear();
  lblProblem->hide();
  tabContent->show();
  FName = Name;
  FSource = Source;
  FData = std::move(Data);
  // The order matters: the chooser reads FSource and FData, the dialect and the machine follow
  // from its answer, and the mode depends on the machine.
  const TContentView chosen = ChooseContentView(FSource, FData);
  FAutomatic = TabOf(chosen);
  FDialect = DefaultBasicDialect(FSource, chosen);
  FMachine = DefaultScreenMachine(FSource, chosen);
  FMode = DefaultScreenMode(FMachine, FData);
  // Columns of a listing or a disassembly line up in the sector view's fixed font.
  for (QPlainTextEdit* body : {txtListing, txtText, txtDisassembly}) body->setFont(FSettings.SectorFont);
  // Held until the tabs are rebuilt, so that filling the combo boxes and adding tabs does not
  // decode anything with half of the settings in place.
  FFilling = true;
  cboDialect->setCurrentIndex(cboDialect->findData(static_cast<int>(FDialect)));
  cboMachine->setCurrentIndex(cboMachine->findData(static_cast<int>(FMachine)));
  FillModes();
  // The chooser's tab first, the others in their usual order.
  while (tabContent->count()) tabContent->removeTab(0);
  // removeTab does not delete a page, so the same pages are added again for each file.
  const auto add = [this](TTab Tab) {
    const int at = tabContent->addTab(FPages[Tab].Page, TabName(Tab));
    tabContent->setTabToolTip(at, Tab == FAutomatic ? "Chosen from the file's header, size and name" : QString());
  };
  add(FAutomatic);
  // With the text tab chosen the order is Text, Listing, Picture, Disassembly, Hex. A tab's
  // position is therefore not its TTab value.
  for (int t = 0; t < TabCount; ++t)
    if (t != FAutomatic) add(static_cast<TTab>(t));
  tabContent->setCurrentIndex(0);
  FFilling = false;
  // The currentChanged signals were ignored above, so the first tab is drawn by hand.
  Draw(FAutomatic);
}

// Looks for the page itself, since positions change from file to file. Before the first ShowFile
// there is no current page, and FAutomatic is returned.
TFileContentView::TTab TFileContentView::CurrentTab() const {
  QWidget* page = tabContent->currentWidget();
  for (int t = 0; t < TabCount; ++t)
    if (FPages[t].Page == page) return static_cast<TTab>(t);
  return FAutomatic;
}

void TFileContentView::SetCurrentTab(TTab Tab) { tabContent->setCurrentWidget(FPages[Tab].Page); }

QStringList TFileContentView::TabOrder() const {
  QStringList names;
  for (int i = 0; i < tabContent->count(); ++i) names << tabContent->tabText(i);
  return names;
}

// Lists the modes of FMachine and selects FMode. Each entry carries its mode number as data,
// because the index may differ: SAM modes count from 1, so mode 1 is at index 0.
void TFileContentView::FillModes() {
  // Puts the flag back as it was at the end, because ShowFile and SetScreen call this while they
  // are still filling.
  const bool filling = FFilling;
  FFilling = true;
  cboMode->clear();
  switch (FMachine) {
    case scCpc:
      for (const auto& [mode, text] :
           {std::pair{0, "0 (160 x 200, 16 colours)"}, std::pair{1, "1 (320 x 200, 4 colours)"},
            std::pair{2, "2 (640 x 200, 2 colours)"}})
        cboMode->addItem(text, mode);
      break;
    case scSpectrum:
      cboMode->addItem("256 x 192", 0);
      break;
    case scSam:
      for (int mode = 1; mode <= 4; ++mode) cboMode->addItem(QString::number(mode), mode);
      break;
  }
  cboMode->setEnabled(cboMode->count() > 1);
  // findData gives -1 for a mode the machine does not list, and the first entry is then shown.
  cboMode->setCurrentIndex(std::max(0, cboMode->findData(FMode)));
  FFilling = filling;
}

// The combo box's signal does the work. Choosing the dialect already shown sends no signal and
// redraws nothing.
void TFileContentView::SetDialect(TBasicDialect Dialect) {
  cboDialect->setCurrentIndex(cboDialect->findData(static_cast<int>(Dialect)));
}

// A negative Mode asks for the default mode of the machine for this file. Both combo boxes are
// moved with FFilling set, so the picture is decoded once, at the end, and not once for each box.
void TFileContentView::SetScreen(TScreenMachine Machine, int Mode) {
  FMachine = Machine;
  FMode = Mode >= 0 ? Mode : DefaultScreenMode(Machine, FData);
  FFilling = true;
  cboMachine->setCurrentIndex(cboMachine->findData(static_cast<int>(FMachine)));
  FillModes();
  FFilling = false;
  Redraw(ctPicture);
}

// When the box disagrees, it is only ticked or cleared here. Its signal calls this method again
// with both equal, and that second call stores the value and redraws.
void TFileContentView::SetAspect(bool Aspect) {
  if (chkAspect->isChecked() != Aspect) return chkAspect->setChecked(Aspect);  // comes back through toggled
  FAspect = Aspect;
  Redraw(ctPicture);
}

// An empty list hides the label, but its text is still replaced, so TabNotes never returns the
// notes of an earlier drawing.
void TFileContentView::ShowNotes(TTab Tab, const std::vector<std::string>& Notes) {
  QStringList lines;
  for (const std::string& note : Notes) lines << Latin1(note);
  FPages[Tab].Notes->setText(lines.join('\n'));
  FPages[Tab].Notes->setVisible(!lines.isEmpty());
}

// Decodes at once, even when Tab is not the one in front.
void TFileContentView::Redraw(TTab Tab) {
  FPages[Tab].Drawn = false;
  Draw(Tab);
}

void TFileContentView::Draw(TTab Tab) {
  // The cached result stands until Clear or Redraw drops the flag, so turning between tabs costs
  // no decoding.
  if (FPages[Tab].Drawn) return;
  FPages[Tab].Drawn = true;
  const auto text = [this, Tab](QPlainTextEdit* Edit, const TContentText& T) {
    // FTexts keeps the full text for copying and saving. The editor gets it without the last
    // newline, which it would show as an extra empty line: "10 CLS\n20 END\n" appears as two
    // lines, not three.
    FTexts[Tab] = Latin1(T.Joined());
    QString shown = FTexts[Tab];
    if (shown.endsWith('\n')) shown.chop(1);
    Edit->setPlainText(shown);
  };
  switch (Tab) {
    case ctListing: {
      const TContentText listing = ListBasicFile(FDialect, FSource, FData);
      text(txtListing, listing);
      ShowNotes(ctListing, listing.Notes);
      // Nothing can be dragged when the decoding failed or gave no lines.
      btnDragListing->setEnabled(listing.Decoded && !listing.Lines.empty());
      break;
    }
    case ctText: {
      const TContentText decoded = DecodeText(FData);
      text(txtText, decoded);
      ShowNotes(ctText, decoded.Notes);
      break;
    }
    case ctDisassembly: {
      const TDisassembly d = DisassembleFile(FSource, FData);
      text(txtDisassembly, d);
      ShowNotes(ctDisassembly, d.Notes);
      break;
    }
    case ctPicture: {
      const TPicture p = DrawScreenFile(FMachine, FMode, FData, FAspect);
      // A file that is no screen gives a null picture, which empties the view. The notes are shown
      // either way.
      FPicture = PictureImage(p);
      picScreen->SetPicture(FPicture);
      ShowNotes(ctPicture, p.Notes);
      break;
    }
    case ctHex: {
      // The bytes are shown as those of a sector made up for the purpose, since that is what the
      // hex view takes. Its data holds up to MaxSectorSize bytes and its extra record the rest, at
      // most 0xFFFF because of MaxHexBytes, which keeps the 16-bit cast of the rest from losing
      // bytes. A file of MaxSectorSize + 10 bytes puts 10 in the extra record.
      const size_t shown = std::min(FData.size(), MaxHexBytes);
      FBytes = std::make_unique<TDSKSector>(nullptr);
      // A size code whose length is at least the record's, so the bytes read as one copy.
      FBytes->FDCSize = 8;
      const size_t first = std::min<size_t>(shown, MaxSectorSize);
      FBytes->SetDataSize(static_cast<uint16_t>(first));
      FBytes->Data.Assign(0, FData.data(), first);
      if (shown > first) {
        FBytes->SetMore(static_cast<uint16_t>(shown - first));
        FBytes->More.Assign(0, FData.data() + first, shown - first);
      }
      HexView->SetSector(FBytes.get(), FSettings);
      HexView->show();
      std::vector<std::string> notes;
      // Only a file longer than MaxHexBytes is cut, and the note then gives both lengths.
      if (shown < FData.size())
        notes.push_back("the first " + std::to_string(shown) + " of the file's " + std::to_string(FData.size()) +
                        " bytes are shown; Extract gives them all");
      ShowNotes(ctHex, notes);
      break;
    }
  }
}

// Null means the tab holds no text. TabText, CopyText and SaveTextAs use that as their test.
QPlainTextEdit* TFileContentView::TextBody(TTab Tab) const {
  switch (Tab) {
    case ctListing:
      return txtListing;
    case ctText:
      return txtText;
    case ctDisassembly:
      return txtDisassembly;
    default:
      return nullptr;
  }
}

// Returns the decoded text with its last newline, not what the editor shows, and draws the tab
// first if needed. The picture and hex tabs give an empty string.
QString TFileContentView::TabText(TTab Tab) {
  if (!TextBody(Tab)) return {};
  Draw(Tab);
  return FTexts[Tab];
}

QString TFileContentView::TabNotes(TTab Tab) {
  Draw(Tab);
  return FPages[Tab].Notes->text();
}

QImage TFileContentView::Picture() {
  Draw(ctPicture);
  return FPicture;
}

// Makes a file name from the part after the first colon, without its last extension: "0:MY
// GAME.BAS" becomes "MY GAME" and then "MY_GAME". A dot in first place does not count as an
// extension, so ".X" gives "_X". Accented letters become underscores too, and a name with nothing
// left becomes "file".
QString TFileContentView::BaseName() const {
  QString base = FName;
  if (const qsizetype colon = base.indexOf(':'); colon >= 0) base = base.mid(colon + 1);
  if (const qsizetype dot = base.lastIndexOf('.'); dot > 0) base = base.left(dot);
  base.replace(QRegularExpression("[^A-Za-z0-9_-]"), "_");
  return base.isEmpty() ? QString("file") : base;
}

void TFileContentView::CopyText() {
  // The picture and hex tabs have no text, so the listing is taken for them.
  const TTab tab = TextBody(CurrentTab()) ? CurrentTab() : ctListing;
  QGuiApplication::clipboard()->setText(TabText(tab));
}

bool TFileContentView::SavePicture(const QString& Path) {
  const QImage picture = Picture();
  // The reason for a null picture. WriteAtomically replaces it when the writing fails.
  QString error = "the file holds no picture of this machine";
  QByteArray png;
  if (!picture.isNull()) {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The PNG is encoded in memory first, and the file is touched only when that worked.
    if (picture.save(&buffer, "PNG") && WriteAtomically(Path, png, error)) return true;
  }
  Prompts().Message(FWorkspace.DialogParent(), QMessageBox::Warning, QApplication::applicationName(),
                    QDir::toNativeSeparators(Path) + ": " + error + "; nothing was written.");
  return false;
}

bool TFileContentView::SaveText(TTab Tab, const QString& Path) {
  QString error;
  // Latin1Bytes undoes the Latin1 conversion made in Draw, so the file gets one byte for each
  // character.
  if (WriteAtomically(Path, QByteArray::fromStdString(Latin1Bytes(TabText(Tab))), error)) return true;
  Prompts().Message(FWorkspace.DialogParent(), QMessageBox::Warning, QApplication::applicationName(),
                    QDir::toNativeSeparators(Path) + ": " + error + "; nothing was written.");
  return false;
}

void TFileContentView::SavePictureAs() {
  // Asked before the dialog, so the user does not choose a name for a picture that does not exist.
  if (Picture().isNull()) {
    Prompts().Message(
        FWorkspace.DialogParent(), QMessageBox::Information, QApplication::applicationName(),
        FName + " is no " + ScreenMachineName(FMachine) + " screen in this mode: there is no picture to save.");
    return;
  }
  int filterIndex = 1;
  const QString path = Prompts().SaveFile(FWorkspace.DialogParent(), "Save picture as", BaseName() + ".png",
                                          "PNG image (*.png)", filterIndex);
  if (!path.isEmpty()) SavePicture(path);
}

void TFileContentView::SaveTextAs() {
  const TTab tab = TextBody(CurrentTab()) ? CurrentTab() : ctListing;
  int filterIndex = 1;
  // The listing is proposed as .bas, the disassembly as .asm and the text as .txt.
  const QString proposed = BaseName() + (tab == ctListing ? ".bas" : tab == ctDisassembly ? ".asm" : ".txt");
  const QString filter =
      tab == ctListing ? "BASIC text (*.bas);;Text (*.txt);;All files (*)" : "Text (*.txt *.asm);;All files (*)";
  const QString path = Prompts().SaveFile(FWorkspace.DialogParent(), "Save " + TabName(tab).toLower() + " as", proposed,
                                          filter, filterIndex);
  if (!path.isEmpty()) SaveText(tab, path);
}

// Writes the listing to a temporary file, because a folder can only receive a file that exists on
// disk. Returns null, and no drag starts, when the listing is empty or the folder or file cannot
// be made. The caller takes ownership of the result.
QMimeData* TFileContentView::ListingDragData() {
  const QString listing = TabText(ctListing);
  if (listing.isEmpty()) return nullptr;
  // Kept in a member because the target may read the file after the drag has ended. The next drag
  // replaces the folder, which removes the old one with its file.
  FDragFolder = std::make_unique<QTemporaryDir>();
  if (!FDragFolder->isValid()) return nullptr;
  const QString path = QDir(FDragFolder->path()).filePath(BaseName() + ".bas");
  QString error;
  if (!WriteAtomically(path, QByteArray::fromStdString(Latin1Bytes(listing)), error)) return nullptr;
  auto* data = new QMimeData();
  // A file manager takes the file, while a text editor can take the listing itself.
  data->setUrls({QUrl::fromLocalFile(path)});
  data->setText(listing);
  return data;
}

// Starts the drag once the left button is held and the pointer has moved far enough. Presses and
// releases are only noted and passed on, so the button still reacts to them.
bool TFileContentView::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched != btnDragListing) return QWidget::eventFilter(Watched, Event);
  if (Event->type() == QEvent::MouseButtonPress) {
    const auto* mouse = static_cast<QMouseEvent*>(Event);
    FPressed = mouse->button() == Qt::LeftButton;
    FPressedAt = mouse->position().toPoint();
  } else if (Event->type() == QEvent::MouseButtonRelease) {
    FPressed = false;
  } else if (Event->type() == QEvent::MouseMove) {
    const auto* mouse = static_cast<QMouseEvent*>(Event);
    // The distance is the sum of both directions: 6 right and 4 down count as 10. A shorter move
    // is still a click.
    if (FPressed && (mouse->position().toPoint() - FPressedAt).manhattanLength() >= QApplication::startDragDistance()) {
      // Cleared before exec, which runs its own event loop and may take the release, so it might
      // never arrive here. The button is raised by hand for the same reason.
      FPressed = false;
      btnDragListing->setDown(false);
      if (QMimeData* data = ListingDragData()) {
        auto* drag = new QDrag(btnDragListing);
        // The drag takes over the data, and Qt deletes the drag object itself, so neither is
        // deleted here.
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction);
      }
      // The move is used up even when there was nothing to drag, and a new attempt needs a new
      // press.
      return true;
    }
  }
  return QWidget::eventFilter(Watched, Event);
}
