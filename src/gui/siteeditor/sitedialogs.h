// The dialogs the site editor and its pages open.  Each has a default (the
// sections to import through the site selection dialog); the main window may
// put its own windows in (the corrections dialog) and tests answer them
// without a modal loop.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;
class TPixelGraphic;

struct TSitesFormDialogs {
  // A file name, empty when cancelled.
  std::function<QString(QWidget* parent, const QString& dir, const QString& file)> OpenImportFile;
  std::function<QString(QWidget* parent, const QString& dir, const QString& file)> SaveExportFile;
  // The starting date text of a dated export; nullopt when cancelled.
  std::function<std::optional<QString>(QWidget* parent, const QString& offered)> ExportStart;
  // The sections to import, in the order given.
  std::function<QStringList(QWidget* parent, const QStringList& sections)> ChooseSections;
  std::function<std::optional<QFont>(QWidget* parent, const QFont& font)> ChooseFont;
  std::function<std::optional<QColor>(QWidget* parent, const QColor& colour)> ChooseColour;
  // A directory, empty when cancelled.
  std::function<QString(QWidget* parent, const QString& start)> ChooseDirectory;
  // Brightness, contrast and gamma with the picture as preview; true when
  // accepted.  Empty: Corrections only checks that the last picture loads.
  std::function<bool(QWidget* parent, TPixelGraphic& picture, int& bright, double& contrast,
                     double& gamma)>
      Corrections;
};
