// The disconnection warning: shown when a dial-up connection has been online
// for the set number of minutes, it offers to reset the limit, to hang up at
// once or just to close.
//
// The main window makes one at start-up and connects the buttons to the engine:
//   auto* dis = new TDisForm(mainWindow);
//   dis->OnReset = [&] { engine.DisWarningReset(); };
//   dis->OnDisconnect = [&] { engine.DisWarningDisconnect(); };
//   dis->OnClose = [&] { engine.DisWarningClose(); };
// and shows it (dis->ShowWarning()) or hides it (dis->hide()) as the engine's
// report asks.  Each button closes the window and then runs its callback; the
// engine may close it as well, which does no harm.
#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;

class TDisForm : public QDialog {
  Q_OBJECT
 public:
  explicit TDisForm(QWidget* parent = nullptr);

  std::function<void()> OnReset, OnDisconnect, OnClose;

  // Shows the warning without waiting for it, centred and in front, with
  // Reset focused.
  void ShowWarning();

  void doResetClick();
  void doDisconnectClick();
  void doCloseClick();
  void reject() override;  // Escape: the same as Close

 private:
  void Run(const std::function<void()>& callback);

  QLabel* message_;
  QPushButton* close_;
  QPushButton* reset_;
  QPushButton* disconnect_;
};
