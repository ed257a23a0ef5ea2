/*
 * Converts the program's stored colours and fonts to Qt's forms and back, and holds the window
 * helpers every dialog uses. Fonts go through the caption font rules; everything else uses plain
 * Qt calls.
 */
#include "gui/common/qtglue.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include "sites/captionfont.h"

QColor ToQColor(uint32_t colour) {
  // Byte 0 is red, byte 1 green and byte 2 blue; for example 0x00FF8000 gives red 0x00, green 0x80
  // and blue 0xFF, and bits 24 to 31 are masked off.
  return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

uint32_t FromQColor(const QColor& colour) {
  // Alpha is dropped and the top byte is always zero, so FromQColor(ToQColor(c)) gives c with its
  // top byte cleared.
  return uint32_t(colour.red()) | uint32_t(colour.green()) << 8 | uint32_t(colour.blue()) << 16;
}

QFont ToQFont(const TStoredFont& stored) { return CaptionQFont(stored); }

TStoredFont FromQFont(const QFont& font, int colour) { return StoredCaptionFont(font, colour); }

void CentreOnScreen(QWidget* window) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen, as on a display-less platform, the window stays where it is.
  if (!screen) return;
  QRect frame(QPoint(), window->size());
  frame.moveCenter(screen->availableGeometry().center());
  window->move(frame.topLeft());
}

QDialogButtonBox* OkCancelButtons(QDialog* dialog, const QString& okName, const QString& cancelName) {
  // Created as a child of the dialog, which owns and deletes it.
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  const struct {
    QDialogButtonBox::StandardButton which;
    QString caption, name;
  } buttons[] = {{QDialogButtonBox::Ok, QCoreApplication::translate("OkCancelButtons", "OK"), okName},
                 {QDialogButtonBox::Cancel, QCoreApplication::translate("OkCancelButtons", "Cancel"), cancelName}};
  for (const auto& b : buttons) {
    QPushButton* button = box->button(b.which);
    // The captions come from this program's own translation context, so they follow the program's
    // language even when Qt's translations are not installed.
    button->setText(b.caption);
    button->setObjectName(b.name);
    button->setAccessibleName(b.caption);
  }
  QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return box;
}

void PlainReadOnlyFields(QWidget* root) {
  for (QLineEdit* field : root->findChildren<QLineEdit*>()) {
    if (!field->isReadOnly()) continue;
    QPalette palette = field->palette();
    // Base is the field's fill colour; giving it the Window colour makes the field blend into the
    // dialog, while editable fields keep their own palette.
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    field->setPalette(palette);
  }
}
