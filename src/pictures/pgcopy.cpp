// Copying rectangles, converting whole pictures and driving filters.
#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "pgfilter.h"
#include "pgrows.h"
#include "pixelgraphic.h"

namespace {

// Runs `done` when the scope ends, also when a filter or a handler throws.
template <class F>
class TScopeExit {
 public:
  explicit TScopeExit(F done) : done_(std::move(done)) {}
  ~TScopeExit() { done_(); }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

 private:
  F done_;
};

// A span [start, start + length) of one axis, clipped to [0, size) on both the
// source and the destination side.  64-bit so hostile coordinates cannot overflow.
struct TSpan {
  int src = 0, dest = 0, length = 0;
};

TSpan clipSpan(int64_t src, int64_t dest, int64_t length, int64_t srcSize, int64_t destSize) {
  const int64_t before = std::max({int64_t(0), -src, -dest});
  src += before;
  dest += before;
  length = std::min({length - before, srcSize - src, destSize - dest});
  if (length <= 0) return {};
  return {int(src), int(dest), int(length)};
}

bool isPaletteFormat(TPixelFormat format) { return format != pf24Bit; }

}  // namespace

void TPixelGraphic::CopyRect(int destX, int destY, const TPixelGraphic& source, int srcX, int srcY,
                             int rows, int columns) {
  if (&source == this) {
    // Overlapping parts of one picture would read pixels already overwritten.
    TPixelGraphic copy;
    copy.Assign(this);
    CopyRect(destX, destY, copy, srcX, srcY, rows, columns);
    return;
  }
  const TSpan xs = clipSpan(srcX, destX, columns, source.Width(), Width());
  const TSpan ys = clipSpan(srcY, destY, rows, source.Height(), Height());
  if (xs.length == 0 || ys.length == 0) return;

  TPGRowReader reader(source);
  const bool whole24 = format_ == pf24Bit && source.format_ == pf24Bit;
  // Same palette: the indices themselves are copied, which also keeps
  // duplicate entries apart.
  const bool samePalette = isPaletteFormat(format_) && format_ == source.format_ &&
                           palette_ == source.palette_ && paletteKind_ != pkIdentity &&
                           source.paletteKind_ != pkIdentity;
  TPGRowWriter writer(*this, xs.dest, xs.length, Dither && !samePalette);
  TScopeExit end([this] {
    ProgressEnd();
    Changed();
  });
  ProgressStart();
  for (int i = 0; i < ys.length; ++i) {
    reader.SetRow(ys.src + i);
    if (whole24) {
      std::memcpy(ScanLine(ys.dest + i) + size_t(xs.dest) * 3, reader.Row() + size_t(xs.src) * 3,
                  size_t(xs.length) * 3);
    } else if (samePalette) {
      writer.SetRow(ys.dest + i, false);
      for (int k = 0; k < xs.length; ++k) writer.PutRaw(k, reader.Raw(xs.src + k));
    } else {
      writer.WriteRow(ys.dest + i, i & 1, [&](int k) { return reader.At(xs.src + k); });
    }
    if (Progress(i, ys.length - 1)) break;
  }
}

void TPixelGraphic::ConvertFrom(const TPixelGraphic& source) {
  if (&source == this || Empty() || source.Empty()) return;
  // Nearest source pixel to the centre of each destination pixel.
  auto columns = std::vector<int>(size_t(width_));
  for (int x = 0; x < width_; ++x)
    columns[size_t(x)] = int((2 * int64_t(x) + 1) * source.width_ / (2 * int64_t(width_)));
  const bool sameSize24 =
      format_ == pf24Bit && source.format_ == pf24Bit && width_ == source.width_;

  TPGRowReader reader(source);
  TPGRowWriter writer(*this, 0, width_, Dither);
  TScopeExit end([this] {
    ProgressEnd();
    Changed();
  });
  ProgressStart();
  for (int y = 0; y < height_; ++y) {
    reader.SetRow(int((2 * int64_t(y) + 1) * source.height_ / (2 * int64_t(height_))));
    if (sameSize24)
      std::memcpy(ScanLine(y), reader.Row(), size_t(width_) * 3);
    else
      writer.WriteRow(y, y & 1, [&](int x) { return reader.At(columns[size_t(x)]); });
    // A conversion cut short would leave a half-converted picture (the save
    // path writes it); stopping is only possible as a failure.
    if (Progress(y, height_ - 1)) throw EPixelGraphic(TPGMsg::OperationAborted);
  }
}

