#include "gui/monitor/disconnectwarning.h"

#include "gui/common/qtglue.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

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
  setWindowTitle("Disconnection Warning");
  setAccessibleName(windowTitle());
  // A dialog frame with a caption but no title-bar buttons, above everything.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
  setModal(false);

  message_ = new QLabel(
      "The session has reached the specified maximum period and will shortly be automatically "
      "disconnected unless Reset ",
      this);
  message_->setObjectName("Label1");
  message_->setWordWrap(true);
  message_->setAlignment(Qt::AlignCenter);
  QFont font = message_->font();
  font.setPixelSize(16);
  message_->setFont(font);
  QPalette palette = message_->palette();
  palette.setColor(QPalette::WindowText, Qt::red);
  message_->setPalette(palette);
  message_->setMinimumWidth(340);

  close_ = MakeButton("doClose", "Close", this);
  reset_ = MakeButton("doReset", "Reset", this);
  disconnect_ = MakeButton("doDisconnect", "Disconnect", this);
  reset_->setDefault(true);
  connect(close_, &QPushButton::clicked, this, &TDisForm::doCloseClick);
  connect(reset_, &QPushButton::clicked, this, &TDisForm::doResetClick);
  connect(disconnect_, &QPushButton::clicked, this, &TDisForm::doDisconnectClick);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  for (QPushButton* b : {close_, reset_, disconnect_}) buttons->addWidget(b);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 12);
  layout->setSpacing(14);
  layout->addWidget(message_);
  layout->addLayout(buttons);
  setFixedSize(sizeHint());
}

void TDisForm::ShowWarning() {
  CentreOnScreen(this);
  show();
  raise();
  activateWindow();
  reset_->setFocus();
}

void TDisForm::Run(const std::function<void()>& callback) {
  hide();
  if (callback) callback();
}

void TDisForm::doResetClick() { Run(OnReset); }
void TDisForm::doDisconnectClick() { Run(OnDisconnect); }
void TDisForm::doCloseClick() { Run(OnClose); }
void TDisForm::reject() { doCloseClick(); }
