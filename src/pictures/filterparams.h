// What the filter dialogs do with their slider values, as plain functions: the
// channel tables, the brightness/contrast/gamma slider scale, the clamps of
// the convolution dialogs and the texts of the value labels.
#pragma once

#include <QString>
#include <cstdint>

#include "convfilter.h"
#include "pgfilters.h"

// ---- channel tables ----
// table[i] = Clamp(i + value * 255 div 100): an offset in percent of full scale.
void BuildOffsetTable(uint8_t table[256], int value);
// table[i] = i + value * 256 div 360, wrapped into 0..255: a hue offset in degrees.
void BuildHueTable(uint8_t table[256], int value);
// A hue offset brought into -180..180.
int WrapHueOffset(int h);
// The RGB, CMY and YCbCr dialogs: one offset table per slider.
void SetOffsetTables(TXXXFilter& filter, int first, int second, int third);
// The HLS and HSV dialogs: a hue table and two offset tables.
void SetHueTables(TXXXFilter& filter, int hue, int second, int third);

// ---- brightness, contrast, gamma ----
// Contrast and gamma sliders run -100..100 over the factors 0.2..5.0.
long double BCGFactor(int position);  // 5^(position / 100)
int BCGSliderPosition(long double value);
// The factor as the dialog reports it: rounded to hundredths.
long double BCGSliderValue(int position);
void SetBCGSliders(TBCGFilter& filter, int brightness, int contrastPosition, int gammaPosition,
                   bool useY);

// ---- convolution dialogs ----
// Standard deviation and radius are kept as slider positions in hundredths.
int ClampStdDeviation(long double value);  // 0.40..1.30
int ClampRadius(long double value);        // 0.50..5.00
int ClampPercent(int value, int low, int high);

enum class TConvFilterKind { Sharpen, Detail, Smooth, Blur, Contour };

struct TConvDialogInfo {
  const char* caption;
  const char* firstLabel;  // "Std. deviation" or "Radius"
  int firstMin, firstMax, firstTick;  // hundredths
  int percentMin, percentMax, percentTick;
  int defaultFirst;  // hundredths
  int defaultPercent;
};
const TConvDialogInfo& ConvDialogInfo(TConvFilterKind kind);

// Builds the dialog's kernel from its values; first is the deviation or the
// radius in hundredths.
void BuildConvFilter(TConvFilter& filter, TConvFilterKind kind, int first, int percent,
                     bool blackBackground);

// ---- value labels ----
QString PercentText(int value);          // "-100%", "±0%", "+15%"
QString HueText(int value);              // "-180°", "±0°", "+15°"
QString DecimalText(long double value);  // "1.00"
QString HundredthsText(int position);    // 75 -> "0.75"
QString StrengthText(int percent);       // "50%"
