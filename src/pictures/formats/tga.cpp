// Truevision Targa files.  The reader takes the colour-mapped, true-colour and
// grey (8 bits, or 16 with an alpha byte) types, plain or run-length encoded, in any of the four origins; the
// writer stores palette pictures colour-mapped and 24-bit pictures as they are.
#include <algorithm>
#include <cstring>
#include <vector>

#include "../fileformat.h"
#include "formatio.h"

namespace {

[[noreturn]] void raiseTga(const std::string& message) {
  throw EPGTGAFileFormatReader("TGA: " + message);
}

enum TTgaKind : uint8_t { tkColorMapped = 1, tkTrueColor = 2, tkGray = 3 };
constexpr uint8_t kTgaRunLength = 8;  // image type bit of the run-length variants
constexpr uint8_t kTgaTopDown = 0x20;
constexpr uint8_t kTgaRightToLeft = 0x10;

struct TTgaHeader {
  uint8_t idLength = 0;
  uint8_t colorMapType = 0;
  uint8_t imageType = 0;
  uint16_t mapFirst = 0;
  uint16_t mapLength = 0;
  uint8_t mapEntryBits = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t pixelBits = 0;
  uint8_t descriptor = 0;

  int kind() const { return imageType & 7; }
  bool runLength() const { return imageType & kTgaRunLength; }
  int bytesPerPixel() const { return (pixelBits + 7) / 8; }
  int mapEntryBytes() const { return (mapEntryBits + 7) / 8; }
};

TTgaHeader readHeader(TPGByteReader& in) {
  TTgaHeader h;
  h.idLength = in.U8();
  h.colorMapType = in.U8();
  h.imageType = in.U8();
  h.mapFirst = in.U16LE();
  h.mapLength = in.U16LE();
  h.mapEntryBits = in.U8();
  in.Skip(4);  // x and y origin on the screen
  h.width = in.U16LE();
  h.height = in.U16LE();
  h.pixelBits = in.U8();
  h.descriptor = in.U8();
  return h;
}

bool oneOf(int value, std::initializer_list<int> allowed) {
  return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

void checkSubformat(const TTgaHeader& h) {
  // 32 and 33 are the Huffman/delta compressed colour-mapped types.
  if (h.imageType == 32 || h.imageType == 33) raiseTga(PGMessage(TPGMsg::UnsupportedCompression));
  if (!oneOf(h.imageType, {1, 2, 3, 9, 10, 11})) raiseTga(PGMessage(TPGMsg::UnknownSubformat));
  const bool supported =
      (h.kind() == tkColorMapped && h.colorMapType == 1 && h.pixelBits == 8 && h.mapLength > 0 &&
       oneOf(h.mapEntryBits, {15, 16, 24, 32})) ||
      (h.kind() == tkTrueColor && oneOf(h.pixelBits, {15, 16, 24, 32})) ||
      (h.kind() == tkGray && oneOf(h.pixelBits, {8, 16}));
  if (!supported) raiseTga(PGMessage(TPGMsg::NotSupportedSubformat));
}

uint8_t expand5(unsigned v) { return uint8_t((v * 255 + 15) / 31); }

// A 15/16-bit pixel (x RRRRR GGGGG BBBBB, little-endian) as blue, green, red.
void colorFrom16(const uint8_t* p, uint8_t* bgr) {
  const unsigned v = p[0] | unsigned(p[1]) << 8;
  bgr[0] = expand5(v & 31);
  bgr[1] = expand5((v >> 5) & 31);
  bgr[2] = expand5((v >> 10) & 31);
}

TColor colorMapEntry(const uint8_t* p, int bits) {
  uint8_t bgr[3];
  if (bits <= 16)
    colorFrom16(p, bgr);
  else
    std::memcpy(bgr, p, 3);  // the alpha byte of 32-bit entries is not used
  return PGRGB(bgr[2], bgr[1], bgr[0]);
}

void readColorMap(TPGByteReader& in, const TTgaHeader& h, TPixelGraphic& picture) {
  const uint8_t* map = in.Take(size_t(h.mapLength) * h.mapEntryBytes());
  if (h.kind() != tkColorMapped) return;  // a true-colour file may carry a map for display hardware
  // Pixel value v names entry v, and the map begins at entry mapFirst.
  std::vector<TColor> palette(std::min(256, h.mapFirst + h.mapLength), 0);
  for (int i = 0; h.mapFirst + i < int(palette.size()); ++i)
    palette[h.mapFirst + i] = colorMapEntry(map + size_t(i) * h.mapEntryBytes(), h.mapEntryBits);
  picture.SetPalette(palette.data(), int(palette.size()));
}

// Refuses files too short for their pixels before anything is allocated.
void checkDataPresent(const TPGByteReader& in, const TTgaHeader& h) {
  const uint64_t pixels = uint64_t(h.width) * h.height;
  const uint64_t bpp = h.bytesPerPixel();
  // A run-length packet holds at most 128 pixels in 1 + bpp bytes.
  const uint64_t least = h.runLength() ? (pixels + 127) / 128 * (1 + bpp) : pixels * bpp;
  if (least > in.Left()) raiseTga(PGMessage(TPGMsg::UnexpectedEOF));
}

// The file's rows of raw pixel bytes, in file order.  Run-length packets may
// run on into the next row; what runs past the last row is dropped.
class TTgaRows {
 public:
  TTgaRows(TPGByteReader& in, const TTgaHeader& h)
      : in_(in), rowBytes_(size_t(h.width) * h.bytesPerPixel()), bpp_(h.bytesPerPixel()),
        runLength_(h.runLength()) {
    if (runLength_) row_.resize(rowBytes_);
  }

  const uint8_t* Next() {
    if (!runLength_) return in_.Take(rowBytes_);
    for (size_t done = 0; done < rowBytes_;) {
      if (packetLeft_ == 0) startPacket();
      const size_t n = std::min(packetLeft_, (rowBytes_ - done) / bpp_);
      uint8_t* out = row_.data() + done;
      if (repeat_)
        for (size_t i = 0; i < n; ++i) std::memcpy(out + i * bpp_, pixel_, bpp_);
      else
        std::memcpy(out, in_.Take(n * bpp_), n * bpp_);
      done += n * bpp_;
      packetLeft_ -= n;
    }
    return row_.data();
  }

 private:
  void startPacket() {
    const uint8_t head = in_.U8();
    packetLeft_ = (head & 0x7F) + 1u;
    repeat_ = head & 0x80;
    if (repeat_) std::memcpy(pixel_, in_.Take(bpp_), bpp_);
  }

  TPGByteReader& in_;
  const size_t rowBytes_;
  const size_t bpp_;
  const bool runLength_;
  std::vector<uint8_t> row_;
  size_t packetLeft_ = 0;
  bool repeat_ = false;
  uint8_t pixel_[4] = {};
};

void convertRow(const uint8_t* raw, uint8_t* out, int width, const TTgaHeader& h) {
  if (h.kind() == tkGray && h.pixelBits == 16) {  // grey, then alpha, which is not used
    for (int x = 0; x < width; ++x) out[x] = raw[2 * x];
    return;
  }
  switch (h.pixelBits) {
    case 8:
    case 24: std::memcpy(out, raw, size_t(width) * h.pixelBits / 8); break;  // already blue, green, red
    case 32:
      for (int x = 0; x < width; ++x) std::memcpy(out + 3 * x, raw + 4 * x, 3);
      break;
    default:
      for (int x = 0; x < width; ++x) colorFrom16(raw + 2 * x, out + 3 * x);
  }
}

void mirrorRow(uint8_t* row, int width, int bytesPerPixel) {
  for (int l = 0, r = width - 1; l < r; ++l, --r)
    std::swap_ranges(row + l * bytesPerPixel, row + (l + 1) * bytesPerPixel, row + r * bytesPerPixel);
}

QString describe(const TTgaHeader& h) {
  static const char* const kKinds[] = {"", "color-mapped", "true color", "black and white"};
  const QString compression = h.runLength() ? QStringLiteral("Run-length encoded") : QStringLiteral("Uncompressed");
  return compression + ", " + (oneOf(h.kind(), {1, 2, 3}) ? kKinds[h.kind()] : "unknown type");
}

class TTGAFileFormatReader : public TFileFormatReader {
 public:
  TTGAFileFormatReader() {
    Extension = "tga";
    Description = "Truevision Targa";
    DetectsContent = false;
  }
  const char* ClassName() const override { return "TTGAFileFormatReader"; }

  // Targa files have no signature; the registry picks this reader by extension.
  bool IsFormat(const uint8_t*, int) const override { return false; }

  void Read(QIODevice& stream, TPixelGraphic& picture, int imageIndex) override {
    if (imageIndex != 0) raiseTga(PGMessage(TPGMsg::Invalid, "Index"));
    const QByteArray data = PGReadAll(stream, raiseTga);
    TPGByteReader in(data, raiseTga);
    const TTgaHeader h = readHeader(in);
    checkSubformat(h);
    PGCheckPictureSize(h.width, h.height, raiseTga);
    in.Skip(h.idLength);
    const bool palette = h.kind() != tkTrueColor;
    picture.SetSize(0, 0, palette ? pf8Bit : pf24Bit);
    if (h.kind() == tkGray) picture.SetPaletteKind(pkGray256);
    if (h.colorMapType == 1) readColorMap(in, h, picture);
    checkDataPresent(in, h);
    picture.SetSize(h.width, h.height, palette ? pf8Bit : pf24Bit);

    TTgaRows rows(in, h);
    const bool topDown = h.descriptor & kTgaTopDown;
    for (int r = 0; r < h.height; ++r) {
      uint8_t* out = picture.ScanLine(topDown ? r : h.height - 1 - r);
      convertRow(rows.Next(), out, h.width, h);
      if (h.descriptor & kTgaRightToLeft) mirrorRow(out, h.width, palette ? 1 : 3);
    }
  }

  TPGFileInfo Info(QIODevice& stream) override {
    const QByteArray head = stream.peek(18);
    TPGByteReader in(head, raiseTga);
    const TTgaHeader h = readHeader(in);
    TPGFileInfo info;
    info.Width = h.width;
    info.Height = h.height;
    info.BitsPerPixel = h.pixelBits;
    info.Details = describe(h);
    return info;
  }
};

class TTGAFileFormatWriter : public TFileFormatWriter {
 public:
  TTGAFileFormatWriter() {
    Extension = "tga";
    Description = "Truevision Targa";
    CanWriteResolutions = 1 << cr256Colors | 1 << crTrueColor;
  }
  const char* ClassName() const override { return "TTGAFileFormatWriter"; }

  // Uncompressed, bottom-left origin, so the rows go out in memory order.
  // Pictures of 1 or 4 bits are widened to one byte per pixel.
  void Write(QIODevice& stream, TPixelGraphic& picture) override {
    const int w = picture.Width(), h = picture.Height();
    if (picture.Empty()) fail(PGMessage(TPGMsg::WidthOrHeightZero));
    if (w > 0xFFFF) fail(PGMessage(TPGMsg::InvalidValueFor, "Width"));
    if (h > 0xFFFF) fail(PGMessage(TPGMsg::InvalidValueFor, "Height"));
    const bool trueColor = picture.PixelFormat() == pf24Bit;
    const int mapLength = trueColor ? 0 : 1 << PGBitsPerPixel(picture.PixelFormat());

    QByteArray out;
    out.reserve(18 + mapLength * 3 + qsizetype(w) * h * (trueColor ? 3 : 1));
    const uint8_t header[18] = {0, uint8_t(trueColor ? 0 : 1), uint8_t(trueColor ? tkTrueColor : tkColorMapped),
                                0, 0, uint8_t(mapLength), uint8_t(mapLength >> 8), uint8_t(trueColor ? 0 : 24),
                                0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8),
                                uint8_t(trueColor ? 24 : 8), 0};
    out.append(reinterpret_cast<const char*>(header), sizeof header);
    for (int i = 0; i < mapLength; ++i) {
      const TColor c = i < picture.PaletteCount() ? picture.PaletteEntry(i) : 0;
      const char bgr[3] = {char(PGBlue(c)), char(PGGreen(c)), char(PGRed(c))};
      out.append(bgr, 3);
    }
    for (int y = h - 1; y >= 0; --y) {
      if (trueColor || picture.PixelFormat() == pf8Bit) {
        out.append(reinterpret_cast<const char*>(picture.ScanLine(y)), qsizetype(w) * (trueColor ? 3 : 1));
      } else {
        for (int x = 0; x < w; ++x) out.append(char(picture.Pixel(x, y)));
      }
    }
    PGWrite(stream, out);
  }

 private:
  [[noreturn]] static void fail(const std::string& message) { throw EPixelGraphic("TGA: " + message); }
};

}  // namespace

void RegisterTgaFormats() {
  FileFormatReaders().push_back(std::make_unique<TTGAFileFormatReader>());
  FileFormatWriters().push_back(std::make_unique<TTGAFileFormatWriter>());
}
