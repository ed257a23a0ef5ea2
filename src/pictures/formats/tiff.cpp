// Tagged Image File Format.  The reader takes the first (or a numbered) image
// of a file in either byte order, uncompressed or PackBits, in strips or tiles,
// with the grey, RGB, palette and CMYK interpretations; the writer stores
// bilevel, grey, palette and RGB pictures with PackBits compression.
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "../fileformat.h"
#include "formatio.h"

namespace {

[[noreturn]] void raiseTif(const std::string& message) {
  throw EPGTIFFileFormatReader("TIFF: " + message);
}

enum TTiffTag : uint16_t {
  ttImageWidth = 256,
  ttImageLength = 257,
  ttBitsPerSample = 258,
  ttCompression = 259,
  ttPhotometric = 262,
  ttFillOrder = 266,
  ttStripOffsets = 273,
  ttSamplesPerPixel = 277,
  ttRowsPerStrip = 278,
  ttStripByteCounts = 279,
  ttXResolution = 282,
  ttYResolution = 283,
  ttPlanarConfiguration = 284,
  ttResolutionUnit = 296,
  ttPredictor = 317,
  ttColorMap = 320,
  ttTileWidth = 322,
  ttTileLength = 323,
  ttTileOffsets = 324,
  ttTileByteCounts = 325,
  ttInkSet = 332,
  ttSampleFormat = 339,
};

enum TTiffType : uint16_t { tyByte = 1, tyShort = 3, tyLong = 4, tyRational = 5 };

enum TTiffCompression : uint16_t { tcNone = 1, tcPackBits = 32773 };

enum TTiffPhotometric : uint16_t {
  tpWhiteIsZero = 0,
  tpBlackIsZero = 1,
  tpRGB = 2,
  tpPalette = 3,
  tpSeparated = 5,
};

std::string tagName(uint16_t tag) {
  static const std::map<uint16_t, const char*> kNames = {
      {ttImageWidth, "ImageWidth"},         {ttImageLength, "ImageLength"},
      {ttBitsPerSample, "BitsPerSample"},   {ttStripOffsets, "StripOffsets"},
      {ttRowsPerStrip, "RowsPerStrip"},     {ttStripByteCounts, "StripByteCounts"},
      {ttColorMap, "ColorMap"},             {ttTileWidth, "TileWidth"},
      {ttTileLength, "TileLength"},         {ttTileOffsets, "TileOffsets"},
      {ttTileByteCounts, "TileByteCounts"}, {ttSamplesPerPixel, "SamplesPerPixel"}};
  const auto it = kNames.find(tag);
  return it != kNames.end() ? it->second : "tag " + std::to_string(tag);
}

[[noreturn]] void raiseInvalid(uint16_t tag) { raiseTif(PGMessage(TPGMsg::InvalidValueFor, tagName(tag))); }

// Where a tag's values are; count 0 means the tag is absent.
struct TTiffEntry {
  uint16_t type = 0;
  uint32_t count = 0;
  size_t pos = 0;
};

size_t typeSize(uint16_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;   // bytes, text, signed bytes, undefined
    case 3: case 8: return 2;                   // shorts
    case 4: case 9: case 11: return 4;          // longs, float
    case 5: case 10: case 12: return 8;         // rationals, double
    default: return 0;
  }
}

// The file in memory with its byte order, and the directories in it.
class TTiffFile {
 public:
  explicit TTiffFile(const QByteArray& data) : in_(data, raiseTif) {
    const uint8_t* p = in_.Take(4);
    if (p[0] == 'I' && p[1] == 'I' && p[2] == 42 && p[3] == 0)
      bigEndian_ = false;
    else if (p[0] == 'M' && p[1] == 'M' && p[2] == 0 && p[3] == 42)
      bigEndian_ = true;
    else
      raiseTif(PGMessage(TPGMsg::NotAFile, "TIFF"));
    firstDirectory_ = U32();
  }

  size_t Size() const { return in_.Size(); }
  const uint8_t* Data() const { return in_.Data(); }
  bool BigEndian() const { return bigEndian_; }

