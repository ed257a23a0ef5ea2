// End-to-end runs of reruvudod-picture on generated pictures, checked through
// ImageMagick's decoding of what the tool wrote.
#include <gtest/gtest.h>

#include <QFile>
#include <QFont>
#include <functional>

#include "pictures/pgcanvas.h"
#include "support/testutil.h"

namespace {

using rvtest::RGBImage;

// The outcome of one tool run: rc is the status from rvtest::Run and output is stdout and stderr
// together, merged by the shell's 2>&1.
struct TToolRun {
  int rc;
  std::string output;  // standard output and error
};

TToolRun runTool(const std::string& args) {
  TToolRun run;
  // args are pasted into a shell command line without quoting, so callers quote values with spaces
  // themselves, as in --caption 'Cam 12:00'.
  run.rc = rvtest::Run(rvtest::BinDir() + "/reruvudod-picture " + args + " 2>&1", &run.output);
  // In sanitizer builds the tool is instrumented too; its reports must not
  // hide behind an expected non-zero exit status.
  for (const char* report : {"Sanitizer", "runtime error:"})
    EXPECT_EQ(run.output.find(report), std::string::npos) << args << "\n" << run.output;
  // The sanitizer check above has already failed the test when a report appeared, whatever the
  // exit status was.
  return run;
}

bool exists(const std::string& path) { return QFile::exists(QString::fromStdString(path)); }

// Applies f to every pixel.
RGBImage mapPixels(RGBImage image, const std::function<void(uint8_t* rgb)>& f) {
  // The image is taken by value, so the caller's copy is untouched. rgb is packed as three bytes
  // per pixel, so each step of 3 is one pixel.
  for (size_t i = 0; i < image.rgb.size(); i += 3) f(&image.rgb[i]);
  return image;
}

RGBImage crop(const RGBImage& image, int x0, int y0, int width, int height) {
  // Copies a width by height window, row by row, with no bounds check, so the window must lie
  // inside the image. In a 32x24 image, pixel (4,4) starts at byte (4*32+4)*3 = 396.
  RGBImage part{width, height, {}};
  for (int y = y0; y < y0 + height; ++y)
    for (int x = x0; x < x0 + width; ++x)
      for (int c = 0; c < 3; ++c) part.rgb.push_back(image.rgb[(size_t(y) * image.width + x) * 3 + c]);
  return part;
}

RGBImage solid(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  RGBImage image{width, height, {}};
  // Appends one RGB triple per pixel, giving width*height*3 bytes.
  for (int i = 0; i < width * height; ++i) image.rgb.insert(image.rgb.end(), {r, g, b});
  return image;
}

class PictureToolTest : public testing::Test {
 protected:
  // Each test starts from in.ppm holding pattern. Derived fixtures may overwrite it after calling
  // this SetUp.
  void SetUp() override {
    ASSERT_TRUE(exists(rvtest::BinDir() + "/reruvudod-picture")) << "build reruvudod-picture first";
    rvtest::WritePpm(input, pattern);
  }

  std::string file(const std::string& name) const { return dir.file(name); }

