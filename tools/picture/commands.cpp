/*
 * Carries out the picture tool's commands, each given its own argument list without the command
 * name. Every Run function parses that list with TToolArgs against the options it accepts, checks
 * the number of positional arguments, and sets the global JPEG settings. It then loads, changes
 * and saves one TPixelGraphic. The work sits inside repeatWork, so --repeat reruns it on the same
 * picture object. UsageText builds the help, taking the filter list from the same registry that
 * RunFilter searches.
 */
#include "commands.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <cstdio>
#include <functional>
#include <optional>

#include "pictures/fileformat.h"
#include "pictures/pgcaption.h"
#include "toolfilters.h"

namespace {

// The second field marks an option that takes a value, as filterUsage reads it through TakesValue.
const TOptionSpec kRepeat{"repeat", true};
const TOptionSpec kQuality{"quality", true};
constexpr int kDefaultJPEGQuality = 80;
constexpr int kMaxFontHeight = 1000;

// Benchmarks repeat the whole work in one process to leave out start-up time.
void repeatWork(const TToolArgs& args, const std::function<void()>& work) {
  // Default 1, kept within 1 to 1,000,000 by the call's limits; the loop body is the whole load,
  // process and save.
  const int count = args.Integer("repeat", 1, 1, 1000000);
  for (int i = 0; i < count; ++i) work();
}

// 0 stands for the library's default, as a site's JPEG quality does.
void setJPEGQuality(const TToolArgs& args) {
  // Absent or 0 both give kDefaultJPEGQuality, so 0 or no --quality gives 80 and --quality 95
  // gives 95.
  const int quality = args.Integer("quality", 0, 0, 100);
  PGSettings().JPEGQuality = quality == 0 ? kDefaultJPEGQuality : quality;
}

void save(TPixelGraphic& picture, const QString& path) {
  // A colour-resolution warning on save is ignored, so the picture is still written.
  picture.SaveColorResWarningAction = pgwaIgnore;
  picture.SaveToFile(path);
}

void print(const QString& key, const QString& value) {
  std::printf("%s: %s\n", qPrintable(key), qPrintable(value));
}

const char* pixelFormatName(TPixelFormat format) {
  // Indexed directly by the enum value, so this table must follow TPixelFormat's order.
  static const char* const names[] = {"pf1Bit", "pf4Bit", "pf8Bit", "pf24Bit"};
  return names[format];
}

const char* paletteKindName(TPaletteKind kind) {
  // Indexed directly by the enum value, so this table must follow TPaletteKind's order entry by
  // entry.
  static const char* const names[] = {"pkNone",     "pkIdentity", "pkCustom",   "pkBlackWhite", "pkSystem4",
                                      "pkSystem16", "pkGray4",    "pkGray16",   "pkGray236",    "pkGray256",
                                      "pkCube125",  "pkCube216",  "pkFixed252"};
  return names[kind];
}

// The reader the registry picks for a file, as loading picks it.
QString readerExtension(const QString& path) {
  // The file is opened a second time, apart from the load, so that the registry can judge it by
  // content and suffix; an unreadable file or no match gives an empty string.
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const TFileFormatReader* reader = FindReader(file, QFileInfo(path).suffix());
  return reader ? reader->Extension : QString();
}

QString filterUsage() {
  QString text;
  // Gives one line per filter, such as a filter with a value option and a flag: "    NAME [--opt
  // V] [--flag]".
  for (const TToolFilter& filter : ToolFilters()) {
    text += "    " + filter.Name;
    for (const TOptionSpec& option : filter.Options)
      text += " [--" + option.Name + (option.TakesValue ? " V]" : "]");
    text += "\n";
  }
  return text;
}

}  // namespace

int RunConvert(const QStringList& list) {
  const TToolArgs args(list, {kQuality, {"progressive", false}, kRepeat});
  args.ExpectPositional(2);
  setJPEGQuality(args);
  // The progressive setting is global and takes effect on every save, not only a JPEG one.
  PGSettings().JPEGProgressive = args.Has("progressive");
  TPixelGraphic picture;
  picture.ReadWarningAction = pgwaOKBox;
  repeatWork(args, [&] {
    // Positional()[0] is the input and [1] the output; the output's extension chooses the writer.
    picture.LoadFromFile(args.Positional()[0]);
    save(picture, args.Positional()[1]);
  });
  return 0;
}

