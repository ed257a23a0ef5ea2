// Helpers shared by the tests: temporary directories, running the oracle
// programs (ImageMagick, netpbm, giflib, libtiff tools), and comparing pixels.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "pictures/pixelgraphic.h"

namespace rvtest {

// A fresh directory removed at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs a shell command; returns its exit status and (optionally) its stdout.
int Run(const std::string& command, std::string* out = nullptr);
// Runs a command that must succeed; fails the current test otherwise.
std::string RunOk(const std::string& command);
// True when the program is on the PATH.
bool Have(const std::string& program);
// Directory of the project's own programs: $RV_BIN_DIR, else the test program's own.
std::string BinDir();

QByteArray ReadFile(const std::string& path);
void WriteFile(const std::string& path, const QByteArray& data);

// Pixels as packed RGB bytes, rows top to bottom.
struct RGBImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  uint8_t r(int x, int y) const { return rgb[(size_t(y) * width + x) * 3]; }
  bool operator==(const RGBImage&) const = default;
};

// The oracle's decode: ImageMagick converts the file to a binary PPM
// (alpha removed, no gamma correction).  extraArgs go before the output name.
RGBImage OracleDecode(const std::string& path, const std::string& extraArgs = "");
// Reads a binary PPM/PGM/PBM (P4/P5/P6) into RGB.
RGBImage ReadBinaryPnm(const QByteArray& data);
RGBImage PictureRGB(const TPixelGraphic& picture);
// Writes an RGB image as a binary PPM file (input for oracles).
void WritePpm(const std::string& path, const RGBImage& image);

// Number of differing pixels and a description of the first one; empty when equal.
std::string DescribeDifference(const RGBImage& a, const RGBImage& b);
double Psnr(const RGBImage& a, const RGBImage& b);

// A deterministic test pattern: gradients plus a few sharp edges.
RGBImage Pattern(int width, int height, unsigned seed = 1);

// The local time zone for one scope: the engine works in local time.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    if (old_)
      ::setenv("TZ", old_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

}  // namespace rvtest
