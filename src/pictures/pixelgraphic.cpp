/*
 * Implements TPixelGraphic's storage, per-pixel access, palette handling and change notification,
 * together with the library-wide settings, the prompt hook and the fixed palette tables. Pixels
 * live in one byte vector of bottom-up rows whose stride is padded to four bytes, and every
 * accessor maps picture row y to stored row height - 1 - y. Public methods that touch the rows
 * first call FlushCanvas, so pending canvas drawing is in the bytes before they are read or
 * overwritten. Most mutating methods end with Changed, which BeginUpdate/EndUpdate can hold back.
 * Palette edits go through paletteChanged, which drops the palette cache and recomputes the
 * all-gray flag.
 */
#include "pixelgraphic.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "pgcanvas.h"
#include "pgpalette.h"
#include "pgrows.h"

int PGBitsPerPixel(TPixelFormat format) {
  static const int kBits[] = {1, 4, 8, 24};
  // Indexed by the enum value (pf1Bit = 0 .. pf24Bit = 3), and the mask keeps any value inside the
  // four-entry table.
  return kBits[format & 3];
}

std::string ColorResolutionName(TColorResolution resolution) {
  // The resolution messages are taken in enum order starting at crBlackWhite, and the mask keeps
  // the offset between 0 and 7.
  return PGMessageText(static_cast<TPGMsg>(int(TPGMsg::crBlackWhite) + (resolution & 7)));
}

TPGSettings& PGSettings() {
  // A function-local static, so one settings object exists from first use and is shared by every
  // picture; the TPixelGraphic constructor copies DisplayGamma from it.
  static TPGSettings settings;
  return settings;
}

namespace {
TPGPrompt& promptHook() {
  // Empty until SetPGPrompt installs a prompt.
  static TPGPrompt prompt;
  return prompt;
}

// Entry limit per format, used by SetSize to truncate palettes; 24-bit has no palette, hence 0.
int maxPaletteEntries(TPixelFormat format) {
  switch (format) {
    case pf1Bit: return 2;
    case pf4Bit: return 16;
    case pf8Bit: return 256;
    default: return 0;
  }
}

// The palette a picture gets when it turns from 24-bit into a palette format.
TPaletteKind defaultPaletteKind(TPixelFormat format) {
  switch (format) {
    case pf1Bit: return pkBlackWhite;
    case pf4Bit: return pkSystem16;
    default: return pkFixed252;
  }
}
}  // namespace

void SetPGPrompt(TPGPrompt prompt) { promptHook() = std::move(prompt); }

bool PGAsk(const std::string& title, const std::string& text, TPGPromptButtons buttons) {
  const TPGPrompt& prompt = promptHook();
  // With no prompt installed, every question counts as answered OK, so callers go on without
  // asking.
  return prompt ? prompt(title, text, buttons) : true;
}

// ---------------------------------------------------------------------------
// Fixed palettes

