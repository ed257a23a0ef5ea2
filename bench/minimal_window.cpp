// The peer of the desktop program's start-up timing: a Qt Widgets program
// that shows one empty main window and ends as soon as it is up.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <cstdlib>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.resize(630, 466);
  window.show();
  QTimer::singleShot(0, &app, [] { std::_Exit(0); });
  return app.exec();
}
