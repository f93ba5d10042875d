#pragma once
// Every question, message box and file/font/colour dialog of the window goes through
// this seam, so the tests answer from a script instead of blocking on a modal dialog.

#include <QColor>
#include <QFont>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QFileDialog;
class QWidget;

class TPrompts {
 public:
  virtual ~TPrompts() = default;

  // A question with the given buttons (Yes|No, Yes|No|Cancel, ...); returns the one
  // pressed, or QMessageBox::NoButton when the box was closed without one.
  virtual QMessageBox::StandardButton Question(QWidget* Parent, QMessageBox::Icon Icon, const QString& Title,
                                               const QString& Text, QMessageBox::StandardButtons Buttons) = 0;
  // A question whose answers are Choices, written out ("Save over it", "Reload it"), in
  // the order given; returns the index of the one pressed. Safe is the answer that loses
  // nothing: the default button, and what Escape or closing the box answers.
  virtual int Choose(QWidget* Parent, QMessageBox::Icon Icon, const QString& Title, const QString& Text,
                     const QStringList& Choices, int Safe) = 0;
  // A box with an OK button.
  virtual void Message(QWidget* Parent, QMessageBox::Icon Icon, const QString& Title, const QString& Text) = 0;

  // Files to open (several when Multiple); empty when cancelled. Filter is Qt's
  // "Name (*.ext);;Other (*)" form.
  virtual QStringList OpenFiles(QWidget* Parent, const QString& Title, const QString& Directory, const QString& Filter,
                                bool Multiple) = 0;
  // Files to open with a check box under the chooser (Option its caption, Checked its
  // state in and out). The box follows Suggest for the files picked until the user
  // clicks it; empty when cancelled.
  virtual QStringList OpenFilesWithOption(QWidget* Parent, const QString& Title, const QString& Filter,
                                          const QString& Option, bool& Checked,
                                          const std::function<bool(const QStringList&)>& Suggest) = 0;
  // A file to save; FilterIndex is 1-based in and out. Empty when cancelled.
  // Overwriting an existing file is confirmed by the dialog itself.
  virtual QString SaveFile(QWidget* Parent, const QString& Title, const QString& Proposed, const QString& Filter,
                           int& FilterIndex) = 0;
  // An existing folder; empty when cancelled.
  virtual QString ChooseDirectory(QWidget* Parent, const QString& Title, const QString& Directory) = 0;
  // A line of text, starting from Text; false when cancelled, Text is changed only on OK.
  virtual bool GetText(QWidget* Parent, const QString& Title, const QString& Label, QString& Text) = 0;

  // One of Items (0-based), Current chosen at first; -1 when cancelled.
  virtual int ChooseItem(QWidget* Parent, const QString& Title, const QString& Text, const QStringList& Items,
                         int Current) = 0;

  // False when cancelled; Font is changed only on OK.
  virtual bool ChooseFont(QWidget* Parent, QFont& Font, bool FixedPitchOnly) = 0;
  // False when cancelled; Colour is changed only on OK.
  virtual bool ChooseColour(QWidget* Parent, QColor& Colour) = 0;

  // Progress of long work, Done of Total steps, with a Cancel button; it shows only
  // once the work has taken about half a second. False once Cancel was pressed;
  // Done == Total closes it.
  virtual bool Progress(QWidget* Parent, const QString& Text, int Done, int Total) = 0;
};

// A name typed without an extension gets the one of the chosen filter ("games" saved
// as a disk image becomes "games.dsk"), following the filter as the user changes it.
void FollowFilterSuffix(QFileDialog& Dialog);

// The prompts in use: the Qt dialogs unless a test installed others.
TPrompts& Prompts();
// Installs Replacement (not owned; null restores the Qt dialogs) and returns the old one.
TPrompts* SetPrompts(TPrompts* Replacement);

// Shows the core's OK boxes (Notify.h) through Prompts() for as long as it lives.
class TNotifyToPrompts {
 public:
  explicit TNotifyToPrompts(QWidget* Parent = nullptr);
  ~TNotifyToPrompts();
  TNotifyToPrompts(const TNotifyToPrompts&) = delete;
  TNotifyToPrompts& operator=(const TNotifyToPrompts&) = delete;
};

