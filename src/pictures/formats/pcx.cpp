// ZSoft Paintbrush pictures (pcx), versions 0, 2, 3 and 5: 1 to 4 bit planes
// of 1 bit, packed 2 and 4-bit pixels, 8-bit pixels with the 256-colour table
// at the end of the file, and 24-bit colour as three 8-bit planes.
#include <algorithm>
#include <cstring>

#include "../fileformat.h"
#include "formatio.h"
#include "rowprogress.h"

namespace {

[[noreturn]] void raisePcx(const std::string& message) {
  throw EPGPCXFileFormatReader("PCX: " + message);
}

constexpr size_t kHeaderSize = 128;
constexpr uint8_t kPaletteMarker = 12;
constexpr size_t kEndPaletteSize = 1 + 256 * 3;

struct TPcxHeader {
  int version = 0;
  bool compressed = true;
  int bitsPerPixel = 0;
  int planes = 0;
  int bytesPerLine = 0;
  int width = 0;
  int height = 0;
  uint8_t colormap[48] = {};

  int Bits() const { return bitsPerPixel * planes; }
  size_t LineBytes() const { return size_t(planes) * size_t(bytesPerLine); }
};

const char* versionName(int version) {
  switch (version) {
    case 0: return "Version 2.5 (0)";
    case 2: return "Version 2.8 (2) with Palette";
    case 3: return "Version 2.8 (3) without Palette";
    case 5: return "Version 3.0 (5)";
    default: return nullptr;
  }
}

bool layoutSupported(int bitsPerPixel, int planes) {
  switch (bitsPerPixel) {
    case 1: return planes >= 1 && planes <= 4;
    case 2: case 4: return planes == 1;
    case 8: return planes == 1 || planes == 3;
    default: return false;
  }
}

TPcxHeader readHeader(TPGByteReader& in) {
  if (in.U8() != 10) raisePcx(PGMessage(TPGMsg::NotAFile, "PCX"));
  TPcxHeader h;
  h.version = in.U8();
  if (!versionName(h.version)) raisePcx(PGMessage(TPGMsg::UnknownSubformat));
  const int encoding = in.U8();
  if (encoding > 1) raisePcx(PGMessage(TPGMsg::UnsupportedCompression));
  h.compressed = encoding == 1;
  h.bitsPerPixel = in.U8();
  const int xMin = in.U16LE(), yMin = in.U16LE(), xMax = in.U16LE(), yMax = in.U16LE();
  in.Skip(4);  // resolution
  std::memcpy(h.colormap, in.Take(sizeof h.colormap), sizeof h.colormap);
  in.Skip(1);
  h.planes = in.U8();
  h.bytesPerLine = in.U16LE();
  in.Seek(kHeaderSize);
  if (!layoutSupported(h.bitsPerPixel, h.planes)) raisePcx(PGMessage(TPGMsg::NotSupportedSubformat));
  PGCheckPictureSize(int64_t(xMax) - xMin + 1, int64_t(yMax) - yMin + 1, raisePcx);
  h.width = xMax - xMin + 1;
  h.height = yMax - yMin + 1;
  if (int64_t(h.bytesPerLine) * 8 < int64_t(h.width) * h.bitsPerPixel)
    raisePcx(PGMessage(TPGMsg::InvalidValueFor, "BytesPerLine"));
  return h;
}

// Hands out the decoded scanlines one after the other.  Runs may carry on
// from one scanline into the next.
class TPcxLines {
 public:
  TPcxLines(TPGByteReader& in, bool compressed) : in_(in), compressed_(compressed) {}

