// PNG reader and writer on libpng 1.6.
//
// Palette and low-depth grey files stay palette pictures (grey ones with a grey
// palette), 8-bit grey becomes an 8-bit grey picture and everything else 24-bit.
// Transparency is blended onto the picture's BackGroundColor: in the palette
// where the file has one, by libpng while decoding otherwise.
#include <QIODevice>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <png.h>

#include "../fileformat.h"
#include "codecguard.h"
#include "formatio.h"

namespace {

const std::string kPng = "PNG";

[[noreturn]] void raisePng(const std::string& text) {
  throw EPGPNGFileFormatReaderWriter(kPng + ": " + text);
}

// Text and profile chunks above this are refused rather than allocated.
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t(8) << 20;
// Deflate turns at most 1032 bytes into one byte (two 1-bit codes per
// 258-byte match), so pixels beyond that cannot be in the file.
constexpr uint64_t kMaxDeflateRatio = 1032;

// f over alpha onto b, per component, rounded.
TColor blend(TColor f, unsigned alpha, TColor b) {
  const auto mix = [alpha](unsigned fc, unsigned bc) { return (fc * alpha + bc * (255 - alpha) + 127) / 255; };
  return PGRGB(mix(PGRed(f), PGRed(b)), mix(PGGreen(f), PGGreen(b)), mix(PGBlue(f), PGBlue(b)));
}

TPixelFormat paletteFormat(int bitDepth) {
  return bitDepth == 1 ? pf1Bit : bitDepth <= 4 ? pf4Bit : pf8Bit;
}

// Rows of 2-bit samples, as libpng delivers them, widened in place to 4-bit
// pixels.  Output byte j takes its two pixels from input byte j / 2, so going
// from the end never overwrites input that is still to be read.
void widenTwoBitRows(TPixelGraphic& picture) {
  const int bytes = (picture.Width() + 1) / 2;
  for (int y = 0; y < picture.Height(); ++y) {
    uint8_t* row = picture.ScanLine(y);
    for (int j = bytes - 1; j >= 0; --j) {
      const unsigned pair = (j & 1) ? row[j / 2] & 0x0F : row[j / 2] >> 4;
      row[j] = uint8_t((pair >> 2) << 4 | (pair & 3));
    }
  }
}

// libpng's error and warning callbacks routed into the session; the error
// pointer of the png struct points at it.
class TPngSession : public TPGCodecSession {
 protected:
  explicit TPngSession(TPGWarningAction warningAction) : TPGCodecSession(kPng, raisePng, warningAction) {}

  void attach(png_structp png) { png_set_error_fn(png, this, onError, onWarning); }

 private:
  static TPngSession& of(png_structp png) { return *static_cast<TPngSession*>(png_get_error_ptr(png)); }
  [[noreturn]] static void onError(png_structp png, png_const_charp text) { of(png).Fail(text); }
  static void onWarning(png_structp png, png_const_charp text) { of(png).Warn(text); }
};

struct TPngHeader {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colorType = 0;
  int interlace = 0;
  int channels = 0;
};

// How a file maps onto the container.
struct TPngLayout {
  TPixelFormat format = pf24Bit;
  std::vector<TColor> palette;  // for palette formats
  bool composite = false;       // libpng blends alpha or tRNS onto the background
};

class TPngDecoder : public TPngSession {
 public:
  // data must outlive the decoder: rows are inflated from it in place.
  TPngDecoder(const QByteArray& data, TPGWarningAction warningAction)
      : TPngSession(warningAction),
        data_(reinterpret_cast<const uint8_t*>(data.constData())),
        size_(size_t(data.size())) {
    structs_.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (structs_.png) structs_.info = png_create_info_struct(structs_.png);
    if (!structs_.info) raisePng(PGMessage(TPGMsg::Failed, "png_create_read_struct"));
    attach(structs_.png);
    png_set_read_fn(structs_.png, this, readBytes);
    png_set_user_limits(structs_.png, png_uint_32(kPGMaxPixels), png_uint_32(kPGMaxPixels));
    png_set_chunk_malloc_max(structs_.png, kMaxChunkBytes);
  }

  const TPngHeader& Header() {
    png_structp png = structs_.png;
    png_infop info = structs_.info;
    Run([&] {
      png_read_info(png, info);
      png_get_IHDR(png, info, &header_.width, &header_.height, &header_.bitDepth, &header_.colorType,
                   &header_.interlace, nullptr, nullptr);
      header_.channels = png_get_channels(png, info);
    });
    return header_;
  }

