/*
 * Implements the shared helpers: the byte cursor's end-of-data raise, bounded reading of a whole
 * stream, picture size checks and writes that must complete.
 */
#include "formatio.h"

void TPGByteReader::eof() const {
  raise_(PGMessage(TPGMsg::UnexpectedEOF));
  // raise_ must throw; make sure nothing continues on a broken promise.
  throw EPixelGraphic(TPGMsg::UnexpectedEOF);
}

QByteArray PGReadAll(QIODevice& stream, void (*raise)(const std::string&), qint64 limit) {
  QByteArray data;
  // Sequential devices report no size, so -1 skips both the early check and the reservation, and
  // the limit is then enforced chunk by chunk.
  const qint64 known = stream.isSequential() ? -1 : stream.size() - stream.pos();
  if (known > limit) raise(PGMessage(TPGMsg::PictureTooLarge, std::to_string(known) + " bytes"));
  if (known > 0) data.reserve(known);
  char chunk[65536];
  for (;;) {
    const qint64 n = stream.read(chunk, sizeof chunk);
    if (n <= 0) break;
    if (data.size() + n > limit)
      raise(PGMessage(TPGMsg::PictureTooLarge, "more than " + std::to_string(limit) + " bytes"));
    data.append(chunk, int(n));
  }
  return data;
}

void PGCheckPictureSize(int64_t width, int64_t height, void (*raise)(const std::string&)) {
  if (width <= 0 || height <= 0) raise(PGMessage(TPGMsg::WidthOrHeightZero));
  // The per-side tests come first, so the product is only formed from sides no larger than
  // kPGMaxPixels.
  if (width > kPGMaxPixels || height > kPGMaxPixels || width * height > kPGMaxPixels)
    raise(PGMessage(TPGMsg::PictureTooLarge, std::to_string(width) + " x " + std::to_string(height)));
}

void PGWrite(QIODevice& stream, const void* data, qint64 size) {
  if (size <= 0) return;
  if (stream.write(static_cast<const char*>(data), size) != size)
    throw EPixelGraphic(PGMessage(TPGMsg::Failed, "Write") + ": " + stream.errorString().toStdString());
}
