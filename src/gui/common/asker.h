// Every message box of the windows goes through one asker, so that tests
// answer questions without a modal loop and see exactly what was asked.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <deque>

class QWidget;

enum class TMsgType { Warning, Error, Information, Confirmation };

class TAsker {
 public:
  virtual ~TAsker() = default;
  // Shows `text` with the given buttons; the button pressed (the Escape
  // button when the box was closed otherwise).
  virtual QMessageBox::StandardButton Ask(QWidget* parent, TMsgType type, const QString& text,
                                          QMessageBox::StandardButtons buttons) = 0;
};

// The asker in use: real message boxes unless a test installed its own.
TAsker& Asker();
void SetAsker(TAsker* asker);  // nullptr: real message boxes again

// Shorthand for Asker().Ask().
QMessageBox::StandardButton MessageDlg(const QString& text, TMsgType type,
                                       QMessageBox::StandardButtons buttons, QWidget* parent = nullptr);

// The real thing, also for a process that has no main window yet: a
// top-level box with the caption of its type ("Warning", "Error",
// "Information", "Confirm").
class TMessageBoxAsker : public TAsker {
 public:
  QMessageBox::StandardButton Ask(QWidget* parent, TMsgType type, const QString& text,
                                  QMessageBox::StandardButtons buttons) override;
};

// For tests: installs itself, records every text, answers from a queue and
// then with `Fallback`.
class TScriptedAsker : public TAsker {
 public:
  TScriptedAsker() { SetAsker(this); }
  ~TScriptedAsker() override { SetAsker(nullptr); }
  TScriptedAsker(const TScriptedAsker&) = delete;
  TScriptedAsker& operator=(const TScriptedAsker&) = delete;

  QMessageBox::StandardButton Ask(QWidget* parent, TMsgType type, const QString& text,
                                  QMessageBox::StandardButtons buttons) override;

  QStringList Texts;
  std::deque<QMessageBox::StandardButton> Answers;
  QMessageBox::StandardButton Fallback = QMessageBox::Cancel;
  QMessageBox::StandardButtons LastButtons;
  TMsgType LastType = TMsgType::Information;
};
