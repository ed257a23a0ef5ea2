// One played camera: a picture that changes every few seconds, encoded once
// per change.
#pragma once

#include <QByteArray>
#include <QImage>

#include "options.h"

class TDemoCamera {
 public:
  struct TFrame {
    qint64 Time = -1;  // seconds since the epoch (UTC) when the frame began
    QByteArray Data;   // the encoded picture
  };

  TDemoCamera(int number, const TDemoOptions& options);
  // The frame shown at the given moment, encoded on first use.
  const TFrame& FrameAt(qint64 nowSeconds);

 private:
  QImage render(qint64 frameTime) const;
  QByteArray encode(const QImage& image) const;

  int number_;
  const TDemoOptions& options_;
  TFrame frame_;
};
