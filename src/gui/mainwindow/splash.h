// The start-up window: shown and painted at once, closed when the windows
// have been made and the collection timer runs.
#pragma once

#include <QIcon>
#include <QWidget>

class TToolPanel;

class TSplashForm : public QWidget {
  Q_OBJECT
 public:
  TSplashForm();
  // Shows it centred and paints it before the rest of start-up runs.
  void ShowNow();
  TToolPanel* Panel() const { return panel_; }

 private:
  TToolPanel* panel_;
};

// The picture of the splash window and the About box: a camera before a sky.
QPixmap SplashPicture(const QSize& size);
// The program's icon: the theme's, else the camera drawn small.
QIcon AppIcon();
