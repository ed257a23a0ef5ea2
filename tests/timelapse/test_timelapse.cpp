// Time-lapse videos made from directories of pictures, read back with
// ffprobe and ffmpeg as independent oracles.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <sys/stat.h>

#include "support/testutil.h"
#include "timelapse/video/maketimelapse.h"

namespace {

using rvtest::RGBImage;

// Fixed UTC instant that every saving time in these tests is counted from, so ordering and period
// bounds depend only on offsets in seconds.
const QDateTime kStart = QDateTime::fromString("2026-06-01T12:00:00Z", Qt::ISODate);

// Copies row by row because QImage rows are padded to a multiple of four bytes: a 101-pixel row
// holds 303 bytes of RGB, but its scan line takes 304.
QImage ToQImage(const RGBImage& image) {
  QImage q(image.width, image.height, QImage::Format_RGB888);
  for (int y = 0; y < image.height; ++y)
    memcpy(q.scanLine(y), &image.rgb[size_t(y) * image.width * 3], size_t(image.width) * 3);
  return q;
}

RGBImage FromQImage(const QImage& source) {
  // Converting first gives three bytes per pixel whatever the source format, so the same per-row
  // copy that skips the padding works for any QImage.
  const QImage q = source.convertToFormat(QImage::Format_RGB888);
  RGBImage image{q.width(), q.height(), std::vector<uint8_t>(size_t(q.width()) * q.height() * 3)};
  for (int y = 0; y < q.height(); ++y)
    memcpy(&image.rgb[size_t(y) * q.width() * 3], q.constScanLine(y), size_t(q.width()) * 3);
  return image;
}

RGBImage Solid(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  RGBImage image{width, height, {}};
  for (int i = 0; i < width * height; ++i) image.rgb.insert(image.rgb.end(), {r, g, b});
  return image;
}

// A camera-like picture: smooth light and colour with a few hard-edged
// shapes, which 4:2:0 video keeps well (pixel noise it would not).
RGBImage Scene(int width, int height, int seed) {
  RGBImage image{width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double u = double(x) / width, v = double(y) / height;
      // Splits the picture into a 4 by 3 grid of cells; a cell whose column plus row plus seed is
      // a multiple of 3 gets its red inverted, e.g. with seed 1 the cell at column 1, row 1.
      const bool shape = ((x * 4 / width) + (y * 3 / height) + seed) % 3 == 0;
      const uint8_t r = uint8_t(40 + 170 * u), g = uint8_t(60 + 150 * v);
      // Red runs 40..210 and green 60..210 across and down, and blue swings 28..228 along a
      // diagonal wave, so no cast to uint8_t wraps.
      const uint8_t b = uint8_t(128 + 100 * std::sin(6 * u + 4 * v + seed));
      image.rgb.insert(image.rgb.end(), {uint8_t(shape ? 255 - r : r), g, b});
    }
  return image;
}

RGBImage Crop(const RGBImage& image, int x0, int y0, int width, int height) {
  // Copies the region's rows without bounds checks; callers must keep x0+width and y0+height
  // inside the image.
  RGBImage part{width, height, {}};
  for (int y = y0; y < y0 + height; ++y)
    part.rgb.insert(part.rgb.end(), image.rgb.begin() + (size_t(y) * image.width + x0) * 3,
                    image.rgb.begin() + (size_t(y) * image.width + x0 + width) * 3);
  return part;
}

// Each test gets its own temporary directory, with the pictures in a subdirectory and the video
// beside it, so anything else left next to the video shows up in LeftBeside.
class TimeLapseTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QDir().mkpath(Pictures()));
  }

  QString Pictures() const { return QString::fromStdString(dir.file("pictures")); }
  QString Video() const { return QString::fromStdString(dir.file("out.mp4")); }

  // Saves through the program's own writers (the extension picks the format)
  // and gives the file its saving time.
  void Save(const QString& name, const RGBImage& image, int secondsAfterStart) {
    const QString path = Pictures() + '/' + name;
    TPixelGraphic picture;
    picture.FromQImage(ToQImage(image));
    picture.SaveToFile(path);
    // The saving time is set after writing, since writing gives the file the current time, and the
    // frame order is taken from this time.
    SetSavingTime(path, secondsAfterStart);
  }
  static void SetSavingTime(const QString& path, int secondsAfterStart) {
    QFile file(path);
    // setFileTime needs an open file, hence the ReadWrite open; a failed ASSERT here only leaves
    // this helper, and the test goes on.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(kStart.addSecs(secondsAfterStart), QFileDevice::FileModificationTime));
  }

  TTimeLapseResult Make(TTimeLapseOptions options = {}, TTimeLapseEvents events = {}) {
    options.PictureDir = Pictures();
    options.Output = Video();
    return MakeTimeLapse(options, events);
  }

  std::string Probe(const std::string& entries) {
    // With -count_frames, nb_read_frames is the number of frames actually decoded; ffprobe prints
    // the fields in its own order, not the requested one, as the expected strings show.
    return rvtest::RunOk("ffprobe -v error -count_frames -select_streams v:0 -show_entries " + entries +
                         " -of default=noprint_wrappers=1 '" + Video().toStdString() + "'");
  }

  // Every frame of the video as RGB.
  std::vector<RGBImage> Frames(int width, int height) {
    const QByteArray raw = QByteArray::fromStdString(rvtest::RunOk(
        "ffmpeg -v error -i '" + Video().toStdString() + "' -f rawvideo -pix_fmt rgb24 -"));
    // Frames are cut from ffmpeg's raw rgb24 output in fixed-size pieces, so width and height must
    // match the video; the loop bound drops a trailing partial frame.
    const qsizetype frameBytes = qsizetype(width) * height * 3;
    std::vector<RGBImage> frames;
    for (qsizetype at = 0; at + frameBytes <= raw.size(); at += frameBytes)
      frames.push_back({width, height, std::vector<uint8_t>(raw.begin() + at, raw.begin() + at + frameBytes)});
    return frames;
  }

  // Files in the directory of the video other than the pictures' directory.
  QStringList LeftBeside() const {
    // Hidden files are listed so that a leftover dot-named temporary would show; directories are
    // not, so the pictures' own directory never does.
    return QDir(QString::fromStdString(dir.path()))
        .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  }

  rvtest::TempDir dir;
};