  void Next(uint8_t* out, size_t size) {
    if (!compressed_) {
      std::memcpy(out, in_.Take(size), size);
      return;
    }
    // Locals, because stores through out could alias the members and the
    // reader, which would then be reloaded for every byte.
    const uint8_t* const data = in_.Data();
    const size_t end = in_.Size();
    size_t pos = in_.Pos();
    size_t runLeft = runLeft_;
    uint8_t runValue = runValue_;
    size_t done = 0;
    while (done < size) {
      if (runLeft > 0) {
        const size_t n = std::min(runLeft, size - done);
        std::memset(out + done, runValue, n);
        done += n;
        runLeft -= n;
        continue;
      }
      if (pos >= end) in_.eof();
      const uint8_t c = data[pos++];
      if ((c & 0xC0) != 0xC0) {
        out[done++] = c;
        continue;
      }
      if (pos >= end) in_.eof();
      runLeft = c & 0x3F;
      runValue = data[pos++];
    }
    in_.Seek(pos);
    runLeft_ = runLeft;
    runValue_ = runValue;
  }

 private:
  TPGByteReader& in_;
  bool compressed_;
  size_t runLeft_ = 0;
  uint8_t runValue_ = 0;
};

// Refuses sizes whose scanlines cannot be in the rest of the file, before the
// picture is allocated: one byte pair expands to at most 63 bytes.
void checkDataPresent(const TPcxHeader& h, const TPGByteReader& in) {
  const uint64_t bytes = uint64_t(h.height) * h.LineBytes();
  const uint64_t mostPerByte = h.compressed ? 63 : 1;
  if (bytes > uint64_t(in.Left()) * mostPerByte) in.eof();
}

TPixelFormat pictureFormat(const TPcxHeader& h) {
  switch (h.Bits()) {
    case 1: return pf1Bit;
    case 8: return pf8Bit;
    case 24: return pf24Bit;
    default: return pf4Bit;
  }
}

void setNibble(uint8_t* row, int x, unsigned value) {
  uint8_t& byte = row[x >> 1];
  byte = (x & 1) ? uint8_t((byte & 0xF0) | value) : uint8_t((byte & 0x0F) | (value << 4));
}

// One decoded scanline into a picture row.  Layouts whose bytes already match
// the picture's rows are copied.
void convertLine(const TPcxHeader& h, const uint8_t* line, uint8_t* row) {
  const int width = h.width;
  const size_t bpl = size_t(h.bytesPerLine);
  if (h.planes == 1 && h.bitsPerPixel != 2) {
    std::memcpy(row, line, (size_t(width) * h.bitsPerPixel + 7) / 8);
  } else if (h.bitsPerPixel == 8) {
    for (int x = 0; x < width; ++x) {
      row[3 * x] = line[2 * bpl + x];
      row[3 * x + 1] = line[bpl + x];
      row[3 * x + 2] = line[x];
    }
  } else if (h.bitsPerPixel == 2) {
    for (int x = 0; x < width; ++x) setNibble(row, x, (line[x >> 2] >> (6 - 2 * (x & 3))) & 3);
  } else {
    for (int x = 0; x < width; ++x) {
      unsigned index = 0;
      for (int p = 0; p < h.planes; ++p) index |= unsigned((line[p * bpl + (x >> 3)] >> (7 - (x & 7))) & 1) << p;
      setNibble(row, x, index);
    }
  }
}

// The colours of a picture of up to 16 colours.  A 1-bit picture is black and
// white, as Paintbrush shows it, whatever its colour map holds (writers leave
// anything there).  Versions 0 and 3 carry no colour map, and writers of the
// others often leave it black; such pictures get the standard EGA colours.
std::vector<TColor> headerPalette(const TPcxHeader& h) {
  static const TColor kEga[16] = {
      PGRGB(0, 0, 0),      PGRGB(0, 0, 170),     PGRGB(0, 170, 0),    PGRGB(0, 170, 170),
      PGRGB(170, 0, 0),    PGRGB(170, 0, 170),   PGRGB(170, 85, 0),   PGRGB(170, 170, 170),
      PGRGB(85, 85, 85),   PGRGB(85, 85, 255),   PGRGB(85, 255, 85),  PGRGB(85, 255, 255),
      PGRGB(255, 85, 85),  PGRGB(255, 85, 255),  PGRGB(255, 255, 85), PGRGB(255, 255, 255),
  };
  const size_t count = size_t(1) << h.Bits();
  if (count == 2) return {PGRGB(0, 0, 0), PGRGB(255, 255, 255)};
  const bool blackMap = std::all_of(h.colormap, h.colormap + 3 * count, [](uint8_t v) { return v == 0; });
  std::vector<TColor> palette(count);
  if (h.version == 0 || h.version == 3 || blackMap) {
    std::copy_n(kEga, count, palette.begin());
    return palette;
  }
  for (size_t i = 0; i < count; ++i)
    palette[i] = PGRGB(h.colormap[3 * i], h.colormap[3 * i + 1], h.colormap[3 * i + 2]);
  return palette;
}

// Whether the 256-colour table follows the pixels, announced by a marker byte.
bool hasEndPalette(const TPcxHeader& h, const QByteArray& data) {
  const size_t size = size_t(data.size());
  return h.Bits() == 8 && size >= kHeaderSize + kEndPaletteSize &&
         uint8_t(data[qsizetype(size - kEndPaletteSize)]) == kPaletteMarker;
}

// The table after the pixels; without it the pixels are taken as grey levels.
std::vector<TColor> endPalette(const QByteArray& data, bool present) {
  std::vector<TColor> palette(256);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = PGRGB(i, i, i);
  if (!present) return palette;
  const auto* table = reinterpret_cast<const uint8_t*>(data.constData()) + data.size() - kEndPaletteSize + 1;
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = PGRGB(table[3 * i], table[3 * i + 1], table[3 * i + 2]);
  return palette;
}

class TPCXFileFormatReader : public TFileFormatReader {
 public:
  TPCXFileFormatReader() {
    Extension = "pcx";
    Description = "Paintbrush";
  }
  const char* ClassName() const override { return "TPCXFileFormatReader"; }

