/*
 * Helpers for the tests: a temporary directory that is deleted with its contents, shell commands
 * run through popen with their standard output captured, and whole-file reads and writes. Binary
 * PNM (P4, P5, P6) is parsed into 8-bit RGB, so the convert command's output, decoded by
 * OracleDecode, can be compared with a TPixelGraphic flattened by PictureRGB. The comparison goes
 * through DescribeDifference or Psnr. Pattern builds repeatable test pictures from a seed.
 */
#include "testutil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

namespace rvtest {

TempDir::TempDir() {
  // mkdtemp fills in the six X in place, so the template must be a writable array; the result is
  // copied into path_ before the array goes out of scope.
  char tmpl[] = "/tmp/rvtest-XXXXXX";
  const char* made = mkdtemp(tmpl);
  if (!made) throw std::runtime_error("mkdtemp failed");
  path_ = made;
}

// Removes the directory and everything below it, including files the test wrote there.
TempDir::~TempDir() { QDir(QString::fromStdString(path_)).removeRecursively(); }

int Run(const std::string& command, std::string* out) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  // pclose waits for the shell and returns its wait status; a command ended by a signal yields -1,
  // the same as a failed popen.
  const int status = pclose(pipe);
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string RunOk(const std::string& command) {
  std::string out;
  const int rc = Run(command, &out);
  // EXPECT rather than ASSERT: the test goes on and still gets the output.
  EXPECT_EQ(rc, 0) << "command failed: " << command << "\n" << out;
  return out;
}

bool Have(const std::string& program) {
  // command -v exits 0 only when the shell finds the program; the name goes into the shell line
  // unquoted.
  return Run("command -v " + program + " >/dev/null 2>&1") == 0;
}

std::string BinDir() {
  // The project's programs are built beside the test programs.
  const QByteArray dir = qgetenv("RV_BIN_DIR");
  return dir.isEmpty() ? QCoreApplication::applicationDirPath().toStdString() : dir.toStdString();
}

QByteArray ReadFile(const std::string& path) {
  QFile f(QString::fromStdString(path));
  // A missing or unreadable file gives an empty array, indistinguishable from an empty file.
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

void WriteFile(const std::string& path, const QByteArray& data) {
  QFile f(QString::fromStdString(path));
  // A short write counts as a failure, just like failing to open.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
    throw std::runtime_error("cannot write " + path);
}

namespace {

// Next whitespace-separated header token of a PNM file, skipping comments.
int pnmToken(const QByteArray& d, int& pos) {
  // Loops because whitespace and comment lines may alternate in any number.
  for (;;) {
    while (pos < d.size() && isspace(uchar(d[pos]))) ++pos;
    if (pos < d.size() && d[pos] == '#') {
      while (pos < d.size() && d[pos] != '\n') ++pos;
      continue;
    }
    break;
  }
  int v = 0;
  while (pos < d.size() && isdigit(uchar(d[pos]))) v = v * 10 + (d[pos++] - '0');
  return v;
}

}  // namespace

RGBImage ReadBinaryPnm(const QByteArray& d) {
  RGBImage img;
  if (d.size() < 3 || d[0] != 'P') return img;
  const char kind = d[1];
  int pos = 2;
  img.width = pnmToken(d, pos);
  img.height = pnmToken(d, pos);
  // P4 headers carry no maxval.
  const int maxval = kind == '4' ? 1 : pnmToken(d, pos);
  // Exactly one byte is skipped; pixel data starts right after it.
  ++pos;  // the single whitespace after the header
  img.rgb.resize(size_t(img.width) * img.height * 3);
  const uchar* p = reinterpret_cast<const uchar*>(d.constData()) + pos;
  const size_t avail = size_t(d.size() - pos);
  // Rounds to the nearest 8-bit value, e.g. maxval 15 and v 7 give (1785 + 7) / 15 = 119.
  auto scale = [&](int v) { return uint8_t(maxval == 255 ? v : (v * 255 + maxval / 2) / maxval); };
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      uint8_t* o = &img.rgb[(size_t(y) * img.width + x) * 3];
      if (kind == '6') {
        const size_t i = (size_t(y) * img.width + x) * 3;
        // Truncated data makes the whole image empty rather than partly filled.
        if (i + 2 >= avail) return {};
        o[0] = scale(p[i]); o[1] = scale(p[i + 1]); o[2] = scale(p[i + 2]);
      } else if (kind == '5') {
        const size_t i = size_t(y) * img.width + x;
        if (i >= avail) return {};
        o[0] = o[1] = o[2] = scale(p[i]);
      } else if (kind == '4') {
        // P4 rows are padded to whole bytes (width 10 takes 2 bytes), the high bit comes first,
        // and a set bit means black.
        const size_t rowBytes = (img.width + 7) / 8;
        const size_t i = y * rowBytes + x / 8;
        if (i >= avail) return {};
        o[0] = o[1] = o[2] = ((p[i] >> (7 - x % 8)) & 1) ? 0 : 255;
      } else {
        return {};
      }
    }
  }
  return img;
}

