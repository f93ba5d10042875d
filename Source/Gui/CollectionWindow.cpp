/*
 * Shows a folder's disk images in a filterable table while they are still being read, and opens,
 * checks, converts or exports the selected ones. The reader hands batches of records to the model
 * in the window's thread, the proxy filters and sorts them, and the table shows the proxy.
 * SelectedRows turns the table's selection back into the model's row numbers, and every command
 * works on those, never on the proxy's. The model keeps records and not images, so a check or a
 * conversion reads each image from disk again, one at a time. The constructor wires everything
 * before it starts the reader, and closing the window cancels the reading.
 */
#include "CollectionWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "AtomicFile.h"
#include "CollectionModel.h"
#include "CollectionReader.h"
#include "Containers.h"
#include "DskImage.h"
#include "DskLint.h"
#include "GuiUtils.h"
#include "Notify.h"
#include "Prompts.h"
#include "Workspace.h"

using namespace quilvane;

namespace {

// A loss list longer than this is cut, with how many more there are.
constexpr int ShownLossLines = 30;

// Used twice: alone as the filter box's tooltip, and below the notice about an unknown key. It has
// to name the same keys as the filter's parser accepts.
const char* const FilterHelp =
    "Words to find in the names of the images and of the files on them, all of which a row must match.\n"
    "format:WORD, protection:WORD (or yes/no), fs:WORD, container:WORD match those columns;\n"
    "damaged:yes|no, unreadable:yes|no and copies:yes|no (another row holds the same disk) choose rows;\n"
    "a word may be \"quoted\", and -word keeps the rows that do not match it.";

// A row's image read again: the file, or the one member of an archive.
std::unique_ptr<TDSKImage> LoadRowImage(const TCatalogRecord& Record, std::string& Error) {
  // On success Error is left as the caller set it, so a caller may hold an empty Error against the
  // image afterwards. A null result is the sign of failure, and Error then says why.
  TContainerOptions options;
  options.Member = Record.Member;
  try {
    TContainerLoad load = LoadAnyFile(Record.Path, options);
    const std::string wanted = Record.Member.empty() ? std::string() : Record.Path + ": " + Record.Member;
    // An archive's image is known by "path: member", the same text OpenSelected builds. A plain
    // file takes the first image loaded, and a load that gave a single image is accepted whatever
    // its name.
    for (TContainerImage& entry : load.Images)
      if (wanted.empty() || entry.Name == wanted || load.Images.size() == 1) return std::move(entry.Image);
    Error = !load.Error.empty() ? load.Error : std::string("The image is no longer there.");
  } catch (const std::exception& e) {
    Error = e.what();
  }
  return nullptr;
}

// Row is a row of the model, not of the table as sorted and filtered.
QString NameOf(const TCollectionModel& Model, int Row) { return QDir::toNativeSeparators(Model.ImageName(Row)); }

// One line of the conversion's format list. ConvertSelected uses the chosen line's number as an
// index into the vector these stand in, so the labels must be built in the same order.
struct TTarget {
  TContainerTarget Target;
  QString Label;
  QString Extension;
};

// A format with two targets gives two entries that share its first extension. A format that lists
// no extension gets ".dsk".
std::vector<TTarget> WritableTargets() {
  std::vector<TTarget> targets;
  for (const TFileFormat& format : FileFormats())
    for (const TFormatTarget& target : format.Targets)
      targets.push_back({target.Target, QString::fromLatin1(target.Label),
                         QString::fromLatin1(format.Extensions.empty() ? ".dsk" : format.Extensions[0])});
  return targets;
}

// The file's bytes as Target, or why it cannot be written.
std::vector<uint8_t> TargetBytes(TDSKImage& Image, TContainerTarget Target, std::string& Error) {
  std::string said;
  // While this handler lives, whatever the writer reports goes into said instead of to the user,
  // so a run over many images is not halted by a message for each. The first text is kept as the
  // reason and later ones are dropped.
  const TScopedThreadNotifyHandler quiet([&said](TNotifyKind, const std::string& Text) {
    if (said.empty()) said = Text;
  });
  try {
    // The two DSK kinds go through the image's own writer, which reports failure by returning
    // false. Other targets go through ContainerBytes, where an exception tells of failure. Both
    // ways end in an empty vector with Error set from what was caught or said.
    if (Target == ctStandardDSK || Target == ctExtendedDSK) {
      TVectorSink sink;
      if (Image.SaveFileDSK(sink, Target == ctStandardDSK ? diStandardDSK : diExtendedDSK, false))
        return std::move(sink.Buffer);
      Error = said.empty() ? std::string("The image could not be written.") : said;
      return {};
    }
    return ContainerBytes(Image, Target);
  } catch (const TDSKStreamError& e) {
    Error = e.Reason();
  } catch (const std::exception& e) {
    Error = e.what();
  }
  return {};
}

// A long path keeps its end, where the image's own name is.
class TMiddleElided : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override {
    // The base class fills the option from the index first; only the place of the dots is then
    // changed, and only for the columns given this delegate.
    QStyledItemDelegate::initStyleOption(Option, Index);
    Option->textElideMode = Qt::ElideMiddle;
  }
};

}  // namespace

