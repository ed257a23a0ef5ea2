#include "gifwriter.h"

#include <QImage>

namespace {

constexpr int kMinCodeSize = 8;
constexpr int kCodeBits = kMinCodeSize + 1;
constexpr unsigned kClearCode = 1u << kMinCodeSize;
constexpr unsigned kEndCode = kClearCode + 1;
// After a clear code the first literal adds no table entry and each further
// one adds one; the 255th would fill the table to 512 codes and make the
// decoder read 10-bit codes, so the table is cleared before that.
constexpr int kLiteralsPerClear = (1 << kCodeBits) - 2 - int(kClearCode);

void appendWord(QByteArray& out, int value) {
  out.append(char(value & 0xFF));
  out.append(char((value >> 8) & 0xFF));
}

// Levels 0..steps-1 of one channel, to the nearest.
int level(int value, int steps) { return (value * (steps - 1) + 127) / 255; }

uint8_t paletteIndex(QRgb rgb) {
  return uint8_t(level(qRed(rgb), 8) << 5 | level(qGreen(rgb), 8) << 2 | level(qBlue(rgb), 4));
}

void appendPalette(QByteArray& out) {
  for (int i = 0; i < 256; ++i) {
    out.append(char(((i >> 5) & 7) * 255 / 7));
    out.append(char(((i >> 2) & 7) * 255 / 7));
    out.append(char((i & 3) * 255 / 3));
  }
}

// Packs codes least significant bit first into sub-blocks of at most 255 bytes.
class TCodeWriter {
 public:
  explicit TCodeWriter(QByteArray& out) : out_(out) {}
  void Put(unsigned code) {
    bits_ |= code << count_;
    count_ += kCodeBits;
    while (count_ >= 8) {
      putByte(uint8_t(bits_ & 0xFF));
      bits_ >>= 8;
      count_ -= 8;
    }
  }
  void Finish() {
    if (count_ > 0) putByte(uint8_t(bits_ & 0xFF));
    flushBlock();
    out_.append('\0');  // block terminator
  }

 private:
  void putByte(uint8_t byte) {
    block_.append(char(byte));
    if (block_.size() == 255) flushBlock();
  }
  void flushBlock() {
    if (block_.isEmpty()) return;
    out_.append(char(block_.size()));
    out_.append(block_);
    block_.clear();
  }

  QByteArray& out_;
  QByteArray block_;
  uint32_t bits_ = 0;
  int count_ = 0;
};

}  // namespace

QByteArray EncodeGif(const QImage& source) {
  const QImage image = source.convertToFormat(QImage::Format_RGB32);
  QByteArray out("GIF89a");
  appendWord(out, image.width());
  appendWord(out, image.height());
  out.append(char(0xF7));  // global colour table of 256 entries, 8 bits per primary
  out.append(2, '\0');     // background colour, aspect ratio
  appendPalette(out);

  out.append(',');
  appendWord(out, 0);
  appendWord(out, 0);
  appendWord(out, image.width());
  appendWord(out, image.height());
  out.append('\0');  // no local colour table, not interlaced
  out.append(char(kMinCodeSize));

  TCodeWriter codes(out);
  int literals = kLiteralsPerClear;
  for (int y = 0; y < image.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (literals == kLiteralsPerClear) {
        codes.Put(kClearCode);
        literals = 0;
      }
      codes.Put(paletteIndex(row[x]));
      ++literals;
    }
  }
  codes.Put(kEndCode);
  codes.Finish();
  out.append(';');
  return out;
}