  // Declared before input, because members are initialised in declaration order and input needs
  // dir.
  rvtest::TempDir dir;
  const RGBImage pattern = rvtest::Pattern(24, 16);
  const std::string input = dir.file("in.ppm");
};

TEST_F(PictureToolTest, ConvertsLosslessFormatsExactly) {
  // Each format is written from the PPM and then read back by the tool into BMP. Both results must
  // match the pattern exactly, even when the first write runs with --repeat 2.
  for (const char* ext : {"bmp", "png", "tif", "tga", "ppm"}) {
    SCOPED_TRACE(ext);
    const std::string out = file(std::string("out.") + ext);
    const std::string back = file(std::string("back-") + ext + ".bmp");
    ASSERT_EQ(runTool("convert " + input + " " + out + " --repeat 2").rc, 0);
    // ImageMagick keeps bottom-up TGA rows as stored unless told to orient them.
    EXPECT_EQ(rvtest::DescribeDifference(rvtest::OracleDecode(out, "-auto-orient"), pattern), "");
    // And back through the tool's own readers (tga by its extension alone).
    ASSERT_EQ(runTool("convert " + out + " " + back).rc, 0);
    EXPECT_EQ(rvtest::DescribeDifference(rvtest::OracleDecode(back), pattern), "");
  }
}

TEST_F(PictureToolTest, ConvertsToJPEGWithQualityAndProgressiveMode) {
  // Smooth like a photograph, so that quality 95 should be close to the original.
  rvtest::RunOk("convert -size 96x64 -seed 3 plasma:fractal -blur 0x1 " + input);
  // The decoded input is the reference for the PSNR check. The encoded files are compared with it,
  // not with each other.
  const RGBImage photo = rvtest::OracleDecode(input);
  ASSERT_EQ(runTool("convert " + input + " " + file("low.jpg") + " --quality 20").rc, 0);
  // The upper-case ".JPG" must still select the JPEG writer.
  ASSERT_EQ(runTool("convert " + input + " " + file("high.JPG") + " --quality 95").rc, 0);
  ASSERT_EQ(runTool("convert " + input + " " + file("prog.jpg") + " --progressive").rc, 0);
  const QByteArray low = rvtest::ReadFile(file("low.jpg"));
  const QByteArray high = rvtest::ReadFile(file("high.JPG"));
  const QByteArray progressive = rvtest::ReadFile(file("prog.jpg"));
  // A lower quality must give a smaller file for this picture.
  EXPECT_LT(low.size(), high.size());
  EXPECT_GT(rvtest::Psnr(rvtest::OracleDecode(file("high.JPG")), photo), 30);
  // Start of frame: 0xC2 marks a progressive JPEG, 0xC0 a baseline one.
  EXPECT_TRUE(progressive.contains("\xFF\xC2"));
  // Without --progressive, a high-quality file must still be baseline.
  EXPECT_FALSE(high.contains("\xFF\xC2"));
}

TEST_F(PictureToolTest, InfoNamesReaderSizeFormatAndPalette) {
  struct Case {
    const char* name;
    const char* makeCommand;  // ImageMagick, %s is the output path
    const char* expected;
  };
  const Case cases[] = {
      {"rgb.ppm", "convert -size 7x5 xc:red %s",
       "reader: ppm\nwidth: 7\nheight: 5\npixel-format: pf24Bit\ncolor-resolution: 16.7 million colors\n"
       "palette-kind: pkIdentity\n"},
      {"grey.pgm", "convert -size 9x4 gradient: -depth 8 %s",
       "reader: pgm\nwidth: 9\nheight: 4\npixel-format: pf8Bit\ncolor-resolution: 256 shades of gray\n"
       "palette-kind: pkGray256\n"},
      // Content decides the reader, not the misleading extension.
      {"really-png.jpg", "convert -size 3x2 xc:blue png24:%s",
       "reader: png\nwidth: 3\nheight: 2\npixel-format: pf24Bit\ncolor-resolution: 16.7 million colors\n"
       "palette-kind: pkIdentity\n"},
      {"two.gif", "convert -size 6x6 pattern:gray50 %s",
       "reader: gif\nwidth: 6\nheight: 6\npixel-format: pf1Bit\ncolor-resolution: black and white\n"
       "palette-kind: pkBlackWhite\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char command[256];
    // The command must fit in 256 bytes, path included. A longer one would be cut and the
    // ImageMagick run would fail.
    std::snprintf(command, sizeof command, c.makeCommand, file(c.name).c_str());
    rvtest::RunOk(command);
    const TToolRun run = runTool("info " + file(c.name));
    EXPECT_EQ(run.rc, 0);
    // Compared whole, so field order, spelling and the final newline all matter.
    EXPECT_EQ(run.output, c.expected);
  }
}

// Every filter by name on a small picture: exact results where the rule is
// simple, otherwise a real change at the same size.
TEST_F(PictureToolTest, FiltersByName) {
  struct Case {
    const char* args;
    // A function receives one pixel's three bytes and changes them in place to the exact expected
    // result.
    std::function<void(uint8_t*)> expected;  // null: only "changed"
  };
  const Case cases[] = {
      {"negative", [](uint8_t* p) { for (int c = 0; c < 3; ++c) p[c] = uint8_t(255 - p[c]); }},
      {"grayscale",
       [](uint8_t* p) { p[0] = p[1] = p[2] = uint8_t((299 * p[0] + 587 * p[1] + 114 * p[2]) * 3 / 1000 / 3); }},
      {"grayscale --no-weighting", [](uint8_t* p) { p[0] = p[1] = p[2] = uint8_t((p[0] + p[1] + p[2]) / 3); }},
      {"bcg --brightness 100", [](uint8_t* p) { p[0] = p[1] = p[2] = 255; }},
      {"bcg --brightness -100", [](uint8_t* p) { p[0] = p[1] = p[2] = 0; }},
      {"rgb --red 100 --blue -250", [](uint8_t* p) { p[0] = 255, p[2] = 0; }},
      {"cmy --cyan 100", [](uint8_t* p) { p[0] = 0; }},
      {"bcg --contrast 5.0 --gamma 2.0 --brightness -40", nullptr},
      {"bcg --brightness 30 --use-y", nullptr},
      {"ycbcr --y 30 --cb -20 --cr 10", nullptr},
      {"hls --h 200 --l -10 --s 40", nullptr},
      {"hsv --h -90 --s 50 --v -20", nullptr},
      {"sharpen", nullptr},
      {"detail --std-deviation 1.2 --percent 40", nullptr},
      {"smooth", nullptr},
      {"contour --black --percent 300", nullptr},
      {"blur --radius 3 --percent 100", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // One output path is overwritten by every case, so each result is decoded before the next run.
    const std::string out = file("filtered.bmp");
    const TToolRun run = runTool(std::string("filter ") + c.args + " " + input + " " + out);
    ASSERT_EQ(run.rc, 0) << run.output;
    const RGBImage result = rvtest::OracleDecode(out);
    if (c.expected)
      EXPECT_EQ(rvtest::DescribeDifference(result, mapPixels(pattern, c.expected)), "");
    else
      EXPECT_NE(rvtest::DescribeDifference(result, pattern).find("pixels differ"), std::string::npos);
  }
}

TEST_F(PictureToolTest, ConvolutionKeepsFlatAreasAndContourWhitensThem) {
  // A flat 10x10 colour replaces the pattern, so edges never meet a colour change.
  rvtest::WritePpm(input, solid(10, 10, 90, 120, 150));
  for (const char* name : {"sharpen", "detail", "smooth", "blur"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(runTool(std::string("filter ") + name + " " + input + " " + file("flat.bmp")).rc, 0);
    EXPECT_EQ(rvtest::DescribeDifference(rvtest::OracleDecode(file("flat.bmp")), solid(10, 10, 90, 120, 150)), "");
  }
  ASSERT_EQ(runTool("filter contour " + input + " " + file("contour.bmp")).rc, 0);
  // Contour turns every pixel of a flat picture white, not just the interior ones.
  EXPECT_EQ(rvtest::DescribeDifference(rvtest::OracleDecode(file("contour.bmp")), solid(10, 10, 255, 255, 255)), "");
}

TEST_F(PictureToolTest, BorderFilterSurroundsThePicture) {
  // The colour is hex in mixed case, so case must not matter when it is parsed.
  ASSERT_EQ(runTool("filter border --colour 20A0f0 " + input + " " + file("b.png")).rc, 0);
  const RGBImage result = rvtest::OracleDecode(file("b.png"));
  // The border is 4 pixels on every side: 24x16 becomes 32x24.
  ASSERT_EQ(result.width, pattern.width + 8);
  ASSERT_EQ(result.height, pattern.height + 8);
  EXPECT_EQ(rvtest::DescribeDifference(crop(result, 4, 4, pattern.width, pattern.height), pattern), "");
  // Only the top strip and the right strip are checked. The full-height right strip also covers
  // both right corners.
  EXPECT_EQ(rvtest::DescribeDifference(crop(result, 0, 0, result.width, 4), solid(result.width, 4, 0x20, 0xA0, 0xF0)), "");
  EXPECT_EQ(rvtest::DescribeDifference(crop(result, result.width - 4, 0, 4, result.height),
                                       solid(4, result.height, 0x20, 0xA0, 0xF0)),
            "");
}

TEST_F(PictureToolTest, BorderKeepsTheColoursOfPalettePictures) {
  const std::string gif = file("in.gif");
  // A GIF limited to 16 colours, so the tool reads it through a palette.
  rvtest::RunOk("convert -size 40x30 -seed 2 plasma:fractal -colors 16 " + gif);
  ASSERT_EQ(runTool("filter border --colour ffffff " + gif + " " + file("b.bmp")).rc, 0);
  // The interior must match ImageMagick's own decoding of the GIF exactly, so adding the border
  // must not remap the palette.
  EXPECT_EQ(rvtest::DescribeDifference(crop(rvtest::OracleDecode(file("b.bmp")), 4, 4, 40, 30),
                                       rvtest::OracleDecode(gif)),
            "");
}

class PipelineTest : public PictureToolTest {
 protected:
  void SetUp() override {
    PictureToolTest::SetUp();
    // Replaces the fixture's input with the larger camera pattern. The pipeline tests place the
    // picture at 320x240.
    rvtest::WritePpm(input, camera);
  }

  // What the library measures for the caption band.
  static int textHeight(const QString& text, int pixels) {
    // Measures with the library's own canvas, DejaVu Sans at the given pixel size, so the expected
    // band height follows the tool's text measurement and not a fixed number.
    TPixelGraphic picture;
    QFont font("DejaVu Sans");
    font.setPixelSize(pixels);
    picture.Canvas().Font = font;
    return picture.Canvas().TextHeight(text);
  }

  const RGBImage camera = rvtest::Pattern(320, 240, 5);
};

TEST_F(PipelineTest, BorderAndCaptionGeometry) {
  const int t = textHeight("Cam 12:00", 13);
  ASSERT_GT(t, 0);
  struct Case {
    const char* options;
    int width, height;  // of the result
    int pictureAt;      // x and y of the picture
    int bandTop;        // first row below the picture and its border
  };
  // If t were 15: border and caption give 328x263, with the picture at (4,4) and a 19-row band
  // from row 244. The caption alone gives 320x263 with a 23-row band from row 240. The border
  // alone gives 328x248, where the band is the 4-row bottom border.
  const Case cases[] = {
      {"--border --caption 'Cam 12:00'", 328, 240 + t + 8, 4, 244},
      {"--caption 'Cam 12:00'", 320, 240 + t + 8, 0, 240},
      {"--border", 328, 248, 4, 244},
  };
  const uint8_t fill[3] = {0x10, 0x20, 0x30};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string out = file("pipe.png");
    const TToolRun run = runTool("pipeline " + input + " " + out + " --colour 102030 " + c.options);
    ASSERT_EQ(run.rc, 0) << run.output;
    const RGBImage result = rvtest::OracleDecode(out);
    ASSERT_EQ(result.width, c.width);
    ASSERT_EQ(result.height, c.height);
    EXPECT_EQ(rvtest::DescribeDifference(crop(result, c.pictureAt, c.pictureAt, 320, 240), camera), "");
    const RGBImage band = crop(result, 0, c.bandTop, result.width, result.height - c.bandTop);
    const RGBImage plain = solid(band.width, band.height, fill[0], fill[1], fill[2]);
    // Without a caption the band must be plain fill. With one, some pixel must differ from the
    // fill.
    if (std::string(c.options).find("caption") == std::string::npos)
      EXPECT_EQ(rvtest::DescribeDifference(band, plain), "");
    else
      EXPECT_NE(rvtest::DescribeDifference(band, plain), "") << "no caption text drawn";
  }
}

TEST_F(PipelineTest, CorrectsBeforeFramingAndSavesWithTheQuality) {
  // Brightness 100 turns the whole picture white. A white interior inside a 4-pixel border shows
  // the correction ran before the border was added.
  ASSERT_EQ(runTool("pipeline " + input + " " + file("white.png") + " --brightness 100 --border").rc, 0);
  EXPECT_EQ(rvtest::DescribeDifference(crop(rvtest::OracleDecode(file("white.png")), 4, 4, 320, 240),
                                       solid(320, 240, 255, 255, 255)),
            "");

  // Quality 0 means the default 80, like a site's JPEG quality.
  const std::string common = " --brightness 10 --contrast 1.2 --gamma 0.9 --border --caption x";
  ASSERT_EQ(runTool("pipeline " + input + " " + file("q0.jpg") + common + " --quality 0").rc, 0);
  ASSERT_EQ(runTool("pipeline " + input + " " + file("q80.jpg") + common + " --quality 80").rc, 0);
  ASSERT_EQ(runTool("pipeline " + input + " " + file("q30.jpg") + common + " --quality 30 --repeat 2").rc, 0);
  // Byte-identical files show that quality 0 and quality 80 choose the same encoder settings.
  EXPECT_EQ(rvtest::ReadFile(file("q0.jpg")), rvtest::ReadFile(file("q80.jpg")));
  // This run also uses --repeat 2, and it must still come out smaller than quality 80.
  EXPECT_LT(rvtest::ReadFile(file("q30.jpg")).size(), rvtest::ReadFile(file("q80.jpg")).size());
}

TEST_F(PictureToolTest, ErrorsExitNonZeroAndLeaveNoOutput) {
  rvtest::WriteFile(file("junk.jpg"), "this is not a picture");
  struct Case {
    std::string args;
    int rc;
    std::string message;
  };
  const std::string out = file("out.png");
  // Exit status 1 marks a failure while reading or writing a picture, and 2 marks a command-line
  // error. message only needs to appear somewhere in the combined output.
  const Case cases[] = {
      {"convert " + file("missing.ppm") + " " + out, 1, "missing.ppm"},
      {"convert " + file("junk.jpg") + " " + out, 1, "Unknown file format"},
      {"convert " + input + " " + file("out.gif"), 1, "Unknown file extension \"gif\""},
      {"pipeline " + file("junk.jpg") + " " + out + " --border", 1, "Unknown file format"},
      {"convert " + input + " " + out + " --bogus", 2, "unknown option --bogus"},
      {"convert " + input + " " + out + " --quality", 2, "--quality needs a value"},
      {"convert " + input + " " + out + " --quality 101", 2, "--quality"},
      {"convert " + input, 2, "usage:"},
      {"filter blurry " + input + " " + out, 2, "unknown filter blurry"},
      {"filter bcg --brightness much " + input + " " + out, 2, "--brightness"},
      {"filter border --colour red " + input + " " + out, 2, "RRGGBB"},
      {"pipeline " + input + " " + out + " --font-height 0 --caption x", 2, "--font-height"},
      {"scale " + input + " " + out, 2, "unknown command scale"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const TToolRun run = runTool(c.args);
    EXPECT_EQ(run.rc, c.rc);
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    // Checked after every case, so no failing run may leave either output file, not even a partial
    // one.
    EXPECT_FALSE(exists(out) || exists(file("out.gif")));
  }
  // Nothing but the inputs is left in the directory (no temporary files either).
  EXPECT_EQ(rvtest::RunOk("ls " + dir.path()), "in.ppm\njunk.jpg\n");
}

}  // namespace
