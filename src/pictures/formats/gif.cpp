// The GIF reader: walks the blocks of a file held in memory and decodes one
// image with its own LZW decoder straight into the picture's rows.
#include "gif.h"

#include <QIODevice>
#include <algorithm>
#include <cstring>
#include <vector>

#include "formatio.h"

namespace {

constexpr int kTableSize = 4096;  // codes are at most 12 bits wide
// With a larger minimum code size the clear code would lie beyond the table.
constexpr int kMaxMinCodeSize = 11;

[[noreturn]] void raiseGif(const std::string& message) { throw EPixelGraphic(message); }

// A block that runs past the end of the data ends the block walk: a cut-off
// file simply has no more blocks.
struct TGifCut {};
[[noreturn]] void raiseCut(const std::string&) { throw TGifCut{}; }

bool startsWithGif(const QByteArray& data) { return data.startsWith("GIF"); }

struct TGifImage {
  int width = 0;
  int height = 0;
  bool interlaced = false;
  const TColor* colors = nullptr;
  int colorBits = 0;
};

// A table of 2^((packed and 7) + 1) RGB triplets; returns its bits per entry.
int readColorTable(TPGByteReader& r, uint8_t packed, std::array<TColor, 256>& colors) {
  const int bits = (packed & 7) + 1;
  const int count = 1 << bits;
  const uint8_t* p = r.Take(size_t(count) * 3);
  for (int i = 0; i < count; ++i, p += 3) colors[size_t(i)] = PGRGB(p[0], p[1], p[2]);
  return bits;
}

// Signature, version, logical screen descriptor and global colour table;
// returns the position of the first block.
size_t readHeader(const QByteArray& data, TGifFile& file) {
  TPGByteReader r(data, raiseGif);
  file.Version = r.Take(6)[4] == '7' ? "87a" : "89a";
  file.ScreenWidth = r.U16LE();
  file.ScreenHeight = r.U16LE();
  const uint8_t packed = r.U8();
  r.Skip(2);  // background index, aspect ratio
  file.GlobalColors.fill(0);
  // Without a global table, images without a local one index 256 black entries.
  file.GlobalColorBits = (packed & 0x80) ? readColorTable(r, packed, file.GlobalColors) : 8;
  return r.Pos();
}

// Calls use(bytes, size, number) for each data sub-block up to the zero-length terminator.
template <class Use>
void forEachSubBlock(TPGByteReader& r, Use&& use) {
  for (int number = 0;; ++number) {
    const uint8_t size = r.U8();
    if (size == 0) return;
    use(r.Take(size), size, number);
  }
}

void skipSubBlocks(TPGByteReader& r) {
  forEachSubBlock(r, [](const uint8_t*, int, int) {});
}

void readGraphicControl(TPGByteReader& r, TGifFile& file) {
  forEachSubBlock(r, [&](const uint8_t* p, int size, int number) {
    if (number != 0 || size < 4) return;
    const int disposal = (p[0] >> 2) & 7;
    // Values beyond the defined ones are treated as "restore to background".
    file.Disposal = (disposal == 0 || disposal == 1 || disposal == 3) ? disposal : 2;
    file.DelayMs = (p[1] | p[2] << 8) * 10;
    file.Transparent = p[0] & 1;
    file.TransparentIndex = p[3];
  });
}

void readComment(TPGByteReader& r, TGifFile& file) {
  file.Comment.clear();
  forEachSubBlock(r, [&](const uint8_t* p, int size, int) {
    file.Comment.append(reinterpret_cast<const char*>(p), size);
  });
}

void readApplication(TPGByteReader& r, TGifFile& file) {
  bool netscape = false;
  forEachSubBlock(r, [&](const uint8_t* p, int size, int number) {
    if (number == 0)
      netscape = size == 11 && std::memcmp(p, "NETSCAPE2.0", 11) == 0;
    else if (netscape && size >= 3 && p[0] == 1)
      file.LoopCount = p[1] | p[2] << 8;
  });
}

// False for a label this reader does not know, which ends the block walk.
bool readExtension(TPGByteReader& r, TGifFile& file) {
  switch (r.U8()) {
    case 0x01: skipSubBlocks(r); return true;  // plain text
    case 0xF9: readGraphicControl(r, file); return true;
    case 0xFE: readComment(r, file); return true;
    case 0xFF: readApplication(r, file); return true;
    default: return false;
  }
}

void skipImageData(TPGByteReader& r) {
  r.Skip(1);  // minimum code size
  skipSubBlocks(r);
}

// Walks the blocks after the header up to the trailer.  onImage gets every
// image with the cursor at its data and returns whether the walk goes on.
template <class OnImage>
void walkBlocks(const QByteArray& data, size_t start, TGifFile& file, OnImage&& onImage) {
  TPGByteReader r(data, raiseCut);
  std::array<TColor, 256> localColors{};
  try {
    r.Seek(start);
    for (;;) {
      const uint8_t introducer = r.U8();
      if (introducer == '!') {
        if (!readExtension(r, file)) return;
      } else if (introducer == ',') {
        r.Skip(4);  // left, top
        TGifImage image;
        image.width = r.U16LE();
        image.height = r.U16LE();
        const uint8_t packed = r.U8();
        image.interlaced = packed & 0x40;
        if (packed & 0x80) {
          image.colorBits = readColorTable(r, packed, localColors);
          image.colors = localColors.data();
        } else {
          image.colorBits = file.GlobalColorBits;
          image.colors = file.GlobalColors.data();
        }
        if (++file.ImageCount == 1) file.FirstImageColorBits = image.colorBits;
        file.AnyInterlaced |= image.interlaced;
        file.AnyTransparent |= file.Transparent;
        if (!onImage(image, r)) return;
      } else {
        return;  // the trailer, or anything else: nothing more this reader can use
      }
    }
  } catch (const TGifCut&) {
  }
}

// The LZW decoder of one image's data sub-blocks.
class TGifLzwDecoder {
 public:
  // pos is the first sub-block's length byte, just after the minimum code size.
  TGifLzwDecoder(const uint8_t* data, size_t size, size_t pos, int minCodeSize)
      : data_(data), size_(size), pos_(pos), minCodeSize_(minCodeSize) {
    if (minCodeSize > kMaxMinCodeSize) {
      ended_ = true;  // no code can be read: the image has no pixels
      return;
    }
    std::fill(std::begin(prefix_), std::end(prefix_), 0);
    std::fill(std::begin(suffix_), std::end(suffix_), 0);
    for (int i = 0; i < (1 << minCodeSize); ++i) suffix_[i] = uint16_t(i);
    reset();
  }

