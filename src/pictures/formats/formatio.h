// Shared helpers of the format readers and writers: bounded reading of a whole
// stream, bounds-checked byte access that raises the reader's own error, size
// checks before allocation and checked writing.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <cstdint>
#include <cstring>
#include <string>

#include "../pixelgraphic.h"

// Reads the rest of the stream into memory.  Streams larger than limit raise
// the reader's error (via raise, which must not return).
QByteArray PGReadAll(QIODevice& stream, void (*raise)(const std::string&), qint64 limit = qint64(1) << 30);

// Raises "Width = 0 or Height = 0" or the too-large error through raise unless
// 0 < width, height and width * height <= kPGMaxPixels.
void PGCheckPictureSize(int64_t width, int64_t height, void (*raise)(const std::string&));

// Writes all bytes or raises EPixelGraphic with the device's error text.
void PGWrite(QIODevice& stream, const void* data, qint64 size);
inline void PGWrite(QIODevice& stream, const QByteArray& data) { PGWrite(stream, data.constData(), data.size()); }

// Bounds-checked cursor over a byte buffer.  Reading past the end raises
// "Unexpected end of file" through the reader's raise function.
class TPGByteReader {
 public:
  TPGByteReader(const uint8_t* data, size_t size, void (*raise)(const std::string&))
      : data_(data), size_(size), raise_(raise) {}
  explicit TPGByteReader(const QByteArray& data, void (*raise)(const std::string&))
      : TPGByteReader(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()), raise) {}

  size_t Pos() const { return pos_; }
  size_t Size() const { return size_; }
  size_t Left() const { return size_ - pos_; }
  bool AtEnd() const { return pos_ >= size_; }
  void Seek(size_t pos) {
    if (pos > size_) eof();
    pos_ = pos;
  }
  void Skip(size_t n) {
    if (n > Left()) eof();
    pos_ += n;
  }
  const uint8_t* Take(size_t n) {
    if (n > Left()) eof();
    const uint8_t* p = data_ + pos_;
    pos_ += n;
    return p;
  }
  uint8_t U8() { return *Take(1); }
  uint16_t U16LE() { const uint8_t* p = Take(2); return uint16_t(p[0] | p[1] << 8); }
  uint16_t U16BE() { const uint8_t* p = Take(2); return uint16_t(p[1] | p[0] << 8); }
  uint32_t U32LE() { const uint8_t* p = Take(4); return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
  uint32_t U32BE() { const uint8_t* p = Take(4); return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24; }
  const uint8_t* Data() const { return data_; }

  [[noreturn]] void eof() const;

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  void (*raise_)(const std::string&);
};