// Lines are indented two blanks below the name and two more for each depth: depth 0 gets 2 blanks,
// depth 1 gets 4. The text ends with a line break, and CheckSelected adds another to part the
// images.
QString CheckReportText(const QString& Name, const TCheckReport& Report) {
  QString text = Name + "\n";
  for (const TCheckLine& line : CheckReportLines(Report))
    text += QString(2 * (line.Depth + 1), ' ') + Latin1(line.Text) + "\n";
  return text;
}

// The workspace is held by reference and must outlive this window. Folder is made absolute and
// cleaned once, so the title, the model's root and the reader's path all agree.
TfrmCollection::TfrmCollection(TWorkspace& Workspace, const QString& Folder, QWidget* Parent, int Threads)
    : QMainWindow(Parent), FWorkspace(Workspace), FFolder(QDir::cleanPath(QFileInfo(Folder).absoluteFilePath())) {
  setWindowFlag(Qt::Window);
  // Closing deletes the window, and with it the model, the proxy and the reader, which are its
  // children. Nobody may keep a plain pointer to it past a close.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Collection - " + QDir::toNativeSeparators(FFolder));
  setObjectName("frmCollection");

  Model = new TCollectionModel(FFolder, this);
  Proxy = new TCollectionProxy(*Model, this);
  Reader = new TCollectionReader(this);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(6, 6, 6, 0);
  auto* filterRow = new QHBoxLayout;
  auto* filterLabel = new QLabel("&Filter:", central);
  edtFilter = new QLineEdit(central);
  edtFilter->setObjectName("edtFilter");
  edtFilter->setClearButtonEnabled(true);
  edtFilter->setPlaceholderText("names, file names, or format: protection: damaged:yes copies:yes fs: container:");
  edtFilter->setToolTip(FilterHelp);
  filterLabel->setBuddy(edtFilter);
  lblCount = new QLabel(central);
  lblCount->setObjectName("lblCount");
  filterRow->addWidget(filterLabel);
  filterRow->addWidget(edtFilter, 1);
  filterRow->addWidget(lblCount);
  layout->addLayout(filterRow);

  tblImages = new QTableView(central);
  tblImages->setObjectName("tblImages");
  tblImages->setModel(Proxy);
  // With sorting enabled the proxy keeps its order as batches arrive, so new rows appear at their
  // sorted place and not at the end.
  tblImages->setSortingEnabled(true);
  tblImages->sortByColumn(ccPath, Qt::AscendingOrder);
  tblImages->setSelectionBehavior(QAbstractItemView::SelectRows);
  tblImages->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tblImages->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblImages->setWordWrap(false);
  for (const int column : {int(ccPath), int(ccMember)})
    tblImages->setItemDelegateForColumn(column, new TMiddleElided(tblImages));
  tblImages->setAlternatingRowColors(true);
  tblImages->setContextMenuPolicy(Qt::ActionsContextMenu);
  tblImages->verticalHeader()->hide();
  // Every row one line high, so no row's height is ever measured.
  tblImages->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  tblImages->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  tblImages->horizontalHeader()->setStretchLastSection(false);
  tblImages->horizontalHeader()->setSectionsMovable(true);
  tblImages->horizontalHeader()->setHighlightSections(false);
  const int digit = fontMetrics().horizontalAdvance('0');
  // Widths in digits, one for each TCollectionColumn in that order: with a digit 7 pixels wide the
  // path column starts at 30 * 7 = 210 pixels. A column added to the enum needs its width added
  // here at the same place, or the later ones shift and the last gets 0.
  const int widths[CollectionColumnCount] = {30, 14, 7, 17, 8, 13, 26, 20, 12, 10, 20, 9, 6, 8, 13};
  for (int c = 0; c < CollectionColumnCount; ++c) tblImages->setColumnWidth(c, widths[c] * digit);
  layout->addWidget(tblImages, 1);
  setCentralWidget(central);

  auto* tools = addToolBar("Collection");
  tools->setObjectName("tbrCollection");
  tools->setMovable(false);
  tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // Each action is added to the toolbar and to the table, whose context menu is made of its
  // actions. The shortcut works only while the focus is within a widget that holds the action, so
  // Ctrl+C and Return in the filter box keep their usual meaning.
  const auto action = [&](const char* Text, const char* Tip, const char* Keys, std::function<void()> Run) {
    auto* item = new QAction(Text, this);
    item->setStatusTip(Tip);
    item->setToolTip(Tip);
    if (Keys) item->setShortcut(QKeySequence(Keys));
    item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(item, &QAction::triggered, this, std::move(Run));
    tools->addAction(item);
    tblImages->addAction(item);
    return item;
  };
  actOpen = action("&Open in workspace", "Open the selected images in the window's workspace", "Return",
                   [this] { OpenSelected(); });
  actCheck = action("&Check", "The structure quirks of the selected images' files, and what a copy must keep", "Ctrl+K",
                    [this] { CheckSelected(); });
  actConvert = action("Con&vert into folder...", "Write the selected images in one format into a folder", nullptr,
                      [this] { ConvertSelected(); });
  actCopyPaths =
      action("Copy &paths", "Copy the selected images' names, one a line", "Ctrl+C", [this] { CopySelectedPaths(); });
  actExportCsv = action("&Export CSV...", "Save the selected rows (or every row shown) as quilvane-cli catalog --csv",
                        nullptr, [this] { ExportCsv(); });
  // The index clicked is not used: the whole selection is opened, as by the action.
  connect(tblImages, &QAbstractItemView::doubleClicked, this, [this] { OpenSelected(); });

  barProgress = new QProgressBar(this);
  barProgress->setObjectName("barProgress");
  barProgress->setMaximumWidth(260);
  // A range of 0 to 0 shows a busy bar without a percentage. The progress handler sets a real
  // range once the walk has counted the files.
  barProgress->setRange(0, 0);
  barProgress->setFormat("%v of %m files");
  btnCancel = new QPushButton("Cancel", this);
  btnCancel->setObjectName("btnCancel");
  statusBar()->addPermanentWidget(barProgress);
  statusBar()->addPermanentWidget(btnCancel);
  statusBar()->showMessage("Reading " + QDir::toNativeSeparators(FFolder) + "...");

  // The proxy takes the new text first, since both the unknown key and the count of rows shown are
  // asked of it afterwards.
  connect(edtFilter, &QLineEdit::textChanged, this, [this](const QString& Text) {
    Proxy->SetFilterText(Text);
    const QString unknown = UnknownCollectionKey(Proxy->Terms());
    edtFilter->setToolTip(unknown.isEmpty()
                              ? QString(FilterHelp)
                              : "\"" + unknown + ":\" is no key; it is looked for as a word.\n\n" + FilterHelp);
    UpdateCount();
  });
  // Cancelling only asks the threads to stop, and an image being read is finished first. The
  // button is disabled meanwhile, and ReadingDone hides it when the reader has really ended.
  connect(btnCancel, &QPushButton::clicked, this, [this] {
    Reader->Cancel();
    btnCancel->setEnabled(false);
    statusBar()->showMessage("Cancelling...");
  });
  // The reader calls this in the window's thread, so the model needs no lock. The records are
  // moved out, which the reader allows, as it drops the batch afterwards.
  Reader->OnRecords = [this](std::vector<TCatalogRecord>& Records) {
    Model->Append(std::move(Records));
    UpdateCount();
  };
  connect(Reader, &TCollectionReader::progress, this, [this](int Read, int Found) {
    if (Found > 0) {
      barProgress->setRange(0, Found);
      barProgress->setValue(Read);
    }
  });
  connect(Reader, &TCollectionReader::finished, this, &TfrmCollection::ReadingDone);
  // The selection model exists only since setModel above and would be replaced by another setModel
  // call, which would lose this connection.
  connect(tblImages->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateActions(); });
  // A selection model sends no selectionChanged when its model is reset, so without this the
  // actions could stay enabled with nothing selected.
  connect(Proxy, &QAbstractItemModel::modelReset, this, [this] { UpdateActions(); });

  resize(1280, 720);
  // Over the window it was opened from, and wholly on its screen.
  PlaceDialog(this, Parent);
  UpdateCount();
  UpdateActions();
  // Started last, when the handlers, the widgets they touch and the actions all exist.
  Reader->Start({FFolder}, Threads);
}

