// A camera scene for difference-hash tests: flat grey fields on the hash's
// own 9x8 grid, neighbours far apart in brightness, so that re-encoding can
// never flip a bit, and the seed picks the scene.  (A smooth gradient hashes
// to all zeros; flat fields straddling the grid would hash to noise.)
#pragma once

#include <QBuffer>

#include "pictures/pixelgraphic.h"

namespace rvtest {

inline void HashScene(TPixelGraphic& pic, int w, int h, unsigned seed) {
  pic.SetSize(w, h, pf24Bit);
  unsigned state = seed * 2654435761u + 1;
  int fields[8][9];
  for (auto& row : fields) {
    int g = int((state = state * 1103515245u + 12345u) >> 24);
    for (int& f : row) {
      f = g;
      g = (g + 48 + int((state = state * 1103515245u + 12345u) >> 24) % 160) % 256;
    }
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int g = fields[y * 8 / h][x * 9 / w];
      pic.SetPixelColor(x, y, PGRGB(g, g, g));
    }
}

// The scene as a camera sends it: a JPEG at the given quality.
inline QByteArray HashSceneJpeg(int w, int h, unsigned seed, int quality) {
  TPixelGraphic pic;
  HashScene(pic, w, h, seed);
  PGSettings().JPEGQuality = quality;
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  pic.SaveToStream(out, ".jpg");
  return out.data();
}

}  // namespace rvtest