const std::vector<TColor>& PGKindPalette(TPaletteKind kind) {
  // Returned for pkNone, pkIdentity and pkCustom, which have no fixed table.
  static const std::vector<TColor> empty;
  static const std::vector<TColor> blackWhite = {PGRGB(0, 0, 0), PGRGB(255, 255, 255)};
  static const std::vector<TColor> system4 = {PGRGB(0, 0, 0), PGRGB(128, 128, 128),
                                              PGRGB(192, 192, 192), PGRGB(255, 255, 255)};
  static const std::vector<TColor> system16 = {
      PGRGB(0, 0, 0),       PGRGB(128, 0, 0),     PGRGB(0, 128, 0),     PGRGB(128, 128, 0),
      PGRGB(0, 0, 128),     PGRGB(128, 0, 128),   PGRGB(0, 128, 128),   PGRGB(192, 192, 192),
      PGRGB(128, 128, 128), PGRGB(255, 0, 0),     PGRGB(0, 255, 0),     PGRGB(255, 255, 0),
      PGRGB(0, 0, 255),     PGRGB(255, 0, 255),   PGRGB(0, 255, 255),   PGRGB(255, 255, 255)};
  // Evenly spaced greys from 0 to 255; for 16 levels, i * 255 / 15 gives 0, 17, 34 .. 255.
  auto greys = [](int count) {
    std::vector<TColor> p(count);
    for (int i = 0; i < count; ++i) {
      const unsigned v = unsigned(i * 255 / (count - 1));
      p[i] = PGRGB(v, v, v);
    }
    return p;
  };
  // Each level is r * 255 / (n - 1) rounded up, because adding n - 2 before dividing by n - 1
  // takes the ceiling: for 6 levels, level 1 is 259 / 5 = 51, and for 7 levels it is 260 / 6 = 43.
  // Blue varies fastest, so an index is (r * ng + g) * nb + b.
  auto cube = [](int nr, int ng, int nb) {
    std::vector<TColor> p;
    p.reserve(nr * ng * nb);
    for (int r = 0; r < nr; ++r)
      for (int g = 0; g < ng; ++g)
        for (int b = 0; b < nb; ++b)
          p.push_back(PGRGB(unsigned((r * 255 + nr - 2) / (nr - 1)),
                            unsigned((g * 255 + ng - 2) / (ng - 1)),
                            unsigned((b * 255 + nb - 2) / (nb - 1))));
    return p;
  };
  // Each table is built once, on the first call, and the returned references stay valid for the
  // rest of the program.
  static const std::vector<TColor> gray4 = greys(4);
  static const std::vector<TColor> gray16 = greys(16);
  static const std::vector<TColor> gray236 = greys(236);
  static const std::vector<TColor> gray256 = greys(256);
  static const std::vector<TColor> cube125 = cube(5, 5, 5);
  static const std::vector<TColor> cube216 = cube(6, 6, 6);
  // The fixed 252-colour table: a 6 x 7 x 6 cube, green getting the extra
  // level because the eye resolves it best.
  static const std::vector<TColor> fixed252 = cube(6, 7, 6);
  switch (kind) {
    case pkBlackWhite: return blackWhite;
    case pkSystem4: return system4;
    case pkSystem16: return system16;
    case pkGray4: return gray4;
    case pkGray16: return gray16;
    case pkGray236: return gray236;
    case pkGray256: return gray256;
    case pkCube125: return cube125;
    case pkCube216: return cube216;
    case pkFixed252: return fixed252;
    default: return empty;
  }
}

// ---------------------------------------------------------------------------

TPixelGraphic::TPixelGraphic() : Gamma(PGSettings().DisplayGamma) {}

TPixelGraphic::~TPixelGraphic() = default;

void TPixelGraphic::SetSize(int width, int height, TPixelFormat format) {
  if (width < 0) throw EPGInvalidSize(TPGMsg::NegativeWidth);
  if (height < 0) throw EPGInvalidSize(TPGMsg::NegativeHeight);
  // Pending drawing is written back while the old rows still exist.
  FlushCanvas();
  // Same geometry: the buffer is kept and only cleared to BackGroundColor.
  if (width == width_ && height == height_ && format == format_) {
    Clear();
    return;
  }
  // Rows are padded to whole 32-bit words: 24-bit width 5 needs 120 bits, (120 + 31) / 32 = 4
  // words, so 16 bytes; 1-bit width 10 needs one word, 4 bytes. The 64-bit arithmetic keeps huge
  // widths from overflowing.
  const int64_t stride = ((int64_t(PGBitsPerPixel(format)) * width + 31) / 32) * 4;
  const int64_t size = (width == 0 || height == 0) ? 0 : stride * height;
  // Buffers above 2 GiB are refused before any allocation.
  if (size > (int64_t(1) << 31)) throw EPixelGraphic(TPGMsg::Failed, "CreateDIBSection");
  // Swapping with an empty vector releases the old buffer first, so the old and new buffers never
  // occupy memory together.
  std::vector<uint8_t>().swap(bits_);
  try {
    bits_.resize(size_t(size));
  } catch (const std::bad_alloc&) {
    // On allocation failure the picture is left with zero size and no bits, while its format and
    // palette stay as they were.
    width_ = height_ = stride_ = 0;
    throw EPixelGraphic(TPGMsg::Failed, "CreateDIBSection");
  }
  width_ = width;
  height_ = height;
  stride_ = int(stride);
  format_ = format;
  const int maxEntries = maxPaletteEntries(format);
  if (format == pf24Bit) {
    palette_.clear();
    paletteKind_ = pkIdentity;
  } else if (paletteKind_ == pkIdentity) {
    // Palette pixels without a palette would read back their indices as
    // colours, and colours written into them would keep only their red byte.
    installPaletteKind(defaultPaletteKind(format));
  } else if (int(palette_.size()) > maxEntries) {
    // A smaller format keeps the first maxEntries colours; a fixed kind no longer matches its
    // table, so it becomes pkCustom.
    palette_.resize(maxEntries);
    if (paletteKind_ != pkNone && paletteKind_ != pkIdentity) paletteKind_ = pkCustom;
  }
  paletteChanged();
  Changed();
}