TfrmCollection::~TfrmCollection() = default;

bool TfrmCollection::Reading() const { return Reader->Running(); }

// Cancel returns at once. The wait for images still being read comes when the reader is destroyed,
// so a close during a large image can take as long as that image does.
void TfrmCollection::closeEvent(QCloseEvent* Event) {
  Reader->Cancel();
  QMainWindow::closeEvent(Event);
}

// Runs once, when the reader has handed over its last batch, so the model's row count is final
// here. Files and rows differ: one archive of 12 images says "1 file read" here while the count
// label says "12 images".
void TfrmCollection::ReadingDone() {
  barProgress->hide();
  btnCancel->hide();
  const int read = Reader->FilesRead(), found = Reader->FilesFound();
  // The walk counts the files only once it has ended: a cancel during it knows no total.
  if (Reader->Cancelled() && found > 0)
    statusBar()->showMessage(QString("Cancelled: %1 of %2 files read").arg(read).arg(found));
  else if (Reader->Cancelled())
    statusBar()->showMessage(QString("Cancelled: %1 files read; the folder was not searched to its end").arg(read));
  else if (Model->rowCount() == 0)
    statusBar()->showMessage("No disk images in " + QDir::toNativeSeparators(FFolder));
  else
    statusBar()->showMessage(QString("%1 %2 read").arg(found).arg(found == 1 ? "file" : "files"));
  UpdateCount();
  emit readingFinished();
}

