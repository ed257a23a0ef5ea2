// Windows and OS/2 bitmaps (bmp, dib, rle): the core and the info header
// (also in its version 4 and 5 forms, which append colour-space data), 1/4/8/24 bits with 16 and 32 bits as extras, RLE4 and RLE8.  The writer
// stores every picture uncompressed at its own depth, because the container's
// bottom-up rows are already a bitmap's pixel array.
#include <QtEndian>
#include <algorithm>
#include <bit>

#include "../fileformat.h"
#include "formatio.h"
#include "rowprogress.h"

namespace {

[[noreturn]] void raiseBmp(const std::string& message) {
  throw EPGBMPFileFormatReader("BMP: " + message);
}

enum : uint32_t { kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3 };
constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kV4HeaderSize = 108;
constexpr uint32_t kV5HeaderSize = 124;

struct TBmpHeader {
  int width = 0;
  int height = 0;
  bool topDown = false;
  bool core = false;
  int version = 3;  // of the info header: 3, 4 or 5
  int bitCount = 0;
  uint32_t compression = kBiRgb;
  uint32_t masks[3] = {};  // red, green, blue for 16 and 32 bits
  uint32_t colorsUsed = 0;
  uint32_t dataOffset = 0;
  size_t paletteOffset = 0;
};

// Reads the file header and the bitmap header; every later read is guided by
// values checked here.
TBmpHeader readHeader(TPGByteReader& in) {
  TBmpHeader h;
  const uint8_t* magic = in.Take(2);
  if (magic[0] != 'B' || magic[1] != 'M') raiseBmp(PGMessage(TPGMsg::NotAFile, "BMP"));
  in.Skip(8);  // file size and reserved words, unreliable in the wild
  h.dataOffset = in.U32LE();
  const uint32_t headerSize = in.U32LE();
  int64_t width, height;
  if (headerSize == kCoreHeaderSize) {
    h.core = true;
    width = in.U16LE();
    height = in.U16LE();
    in.Skip(2);  // planes
    h.bitCount = in.U16LE();
  } else if (headerSize == kInfoHeaderSize || headerSize == kV4HeaderSize ||
             headerSize == kV5HeaderSize) {
    h.version = headerSize == kV5HeaderSize ? 5 : headerSize == kV4HeaderSize ? 4 : 3;
    width = int32_t(in.U32LE());
    height = int32_t(in.U32LE());
    in.Skip(2);
    h.bitCount = in.U16LE();
    h.compression = in.U32LE();
    in.Skip(12);  // image size and resolution
    h.colorsUsed = in.U32LE();
    in.Skip(4);
  } else {
    raiseBmp(PGMessage(TPGMsg::InvalidSizeOf, "BitmapInfoHeader/BitmapCoreHeader"));
  }
  h.topDown = height < 0;
  height = h.topDown ? -height : height;
  PGCheckPictureSize(width, height, raiseBmp);
  h.width = int(width);
  h.height = int(height);

  switch (h.bitCount) {
    case 1: case 4: case 8: case 24: break;
    case 16: case 32:
      if (!h.core) break;
      [[fallthrough]];
    default: raiseBmp(PGMessage(TPGMsg::InvalidColorResolution));
  }
  const bool compressionFits = h.compression == kBiRgb ||
                               (h.compression == kBiRle8 && h.bitCount == 8) ||
                               (h.compression == kBiRle4 && h.bitCount == 4) ||
                               (h.compression == kBiBitfields && (h.bitCount == 16 || h.bitCount == 32));
  if (!compressionFits) raiseBmp(PGMessage(TPGMsg::UnsupportedCompression));

  // Version 4 and 5 headers hold the masks at the place where they follow a
  // version 3 header, and are followed by the colour table.
  if (h.compression == kBiBitfields) {
    for (uint32_t& mask : h.masks) mask = in.U32LE();
  } else if (h.bitCount == 16) {
    h.masks[0] = 0x7C00, h.masks[1] = 0x03E0, h.masks[2] = 0x001F;
  } else if (h.bitCount == 32) {
    h.masks[0] = 0xFF0000, h.masks[1] = 0xFF00, h.masks[2] = 0xFF;
  }
  if (h.version > 3) in.Seek(kFileHeaderSize + headerSize);
  h.paletteOffset = in.Pos();
  return h;
}

QString describe(const TBmpHeader& h) {
  QString text = h.compression == kBiRle8   ? "RLE8"
                 : h.compression == kBiRle4 ? "RLE4"
                 : h.compression == kBiBitfields ? "Bitfields"
                                                 : "Uncompressed";
  if (h.core) text += ", core header";
  if (h.version > 3) text += QString(", V%1 header").arg(h.version);
  if (h.topDown) text += ", top-down";
  return text;
}

// The colour table lies between the headers and the pixels.  Writers that
// leave out unused entries are common, so the table is cut where the pixels
// begin rather than running into them.
std::vector<TColor> readPalette(TPGByteReader& in, const TBmpHeader& h) {
  const uint32_t full = 1u << h.bitCount;
  const uint32_t count = h.colorsUsed == 0 || h.colorsUsed > full ? full : h.colorsUsed;
  const size_t entrySize = h.core ? 3 : 4;
  size_t available = count;
  if (h.dataOffset >= h.paletteOffset)
    available = std::min<size_t>(count, (h.dataOffset - h.paletteOffset) / entrySize);
  in.Seek(h.paletteOffset);
  std::vector<TColor> palette(available);
  for (TColor& color : palette) {
    const uint8_t* p = in.Take(entrySize);
    color = PGRGB(p[2], p[1], p[0]);
  }
  return palette;
}

// Where the pixels start: the header's offset, unless it points into the
// headers themselves (then they follow the colour table).
size_t pixelOffset(const TPGByteReader& in, const TBmpHeader& h) {
  return h.dataOffset >= h.paletteOffset ? h.dataOffset : in.Pos();
}

TPixelFormat pictureFormat(int bitCount) {
  switch (bitCount) {
    case 1: return pf1Bit;
    case 4: return pf4Bit;
    case 8: return pf8Bit;
    default: return pf24Bit;
  }
}

// A colour channel of a 16 or 32-bit pixel widened to 8 bits by repeating its
// top bits, so that full intensity stays 255.
class TChannel {
 public:
  explicit TChannel(uint32_t mask)
      : shift_(mask ? std::countr_zero(mask) : 0), bits_(std::bit_width(mask >> shift_)), mask_(mask) {}
  uint8_t operator()(uint32_t pixel) const {
    if (bits_ == 0) return 0;
    const uint32_t v = (pixel & mask_) >> shift_;
    if (bits_ >= 8) return uint8_t(v >> (bits_ - 8));
    uint32_t wide = 0;
    for (int filled = 0; filled < 8; filled += bits_) wide = (wide << bits_) | v;
    const int extra = ((8 + bits_ - 1) / bits_) * bits_ - 8;
    return uint8_t(wide >> extra);
  }