  // Offsets of the directories in chain order; a chain that returns to a
  // directory already seen ends there.
  std::vector<uint32_t> Directories(size_t wanted) {
    std::vector<uint32_t> chain;
    std::set<uint32_t> seen;
    for (uint32_t at = firstDirectory_; at != 0 && chain.size() < wanted && seen.insert(at).second;) {
      chain.push_back(at);
      // A chain that breaks off ends the list; only the image asked for must be whole.
      if (chain.size() == wanted || size_t(at) + 2 > Size()) break;
      in_.Seek(at);
      const size_t next = size_t(at) + 2 + size_t(U16()) * 12;
      if (next + 4 > Size()) break;
      in_.Seek(next);
      at = U32();
    }
    return chain;
  }

  std::map<uint16_t, TTiffEntry> ReadDirectory(uint32_t offset) {
    std::map<uint16_t, TTiffEntry> entries;
    in_.Seek(offset);
    const int count = U16();
    for (int i = 0; i < count; ++i) {
      const uint16_t tag = U16();
      TTiffEntry e;
      e.type = U16();
      e.count = U32();
      const uint64_t bytes = uint64_t(typeSize(e.type)) * e.count;
      e.pos = bytes <= 4 ? in_.Pos() : U32();
      in_.Seek(size_t(offset) + 2 + size_t(i + 1) * 12);
      if (bytes == 0) continue;  // unknown types are skipped like absent tags
      if (e.pos > Size() || bytes > Size() - e.pos) raiseTif(PGMessage(TPGMsg::UnexpectedEOF));
      entries.emplace(tag, e);
    }
    return entries;
  }

  // Value i of an integer tag.
  uint32_t Value(const TTiffEntry& e, uint32_t i, uint16_t tag) {
    if (i >= e.count) raiseInvalid(tag);
    switch (e.type) {
      case tyByte: in_.Seek(e.pos + i); return in_.U8();
      case tyShort: in_.Seek(e.pos + size_t(i) * 2); return U16();
      case tyLong: in_.Seek(e.pos + size_t(i) * 4); return U32();
      default: raiseInvalid(tag);
    }
  }

 private:
  uint16_t U16() { return bigEndian_ ? in_.U16BE() : in_.U16LE(); }
  uint32_t U32() { return bigEndian_ ? in_.U32BE() : in_.U32LE(); }

  TPGByteReader in_;
  bool bigEndian_ = false;
  uint32_t firstDirectory_ = 0;
};

std::string compressionRefusal(uint32_t compression) {
  const std::string text = "Unsupported compression";
  switch (compression) {
    case 2: return text + " CCITT 1D";
    case 3: return text + " Group 3 Fax";
    case 4: return text + " Group 4 Fax";
    case 5: return text + " LZW";
    case 6: case 7: return text + " JPEG";  // old-style and new-style JPEG
    default: return text;
  }
}

// One image's directory, read and checked.
struct TTiffImage {
  int64_t width = 0;
  int64_t height = 0;
  int bits = 1;       // per sample
  int samples = 1;    // per pixel
  uint32_t compression = tcNone;
  uint32_t photometric = tpBlackIsZero;
  bool planar = false;
  bool reverseBits = false;
  bool tiled = false;
  int64_t segmentWidth = 0;  // the tile width, or the image width for strips
  int64_t segmentRows = 0;   // rows per strip or per tile
  TTiffEntry offsets, byteCounts;
  std::vector<TColor> colorMap;

  int planes() const { return planar ? samples : 1; }
  int planeSamples() const { return planar ? 1 : samples; }
  // Bytes of one row of one plane of a segment, and of the whole picture row.
  size_t segmentRowBytes() const { return size_t((segmentWidth * planeSamples() * bits + 7) / 8); }
  size_t rowBytes() const { return size_t((width * planeSamples() * bits + 7) / 8); }
  int64_t segmentsAcross() const { return (width + segmentWidth - 1) / segmentWidth; }
  int64_t segmentsDown() const { return (height + segmentRows - 1) / segmentRows; }
  int64_t segmentsPerPlane() const { return segmentsAcross() * segmentsDown(); }
  // Rows held by segment row s (tiles are always full; the last strip is not).
  int64_t rowsInSegment(int64_t s) const { return tiled ? segmentRows : std::min(segmentRows, height - s * segmentRows); }
  TPixelFormat pixelFormat() const {
    if (photometric == tpRGB || photometric == tpSeparated) return pf24Bit;
    return bits == 1 ? pf1Bit : bits == 4 ? pf4Bit : pf8Bit;
  }
};

