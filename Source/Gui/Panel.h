#pragma once
// The caption bars above the workspace tree and the detail list.

#include <QFrame>
#include <QString>

// A caption bar: a lowered panel whose caption, like a menu caption, shows "&&" as "&".
class TPanel : public QFrame {
  Q_OBJECT
 public:
  explicit TPanel(const QString& InitialCaption, QWidget* Parent);
  QString Caption() const { return FCaption; }
  void SetCaption(const QString& NewCaption);
  // The caption as the user sees it.
  QString DisplayedText() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  QString FCaption;
};
