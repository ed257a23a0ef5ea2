// The few conversions between the program's stored forms and Qt's, and the
// window habits every window shares, in one place so that no two windows
// disagree about them.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <cstdint>

class QDialog;
class QDialogButtonBox;
class QWidget;
struct TStoredFont;

// The program's 32-bit colour, as settings and site files hold it: red in the
// lowest byte, then green, then blue; the top byte is ignored.
QColor ToQColor(uint32_t colour);
uint32_t FromQColor(const QColor& colour);

// A stored font as a QFont and back, by the rule captions are drawn with
// (sites/captionfont.h), so a font shows in a window at the size it is
// drawn on a picture.  The colour is not part of a QFont: FromQFont takes it.
QFont ToQFont(const TStoredFont& stored);
TStoredFont FromQFont(const QFont& font, int colour);

// Centres a window of its current size on the primary screen's free area.
void CentreOnScreen(QWidget* window);

// An OK/Cancel row wired to the dialog's accept and reject.  The buttons keep
// the names windows and tests find them by; the caller places the row.
QDialogButtonBox* OkCancelButtons(QDialog* dialog, const QString& okName = QStringLiteral("OKButton"),
                                  const QString& cancelName = QStringLiteral("CancelButton"));

// Read-only text fields under root take the window's background, so that a
// value the user cannot type into does not look like one they can.
void PlainReadOnlyFields(QWidget* root);