// Goes through all the model's rows at each batch and each change of the filter, so it should stay
// cheap per row. An unreadable row is never counted as damaged too. With 120 rows, 3 damaged, 2
// unreadable and 40 passing the filter the label reads "120 images, 3 damaged, 2 unreadable; 40
// shown".
void TfrmCollection::UpdateCount() {
  int unreadable = 0, damaged = 0;
  for (int r = 0; r < Model->rowCount(); ++r) {
    const TCatalogRecord& record = Model->Row(r).Record;
    unreadable += record.Ok() ? 0 : 1;
    damaged += record.Ok() && record.Damaged ? 1 : 0;
  }
  const int all = Model->rowCount(), shown = Proxy->rowCount();
  QString text = QString("%1 %2").arg(all).arg(all == 1 ? "image" : "images");
  if (damaged) text += QString(", %1 damaged").arg(damaged);
  if (unreadable) text += QString(", %1 unreadable").arg(unreadable);
  if (shown != all) text += QString("; %1 shown").arg(shown);
  lblCount->setText(text);
}

// Export CSV is left out on purpose of the list: without a selection it writes the rows shown.
void TfrmCollection::UpdateActions() {
  const bool any = tblImages->selectionModel() && tblImages->selectionModel()->hasSelection();
  for (QAction* item : {actOpen, actCheck, actConvert, actCopyPaths}) item->setEnabled(any);
}