// ---------------------------------------------------------------------------
// Filtering

void TPixelGraphic::ApplyFilter(TPGFilter& filter, TPixelGraphic& source) {
  const bool inPlace = &source == this;
  if (inPlace && !filter.IsPointFilter()) throw EPGFilter(TPGMsg::CannotApplyFilterSame);
  if (!inPlace) SetSize(source.Width(), source.Height(), format_);
  if (Empty()) return;

  filter.Prepare(source);
  TScopeExit finish([&filter] { filter.Finish(); });
  if (filter.IsPointFilter() && isPaletteFormat(format_) && format_ >= source.format_)
    filterPalette(filter, source);
  else
    filterPixels(filter, source);
}

// A point filter on a palette picture only needs new palette entries.
void TPixelGraphic::filterPalette(TPGFilter& filter, const TPixelGraphic& source) {
  std::vector<TColor> colors = source.palette_;
  if (source.paletteKind_ == pkIdentity) {
    colors.resize(size_t(1) << PGBitsPerPixel(source.format_));
    std::iota(colors.begin(), colors.end(), TColor(0));
  }
  if (&source != this) copyIndices(source);
  for (TColor& c : colors) c = filter.FilterColor(c);
  SetPalette(colors.data(), int(colors.size()));
  ClassifyPalette();
}

// The raw values of a palette source of the same size, in this picture's
// (not smaller) format.
void TPixelGraphic::copyIndices(const TPixelGraphic& source) {
  if (format_ == source.format_) {
    std::memcpy(bits_.data(), source.Bits(), bits_.size());
    return;
  }
  TPGRowReader reader(source);
  TPGRowWriter writer(*this, 0, width_, false);
  for (int y = 0; y < height_; ++y) {
    reader.SetRow(y);
    writer.SetRow(y, false);
    for (int x = 0; x < width_; ++x) writer.PutRaw(x, reader.Raw(x));
  }
}

void TPixelGraphic::filterPixels(TPGFilter& filter, const TPixelGraphic& source) {
  const bool point = filter.IsPointFilter();
  TPGRowReader reader(source);
  TPGRowWriter writer(*this, 0, width_, Dither);
  // A point filter maps a palette source through its filtered palette, and a
  // 24-bit source row by row.
  std::array<TColor, 256> filteredColors{};
  if (point && isPaletteFormat(source.format_))
    for (size_t i = 0; i < filteredColors.size(); ++i)
      filteredColors[i] = filter.FilterColor(reader.Colors()[i]);
  std::vector<uint8_t> filteredRow(point && source.format_ == pf24Bit ? size_t(width_) * 3 : 0);

  TScopeExit end([this] {
    ProgressEnd();
    Changed();
  });
  ProgressStart();
  for (int y = 0; y < height_; ++y) {
    reader.SetRow(y);
    const bool reverse = y & 1;
    if (point && source.format_ == pf24Bit && format_ == pf24Bit) {
      filter.FilterRow24(reader.Row(), ScanLine(y), width_);
    } else if (point && source.format_ == pf24Bit) {
      filter.FilterRow24(reader.Row(), filteredRow.data(), width_);
      writer.WriteRow(y, reverse, [&](int x) {
        const uint8_t* p = &filteredRow[size_t(x) * 3];
        return PGRGB(p[2], p[1], p[0]);
      });
    } else if (point) {
      writer.WriteRow(y, reverse, [&](int x) { return filteredColors[reader.Raw(x)]; });
    } else {
      writer.WriteRow(y, reverse, [&](int x) { return filter.FilterPixel(x, y); });
    }
    if (Progress(y, height_ - 1)) break;
  }
}
