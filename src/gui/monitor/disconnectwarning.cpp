/*
 * Builds a non-modal, always-on-top dialog with a large red wrapped message and three centred
 * buttons. Each button, and Escape, hides the window first and then runs its std::function hook.
 * Empty hooks are skipped, so only hiding happens.
 */
#include "gui/monitor/disconnectwarning.h"

#include "gui/common/qtglue.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// The warning must be read across the room before the line drops.
constexpr int kMessagePixels = 16;
// The label's minimum width, which sets where the message wraps and so the dialog's fixed width.
constexpr int kMessageWidth = 340;
constexpr int kMargin = 16;
constexpr int kBottomMargin = 12;
constexpr int kSpacing = 14;

// autoDefault is off so that Enter triggers only the button marked default, not whichever button
// has focus.
QPushButton* MakeButton(const QString& name, const QString& caption, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  button->setAccessibleName(caption);
  button->setAutoDefault(false);
  return button;
}

}  // namespace

TDisForm::TDisForm(QWidget* parent) : QDialog(parent) {
  setObjectName("DisForm");
  setWindowTitle(tr("Disconnection Warning"));
  setAccessibleName(windowTitle());
  // A dialog frame with a caption but no title-bar buttons, above everything.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
  setModal(false);

  message_ = new QLabel(
      tr("The session has reached the specified maximum period and will shortly be automatically "
      "disconnected unless Reset "),
      this);
  message_->setObjectName("Label1");
  message_->setWordWrap(true);
  message_->setAlignment(Qt::AlignCenter);
  QFont font = message_->font();
  font.setPixelSize(kMessagePixels);
  message_->setFont(font);
  QPalette palette = message_->palette();
  palette.setColor(QPalette::WindowText, Qt::red);
  message_->setPalette(palette);
  message_->setMinimumWidth(kMessageWidth);

  close_ = MakeButton("doClose", tr("Close"), this);
  reset_ = MakeButton("doReset", tr("Reset"), this);
  disconnect_ = MakeButton("doDisconnect", tr("Disconnect"), this);
  // Reset is the default button, so Enter chooses it.
  reset_->setDefault(true);
  connect(close_, &QPushButton::clicked, this, &TDisForm::doCloseClick);
  connect(reset_, &QPushButton::clicked, this, &TDisForm::doResetClick);
  connect(disconnect_, &QPushButton::clicked, this, &TDisForm::doDisconnectClick);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  // The stretches on both sides keep the three buttons centred together.
  for (QPushButton* b : {close_, reset_, disconnect_}) buttons->addWidget(b);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kMargin, kMargin, kMargin, kBottomMargin);
  layout->setSpacing(kSpacing);
  layout->addWidget(message_);
  layout->addLayout(buttons);
  // The size is fixed after the layout is filled, so sizeHint already counts the message and the
  // buttons.
  setFixedSize(sizeHint());
}

void TDisForm::ShowWarning() {
  CentreOnScreen(this);
  show();
  raise();
  activateWindow();
  // Focus goes to Reset so that a key press right after the window appears resets the limit.
  reset_->setFocus();
}

void TDisForm::Run(const std::function<void()>& callback) {
  // Hiding comes first, so a callback that shows the warning again leaves it shown.
  hide();
  if (callback) callback();
}

void TDisForm::doResetClick() { Run(OnReset); }
void TDisForm::doDisconnectClick() { Run(OnDisconnect); }
void TDisForm::doCloseClick() { Run(OnClose); }
// Escape goes through the Close path, so it hides the window and runs OnClose instead of QDialog's
// default reject.
void TDisForm::reject() { doCloseClick(); }
