// Test entry: an application object (offscreen unless a platform was chosen)
// so that fonts and QPainter text work, and the format registries filled.
// Window tests get a full QApplication.
#ifdef RV_TEST_WIDGETS
#include <QApplication>
using TTestApplication = QApplication;
#else
#include <QGuiApplication>
using TTestApplication = QGuiApplication;
#endif
#include <gtest/gtest.h>

#include "pictures/fileformat.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TTestApplication app(argc, argv);
  PGInitialize();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