  bool IsFormat(const uint8_t* head, int size) const override { return size >= 1 && head[0] == 10; }

  void Read(QIODevice& stream, TPixelGraphic& picture, int imageIndex) override {
    if (imageIndex != 0) raisePcx(PGMessage(TPGMsg::IndexOutOfBounds));
    const QByteArray data = PGReadAll(stream, raisePcx);
    TPGByteReader header(data, raisePcx);
    const TPcxHeader h = readHeader(header);
    // The scanlines end where the colour table begins.
    const bool endTable = hasEndPalette(h, data);
    const size_t end = size_t(data.size()) - (endTable ? kEndPaletteSize : 0);
    TPGByteReader in(reinterpret_cast<const uint8_t*>(data.constData()), end, raisePcx);
    in.Seek(kHeaderSize);
    checkDataPresent(h, in);

    picture.SetSize(h.width, h.height, pictureFormat(h));
    std::vector<uint8_t> line(h.LineBytes());
    TPcxLines lines(in, h.compressed);
    {
      TPGRowProgress progress(picture, h.height);
      for (int y = 0; y < h.height; ++y) {
        lines.Next(line.data(), line.size());
        convertLine(h, line.data(), picture.ScanLine(y));
        progress.Done(y + 1);
      }
    }
    if (h.Bits() == 8) {
      const std::vector<TColor> palette = endPalette(data, endTable);
      picture.SetPalette(palette.data(), int(palette.size()));
    } else if (h.Bits() < 8) {
      const std::vector<TColor> palette = headerPalette(h);
      picture.SetPalette(palette.data(), int(palette.size()));
    }
  }

  TPGFileInfo Info(QIODevice& stream) override {
    const QByteArray head = stream.peek(kHeaderSize);
    TPGByteReader in(head, raisePcx);
    const TPcxHeader h = readHeader(in);
    TPGFileInfo info;
    info.Width = h.width;
    info.Height = h.height;
    info.BitsPerPixel = h.Bits();
    info.Details = versionName(h.version);
    return info;
  }
};

}  // namespace

void RegisterPcxFormats() { FileFormatReaders().push_back(std::make_unique<TPCXFileFormatReader>()); }
