#include "Prompts.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QRegularExpression>
#include <QWidget>

#include "GuiUtils.h"
#include "Notify.h"

namespace {

// The extension of a filter's first pattern, lower case: "dsk" for "Image (*.DSK *.dsk)";
// empty for "All files (*)".
QString SuffixOf(const QString& Filter) {
  const QRegularExpressionMatch Match = QRegularExpression(R"(\*\.(\w+))").match(Filter);
  return Match.hasMatch() ? Match.captured(1).toLower() : QString();
}

// The real dialogs.
class TQtPrompts : public TPrompts {
 public:
  QMessageBox::StandardButton Question(QWidget* Parent, QMessageBox::Icon Icon, const QString& Title,
                                       const QString& Text, QMessageBox::StandardButtons Buttons) override {
    QMessageBox Box(Icon, Title, Text, Buttons, Parent);
    const int Result = Box.exec();
    return Box.clickedButton() ? static_cast<QMessageBox::StandardButton>(Result) : QMessageBox::NoButton;
  }
  void Message(QWidget* Parent, QMessageBox::Icon Icon, const QString& Title, const QString& Text) override {
    QMessageBox Box(Icon, Title, Text, QMessageBox::Ok, Parent);
    Box.exec();
  }
  QStringList OpenFiles(QWidget* Parent, const QString& Title, const QString& Directory, const QString& Filter,
                        bool Multiple) override {
    if (Multiple) return QFileDialog::getOpenFileNames(Parent, Title, Directory, Filter);
    const QString Name = QFileDialog::getOpenFileName(Parent, Title, Directory, Filter);
    return Name.isEmpty() ? QStringList() : QStringList{Name};
  }
  QString SaveFile(QWidget* Parent, const QString& Title, const QString& Proposed, const QString& Filter,
                   int& FilterIndex) override {
    QFileDialog Dialog(Parent, Title, Proposed, Filter);
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    Dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList Filters = Dialog.nameFilters();
    if (FilterIndex >= 1 && FilterIndex <= Filters.size()) Dialog.selectNameFilter(Filters[FilterIndex - 1]);
    FollowFilterSuffix(Dialog);
    if (!Proposed.isEmpty()) Dialog.selectFile(Proposed);
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return {};
    FilterIndex = static_cast<int>(Filters.indexOf(Dialog.selectedNameFilter())) + 1;
    if (FilterIndex < 1) FilterIndex = 1;
    return Dialog.selectedFiles().first();
  }
  bool ChooseFont(QWidget* Parent, QFont& Font, bool FixedPitchOnly) override {
    bool Ok = false;
    QFont Chosen =
        QFontDialog::getFont(&Ok, FontForChooser(Font), Parent, QString(),
                             FixedPitchOnly ? QFontDialog::MonospacedFonts : QFontDialog::FontDialogOptions());
    // A style name would pin the style and make a later setBold on the font do nothing;
    // the weight and slant already say it.
    Chosen.setStyleName(QString());
    if (Ok) Font = Chosen;
    return Ok;
  }
  bool ChooseColour(QWidget* Parent, QColor& Colour) override {
    const QColor Chosen = QColorDialog::getColor(Colour, Parent);
    if (!Chosen.isValid()) return false;
    Colour = Chosen;
    return true;
  }
};

TQtPrompts QtPrompts;
TPrompts* Current = nullptr;

}  // namespace

void FollowFilterSuffix(QFileDialog& Dialog) {
  Dialog.setDefaultSuffix(SuffixOf(Dialog.selectedNameFilter()));
  QObject::connect(&Dialog, &QFileDialog::filterSelected, &Dialog,
                   [&Dialog](const QString& Filter) { Dialog.setDefaultSuffix(SuffixOf(Filter)); });
}

TPrompts& Prompts() { return Current ? *Current : QtPrompts; }

TPrompts* SetPrompts(TPrompts* Replacement) {
  TPrompts* Previous = Current;
  Current = Replacement;
  return Previous;
}

namespace {
TNotifyHandler PreviousNotify;
QWidget* NotifyParent = nullptr;
}  // namespace

