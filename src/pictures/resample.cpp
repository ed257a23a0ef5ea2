/*
 * Computes the displayed size of a picture for each stretch mode and renders any rectangle of that
 * scaled picture into an RGB32 QImage. TPGPixelSource::Of captures the picture's row pointer,
 * geometry and a palette expanded to QRgb, so the picture's rows must not be reallocated while the
 * source is in use. MakeTaps builds, for each axis, the source indices and weights behind every
 * output pixel. PGRenderRect then takes either a nearest-pixel fast path or a separable weighted
 * sum, and it polls the optional abort flag between rows.
 */
#include "resample.h"

#include <algorithm>
#include <cmath>

// ---- sizes ----

namespace {

// Qt's limit for a widget's edge.
constexpr double kMaxEdge = 16777215.0;

// Clamps the scale so the longer edge stays within kMaxEdge, and keeps each edge at least 1: a 3 x
// 1000 picture at 0.1 gives 0.3, which rounds to 0, so the result is 1 x 100. PGRound sends halves
// to the even neighbour, so 2.5 becomes 2.
QSize Scaled(QSize picture, double scale) {
  const int longer = std::max(picture.width(), picture.height());
  scale = std::min(scale, kMaxEdge / longer);
  return {std::max(1, int(PGRound(picture.width() * scale))),
          std::max(1, int(PGRound(picture.height() * scale)))};
}

}  // namespace

QSize PGStretchSize(TStretch stretch, QSize picture, QSize client, double zoom) {
  const int w = picture.width(), h = picture.height();
  // An empty picture gives an empty size in every mode, and client edges below 1 count as 1 so the
  // ratios stay finite.
  if (w <= 0 || h <= 0) return {};
  const int cw = std::max(client.width(), 1), ch = std::max(client.height(), 1);
  // The largest scale at which both edges fit: 400 x 300 in an 800 x 400 client gives min(2,
  // 1.33), so 533 x 400.
  const double fit = std::min(double(cw) / w, double(ch) / h);
  // The viewer turned to the picture's orientation.
  const int cLong = std::max(cw, ch), cShort = std::min(cw, ch);
  // Matches longer edge to longer edge: a 400 x 300 picture in a 300 x 800 client gets min(800 /
  // 400, 300 / 300) = 1 here, against a fit of 0.75.
  const double edge = w >= h ? std::min(double(cLong) / w, double(cShort) / h)
                             : std::min(double(cShort) / w, double(cLong) / h);
  switch (stretch) {
    case sNeverKAR: return picture;
    case sAlways: return {cw, ch};
    case sAlwaysKAR: return Scaled(picture, fit);
    // The modes without KAR clamp each edge separately and can change the aspect ratio.
    case sShrink: return {std::min(w, cw), std::min(h, ch)};
    case sShrinkKAR: return fit < 1 ? Scaled(picture, fit) : picture;
    case sEnlarge: return {std::max(w, cw), std::max(h, ch)};
    case sEnlargeKAR: return fit > 1 ? Scaled(picture, fit) : picture;
    case sAlwaysLongerEdgeKAR:
    case sEnlargeShrinkLongerEdgeKAR: return Scaled(picture, edge);
    case sShrinkLongerEdgeKAR: return edge < 1 ? Scaled(picture, edge) : picture;
    case sEnlargeLongerEdgeKAR: return edge > 1 ? Scaled(picture, edge) : picture;
    // A non-positive zoom shows the picture at its own size.
    case sZoomKAR: return Scaled(picture, zoom > 0 ? zoom : 1.0);
  }
  // Reached only for values outside the enum.
  return picture;
}

// ---- rendering ----

TPGPixelSource TPGPixelSource::Of(const TPixelGraphic& picture) {
  TPGPixelSource s;
  if (picture.Empty()) return s;
  s.Bits = picture.Bits();
  s.Width = picture.Width();
  s.Height = picture.Height();
  s.Stride = picture.Stride();
  s.Format = picture.PixelFormat();
  if (s.Format != pf24Bit) {
    // The palette always has 256 entries, so any 8-bit index reads inside it; entries past the
    // picture's palette are black.
    s.Palette.assign(256, qRgb(0, 0, 0));
    const int n = std::min(picture.PaletteCount(), 256);
    for (int i = 0; i < n; ++i) {
      const TColor c = picture.PaletteEntry(i);
      s.Palette[i] = qRgb(PGRed(c), PGGreen(c), PGBlue(c));
    }
  }
  return s;
}

