// The demo camera's command line.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

struct TDemoFormat {
  const char* Name;         // as given to --format
  const char* Extension;    // of the camera paths and the picture writer
  const char* ContentType;
};

struct TDemoOptions {
  quint16 Port = 0;  // 0: any free port
  QString PortFile;
  int Cameras = 1;
  int EverySeconds = 5;
  const TDemoFormat* Format = nullptr;
  QSize Size{320, 240};
  bool RequireAuth = false;
  QString User, Password;
  bool Quiet = false;
  bool Help = false;
  bool Version = false;
};

extern const char kDemoUsage[];

// Fills options from the arguments (without the program name); returns an
// error text, empty on success.
QString ParseDemoOptions(const QStringList& args, TDemoOptions& options);
