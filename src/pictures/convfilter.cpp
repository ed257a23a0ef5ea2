/*
 * Builds small integer convolution kernels and applies them to a picture one pixel at a time. The
 * Make builders fill kernel_ from a Gaussian, triangle or box shape scaled so the centre cell is
 * 16, or from a ring of points, and then reset the centre cell. Prepare must run before
 * FilterPixel: it turns the non-zero cells into taps, records how far they reach and may tabulate
 * the result byte for interior pixels. Finish drops that state. Each channel is a weighted sum
 * divided by the weights of the cells that fall inside the picture, scaled by Factor and shifted
 * by Bias.
 */
#include "convfilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "pgfilters.h"

namespace {

constexpr int kMaxKernelSize = 99;
constexpr long double kPi = std::numbers::pi_v<long double>;
// Entries of the interior normalisation table at most (4 MB).
constexpr int64_t kMaxInteriorTable = int64_t(1) << 22;

// A kernel shape as a function of the distance from its centre.
class TShape {
 public:
  // a_ gives the triangle and the box the standard deviation sigma: a box of half width
  // sqrt(3)·sigma and a triangle of half width sqrt(6)·sigma both have variance sigma².
  TShape(TGaussShape kind, long double sigma) : kind_(kind), sigma_(sigma) {
    if (kind == TGaussShape::Triangle) a_ = sqrtl(6.0L) * sigma;
    if (kind == TGaussShape::Box) a_ = sqrtl(3.0L) * sigma;
  }

  long double operator()(long double x) const {
    switch (kind_) {
      case TGaussShape::Gaussian:
        // Each shape has unit area, so the three compare at equal sigma.
        return expl(-(x * x) / (2 * (sigma_ * sigma_))) / (sigma_ * sqrtl(2 * kPi));
      case TGaussShape::Triangle: return fabsl(x) <= a_ ? 1 / a_ - fabsl(x) / (a_ * a_) : 0;
      case TGaussShape::Box: return fabsl(x) <= a_ ? 1 / (2 * a_) : 0;
    }
    return 0;
  }

 private:
  TGaussShape kind_;
  long double sigma_;
  long double a_ = 0;  // half width of the triangle and the box
};

void CheckPercent(int percent) {
  if (percent <= 0) throw EPGConvFilter(TPGMsg::OutOfRange, "Percent");
}

[[noreturn]] void RaiseSize(const char* which) {
  throw EPGConvFilter(TPGMsg::OutOfRange, std::string("TConvFilter.") + which);
}

}  // namespace

// Bounds-checked; cells are stored row by row.
size_t TConvFilter::index(int col, int row) const {
  if (col < 0 || row < 0 || col >= width_ || row >= height_)
    throw EPGConvFilter(TPGMsg::XYIndexOutOfRange);
  return size_t(col) + size_t(row) * size_t(width_);
}

int TConvFilter::Value(int col, int row) const { return kernel_[index(col, row)]; }

void TConvFilter::SetValue(int col, int row, int v) { kernel_[index(col, row)] = v; }

void TConvFilter::resize(int width, int height) {
  if (width < 1 || width > kMaxKernelSize) RaiseSize("Width");
  if (height < 1 || height > kMaxKernelSize) RaiseSize("Height");
  width_ = width;
  height_ = height;
  kernel_.assign(size_t(width) * size_t(height), 0);
}

void TConvFilter::SetWidth(int width) {
  if (width != width_) resize(width, height_);
}

void TConvFilter::SetHeight(int height) {
  if (height != height_) resize(width_, height);
}

int64_t TConvFilter::sum() const {
  int64_t total = 0;
  for (int32_t w : kernel_) total += w;
  return total;
}

// ---------------------------------------------------------------------------
// Kernel builders

void TConvFilter::MakeGaussian(TGaussShape shape, bool radial, long double sigma) {
  if (!(sigma > 0) || !std::isfinite(sigma))
    throw EPGConvFilter(TPGMsg::InvalidValueFor, "sigma");
  const TShape f(shape, sigma);
  const long double f0 = f(0);
  // The scale makes the centre cell 16: radial cells are f(r)·scale, and separable cells are
  // f(dc)·f(dr)·scale, whose centre is f0²·scale.
  const long double scale = radial ? 16 / f0 : 16 / (f0 * f0);
  // The kernel reaches as far as its rounded cells are non-zero.
  const auto beyond = [&](int e) {
    if (shape == TGaussShape::Box) return f(e) == 0;
    // For the separable kernel the test uses the axis cell f(e)·f(0), the largest cell in that
    // column.
    return PGRound(radial ? f(e) * scale : f(e) * scale * f0) < 1;
  };
  int e = 0;
  // e is the first distance whose cell rounds to 0: if distances 0..2 survive and 3 does not, e is
  // 3 and the kernel is 5x5 with k = 2. An e above 50 would need more than 99 cells.
  while (!beyond(e))
    if (++e > (kMaxKernelSize + 1) / 2) RaiseSize("Width");
  const int size = 2 * e - 1;
  const int k = e - 1;
  resize(size, size);
  const auto cellValue = [&](int dc, int dr) -> int32_t {
    const long double distance = sqrtl(static_cast<long double>(dc * dc + dr * dr));
    // Box cells are 1 inside the shape and 0 outside, not scaled weights.
    if (shape == TGaussShape::Box) return (radial ? f(distance) : f(dc) * f(dr)) > 0;
    return int32_t(PGRound(radial ? f(distance) * scale : f(dc) * scale * f(dr)));
  };
  for (int row = 0; row < size; ++row)
    for (int col = 0; col < size; ++col) kernel_[index(col, row)] = cellValue(col - k, row - k);
  // The origin -k puts the centre cell on the result pixel.
  OriginX = OriginY = -k;
  Bias = 0;
  Factor = 1.0L;
}