  void Decode(TPixelGraphic& picture) {
    PGCheckPictureSize(header_.width, header_.height, raisePng);
    const uint64_t packedBytes =
        (uint64_t(header_.width) * header_.bitDepth * header_.channels + 7) / 8 * header_.height;
    if (packedBytes / kMaxDeflateRatio > size_) raisePng(PGMessage(TPGMsg::UnexpectedEOF));

    picture.Gamma = fileGamma();
    const TPngLayout layout = chooseLayout(picture.BackGroundColor);
    png_structp png = structs_.png;
    png_infop info = structs_.info;
    int passes = 1;
    size_t rowBytes = 0;
    Run([&] {
      transform(layout, picture.BackGroundColor);
      passes = png_set_interlace_handling(png);
      png_read_update_info(png, info);
      rowBytes = png_get_rowbytes(png, info);
    });

    picture.SetSize(int(header_.width), int(header_.height), layout.format);
    if (layout.format != pf24Bit) picture.SetPalette(layout.palette.data(), int(layout.palette.size()));
    if (rowBytes > size_t(picture.Stride())) raisePng(PGMessage(TPGMsg::NotSupportedSubformat));

    uint8_t* const top = picture.ScanLine(0);
    const ptrdiff_t stride = picture.Stride();
    const int height = picture.Height();
    Run([&] {
      for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y) {
          png_read_row(png, top - stride * y, nullptr);
          picture.Progress(pass * height + y + 1, passes * height);
        }
    });
    if (header_.bitDepth == 2) widenTwoBitRows(picture);
  }