int RunInfo(const QStringList& list) {
  const TToolArgs args(list, {});
  args.ExpectPositional(1);
  const QString path = args.Positional()[0];
  TPixelGraphic picture;
  picture.ReadWarningAction = pgwaOKBox;
  picture.LoadFromFile(path);
  print("reader", readerExtension(path));
  print("width", QString::number(picture.Width()));
  print("height", QString::number(picture.Height()));
  print("pixel-format", pixelFormatName(picture.PixelFormat()));
  print("color-resolution", QString::fromStdString(ColorResolutionName(picture.ColorResolution())));
  print("palette-kind", paletteKindName(picture.PaletteKind()));
  return 0;
}

int RunFilter(const QStringList& list) {
  // The first element is the filter name and the rest are its arguments, so an empty list has
  // nothing to look up.
  if (list.isEmpty()) throw TUsageError("filter needs a filter name");
  const TToolFilter* filter = FindToolFilter(list[0]);
  if (!filter) throw TUsageError("unknown filter " + list[0]);
  std::vector<TOptionSpec> options = filter->Options;
  // --repeat is added to the filter's own options so every filter accepts it.
  options.push_back(kRepeat);
  const TToolArgs args(list.mid(1), options);
  args.ExpectPositional(2);
  // The step is built once from the parsed options and applied to each repeated load.
  const TPictureStep step = filter->Make(args);
  TPixelGraphic picture;
  picture.ReadWarningAction = pgwaOKBox;
  repeatWork(args, [&] {
    picture.LoadFromFile(args.Positional()[0]);
    step(picture);
    save(picture, args.Positional()[1]);
  });
  return 0;
}

int RunPipeline(const QStringList& list) {
  std::vector<TOptionSpec> options = kBCGOptions;
  options.insert(options.end(), {{"border", false}, {"caption", true}, {"font", true}, {"font-height", true},
                                 {"colour", true}, kQuality, kRepeat});
  const TToolArgs args(list, options);
  args.ExpectPositional(2);
  // The correction runs only when at least one of the three options was given; otherwise the
  // picture stays as loaded.
  const bool enhance = args.Has("brightness") || args.Has("contrast") || args.Has("gamma");
  TBCGFilter bcg = MakeBCGFilter(args);
  const bool border = args.Has("border");
  // Defaults to black; the same colour fills the border and sets the caption's contrasting text
  // colour.
  const TColor fill = args.Colour("colour", PGRGB(0, 0, 0));
  std::optional<TPGCaption> caption;
  if (args.Has("caption")) {
    const QString text = args.Text("caption", {});
    QFont font(args.Text("font", "DejaVu Sans"));
    // Default height 13 pixels, limited to 1 to kMaxFontHeight.
    font.setPixelSize(args.Integer("font-height", 13, 1, kMaxFontHeight));
    caption = TPGCaption{text, text, font, PGContrastingTextColor(fill)};
  }
  setJPEGQuality(args);

  // The collector's work on one fresh picture: a load error ends it, a
  // drawing error only loses the border and caption.
  TPixelGraphic picture;
  // Read warnings here are raised rather than shown, so in this pipeline they end the work like a
  // load error does.
  picture.ReadWarningAction = pgwaRaise;
  repeatWork(args, [&] {
    picture.LoadFromFile(args.Positional()[0]);
    if (enhance) {
      picture.BeginUpdate();
      // The picture is both source and destination, so the correction happens in place between
      // BeginUpdate and EndUpdate.
      picture.ApplyFilter(bcg, picture);
      picture.EndUpdate();
    }
    try {
      // Any exception is caught and printed, and the picture is still saved without whatever
      // failed to draw.
      PGAddBorderAndCaption(picture, border, caption ? &*caption : nullptr, fill);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "Drawing Error - %s\n", e.what());
    }
    save(picture, args.Positional()[1]);
  });
  return 0;
}

QString UsageText() {
  return "usage: reruvudod-picture COMMAND ARGUMENTS\n"
         "       reruvudod-picture --help | --version\n"
         "  convert IN OUT [--quality N] [--progressive] [--repeat N]\n"
         "      reads any supported picture, writes the format of OUT's extension\n"
         "  info FILE\n"
         "      prints the reader, size, pixel format, colour resolution and palette kind\n"
         "  filter NAME [--PARAM VALUE ...] IN OUT [--repeat N]\n"
         "      offsets are slider values (-100..100, hue -180..180); filters:\n" +
         filterUsage() +
         "  pipeline IN OUT [--brightness B] [--contrast C] [--gamma G] [--border]\n"
         "           [--caption TEXT] [--font FAMILY] [--font-height PX] [--colour RRGGBB]\n"
         "           [--quality Q] [--repeat N]\n"
         "      the collector's work on a fresh picture: correction, border and caption, save\n";
}
