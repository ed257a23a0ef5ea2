// Scaling pictures for display: the size a picture is shown at in a view of
// a given size, and the scaled pixels of any part of it.  No widgets, so the
// viewer's background thread, the pictures window, benchmarks and tests all
// share one resampler.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <atomic>
#include <cstdint>
#include <vector>

#include "pixelgraphic.h"

// The size a picture is shown at; "KAR" keeps the aspect ratio.
// The LongerEdge modes fit the picture into the view as if the view were
// turned to the picture's orientation: the picture's longer edge against the
// view's longer edge.  Enlarging and shrinking both is what Always does, so
// sEnlargeShrinkLongerEdgeKAR and sAlwaysLongerEdgeKAR give the same size.
enum TStretch {
  sNeverKAR,                    // the picture's own size
  sAlways,                      // fills the view
  sAlwaysKAR,                   // as large as fits
  sShrink,                      // each edge cut down to the view's
  sShrinkKAR,                   // made smaller to fit, never larger
  sEnlarge,                     // each edge raised to the view's
  sEnlargeKAR,                  // made larger to fit, never smaller
  sAlwaysLongerEdgeKAR,
  sShrinkLongerEdgeKAR,
  sEnlargeShrinkLongerEdgeKAR,
  sEnlargeLongerEdgeKAR,
  sZoomKAR                      // the zoom times the picture's size
};

// How pixels are scaled: nearest pixel; box average (bilinear when
// enlarging); box average weighing partly covered pixels by their share.
enum TStretchMode { smFast, smMedium, smPrecise };

// The shown size of a picture in a view whose client is `client`.  A zoom of
// 0 or less counts as 1.  An empty picture gives an empty size.
QSize PGStretchSize(TStretch stretch, QSize picture, QSize client, double zoom);

// A read-only view of a picture's rows that another thread can read while the
// picture is left alone.  Made on the picture's own thread (it flushes
// pending canvas drawing first).
struct TPGPixelSource {
  const uint8_t* Bits = nullptr;
  int Width = 0, Height = 0, Stride = 0;
  TPixelFormat Format = pf24Bit;
  std::vector<QRgb> Palette;  // for palette formats, 256 entries

  static TPGPixelSource Of(const TPixelGraphic& picture);
  bool Empty() const { return !Bits || Width <= 0 || Height <= 0; }
};

// Draws the part `target` (in shown coordinates) of the picture shown at
// `display` size into `out` (made RGB32 of target's size).  Any part comes
// out exactly as the same pixels of the whole.  False when `abort` was
// raised before it finished.
bool PGRenderRect(const TPGPixelSource& source, QSize display, QRect target, TStretchMode mode,
                  QImage& out, const std::atomic<bool>* abort = nullptr);