TEST(FramePlacement, FitsWithAspectKeptCentredAndEven) {
  struct Case {
    int width, height, frameWidth, frameHeight;
    TFramePlacement expected;
  } cases[] = {
      {640, 480, 640, 480, {0, 0, 640, 480}},
      {1280, 960, 640, 480, {0, 0, 640, 480}},  // same shape, scaled
      {641, 481, 640, 480, {0, 0, 640, 480}},   // odd first picture: rounding is no bar
      {480, 480, 640, 480, {80, 0, 480, 480}},  // taller: bars left and right
      {800, 200, 640, 480, {0, 160, 640, 160}}, // wider: bars above and below
      {101, 100, 64, 48, {8, 0, 48, 48}},       // odd place: start and size even
      {1, 1000, 64, 48, {30, 0, 2, 48}},        // never narrower than a chroma pair
  };
  for (const Case& c : cases) {
    // A 480x480 picture in a 640x480 frame keeps height 480 and leaves (640-480)/2 = 80 on each
    // side; 800x200 becomes 640x160 with 160 above; 1x1000 is widened to 2, and (64-2)/2 = 31 is
    // rounded down to an even 30.
    const TFramePlacement p = PlaceInFrame(c.width, c.height, c.frameWidth, c.frameHeight);
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " in " << c.frameWidth << "x" << c.frameHeight);
    EXPECT_EQ(p.X, c.expected.X);
    EXPECT_EQ(p.Y, c.expected.Y);
    EXPECT_EQ(p.Width, c.expected.Width);
    EXPECT_EQ(p.Height, c.expected.Height);
  }
  struct SizeCase {
    int width, height, wanted, frameWidth, frameHeight;
  } sizes[] = {{641, 481, 0, 640, 480}, {1920, 1080, 0, 1920, 1080}, {1920, 1080, 641, 642, 362}, {1, 1, 0, 2, 2}};
  for (const SizeCase& c : sizes) {
    int w = 0, h = 0;
    // Both sides come out even: a 641x481 first picture gives 640x480, a wanted width of 641 for
    // 1920x1080 gives 642x362, and 1x1 still gives 2x2.
    FrameSize(c.width, c.height, c.wanted, w, h);
    EXPECT_EQ(w, c.frameWidth) << c.width << "x" << c.height << " wanted " << c.wanted;
    EXPECT_EQ(h, c.frameHeight) << c.width << "x" << c.height << " wanted " << c.wanted;
  }
}

