// The reader and writer registries, and loading and saving through them.
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "fileformat.h"

// The registry is a function-local static, so it exists on first use whatever order other files
// are initialised in; the vector owns the readers, and PGInitialize fills it.
std::vector<std::unique_ptr<TFileFormatReader>>& FileFormatReaders() {
  static std::vector<std::unique_ptr<TFileFormatReader>> readers;
  return readers;
}

std::vector<std::unique_ptr<TFileFormatWriter>>& FileFormatWriters() {
  static std::vector<std::unique_ptr<TFileFormatWriter>> writers;
  return writers;
}

// std::call_once runs the registration once even when several threads call at the same moment, so
// no format is registered twice.
void PGInitialize() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The library's formats in their fixed order, then the program's own GIF reader.
    RegisterBmpFormats();
    RegisterJpegFormats();
    RegisterPngFormats();
    RegisterPcxFormats();
    RegisterPnmFormats();
    RegisterTgaFormats();
    RegisterTiffFormats();
    RegisterGifFormats();
  });
}

namespace {

// Returns non-owning pointers ordered by case-sensitive extension; stable_sort keeps registration
// order among equal extensions, so for a shared extension the earlier registered entry is found
// first.
template <class T>
std::vector<T*> sortedByExtension(const std::vector<std::unique_ptr<T>>& list) {
  std::vector<T*> sorted;
  for (const auto& item : list) sorted.push_back(item.get());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const T* a, const T* b) { return a->Extension < b->Extension; });
  return sorted;
}

// Accepts ".png" and "png" alike; only one leading dot is removed, so "..png" stays ".png".
QString bareExtension(const QString& extension) {
  return extension.startsWith('.') ? extension.mid(1) : extension;
}

// The resolutions a writer is asked for, best first, for each current resolution.
const uint8_t kPreference[8][8] = {
    {0, 1, 2, 3, 4, 5, 6, 7}, {1, 4, 6, 7, 3, 0, 2, 5}, {2, 4, 5, 6, 7, 3, 0, 1},
    {3, 4, 6, 7, 2, 5, 0, 1}, {4, 6, 7, 3, 2, 5, 0, 1}, {5, 6, 7, 2, 4, 3, 0, 1},
    {6, 7, 4, 3, 5, 2, 0, 1}, {7, 6, 4, 3, 5, 2, 0, 1},
};

// The exponent is the file's gamma over the display gamma: Gamma 1.0 on a 2.2 display gives about
// 0.4545, and table[128] = round(255 * (128/255)^0.4545) = 186; 2.3 over 2.2 gives about 1.045,
// within 0.05, so nothing changes.
void applyGammaCorrection(TPixelGraphic& picture) {
  const TPGSettings& settings = PGSettings();
  if (!settings.GammaCorrection || settings.DisplayGamma <= 0) return;
  const long double exponent = picture.Gamma / settings.DisplayGamma;
  if (std::fabs(exponent - 1) <= 0.05L) return;
  uint8_t table[256];
  for (int i = 0; i < 256; ++i)
    table[i] = uint8_t(std::clamp<long long>(PGRound(255 * std::pow(i / 255.0L, exponent)), 0, 255));
  // For 24 bits every channel byte of a row is mapped, Width*3 bytes, leaving the row padding
  // alone; palette pictures only get new palette entries, and identity or empty palettes are left
  // as they are.
  if (picture.PixelFormat() == pf24Bit) {
    for (int y = 0; y < picture.Height(); ++y) {
      uint8_t* row = picture.ScanLine(y);
      for (int i = 0; i < picture.Width() * 3; ++i) row[i] = table[row[i]];
    }
  } else if (picture.PaletteKind() != pkIdentity && picture.PaletteKind() != pkNone) {
    std::vector<TColor> palette = picture.Palette();
    for (TColor& c : palette) c = PGRGB(table[PGRed(c)], table[PGGreen(c)], table[PGBlue(c)]);
    picture.SetPalette(palette.data(), int(palette.size()));
  }
  // Resetting Gamma makes a repeated call see an exponent of 1 and return early.
  picture.Gamma = settings.DisplayGamma;
}

}  // namespace

TFileFormatReader* FindReader(QIODevice& stream, const QString& extension) {
  try {
    // peek does not consume the bytes, so the chosen reader's Read still starts at the same
    // position.
    const QByteArray head = stream.peek(17);
    const auto* bytes = reinterpret_cast<const uint8_t*>(head.constData());
    const std::vector<TFileFormatReader*> readers = sortedByExtension(FileFormatReaders());
    for (TFileFormatReader* reader : readers)
      if (reader->DetectsContent && reader->IsFormat(bytes, int(head.size()))) return reader;
    // Extension matching is the fallback, tried only when no content check matched and only among
    // readers with DetectsContent false.
    const QString ext = bareExtension(extension);
    if (!ext.isEmpty())
      for (TFileFormatReader* reader : readers)
        if (!reader->DetectsContent && reader->Extension.compare(ext, Qt::CaseInsensitive) == 0)
          return reader;
  } catch (...) {
    // A reader that fails while looking at the first bytes simply does not match.
  }
  return nullptr;
}

// The first writer in extension order whose extension equals the bare extension, ignoring case, or
// nullptr.
TFileFormatWriter* FindWriter(const QString& extension) {
  const QString ext = bareExtension(extension);
  for (TFileFormatWriter* writer : sortedByExtension(FileFormatWriters()))
    if (writer->Extension.compare(ext, Qt::CaseInsensitive) == 0) return writer;
  return nullptr;
}

