// Readers and writers of picture files and their two registries.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pixelgraphic.h"

class QIODevice;

class TFileFormatReaderWriter {
 public:
  virtual ~TFileFormatReaderWriter() = default;
  QString Extension;  // lower case, no dot
  QString Description;
  bool ListInDialog = true;
  // The class name, used in messages (".CanWriteResolutions").
  virtual const char* ClassName() const = 0;
};

// What the open dialog's information panel shows of a file.
struct TPGFileInfo {
  int Width = 0;
  int Height = 0;
  int BitsPerPixel = 0;   // 1, 4, 8, 24 ...
  int ImageCount = 1;
  QString Details;        // variant / compression text, e.g. "Version 3.0 (5)", "Binary", "Interlaced"
};

class TFileFormatReader : public TFileFormatReaderWriter {
 public:
  bool DetectsContent = true;
  // The first bytes of the stream (at most 17; fewer when the stream is shorter).
  virtual bool IsFormat(const uint8_t* head, int size) const = 0;
  // Decodes image number imageIndex (0-based) from the stream's current position.
  virtual void Read(QIODevice& stream, TPixelGraphic& picture, int imageIndex) = 0;
  virtual TPGFileInfo Info(QIODevice& stream) = 0;
};

class TFileFormatWriter : public TFileFormatReaderWriter {
 public:
  // Bit n set: ColorResolution n can be written.
  uint8_t CanWriteResolutions = 0;
  bool CanWrite(TColorResolution r) const { return (CanWriteResolutions >> r) & 1; }
  virtual void Write(QIODevice& stream, TPixelGraphic& picture) = 0;
};

std::vector<std::unique_ptr<TFileFormatReader>>& FileFormatReaders();
std::vector<std::unique_ptr<TFileFormatWriter>>& FileFormatWriters();

// Fills both registries with the library's readers and writers in their fixed
// order, then adds the program's GIF reader.  Safe to call more than once.
void PGInitialize();

// Reader and writer factories, one per format file.
void RegisterBmpFormats();
void RegisterJpegFormats();
void RegisterPngFormats();
void RegisterPcxFormats();
void RegisterPnmFormats();
void RegisterTgaFormats();
void RegisterTiffFormats();
void RegisterGifFormats();

// The reader the content (or, for tga, the extension) selects; nullptr if none.
TFileFormatReader* FindReader(QIODevice& stream, const QString& extension);
TFileFormatWriter* FindWriter(const QString& extension);