// The test double: answers each prompt from its own queue and records every prompt.
// A prompt with nothing queued is counted in Unexpected and answered as cancelled.
class TScriptedPrompts : public TPrompts {
 public:
  struct TCall {
    // "Question", "Choose", "Message", "OpenFiles" (with an option too: Text is its caption), "SaveFile", "ChooseItem",
    // "ChooseDirectory", "GetText", "ChooseFont", "ChooseColour"
    QString Kind;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QString Title;
    QString Text;  // the box text, the proposed file name, or the text a GetText starts from
    QMessageBox::StandardButtons Buttons;
    int FilterIndex = 0;         // SaveFile: the index the dialog was opened with; ChooseItem: the first choice;
                                 // Choose: the safe answer
    QFont Font;                  // ChooseFont: the font the chooser was opened on
    QStringList Choices;         // Choose: the answers offered
    bool UnderProgress = false;  // asked while a progress box was open
  };
  struct TSaveAnswer {
    QString FileName;  // empty: cancel
    int FilterIndex = 1;
  };

  TScriptedPrompts();            // installs itself
  ~TScriptedPrompts() override;  // restores what was installed before

  std::deque<QMessageBox::StandardButton> Answers;
  std::deque<int> ChoiceAnswers;  // Choose: the index pressed
  std::deque<QStringList> OpenAnswers;
  // OpenFilesWithOption: the box as the user leaves it; none queued: as Suggest makes it.
  std::deque<bool> OptionAnswers;
  std::deque<TSaveAnswer> SaveAnswers;
  std::deque<int> ItemAnswers;                     // -1: cancel
  QStringList OfferedItems;                        // what the last ChooseItem offered
  std::deque<QString> DirectoryAnswers;            // empty: cancel
  std::deque<std::optional<QString>> TextAnswers;  // nullopt: cancel
  std::deque<std::optional<QFont>> FontAnswers;    // nullopt: cancel
  std::deque<std::optional<QColor>> ColourAnswers;
  std::vector<TCall> Calls;
  int Unexpected = 0;
  // Progress texts shown, in order (not in Calls); Cancel is pressed once Done reaches
  // CancelProgressAt (-1: never).
  QStringList ProgressTexts;
  int CancelProgressAt = -1;
  bool ProgressOpen = false;  // a progress box is up (not yet closed by Done == Total)

  // The calls of one kind, in order.
  std::vector<TCall> CallsOf(const QString& Kind) const;

  QMessageBox::StandardButton Question(QWidget* Parent, QMessageBox::Icon Icon, const QString& Title,
                                       const QString& Text, QMessageBox::StandardButtons Buttons) override;
  int Choose(QWidget* Parent, QMessageBox::Icon Icon, const QString& Title, const QString& Text,
             const QStringList& Choices, int Safe) override;
  void Message(QWidget* Parent, QMessageBox::Icon Icon, const QString& Title, const QString& Text) override;
  QStringList OpenFiles(QWidget* Parent, const QString& Title, const QString& Directory, const QString& Filter,
                        bool Multiple) override;
  QStringList OpenFilesWithOption(QWidget* Parent, const QString& Title, const QString& Filter, const QString& Option,
                                  bool& Checked, const std::function<bool(const QStringList&)>& Suggest) override;
  QString SaveFile(QWidget* Parent, const QString& Title, const QString& Proposed, const QString& Filter,
                   int& FilterIndex) override;
  int ChooseItem(QWidget* Parent, const QString& Title, const QString& Text, const QStringList& Items,
                 int Current) override;
  QString ChooseDirectory(QWidget* Parent, const QString& Title, const QString& Directory) override;
  bool GetText(QWidget* Parent, const QString& Title, const QString& Label, QString& Text) override;
  bool ChooseFont(QWidget* Parent, QFont& Font, bool FixedPitchOnly) override;
  bool ChooseColour(QWidget* Parent, QColor& Colour) override;
  bool Progress(QWidget* Parent, const QString& Text, int Done, int Total) override;

 private:
  TPrompts* FPrevious;
};
