/*
 * Turns filter-dialog slider values into filter settings and label texts. The channel dialogs get
 * offset and hue lookup tables, the brightness/contrast/gamma sliders a logarithmic scale, and the
 * convolution dialogs clamped values plus a per-kind table of ranges and defaults. Deviation and
 * radius travel as integer hundredths until BuildConvFilter or HundredthsText divide by 100.
 */
#include "filterparams.h"

#include <algorithm>
#include <cmath>

namespace {

// Whole hundredths of a value limited to low..high (NaN counts as low).
int HundredthsWithin(long double value, long double low, long double high) {
  // With 0.40..1.30, 0.333 gives 40, 2.0 gives 130 and 0.756 gives 76.
  if (!(value >= low)) value = low;
  if (value > high) value = high;
  return int(PGRound(value * 100));
}

QString SignedText(int value, const QString& unit) {
  // Zero gets "±" instead of a sign; negative numbers already carry their minus from
  // QString::number.
  if (value == 0) return QStringLiteral("\u00B1") + "0" + unit;
  return (value > 0 ? "+" : "") + QString::number(value) + unit;
}

}  // namespace

// ---------------------------------------------------------------------------
// Channel tables

void BuildOffsetTable(uint8_t table[256], int value) {
  // Integer division truncates toward zero: 15 gives 38 and -15 gives -38; at 100 the offset is
  // 255, so every input above 0 maps to 255.
  const int64_t offset = int64_t(value) * 255 / 100;
  for (int i = 0; i < 256; ++i) table[i] = uint8_t(std::clamp<int64_t>(i + offset, 0, 255));
}

void BuildHueTable(uint8_t table[256], int value) {
  // 90 degrees gives 64, so 200 maps to 8; the second modulo handles negatives, as with -90
  // (offset -64), where 10 maps to 202.
  const int64_t offset = int64_t(value) * 256 / 360;
  for (int i = 0; i < 256; ++i) table[i] = uint8_t(((i + offset) % 256 + 256) % 256);
}

// C++ % keeps the sign: 270 becomes -90, -270 becomes 90, and 540 becomes 180, which is kept.
int WrapHueOffset(int h) {
  h %= 360;
  if (h > 180) return h - 360;
  if (h < -180) return h + 360;
  return h;
}

void SetOffsetTables(TXXXFilter& filter, int first, int second, int third) {
  BuildOffsetTable(filter.Tables[0], first);
  BuildOffsetTable(filter.Tables[1], second);
  BuildOffsetTable(filter.Tables[2], third);
}

void SetHueTables(TXXXFilter& filter, int hue, int second, int third) {
  BuildHueTable(filter.Tables[0], WrapHueOffset(hue));
  BuildOffsetTable(filter.Tables[1], second);
  BuildOffsetTable(filter.Tables[2], third);
}

// ---------------------------------------------------------------------------
// Brightness, contrast, gamma

long double BCGFactor(int position) { return PGPower(5, position / 100.0L); }

// Clamped to 0.2..5.0 first, with NaN taken as 0.2; 2.0 gives round(100 * ln 2 / ln 5) = 43.
int BCGSliderPosition(long double value) {
  if (!(value >= 0.2L)) value = 0.2L;
  if (value > 5.0L) value = 5.0L;
  return int(std::clamp<long long>(PGRound(100 * logl(value) / logl(5)), -100, 100));
}

// Position 43 gives 5^0.43, about 1.998, reported as 2.00.
long double BCGSliderValue(int position) { return PGRound(BCGFactor(position) * 100) * 0.01L; }

void SetBCGSliders(TBCGFilter& filter, int brightness, int contrastPosition, int gammaPosition,
                   bool useY) {
  filter.Brightness = brightness;
  filter.Contrast = BCGFactor(contrastPosition);
  filter.Gamma = BCGFactor(gammaPosition);
  filter.UseY = useY;
  // The table is built only after all four fields are set.
  filter.BuildTable();
}

// ---------------------------------------------------------------------------
// Convolution dialogs

int ClampStdDeviation(long double value) { return HundredthsWithin(value, 0.40L, 1.30L); }

int ClampRadius(long double value) { return HundredthsWithin(value, 0.50L, 5.00L); }

int ClampPercent(int value, int low, int high) { return std::clamp(value, low, high); }

// Rows are indexed by the enum value, so their order must follow TConvFilterKind; Blur, for
// instance, spans a radius of 0.50..5.00 with a default of 2.50, and Contour's strength spans
// 100..1000%.
const TConvDialogInfo& ConvDialogInfo(TConvFilterKind kind) {
  static const TConvDialogInfo kInfo[] = {
      {"Sharpen", "Std. deviation", 40, 130, 10, 10, 100, 10, 75, 50},
      {"Detail", "Std. deviation", 40, 130, 10, 10, 100, 10, 75, 75},
      {"Smooth", "Std. deviation", 40, 130, 10, 10, 100, 10, 130, 100},
      {"Blur", "Radius", 50, 500, 50, 10, 100, 10, 250, 100},
      {"Contour", "Std. deviation", 40, 130, 10, 100, 1000, 100, 100, 100},
  };
  return kInfo[static_cast<int>(kind)];
}

void BuildConvFilter(TConvFilter& filter, TConvFilterKind kind, int first, int percent,
                     bool blackBackground) {
  // A slider value of 75 becomes 0.75.
  const long double value = first / 100.0L;
  switch (kind) {
    case TConvFilterKind::Sharpen: filter.MakeSharpen(percent, value); break;
    case TConvFilterKind::Detail: filter.MakeDetail(percent, value); break;
    case TConvFilterKind::Smooth: filter.MakeSmooth(percent, value); break;
    case TConvFilterKind::Blur: filter.MakeBlurRing(percent, value); break;
    case TConvFilterKind::Contour: filter.MakeContour(!blackBackground, percent, value); break;
  }
}

// ---------------------------------------------------------------------------
// Value labels

QString PercentText(int value) { return SignedText(value, "%"); }

QString HueText(int value) { return SignedText(value, QStringLiteral("\u00B0")); }

QString DecimalText(long double value) { return QString::number(double(value), 'f', 2); }

QString HundredthsText(int position) { return DecimalText(position / 100.0L); }

// Unlike PercentText, no sign is added, and zero is "0%".
QString StrengthText(int percent) { return QString::number(percent) + "%"; }