void TPixelGraphic::Clear() {
  FlushCanvas();
  // An empty picture still notifies.
  if (bits_.empty()) {
    Changed();
    return;
  }
  // BackGroundColor is written as a raw value, which is an index for palette formats and a colour
  // for 24-bit. Zero is a plain byte fill in every format.
  if (BackGroundColor == 0) {
    std::memset(bits_.data(), 0, bits_.size());
  } else if (format_ == pf8Bit) {
    // In 8-bit each byte is one pixel, so the value's low byte fills the buffer, padding included.
    std::memset(bits_.data(), int(BackGroundColor & 0xFF), bits_.size());
  } else {
    // 1-bit, 4-bit and 24-bit pack pixels in sub-byte or three-byte units, so they are set one by
    // one, and padding bytes keep their old contents.
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) setRawPixel(x, y, BackGroundColor);
  }
  Changed();
}

uint8_t* TPixelGraphic::Bits() {
  // Flushes so callers see pending canvas drawing; SetSize and Assign replace the vector, which
  // can invalidate the returned pointer.
  FlushCanvas();
  return bits_.data();
}

const uint8_t* TPixelGraphic::Bits() const {
  FlushCanvas();
  return bits_.data();
}

void TPixelGraphic::checkXY(int x, int y) const {
  // Throws only when RangeCheck is on; otherwise the callers below clip positions outside the
  // picture themselves.
  if (RangeCheck && !inside(x, y)) throw EPGXYIndexOutOfRange(TPGMsg::XYIndexOutOfRange);
}

uint32_t TPixelGraphic::rawPixel(int x, int y) const {
  // No bounds check and no flush: callers test inside() and flush first.
  return PGRawPixel(bits_.data() + size_t(height_ - 1 - y) * stride_, format_, x);
}

void TPixelGraphic::setRawPixel(int x, int y, uint32_t value) {
  PGSetRawPixel(bits_.data() + size_t(height_ - 1 - y) * stride_, format_, x, value);
}

uint32_t TPixelGraphic::Pixel(int x, int y) const {
  checkXY(x, y);
  // Without RangeCheck, positions outside the picture read as BackGroundColor.
  if (!inside(x, y)) return BackGroundColor;
  FlushCanvas();
  return rawPixel(x, y);
}

void TPixelGraphic::SetPixel(int x, int y, uint32_t value) {
  checkXY(x, y);
  // Writes outside the picture are dropped.
  if (!inside(x, y)) return;
  FlushCanvas();
  setRawPixel(x, y, value);
}

TColor TPixelGraphic::PixelColor(int x, int y) const {
  checkXY(x, y);
  if (!inside(x, y)) return BackGroundColor;
  FlushCanvas();
  const uint32_t raw = rawPixel(x, y);
  // Under pkIdentity the raw value is the colour itself; an index beyond the palette reads as
  // black.
  if (format_ == pf24Bit || paletteKind_ == pkIdentity) return raw;
  return raw < palette_.size() ? palette_[raw] : 0;
}

void TPixelGraphic::SetPixelColor(int x, int y, TColor color) {
  checkXY(x, y);
  if (!inside(x, y)) return;
  FlushCanvas();
  // 24-bit stores the colour without its high byte; palette formats store the nearest entry's
  // index, never dithered.
  setRawPixel(x, y, format_ == pf24Bit ? (color & 0xFFFFFF) : NearestPaletteIndex(color));
}

