// The program's own GIF reader (87a and 89a, one image per read, no writer).
#pragma once

#include <QByteArray>
#include <QString>
#include <array>

#include "../fileformat.h"

// What the last Read or Info learnt about a file beyond its pixels.
struct TGifFile {
  QString Version;  // "87a" or "89a"
  int ScreenWidth = 0;
  int ScreenHeight = 0;
  std::array<TColor, 256> GlobalColors{};  // all black when the file has no global table
  int GlobalColorBits = 0;                 // 0 when the file has no global table

  // From the last graphic control extension.
  int Disposal = 0;  // 0, 1, 2 or 3
  int DelayMs = 0;
  bool Transparent = false;
  int TransparentIndex = 0;
  // From the last comment extension, and a NETSCAPE2.0 application extension.
  QByteArray Comment;
  int LoopCount = 0;

  int ImageCount = 0;
  int FirstImageColorBits = 0;  // bits per entry of the table the first image uses
  bool AnyInterlaced = false;
  bool AnyTransparent = false;
};

class tGifFileFormatReader : public TFileFormatReader {
 public:
  tGifFileFormatReader();
  const char* ClassName() const override { return "tGifFileFormatReader"; }
  bool IsFormat(const uint8_t* head, int size) const override;
  void Read(QIODevice& stream, TPixelGraphic& picture, int imageIndex) override;
  TPGFileInfo Info(QIODevice& stream) override;

  const TGifFile& LastFile() const { return file_; }

 private:
  TGifFile file_;
};
