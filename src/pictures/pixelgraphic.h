// TPixelGraphic: the container every picture of the program lives in.
//
// Pixels are kept in the bottom-up device-independent-bitmap layout: rows are
// padded to a multiple of four bytes and picture row y is stored at byte offset
// (height - 1 - y) * stride.  24-bit pixels are blue, green, red.
#pragma once

#include <QString>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pgerrors.h"

class QIODevice;
class QImage;
class TPGCanvas;
class TPGFilter;
class TPGDitherer;
class TPGPaletteCache;

// Colour: red in the low byte, then green, then blue; the high byte is 0.
using TColor = uint32_t;

constexpr TColor PGRGB(unsigned r, unsigned g, unsigned b) {
  return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}
constexpr unsigned PGRed(TColor c) { return c & 0xFF; }
constexpr unsigned PGGreen(TColor c) { return (c >> 8) & 0xFF; }
constexpr unsigned PGBlue(TColor c) { return (c >> 16) & 0xFF; }

// Round halves to the even neighbour (the library's Round); Floor as usual.
inline long long PGRound(long double v) { return llrintl(v); }

enum TPixelFormat : uint8_t { pf1Bit = 0, pf4Bit = 1, pf8Bit = 2, pf24Bit = 3 };

int PGBitsPerPixel(TPixelFormat format);

enum TPaletteKind : uint8_t {
  pkNone = 0,
  pkIdentity = 1,
  pkCustom = 2,
  pkBlackWhite = 3,
  pkSystem4 = 4,
  pkSystem16 = 5,
  pkGray4 = 6,
  pkGray16 = 7,
  pkGray236 = 8,
  pkGray256 = 9,
  pkCube125 = 10,
  pkCube216 = 11,
  pkFixed252 = 12,
};

enum TColorResolution : uint8_t {
  crBlackWhite = 0,
  cr2Colors = 1,
  cr16Grays = 2,
  cr16SysColors = 3,
  cr16Colors = 4,
  cr256Grays = 5,
  cr256Colors = 6,
  crTrueColor = 7,
};

// The name users see for a colour resolution ("256 colors", ...).
std::string ColorResolutionName(TColorResolution resolution);

enum TPGWarningAction : uint8_t { pgwaIgnore, pgwaOKBox, pgwaOKCancelBox, pgwaRaise };

enum TJPEGDCTMethod : uint8_t { jdmIntegerAccurate, jdmIntegerFast, jdmFloatingPoint };

// Library-wide settings, read by the readers and writers at the moment of use.
struct TPGSettings {
  long double DisplayGamma = 1.8L;
  bool GammaCorrection = true;
  int JPEGQuality = 80;
  bool JPEGProgressive = false;
  TJPEGDCTMethod JPEGDCTMethod = jdmFloatingPoint;
};
TPGSettings& PGSettings();

// The warning boxes of the library are asked through this hook, so the library
// itself needs no widgets.  The answer is true for OK, false for Cancel.
enum class TPGPromptButtons { OK, OKCancel };
using TPGPrompt =
    std::function<bool(const std::string& title, const std::string& text, TPGPromptButtons buttons)>;
void SetPGPrompt(TPGPrompt prompt);  // an empty prompt restores the default (always OK)
bool PGAsk(const std::string& title, const std::string& text, TPGPromptButtons buttons);

// Pictures above this many pixels are refused by every reader and by SetSize
// callers that take sizes from files; 64 megapixels.
constexpr int64_t kPGMaxPixels = int64_t(64) * 1024 * 1024;

class TPixelGraphic {
 public:
  TPixelGraphic();
  ~TPixelGraphic();
  TPixelGraphic(const TPixelGraphic&) = delete;
  TPixelGraphic& operator=(const TPixelGraphic&) = delete;

  // ---- settings (plain fields) ----
  TColor BackGroundColor = 0;
  bool Dither = true;
  uint8_t DitherErrorLimit = 32;
  bool DitherErrorLimitAuto = true;
  bool DitherErrorLimitSoft = true;
  bool RGBWeighting = true;
  long double Gamma;  // DisplayGamma at construction
  bool RangeCheck = false;
  TPGWarningAction ReadWarningAction = pgwaOKCancelBox;
  TPGWarningAction SaveColorResWarningAction = pgwaOKCancelBox;

  // ---- events ----
  std::function<void(TPixelGraphic* sender)> OnChange;
  std::function<void(TPixelGraphic* sender)> OnProgressStart;
  std::function<void(TPixelGraphic* sender, int step, int max, bool& abort)> OnProgress;
  std::function<void(TPixelGraphic* sender)> OnProgressEnd;

  // ---- size and format ----
  // Contents are not cleared, except that the same size and format only
  // clears.  A 24-bit picture turned into a palette format gets a default
  // palette (black and white, the 16 system colours, the 252-colour table).
  void SetSize(int width, int height, TPixelFormat format);
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetWidth(int width) { SetSize(width, height_, format_); }
  void SetHeight(int height) { SetSize(width_, height, format_); }
  TPixelFormat PixelFormat() const { return format_; }
  bool Empty() const { return bits_.empty(); }
  int Stride() const { return stride_; }
  size_t ImageSize() const { return bits_.size(); }
  void Clear();