// Exact for every value an 8-bit level scales to (v * 257); in between it
// truncates, as ImageMagick does, so both show a file alike.
uint8_t reduce16(unsigned v) { return uint8_t(v / 257); }

// More samples than any real file has would only multiply the work per pixel.
constexpr int kMaxSamples = 16;

bool supportedSamples(const TTiffImage& im) {
  if (im.samples < 1 || im.samples > kMaxSamples) return false;
  const bool wide = im.bits == 8 || im.bits == 16;
  switch (im.photometric) {
    case tpWhiteIsZero:
    case tpBlackIsZero: return wide || ((im.bits == 1 || im.bits == 4) && im.samples == 1);
    case tpRGB: return wide && im.samples >= 3;
    case tpPalette: return (im.bits == 1 || im.bits == 4 || im.bits == 8) && im.samples == 1;
    case tpSeparated: return wide && im.samples >= 4;
    default: return false;
  }
}

class TTiffDirectory {
 public:
  TTiffDirectory(TTiffFile& file, uint32_t offset) : file_(file), entries_(file.ReadDirectory(offset)) {}

  bool Has(uint16_t tag) const { return entries_.count(tag) > 0; }
  const TTiffEntry& Entry(uint16_t tag) const {
    static const TTiffEntry absent;
    const auto it = entries_.find(tag);
    return it == entries_.end() ? absent : it->second;
  }
  uint32_t Get(uint16_t tag, uint32_t fallback) {
    return Has(tag) ? file_.Value(Entry(tag), 0, tag) : fallback;
  }

  TTiffImage Image() {
    TTiffImage im;
    im.width = Get(ttImageWidth, 0);
    im.height = Get(ttImageLength, 0);
    im.compression = Get(ttCompression, tcNone);
    if (im.compression != tcNone && im.compression != tcPackBits) raiseTif(compressionRefusal(im.compression));
    im.samples = int(std::min<uint32_t>(Get(ttSamplesPerPixel, 1), 0xFFFF));
    im.bits = int(Get(ttBitsPerSample, 1));
    for (uint32_t i = 1; i < Entry(ttBitsPerSample).count; ++i)
      if (file_.Value(Entry(ttBitsPerSample), i, ttBitsPerSample) != uint32_t(im.bits))
        raiseTif(PGMessage(TPGMsg::NotSupportedSubformat));
    im.photometric = Get(ttPhotometric, im.samples >= 3 ? tpRGB : tpBlackIsZero);
    im.planar = Get(ttPlanarConfiguration, 1) == 2 && im.samples > 1;
    im.reverseBits = Get(ttFillOrder, 1) == 2;
    if (Get(ttPredictor, 1) != 1 || Get(ttSampleFormat, 1) != 1 || Get(ttInkSet, 1) != 1 || !supportedSamples(im))
      raiseTif(PGMessage(TPGMsg::NotSupportedSubformat));
    PGCheckPictureSize(im.width, im.height, raiseTif);
    readLayout(im);
    if (im.photometric == tpPalette) readColorMap(im);
    return im;
  }

 private:
  void readLayout(TTiffImage& im) {
    im.tiled = Has(ttTileWidth) || Has(ttTileOffsets);
    if (im.tiled) {
      im.segmentWidth = Get(ttTileWidth, 0);
      im.segmentRows = Get(ttTileLength, 0);
      if (im.segmentWidth <= 0) raiseInvalid(ttTileWidth);
      if (im.segmentRows <= 0) raiseInvalid(ttTileLength);
      // Tiles far larger than the picture would cost memory and time out of
      // all proportion to it: one row of tiles is held at a time.  Each side
      // is bounded first so that the products below cannot overflow.
      const int64_t gridWidth = im.segmentsAcross() * im.segmentWidth;
      if (im.segmentWidth > kPGMaxPixels || im.segmentRows > kPGMaxPixels ||
          gridWidth * im.segmentRows > kPGMaxPixels / 4 ||
          gridWidth * (im.segmentsDown() * im.segmentRows) > 2 * kPGMaxPixels)
        raiseTif(PGMessage(TPGMsg::PictureTooLarge, "tiles"));
      // Tiles side by side must each start on a byte; planar tiles are not read.
      if (im.planar || (im.segmentWidth * im.samples * im.bits) % 8 != 0)
        raiseTif(PGMessage(TPGMsg::NotSupportedSubformat));
      im.offsets = Entry(ttTileOffsets);
      im.byteCounts = Entry(ttTileByteCounts);
    } else {
      im.segmentWidth = im.width;
      const uint32_t rows = Get(ttRowsPerStrip, 0xFFFFFFFF);
      im.segmentRows = rows == 0 ? im.height : std::min<int64_t>(rows, im.height);
      im.offsets = Entry(ttStripOffsets);
      im.byteCounts = Entry(ttStripByteCounts);
    }
    if (im.offsets.count / uint64_t(im.planes()) < uint64_t(im.segmentsPerPlane()))
      raiseTif(PGMessage(TPGMsg::UnexpectedEOF));
  }