 private:
  int shift_;
  int bits_;
  uint32_t mask_;
};

void decodeMaskedRow(const uint8_t* src, uint8_t* dst, int width, int bytesPerPixel, const TChannel (&channels)[3]) {
  for (int x = 0; x < width; ++x, src += bytesPerPixel, dst += 3) {
    const uint32_t pixel = bytesPerPixel == 2 ? qFromLittleEndian<uint16_t>(src) : qFromLittleEndian<uint32_t>(src);
    dst[0] = channels[2](pixel);
    dst[1] = channels[1](pixel);
    dst[2] = channels[0](pixel);
  }
}

void readUncompressed(TPGByteReader& in, const TBmpHeader& h, TPixelGraphic& picture) {
  const size_t fileStride = ((size_t(h.bitCount) * h.width + 31) / 32) * 4;
  const size_t rowBytes = (size_t(h.bitCount) * h.width + 7) / 8;
  // The last row's padding is often missing; everything else must be there.
  if ((h.height - 1) * fileStride + rowBytes > in.Left()) in.eof();
  picture.SetSize(h.width, h.height, pictureFormat(h.bitCount));
  const TChannel channels[3] = {TChannel(h.masks[0]), TChannel(h.masks[1]), TChannel(h.masks[2])};
  TPGRowProgress progress(picture, h.height);
  for (int row = 0; row < h.height; ++row) {
    const uint8_t* src = in.Take(row + 1 < h.height ? fileStride : rowBytes);
    uint8_t* dst = picture.ScanLine(h.topDown ? row : h.height - 1 - row);
    if (h.bitCount == 16 || h.bitCount == 32)
      decodeMaskedRow(src, dst, h.width, h.bitCount / 8, channels);
    else
      std::copy_n(src, rowBytes, dst);
    progress.Done(row + 1);
  }
}

void setNibble(uint8_t* row, int x, uint8_t value) {
  uint8_t& byte = row[x >> 1];
  byte = (x & 1) ? uint8_t((byte & 0xF0) | value) : uint8_t((byte & 0x0F) | (value << 4));
}

// RLE4 and RLE8.  Pixels that runs, deltas or line ends skip keep index 0;
// whatever would land outside the picture is dropped, and rows beyond the
// last one end the decoding.
class TRleDecoder {
 public:
  TRleDecoder(TPGByteReader& in, const TBmpHeader& h, TPixelGraphic& picture)
      : in_(in), h_(h), picture_(picture), progress_(picture, h.height) {}