 private:
  struct TStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    TStructs() = default;
    TStructs(const TStructs&) = delete;
    TStructs& operator=(const TStructs&) = delete;
    ~TStructs() { png_destroy_read_struct(&png, &info, nullptr); }
  };

  static void readBytes(png_structp png, png_bytep out, size_t size) {
    TPngDecoder& decoder = *static_cast<TPngDecoder*>(png_get_io_ptr(png));
    if (size > decoder.size_ - decoder.pos_) decoder.Fail(PGMessageText(TPGMsg::UnexpectedEOF));
    std::memcpy(out, decoder.data_ + decoder.pos_, size);
    decoder.pos_ += size;
  }

  // The file's gamma says how its values were encoded; the picture records
  // the exponent that undoes it, so loading can correct for the display.
  // Only a gAMA chunk asks for that: libpng also reports a gamma for files
  // marked sRGB or carrying a known sRGB profile, which are shown as stored.
  long double fileGamma() const {
    png_fixed_point gamma = 0;
    if (hasGammaChunk() && png_get_gAMA_fixed(structs_.png, structs_.info, &gamma) && gamma > 0)
      return PNG_FP_1 / (long double)gamma;
    return PGSettings().DisplayGamma;
  }

  // Whether a gAMA chunk comes before the image data; libpng has checked
  // the chunk sequence up to there already.
  bool hasGammaChunk() const {
    for (size_t pos = 8; pos < size_ && size_ - pos >= 8;) {
      const uint8_t* p = data_ + pos;
      const uint64_t length = uint64_t(p[0]) << 24 | uint64_t(p[1]) << 16 | uint64_t(p[2]) << 8 | p[3];
      if (std::memcmp(p + 4, "IDAT", 4) == 0) return false;
      if (std::memcmp(p + 4, "gAMA", 4) == 0) return true;
      if (length + 12 > size_ - pos) return false;
      pos += size_t(length) + 12;
    }
    return false;
  }

  TPngLayout chooseLayout(TColor background) const {
    png_bytep alphas = nullptr;
    int transparent = 0;
    png_color_16p key = nullptr;
    png_get_tRNS(structs_.png, structs_.info, &alphas, &transparent, &key);

    TPngLayout layout;
    if (header_.colorType == PNG_COLOR_TYPE_PALETTE) {
      layout.format = paletteFormat(header_.bitDepth);
      png_colorp colors = nullptr;
      int count = 0;
      png_get_PLTE(structs_.png, structs_.info, &colors, &count);
      for (int i = 0; i < count; ++i) {
        const TColor c = PGRGB(colors[i].red, colors[i].green, colors[i].blue);
        layout.palette.push_back(alphas && i < transparent ? blend(c, alphas[i], background) : c);
      }
    } else if (header_.colorType == PNG_COLOR_TYPE_GRAY && header_.bitDepth <= 8) {
      layout.format = paletteFormat(header_.bitDepth);
      const unsigned levels = 1u << header_.bitDepth;
      for (unsigned i = 0; i < levels; ++i) {
        const unsigned v = i * 255 / (levels - 1);
        layout.palette.push_back(PGRGB(v, v, v));
      }
      if (key && transparent > 0 && key->gray < levels) layout.palette[key->gray] = background;
    } else if (header_.colorType == PNG_COLOR_TYPE_GRAY && transparent == 0) {
      layout.format = pf8Bit;
      layout.palette = PGKindPalette(pkGray256);
    } else {
      layout.composite = (header_.colorType & PNG_COLOR_MASK_ALPHA) || transparent > 0;
    }
    return layout;
  }

  // Called inside Run: every libpng call here may fail.
  void transform(const TPngLayout& layout, TColor background) {
    png_structp png = structs_.png;
    if (layout.format != pf24Bit) {
      if (header_.bitDepth == 16) png_set_scale_16(png);
      return;
    }
    if (layout.composite) {
      png_set_expand(png);
      // Blend plainly on the stored values: gamma is the loader's business.
      png_set_gamma_fixed(png, PNG_FP_1, PNG_FP_1);
      // In 8-bit terms even for 16-bit files: libpng widens it itself when
      // it reduces the samples to 8 bits after blending.
      png_color_16 bg{};
      bg.red = png_uint_16(PGRed(background));
      bg.green = png_uint_16(PGGreen(background));
      bg.blue = png_uint_16(PGBlue(background));
      bg.gray = bg.red;
      png_set_background_fixed(png, &bg, PNG_BACKGROUND_GAMMA_SCREEN, 0, PNG_FP_1);
    }
    if (!(header_.colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    png_set_scale_16(png);
    png_set_bgr(png);
  }

  TStructs structs_;
  TPngHeader header_;
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Collects libpng's many small writes and passes them on in large blocks.
class TPngEncoder : public TPngSession {
 public:
  TPngEncoder(QIODevice& stream, TPGWarningAction warningAction)
      : TPngSession(warningAction), stream_(stream), buffer_(new uint8_t[kBufferSize]) {
    structs_.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (structs_.png) structs_.info = png_create_info_struct(structs_.png);
    if (!structs_.info) raisePng(PGMessage(TPGMsg::Failed, "png_create_write_struct"));
    attach(structs_.png);
    png_set_write_fn(structs_.png, this, writeBytes, nullptr);
  }

  void Encode(TPixelGraphic& picture) {
    const int depth = PGBitsPerPixel(picture.PixelFormat());
    const bool rgb = picture.PixelFormat() == pf24Bit;
    const bool grey = !rgb && writesAsGrey(picture);
    std::vector<png_color> palette;
    if (!rgb && !grey) palette = pngPalette(picture);
    const int colorType = rgb ? PNG_COLOR_TYPE_RGB : grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_PALETTE;

    png_structp png = structs_.png;
    png_infop info = structs_.info;
    uint8_t* const top = picture.Empty() ? nullptr : picture.ScanLine(0);
    const ptrdiff_t stride = picture.Stride();
    const int height = picture.Height();
    Run([&] {
      png_set_IHDR(png, info, png_uint_32(picture.Width()), png_uint_32(height), rgb ? 8 : depth, colorType,
                   PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
      if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
      png_write_info(png, info);
      if (rgb) png_set_bgr(png);
      for (int y = 0; y < height; ++y) {
        png_write_row(png, top - stride * y);
        picture.Progress(y + 1, height);
      }
      png_write_end(png, info);
    });
    if (!flush()) raisePng(PGMessage(TPGMsg::Failed, "Write"));
  }

 private:
  static constexpr size_t kBufferSize = size_t(1) << 18;

  struct TStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    TStructs() = default;
    TStructs(const TStructs&) = delete;
    TStructs& operator=(const TStructs&) = delete;
    ~TStructs() { png_destroy_write_struct(&png, &info); }
  };

  // Grey palettes that equal the full grey scale of their depth are written
  // as grey samples, which readers take without a palette lookup.
  static bool writesAsGrey(const TPixelGraphic& picture) {
    switch (picture.PixelFormat()) {
      case pf1Bit: return picture.PaletteKind() == pkBlackWhite;
      case pf4Bit: return picture.PaletteKind() == pkGray16;
      case pf8Bit: return picture.PaletteKind() == pkGray256;
      default: return false;
    }
  }

  // The picture's palette, lengthened with black when pixels use indices
  // beyond it (a PNG palette must cover every index).
  static std::vector<png_color> pngPalette(const TPixelGraphic& picture) {
    const int depth = PGBitsPerPixel(picture.PixelFormat());
    int count = picture.PaletteCount();
    if (count < (1 << depth)) count = std::max(count, highestIndex(picture) + 1);
    std::vector<png_color> palette(size_t(count), png_color{0, 0, 0});
    for (int i = 0; i < picture.PaletteCount(); ++i) {
      const TColor c = picture.Palette()[size_t(i)];
      palette[size_t(i)] = png_color{png_byte(PGRed(c)), png_byte(PGGreen(c)), png_byte(PGBlue(c))};
    }
    return palette;
  }

  static int highestIndex(const TPixelGraphic& picture) {
    const int depth = PGBitsPerPixel(picture.PixelFormat());
    const unsigned mask = (1u << depth) - 1;
    unsigned highest = 0;
    for (int y = 0; y < picture.Height(); ++y) {
      const uint8_t* row = picture.ScanLine(y);
      for (int x = 0; x < picture.Width(); ++x) {
        const int bit = x * depth;
        highest = std::max(highest, unsigned(row[bit / 8] >> (8 - depth - bit % 8)) & mask);
      }
    }
    return int(highest);
  }

  static void writeBytes(png_structp png, png_bytep data, size_t size) {
    TPngEncoder& encoder = *static_cast<TPngEncoder*>(png_get_io_ptr(png));
    if (!encoder.append(data, size)) encoder.Fail("Write failed");
  }

  bool append(const uint8_t* data, size_t size) noexcept {
    if (used_ + size > kBufferSize && !flush()) return false;
    if (size >= kBufferSize) return writeOut(data, size);
    std::memcpy(buffer_.get() + used_, data, size);
    used_ += size;
    return true;
  }

  bool flush() noexcept {
    const bool ok = writeOut(buffer_.get(), used_);
    used_ = 0;
    return ok;
  }

  bool writeOut(const uint8_t* data, size_t size) noexcept {
    try {
      return size == 0 || stream_.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size);
    } catch (...) {
      return false;
    }
  }

  QIODevice& stream_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t used_ = 0;
  TStructs structs_;
};

QString colorTypeName(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY: return "Grayscale";
    case PNG_COLOR_TYPE_PALETTE: return "Palette";
    case PNG_COLOR_TYPE_RGB: return "RGB";
    case PNG_COLOR_TYPE_GRAY_ALPHA: return "Grayscale with Alpha";
    default: return "RGB with Alpha";
  }
}