void TPixelGraphic::LoadFromFile(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EPixelGraphic(PGMessage(TPGMsg::Failed, "Open") + ": " + fileName.toStdString() + ": " +
                        file.errorString().toStdString());
  // suffix is the text after the last dot, so "a.b.tga" is looked up as "tga".
  LoadFromStream(file, QFileInfo(fileName).suffix());
}

// Gamma is reset to the display gamma before reading, so a reader that sets no gamma leaves an
// exponent of 1 and no correction; EndUpdate runs on both paths to pair with BeginUpdate.
void TPixelGraphic::LoadFromStream(QIODevice& stream, const QString& extension) {
  FlushCanvas();
  BeginUpdate();
  try {
    SetSize(0, 0, pf24Bit);
    Gamma = PGSettings().DisplayGamma;
    TFileFormatReader* reader = FindReader(stream, extension);
    if (!reader) throw EPGUnknownFileFormat(TPGMsg::UnknownFileFormat);
    reader->Read(stream, *this, 0);
    applyGammaCorrection(*this);
    // Classified after gamma correction, since the palette entries may have changed.
    ClassifyPalette();
  } catch (...) {
    // A failed load leaves an empty picture, never half a picture.
    SetSize(0, 0, pf24Bit);
    Gamma = PGSettings().DisplayGamma;
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TPixelGraphic::SaveToFile(const QString& fileName) {
  // Written under a temporary name and moved into place only when complete, so
  // a failed save leaves neither a partial file nor a damaged earlier one.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly))
    throw EPixelGraphic(PGMessage(TPGMsg::Failed, "Create") + ": " + fileName.toStdString() + ": " +
                        file.errorString().toStdString());
  try {
    SaveToStream(file, QFileInfo(fileName).suffix().toLower());
  } catch (...) {
    // Discards the temporary file before the exception is passed on.
    file.cancelWriting();
    throw;
  }
  if (!file.commit())
    throw EPixelGraphic(PGMessage(TPGMsg::Failed, "Write") + ": " + fileName.toStdString() + ": " +
                        file.errorString().toStdString());
}

// The checks run in order: empty registry, unknown extension, then no writable resolution; the
// first failing one throws.
void TPixelGraphic::SaveToStream(QIODevice& stream, const QString& extension) {
  if (FileFormatWriters().empty())
    throw EPGFileFormatWritersEmpty(TPGMsg::IsEmpty, "FileFormatWriters");
  TFileFormatWriter* writer = FindWriter(extension);
  if (!writer)
    throw EPGUnknownExtension(TPGMsg::UnknownFileExtension, bareExtension(extension).toLower().toStdString());

  // Classifying first makes ColorResolution reflect the palette the pixels really use.
  ClassifyPalette();
  const TColorResolution current = ColorResolution();
  int target = -1;
  // Walks the row for the current resolution and takes the first resolution the writer accepts:
  // with current 1 and CanWriteResolutions 0x90, the row 1, 4, 6, 7 gives 4.
  for (uint8_t candidate : kPreference[current])
    if (writer->CanWrite(TColorResolution(candidate))) {
      target = candidate;
      break;
    }
  if (target < 0)
    throw EPGCanWriteResolutionsEmpty(TPGMsg::IsEmpty,
                                      std::string(writer->ClassName()) + ".CanWriteResolutions");
  if (target == current) {
    writer->Write(stream, *this);
    return;
  }

  const std::string description = writer->Description.toStdString();
  const std::string currentName = ColorResolutionName(current);
  const std::string box = PGMessage(TPGMsg::ColorResWarning, description, currentName,
                                    ColorResolutionName(TColorResolution(target)));
  const std::string title = PGMessageText(TPGMsg::Warning);
  // Ignore and OK continue to the conversion; with OKCancel only OK continues, and Cancel falls
  // through to the throw, as Raise does; nothing has been written at that point.
  switch (SaveColorResWarningAction) {
    case pgwaIgnore: break;
    case pgwaOKBox: PGAsk(title, box, TPGPromptButtons::OK); break;
    case pgwaOKCancelBox:
      if (PGAsk(title, box, TPGPromptButtons::OKCancel)) break;
      [[fallthrough]];
    case pgwaRaise:
      throw EPGCannotWriteColorRes(TPGMsg::CannotWriteColorRes, description, currentName);
  }

  // The converted copy reports progress through the picture's own callbacks, and the picture
  // itself is left unchanged.
  TPixelGraphic converted;
  converted.OnProgressStart = OnProgressStart;
  converted.OnProgress = OnProgress;
  converted.OnProgressEnd = OnProgressEnd;
  converted.BackGroundColor = 0;
  static const TPixelFormat kFormat[8] = {pf1Bit, pf1Bit, pf4Bit, pf4Bit, pf4Bit, pf8Bit, pf8Bit, pf24Bit};
  // kFormat maps the target to its pixel format: 0 and 1 to 1 bit, 2 to 4 to 4 bits, 5 and 6 to 8
  // bits, 7 to 24 bits.
  converted.SetSize(Width(), Height(), kFormat[target]);
  // Each palette target gets its palette before ConvertFrom runs; target 7 takes the default case
  // and gets none.
  switch (target) {
    case crBlackWhite: converted.SetPaletteKind(pkBlackWhite); break;
    case cr2Colors: converted.BuildOptimalPalette(*this, 2, false); break;
    case cr16Grays: converted.SetPaletteKind(pkGray16); break;
    case cr16SysColors: converted.SetPaletteKind(pkSystem16); break;
    case cr16Colors: converted.BuildOptimalPalette(*this, 16, false); break;
    case cr256Grays: converted.SetPaletteKind(pkGray256); break;
    case cr256Colors: converted.BuildOptimalPalette(*this, 252, true); break;
    default: break;
  }
  converted.ConvertFrom(*this);
  converted.ClassifyPalette();
  writer->Write(stream, converted);
}