std::vector<int> TfrmCollection::SelectedRows() const {
  std::vector<int> rows;
  const QModelIndexList picked = tblImages->selectionModel()->selectedRows();
  // The selection comes in no promised order, so each row is paired with its place in the table
  // and sorted by that. Table rows 5 and 2 that stand for model rows 17 and 40 become (2, 40) and
  // (5, 17), and the result is 40, 17. Model rows stay valid while more records arrive, as these
  // are added at the end.
  std::vector<std::pair<int, int>> ordered;
  for (const QModelIndex& index : picked) ordered.emplace_back(index.row(), Proxy->mapToSource(index).row());
  std::sort(ordered.begin(), ordered.end());
  for (const auto& [shown, row] : ordered) rows.push_back(row);
  return rows;
}

void TfrmCollection::OpenSelected() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  std::set<std::string> open;
  for (const TDSKImage* image : FWorkspace.Images()) open.insert(image->FileName());
  // Each file once, with the members chosen of it (none: the whole file).
  std::vector<std::string> files;
  // Keyed by file. Two members of a.zip give one file with the names "a.zip: x.dsk" and "a.zip:
  // y.dsk"; the bare path in the set stands for the whole file.
  std::map<std::string, std::set<std::string>> wanted;
  int alreadyOpen = 0, unreadable = 0;
  for (const int row : rows) {
    const TCatalogRecord& r = Model->Row(row).Record;
    const std::string name = r.Member.empty() ? r.Path : r.Path + ": " + r.Member;
    // A file that could not be read is opened as Open opens it: it says why, or asks what
    // only the window can ask (a raw image's geometry). A member is not read again alone.
    if (!r.Ok() && !r.Member.empty()) {
      ++unreadable;
      continue;
    }
    if (open.count(name)) {
      ++alreadyOpen;
      continue;
    }
    // Must come before the next line, whose [] creates the entry and would make every file look
    // already listed.
    if (!wanted.count(r.Path)) files.push_back(r.Path);
    wanted[r.Path].insert(r.Ok() ? name : r.Path);
  }
  // The batches are opened for two files or more and closed in reverse order below. A cancel
  // leaves only the loop, so the closing calls are still reached; a return inside the loop would
  // skip them.
  const bool many = files.size() > 1;
  if (many) {
    FWorkspace.BeginReportBatch();
    FWorkspace.BeginBatch();
  }
  int done = 0;
  for (const std::string& file : files) {
    const QString name = PathText(file);
    if (many && !Prompts().Progress(this, QString("Opening %1 of %2 files...").arg(done + 1).arg(files.size()), done,
                                    static_cast<int>(files.size())))
      break;
    ++done;
    std::optional<TImageFileRead> read = ReadImageFile(name);
    // A file only the window can open (a raw image whose geometry it asks) opens as Open does.
    if (!read) {
      FWorkspace.LoadImage(name);
      continue;
    }
    const std::set<std::string>& members = wanted[file];
    // The whole archive was read, so the images not selected are dropped here. When the set holds
    // the file's own path, everything read is added.
    if (!members.count(file)) {
      std::vector<std::unique_ptr<TDSKImage>> kept;
      for (std::unique_ptr<TDSKImage>& image : read->Images)
        if (members.count(image->FileName())) kept.push_back(std::move(image));
      read->Images = std::move(kept);
    }
    FWorkspace.AddImageFile(std::move(*read));
  }
  if (many) {
    Prompts().Progress(this, QString(), static_cast<int>(files.size()), static_cast<int>(files.size()));
    FWorkspace.EndBatch();
    FWorkspace.EndReportBatch();
  }
  QStringList said;
  if (alreadyOpen) said << QString("%1 already open").arg(alreadyOpen);
  if (unreadable)
    said << QString("%1 unreadable %2 not opened").arg(unreadable).arg(unreadable == 1 ? "member" : "members");
  // With nothing to report the text is empty, which clears any older message.
  statusBar()->showMessage(said.join("; "));
  if (QWidget* window = parentWidget()) window->activateWindow();
}

