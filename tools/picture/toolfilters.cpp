/*
 * Builds the table of named filters the tool offers. Each entry holds its accepted options and a
 * factory that reads the parsed arguments and returns a reusable step. A factory creates and
 * configures its filter once and captures it through a shared_ptr, so repeating the step reuses
 * the same configured filter. Point filters run in place; convolutions write into a fresh picture
 * that then replaces the original. The border step calls the caption routine directly.
 */
#include "toolfilters.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "pictures/convfilter.h"
#include "pictures/filterparams.h"
#include "pictures/pgcaption.h"

namespace {

// The dialogs' offset sliders run over -100..100 %.
constexpr int kMaxOffset = 100;

template <class Filter>
TPictureStep inPlace(std::shared_ptr<Filter> filter) {
  // The picture serves as both the source and the destination.
  return [filter](TPixelGraphic& picture) { picture.ApplyFilter(*filter, picture); };
}

// Convolution filters read neighbours, so they need a separate destination.
TPictureStep intoNewPicture(std::shared_ptr<TConvFilter> filter) {
  return [filter](TPixelGraphic& picture) {
    TPixelGraphic result;
    result.ApplyFilter(*filter, picture);
    picture.Assign(&result);
  };
}

std::vector<TOptionSpec> valueOptions(std::initializer_list<const char*> names) {
  std::vector<TOptionSpec> options;
  for (const char* name : names) options.push_back({name, true});
  return options;
}

// Takes the list by value, so the shared kBCGOptions stays unchanged when the bcg entry adds its
// flag.
std::vector<TOptionSpec> withFlag(std::vector<TOptionSpec> options, const char* flag) {
  options.push_back({flag, false});
  return options;
}

// A slider value as the dialog would hold it.
int offset(const TToolArgs& args, const QString& name) {
  // Reads the option with the full int range, so any whole number is accepted, then clamps it: 250
  // gives 100 and -300 gives -100, not an error.
  return std::clamp(args.Integer(name, 0, INT_MIN, INT_MAX), -kMaxOffset, kMaxOffset);
}

// The option names are template arguments, which is why they are declared as constexpr char arrays
// at namespace scope below.
template <class Filter, const char* A, const char* B, const char* C>
TPictureStep offsetFilter(const TToolArgs& args) {
  auto filter = std::make_shared<Filter>();
  SetOffsetTables(*filter, offset(args, A), offset(args, B), offset(args, C));
  return inPlace(filter);
}

// The hue slider wraps round the circle instead of stopping at its ends.
template <class Filter, const char* B, const char* C>
TPictureStep hueFilter(const TToolArgs& args) {
  auto filter = std::make_shared<Filter>();
  // The hue is passed unclamped, while the other two values go through offset's clamp.
  SetHueTables(*filter, args.Integer("h", 0, INT_MIN, INT_MAX), offset(args, B), offset(args, C));
  return inPlace(filter);
}

// Parameters clamped to the dialog's sliders, the dialog's defaults when absent.
template <TConvFilterKind Kind>
TPictureStep convolution(const TToolArgs& args) {
  const TConvDialogInfo& dialog = ConvDialogInfo(Kind);
  int first = dialog.defaultFirst;
  // Blur's first parameter is a radius; every other kind uses a standard deviation. Each entry
  // registers only the matching option name. The fallback of 0 is never used, because Has is
  // checked first.
  if (Kind == TConvFilterKind::Blur && args.Has("radius"))
    first = ClampRadius(args.Real("radius", 0));
  else if (Kind != TConvFilterKind::Blur && args.Has("std-deviation"))
    first = ClampStdDeviation(args.Real("std-deviation", 0));
  // Any whole number is read here and then clamped to the dialog's percent range.
  const int percent = ClampPercent(args.Integer("percent", dialog.defaultPercent, INT_MIN, INT_MAX),
                                   dialog.percentMin, dialog.percentMax);
  auto filter = std::make_shared<TConvFilter>();
  // Only the contour entry registers "black", so for every other kind this is false.
  BuildConvFilter(*filter, Kind, first, percent, args.Has("black"));
  return intoNewPicture(filter);
}

TPictureStep makeGrayscale(const TToolArgs& args) {
  auto filter = std::make_shared<TGrayScaleFilter>();
  // Weighting stays on unless --no-weighting is given.
  filter->RGBWeighting = !args.Has("no-weighting");
  return inPlace(filter);
}

TPictureStep makeNegative(const TToolArgs&) { return inPlace(std::make_shared<TNegativeFilter>()); }

TPictureStep makeBCG(const TToolArgs& args) {
  return inPlace(std::make_shared<TBCGFilter>(MakeBCGFilter(args)));
}

TPictureStep makeBorder(const TToolArgs& args) {
  const TColor colour = args.Colour("colour", PGRGB(0, 0, 0));
  return [colour](TPixelGraphic& picture) { PGAddBorderAndCaption(picture, true, nullptr, colour); };
}

constexpr char kRed[] = "red", kGreen[] = "green", kBlue[] = "blue";
constexpr char kCyan[] = "cyan", kMagenta[] = "magenta", kYellow[] = "yellow";
constexpr char kY[] = "y", kCb[] = "cb", kCr[] = "cr";
constexpr char kL[] = "l", kS[] = "s", kV[] = "v";

}  // namespace