  // Decodes up to count pixels into out; fewer means the image's codes ran out.
  int Decode(uint8_t* out, int count) {
    // Byte stores may alias any member, so the hot state lives in locals.
    int n = 0;
    int sp = sp_;
    while (n < count) {
      if (sp == 0) {
        if (!step()) break;
        sp = sp_;
      }
      const int take = std::min(sp, count - n);
      const uint8_t* top = stack_ + sp;
      for (int i = 0; i < take; ++i) out[n + i] = *--top;
      n += take;
      sp -= take;
      sp_ = sp;
    }
    return n;
  }

  // Reads the codes left up to the end code, then the sub-blocks up to their terminator.
  void Finish() {
    // Finding the end code needs only the code widths, so no chain is unwound:
    // trailing codes cost the same however long the strings they stand for.
    sp_ = 0;
    while (!ended_) {
      const int code = nextCode();
      if (code < 0 || code == end_)
        ended_ = true;
      else if (code == clear_)
        reset();
      else if (oldCode_ < 0)
        oldCode_ = code;
      else
        addEntry(code, 0);
    }
    while (!dataEnded_ && pos_ < size_) {
      const uint8_t count = data_[pos_++];
      if (count == 0) break;
      pos_ += std::min<size_t>(count, size_ - pos_);
    }
    dataEnded_ = true;
  }

  size_t Pos() const { return pos_; }

 private:
  void reset() {
    clear_ = 1 << minCodeSize_;
    end_ = clear_ + 1;
    // Only entries added since the last reset can differ from their initial
    // value, so runs of clear codes cost nothing.
    std::fill(prefix_ + clear_ + 2, prefix_ + std::max(used_, clear_ + 2), 0);
    std::fill(suffix_ + clear_ + 2, suffix_ + std::max(used_, clear_ + 2), 0);
    free_ = clear_ + 2;
    used_ = free_;
    width_ = minCodeSize_ + 1;
    limit_ = 2 * clear_;
    oldCode_ = -1;
  }

