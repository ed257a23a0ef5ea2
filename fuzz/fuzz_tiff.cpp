// libFuzzer target: arbitrary bytes through the loading path a .tif file takes
// and through the open dialog's information query.
#include <QBuffer>
#include <cstddef>
#include <cstdint>

#include "pictures/fileformat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool initialized = (PGInitialize(), true);
  (void)initialized;
  QBuffer buffer;
  buffer.setData(reinterpret_cast<const char*>(data), qsizetype(size));
  buffer.open(QIODevice::ReadOnly);
  TPixelGraphic picture;
  try {
    picture.LoadFromStream(buffer, "tif");
  } catch (const EPixelGraphic&) {
  }
  buffer.seek(0);
  if (TFileFormatReader* reader = FindReader(buffer, "tif")) {
    try {
      reader->Info(buffer);
    } catch (const EPixelGraphic&) {
    }
  }
  return 0;
}