// Shows the report in a window of its own and returns the same text; an empty string means nothing
// was selected. A cancel still shows what was checked up to then.
QString TfrmCollection::CheckSelected() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return {};
  QString report;
  int done = 0;
  for (const int row : rows) {
    if (!Prompts().Progress(this, QString("Checking %1 of %2 images...").arg(done + 1).arg(rows.size()), done,
                            static_cast<int>(rows.size()))) {
      report += "(Cancelled: the images below were not checked.)\n";
      break;
    }
    ++done;
    // A reference into the model's vector, which an Append may move. It is fetched anew on each
    // turn, after the Progress call, and must not be kept across anything that can let a batch in.
    const TCatalogRecord& r = Model->Row(row).Record;
    const QString name = NameOf(*Model, row);
    std::string error = r.Error;
    // A file that failed in the reading is not tried again; its recorded error goes into the
    // report.
    std::unique_ptr<TDSKImage> image = r.Ok() ? LoadRowImage(r, error) : nullptr;
    if (!image) {
      report += name + "\n  cannot be read: " + PathText(error) + "\n\n";
      continue;
    }
    report += CheckReportText(name, CheckImage(*image)) + "\n";
  }
  Prompts().Progress(this, QString(), static_cast<int>(rows.size()), static_cast<int>(rows.size()));
  auto* view = new QPlainTextEdit;
  view->setAttribute(Qt::WA_DeleteOnClose);
  view->setWindowFlag(Qt::Window);
  // The flag is given here again because setParent otherwise resets the window flags, and the
  // report would be laid inside this window. As a child it is deleted with this window if still
  // open.
  view->setParent(this, Qt::Window);
  view->setObjectName("txtCheckReport");
  view->setReadOnly(true);
  view->setLineWrapMode(QPlainTextEdit::NoWrap);
  view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  view->setWindowTitle(rows.size() == 1 ? "Check - " + NameOf(*Model, rows[0])
                                        : QString("Check - %1 images").arg(rows.size()));
  view->setPlainText(report);
  view->resize(760, 480);
  view->show();
  CheckReport = view;
  return report;
}