  // Direct access to the rows; flushes pending canvas drawing first.
  uint8_t* Bits();
  const uint8_t* Bits() const;
  // Picture row y (0 = top).  No range check.
  uint8_t* ScanLine(int y) { return Bits() + size_t(height_ - 1 - y) * stride_; }
  const uint8_t* ScanLine(int y) const { return Bits() + size_t(height_ - 1 - y) * stride_; }

  // ---- pixels ----
  // Raw value: a palette index, or the colour itself for 24-bit pictures.
  uint32_t Pixel(int x, int y) const;
  void SetPixel(int x, int y, uint32_t value);
  // Colours, through the palette for palette formats.
  TColor PixelColor(int x, int y) const;
  void SetPixelColor(int x, int y, TColor color);
  // Every pixel set to one colour (through NearestPaletteIndex, no dithering).
  void Fill(TColor color);

  // ---- palette ----
  int PaletteCount() const { return int(palette_.size()); }
  void SetPaletteCount(int count);
  TColor PaletteEntry(int index) const;
  void SetPaletteEntry(int index, TColor color);
  // Replaces the whole palette at once (a reader's colour table); sets pkCustom.
  void SetPalette(const TColor* colors, int count);
  const std::vector<TColor>& Palette() const { return palette_; }
  TPaletteKind PaletteKind() const { return paletteKind_; }
  void SetPaletteKind(TPaletteKind kind);
  bool PaletteAllGray() const { return paletteAllGray_; }
  // Compares the palette with the known ones and adopts the first kind it equals.
  void ClassifyPalette();
  TColorResolution ColorResolution() const;
  uint32_t NearestPaletteIndex(TColor color) const;

  // ---- change notification and progress ----
  void BeginUpdate();
  void EndUpdate();
  void Changed();  // fires OnChange unless inside BeginUpdate/EndUpdate
  void ProgressStart();
  // Reports a finished step; returns true when a handler asked to abort.
  bool Progress(int step, int max);
  void ProgressEnd();

  // ---- whole-picture operations ----
  // nullptr gives an empty 24-bit picture.
  void Assign(const TPixelGraphic* source);
  // Clipped to both pictures; progress per copied row, Abort stops after it.
  // Between pictures with the same palette the indices themselves are copied.
  void CopyRect(int destX, int destY, const TPixelGraphic& source, int srcX, int srcY, int rows,
                int columns);
  // The whole source scaled into this picture's size and format.  Progress
  // per row; Abort raises "Operation aborted on user request", since the
  // picture would otherwise be left half converted.
  void ConvertFrom(const TPixelGraphic& source);
  void ApplyFilter(TPGFilter& filter, TPixelGraphic& source);
  // At most count colours, and never more than the pixel format holds.  The
  // 16 system colours are reserved only when count leaves room beside them.
  void BuildOptimalPalette(const TPixelGraphic& source, int count, bool withSystemColours);

  // ---- files (Part of the format registry) ----
  void LoadFromFile(const QString& fileName);
  void LoadFromStream(QIODevice& stream, const QString& extension);
  void SaveToFile(const QString& fileName);
  void SaveToStream(QIODevice& stream, const QString& extension);

  // ---- drawing ----
  TPGCanvas& Canvas();
  // Ends every picture's drawing session (writes pending drawing back).
  static void ReleaseCanvasHandles();
  // Writes pending canvas drawing back into the rows.
  void FlushCanvas() const;
  // A 32-bit copy for display.
  QImage ToQImage() const;
  // Becomes a 24-bit copy of a QImage.
  void FromQImage(const QImage& image);

 private:
  friend class TPGCanvas;
  friend class TPGDitherer;

  void installPaletteKind(TPaletteKind kind);
  void paletteChanged();
  void checkXY(int x, int y) const;
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  uint32_t rawPixel(int x, int y) const;
  void setRawPixel(int x, int y, uint32_t value);
  void filterPalette(TPGFilter& filter, const TPixelGraphic& source);
  void filterPixels(TPGFilter& filter, const TPixelGraphic& source);
  void copyIndices(const TPixelGraphic& source);

  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
  TPixelFormat format_ = pf24Bit;
  std::vector<uint8_t> bits_;
  std::vector<TColor> palette_;
  TPaletteKind paletteKind_ = pkIdentity;
  bool paletteAllGray_ = false;
  int updateCount_ = 0;
  mutable std::unique_ptr<TPGPaletteCache> paletteCache_;
  std::unique_ptr<TPGCanvas> canvas_;
  mutable bool pendingDrawing_ = false;
};

// Fixed tables behind the palette kinds.
const std::vector<TColor>& PGKindPalette(TPaletteKind kind);
