// The log windows follow their text line by line.  Side by side: one more
// line in a long log shown by our view, and by a plain text view that reloads
// the whole text for every line (what a view without line news has to do).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>

#include "prefs/logmodels.h"
#include "gui/monitor/logwindows.h"

namespace {

QString Line(int i) { return QStringLiteral("12:34:56 Harbour Cam: Fresh Image Saved as harbour-%1.jpg").arg(i); }

// state.range(0): lines in the log before the timing starts; the writers'
// trimming runs after every line, as in the engine, when range(1) is 1.
void Fill(TLogText& log, int lines) {
  for (int i = 0; i < lines; ++i) log.AppendLine(Line(i));
}

// One timed line each: appended, trimmed when asked, and painted.
void AddLines(benchmark::State& state, TLogText& log, QWidget& view) {
  view.resize(314, 300);
  view.show();
  int i = 0;
  for (auto _ : state) {
    log.AppendLine(Line(i++));
    if (state.range(1)) log.RemoveLines();
    QApplication::processEvents();
  }
}

void BM_FollowingView(benchmark::State& state) {
  TLogText log;
  Fill(log, int(state.range(0)));
  TLogTextView view(log, "Info");
  AddLines(state, log, view);
}

void BM_ReloadingView(benchmark::State& state) {
  TLogText log;
  Fill(log, int(state.range(0)));
  QPlainTextEdit view;
  view.setReadOnly(true);
  view.setUndoRedoEnabled(false);
  view.setLineWrapMode(QPlainTextEdit::NoWrap);
  log.OnChanged = [&] { view.setPlainText(log.Text()); };
  AddLines(state, log, view);
}

// A log kept short by the writers (about 330 lines), and 20000 lines untrimmed.
BENCHMARK(BM_FollowingView)->Args({330, 1})->Args({20000, 0});
BENCHMARK(BM_ReloadingView)->Args({330, 1})->Args({20000, 0});

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