TEST_F(TimeLapseTest, FramesFollowSavingTimeThenNameInEveryFormat) {
  // Names sort against the saving order; two pictures share a saving time.
  struct Picture {
    const char* name;
    int seconds;
    uint8_t r, g, b;
  } pictures[] = {
      {"e.png", 0, 240, 16, 16}, {"d.jpg", 60, 16, 240, 16}, {"b.bmp", 120, 16, 16, 240},
      {"a.ppm", 180, 240, 240, 16}, {"c.tif", 180, 16, 240, 240},
  };
  // Saving times run against the names, with e.png first, so ordering by name would fail; a.ppm
  // and c.tif, both at 180 s, must then fall back to name order.
  for (const Picture& p : pictures) Save(p.name, Solid(64, 48, p.r, p.g, p.b), p.seconds);
  // Neither a note nor a picture still being saved is a frame.
  rvtest::WriteFile(dir.file("pictures/notes.txt"), "not a picture");
  rvtest::WriteFile(dir.file("pictures/f.jpg1x2.part"), "half");

  TTimeLapseOptions options;
  options.Fps = 10;
  std::vector<std::pair<int, int>> progress;
  const TTimeLapseResult result = Make(options, {.Progress = [&](int done, int total) {
                                                   progress.emplace_back(done, total);
                                                 }});
  EXPECT_EQ(result.Frames, 5);
  EXPECT_EQ(result.Skipped, 0);
  EXPECT_EQ(progress.back(), std::make_pair(5, 5));
  EXPECT_EQ(Probe("stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_read_frames"),
            "codec_name=h264\nwidth=64\nheight=48\npix_fmt=yuv420p\nr_frame_rate=10/1\nnb_read_frames=5\n");
  // Fast start: the index comes before the media data.
  const QByteArray bytes = rvtest::ReadFile(Video().toStdString());
  EXPECT_LT(bytes.indexOf("moov"), bytes.indexOf("mdat"));

  const std::vector<RGBImage> frames = Frames(64, 48);
  ASSERT_EQ(frames.size(), 5u);
  const int order[] = {0, 1, 2, 3, 4};  // a.ppm before c.tif at the same second
  for (int i : order) {
    // Compares the centre pixel (32, 24) of each 64x48 frame, away from any edge; the tolerance of
    // 12 covers the loss in the yuv420p conversion.
    const uint8_t* centre = &frames[size_t(i)].rgb[(24 * 64 + 32) * 3];
    EXPECT_NEAR(centre[0], pictures[i].r, 12) << "frame " << i;
    EXPECT_NEAR(centre[1], pictures[i].g, 12) << "frame " << i;
    EXPECT_NEAR(centre[2], pictures[i].b, 12) << "frame " << i;
  }
  // Only the video remains: encoding leaves no temporary or side files.
  EXPECT_EQ(LeftBeside(), QStringList{"out.mp4"});
}

