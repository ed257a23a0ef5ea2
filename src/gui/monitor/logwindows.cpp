#include "gui/monitor/logwindows.h"

#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <algorithm>
#include <iterator>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include "gui/common/enginetexts.h"
#include "net/httpcli.h"
#include "prefs/logmodels.h"

namespace {

QVBoxLayout* BareLayout(QWidget* window) {
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

// Status panels of fixed widths side by side, as many as fit: a narrow window
// cuts the last ones off at its edge instead of squeezing every text, and
// never grows to make room for them.
class TPanelRow : public QWidget {
 public:
  explicit TPanelRow(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setMinimumWidth(1);
  }
  void Add(QLabel* panel, int width) {
    panel->setParent(this);
    panel->setFixedWidth(width);
    panels_.append(panel);
    Place();
  }
  QSize sizeHint() const override {
    int width = 0, height = 0;
    for (const QLabel* p : panels_) {
      width += p->width();
      height = std::max(height, p->sizeHint().height());
    }
    return {width, height};
  }
  QSize minimumSizeHint() const override { return {1, sizeHint().height()}; }

 protected:
  void resizeEvent(QResizeEvent*) override { Place(); }

 private:
  void Place() {
    int x = 0;
    for (QLabel* p : panels_) {
      p->setGeometry(x, 0, p->width(), height());
      x += p->width();
    }
  }
  QList<QLabel*> panels_;
};

// Sizes are given at the usual desktop resolution and grow with a finer one.
int Scaled(const QWidget* w, int pixels) { return pixels * std::max(96, w->logicalDpiX()) / 96; }

}  // namespace

// ---- text views ----

TLogTextView::TLogTextView(TLogText& log, const QString& name, QWidget* parent) : QPlainTextEdit(parent) {
  setObjectName(name);
  setAccessibleName(name);
  setReadOnly(true);
  setUndoRedoEnabled(false);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The view follows its newest line until the user scrolls away from the end;
  // a change of height (maximised, restored, resized) keeps a following view
  // at the end, since the old position is no longer the end after it.
  QScrollBar* bar = verticalScrollBar();
  connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { follow_ = value >= bar->maximum(); });
  connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
    if (follow_) bar->setValue(maximum);
  });
  Reload(log);
  // The hooks stay with the model: one whose view is gone does nothing, and
  // the view never reaches back into the model, which may go first at exit.
  log.OnLineAppended = [view = QPointer<TLogTextView>(this)](const QString& line) {
    if (view) view->AppendLine(line);
  };
  log.OnLinesRemoved = [view = QPointer<TLogTextView>(this)](int lines) {
    if (view) view->RemoveTop(lines);
  };
  log.OnCleared = [view = QPointer<TLogTextView>(this)] {
    if (view) view->Reload(TLogText());
  };
}