namespace {

// The source pixels behind each output pixel along one axis, with weights.
struct TAxisTaps {
  int Taps = 1;                // per output pixel
  std::vector<int> Index;      // Taps per output pixel
  std::vector<float> Weight;   // Taps per output pixel
  int Low = 0, High = 0;       // the source range touched
};

// src is the source length and dst the displayed length; from and count give the first output
// pixel and how many to compute. smFast or equal lengths sample the nearest pixel, shrinking uses
// ceil(src / dst) + 1 taps so a window straddling pixel edges fits, and enlarging uses two taps
// for linear interpolation. Unused taps get weight 0.
TAxisTaps MakeTaps(int src, int dst, int from, int count, TStretchMode mode) {
  TAxisTaps a;
  const bool nearest = mode == smFast || src == dst;
  const bool shrink = src > dst;
  if (nearest) {
    a.Taps = 1;
  } else if (shrink) {
    // For 10 source pixels shown as 3: (10 + 2) / 3 + 1 = 5 taps.
    a.Taps = int((src + dst - 1) / dst) + 1;
  } else {
    a.Taps = 2;
  }
  a.Index.assign(size_t(count) * a.Taps, 0);
  a.Weight.assign(size_t(count) * a.Taps, 0.0f);
  // Low starts above any index and High below, so the loop narrows them to the range actually
  // touched.
  a.Low = src;
  a.High = -1;
  const double ratio = double(src) / dst;
  for (int i = 0; i < count; ++i) {
    const qint64 o = from + i;
    int* idx = &a.Index[size_t(i) * a.Taps];
    float* wt = &a.Weight[size_t(i) * a.Taps];
    if (nearest) {
      // Samples at the output pixel's centre in 64-bit integers: src 10, dst 4, o = 3 gives 70 / 8
      // = 8. Outputs beyond dst clamp to the last source pixel.
      idx[0] = int(std::min<qint64>((2 * o + 1) * src / (2 * qint64(dst)), src - 1));
      wt[0] = 1.0f;
    } else if (shrink && mode == smMedium) {
      // smMedium averages the whole source pixels from s0 up to s1 with equal weights, always
      // taking at least one pixel.
      const int s0 = int(o * src / dst);
      const int s1 = std::max(s0 + 1, int(std::min<qint64>((o + 1) * src / dst, src)));
      const int n = std::min(s1 - s0, a.Taps);
      for (int k = 0; k < n; ++k) {
        idx[k] = s0 + k;
        wt[k] = 1.0f / n;
      }
      for (int k = n; k < a.Taps; ++k) idx[k] = s0;
    } else if (shrink) {
      // Exact coverage of [o, o+1) * ratio.
      const double lo = o * ratio, hi = std::min((o + 1) * ratio, double(src));
      int k = 0;
      // For 10 into 3, o = 1 covers 3.33 .. 6.67, so pixels 3..6 cover 0.67, 1, 1 and 0.67 of 3.33
      // and get weights 0.2, 0.3, 0.3 and 0.2; the fifth tap repeats idx[0] with weight 0.
      for (int s = int(std::floor(lo)); s < hi && k < a.Taps; ++s, ++k) {
        const double cover = std::min(hi, s + 1.0) - std::max(lo, double(s));
        idx[k] = std::clamp(s, 0, src - 1);
        wt[k] = float(cover / (hi - lo));
      }
      for (; k < a.Taps; ++k) idx[k] = idx[0];
    } else {
      // Source position of the output pixel's centre: 2 pixels shown as 4 give c = 0.25 at o = 1,
      // so 0.75 of pixel 0 plus 0.25 of pixel 1; at o = 0, c = -0.25 and both taps clamp to pixel
      // 0.
      const double c = (o + 0.5) * ratio - 0.5;
      const int k0 = int(std::floor(c));
      const float f = float(c - k0);
      idx[0] = std::clamp(k0, 0, src - 1);
      idx[1] = std::clamp(k0 + 1, 0, src - 1);
      wt[0] = 1.0f - f;
      wt[1] = f;
    }
    // Tracks the source span, so UnpackRow converts only the columns that the taps use.
    for (int k = 0; k < a.Taps; ++k) {
      a.Low = std::min(a.Low, idx[k]);
      a.High = std::max(a.High, idx[k]);
    }
  }
  return a;
}

const uint8_t* RowOf(const TPGPixelSource& s, int y) {
  // Bottom-up rows, as in TPixelGraphic.
  return s.Bits + size_t(s.Height - 1 - y) * s.Stride;
}

inline QRgb PixelAt(const TPGPixelSource& s, const uint8_t* row, int x) {
  switch (s.Format) {
    case pf24Bit: {
      const uint8_t* p = row + size_t(x) * 3;
      return qRgb(p[2], p[1], p[0]);
    }
    case pf8Bit: return s.Palette[row[x]];
    case pf4Bit: return s.Palette[(x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4)];
    case pf1Bit: return s.Palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
  }
  // Reached only for format values outside the enum.
  return 0;
}

// Source columns low..high of row y as r, g, b floats.
void UnpackRow(const TPGPixelSource& s, int y, int low, int high, float* rgb) {
  // rgb must hold (high - low + 1) * 3 floats; 24-bit reads the bytes directly instead of going
  // through PixelAt.
  const uint8_t* row = RowOf(s, y);
  if (s.Format == pf24Bit) {
    const uint8_t* p = row + size_t(low) * 3;
    for (int x = low; x <= high; ++x, p += 3, rgb += 3) {
      rgb[0] = p[2];
      rgb[1] = p[1];
      rgb[2] = p[0];
    }
    return;
  }
  for (int x = low; x <= high; ++x, rgb += 3) {
    const QRgb c = PixelAt(s, row, x);
    rgb[0] = float(qRed(c));
    rgb[1] = float(qGreen(c));
    rgb[2] = float(qBlue(c));
  }
}

// Rounds to the nearest integer and clamps the result to 0..255.
inline int Channel(float v) { return std::clamp(int(v + 0.5f), 0, 255); }

}  // namespace