TEST_F(TimeLapseTest, OtherSizesAreLetterboxedAndCloseToTheirPictures) {
  const RGBImage first = Scene(320, 240, 1);
  const RGBImage tall = Scene(200, 300, 2);
  // The first picture fixes the 320x240 frame; the tall one scales to 160x240 with bars of 80 at
  // the sides, the wide one to 320x80 with bars of 80 above and below.
  const RGBImage wide = Scene(400, 100, 3);
  Save("1.ppm", first, 0);
  Save("2.ppm", tall, 1);
  Save("3.ppm", wide, 2);
  ASSERT_EQ(Make().Frames, 3);
  const std::vector<RGBImage> frames = Frames(320, 240);
  ASSERT_EQ(frames.size(), 3u);

  struct Case {
    const RGBImage& picture;
    TFramePlacement place;
  } cases[] = {{first, {0, 0, 320, 240}}, {tall, {80, 0, 160, 240}}, {wide, {0, 80, 320, 80}}};
  for (size_t i = 0; i < 3; ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(PlaceInFrame(c.picture.width, c.picture.height, 320, 240).X, c.place.X);
    const RGBImage scaled = FromQImage(ToQImage(c.picture).scaled(c.place.Width, c.place.Height,
                                                                  Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    const RGBImage inside = Crop(frames[i], c.place.X, c.place.Y, c.place.Width, c.place.Height);
    // The reference comes from Qt's own smooth scaling, not the encoder's scaler, so the check is
    // a PSNR threshold rather than equality.
    EXPECT_GT(rvtest::Psnr(inside, scaled), 32.0) << "frame " << i;
    // The bars are black, in full (limited-range black decodes to 0).
    std::vector<RGBImage> bars;
    // Bars are sampled stopping 2 pixels short of the picture, so colour that scaling or 4:2:0
    // chroma smears across the edge does not count; only the left and top bars are checked.
    if (c.place.X > 0) bars.push_back(Crop(frames[i], 0, 0, c.place.X - 2, 240));
    if (c.place.Y > 0) bars.push_back(Crop(frames[i], 0, 0, 320, c.place.Y - 2));
    for (const RGBImage& bar : bars)
      EXPECT_LE(*std::max_element(bar.rgb.begin(), bar.rgb.end()), 6) << "frame " << i;
  }
}

TEST_F(TimeLapseTest, UnreadablePicturesAreSkippedByName) {
  const RGBImage image = rvtest::Pattern(64, 48);
  Save("1.jpg", image, 0);
  Save("2.jpg", image, 1);
  Save("3.png", image, 2);
  Save("4.jpg", image, 3);
  const QByteArray whole = rvtest::ReadFile(dir.file("pictures/2.jpg"));
  rvtest::WriteFile(dir.file("pictures/2.jpg"), whole.left(whole.size() / 2));  // torn in saving
  rvtest::WriteFile(dir.file("pictures/3.png"), "not a picture at all");
  // Warnings arrive in name order, each starting with the full path, and the two unreadable files
  // leave 1.jpg and 4.jpg as the only frames.
  QStringList warnings;
  const TTimeLapseResult result = Make({}, {.Warning = [&](const QString& w) { warnings << w; }});
  EXPECT_EQ(result.Frames, 2);
  EXPECT_EQ(result.Skipped, 2);
  ASSERT_EQ(warnings.size(), 2);
  EXPECT_TRUE(warnings[0].startsWith(Pictures() + "/2.jpg: skipped: ")) << warnings[0].toStdString();
  EXPECT_TRUE(warnings[1].startsWith(Pictures() + "/3.png: skipped: ")) << warnings[1].toStdString();
  EXPECT_EQ(Probe("stream=nb_read_frames"), "nb_read_frames=2\n");
}

TEST_F(TimeLapseTest, NoPictureToShowIsAnErrorAndWritesNothing) {
  rvtest::WriteFile(dir.file("pictures/notes.txt"), "not a picture");
  EXPECT_THROW(Make(), ETimeLapse);  // nothing with a picture's name
  // A file with a picture's name that cannot be read counts in the message's total while notes.txt
  // does not, hence "1 pictures".
  rvtest::WriteFile(dir.file("pictures/torn.jpg"), "\xFF\xD8\xFF");
  try {
    Make();
    ADD_FAILURE() << "made a video of nothing";
  } catch (const ETimeLapse& e) {
    EXPECT_STREQ(e.what(), (Pictures() + ": none of the 1 pictures could be read").toUtf8().constData());
  }
  // Failing before any frame leaves no output or temporary file beside the pictures.
  EXPECT_TRUE(LeftBeside().isEmpty()) << LeftBeside().join(' ').toStdString();
}

TEST_F(TimeLapseTest, PeriodSelectsBySavingTimeBothEndsIncluded) {
  for (int hour = 0; hour < 4; ++hour) Save(QString("p%1.bmp").arg(hour), Solid(8, 8, 0, 0, 0), hour * 3600);
  struct Case {
    std::optional<int> sinceHour, untilHour;
    QStringList expected;
  } cases[] = {
      {{}, {}, {"p0.bmp", "p1.bmp", "p2.bmp", "p3.bmp"}},
      {1, {}, {"p1.bmp", "p2.bmp", "p3.bmp"}},
      {{}, 1, {"p0.bmp", "p1.bmp"}},
      {1, 2, {"p1.bmp", "p2.bmp"}},
      {2, 2, {"p2.bmp"}},
      {5, {}, {}},
  };
  // Both ends are inclusive: since and until set to p2's own saving time still select it, and a
  // start after every picture gives an empty list, not an error.
  for (const Case& c : cases) {
    std::optional<QDateTime> since, until;
    if (c.sinceHour) since = kStart.addSecs(*c.sinceHour * 3600);
    if (c.untilHour) until = kStart.addSecs(*c.untilHour * 3600);
    QStringList names;
    for (const TPictureFile& f : ListPictures(Pictures(), since, until)) names << QFileInfo(f.Path).fileName();
    EXPECT_EQ(names, c.expected) << c.sinceHour.value_or(-1) << ".." << c.untilHour.value_or(-1);
  }
  TTimeLapseOptions options;
  options.Since = kStart.addSecs(3600);
  // The same rule drives MakeTimeLapse: since one hour drops only p0 and leaves 3 frames.
  EXPECT_EQ(Make(options).Frames, 3);
}

TEST_F(TimeLapseTest, CancelledRunLeavesNothing) {
  for (int i = 0; i < 6; ++i) Save(QString("%1.jpg").arg(i), rvtest::Pattern(64, 48, unsigned(i)), i);
  int done = 0;
  const TTimeLapseResult result =
      Make({}, {.Progress = [&](int d, int) { done = d; }, .Cancelled = [&] { return done >= 3; }});
  EXPECT_TRUE(result.Cancelled);
  EXPECT_EQ(done, 3);
  // A cancelled run returns normally with Cancelled set instead of throwing, and removes whatever
  // it had started writing.
  EXPECT_TRUE(LeftBeside().isEmpty()) << LeftBeside().join(' ').toStdString();
}

TEST_F(TimeLapseTest, ExistingFileIsNeverReplaced) {
  Save("1.jpg", rvtest::Pattern(64, 48), 0);
  Save("2.jpg", rvtest::Pattern(64, 48), 1);
  // Present from the start, or appearing while the video is made.
  for (bool appearsDuring : {false, true}) {
    SCOPED_TRACE(appearsDuring ? "appears during the run" : "present at the start");
    QFile::remove(Video());
    TTimeLapseEvents events;
    if (appearsDuring)
      events.Progress = [&](int done, int total) {
        // Written when the last frame is reported, after all encoding, so the check for an
        // existing file must also happen at the end, not only at the start.
        if (done == total) rvtest::WriteFile(Video().toStdString(), "keep me");
      };
    else
      rvtest::WriteFile(Video().toStdString(), "keep me");
    try {
      Make({}, events);
      ADD_FAILURE() << "replaced the file";
    } catch (const ETimeLapse& e) {
      EXPECT_TRUE(QString(e.what()).contains("exists already")) << e.what();
    }
    EXPECT_EQ(rvtest::ReadFile(Video().toStdString()), "keep me");
    // The refused run's own temporary output is removed too, leaving only the kept file.
    EXPECT_EQ(LeftBeside(), QStringList{"out.mp4"});
  }
}

}  // namespace
