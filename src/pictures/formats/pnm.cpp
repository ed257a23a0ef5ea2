// Netpbm bitmaps, graymaps and pixmaps (pbm, pgm, ppm) in their plain text and
// binary forms.  Every reader decodes all six kinds, because the file's magic
// number rather than its extension says what it holds; the writers produce the
// binary forms.
#include <algorithm>
#include <climits>

#include "../fileformat.h"
#include "formatio.h"
#include "rowprogress.h"

namespace {

// Throws the reader exception with a "PNM: " prefix; it is also handed to PGReadAll, TPGByteReader
// and PGCheckPictureSize so that their errors carry the same prefix.
[[noreturn]] void raiseReader(const std::string& message) {
  throw EPGPxMFileFormatReader("PNM: " + message);
}

[[noreturn]] void raiseWriter(const std::string& message) {
  throw EPGPxMFileFormatWriter("PNM: " + message);
}

bool isSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Numbers and the single characters of plain bitmaps, with whitespace and
// comments between them.
class TPnmText {
 public:
  explicit TPnmText(TPGByteReader& in) : in_(in) {}

  // Stops at the first byte that is neither whitespace nor part of a comment, or at the end of the
  // data. A comment runs to the line break, and the next pass of the loop skips that break as
  // whitespace.
  void SkipSpace() {
    while (!in_.AtEnd()) {
      const uint8_t c = peek();
      if (c == '#') {
        while (!in_.AtEnd() && peek() != '\n' && peek() != '\r') in_.Skip(1);
      } else if (isSpace(c)) {
        in_.Skip(1);
      } else {
        return;
      }
    }
  }

  // A decimal number no larger than max; the name goes into the error text.
  int Number(const char* name, int max) {
    SkipSpace();
    // peek reads Data()[Pos()] without a bound check, so the end of the data has to be handled
    // before it.
    if (in_.AtEnd()) in_.eof();
    if (!isDigit(peek())) raiseReader(PGMessage(TPGMsg::InvalidValueFor, name));
    int64_t value = 0;
    while (!in_.AtEnd() && isDigit(peek())) {
      value = value * 10 + (in_.U8() - '0');
      // The check runs after every digit, so value never exceeds max * 10 + 9 and the int64_t
      // cannot overflow. For example, with max 65535 the input "70000" fails on its fifth digit,
      // when value reaches 70000. Leading zeros are accepted: "007" gives 7.
      if (value > max) raiseReader(PGMessage(TPGMsg::InvalidValueFor, name));
    }
    return int(value);
  }

  // One '0' or '1' of a plain bitmap; digits need no space between them.
  bool Bit() {
    SkipSpace();
    const uint8_t c = in_.U8();
    if (c != '0' && c != '1') raiseReader(PGMessage(TPGMsg::InvalidValueFor, "Pixel"));
    return c == '1';
  }