class TPNGFileFormatReader : public TFileFormatReader {
 public:
  const char* ClassName() const override { return "TPNGFileFormatReader"; }

  bool IsFormat(const uint8_t* head, int size) const override {
    return size >= 8 && png_sig_cmp(head, 0, 8) == 0;
  }

  void Read(QIODevice& stream, TPixelGraphic& picture, int imageIndex) override {
    if (imageIndex != 0) raisePng(PGMessage(TPGMsg::Invalid, "Index"));
    const QByteArray data = PGReadAll(stream, raisePng);
    TPngDecoder decoder(data, picture.ReadWarningAction);
    decoder.Header();
    TPGRowProgress progress(picture);
    decoder.Decode(picture);
  }

  TPGFileInfo Info(QIODevice& stream) override {
    const QByteArray data = PGReadAll(stream, raisePng);
    TPngDecoder decoder(data, pgwaIgnore);
    const TPngHeader& header = decoder.Header();
    TPGFileInfo info;
    info.Width = int(header.width);
    info.Height = int(header.height);
    info.BitsPerPixel = header.bitDepth * header.channels;
    info.Details = colorTypeName(header.colorType);
    if (header.interlace != PNG_INTERLACE_NONE) info.Details += ", Interlaced";
    return info;
  }
};

class TPNGFileFormatWriter : public TFileFormatWriter {
 public:
  const char* ClassName() const override { return "TPNGFileFormatWriter"; }

  void Write(QIODevice& stream, TPixelGraphic& picture) override {
    TPngEncoder encoder(stream, picture.ReadWarningAction);
    TPGRowProgress progress(picture);
    encoder.Encode(picture);
  }
};

}  // namespace

void RegisterPngFormats() {
  auto reader = std::make_unique<TPNGFileFormatReader>();
  auto writer = std::make_unique<TPNGFileFormatWriter>();
  reader->Extension = writer->Extension = "png";
  reader->Description = writer->Description = "Portable Network Graphics";
  writer->CanWriteResolutions = 0xFF;
  FileFormatReaders().push_back(std::move(reader));
  FileFormatWriters().push_back(std::move(writer));
}
