// The body of the picture-format fuzz targets: arbitrary bytes through the
// loading path a file with the given extension takes, and through the open
// dialog's information query.  Reader warnings are ignored so that decoding
// goes on as far as the data allows.
#pragma once

#include <QBuffer>
#include <cstddef>
#include <cstdint>

#include "pictures/fileformat.h"

inline int FuzzLoad(const uint8_t* data, size_t size, const char* extension) {
  static const bool initialized = (PGInitialize(), true);
  (void)initialized;
  QBuffer buffer;
  buffer.setData(reinterpret_cast<const char*>(data), qsizetype(size));
  buffer.open(QIODevice::ReadOnly);
  TPixelGraphic picture;
  picture.ReadWarningAction = pgwaIgnore;
  try {
    picture.LoadFromStream(buffer, extension);
  } catch (const EPixelGraphic&) {
  }
  buffer.seek(0);
  if (TFileFormatReader* reader = FindReader(buffer, extension)) {
    try {
      reader->Info(buffer);
    } catch (const EPixelGraphic&) {
    }
  }
  return 0;
}