  void readColorMap(TTiffImage& im) {
    const TTiffEntry& e = Entry(ttColorMap);
    const uint32_t n = 1u << im.bits;
    if (e.count < 3 * n) raiseInvalid(ttColorMap);
    im.colorMap.resize(n);
    for (uint32_t i = 0; i < n; ++i)
      im.colorMap[i] = PGRGB(reduce16(file_.Value(e, i, ttColorMap)), reduce16(file_.Value(e, n + i, ttColorMap)),
                             reduce16(file_.Value(e, 2 * n + i, ttColorMap)));
  }

  TTiffFile& file_;
  std::map<uint16_t, TTiffEntry> entries_;
};

constexpr std::array<uint8_t, 256> kReversedBits = [] {
  std::array<uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i)
    for (int b = 0; b < 8; ++b)
      if (i & (1 << b)) table[i] |= uint8_t(0x80 >> b);
  return table;
}();

// The bytes of one strip or tile, unpacked a row at a time.  PackBits runs may
// run on from one row into the next, as other readers allow; nothing is ever
// written past the row asked for.  Files that fill bytes least significant bit
// first are reversed byte by byte as they are read.
class TSegmentReader {
 public:
  TSegmentReader(const uint8_t* data, size_t size, bool packBits, bool reverseBits)
      : in_(data, size, raiseTif), packBits_(packBits), reverse_(reverseBits) {}

  // The next n bytes, unpacked into buffer when they need unpacking.
  const uint8_t* Row(uint8_t* buffer, size_t n) {
    if (!packBits_ && !reverse_) return in_.Take(n);
    Unpack(buffer, n);
    return buffer;
  }

  void Unpack(uint8_t* out, size_t n) {
    if (!packBits_) {
      copy(out, n);
      return;
    }
    while (n > 0) {
      if (literal_ == 0 && run_ == 0) {
        const int8_t head = int8_t(byte());
        if (head >= 0) {
          literal_ = size_t(head) + 1;
        } else if (head != -128) {  // -128 is a no-op
          run_ = size_t(1 - head);
          runByte_ = byte();
        }
        continue;
      }
      const size_t k = std::min(n, run_ ? run_ : literal_);
      if (run_) {
        std::memset(out, runByte_, k);
        run_ -= k;
      } else {
        copy(out, k);
        literal_ -= k;
      }
      out += k;
      n -= k;
    }
  }

 private:
  uint8_t byte() {
    const uint8_t b = in_.U8();
    return reverse_ ? kReversedBits[b] : b;
  }
  void copy(uint8_t* out, size_t n) {
    std::memcpy(out, in_.Take(n), n);
    if (reverse_)
      for (size_t i = 0; i < n; ++i) out[i] = kReversedBits[out[i]];
  }

  TPGByteReader in_;
  const bool packBits_;
  const bool reverse_;
  size_t literal_ = 0;
  size_t run_ = 0;
  uint8_t runByte_ = 0;
};

// Finds the strips and tiles in the file and hands out the picture's rows of
// raw samples (all samples of a pixel together), top row first.
class TRowSource {
 public:
  TRowSource(TTiffFile& file, const TTiffImage& im) : file_(file), im_(im) {
    checkSegments();
    if (im.tiled) {
      tileRows_.resize(size_t(im.segmentRows) * im.segmentRowBytes() * im.segmentsAcross());
    } else {
      planes_.resize(im.planes());
      planeRow_.resize(im.rowBytes() * im.planes());
    }
    if (im.planar) row_.resize(im.rowBytes() * im.samples);
  }

  const uint8_t* Next() {
    const uint8_t* row = im_.tiled ? nextTiledRow() : im_.planar ? nextPlanarRow() : nextStripRow(0, planeRow_.data());
    ++y_;
    return row;
  }