 private:
  // Callers check AtEnd before calling this.
  uint8_t peek() const { return in_.Data()[in_.Pos()]; }
  TPGByteReader& in_;
};

struct TPnmHeader {
  char kind = 0;  // '1' .. '6'
  int width = 0;
  int height = 0;
  // Bitmaps have no maxval in the file; the value 1 keeps TSampleScale's table valid when a bitmap
  // is read.
  int maxval = 1;
  bool Binary() const { return kind >= '4'; }
  int Channels() const { return kind == '3' || kind == '6' ? 3 : 1; }
  bool Bitmap() const { return kind == '1' || kind == '4'; }
};

TPnmHeader readHeader(TPGByteReader& in) {
  const uint8_t* magic = in.Take(2);
  if (magic[0] != 'P') raiseReader(PGMessage(TPGMsg::NotAFile, "PNM"));
  // Magic digit 7 is refused as a known but unsupported subformat, while any other digit outside
  // 1..6 is refused as unknown.
  if (magic[1] == '7') raiseReader(PGMessage(TPGMsg::NotSupportedSubformat));
  if (magic[1] < '1' || magic[1] > '6') raiseReader(PGMessage(TPGMsg::UnknownSubformat));
  TPnmHeader h;
  h.kind = char(magic[1]);
  TPnmText text(in);
  // INT_MAX only keeps the parse within int; PGCheckPictureSize below enforces the real limits.
  h.width = text.Number("Width", INT_MAX);
  h.height = text.Number("Height", INT_MAX);
  if (!h.Bitmap()) {
    h.maxval = text.Number("MaxVal", 65535);
    // A maxval of 0 would divide by zero in TSampleScale.
    if (h.maxval == 0) raiseReader(PGMessage(TPGMsg::InvalidValueFor, "MaxVal"));
  }
  PGCheckPictureSize(h.width, h.height, raiseReader);
  // Binary samples start after exactly one whitespace character.
  if (h.Binary() && !isSpace(in.U8())) raiseReader(PGMessage(TPGMsg::InvalidValueFor, h.Bitmap() ? "Height" : "MaxVal"));
  return h;
}

// Refuses sizes whose samples cannot be in the rest of the file, before the
// picture is allocated.
void checkDataPresent(const TPnmHeader& h, const TPGByteReader& in) {
  // The check uses a lower bound on the data size. P4 rows are padded to whole bytes, so width 10
  // needs 2 bytes per row. Plain bitmap digits need no separators, so one byte per pixel. Other
  // plain samples need at least one digit each, with a separator between neighbours: a 3x2 P3
  // picture has 18 samples and needs 35 bytes.
  const uint64_t pixels = uint64_t(h.width) * uint64_t(h.height);
  uint64_t least;
  if (h.kind == '4')
    least = uint64_t(h.height) * ((uint64_t(h.width) + 7) / 8);
  else if (h.Binary())
    least = pixels * h.Channels() * (h.maxval > 255 ? 2 : 1);
  else if (h.kind == '1')
    least = pixels;
  else
    least = 2 * pixels * h.Channels() - 1;  // digits and separators
  if (least > in.Left()) in.eof();
}

// Samples scaled from 0..maxval to 0..255; values above maxval count as maxval.
class TSampleScale {
 public:
  explicit TSampleScale(int maxval) : maxval_(maxval), table_(size_t(maxval) + 1) {
    // The division rounds to the nearest value. With maxval 15, v = 7 gives (1785 + 7) / 15 = 119
    // and v = 15 gives 255. The largest product, 65535 * 255, fits in an int.
    for (int v = 0; v <= maxval; ++v) table_[size_t(v)] = uint8_t((v * 255 + maxval / 2) / maxval);
  }
  // Values above maxval are clamped by this lookup. Plain numbers up to INT_MAX and binary bytes
  // above a small maxval both map to 255.
  uint8_t operator()(int v) const { return table_[size_t(std::min(v, maxval_))]; }