TNotifyToPrompts::TNotifyToPrompts(QWidget* Parent) {
  NotifyParent = Parent;
  PreviousNotify = SetNotifyHandler([](TNotifyKind Kind, const std::string& Text) {
    const QMessageBox::Icon Icon = Kind == nkError     ? QMessageBox::Critical
                                   : Kind == nkWarning ? QMessageBox::Warning
                                                       : QMessageBox::Information;
    Prompts().Message(NotifyParent, Icon, QApplication::applicationName(), QString::fromLatin1(Text));
  });
}

TNotifyToPrompts::~TNotifyToPrompts() {
  SetNotifyHandler(std::move(PreviousNotify));
  NotifyParent = nullptr;
}

TScriptedPrompts::TScriptedPrompts() : FPrevious(SetPrompts(this)) {}

TScriptedPrompts::~TScriptedPrompts() { SetPrompts(FPrevious); }

std::vector<TScriptedPrompts::TCall> TScriptedPrompts::CallsOf(const QString& Kind) const {
  std::vector<TCall> Result;
  for (const TCall& Call : Calls)
    if (Call.Kind == Kind) Result.push_back(Call);
  return Result;
}

QMessageBox::StandardButton TScriptedPrompts::Question(QWidget*, QMessageBox::Icon Icon, const QString& Title,
                                                       const QString& Text, QMessageBox::StandardButtons Buttons) {
  Calls.push_back({"Question", Icon, Title, Text, Buttons, 0, {}});
  if (Answers.empty()) {
    ++Unexpected;
    return Buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel : QMessageBox::No;
  }
  const QMessageBox::StandardButton Answer = Answers.front();
  Answers.pop_front();
  return Answer;
}

void TScriptedPrompts::Message(QWidget*, QMessageBox::Icon Icon, const QString& Title, const QString& Text) {
  Calls.push_back({"Message", Icon, Title, Text, QMessageBox::Ok, 0, {}});
}

QStringList TScriptedPrompts::OpenFiles(QWidget*, const QString& Title, const QString&, const QString&, bool) {
  Calls.push_back({"OpenFiles", QMessageBox::NoIcon, Title, QString(), {}, 0, {}});
  if (OpenAnswers.empty()) {
    ++Unexpected;
    return {};
  }
  QStringList Answer = OpenAnswers.front();
  OpenAnswers.pop_front();
  return Answer;
}

QString TScriptedPrompts::SaveFile(QWidget*, const QString& Title, const QString& Proposed, const QString&,
                                   int& FilterIndex) {
  Calls.push_back({"SaveFile", QMessageBox::NoIcon, Title, Proposed, {}, FilterIndex, {}});
  if (SaveAnswers.empty()) {
    ++Unexpected;
    return {};
  }
  const TSaveAnswer Answer = SaveAnswers.front();
  SaveAnswers.pop_front();
  if (Answer.FileName.isEmpty()) return {};
  FilterIndex = Answer.FilterIndex;
  return Answer.FileName;
}

bool TScriptedPrompts::ChooseFont(QWidget*, QFont& Font, bool FixedPitchOnly) {
  Calls.push_back({"ChooseFont", QMessageBox::NoIcon, QString(), FixedPitchOnly ? "fixed" : "", {}, 0, {}});
  Calls.back().Font = Font;
  if (FontAnswers.empty()) {
    ++Unexpected;
    return false;
  }
  const std::optional<QFont> Answer = FontAnswers.front();
  FontAnswers.pop_front();
  if (!Answer) return false;
  Font = *Answer;
  return true;
}

bool TScriptedPrompts::ChooseColour(QWidget*, QColor& Colour) {
  Calls.push_back({"ChooseColour", QMessageBox::NoIcon, QString(), QString(), {}, 0, {}});
  if (ColourAnswers.empty()) {
    ++Unexpected;
    return false;
  }
  const std::optional<QColor> Answer = ColourAnswers.front();
  ColourAnswers.pop_front();
  if (!Answer) return false;
  Colour = *Answer;
  return true;
}