 private:
  // Every segment's data must be in the file before any memory is taken for
  // the picture: at least its unpacked size, or for PackBits two bytes for
  // every 128 it unpacks to.
  void checkSegments() {
    const int64_t count = im_.segmentsPerPlane() * im_.planes();
    for (int64_t s = 0; s < count; ++s) {
      size_t size;
      segment(s, &size);
      const uint64_t unpacked = uint64_t(im_.rowsInSegment(s % im_.segmentsPerPlane() / im_.segmentsAcross())) *
                                im_.segmentRowBytes();
      const uint64_t least = im_.compression == tcPackBits ? (unpacked + 127) / 128 * 2 : unpacked;
      if (least > size) raiseTif(PGMessage(TPGMsg::UnexpectedEOF));
    }
  }

  const uint8_t* segment(int64_t s, size_t* size) {
    const uint32_t offset = file_.Value(im_.offsets, uint32_t(s), im_.tiled ? ttTileOffsets : ttStripOffsets);
    if (offset > file_.Size()) raiseTif(PGMessage(TPGMsg::UnexpectedEOF));
    *size = file_.Size() - offset;
    if (im_.byteCounts.count > uint32_t(s))
      *size = std::min<size_t>(*size, file_.Value(im_.byteCounts, uint32_t(s),
                                                  im_.tiled ? ttTileByteCounts : ttStripByteCounts));
    return file_.Data() + offset;
  }

  std::unique_ptr<TSegmentReader> openSegment(int64_t s) {
    size_t size;
    const uint8_t* data = segment(s, &size);
    return std::make_unique<TSegmentReader>(data, size, im_.compression == tcPackBits, im_.reverseBits);
  }

  const uint8_t* nextStripRow(int plane, uint8_t* buffer) {
    if (y_ % im_.segmentRows == 0)
      planes_[plane] = openSegment(plane * im_.segmentsPerPlane() + y_ / im_.segmentRows);
    return planes_[plane]->Row(buffer, im_.rowBytes());
  }

  const uint8_t* nextPlanarRow() {
    const size_t sampleBytes = size_t(im_.bits) / 8, rowBytes = im_.rowBytes();
    for (int p = 0; p < im_.samples; ++p) {
      const uint8_t* in = nextStripRow(p, planeRow_.data() + p * rowBytes);
      uint8_t* out = row_.data() + p * sampleBytes;
      for (int64_t x = 0; x < im_.width; ++x)
        std::memcpy(out + x * im_.samples * sampleBytes, in + x * sampleBytes, sampleBytes);
    }
    return row_.data();
  }

  const uint8_t* nextTiledRow() {
    const size_t tileRowBytes = im_.segmentRowBytes(), across = im_.segmentsAcross();
    const size_t stride = tileRowBytes * across;
    const int64_t inTile = y_ % im_.segmentRows;
    if (inTile == 0) {
      for (size_t t = 0; t < across; ++t) {
        std::unique_ptr<TSegmentReader> tile = openSegment(y_ / im_.segmentRows * across + t);
        uint8_t* column = tileRows_.data() + t * tileRowBytes;
        for (int64_t r = 0; r < im_.segmentRows; ++r) tile->Unpack(column + r * stride, tileRowBytes);
      }
    }
    return tileRows_.data() + inTile * stride;
  }

  TTiffFile& file_;
  const TTiffImage& im_;
  int64_t y_ = 0;
  std::vector<std::unique_ptr<TSegmentReader>> planes_;
  std::vector<uint8_t> planeRow_;
  std::vector<uint8_t> row_;
  std::vector<uint8_t> tileRows_;
};

// Writes one row of 8-bit samples (or packed 1/4-bit values) into a scanline;
// flip 0xFF inverts WhiteIsZero samples.
void convertRow(const TTiffImage& im, const uint8_t* in, uint8_t* out, uint8_t flip) {
  const int64_t w = im.width;
  const int n = im.samples;
  const int bits = std::min(im.bits, 8);  // 16-bit samples arrive reduced
  switch (im.photometric) {
    case tpRGB:
      for (int64_t x = 0; x < w; ++x, in += n, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
      }
      return;
    case tpSeparated:
      for (int64_t x = 0; x < w; ++x, in += n, out += 3) {
        const unsigned k = 255u - in[3];
        for (int c = 0; c < 3; ++c) out[2 - c] = uint8_t(((255u - in[c]) * k + 127) / 255);
      }
      return;
    default: {
      // Grey and palette rows are the scanline's own layout, one sample per pixel.
      if (n == 1 && !flip) {
        std::memcpy(out, in, size_t((w * bits + 7) / 8));
      } else if (bits < 8) {
        for (int64_t i = 0; i < (w * bits + 7) / 8; ++i) out[i] = in[i] ^ flip;
      } else {
        for (int64_t x = 0; x < w; ++x) out[x] = in[x * n] ^ flip;
      }
    }
  }
}