void TPixelGraphic::Fill(TColor color) {
  if (Empty()) return;
  // Bits flushes the canvas before the fill overwrites everything.
  uint8_t* bits = Bits();
  if (format_ == pf24Bit) {
    // The first stored row, which is the bottom picture row, is filled, and then its full stride,
    // padding included, is copied over every other row.
    uint8_t* first = bits;  // build one row, then copy it
    for (int x = 0; x < width_; ++x) {
      first[x * 3] = uint8_t(PGBlue(color));
      first[x * 3 + 1] = uint8_t(PGGreen(color));
      first[x * 3 + 2] = uint8_t(PGRed(color));
    }
    for (int y = 1; y < height_; ++y) std::memcpy(bits + size_t(y) * stride_, first, stride_);
  } else {
    const uint32_t index = NearestPaletteIndex(color);
    // The byte repeats the index in every pixel slot: 1-bit needs all ones or all zeros, 4-bit
    // repeats the nibble (index 5 gives 0x55), and 8-bit is the index itself.
    uint8_t byte = 0;
    switch (format_) {
      case pf1Bit: byte = index == 1 ? 0xFF : 0x00; break;
      case pf4Bit: byte = uint8_t((index & 0x0F) * 0x11); break;
      default: byte = uint8_t(index); break;
    }
    std::memset(bits, byte, bits_.size());
  }
  Changed();
}

// ---------------------------------------------------------------------------
// Palette

void TPixelGraphic::paletteChanged() {
  paletteCache_.reset();
  // An empty palette never counts as all gray.
  paletteAllGray_ = !palette_.empty() && std::all_of(palette_.begin(), palette_.end(), [](TColor c) {
    return PGRed(c) == PGGreen(c) && PGGreen(c) == PGBlue(c);
  });
}

void TPixelGraphic::SetPaletteCount(int count) {
  // Counts outside 0..256 are clamped; added entries are black, and the kind becomes pkCustom, or
  // pkNone at zero.
  count = std::clamp(count, 0, 256);
  FlushCanvas();
  palette_.resize(size_t(count), PGRGB(0, 0, 0));
  paletteKind_ = count == 0 ? pkNone : pkCustom;
  paletteChanged();
  Changed();
}

TColor TPixelGraphic::PaletteEntry(int index) const {
  // An identity palette returns the index as the colour, with no range check.
  if (paletteKind_ == pkIdentity) return TColor(index);
  if (index < 0 || index >= int(palette_.size()))
    throw EPGInvalidPaletteIndex(TPGMsg::InvalidPaletteIndex);
  return palette_[size_t(index)];
}

void TPixelGraphic::SetPaletteEntry(int index, TColor color) {
  // Fixed and custom palettes can be edited, and an edit turns any fixed kind into pkCustom.
  if (paletteKind_ == pkNone || paletteKind_ == pkIdentity) throw EPGNoPalette(TPGMsg::NoPalette);
  if (index < 0 || index >= int(palette_.size()))
    throw EPGInvalidPaletteIndex(TPGMsg::InvalidPaletteIndex);
  FlushCanvas();
  palette_[size_t(index)] = color & 0xFFFFFF;
  paletteKind_ = pkCustom;
  paletteChanged();
  Changed();
}

void TPixelGraphic::SetPalette(const TColor* colors, int count) {
  count = std::clamp(count, 0, 256);
  FlushCanvas();
  palette_.assign(colors, colors + count);
  // High bytes are cleared so that entries are plain RGB, as PGRGB builds them.
  for (TColor& c : palette_) c &= 0xFFFFFF;
  paletteKind_ = count == 0 ? pkNone : pkCustom;
  paletteChanged();
  Changed();
}

void TPixelGraphic::installPaletteKind(TPaletteKind kind) {
  // Copies the fixed table, which is empty for kinds without one, and neither flushes nor
  // notifies; SetSize and SetPaletteKind handle that around the call.
  palette_ = PGKindPalette(kind);
  paletteKind_ = kind;
  paletteChanged();
}

