// A plain GIF encoder for the demo camera's pictures.
#pragma once

#include <QByteArray>

class QImage;

// One GIF89a picture with a fixed 256-colour palette (3 bits red, 3 green,
// 2 blue).  The codes are written literally and the code table is cleared
// before it grows, so the data stays valid without a real LZW compressor.
QByteArray EncodeGif(const QImage& image);