// 16-bit samples are inverted (flip 0xFFFF) before they are reduced, so that
// WhiteIsZero rounds like BlackIsZero.
void reduceRow(const uint8_t* in, uint8_t* out, size_t samples, bool bigEndian, unsigned flip) {
  for (size_t i = 0; i < samples; ++i, in += 2)
    out[i] = reduce16((bigEndian ? unsigned(in[0]) << 8 | in[1] : unsigned(in[1]) << 8 | in[0]) ^ flip);
}

void decode(TTiffFile& file, const TTiffImage& im, TPixelGraphic& picture) {
  TRowSource rows(file, im);
  picture.SetSize(0, 0, im.pixelFormat());
  if (im.photometric == tpPalette)
    picture.SetPalette(im.colorMap.data(), int(im.colorMap.size()));
  else if (im.pixelFormat() != pf24Bit)
    picture.SetPaletteKind(im.bits == 1 ? pkBlackWhite : im.bits == 4 ? pkGray16 : pkGray256);
  picture.SetSize(int(im.width), int(im.height), im.pixelFormat());
  std::vector<uint8_t> reduced(im.bits == 16 ? size_t(im.width) * im.samples : 0);
  const bool whiteIsZero = im.photometric == tpWhiteIsZero;
  for (int64_t y = 0; y < im.height; ++y) {
    const uint8_t* raw = rows.Next();
    if (im.bits == 16) {
      reduceRow(raw, reduced.data(), reduced.size(), file.BigEndian(), whiteIsZero ? 0xFFFF : 0);
      raw = reduced.data();
    }
    convertRow(im, raw, picture.ScanLine(int(y)), whiteIsZero && im.bits <= 8 ? 0xFF : 0);
  }
}

QString describe(const TTiffImage& im) {
  static const std::map<uint32_t, const char*> kPhotometric = {
      {tpWhiteIsZero, "WhiteIsZero"}, {tpBlackIsZero, "BlackIsZero"}, {tpRGB, "RGB"},
      {tpPalette, "Palette"},         {tpSeparated, "CMYK"}};
  return QString(im.compression == tcPackBits ? "PackBits" : "Uncompressed") + ", " +
         kPhotometric.at(im.photometric) + (im.tiled ? ", tiled" : "");
}

uint32_t directoryOf(TTiffFile& file, int imageIndex) {
  if (imageIndex < 0) raiseTif(PGMessage(TPGMsg::IndexOutOfBounds));
  const std::vector<uint32_t> chain = file.Directories(size_t(imageIndex) + 1);
  if (chain.size() <= size_t(imageIndex)) raiseTif(PGMessage(TPGMsg::IndexOutOfBounds));
  return chain.back();
}

bool isTiff(const uint8_t* head, int size) {
  return size >= 4 && ((head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0) ||
                       (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42));
}

class TTIFFileFormatReader : public TFileFormatReader {
 public:
  explicit TTIFFileFormatReader(const char* extension) {
    Extension = extension;
    Description = "Tagged Image File Format";
  }
  const char* ClassName() const override { return "TTIFFileFormatReader"; }
  bool IsFormat(const uint8_t* head, int size) const override { return isTiff(head, size); }

  void Read(QIODevice& stream, TPixelGraphic& picture, int imageIndex) override {
    const QByteArray data = PGReadAll(stream, raiseTif);
    TTiffFile file(data);
    TTiffDirectory directory(file, directoryOf(file, imageIndex));
    decode(file, directory.Image(), picture);
  }

  TPGFileInfo Info(QIODevice& stream) override {
    const QByteArray data = PGReadAll(stream, raiseTif);
    TTiffFile file(data);
    TTiffDirectory directory(file, directoryOf(file, 0));
    const TTiffImage im = directory.Image();
    TPGFileInfo info;
    info.Width = int(im.width);
    info.Height = int(im.height);
    info.BitsPerPixel = im.bits * im.samples;
    info.ImageCount = int(file.Directories(0xFFFF).size());
    info.Details = describe(im);
    return info;
  }
};