int64_t TConvFilter::makeNegatedGaussian(long double sigma) {
  MakeGaussian(TGaussShape::Gaussian, true, sigma);
  const int64_t total = sum();
  for (int32_t& w : kernel_) w = -w;
  return total;
}

void TConvFilter::MakeSharpen(int percent, long double sigma) {
  CheckPercent(percent);
  const int64_t total = makeNegatedGaussian(sigma);
  // The negated cells other than the centre add up to -(total - 16). At percent 100 the centre is
  // total, so all weights add up to 16, e.g. total 100 gives centre 100; a smaller percent raises
  // the centre and weakens the sharpening.
  centre() = int32_t(PGRound(100.0L / percent * total));
}

void TConvFilter::MakeDetail(int percent, long double sigma) {
  CheckPercent(percent);
  const int64_t total = makeNegatedGaussian(sigma);
  // At percent 100 the weights add up to 1, e.g. total 100 gives centre 85 against -84 around it.
  centre() = int32_t(PGRound(100.0L / percent * (total - 16 + 1)));
}

void TConvFilter::MakeSmooth(int percent, long double sigma) {
  CheckPercent(percent);
  MakeGaussian(TGaussShape::Gaussian, true, sigma);
  // At percent 100 this is the plain Gaussian; a lower percent piles weight on the centre, e.g.
  // percent 50 with sum 100 gives centre 116.
  centre() = int32_t(16 + PGRound((100.0L / percent - 1) * sum()));
}

void TConvFilter::MakeContour(bool whiteBackground, int percent, long double sigma) {
  CheckPercent(percent);
  const int64_t total = makeNegatedGaussian(sigma);
  // All weights add up to 1: a flat area keeps its value before Factor and Bias.
  centre() = int32_t(-16 + total + 1);
  Bias = whiteBackground ? 100 : 0;
  Factor = whiteBackground ? percent : -percent;
}

void TConvFilter::MakeBlurRing(int percent, long double radius) {
  CheckPercent(percent);
  if (!(fabsl(radius) < kMaxKernelSize)) RaiseSize("Width");  // NaN included
  const int k = int(PGRound(radius));
  resize(2 * k + 1, 2 * k + 1);
  OriginX = OriginY = -k;
  Bias = 0;
  Factor = 1.0L;
  // One point per degree, 360 in all, rounded onto the grid; neighbouring angles may land on the
  // same cell and add up there.
  for (int i = 0; i < 360; ++i) {
    const long double theta = i * kPi / 180;
    kernel_[index(k + int(PGRound(radius * sinl(theta))),
                  k + int(PGRound(radius * cosl(theta))))] += 1;
  }
  // At percent 100 the centre gets nothing extra; percent 50 adds 360, as much as the whole ring.
  centre() += int32_t(PGRound((100.0L / percent - 1) * 360));
}

// ---------------------------------------------------------------------------
// Filtering

void TConvFilter::Prepare(const TPixelGraphic& source) {
  TPGFilter::Prepare(source);
  sourceWidth_ = source.Width();
  sourceHeight_ = source.Height();
  // Rows are read directly only from a non-empty 24-bit source; other formats go through
  // PixelColor.
  const bool direct = source.PixelFormat() == pf24Bit && !source.Empty();
  bits24_ = direct ? source.Bits() : nullptr;
  stride_ = source.Stride();
  // Bias is a percentage of 255, e.g. Bias 100 adds 255 to every channel.
  bias_ = Bias * 255 * 0.01L;
  prepareTaps();
  prepareInteriorTable();
}