  void Decode() {
    while (row_ < h_.height) {
      const uint8_t count = in_.U8();
      const uint8_t value = in_.U8();
      if (count > 0) {
        run(count, value);
        continue;
      }
      switch (value) {
        case 0: nextRow(1); break;
        case 1: return;
        case 2: delta(); break;
        default: literal(value); break;
      }
    }
  }

 private:
  uint8_t* rowBits() { return picture_.ScanLine(h_.topDown ? row_ : h_.height - 1 - row_); }

  void run(int count, uint8_t value) {
    uint8_t* bits = rowBits();
    const int end = std::min(x_ + count, h_.width);
    if (h_.bitCount == 8)
      std::fill(bits + x_, bits + end, value);
    else
      for (int i = 0; x_ + i < end; ++i) setNibble(bits, x_ + i, (i & 1) ? value & 0x0F : value >> 4);
    x_ = end;
  }

  void literal(int count) {
    const int bytes = h_.bitCount == 8 ? count : (count + 1) / 2;
    const uint8_t* data = in_.Take(size_t(bytes));
    in_.Skip(size_t(bytes & 1));  // literal runs are padded to 16 bits
    uint8_t* bits = rowBits();
    const int end = std::min(x_ + count, h_.width);
    if (h_.bitCount == 8)
      std::copy(data, data + (end - x_), bits + x_);
    else
      for (int i = 0; x_ + i < end; ++i) setNibble(bits, x_ + i, (i & 1) ? data[i / 2] & 0x0F : data[i / 2] >> 4);
    x_ = end;
  }

  void delta() {
    const int dx = in_.U8();
    const int dy = in_.U8();
    x_ = std::min(x_ + dx, h_.width);
    if (dy > 0) {
      const int x = x_;
      nextRow(dy);
      x_ = x;
    }
  }

  void nextRow(int rows) {
    row_ = std::min(row_ + rows, h_.height);
    x_ = 0;
    progress_.Done(row_);
  }

  TPGByteReader& in_;
  const TBmpHeader& h_;
  TPixelGraphic& picture_;
  TPGRowProgress progress_;
  int x_ = 0;
  int row_ = 0;
};

void readRle(TPGByteReader& in, const TBmpHeader& h, TPixelGraphic& picture) {
  // Even the shortest stream needs an end-of-bitmap escape.
  if (in.Left() < 2) in.eof();
  picture.SetSize(h.width, h.height, pictureFormat(h.bitCount));
  std::fill_n(picture.Bits(), picture.ImageSize(), uint8_t(0));
  TRleDecoder(in, h, picture).Decode();
}

class TBMPFileFormatReader : public TFileFormatReader {
 public:
  explicit TBMPFileFormatReader(const char* extension) {
    Extension = extension;
    Description = "Bitmap";
  }
  const char* ClassName() const override { return "TBMPFileFormatReader"; }

  bool IsFormat(const uint8_t* head, int size) const override {
    return size >= 2 && head[0] == 'B' && head[1] == 'M';
  }

  void Read(QIODevice& stream, TPixelGraphic& picture, int imageIndex) override {
    if (imageIndex != 0) raiseBmp(PGMessage(TPGMsg::IndexOutOfBounds));
    const QByteArray data = PGReadAll(stream, raiseBmp);
    TPGByteReader in(data, raiseBmp);
    const TBmpHeader h = readHeader(in);
    const std::vector<TColor> palette = h.bitCount <= 8 ? readPalette(in, h) : std::vector<TColor>();
    in.Seek(pixelOffset(in, h));
    if (h.compression == kBiRle8 || h.compression == kBiRle4)
      readRle(in, h, picture);
    else
      readUncompressed(in, h, picture);
    if (h.bitCount <= 8) picture.SetPalette(palette.data(), int(palette.size()));
  }