  // Reads one code and pushes the pixels it stands for; false once the
  // image's codes have ended.
  bool step() {
    if (ended_) return false;
    int code = nextCode();
    if (code < 0 || code == end_) {
      ended_ = true;
      return false;
    }
    if (code == clear_) {
      reset();
      return true;
    }
    if (oldCode_ < 0) {  // first code after the start or a clear: a plain pixel
      oldCode_ = firstChar_ = code;
      stack_[sp_++] = uint8_t(code);
      return true;
    }
    const int incoming = code;
    const int clear = clear_;
    uint8_t* const stack = stack_;
    int sp = sp_;
    if (code >= free_) {  // not yet defined: the previous chain and its own first character
      stack[sp++] = uint8_t(firstChar_);
      code = oldCode_;
    }
    while (code >= clear) {
      if (sp == kTableSize - 1) {  // only a table that loops gets this long
        sp_ = 0;
        ended_ = true;
        return false;
      }
      stack[sp++] = uint8_t(suffix_[code]);
      code = prefix_[code];
    }
    stack[sp++] = uint8_t(code);
    sp_ = sp;
    firstChar_ = code;
    addEntry(incoming, firstChar_);
    return true;
  }

  // The old code's string followed by first: the string the next code may name.
  void addEntry(int incoming, int first) {
    if (free_ < kTableSize) {
      prefix_[free_] = uint16_t(oldCode_);
      suffix_[free_] = uint16_t(first);
      used_ = std::max(used_, ++free_);
      if (free_ == limit_ && limit_ < kTableSize) {
        limit_ *= 2;
        ++width_;
      }
    }
    oldCode_ = incoming;
  }

  // The next code, least significant bit first; -1 when the data has ended
  // before it was complete.
  int nextCode() {
    while (bit_ + width_ > validBits_)
      if (!nextSubBlock()) return -1;
    const int byte = bit_ >> 3;
    const uint32_t bits = buffer_[byte] | uint32_t(buffer_[byte + 1]) << 8 | uint32_t(buffer_[byte + 2]) << 16;
    const int code = int((bits >> (bit_ & 7)) & ((1u << width_) - 1));
    bit_ += width_;
    return code;
  }

  // Loads the next sub-block behind the last two bytes of the current one, so
  // a code may span the boundary (the bits left over never exceed 16).
  bool nextSubBlock() {
    if (dataEnded_) return false;
    if (pos_ >= size_ || data_[pos_] == 0) {
      if (pos_ < size_) ++pos_;
      dataEnded_ = true;
      return false;
    }
    const size_t announced = data_[pos_++];
    const size_t count = std::min(announced, size_ - pos_);
    const int validBytes = validBits_ / 8;
    buffer_[0] = buffer_[validBytes - 2];
    buffer_[1] = buffer_[validBytes - 1];
    std::memcpy(buffer_ + 2, data_ + pos_, count);
    pos_ += count;
    bit_ += 16 - validBits_;
    validBits_ = int(2 + count) * 8;
    return true;
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_;
  int minCodeSize_;
  bool ended_ = false;      // end code seen, or no more codes
  bool dataEnded_ = false;  // zero-length sub-block or end of the file reached

  int clear_ = 0, end_ = 0, free_ = 0, used_ = 0, width_ = 0, limit_ = 0;
  int oldCode_ = -1, firstChar_ = 0;
  uint16_t prefix_[kTableSize];
  uint16_t suffix_[kTableSize];
  uint8_t stack_[kTableSize];
  int sp_ = 0;

  // Two carried bytes, a sub-block of up to 255 bytes, and two bytes of slack
  // so a code is always fetched as three bytes.
  uint8_t buffer_[2 + 255 + 2] = {};
  int bit_ = 16;
  int validBits_ = 16;
};

// Rows in the order the data holds them: top to bottom, or for interlaced
// images every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
class TGifRowOrder {
 public:
  TGifRowOrder(int height, bool interlaced) : height_(height), interlaced_(interlaced) {}
  int Next() {
    const int y = y_;
    if (!interlaced_) {
      ++y_;
      return y;
    }
    y_ += kStep[pass_];
    while (y_ >= height_ && pass_ < 3) y_ = kStart[++pass_];
    return y;
  }