// ---------------------------------------------------------------------------
// Writer

[[noreturn]] void raiseTifWriter(const std::string& message) {
  throw EPGTIFFileFormatWriter("TIFF: " + message);
}

// PackBits: runs of three or more equal bytes become run packets, the rest
// literal packets, each packet at most 128 bytes and never crossing the row.
void packBits(const uint8_t* in, size_t n, QByteArray& out) {
  size_t i = 0;
  while (i < n) {
    size_t run = 1;
    while (i + run < n && run < 128 && in[i + run] == in[i]) ++run;
    if (run >= 3) {
      out.append(char(int8_t(1 - int(run))));
      out.append(char(in[i]));
      i += run;
      continue;
    }
    size_t literal = 0;
    while (i + literal < n && literal < 128) {
      if (i + literal + 2 < n && in[i + literal] == in[i + literal + 1] && in[i + literal] == in[i + literal + 2])
        break;
      ++literal;
    }
    out.append(char(literal - 1));
    out.append(reinterpret_cast<const char*>(in + i), qsizetype(literal));
    i += literal;
  }
}

// Builds the directory: entries sorted by tag, values that do not fit an
// entry placed after the directory, every offset even.
class TTiffDirectoryWriter {
 public:
  void Add(uint16_t tag, uint16_t type, std::vector<uint32_t> values) {
    entries_.push_back({tag, type, std::move(values)});
  }

  // Everything before the strips: header, directory and out-of-line values.
  // The strips follow at once; their offsets are filled in here.
  QByteArray Finish(const std::vector<uint32_t>& stripSizes) {
    std::sort(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) { return a.tag < b.tag; });
    const size_t directorySize = 2 + entries_.size() * 12 + 4;
    size_t extra = 0;
    for (const TEntry& e : entries_) extra += outOfLine(e);
    uint32_t offset = uint32_t(8 + directorySize + extra);
    for (TEntry& e : entries_)
      if (e.tag == ttStripOffsets)
        for (size_t s = 0; s < e.values.size(); offset += stripSizes[s++]) e.values[s] = offset;

    QByteArray file("II*\0", 4);
    put32(file, 8);
    put16(file, uint16_t(entries_.size()));
    size_t valuePos = 8 + directorySize;
    for (const TEntry& e : entries_) {
      put16(file, e.tag);
      put16(file, e.type);
      put32(file, uint32_t(e.type == tyRational ? e.values.size() / 2 : e.values.size()));
      if (outOfLine(e)) {
        put32(file, uint32_t(valuePos));
        valuePos += outOfLine(e);
      } else {
        QByteArray inline4;
        putValues(inline4, e);
        file.append(inline4.leftJustified(4, '\0'));
      }
    }
    put32(file, 0);  // no further image
    for (const TEntry& e : entries_)
      if (outOfLine(e)) {
        putValues(file, e);
        if (file.size() % 2) file.append('\0');
      }
    return file;
  }

 private:
  struct TEntry {
    uint16_t tag;
    uint16_t type;
    std::vector<uint32_t> values;
  };

  static size_t outOfLine(const TEntry& e) {
    const size_t bytes = e.values.size() * (e.type == tyShort ? 2 : 4);
    return bytes <= 4 ? 0 : (bytes + 1) / 2 * 2;
  }
  static void put16(QByteArray& out, uint16_t v) { out.append(char(v & 0xFF)).append(char(v >> 8)); }
  static void put32(QByteArray& out, uint32_t v) { put16(out, uint16_t(v)); put16(out, uint16_t(v >> 16)); }
  static void putValues(QByteArray& out, const TEntry& e) {
    for (uint32_t v : e.values) e.type == tyShort ? put16(out, uint16_t(v)) : put32(out, v);
  }

  std::vector<TEntry> entries_;
};

// A grey ramp of the picture's bit depth is written as BlackIsZero; every
// other palette picture with its colour map.
bool isGreyRamp(const TPixelGraphic& picture) {
  switch (picture.PixelFormat()) {
    case pf1Bit: return picture.PaletteKind() == pkBlackWhite;
    case pf4Bit: return picture.PaletteKind() == pkGray16;
    case pf8Bit: return picture.PaletteKind() == pkGray256;
    default: return false;
  }
}

