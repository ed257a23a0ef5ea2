// Small pictures with a different value in nearly every pixel, in each pixel
// format, and a short digest of scaled output: tests that pin what the
// display scaling draws compare digests against ones recorded from a known
// good build.
#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QImage>
#include <memory>
#include <vector>

#include "pictures/pixelgraphic.h"

namespace rvtest {

inline std::unique_ptr<TPixelGraphic> FormatPattern(TPixelFormat format) {
  auto pic = std::make_unique<TPixelGraphic>();
  switch (format) {
    case pf24Bit:
      pic->SetSize(97, 61, pf24Bit);
      for (int y = 0; y < 61; ++y)
        for (int x = 0; x < 97; ++x)
          pic->SetPixelColor(x, y, PGRGB(x * 37 + y * 11, x * x + y * 3, (x ^ y) * 5));
      break;
    case pf8Bit: {
      pic->SetSize(45, 31, pf8Bit);
      std::vector<TColor> palette(256);
      for (int i = 0; i < 256; ++i) palette[size_t(i)] = PGRGB(i, 255 - i, i * 7);
      pic->SetPalette(palette.data(), 256);
      for (int y = 0; y < 31; ++y)
        for (int x = 0; x < 45; ++x) pic->SetPixel(x, y, (x * 5 + y * 9) & 255);
      break;
    }
    case pf4Bit:
      pic->SetSize(33, 19, pf4Bit);
      pic->SetPaletteKind(pkSystem16);
      for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 33; ++x) pic->SetPixel(x, y, (x + 2 * y) % 16);
      break;
    case pf1Bit:
      pic->SetSize(41, 23, pf1Bit);
      pic->SetPaletteKind(pkBlackWhite);
      for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 41; ++x) pic->SetPixel(x, y, (x / 3 + y / 2) & 1);
      break;
  }
  return pic;
}

// Adds an image's size and RGB pixels to a running digest.
inline void AddToDigest(QCryptographicHash& hash, const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  const int w = rgb.width(), h = rgb.height();
  hash.addData(QByteArrayView(reinterpret_cast<const char*>(&w), sizeof w));
  hash.addData(QByteArrayView(reinterpret_cast<const char*>(&h), sizeof h));
  for (int y = 0; y < h; ++y)
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(rgb.constScanLine(y)), qsizetype(w) * 4));
}

inline QByteArray ShortDigest(const QCryptographicHash& hash) { return hash.result().toHex().left(16); }

}  // namespace rvtest