bool PGRenderRect(const TPGPixelSource& source, QSize display, QRect target, TStretchMode mode,
                  QImage& out, const std::atomic<bool>* abort) {
  const int tw = target.width(), th = target.height();
  // A zero-area target yields a null image and counts as finished.
  if (tw <= 0 || th <= 0) {
    out = QImage();
    return true;
  }
  // out is reused when it already has the target's size and format, which avoids a reallocation.
  if (out.size() != target.size() || out.format() != QImage::Format_RGB32)
    out = QImage(target.size(), QImage::Format_RGB32);
  // With nothing to sample, the target is painted black.
  if (source.Empty() || display.isEmpty()) {
    out.fill(Qt::black);
    return true;
  }
  // target is in display coordinates, so its offset becomes the first output pixel on each axis.
  const TAxisTaps xs = MakeTaps(source.Width, display.width(), target.x(), tw, mode);
  const TAxisTaps ys = MakeTaps(source.Height, display.height(), target.y(), th, mode);

  // Nearest sampling on both axes copies pixels directly, and abort is polled only every 16 rows.
  if (xs.Taps == 1 && ys.Taps == 1) {
    for (int j = 0; j < th; ++j) {
      if (abort && (j & 15) == 0 && abort->load(std::memory_order_relaxed)) return false;
      const uint8_t* row = RowOf(source, ys.Index[j]);
      QRgb* dst = reinterpret_cast<QRgb*>(out.scanLine(j));
      if (source.Format == pf24Bit) {
        for (int i = 0; i < tw; ++i) {
          const uint8_t* p = row + size_t(xs.Index[i]) * 3;
          dst[i] = qRgb(p[2], p[1], p[0]);
        }
      } else {
        for (int i = 0; i < tw; ++i) dst[i] = PixelAt(source, row, xs.Index[i]);
      }
    }
    return true;
  }

  // Separable path: each output row sums its vertical taps, and each tap is an unpacked source row
  // filtered horizontally and then weighted by wy.
  const int low = xs.Low, span = xs.High - xs.Low + 1;
  std::vector<float> rgb(size_t(span) * 3), acc(size_t(tw) * 3);
  for (int j = 0; j < th; ++j) {
    // Returns false on abort; rows already written stay in out, and the remaining rows keep
    // whatever they held before.
    if (abort && abort->load(std::memory_order_relaxed)) return false;
    std::fill(acc.begin(), acc.end(), 0.0f);
    for (int ky = 0; ky < ys.Taps; ++ky) {
      const float wy = ys.Weight[size_t(j) * ys.Taps + ky];
      // Padding taps carry weight 0, so their rows are never unpacked.
      if (wy == 0.0f) continue;
      UnpackRow(source, ys.Index[size_t(j) * ys.Taps + ky], low, xs.High, rgb.data());
      for (int i = 0; i < tw; ++i) {
        const int* idx = &xs.Index[size_t(i) * xs.Taps];
        const float* wt = &xs.Weight[size_t(i) * xs.Taps];
        float r = 0, g = 0, b = 0;
        for (int k = 0; k < xs.Taps; ++k) {
          // idx[k] - low indexes into the unpacked span, which covers every horizontal tap.
          const float* p = &rgb[size_t(idx[k] - low) * 3];
          r += wt[k] * p[0];
          g += wt[k] * p[1];
          b += wt[k] * p[2];
        }
        acc[size_t(i) * 3] += wy * r;
        acc[size_t(i) * 3 + 1] += wy * g;
        acc[size_t(i) * 3 + 2] += wy * b;
      }
    }
    QRgb* dst = reinterpret_cast<QRgb*>(out.scanLine(j));
    for (int i = 0; i < tw; ++i)
      dst[i] = qRgb(Channel(acc[size_t(i) * 3]), Channel(acc[size_t(i) * 3 + 1]),
                    Channel(acc[size_t(i) * 3 + 2]));
  }
  return true;
}