 private:
  static constexpr int kStart[4] = {0, 4, 2, 1};
  static constexpr int kStep[4] = {8, 8, 4, 2};
  int height_;
  bool interlaced_;
  int pass_ = 0;
  int y_ = 0;
};

// 1- and 4-bit rows take indices as the container's pixel writes do: 1 sets a
// bit and any other value clears it; 4 bits keep the low nibble.
void packIndices(const uint8_t* indices, int count, TPixelFormat format, uint8_t* row) {
  if (format == pf1Bit) {
    for (int x = 0; x < count; ++x) {
      const int mask = 0x80 >> (x & 7);
      uint8_t& b = row[x >> 3];
      b = uint8_t(indices[x] == 1 ? b | mask : b & ~mask);
    }
  } else {
    for (int x = 0; x < count; ++x) {
      uint8_t& b = row[x >> 1];
      b = uint8_t((x & 1) ? (b & 0xF0) | (indices[x] & 0x0F) : (b & 0x0F) | (indices[x] << 4));
    }
  }
}

// Fills the rows in data order, reporting each; false when a handler aborted.
// Rows the codes do not reach keep their initial content.
bool fillRows(TGifLzwDecoder& lzw, TPixelGraphic& picture, bool interlaced) {
  const int width = picture.Width();
  const int height = picture.Height();
  const TPixelFormat format = picture.PixelFormat();
  uint8_t* const bits = picture.Bits();
  std::vector<uint8_t> indices(format == pf8Bit ? 0 : size_t(width));
  TGifRowOrder order(height, interlaced);
  for (int done = 0; done < height;) {
    uint8_t* row = bits + size_t(height - 1 - order.Next()) * size_t(picture.Stride());
    const int got = lzw.Decode(format == pf8Bit ? row : indices.data(), width);
    if (format != pf8Bit) packIndices(indices.data(), got, format, row);
    if (got < width) break;
    ++done;
    if (picture.Progress(done, height - 1)) return false;
  }
  lzw.Finish();
  return true;
}

TPixelFormat formatForColorBits(int bits) {
  return bits <= 1 ? pf1Bit : bits <= 4 ? pf4Bit : pf8Bit;
}

// A code of w bits (w <= 12) stands for at most 2^w pixels, so no byte of
// image data yields more than 8 * 4096 / 12 pixels.
constexpr int64_t kMaxPixelsPerDataByte = 2732;

// Sets up the picture for the image and decodes it; false when aborted.
bool decodeImage(const TGifImage& image, TPGByteReader& r, TPixelGraphic& picture) {
  PGCheckPictureSize(image.width, image.height, raiseGif);
  // A size the rest of the file could never fill is a lie told to make us
  // allocate; cut-off files that merely lack some of their data still load.
  if (int64_t(image.width) * image.height > kMaxPixelsPerDataByte * int64_t(r.Left()) + kTableSize)
    raiseGif(PGMessage(TPGMsg::UnexpectedEOF));
  picture.SetSize(image.width, image.height, formatForColorBits(image.colorBits));
  picture.SetPalette(image.colors, 1 << image.colorBits);
  const int minCodeSize = r.U8();
  TGifLzwDecoder lzw(r.Data(), r.Size(), r.Pos(), minCodeSize);
  const bool complete = fillRows(lzw, picture, image.interlaced);
  r.Seek(lzw.Pos());
  return complete;
}

}  // namespace

tGifFileFormatReader::tGifFileFormatReader() {
  Extension = "gif";
  Description = "GIF";
  DetectsContent = true;
  ListInDialog = true;
}

bool tGifFileFormatReader::IsFormat(const uint8_t* head, int size) const {
  return size >= 3 && std::memcmp(head, "GIF", 3) == 0;
}

void tGifFileFormatReader::Read(QIODevice& stream, TPixelGraphic& picture, int imageIndex) {
  const QByteArray data = PGReadAll(stream, raiseGif);
  picture.ProgressStart();
  try {
    file_ = TGifFile();
    bool found = false;
    if (imageIndex >= 0 && startsWithGif(data)) {
      walkBlocks(data, readHeader(data, file_), file_, [&](const TGifImage& image, TPGByteReader& r) {
        if (file_.ImageCount - 1 != imageIndex) {
          skipImageData(r);
          return true;
        }
        found = true;
        return decodeImage(image, r, picture);
      });
    }
    if (!found) throw EPixelGraphic(TPGMsg::IndexOutOfBounds);
  } catch (...) {
    picture.ProgressEnd();
    throw;
  }
  picture.ProgressEnd();
}

TPGFileInfo tGifFileFormatReader::Info(QIODevice& stream) {
  const QByteArray data = PGReadAll(stream, raiseGif);
  if (!startsWithGif(data)) throw EPixelGraphic(TPGMsg::NotAProperGifFile);
  file_ = TGifFile();
  walkBlocks(data, readHeader(data, file_), file_, [](const TGifImage&, TPGByteReader& r) {
    skipImageData(r);
    return true;
  });
  TPGFileInfo info;
  info.Width = file_.ScreenWidth;
  info.Height = file_.ScreenHeight;
  info.BitsPerPixel = file_.ImageCount > 0 ? file_.FirstImageColorBits : file_.GlobalColorBits;
  info.ImageCount = file_.ImageCount;
  info.Details = "Version " + file_.Version + ", " + (file_.AnyInterlaced ? "Interlaced" : "Non-interlaced");
  return info;
}

void RegisterGifFormats() { FileFormatReaders().push_back(std::make_unique<tGifFileFormatReader>()); }