void TPixelGraphic::SetPaletteKind(TPaletteKind kind) {
  FlushCanvas();
  installPaletteKind(kind);
  Changed();
}

void TPixelGraphic::ClassifyPalette() {
  // The gray flag and the cache are refreshed before anything else, so they are current even when
  // no kind matches.
  paletteChanged();
  if (format_ == pf24Bit || palette_.empty()) return;
  // Only these tables are recognised, and the first equal one wins; a palette equal to a cube or
  // to the 252-colour table keeps its current kind, and a palette with no match leaves the kind
  // unchanged.
  static const TPaletteKind kOrder[] = {pkBlackWhite, pkGray4,   pkSystem4, pkGray16,
                                        pkGray236,    pkGray256, pkSystem16};
  for (TPaletteKind kind : kOrder) {
    if (PGKindPalette(kind) == palette_) {
      if (paletteKind_ != kind) {
        paletteKind_ = kind;
        paletteCache_.reset();
      }
      return;
    }
  }
}

TColorResolution TPixelGraphic::ColorResolution() const {
  switch (format_) {
    // The result depends on the palette kind as well as the format: 1-bit is black-and-white only
    // under pkBlackWhite, 8-bit is grays only under pkGray256, and pkGray236 counts as 256
    // colours.
    case pf1Bit: return paletteKind_ == pkBlackWhite ? crBlackWhite : cr2Colors;
    case pf4Bit:
      return paletteKind_ == pkGray16 ? cr16Grays : paletteKind_ == pkSystem16 ? cr16SysColors : cr16Colors;
    case pf8Bit: return paletteKind_ == pkGray256 ? cr256Grays : cr256Colors;
    default: return crTrueColor;
  }
}

// ---------------------------------------------------------------------------
// Notification and progress

void TPixelGraphic::BeginUpdate() { ++updateCount_; }

void TPixelGraphic::EndUpdate() {
  // Surplus EndUpdate calls are ignored, and the outermost one fires a single OnChange for the
  // whole batch.
  if (updateCount_ > 0 && --updateCount_ == 0) Changed();
}

void TPixelGraphic::Changed() {
  // Changes made inside a batch are not queued; only the final EndUpdate reports them.
  if (updateCount_ == 0 && OnChange) OnChange(this);
}

void TPixelGraphic::ProgressStart() {
  if (OnProgressStart) OnProgressStart(this);
}

bool TPixelGraphic::Progress(int step, int max) {
  // abort starts false, so work goes on when there is no handler or the handler leaves the flag
  // alone.
  bool abort = false;
  if (OnProgress) OnProgress(this, step, max, abort);
  return abort;
}

void TPixelGraphic::ProgressEnd() {
  if (OnProgressEnd) OnProgressEnd(this);
}

// ---------------------------------------------------------------------------

void TPixelGraphic::Assign(const TPixelGraphic* source) {
  if (source == this) return;
  if (!source) {
    // nullptr empties the picture, and SetSize with pf24Bit also drops the palette.
    SetSize(0, 0, pf24Bit);
    return;
  }
  // Both canvases are flushed, so the copied rows include the source's pending drawing and this
  // picture's pending drawing is not written over the new rows afterwards.
  source->FlushCanvas();
  FlushCanvas();
  // RangeCheck, the event handlers, the canvas and the update count are not copied, while every
  // other setting, the rows and the palette are.
  width_ = source->width_;
  height_ = source->height_;
  stride_ = source->stride_;
  format_ = source->format_;
  bits_ = source->bits_;
  palette_ = source->palette_;
  paletteKind_ = source->paletteKind_;
  BackGroundColor = source->BackGroundColor;
  Dither = source->Dither;
  DitherErrorLimit = source->DitherErrorLimit;
  DitherErrorLimitAuto = source->DitherErrorLimitAuto;
  DitherErrorLimitSoft = source->DitherErrorLimitSoft;
  RGBWeighting = source->RGBWeighting;
  Gamma = source->Gamma;
  ReadWarningAction = source->ReadWarningAction;
  SaveColorResWarningAction = source->SaveColorResWarningAction;
  paletteChanged();
  Changed();
}
