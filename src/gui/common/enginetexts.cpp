#include "gui/common/enginetexts.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <vector>

namespace {

// Every text the engine reports to a window, with %1, %2 where it joins in a
// value.  Longer forms come before the shorter ones they begin with.
const char* const kTexts[] = {
    // Main window status bar: dial-up, sessions, running command, free space.
    QT_TRANSLATE_NOOP("TEngineTexts", "DUN:"),
    QT_TRANSLATE_NOOP("TEngineTexts", "DUN: Not Installed"),
    QT_TRANSLATE_NOOP("TEngineTexts", "DUN: Offline"),
    QT_TRANSLATE_NOOP("TEngineTexts", "DUN: %1 - %2"),
    QT_TRANSLATE_NOOP("TEngineTexts", "Sessions: All Idle"),
    QT_TRANSLATE_NOOP("TEngineTexts", "Sessions: %1"),
    QT_TRANSLATE_NOOP("TEngineTexts", "Single Continuous"),
    QT_TRANSLATE_NOOP("TEngineTexts", "Multiple Continuous"),
    QT_TRANSLATE_NOOP("TEngineTexts", "Multiple Auto"),
    QT_TRANSLATE_NOOP("TEngineTexts", "All Once"),
    QT_TRANSLATE_NOOP("TEngineTexts", "%1 space left %2 - Not saved: disk full"),
    QT_TRANSLATE_NOOP("TEngineTexts", "%1 space left %2 - Not saved: less than %3 MB free"),
    QT_TRANSLATE_NOOP("TEngineTexts", "%1 space left %2"),
    // The visit log's status line.
    QT_TRANSLATE_NOOP("TEngineTexts", "Waiting for Sessions to Stop"),
    QT_TRANSLATE_NOOP("TEngineTexts", "No More Free Sessions"),
    QT_TRANSLATE_NOOP("TEngineTexts", "No Sites Have Auto Collection Specified"),
    QT_TRANSLATE_NOOP("TEngineTexts", "Must Select a Session to Stop"),
    QT_TRANSLATE_NOOP("TEngineTexts", "Waiting for Connection"),
    QT_TRANSLATE_NOOP("TEngineTexts", "Connection Failed - %1"),
    QT_TRANSLATE_NOOP("TEngineTexts", "Connection Terminated"),
    QT_TRANSLATE_NOOP("TEngineTexts", "Must Define a Web Cam Site First"),
    QT_TRANSLATE_NOOP("TEngineTexts", "Loading Web Cam Site Details"),
    QT_TRANSLATE_NOOP("TEngineTexts", "Saving WebCam Site Details"),
    // Questions and errors.
    QT_TRANSLATE_NOOP("TEngineTexts", "Close Down Dial-Up Connection?"),
    QT_TRANSLATE_NOOP("TEngineTexts", "Connection: %1\nDUN Logon Details Need Completion\nCancel Connection?"),
    QT_TRANSLATE_NOOP("TEngineTexts", "RAS Failure, Terminating"),
    // The pictures window's status bar.
    QT_TRANSLATE_NOOP("TEngineTexts", "No Image to Display"),
    QT_TRANSLATE_NOOP("TEngineTexts", "Saved OK, But Too Many Images to Display"),
    QT_TRANSLATE_NOOP("TEngineTexts", "Image %1Wx%2H"),
    QT_TRANSLATE_NOOP("TEngineTexts", "Image at %1, age %2 min(s)"),
    QT_TRANSLATE_NOOP("TEngineTexts", "Image at %1, age %2 hour(s)"),
    QT_TRANSLATE_NOOP("TEngineTexts", "Image at %1, age days"),
    // The session status window: a session's number, its site and its step.
    QT_TRANSLATE_NOOP("TEngineTexts", "%1: Idle"),
    QT_TRANSLATE_NOOP("TEngineTexts", "%1: %2 - Contacting Server"),
    QT_TRANSLATE_NOOP("TEngineTexts", "%1: %2 - Contacted Server, Getting Header"),
    QT_TRANSLATE_NOOP("TEngineTexts", "%1: %2 - Getting Body, size %3"),
    QT_TRANSLATE_NOOP("TEngineTexts", "%1: %2 - Getting %3 of %4"),
    QT_TRANSLATE_NOOP("TEngineTexts", "%1: %2 - Getting %3"),
    QT_TRANSLATE_NOOP("TEngineTexts", "%1: %2 - Finished Request, actual %3"),
};

struct TShape {
  const char* source;
  QRegularExpression match;  // the whole text, each %n a captured part
  std::vector<int> order;    // the placeholder number of each capture
};

const std::vector<TShape>& Shapes() {
  static const std::vector<TShape> shapes = [] {
    std::vector<TShape> made;
    static const QRegularExpression placeholder(QStringLiteral("%(\\d)"));
    for (const char* source : kTexts) {
      const QString text = QString::fromUtf8(source);
      QString pattern;
      std::vector<int> order;
      qsizetype at = 0;
      for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        pattern += QRegularExpression::escape(text.mid(at, m.capturedStart() - at)) + QStringLiteral("(.*?)");
        order.push_back(m.captured(1).toInt());
        at = m.capturedEnd();
      }
      pattern += QRegularExpression::escape(text.mid(at));
      made.push_back({source, QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                                                 QRegularExpression::DotMatchesEverythingOption),
                      std::move(order)});
    }
    return made;
  }();
  return shapes;
}

}  // namespace

QString ShownEngineText(const QString& text) {
  if (text.isEmpty()) return text;
  for (const TShape& shape : Shapes()) {
    const QRegularExpressionMatch m = shape.match.match(text);
    if (!m.hasMatch()) continue;
    QString shown = QCoreApplication::translate("TEngineTexts", shape.source);
    if (shape.order.empty()) return shown;
    // The parts go in as they came (a site title is never translated), in
    // one pass, so that a "%2" inside a title stays as it is.
    std::vector<QString> parts(shape.order.size());
    for (size_t i = 0; i < shape.order.size(); ++i) parts[size_t(shape.order[i]) - 1] = m.captured(int(i) + 1);
    switch (parts.size()) {
      case 1: return shown.arg(parts[0]);
      case 2: return shown.arg(parts[0], parts[1]);
      case 3: return shown.arg(parts[0], parts[1], parts[2]);
      default: return shown.arg(parts[0], parts[1], parts[2], parts[3]);
    }
  }
  return text;
}
