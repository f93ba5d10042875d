/*
 * Puts every question, message, file choice and progress display behind one interface with two
 * implementations. Prompts() returns the installed replacement if there is one, and otherwise the
 * object that opens real Qt dialogs. The scripted implementation installs itself while it lives,
 * records each call and answers from queues filled beforehand, so code that asks the user can run
 * unattended. A separate object routes the program's notifications into whichever implementation
 * is current at that moment. In both implementations a cancelled prompt comes back as an empty,
 * false or -1 result, depending on the method.
 */
#include "Prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "GuiUtils.h"
#include "Notify.h"

using namespace quilvane;

namespace {

// The extension of a filter's first pattern, lower case: "dsk" for "Image (*.DSK *.dsk)";
// empty for "All files (*)".
QString SuffixOf(const QString& Filter) {
  // The search stops at the leftmost pattern, and the word characters end at a space or bracket,
  // so "Image (*.dsk *.img)" gives "dsk". A bare "(*)" has no dot after the star and doesn't
  // match.
  const QRegularExpressionMatch match = QRegularExpression(R"(\*\.(\w+))").match(Filter);
  return match.hasMatch() ? match.captured(1).toLower() : QString();
}

// The real dialogs.
class TQtPrompts : public TPrompts {
 public:
  QMessageBox::StandardButton Question(QWidget* Parent, QMessageBox::Icon Icon, const QString& Title,
                                       const QString& Text, QMessageBox::StandardButtons Buttons) override {
    QMessageBox box(Icon, Title, Text, Buttons, Parent);
    const int result = box.exec();
    // The number from exec stands for a button only if one was clicked; otherwise NoButton is
    // returned, which callers can tell from a real answer.
    return box.clickedButton() ? static_cast<QMessageBox::StandardButton>(result) : QMessageBox::NoButton;
  }
  int Choose(QWidget* Parent, QMessageBox::Icon Icon, const QString& Title, const QString& Text,
             const QStringList& Choices, int Safe) override {
    // Returns the index of the chosen text. The buttons are custom ones, so the value from exec
    // doesn't identify them; the clicked button is looked up in the list instead, and clicking the
    // second of three gives 1.
    QMessageBox box(Icon, Title, Text, QMessageBox::NoButton, Parent);
    std::vector<QPushButton*> buttons;
    for (const QString& choice : Choices) buttons.push_back(box.addButton(choice, QMessageBox::AcceptRole));
    // The safe choice answers both Enter and Escape. An index outside the list, such as -1, sets
    // neither, but is still what the method returns when no listed button was clicked.
    if (Safe >= 0 && Safe < static_cast<int>(buttons.size())) {
      box.setDefaultButton(buttons[static_cast<size_t>(Safe)]);
      box.setEscapeButton(buttons[static_cast<size_t>(Safe)]);
    }
    box.exec();
    const auto it = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    return it == buttons.end() ? Safe : static_cast<int>(it - buttons.begin());
  }
  void Message(QWidget* Parent, QMessageBox::Icon Icon, const QString& Title, const QString& Text) override {
    QMessageBox box(Icon, Title, Text, QMessageBox::Ok, Parent);
    box.exec();
  }
  QStringList OpenFiles(QWidget* Parent, const QString& Title, const QString& Directory, const QString& Filter,
                        bool Multiple) override {
    if (Multiple) return QFileDialog::getOpenFileNames(Parent, Title, Directory, Filter);
    const QString name = QFileDialog::getOpenFileName(Parent, Title, Directory, Filter);
    // A cancelled dialog gives an empty name, which becomes an empty list rather than a list
    // holding an empty string, so callers can test isEmpty in both modes.
    return name.isEmpty() ? QStringList() : QStringList{name};
  }
  QStringList OpenFilesWithOption(QWidget* Parent, const QString& Title, const QString& Filter, const QString& Option,
                                  bool& Checked, const std::function<bool(const QStringList&)>& Suggest) override {
    // Qt's own dialog: a platform one has no room for the box.
    QFileDialog dialog(Parent, Title, QString(), Filter);
    // Set before the layout is used, as the box below can only be added to a dialog built from
    // Qt's own widgets.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    auto* box = new QCheckBox(Option, &dialog);
    box->setObjectName("chkOption");
    box->setChecked(Checked);
    // rowCount is one past the last row, so the box gets a new row at the bottom across all
    // columns. With another kind of layout it is simply appended.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
      grid->addWidget(box, grid->rowCount(), 0, 1, grid->columnCount());
    else if (dialog.layout())
      dialog.layout()->addWidget(box);
    // Once the user has clicked the box, their choice stands and suggestions stop. The clicked
    // signal is used because setChecked doesn't emit it; with toggled, the first suggestion would
    // count as the user's own choice.
    bool touched = false;
    QObject::connect(box, &QCheckBox::clicked, &dialog, [&touched] { touched = true; });
    const auto follow = [&] {
      if (touched || !Suggest) return;
      QStringList picked;
      // Folders are left out, since moving through the tree can select them and a suggestion is
      // meant for files.
      for (const QString& name : dialog.selectedFiles())
        if (!QFileInfo(name).isDir()) picked << name;
      if (!picked.isEmpty()) box->setChecked(Suggest(picked));
    };
    QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog, follow);
    if (dialog.exec() != QDialog::Accepted) return {};
    // Run once more after acceptance, because the final selection may differ from the one at the
    // last currentChanged, for example when a name was typed. Checked is written only from here
    // on, so cancelling leaves the caller's value alone.
    follow();
    Checked = box->isChecked();
    return dialog.selectedFiles();
  }
  QString SaveFile(QWidget* Parent, const QString& Title, const QString& Proposed, const QString& Filter,
                   int& FilterIndex) override {
    QFileDialog dialog(Parent, Title, Proposed, Filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = dialog.nameFilters();
    // FilterIndex counts from 1, so 2 selects filters[1]. A value outside the list leaves the
    // dialog's own first choice.
    if (FilterIndex >= 1 && FilterIndex <= filters.size()) dialog.selectNameFilter(filters[FilterIndex - 1]);
    // Called after the filter is selected, so the default suffix starts out matching it.
    FollowFilterSuffix(dialog);
    if (!Proposed.isEmpty()) dialog.selectFile(Proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    // Back to counting from 1. A filter not found gives -1 + 1 = 0, which the next line turns into
    // 1. On cancel the method has already returned and FilterIndex is unchanged.
    FilterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    if (FilterIndex < 1) FilterIndex = 1;
    return dialog.selectedFiles().first();
  }
  int ChooseItem(QWidget* Parent, const QString& Title, const QString& Text, const QStringList& Items,
                 int Current) override {
    bool ok = false;
    const QString chosen = QInputDialog::getItem(Parent, Title, Text, Items, Current, false, &ok);
    // The answer is found again by its text, so with duplicate items the index of the first one is
    // returned. Cancelling gives -1.
    return ok ? static_cast<int>(Items.indexOf(chosen)) : -1;
  }
  QString ChooseDirectory(QWidget* Parent, const QString& Title, const QString& Directory) override {
    return QFileDialog::getExistingDirectory(Parent, Title, Directory);
  }
  bool GetText(QWidget* Parent, const QString& Title, const QString& Label, QString& Text) override {
    bool ok = false;
    const QString typed = QInputDialog::getText(Parent, Title, Label, QLineEdit::Normal, Text, &ok);
    // Text is replaced only on OK. An empty entry that was confirmed still counts as an answer.
    if (ok) Text = typed;
    return ok;
  }
  bool ChooseFont(QWidget* Parent, QFont& Font, bool FixedPitchOnly) override {
    bool ok = false;
    QFont chosen =
        QFontDialog::getFont(&ok, FontForChooser(Font), Parent, QString(),
                             FixedPitchOnly ? QFontDialog::MonospacedFonts : QFontDialog::FontDialogOptions());
    // A style name would pin the style and make a later setBold on the font do nothing;
    // the weight and slant already say it.
    chosen.setStyleName(QString());
    if (ok) Font = chosen;
    return ok;
  }
  bool ChooseColour(QWidget* Parent, QColor& Colour) override {
    const QColor chosen = QColorDialog::getColor(Colour, Parent);
    // An invalid colour is how the colour dialog reports cancelling.
    if (!chosen.isValid()) return false;
    Colour = chosen;
    return true;
  }

  // Called repeatedly through a long task; false tells the caller that the user wants to stop. The
  // dialog is made on the first unfinished call and removed once Done reaches Total, so a task
  // must make that last call to close it. A Total of 0 is finished at once and shows nothing.
  bool Progress(QWidget* Parent, const QString& Text, int Done, int Total) override {
    if (Done >= Total) {
      // Deleting clears the QPointer by itself, so the next task starts with a new dialog. If none
      // was made, deleting null does nothing.
      delete FProgress;
      return true;
    }
    if (!FProgress) {
      FProgress = new QProgressDialog(Text, "Cancel", 0, Total, Parent);
      FProgress->setWindowTitle(QApplication::applicationName());
      FProgress->setWindowModality(Qt::WindowModal);
      FProgress->setMinimumDuration(500);
      // Without these two the dialog would reset and hide itself on reaching its maximum; here its
      // end is decided by the Done and Total test above.
      FProgress->setAutoReset(false);
      FProgress->setAutoClose(false);
    }
    // Repainted a few times a second, not once per step of fast work.
    if (Done == 0 || !FShown.isValid() || FShown.elapsed() >= 50) {
      FShown.start();
      FProgress->setMaximum(Total);
      FProgress->setLabelText(Text);
      FProgress->setValue(Done);
    }
    // Asked on every call, also when the repaint was skipped, so a cancel isn't held back by the
    // 50 ms limit.
    return !FProgress->wasCanceled();
  }

 private:
  // A QPointer turns null when the dialog is destroyed by something else, such as its parent, so
  // the test in Progress never sees a dangling pointer.
  QPointer<QProgressDialog> FProgress;
  QElapsedTimer FShown;
};

TQtPrompts QtPrompts;
// Null means that no replacement is installed and the real dialogs are used. The pointer doesn't
// own its target.
TPrompts* Current = nullptr;

}  // namespace

void FollowFilterSuffix(QFileDialog& Dialog) {
  // Sets the suffix for the filter already selected, since the signal below only reports later
  // choices. The dialog is also the connection's context, so the captured reference isn't used
  // after the dialog is gone.
  Dialog.setDefaultSuffix(SuffixOf(Dialog.selectedNameFilter()));
  QObject::connect(&Dialog, &QFileDialog::filterSelected, &Dialog,
                   [&Dialog](const QString& Filter) { Dialog.setDefaultSuffix(SuffixOf(Filter)); });
}

// Looked up anew on each call, so a replacement takes effect from the next prompt. A reference
// kept across a swap would still reach the old object.
TPrompts& Prompts() { return Current ? *Current : QtPrompts; }

// Returns what was installed before, so the caller can put it back and replacements can nest.
// Passing null brings back the real dialogs.
TPrompts* SetPrompts(TPrompts* Replacement) {
  TPrompts* previous = Current;
  Current = Replacement;
  return previous;
}

namespace {
// One handler and one parent for the whole program, so only one TNotifyToPrompts may be alive at a
// time; a second would overwrite what the first has to restore.
TNotifyHandler PreviousNotify;
QWidget* NotifyParent = nullptr;
}  // namespace

TNotifyToPrompts::TNotifyToPrompts(QWidget* Parent) {
  // The parent is set before the handler is installed, so the first notification already finds it.
  NotifyParent = Parent;
  PreviousNotify = SetNotifyHandler([](TNotifyKind Kind, const std::string& Text) {
    const QMessageBox::Icon icon = Kind == nkError     ? QMessageBox::Critical
                                   : Kind == nkWarning ? QMessageBox::Warning
                                                       : QMessageBox::Information;
    // Prompts() is called when the notification arrives, so a scripted replacement installed later
    // still receives it. The text is taken as Latin-1, one character per byte.
    Prompts().Message(NotifyParent, icon, QApplication::applicationName(), QString::fromLatin1(Text));
  });
}

TNotifyToPrompts::~TNotifyToPrompts() {
  // The old handler goes back before the parent is cleared, so this object's handler never runs
  // with its parent gone.
  SetNotifyHandler(std::move(PreviousNotify));
  NotifyParent = nullptr;
}

// Installs itself on creation and puts its predecessor back on destruction. Nested objects must
// therefore be destroyed in reverse order, as happens naturally for local variables.
TScriptedPrompts::TScriptedPrompts() : FPrevious(SetPrompts(this)) {}

TScriptedPrompts::~TScriptedPrompts() { SetPrompts(FPrevious); }

std::vector<TScriptedPrompts::TCall> TScriptedPrompts::CallsOf(const QString& Kind) const {
  std::vector<TCall> result;
  for (const TCall& call : Calls)
    if (call.Kind == Kind) result.push_back(call);
  return result;
}

// The pattern for the methods below: record the call, note whether a progress display was open,
// then take the front answer from the queue. An empty queue counts as unexpected and gives a
// cautious answer, here Cancel if it was offered and No otherwise.
QMessageBox::StandardButton TScriptedPrompts::Question(QWidget*, QMessageBox::Icon Icon, const QString& Title,
                                                       const QString& Text, QMessageBox::StandardButtons Buttons) {
  Calls.push_back({"Question", Icon, Title, Text, Buttons, 0, {}, {}, false});
  Calls.back().UnderProgress = ProgressOpen;
  if (Answers.empty()) {
    ++Unexpected;
    return Buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel : QMessageBox::No;
  }
  const QMessageBox::StandardButton answer = Answers.front();
  Answers.pop_front();
  return answer;
}

int TScriptedPrompts::Choose(QWidget*, QMessageBox::Icon Icon, const QString& Title, const QString& Text,
                             const QStringList& Choices, int Safe) {
  Calls.push_back({"Choose", Icon, Title, Text, {}, Safe, {}, Choices, false});
  Calls.back().UnderProgress = ProgressOpen;
  if (ChoiceAnswers.empty()) {
    ++Unexpected;
    return Safe;
  }
  const int answer = ChoiceAnswers.front();
  ChoiceAnswers.pop_front();
  return answer;
}

void TScriptedPrompts::Message(QWidget*, QMessageBox::Icon Icon, const QString& Title, const QString& Text) {
  Calls.push_back({"Message", Icon, Title, Text, QMessageBox::Ok, 0, {}, {}, false});
  Calls.back().UnderProgress = ProgressOpen;
}

QStringList TScriptedPrompts::OpenFiles(QWidget*, const QString& Title, const QString&, const QString&, bool) {
  Calls.push_back({"OpenFiles", QMessageBox::NoIcon, Title, QString(), {}, 0, {}, {}, false});
  Calls.back().UnderProgress = ProgressOpen;
  if (OpenAnswers.empty()) {
    ++Unexpected;
    return {};
  }
  QStringList answer = OpenAnswers.front();
  OpenAnswers.pop_front();
  return answer;
}

QStringList TScriptedPrompts::OpenFilesWithOption(QWidget*, const QString& Title, const QString&, const QString& Option,
                                                  bool& Checked,
                                                  const std::function<bool(const QStringList&)>& Suggest) {
  // Recorded under the same kind as OpenFiles and answered from the same queue; the option's
  // caption is kept as the text.
  Calls.push_back({"OpenFiles", QMessageBox::NoIcon, Title, Option, {}, 0, {}, {}, false});
  Calls.back().UnderProgress = ProgressOpen;
  if (OpenAnswers.empty()) {
    ++Unexpected;
    return {};
  }
  QStringList answer = OpenAnswers.front();
  OpenAnswers.pop_front();
  // A queued option answer plays the part of the user clicking the box and so beats the
  // suggestion, as a click does in the real dialog.
  if (!OptionAnswers.empty()) {
    Checked = OptionAnswers.front();
    OptionAnswers.pop_front();
  } else if (Suggest && !answer.isEmpty()) {
    Checked = Suggest(answer);
  }
  return answer;
}

QString TScriptedPrompts::SaveFile(QWidget*, const QString& Title, const QString& Proposed, const QString&,
                                   int& FilterIndex) {
  Calls.push_back({"SaveFile", QMessageBox::NoIcon, Title, Proposed, {}, FilterIndex, {}, {}, false});
  Calls.back().UnderProgress = ProgressOpen;
  if (SaveAnswers.empty()) {
    ++Unexpected;
    return {};
  }
  const TSaveAnswer answer = SaveAnswers.front();
  SaveAnswers.pop_front();
  // An empty file name scripts a cancel: FilterIndex stays as it was, and nothing is counted as
  // unexpected.
  if (answer.FileName.isEmpty()) return {};
  FilterIndex = answer.FilterIndex;
  return answer.FileName;
}

int TScriptedPrompts::ChooseItem(QWidget*, const QString& Title, const QString& Text, const QStringList& Items,
                                 int Current) {
  Calls.push_back({"ChooseItem", QMessageBox::NoIcon, Title, Text, {}, Current, {}, {}, false});
  Calls.back().UnderProgress = ProgressOpen;
  // Holds the items of the latest call only; the next ChooseItem overwrites them.
  OfferedItems = Items;
  if (ItemAnswers.empty()) {
    ++Unexpected;
    return -1;
  }
  const int answer = ItemAnswers.front();
  ItemAnswers.pop_front();
  return answer;
}

QString TScriptedPrompts::ChooseDirectory(QWidget*, const QString& Title, const QString&) {
  Calls.push_back({"ChooseDirectory", QMessageBox::NoIcon, Title, QString(), {}, 0, {}, {}, false});
  Calls.back().UnderProgress = ProgressOpen;
  if (DirectoryAnswers.empty()) {
    ++Unexpected;
    return {};
  }
  const QString answer = DirectoryAnswers.front();
  DirectoryAnswers.pop_front();
  return answer;
}

bool TScriptedPrompts::GetText(QWidget*, const QString& Title, const QString&, QString& Text) {
  Calls.push_back({"GetText", QMessageBox::NoIcon, Title, Text, {}, 0, {}, {}, false});
  Calls.back().UnderProgress = ProgressOpen;
  if (TextAnswers.empty()) {
    ++Unexpected;
    return false;
  }
  // Two levels of absence: an empty queue is an unexpected call, while a queued nullopt is a
  // planned cancel. A queued empty string counts as text that was entered. ChooseFont and
  // ChooseColour work the same way.
  const std::optional<QString> answer = TextAnswers.front();
  TextAnswers.pop_front();
  if (!answer) return false;
  Text = *answer;
  return true;
}

bool TScriptedPrompts::ChooseFont(QWidget*, QFont& Font, bool FixedPitchOnly) {
  Calls.push_back({"ChooseFont", QMessageBox::NoIcon, QString(), FixedPitchOnly ? "fixed" : "", {}, 0, {}, {}, false});
  Calls.back().UnderProgress = ProgressOpen;
  // Keeps the font the caller offered, before an answer can replace it.
  Calls.back().Font = Font;
  if (FontAnswers.empty()) {
    ++Unexpected;
    return false;
  }
  const std::optional<QFont> answer = FontAnswers.front();
  FontAnswers.pop_front();
  if (!answer) return false;
  Font = *answer;
  return true;
}

bool TScriptedPrompts::ChooseColour(QWidget*, QColor& Colour) {
  Calls.push_back({"ChooseColour", QMessageBox::NoIcon, QString(), QString(), {}, 0, {}, {}, false});
  Calls.back().UnderProgress = ProgressOpen;
  if (ColourAnswers.empty()) {
    ++Unexpected;
    return false;
  }
  const std::optional<QColor> answer = ColourAnswers.front();
  ColourAnswers.pop_front();
  if (!answer) return false;
  Colour = *answer;
  return true;
}

bool TScriptedPrompts::Progress(QWidget*, const QString& Text, int Done, int Total) {
  // Stays true until a call with Done equal to or above Total, and the other methods copy it into
  // their records. This shows which prompts came up while a progress display was still open.
  ProgressOpen = Done < Total;
  if (Done < Total) ProgressTexts << Text;
  // A negative CancelProgressAt never cancels. With 3, the calls with Done at 0, 1 and 2 return
  // true, and from 3 on they return false.
  return CancelProgressAt < 0 || Done < CancelProgressAt;
}
