// Row-wise pixel access for the whole-picture operations (copies, conversion,
// filtering, palette building): no range checks, no canvas flush per pixel,
// no virtual calls.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "pgdither.h"
#include "pixelgraphic.h"

// The raw value of pixel x of a row: a palette index, or the colour itself.
inline uint32_t PGRawPixel(const uint8_t* row, TPixelFormat format, int x) {
  switch (format) {
    case pf1Bit: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case pf4Bit: return (x & 1) ? row[x >> 1] & 0x0Fu : unsigned(row[x >> 1]) >> 4;
    case pf8Bit: return row[x];
    default: {
      const uint8_t* p = row + size_t(x) * 3;
      return PGRGB(p[2], p[1], p[0]);
    }
  }
}

// Stores a raw value: pf1Bit sets the bit for 1 only, pf4Bit keeps the low nibble.
inline void PGSetRawPixel(uint8_t* row, TPixelFormat format, int x, uint32_t value) {
  switch (format) {
    case pf1Bit: {
      const uint8_t mask = uint8_t(0x80u >> (x & 7));
      row[x >> 3] = value == 1 ? uint8_t(row[x >> 3] | mask) : uint8_t(row[x >> 3] & ~mask);
      break;
    }
    case pf4Bit: {
      uint8_t& b = row[x >> 1];
      b = (x & 1) ? uint8_t((b & 0xF0) | (value & 0x0F))
                  : uint8_t((b & 0x0F) | ((value & 0x0F) << 4));
      break;
    }
    case pf8Bit: row[x] = uint8_t(value); break;
    default: {
      uint8_t* p = row + size_t(x) * 3;
      p[0] = uint8_t(PGBlue(value));
      p[1] = uint8_t(PGGreen(value));
      p[2] = uint8_t(PGRed(value));
    }
  }
}

// Reads raw values and colours of one picture, row by row.
class TPGRowReader {
 public:
  explicit TPGRowReader(const TPixelGraphic& picture);
  void SetRow(int y) { row_ = bits_ + size_t(height_ - 1 - y) * size_t(stride_); }
  const uint8_t* Row() const { return row_; }
  bool TrueColor() const { return format_ == pf24Bit; }
  uint32_t Raw(int x) const { return PGRawPixel(row_, format_, x); }
  TColor At(int x) const { return format_ == pf24Bit ? Raw(x) : colors_[Raw(x)]; }
  // Colour of each raw value of a palette picture, as PixelColor gives it.
  const std::array<TColor, 256>& Colors() const { return colors_; }

 private:
  const uint8_t* bits_;
  const uint8_t* row_ = nullptr;
  int height_;
  int stride_;
  TPixelFormat format_;
  std::array<TColor, 256> colors_{};
};

// Writes colours into columns x0 .. x0 + width - 1 of one picture's rows:
// 24-bit directly, palette pictures through the ditherer when dithering,
// otherwise through NearestPaletteIndex.
class TPGRowWriter {
 public:
  TPGRowWriter(TPixelGraphic& picture, int x0, int width, bool dither);
  ~TPGRowWriter();

  void SetRow(int y, bool reverse);
  void PutRaw(int i, uint32_t value) { PGSetRawPixel(row_, format_, x0_ + i, value); }
  void Put(int i, TColor color) {
    if (format_ == pf24Bit)
      PutRaw(i, color);
    else
      PutRaw(i, ditherer_ ? ditherer_->Index(i, color) : picture_.NearestPaletteIndex(color));
  }
  // Writes row y from colorAt(i), i = 0 .. width - 1, odd rows (by `reverse`)
  // from the last column to the first.
  template <class ColorAt>
  void WriteRow(int y, bool reverse, ColorAt colorAt) {
    SetRow(y, reverse);
    if (reverse)
      for (int i = width_ - 1; i >= 0; --i) Put(i, colorAt(i));
    else
      for (int i = 0; i < width_; ++i) Put(i, colorAt(i));
  }

 private:
  TPixelGraphic& picture_;
  uint8_t* bits_;
  uint8_t* row_ = nullptr;
  int x0_;
  int width_;
  TPixelFormat format_;
  std::unique_ptr<TPGDitherer> ditherer_;
};