 private:
  int maxval_;
  std::vector<uint8_t> table_;
};

// Bitmaps: PBM's 1 is black, the picture's index 0 is black.
void readBitmapRow(TPGByteReader& in, const TPnmHeader& h, uint8_t* row) {
  const int bytes = (h.width + 7) / 8;
  if (h.Binary()) {
    const uint8_t* src = in.Take(size_t(bytes));
    // The inversion also flips the padding bits at the end of the row.
    for (int i = 0; i < bytes; ++i) row[i] = uint8_t(~src[i]);
    return;
  }
  TPnmText text(in);
  // The row is cleared first so that only white pixels, index 1, need setting. Pixel x goes into
  // bit 7 - x % 8 of byte x / 8: for x = 10, that is byte 1 with mask 0x20.
  std::fill_n(row, bytes, uint8_t(0));
  for (int x = 0; x < h.width; ++x)
    if (!text.Bit()) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
}

// Grey and colour rows as samples in file order (red, green, blue for colour).
void readSampleRow(TPGByteReader& in, const TPnmHeader& h, const TSampleScale& scale, uint8_t* samples) {
  // This is the number of samples, so a colour row needs width * 3 bytes of scanline.
  const int count = h.width * h.Channels();
  if (!h.Binary()) {
    TPnmText text(in);
    for (int i = 0; i < count; ++i) samples[i] = scale(text.Number("Pixel", INT_MAX));
  } else if (h.maxval > 255) {
    const uint8_t* src = in.Take(size_t(count) * 2);
    // Two-byte samples are read most significant byte first.
    for (int i = 0; i < count; ++i) samples[i] = scale(src[2 * i] << 8 | src[2 * i + 1]);
  } else {
    const uint8_t* src = in.Take(size_t(count));
    // With maxval 255 the scale is the identity, so the bytes are copied unchanged.
    if (h.maxval == 255)
      std::copy_n(src, count, samples);
    else
      for (int i = 0; i < count; ++i) samples[i] = scale(src[i]);
  }
}

void readPixels(TPGByteReader& in, const TPnmHeader& h, TPixelGraphic& picture) {
  const TPixelFormat format = h.Bitmap() ? pf1Bit : h.Channels() == 1 ? pf8Bit : pf24Bit;
  picture.SetSize(h.width, h.height, format);
  if (h.Bitmap()) picture.SetPaletteKind(pkBlackWhite);
  if (format == pf8Bit) picture.SetPaletteKind(pkGray256);
  const TSampleScale scale(h.maxval);
  // The constructor starts progress reporting and the destructor ends it, so the end is also
  // reported when a read error throws out of the loop.
  TPGRowProgress progress(picture, h.height);
  for (int y = 0; y < h.height; ++y) {
    uint8_t* row = picture.ScanLine(y);
    if (h.Bitmap()) {
      readBitmapRow(in, h, row);
    } else {
      readSampleRow(in, h, scale, row);
      if (format == pf24Bit)
        for (int x = 0; x < h.width; ++x) std::swap(row[3 * x], row[3 * x + 2]);
    }
    progress.Done(y + 1);
  }
}

class TPxMFileFormatReader : public TFileFormatReader {
 public:
  TPxMFileFormatReader(const char* extension, const char* description, const char* className, char plain,
                       char binary)
      : className_(className), plain_(plain), binary_(binary) {
    Extension = extension;
    Description = description;
  }
  const char* ClassName() const override { return className_; }

  bool IsFormat(const uint8_t* head, int size) const override {
    // Only this reader's own two digits are claimed, although Read decodes all six kinds.
    return size >= 2 && head[0] == 'P' && (head[1] == plain_ || head[1] == binary_);
  }

  void Read(QIODevice& stream, TPixelGraphic& picture, int imageIndex) override {
    if (imageIndex != 0) raiseReader(PGMessage(TPGMsg::IndexOutOfBounds));
    const QByteArray data = PGReadAll(stream, raiseReader);
    TPGByteReader in(data, raiseReader);
    const TPnmHeader h = readHeader(in);
    // This check must come before readPixels, because SetSize allocates the picture.
    checkDataPresent(h, in);
    readPixels(in, h, picture);
  }

  TPGFileInfo Info(QIODevice& stream) override {
    // Comments may make a header long, but not this long.
    const QByteArray head = stream.peek(65536);
    TPGByteReader in(head, raiseReader);
    const TPnmHeader h = readHeader(in);
    TPGFileInfo info;
    info.Width = h.width;
    info.Height = h.height;
    // This reports the decoded depth rather than the file's sample depth: a 16-bit graymap is
    // reported as 8.
    info.BitsPerPixel = h.Bitmap() ? 1 : 8 * h.Channels();
    info.Details = h.Binary() ? "Binary" : "Text";
    return info;
  }