// Works in two passes. The first loads each image and only collects refusals, losses and damage;
// after one question for them all, the second loads each writable image again and writes it.
// Images are thus read twice, but only one is in memory at a time, and until the second pass a
// cancel leaves the folder untouched.
void TfrmCollection::ConvertSelected() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  const std::vector<TTarget> targets = WritableTargets();
  QStringList labels;
  for (const TTarget& target : targets) labels << target.Label + " (" + target.Extension + ")";
  const int chosen = Prompts().ChooseItem(
      this, "Convert into folder",
      QString("Write the %1 selected %2 as:").arg(rows.size()).arg(rows.size() == 1 ? "image" : "images"), labels, 0);
  if (chosen < 0 || chosen >= static_cast<int>(targets.size())) return;
  const TTarget& target = targets[static_cast<size_t>(chosen)];
  const QString folder = Prompts().ChooseDirectory(this, "Convert into folder", QString());
  if (folder.isEmpty()) return;

  // First what every image would lose, asked once for them all, as a save asks it for one.
  std::vector<int> writable;
  QStringList refused, losses, damaged;
  const int total = static_cast<int>(rows.size());
  int done = 0;
  bool cancelled = false;
  for (const int row : rows) {
    if (!Prompts().Progress(this, QString("Looking at %1 of %2 images...").arg(done + 1).arg(total), done, total)) {
      cancelled = true;
      break;
    }
    ++done;
    const TCatalogRecord& r = Model->Row(row).Record;
    const QString name = NameOf(*Model, row);
    std::string error = r.Error;
    std::unique_ptr<TDSKImage> image = r.Ok() ? LoadRowImage(r, error) : nullptr;
    if (image && target.Target != ctStandardDSK && target.Target != ctExtendedDSK)
      error = ContainerRefusal(*image, target.Target);
    // A standard file's fixed sector lengths, as the window's save asks about them.
    else if (image && target.Target == ctStandardDSK)
      error = image->CheckStandardSectors();
    // Catches both a file that could not be read and an image the target refuses. Neither reaches
    // writable, so the second pass does not see them.
    if (!image || !error.empty()) {
      refused << name + ": " + PathText(error);
      continue;
    }
    writable.push_back(row);
    if (image->Corrupt()) damaged << name;
    std::vector<std::string> lines = ContainerLosses(*image, target.Target);
    // A standard DSK has one track size for the whole file, unlike an extended one, so differing
    // sizes count as a loss for this target only.
    if (target.Target == ctStandardDSK && !image->Disk().IsTrackSizeUniform())
      lines.push_back("variable track sizes: written at the largest track's size");
    for (const std::string& line : lines) losses << name + ": " + PathText(line);
  }
  Prompts().Progress(this, QString(), total, total);
  if (cancelled) return statusBar()->showMessage("Convert cancelled; nothing written");
  if (writable.empty()) {
    Prompts().Message(this, QMessageBox::Warning, QApplication::applicationName(),
                      "None of the selected images can be written as " + target.Label + ":\n- " + refused.join("\n- "));
    return;
  }
  // Refusals alone raise no question, as nothing written would be the worse for them; the closing
  // message lists them.
  if (!losses.isEmpty() || !damaged.isEmpty()) {
    QString text = QString("Converting %1 %2 to %3 in %4.")
                       .arg(writable.size())
                       .arg(writable.size() == 1 ? "image" : "images")
                       .arg(target.Label, QDir::toNativeSeparators(folder));
    // Takes its list by value, so cutting it leaves the caller's whole. With 42 lines the first 30
    // are kept and "... and 12 more" is added.
    auto list = [](QStringList Lines) {
      const qsizetype more = Lines.size() - ShownLossLines;
      if (more > 0) {
        Lines = Lines.mid(0, ShownLossLines);
        Lines << QString("... and %1 more").arg(more);
      }
      return "- " + Lines.join("\n- ");
    };
    if (!losses.isEmpty()) text += "\n\nThe target cannot hold:\n" + list(losses);
    if (!damaged.isEmpty()) text += "\n\nDamaged when read (what was read is written):\n" + list(damaged);
    if (!refused.isEmpty()) text += "\n\nNot written at all:\n" + list(refused);
    if (Prompts().Question(this, QMessageBox::Warning, QApplication::applicationName(), text + "\n\nConvert anyway?",
                           QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
      return statusBar()->showMessage("Convert cancelled; nothing written");
  }

  // Then each written under its own name; a name already taken gets a number, never a
  // file written over.
  std::set<QString> used;
  // Begins with the refusals, so the closing message names every image left out, from either pass.
  QStringList failed = refused;
  int written = 0;
  done = 0;
  for (const int row : writable) {
    if (!Prompts().Progress(this, QString("Writing %1 of %2 images...").arg(done + 1).arg(writable.size()), done,
                            static_cast<int>(writable.size())))
      break;
    ++done;
    const TCatalogRecord& r = Model->Row(row).Record;
    const QString name = NameOf(*Model, row);
    std::string error;
    // Read again from disk, so a file removed or changed since the first pass can still fail here.
    std::unique_ptr<TDSKImage> image = LoadRowImage(r, error);
    std::vector<uint8_t> bytes;
    if (image) bytes = TargetBytes(*image, target.Target, error);
    if (!image || bytes.empty()) {
      failed << name + ": " + PathText(error);
      continue;
    }
    // "games/disk.dsk.gz" becomes "disk" and the target's extension.
    QString source = QFileInfo(PathText(r.Member.empty() ? r.Path : r.Member)).fileName();
    // Only the ".gz" goes here, and completeBaseName then drops the last extension alone:
    // "v1.2.dsk.gz" becomes "v1.2.dsk" and then "v1.2".
    if (source.endsWith(".gz", Qt::CaseInsensitive)) source.chop(3);
    const QString base = QFileInfo(source).completeBaseName();
    for (int n = 1;; ++n) {
      const QString file = QDir(folder).filePath(base + (n > 1 ? QString("-%1").arg(n) : QString()) + target.Extension);
      // If disk.dsk is taken, disk-2.dsk is tried next, then disk-3.dsk. The names used in this
      // run are compared without case, so "Disk" and "disk" from two archives get different names
      // even where the file system would hold both.
      if (used.count(file.toCaseFolded()) || QFileInfo::exists(file)) continue;
      used.insert(file.toCaseFolded());
      try {
        TAtomicFileSink sink(LocalBytes(file), smCreateNew);
        sink.Write(bytes.data(), bytes.size());
        sink.Commit();
        // Counted only after Commit has returned. An exception before that puts the image among
        // the failed, and the break below ends the search for a name either way.
        ++written;
      } catch (const TDSKStreamError& e) {
        failed << name + ": " + PathText(e.Reason());
      } catch (const std::exception& e) {
        failed << name + ": " + PathText(e.what());
      }
      break;
    }
  }
  Prompts().Progress(this, QString(), static_cast<int>(writable.size()), static_cast<int>(writable.size()));
  const QString summary = QString("%1 of %2 %3 written as %4 into %5.")
                              .arg(written)
                              .arg(rows.size())
                              .arg(rows.size() == 1 ? "image" : "images")
                              .arg(target.Label, QDir::toNativeSeparators(folder));
  statusBar()->showMessage(summary);
  // The second test catches a cancelled writing pass in which nothing had failed. The summary
  // counts against the whole selection: 10 selected, 2 refused and 8 written gives "8 of 10".
  if (!failed.isEmpty() || written < static_cast<int>(writable.size()))
    Prompts().Message(this, QMessageBox::Warning, QApplication::applicationName(),
                      summary + (failed.isEmpty() ? QString() : "\n\nNot written:\n- " + failed.join("\n- ")));
}

void TfrmCollection::CopySelectedPaths() {
  QStringList lines;
  for (const int row : SelectedRows()) lines << NameOf(*Model, row);
  if (lines.isEmpty()) return;
  QGuiApplication::clipboard()->setText(lines.join('\n') + '\n');
  statusBar()->showMessage(QString("%1 %2 copied").arg(lines.size()).arg(lines.size() == 1 ? "path" : "paths"));
}

void TfrmCollection::ExportCsv() {
  // The rows are settled before the file dialog opens, so images read while it is open are not in
  // the file, and the count in the status bar matches what was written.
  std::vector<int> rows = SelectedRows();
  if (rows.empty()) rows = Proxy->ShownRows();
  int filterIndex = 1;
  const QString file = Prompts().SaveFile(this, "Export CSV", QDir(FFolder).filePath("catalog.csv"),
                                          "Comma-separated values (*.csv)", filterIndex);
  if (file.isEmpty()) return;
  const QByteArray csv = CollectionCsv(*Model, rows);
  try {
    TAtomicFileSink sink(LocalBytes(file));
    sink.Write(reinterpret_cast<const uint8_t*>(csv.constData()), static_cast<size_t>(csv.size()));
    sink.Commit();
  } catch (const TDSKStreamError& e) {
    Prompts().Message(this, QMessageBox::Critical, QApplication::applicationName(), file + ": " + PathText(e.Reason()));
    return;
  } catch (const std::exception& e) {
    Prompts().Message(this, QMessageBox::Critical, QApplication::applicationName(), file + ": " + PathText(e.what()));
    return;
  }
  statusBar()->showMessage(QString("%1 %2 written to %3")
                               .arg(rows.size())
                               .arg(rows.size() == 1 ? "row" : "rows")
                               .arg(QDir::toNativeSeparators(file)));
}