RGBImage OracleDecode(const std::string& path, const std::string& extraArgs) {
  std::string out;
  // [0] takes the first frame, -alpha off drops transparency and -depth 8 makes maxval 255; when
  // convert fails, the output is empty and the result is an empty image.
  const std::string cmd = "convert '" + path + "[0]' -alpha off " + extraArgs + " -depth 8 ppm:- 2>/dev/null";
  Run(cmd, &out);
  return ReadBinaryPnm(QByteArray::fromStdString(out));
}

RGBImage PictureRGB(const TPixelGraphic& picture) {
  RGBImage img;
  img.width = picture.Width();
  img.height = picture.Height();
  img.rgb.resize(size_t(img.width) * img.height * 3);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const TColor c = picture.PixelColor(x, y);
      uint8_t* o = &img.rgb[(size_t(y) * img.width + x) * 3];
      o[0] = uint8_t(PGRed(c)); o[1] = uint8_t(PGGreen(c)); o[2] = uint8_t(PGBlue(c));
    }
  return img;
}

void WritePpm(const std::string& path, const RGBImage& image) {
  // The header has the same form that ReadBinaryPnm parses.
  QByteArray data = QByteArray("P6\n") + QByteArray::number(image.width) + " " +
                    QByteArray::number(image.height) + "\n255\n";
  data.append(reinterpret_cast<const char*>(image.rgb.data()), qsizetype(image.rgb.size()));
  WriteFile(path, data);
}

std::string DescribeDifference(const RGBImage& a, const RGBImage& b) {
  if (a.width != b.width || a.height != b.height)
    return "size " + std::to_string(a.width) + "x" + std::to_string(a.height) + " vs " +
           std::to_string(b.width) + "x" + std::to_string(b.height);
  size_t count = 0;
  std::string first;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const size_t i = (size_t(y) * a.width + x) * 3;
      // A pixel counts once however many channels differ; only the first one is described.
      if (a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2]) {
        if (count++ == 0)
          first = "first at (" + std::to_string(x) + "," + std::to_string(y) + "): " +
                  std::to_string(a.rgb[i]) + "," + std::to_string(a.rgb[i + 1]) + "," +
                  std::to_string(a.rgb[i + 2]) + " vs " + std::to_string(b.rgb[i]) + "," +
                  std::to_string(b.rgb[i + 1]) + "," + std::to_string(b.rgb[i + 2]);
      }
    }
  // An empty string means the images match.
  return count ? std::to_string(count) + " pixels differ, " + first : std::string();
}

double Psnr(const RGBImage& a, const RGBImage& b) {
  // Mismatched or empty images score 0; identical ones return 99 to avoid dividing by a zero
  // error.
  if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return 0;
  double sum = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) {
    const double d = double(a.rgb[i]) - b.rgb[i];
    sum += d * d;
  }
  if (sum == 0) return 99;
  const double mse = sum / a.rgb.size();
  // For example, a mean squared error of 65.025 gives 10 * log10(1000) = 30 dB.
  return 10 * std::log10(255.0 * 255.0 / mse);
}

RGBImage Pattern(int width, int height, unsigned seed) {
  RGBImage img;
  img.width = width;
  img.height = height;
  img.rgb.resize(size_t(width) * height * 3);
  unsigned state = seed * 2654435761u + 1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* o = &img.rgb[(size_t(y) * width + x) * 3];
      // Red ramps across the width and green down the height; max(1, ...) keeps a width or height
      // of 1 from dividing by zero.
      o[0] = uint8_t(x * 255 / std::max(1, width - 1));
      o[1] = uint8_t(y * 255 / std::max(1, height - 1));
      o[2] = uint8_t(((x / 8 + y / 8) & 1) ? 200 : 40);
      // Only pixels on every 17th anti-diagonal take their blue value from the generator, so the
      // seed changes just those pixels.
      if ((x + y) % 17 == 0) {
        state = state * 1103515245u + 12345u;
        o[2] = uint8_t(state >> 16);
      }
    }
  return img;
}

}  // namespace rvtest