  TPGFileInfo Info(QIODevice& stream) override {
    const QByteArray head = stream.peek(kFileHeaderSize + kV5HeaderSize + 12);
    TPGByteReader in(head, raiseBmp);
    const TBmpHeader h = readHeader(in);
    TPGFileInfo info;
    info.Width = h.width;
    info.Height = h.height;
    info.BitsPerPixel = h.bitCount;
    info.Details = describe(h);
    return info;
  }
};

void writeHeaders(QIODevice& stream, const TPixelGraphic& picture, int paletteEntries) {
  const uint32_t bitCount = uint32_t(PGBitsPerPixel(picture.PixelFormat()));
  const uint32_t dataOffset = kFileHeaderSize + kInfoHeaderSize + 4 * uint32_t(paletteEntries);
  const uint32_t imageSize = uint32_t(picture.ImageSize());
  const bool fullPalette = paletteEntries == (bitCount <= 8 ? 1 << bitCount : 0);
  uint8_t header[kFileHeaderSize + kInfoHeaderSize] = {'B', 'M'};
  qToLittleEndian<uint32_t>(dataOffset + imageSize, header + 2);
  qToLittleEndian<uint32_t>(dataOffset, header + 10);
  uint8_t* info = header + kFileHeaderSize;
  qToLittleEndian<uint32_t>(kInfoHeaderSize, info);
  qToLittleEndian<int32_t>(picture.Width(), info + 4);
  qToLittleEndian<int32_t>(picture.Height(), info + 8);
  qToLittleEndian<uint16_t>(1, info + 12);
  qToLittleEndian<uint16_t>(uint16_t(bitCount), info + 14);
  qToLittleEndian<uint32_t>(imageSize, info + 20);
  qToLittleEndian<uint32_t>(fullPalette ? 0 : uint32_t(paletteEntries), info + 32);
  PGWrite(stream, header, sizeof header);
}

// A palette picture without entries still needs a colour table; it gets a
// black one of full length, which is what its pixels show.
std::vector<uint8_t> colorTable(const TPixelGraphic& picture) {
  if (picture.PixelFormat() == pf24Bit) return {};
  std::vector<TColor> palette = picture.Palette();
  if (palette.empty()) palette.resize(size_t(1) << PGBitsPerPixel(picture.PixelFormat()), 0);
  std::vector<uint8_t> table;
  for (TColor c : palette) table.insert(table.end(), {uint8_t(PGBlue(c)), uint8_t(PGGreen(c)), uint8_t(PGRed(c)), 0});
  return table;
}

class TBMPFileFormatWriter : public TFileFormatWriter {
 public:
  TBMPFileFormatWriter(const char* extension, bool listInDialog) {
    Extension = extension;
    Description = "Bitmap";
    ListInDialog = listInDialog;
    CanWriteResolutions = 0xFF;
  }
  const char* ClassName() const override { return "TBMPFileFormatWriter"; }

  void Write(QIODevice& stream, TPixelGraphic& picture) override {
    const std::vector<uint8_t> table = colorTable(picture);
    writeHeaders(stream, picture, int(table.size() / 4));
    PGWrite(stream, table.data(), qint64(table.size()));
    // The rows are kept bottom-up with 4-byte padding, exactly a bitmap's layout.
    const int height = picture.Height();
    TPGRowProgress progress(picture, height);
    for (int row = 0; row < height; ++row) {
      PGWrite(stream, picture.ScanLine(height - 1 - row), picture.Stride());
      progress.Done(row + 1);
    }
  }
};

}  // namespace

void RegisterBmpFormats() {
  for (const char* extension : {"bmp", "dib", "rle"})
    FileFormatReaders().push_back(std::make_unique<TBMPFileFormatReader>(extension));
  FileFormatWriters().push_back(std::make_unique<TBMPFileFormatWriter>("bmp", true));
  FileFormatWriters().push_back(std::make_unique<TBMPFileFormatWriter>("dib", false));
}