void TLogTextView::Reload(const TLogText& log) {
  setPlainText(log.Text());
  hasLines_ = log.LineCount() > 0;
  follow_ = true;
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TLogTextView::AppendLine(const QString& line) {
  const bool follow = follow_;
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  if (hasLines_) cursor.insertBlock();
  cursor.insertText(line);
  hasLines_ = true;
  if (follow) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TLogTextView::RemoveTop(int lines) {
  if (lines <= 0) return;
  QTextDocument* doc = document();
  if (lines >= doc->blockCount()) {
    clear();
    hasLines_ = false;
    return;
  }
  QTextCursor cursor(doc);
  cursor.setPosition(doc->findBlockByNumber(lines).position(), QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
}

// ---- visit log ----

TLogForm::TLogForm(TLogText& log, QWidget* parent) : QWidget(parent) {
  setObjectName("LogForm");
  setWindowTitle(tr("Web Cam Visit Log"));
  setAccessibleName(windowTitle());
  info_ = new TLogTextView(log, "Info", this);
  auto* status = new QStatusBar(this);
  status->setObjectName("Status");
  status->setSizeGripEnabled(false);
  // The panels keep their 300 and 200 pixels; the window's edge cuts them,
  // and a tooltip shows a text the edge hides.
  auto* row = new TPanelRow(status);
  for (int i = 0; i < 2; ++i) {
    panels_[i] = new QLabel;
    panels_[i]->setObjectName(QStringLiteral("Status%1").arg(i));
    panels_[i]->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    panels_[i]->setTextFormat(Qt::PlainText);
    row->Add(panels_[i], Scaled(this, i == 0 ? 300 : 200));
  }
  status->addWidget(row, 1);
  QVBoxLayout* layout = BareLayout(this);
  layout->addWidget(info_);
  layout->addWidget(status);
}

void TLogForm::SetStatus(int panel, const QString& text) {
  if (panel < 0 || panel > 1) return;
  panels_[panel]->setText(text);
  panels_[panel]->setToolTip(text);
}

QString TLogForm::StatusText(int panel) const {
  return panel < 0 || panel > 1 ? QString() : panels_[panel]->text();
}

// ---- debug window ----

TDebugForm::TDebugForm(TLogText& log, QWidget* parent) : QWidget(parent) {
  setObjectName("DebugForm");
  setWindowTitle(tr("Debug Window"));
  setAccessibleName(windowTitle());
  text_ = new TLogTextView(log, "dwindow", this);
  BareLayout(this)->addWidget(text_);
}

// ---- session status ----

QString HttpStateName(int state) {
  static const char* const names[] = {"Ready", "Not Connected", "DNS Lookup", "Waiting Header", "Waiting Body",
                                      "Aborting"};
  return state >= 0 && state < int(std::size(names)) ? names[state] : "Unknown";
}

QString SessionStateReport(bool debugLinesOn, const THttpCli* client) {
  if (!debugLinesOn || !client) return QString();
  return QStringLiteral("State:=") + HttpStateName(client->State()) + QStringLiteral("  ReasonPhrase=") +
         client->ReasonPhrase();
}

TStatForm::TStatForm(TSessionList& sessions, TLogText& debugLog, QWidget* parent)
    : QWidget(parent), sessions_(sessions), debugLog_(debugLog) {
  setObjectName("StatForm");
  setWindowTitle(tr("Session Status "));
  setAccessibleName(windowTitle());
  conns_ = new QListWidget(this);
  conns_->setObjectName("Conns");
  conns_->setAccessibleName(tr("Conns"));
  conns_->setSelectionMode(QAbstractItemView::SingleSelection);
  BareLayout(this)->addWidget(conns_);
  Reload();
  sessions.OnRebuilt = [view = QPointer<TStatForm>(this)] {
    if (view) view->Reload();
  };
  sessions.OnLineChanged = [view = QPointer<TStatForm>(this)](int line) {
    if (view) view->LineChanged(line);
  };
  connect(conns_, &QListWidget::itemSelectionChanged, this, &TStatForm::SelectionChanged);
  connect(conns_, &QListWidget::itemDoubleClicked, this, &TStatForm::ConnsDblClick);
}

void TStatForm::Reload() {
  const QSignalBlocker block(conns_);
  conns_->clear();
  for (const QString& line : sessions_.Lines()) conns_->addItem(ShownEngineText(line));
  if (sessions_.Selected >= 0 && sessions_.Selected < conns_->count())
    conns_->setCurrentRow(sessions_.Selected);
}

void TStatForm::LineChanged(int line) {
  const QSignalBlocker block(conns_);
  const QStringList& lines = sessions_.Lines();
  while (conns_->count() <= line && conns_->count() < lines.size()) conns_->addItem(QString());
  if (line < conns_->count() && line < lines.size()) conns_->item(line)->setText(ShownEngineText(lines[line]));
}

void TStatForm::SelectionChanged() {
  const QList<QListWidgetItem*> selected = conns_->selectedItems();
  sessions_.Selected = selected.isEmpty() ? -1 : conns_->row(selected.first());
}

void TStatForm::ConnsDblClick() {
  const int session = sessions_.Selected + 1;
  if (session < 1 || !StateReport) return;
  const QString report = StateReport(session);
  if (report.isEmpty()) return;
  debugLog_.AppendLine(QString::number(session) + QStringLiteral(": ") + report);
}
