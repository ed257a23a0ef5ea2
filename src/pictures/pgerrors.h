// Error classes and the English message texts of the picture library.
#pragma once

#include <stdexcept>
#include <string>

// The library's message table.  Entries are referred to by name; the texts are
// the ones users of the library see and compare against, so they never change.
enum class TPGMsg {
  // 8..15 of the original table: the colour resolution names, in code order.
  crBlackWhite,
  cr2Colors,
  cr16Grays,
  cr16SysColors,
  cr16Colors,
  cr256Grays,
  cr256Colors,
  crTrueColor,

  Failed,                  // "%S1 failed"
  Invalid,                 // "%S1 invalid"
  IsEmpty,                 // "%S1 is empty"
  OutOfRange,              // "%S1 out of range"
  InvalidValueFor,         // "Invalid value for %S1"
  InvalidSizeOf,           // "Invalid size of %S1"
  NotAFile,                // "Not a %S1 file"
  NegativeWidth,
  NegativeHeight,
  XYIndexOutOfRange,
  NoPalette,
  InvalidPaletteIndex,
  IndexOutOfBounds,
  NotAProperGifFile,
  UnknownFileFormat,
  UnknownFileExtension,    // "Unknown file extension "%S1""
  CannotApplyFilterSame,
  SaturationHue,
  ColorResWarning,         // the OK / OK-Cancel box text
  CannotWriteColorRes,
  UnexpectedEOF,
  UnknownSubformat,
  NotSupportedSubformat,
  WidthOrHeightZero,
  InvalidColorResolution,
  UnsupportedCompression,
  InvalidRowByteCount,     // "Invalid count of bytes in row %S1"
  OperationAborted,
  Warning,
  PictureTooLarge,         // our own: refused before allocating
};

// The English text of a message with %S1..%S3 replaced by the arguments.
std::string PGMessage(TPGMsg id, const std::string& s1 = {}, const std::string& s2 = {},
                      const std::string& s3 = {});

// Raw text of an entry, placeholders untouched.
const char* PGMessageText(TPGMsg id);

class EPixelGraphic : public std::runtime_error {
 public:
  explicit EPixelGraphic(const std::string& message) : std::runtime_error(message) {}
  EPixelGraphic(TPGMsg id, const std::string& s1 = {}, const std::string& s2 = {},
                const std::string& s3 = {})
      : std::runtime_error(PGMessage(id, s1, s2, s3)) {}
};

#define PG_DECLARE_ERROR(Name, Base) \
  class Name : public Base {         \
   public:                           \
    using Base::Base;                \
  };

PG_DECLARE_ERROR(EPGXYIndexOutOfRange, EPixelGraphic)
PG_DECLARE_ERROR(EPGNoPalette, EPixelGraphic)
PG_DECLARE_ERROR(EPGInvalidPaletteIndex, EPixelGraphic)
PG_DECLARE_ERROR(EPGEmpty, EPixelGraphic)
PG_DECLARE_ERROR(EPGCanWriteResolutionsEmpty, EPixelGraphic)
PG_DECLARE_ERROR(EPGCannotWriteColorRes, EPixelGraphic)
PG_DECLARE_ERROR(EPGFileFormatWritersEmpty, EPixelGraphic)
PG_DECLARE_ERROR(EPGUnknownExtension, EPixelGraphic)
PG_DECLARE_ERROR(EPGUnknownFileFormat, EPixelGraphic)
PG_DECLARE_ERROR(EPGUnknownClipboardFormat, EPixelGraphic)
PG_DECLARE_ERROR(EPGBMPFileFormatReader, EPixelGraphic)
PG_DECLARE_ERROR(EPGJPGFileFormatReaderWriter, EPixelGraphic)
PG_DECLARE_ERROR(EPGPNGFileFormatReaderWriter, EPixelGraphic)
PG_DECLARE_ERROR(EPGPCXFileFormatReader, EPixelGraphic)
PG_DECLARE_ERROR(EPGPxMFileFormatReader, EPixelGraphic)
PG_DECLARE_ERROR(EPGPxMFileFormatWriter, EPixelGraphic)
PG_DECLARE_ERROR(EPGTGAFileFormatReader, EPixelGraphic)
PG_DECLARE_ERROR(EPGTIFFileFormatReader, EPixelGraphic)
PG_DECLARE_ERROR(EPGTIFFileFormatWriter, EPixelGraphic)
PG_DECLARE_ERROR(EPGInvalidBitCountNum, EPixelGraphic)
PG_DECLARE_ERROR(EPGInvalidSize, EPixelGraphic)
PG_DECLARE_ERROR(EPGFilter, EPixelGraphic)
PG_DECLARE_ERROR(EPGSaturationHue, EPixelGraphic)
PG_DECLARE_ERROR(EPGConvFilter, EPixelGraphic)

#undef PG_DECLARE_ERROR
