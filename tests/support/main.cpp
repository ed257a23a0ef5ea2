// Test entry: a QGuiApplication (offscreen unless a platform was chosen) so
// that fonts and QPainter text work, and the format registries filled.
#include <QGuiApplication>
#include <gtest/gtest.h>

#include "pictures/fileformat.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  PGInitialize();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