const std::vector<TOptionSpec> kBCGOptions = {{"brightness", true}, {"contrast", true}, {"gamma", true}};

TBCGFilter MakeBCGFilter(const TToolArgs& args) {
  TBCGFilter filter;
  // Beyond this the percentage times 255 would not fit the filter's integer.
  constexpr int kMaxBrightness = INT_MAX / 255;
  // With a 32-bit int this limit is INT_MAX / 255 = 8421504.
  filter.Brightness = args.Integer("brightness", 0, -kMaxBrightness, kMaxBrightness);
  // Any finite value is accepted here, with no range check.
  filter.Contrast = args.Real("contrast", 1.0L);
  filter.Gamma = args.Real("gamma", 1.0L);
  // A caller whose option list lacks use-y always gets false, because TToolArgs rejects options
  // that are not in its list.
  filter.UseY = args.Has("use-y");
  return filter;
}

const std::vector<TToolFilter>& ToolFilters() {
  using K = TConvFilterKind;
  // A function-local static, built on the first call. References into it, and the pointers
  // FindToolFilter returns, stay valid for the rest of the program.
  static const std::vector<TToolFilter> filters = {
      {"grayscale", {{"no-weighting", false}}, makeGrayscale},
      {"negative", {}, makeNegative},
      {"bcg", withFlag(kBCGOptions, "use-y"), makeBCG},
      {"rgb", valueOptions({kRed, kGreen, kBlue}), offsetFilter<TRGBFilter, kRed, kGreen, kBlue>},
      {"cmy", valueOptions({kCyan, kMagenta, kYellow}), offsetFilter<TCMYFilter, kCyan, kMagenta, kYellow>},
      {"ycbcr", valueOptions({kY, kCb, kCr}), offsetFilter<TYCbCrFilter, kY, kCb, kCr>},
      {"hls", valueOptions({"h", kL, kS}), hueFilter<THLSFilter, kL, kS>},
      {"hsv", valueOptions({"h", kS, kV}), hueFilter<THSVFilter, kS, kV>},
      {"sharpen", valueOptions({"std-deviation", "percent"}), convolution<K::Sharpen>},
      {"detail", valueOptions({"std-deviation", "percent"}), convolution<K::Detail>},
      {"smooth", valueOptions({"std-deviation", "percent"}), convolution<K::Smooth>},
      {"contour", withFlag(valueOptions({"std-deviation", "percent"}), "black"), convolution<K::Contour>},
      {"blur", valueOptions({"radius", "percent"}), convolution<K::Blur>},
      {"border", valueOptions({"colour"}), makeBorder},
  };
  return filters;
}

// A linear search by exact name; an unknown name gives nullptr.
const TToolFilter* FindToolFilter(const QString& name) {
  for (const TToolFilter& filter : ToolFilters())
    if (filter.Name == name) return &filter;
  return nullptr;
}