std::vector<uint32_t> colorMapOf(const TPixelGraphic& picture, int bits) {
  const int n = 1 << bits;
  std::vector<uint32_t> map(size_t(3) * n, 0);
  for (int i = 0; i < std::min(n, picture.PaletteCount()); ++i) {
    const TColor c = picture.PaletteEntry(i);
    map[i] = PGRed(c) * 257;
    map[n + i] = PGGreen(c) * 257;
    map[2 * n + i] = PGBlue(c) * 257;
  }
  return map;
}

class TTIFFileFormatWriter : public TFileFormatWriter {
 public:
  TTIFFileFormatWriter(const char* extension, bool listInDialog) {
    Extension = extension;
    Description = "Tagged Image File Format";
    ListInDialog = listInDialog;
    CanWriteResolutions = uint8_t(0xFF & ~(1 << cr2Colors));
  }
  const char* ClassName() const override { return "TTIFFileFormatWriter"; }

  void Write(QIODevice& stream, TPixelGraphic& picture) override {
    if (picture.Empty()) raiseTifWriter(PGMessage(TPGMsg::WidthOrHeightZero));
    const int w = picture.Width(), h = picture.Height();
    const bool rgb = picture.PixelFormat() == pf24Bit;
    const int bits = rgb ? 8 : PGBitsPerPixel(picture.PixelFormat());
    const size_t rowBytes = size_t(rgb ? 3 * w : (w * bits + 7) / 8);
    // Strips of about 8 KB, the size most readers expect.
    const int rowsPerStrip = int(std::clamp<size_t>(8192 / rowBytes, 1, size_t(h)));

    QByteArray strips;
    std::vector<uint32_t> stripSizes;
    std::vector<uint8_t> row(rowBytes);
    for (int y = 0; y < h; ++y) {
      const qsizetype before = strips.size();
      const uint8_t* line = picture.ScanLine(y);
      if (rgb) {
        for (int x = 0; x < w; ++x) {
          row[3 * x] = line[3 * x + 2];
          row[3 * x + 1] = line[3 * x + 1];
          row[3 * x + 2] = line[3 * x];
        }
        line = row.data();
      }
      packBits(line, rowBytes, strips);
      if (y % rowsPerStrip == 0) stripSizes.push_back(0);
      stripSizes.back() += uint32_t(strips.size() - before);
    }

    TTiffDirectoryWriter dir;
    const uint32_t u32w = uint32_t(w), u32h = uint32_t(h);
    dir.Add(ttImageWidth, tyLong, {u32w});
    dir.Add(ttImageLength, tyLong, {u32h});
    dir.Add(ttBitsPerSample, tyShort, std::vector<uint32_t>(rgb ? 3 : 1, uint32_t(bits)));
    dir.Add(ttCompression, tyShort, {tcPackBits});
    dir.Add(ttPhotometric, tyShort, {rgb ? tpRGB : isGreyRamp(picture) ? tpBlackIsZero : tpPalette});
    dir.Add(ttStripOffsets, tyLong, std::vector<uint32_t>(stripSizes.size()));
    dir.Add(ttSamplesPerPixel, tyShort, {rgb ? 3u : 1u});
    dir.Add(ttRowsPerStrip, tyLong, {uint32_t(rowsPerStrip)});
    dir.Add(ttStripByteCounts, tyLong, stripSizes);
    dir.Add(ttXResolution, tyRational, {72, 1});
    dir.Add(ttYResolution, tyRational, {72, 1});
    dir.Add(ttPlanarConfiguration, tyShort, {1});
    dir.Add(ttResolutionUnit, tyShort, {2});  // inch
    if (!rgb && !isGreyRamp(picture)) dir.Add(ttColorMap, tyShort, colorMapOf(picture, bits));
    PGWrite(stream, dir.Finish(stripSizes));
    PGWrite(stream, strips);
  }
};

}  // namespace

void RegisterTiffFormats() {
  FileFormatReaders().push_back(std::make_unique<TTIFFileFormatReader>("tif"));
  FileFormatReaders().push_back(std::make_unique<TTIFFileFormatReader>("tiff"));
  FileFormatWriters().push_back(std::make_unique<TTIFFileFormatWriter>("tif", true));
  FileFormatWriters().push_back(std::make_unique<TTIFFileFormatWriter>("tiff", false));
}