void TConvFilter::prepareTaps() {
  taps_.clear();
  for (int row = 0; row < height_; ++row) {
    for (int col = 0; col < width_; ++col) {
      const int32_t w = kernel_[index(col, row)];
      const int64_t dx = int64_t(col) + OriginX;
      const int64_t dy = int64_t(row) + OriginY;
      // Zero weights add nothing to either sum; cells that can never fall
      // inside the picture are left out for the same reason.
      if (w == 0 || dx <= -sourceWidth_ || dx >= sourceWidth_ || dy <= -sourceHeight_ ||
          dy >= sourceHeight_)
        continue;
      // Rows are stored bottom-up, so a step down in the picture is a step back by one stride;
      // each pixel takes 3 bytes.
      taps_.push_back({int(dx), int(dy), w, ptrdiff_t(-dy * stride_ + dx * 3)});
    }
  }
  // The extent starts at 0, so it always covers the result pixel itself, even when there are no
  // taps.
  minDx_ = maxDx_ = minDy_ = maxDy_ = 0;
  for (const TTap& t : taps_) {
    minDx_ = std::min(minDx_, t.dx);
    maxDx_ = std::max(maxDx_, t.dx);
    minDy_ = std::min(minDy_, t.dy);
    maxDy_ = std::max(maxDy_, t.dy);
  }
}

// Away from the edges the weight sum is always the same, so the result byte
// depends on the channel sum alone.  Tabulating it spares the floating-point
// normalisation per channel whenever the table is cheaper than the pixels.
void TConvFilter::prepareInteriorTable() {
  interiorTable_.clear();
  interiorWeights_ = 0;
  int64_t low = 0, high = 0;
  for (const TTap& t : taps_) {
    interiorWeights_ += t.weight;
    (t.weight < 0 ? low : high) += int64_t(t.weight) * 255;
  }
  const int64_t entries = high - low + 1;
  // The table is built only when it is within 4M entries and within three channel sums per pixel,
  // e.g. a kernel with no negatives and weights adding to 400 spans 102001 entries, too many for a
  // 100x100 picture (30000).
  if (entries > std::min<int64_t>(kMaxInteriorTable, 3 * sourceWidth_ * sourceHeight_)) return;
  tableLow_ = low;
  interiorTable_.resize(size_t(entries));
  for (int64_t i = 0; i < entries; ++i)
    interiorTable_[size_t(i)] = channel(low + i, interiorWeights_);
}

// The kernel is kept, so another Prepare can follow.
void TConvFilter::Finish() {
  taps_.clear();
  interiorTable_.clear();
  bits24_ = nullptr;
  TPGFilter::Finish();
}

// Cells outside the picture are out of the weight sum too, so edges are
// renormalised by the weights that remain.
uint8_t TConvFilter::channel(int64_t total, int64_t weights) const {
  // A zero weight sum leaves the total undivided rather than dividing by zero.
  const long double mean = weights == 0 ? total : total / static_cast<long double>(weights);
  return PGClampRound(Factor * mean + bias_);
}

void TConvFilter::TSums::add(int32_t weight, TColor c) {
  weights += weight;
  red += int64_t(weight) * PGRed(c);
  green += int64_t(weight) * PGGreen(c);
  blue += int64_t(weight) * PGBlue(c);
}

TConvFilter::TSums TConvFilter::sumRows(int x, int y) const {
  // Picture row y lies (height - 1 - y) strides into the bottom-up rows.
  const uint8_t* centre = bits24_ + (sourceHeight_ - 1 - y) * stride_ + ptrdiff_t(x) * 3;
  // Local sums: byte loads may alias anything, so sums kept in a struct
  // would be stored back after every cell.
  int64_t red = 0, green = 0, blue = 0;
  for (const TTap& t : taps_) {
    const uint8_t* p = centre + t.offset24;
    blue += int64_t(t.weight) * p[0];
    green += int64_t(t.weight) * p[1];
    red += int64_t(t.weight) * p[2];
  }
  return {red, green, blue, interiorWeights_};
}

TConvFilter::TSums TConvFilter::sumPixels(int x, int y) const {
  TSums sums;
  for (const TTap& t : taps_) {
    const int64_t sx = int64_t(x) + t.dx;
    const int64_t sy = int64_t(y) + t.dy;
    if (sx >= 0 && sy >= 0 && sx < sourceWidth_ && sy < sourceHeight_)
      sums.add(t.weight, source_->PixelColor(int(sx), int(sy)));
  }
  return sums;
}

TColor TConvFilter::FilterPixel(int x, int y) {
  const bool interior = int64_t(x) + minDx_ >= 0 && int64_t(x) + maxDx_ < sourceWidth_ &&
                        int64_t(y) + minDy_ >= 0 && int64_t(y) + maxDy_ < sourceHeight_;
  // The fast row path needs both an interior pixel and direct 24-bit rows; otherwise every tap is
  // bounds-checked against the picture.
  const TSums s = interior && bits24_ ? sumRows(x, y) : sumPixels(x, y);
  if (interior && !interiorTable_.empty()) {
    // The table is shifted so a channel sum indexes it directly: a sum equal to tableLow_ reads
    // entry 0.
    const uint8_t* table = interiorTable_.data() - tableLow_;
    return PGRGB(table[s.red], table[s.green], table[s.blue]);
  }
  return PGRGB(channel(s.red, s.weights), channel(s.green, s.weights),
               channel(s.blue, s.weights));
}
