/*
 * Routes every message box through one replaceable asker. Asker() returns the asker installed by
 * SetAsker when there is one, and otherwise a TMessageBoxAsker built on first use. MessageDlg only
 * forwards to it. The real asker builds a modal QMessageBox from the type's icon and translated
 * caption. The scripted one records each call and pops prepared answers.
 */
#include "gui/common/asker.h"

#include <QCoreApplication>
#include <QWidget>

namespace {

// Not owned here; null means Asker() falls back to the real message boxes.
TAsker* installed = nullptr;

QString CaptionOf(TMsgType type) {
  switch (type) {
    case TMsgType::Warning: return QCoreApplication::translate("TMessageBoxAsker", "Warning");
    case TMsgType::Error: return QCoreApplication::translate("TMessageBoxAsker", "Error");
    case TMsgType::Information: return QCoreApplication::translate("TMessageBoxAsker", "Information");
    case TMsgType::Confirmation: return QCoreApplication::translate("TMessageBoxAsker", "Confirm");
  }
  // Reached only for a value outside the four enumerators, such as one cast from an int; the box
  // then has an empty caption.
  return {};
}

QMessageBox::Icon IconOf(TMsgType type) {
  switch (type) {
    case TMsgType::Warning: return QMessageBox::Warning;
    case TMsgType::Error: return QMessageBox::Critical;
    case TMsgType::Information: return QMessageBox::Information;
    case TMsgType::Confirmation: return QMessageBox::Question;
  }
  // Same out-of-range case as the caption: the box shows no icon.
  return QMessageBox::NoIcon;
}

}  // namespace

TAsker& Asker() {
  // A function-local static, so it is constructed on the first call to Asker() and shared by every
  // later call.
  static TMessageBoxAsker real;
  return installed ? *installed : real;
}

void SetAsker(TAsker* asker) { installed = asker; }

QMessageBox::StandardButton MessageDlg(const QString& text, TMsgType type,
                                       QMessageBox::StandardButtons buttons, QWidget* parent) {
  return Asker().Ask(parent, type, text, buttons);
}

QMessageBox::StandardButton TMessageBoxAsker::Ask(QWidget* parent, TMsgType type, const QString& text,
                                                  QMessageBox::StandardButtons buttons) {
  QMessageBox box(IconOf(type), CaptionOf(type), text, buttons, parent);
  // Messages are plain texts; a "<" in a site title must not turn into markup.
  box.setTextFormat(Qt::PlainText);
  box.setObjectName(QStringLiteral("MessageDlg"));
  // With a single button, Escape and Enter both answer it.
  if (buttons == QMessageBox::Cancel || buttons == QMessageBox::Ok) {
    box.setDefaultButton(QMessageBox::StandardButton(int(buttons)));
    box.setEscapeButton(QMessageBox::StandardButton(int(buttons)));
  } else if (buttons & QMessageBox::Yes) {
    box.setDefaultButton(QMessageBox::Yes);
  }
  // exec blocks in a modal loop and returns the pressed standard button as an int, which is cast
  // back unchanged.
  const int result = box.exec();
  return QMessageBox::StandardButton(result);
}

QMessageBox::StandardButton TScriptedAsker::Ask(QWidget*, TMsgType type, const QString& text,
                                                QMessageBox::StandardButtons buttons) {
  Texts << text;
  LastButtons = buttons;
  LastType = type;
  // Text, buttons and type are recorded before this check, so even a question answered by Fallback
  // shows up in Texts; with an empty queue every call gets Fallback, which is Cancel unless the
  // test changes it.
  if (Answers.empty()) return Fallback;
  const QMessageBox::StandardButton answer = Answers.front();
  Answers.pop_front();
  return answer;
}