 private:
  const char* className_;
  char plain_;
  char binary_;
};

class TPxMFileFormatWriter : public TFileFormatWriter {
 public:
  TPxMFileFormatWriter(const char* extension, const char* description, const char* className,
                       TColorResolution resolution)
      : className_(className), resolution_(resolution) {
    Extension = extension;
    Description = description;
    // Each writer accepts exactly one colour resolution; Write refuses any other.
    CanWriteResolutions = uint8_t(1u << resolution);
  }
  const char* ClassName() const override { return className_; }

  void Write(QIODevice& stream, TPixelGraphic& picture) override {
    if (picture.ColorResolution() != resolution_) raiseWriter(PGMessage(TPGMsg::InvalidColorResolution));
    if (picture.Empty()) raiseWriter(PGMessage(TPGMsg::WidthOrHeightZero));
    const int width = picture.Width();
    QByteArray header = QByteArray("P") + magic() + "\n" + QByteArray::number(width) + " " +
                        QByteArray::number(picture.Height()) + "\n";
    // Samples are written at 8 bits, so the maxval is always 255; bitmaps have no maxval line.
    if (resolution_ != crBlackWhite) header += "255\n";
    PGWrite(stream, header);
    std::vector<uint8_t> out(size_t(picture.Stride()));
    TPGRowProgress progress(picture, picture.Height());
    for (int y = 0; y < picture.Height(); ++y) {
      // Each row is encoded into the reused buffer out and written with the length that encodeRow
      // returns.
      PGWrite(stream, out.data(), encodeRow(picture.ScanLine(y), width, out.data()));
      progress.Done(y + 1);
    }
  }

 private:
  char magic() const { return resolution_ == crBlackWhite ? '4' : resolution_ == cr256Grays ? '5' : '6'; }

  // Turns one picture row into file bytes; returns their count.
  qint64 encodeRow(const uint8_t* row, int width, uint8_t* out) const {
    switch (resolution_) {
      case crBlackWhite: {
        const int bytes = (width + 7) / 8;
        for (int i = 0; i < bytes; ++i) out[i] = uint8_t(~row[i]);
        // The padding bits at the end of the row are cleared after inversion. With width 10, 10 %
        // 8 = 2, the mask is 0xC0, and only the two real pixels are kept.
        if (width % 8) out[bytes - 1] &= uint8_t(0xFF << (8 - width % 8));
        return bytes;
      }
      case cr256Grays: std::copy_n(row, width, out); return width;
      default:
        for (int x = 0; x < width; ++x) {
          // Blue, green, red in the scanline become red, green, blue in the file.
          out[3 * x] = row[3 * x + 2];
          out[3 * x + 1] = row[3 * x + 1];
          out[3 * x + 2] = row[3 * x];
        }
        return qint64(width) * 3;
    }
  }

  const char* className_;
  TColorResolution resolution_;
};

}  // namespace

// Each reader is paired with its plain and binary magic digits, and each writer with the one
// resolution its format stores.
void RegisterPnmFormats() {
  auto& readers = FileFormatReaders();
  readers.push_back(std::make_unique<TPxMFileFormatReader>("pbm", "Portable Bitmap", "TPBMFileFormatReader", '1', '4'));
  readers.push_back(std::make_unique<TPxMFileFormatReader>("pgm", "Portable Graymap", "TPGMFileFormatReader", '2', '5'));
  readers.push_back(std::make_unique<TPxMFileFormatReader>("ppm", "Portable Pixelmap", "TPPMFileFormatReader", '3', '6'));
  auto& writers = FileFormatWriters();
  writers.push_back(std::make_unique<TPxMFileFormatWriter>("pbm", "Portable Bitmap", "TPBMFileFormatWriter", crBlackWhite));
  writers.push_back(std::make_unique<TPxMFileFormatWriter>("pgm", "Portable Graymap", "TPGMFileFormatWriter", cr256Grays));
  writers.push_back(std::make_unique<TPxMFileFormatWriter>("ppm", "Portable Pixelmap", "TPPMFileFormatWriter", crTrueColor));
}
