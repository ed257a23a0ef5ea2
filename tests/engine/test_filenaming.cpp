/*
 * Checks the file-naming helpers against fixed tables: content types to extensions, ages as text,
 * zero-padded sequence names, free space in millions, volume queries and hour offsets. The sound
 * calls are checked only for returning quickly and printing nothing. Most of the file tests
 * SaveNewFile, which hands a QIODevice to a writer callback and then either returns Saved or
 * Exists or throws ESaveError carrying the system's error text. Those tests share a fixture built
 * on a temporary directory. TMount mounts a small tmpfs wherever a full or read-only file system
 * is needed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QIODevice>
#include <QStringList>
#include <chrono>
#include <latch>
#include <thread>

#include "engine/filenaming.h"
#include "engine/sound.h"
#include "support/testutil.h"

namespace {

// TDateTime counts in days, so one second is 1/kSecsPerDay of a day; 90 seconds are 90 * kSecond.
constexpr TDateTime kSecond = 1.0 / kSecsPerDay;

// Only an exact lowercase match counts: parameters, another letter case, a leading space or
// image/pjpeg give an empty extension, and image/gif gives .gif only while the gif flag is set.
TEST(ContentTypeExtension, OnlyTheExactTypesOfTheTable) {
  const struct {
    const char* type;
    bool gif;
    const char* ext;
  } cases[] = {
      {"image/jpeg", false, ".jpg"}, {"image/tiff", false, ".tif"},  {"image/png", false, ".png"},
      {"image/bmp", false, ".bmp"},  {"image/gif", true, ".gif"},    {"image/gif", false, ""},
      {"image/jpeg; charset=x", true, ""}, {"image/JPEG", true, ""}, {" image/jpeg", true, ""},
      {"image/pjpeg", true, ""},     {"text/html", true, ""},        {"", true, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ContentTypeExtension(c.type, c.gif), c.ext) << c.type << " gif " << c.gif;
}

// Minutes are cut toward zero, so 90 s gives 1 and -90 s gives -1. Hours run from 3600 s to just
// under 49 hours, after which only "days" is written.
TEST(AgeText, MinutesHoursOrDays) {
  const struct {
    int seconds;
    const char* text;
  } cases[] = {
      {0, "0 min(s)"},         {59, "0 min(s)"},          {90, "1 min(s)"},
      {3599, "59 min(s)"},     {3600, "1 hour(s)"},       {3 * 3600, "3 hour(s)"},
      {48 * 3600 + 59 * 60 + 59, "48 hour(s)"},           {49 * 3600, "days"},
      {400 * 86400, "days"},   {-90, "-1 min(s)"},
  };
  for (const auto& c : cases) EXPECT_EQ(AgeText(c.seconds * kSecond), c.text) << c.seconds;
}

// The number is left-padded with zeros to the width but never shortened: 123456 at width 3 keeps
// all six digits.
TEST(SequentialName, PadsButNeverCuts) {
  EXPECT_EQ(SequentialName("cam", 7, 4, ".jpg"), "cam0007.jpg");
  EXPECT_EQ(SequentialName("cam", 123456, 3, ".jpg"), "cam123456.jpg");
  EXPECT_EQ(SequentialName("", 0, 8, ".png"), "00000000.png");
  EXPECT_EQ(SequentialName("x", 999, 3, ".bmp"), "x999.bmp");
}

// Bytes are rounded to whole millions, half up: 1499999 gives 1M, 1500000 gives 2M, and 999999999
// carries to 1,000M. Short results are right-aligned in six characters, anything under a million
// reads " < 1M" and zero reads " 0". The largest qint64, 9223372036854775807, rounds up to
// 9,223,372,036,855M.
TEST(FreeSpaceSize, WholeMillionsRoundedHalfUp) {
  TFormatSettings comma = TFormatSettings::English();
  TFormatSettings dot = comma;
  dot.ThousandSeparator = ".";
  const struct {
    qint64 bytes;
    // A reference, so the table relies on comma and dot living to the end of the test.
    const TFormatSettings& settings;
    const char* text;
  } cases[] = {
      {1234567890, comma, "1,235M"}, {1234567890, dot, "1.235M"}, {1000000, comma, "    1M"},
      {1499999, comma, "    1M"},    {1500000, comma, "    2M"},  {999499999, comma, "  999M"},
      {999999999, comma, "1,000M"},  {1000000, comma, "    1M"},  {999999, comma, " < 1M"},
      {500, comma, " < 1M"},         {1, comma, " < 1M"},         {0, comma, " 0"},
      {123456789012345, comma, "123,456,789M"},
      {std::numeric_limits<qint64>::max(), comma, "9,223,372,036,855M"},
  };
  for (const auto& c : cases) EXPECT_EQ(FreeSpaceSize(c.bytes, c.settings), c.text) << c.bytes;
}

TEST(Volume, AMissingDirectoryIsAnsweredByItsNearestExistingParent) {
  const QString missing = "/tmp/rv-no-such-dir/deeper/still/";
  // Both calls must be answered by /tmp, the nearest existing parent of the missing path.
  EXPECT_EQ(LongestNameOnVolume(missing), LongestNameOnVolume("/tmp"));
  // Assumes /tmp sits on a file system whose names may be 255 bytes long.
  EXPECT_EQ(LongestNameOnVolume(missing), 255);
  EXPECT_GT(FreeSpace(missing), 0);
  const QString text = FreeSpaceText(missing, TFormatSettings::English());
  EXPECT_TRUE(text.startsWith("/ space left ")) << text.toStdString();
  // "/ space left " is 13 characters, so what follows it must be exactly the size text for /tmp.
  EXPECT_EQ(text.mid(13), FreeSpaceSize(FreeSpace("/tmp"), TFormatSettings::English()));
}

// The offset is a signed hour count. An empty text or one without a leading sign leaves the time
// alone. Large offsets cross days: noon minus 99 hours is four days and three hours back, 09:00 on
// the 6th.
TEST(AdjustDatime, AddsTheSiteHoursAtAnySize) {
  const TDateTime noon = EncodeDate(2024, 3, 10) + EncodeTime(12, 0, 0);
  const struct {
    const char* diff;
    TDateTime expected;
  } cases[] = {
      {"+05", noon + EncodeTime(5, 0, 0)},
      {"-03", noon - EncodeTime(3, 0, 0)},
      {"+00", noon},
      {"", noon},
      {"x5", noon},
      {"-13", EncodeDate(2024, 3, 9) + EncodeTime(23, 0, 0)},
      {"+30", EncodeDate(2024, 3, 11) + EncodeTime(18, 0, 0)},
      {"-99", EncodeDate(2024, 3, 6) + EncodeTime(9, 0, 0)},
  };
  for (const auto& c : cases) {
    // Compares calendar fields to the second rather than raw day fractions, whose last bits can
    // differ after hours are added.
    const TDateTimeParts got = DecodeDateTime(AdjustDatime(c.diff, noon));
    const TDateTimeParts want = DecodeDateTime(c.expected);
    EXPECT_EQ(std::tie(got.Year, got.Month, got.Day, got.Hour, got.Minute, got.Second),
              std::tie(want.Year, want.Month, want.Day, want.Hour, want.Minute, want.Second))
        << c.diff;
  }
}

// Twelve calls made with no sound device, or with an empty or missing file, must together take
// under two seconds and write nothing to standard error.
TEST(Sound, ReturnsAtOnceAndStaysQuietWithoutAudio) {
  testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) {
    XPlaySound("");
    XPlaySound("no-such-sound.wav");
    MessageBeep();
    HandBeep();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Saving never replaces a file and never leaves a partial one.
class SaveNewFileTest : public testing::Test {
 protected:
  QString Dir() const { return QString::fromStdString(dir_.path()); }
  QString Path(const char* name) const { return Dir() + "/" + name; }
  // Hidden and system entries are listed too, so a leftover temporary file cannot go unnoticed.
  static QStringList Entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
  }
  // The writer asserts that the whole buffer went to the device in one write.
  static std::function<void(QIODevice&)> Writes(const QByteArray& data) {
    return [data](QIODevice& dev) { ASSERT_EQ(dev.write(data), data.size()); };
  }
  static QByteArray Content(const QString& path) { return rvtest::ReadFile(path.toStdString()); }

  rvtest::TempDir dir_;
};

// A directory mounted for one test; unmounted at the end.
class TMount {
 public:
  // Mounting needs privileges that most test runs lack. Its output is discarded, and only the exit
  // status decides Mounted, which the tests use to skip.
  TMount(const std::string& path, const std::string& options) : path_(path) {
    QDir().mkpath(QString::fromStdString(path));
    mounted_ = rvtest::Run("mount -t tmpfs -o " + options + " rvtest " + path + " 2>/dev/null") == 0;
  }
  // Unmounts only what this object mounted, so a failed mount is never followed by an umount of
  // the plain directory.
  ~TMount() {
    if (mounted_) rvtest::Run("umount " + path_);
  }
  bool Mounted() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

TEST_F(SaveNewFileTest, SavesANewFileThatTheUmaskLetsOthersRead) {
  // Umask 027 strips group write and all rights of others, and the expected 0640 shows it was
  // applied to the new file. The old umask is put back before any assertion can end the test
  // early.
  const mode_t previous = umask(027);
  EXPECT_EQ(SaveNewFile(Path("cam0001.jpg"), Writes("picture")), TSaveResult::Saved);
  umask(previous);
  EXPECT_EQ(Content(Path("cam0001.jpg")), "picture");
  EXPECT_EQ(Entries(Dir()), QStringList{"cam0001.jpg"});
  struct stat info {};
  ASSERT_EQ(stat(Path("cam0001.jpg").toLocal8Bit().constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(SaveNewFileTest, NeverReplacesAnExistingFile) {
  // A hidden name is checked as well as a plain one. The writer must not even be called, and the
  // old content stays.
  for (const char* name : {"taken.jpg", ".hidden"}) {
    rvtest::WriteFile(Path(name).toStdString(), "old");
    bool written = false;
    EXPECT_EQ(SaveNewFile(Path(name), [&](QIODevice& dev) { written = dev.write("new") == 3; }),
              TSaveResult::Exists);
    EXPECT_FALSE(written);
    EXPECT_EQ(Content(Path(name)), "old");
  }
  EXPECT_EQ(Entries(Dir()), (QStringList{".hidden", "taken.jpg"}));
  // A dangling symbolic link takes its name too: saving through it could write anywhere.
  ASSERT_EQ(symlink("/tmp/rv-no-such-target", Path("link.jpg").toLocal8Bit().constData()), 0);
  EXPECT_EQ(SaveNewFile(Path("link.jpg"), Writes("x")), TSaveResult::Exists);
}

TEST_F(SaveNewFileTest, AThrowingWriterLeavesNothing) {
  // The writer puts 100000 bytes out before throwing. The exception must reach the caller
  // unchanged, and no partial or temporary file may remain.
  EXPECT_THROW(SaveNewFile(Path("a.jpg"),
                           [](QIODevice& dev) {
                             dev.write(QByteArray(100000, 'x'));
                             throw std::logic_error("encoder failed");
                           }),
               std::logic_error);
  EXPECT_TRUE(Entries(Dir()).isEmpty());
}

TEST_F(SaveNewFileTest, OfTwoRacingWritersExactlyOneSaves) {
  // Both writers are inside their write before either links, so both passed
  // any look at the name beforehand.
  std::latch bothWriting(2);
  TSaveResult results[2];
  auto save = [&](int i) {
    results[i] = SaveNewFile(Path("race.jpg"), [&, i](QIODevice& dev) {
      dev.write(QByteArray(50000, char('a' + i)));
      bothWriting.arrive_and_wait();
    });
  };
  std::thread first(save, 0), second(save, 1);
  first.join();
  second.join();
  // The two results must differ, one Saved and one Exists. The file then holds all 50000 bytes of
  // the winner and none of the loser's.
  ASSERT_NE(results[0], results[1]);
  const int winner = results[0] == TSaveResult::Saved ? 0 : 1;
  EXPECT_EQ(Content(Path("race.jpg")), QByteArray(50000, char('a' + winner)));
  EXPECT_EQ(Entries(Dir()), QStringList{"race.jpg"});
}

TEST_F(SaveNewFileTest, ADirectoryThatCannotBeWrittenIsAClearError) {
  const std::string locked = dir_.file("locked");
  std::optional<TMount> mount;
  std::string expected;
  // For a normal user, mode 0555 is enough to refuse the new file, and the message is the system's
  // permission error.
  if (geteuid() != 0) {
    QDir().mkpath(QString::fromStdString(locked));
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    expected = "Permission denied";
  } else {  // root writes anywhere: only a read-only file system refuses it
    mount.emplace(locked, "ro,size=64k");
    if (!mount->Mounted()) GTEST_SKIP() << "cannot mount a read-only tmpfs";
    expected = "Read-only file system";
  }
  const QString dir = QString::fromStdString(locked);
  try {
    SaveNewFile(dir + "/a.jpg", Writes("picture"));
    FAIL() << "saved into a read-only directory";
  } catch (const ESaveError& e) {
    EXPECT_EQ(std::string(e.what()), expected);
  }
  EXPECT_TRUE(Entries(dir).isEmpty());
  // Made writable again so the temporary directory can be removed when the fixture ends.
  chmod(locked.c_str(), 0755);
}

TEST_F(SaveNewFileTest, AMissingDirectoryIsAClearError) {
  try {
    SaveNewFile(Path("gone/a.jpg"), Writes("picture"));
    FAIL() << "saved into a missing directory";
  } catch (const ESaveError& e) {
    // A missing parent directory is reported with the system's own text rather than being created.
    EXPECT_STREQ(e.what(), "No such file or directory");
  }
}

TEST_F(SaveNewFileTest, AFullDiskLeavesNothing) {
  const std::string small = dir_.file("small");
  // A 64 KiB tmpfs cannot hold the 1 MiB picture, so every save of big.jpg must fail; the mount is
  // undone when the test ends.
  TMount mount(small, "size=64k");
  if (!mount.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs";
  const QString dir = QString::fromStdString(small);
  // A writer that ignores the count, and one that raises its own error on
  // a short write, as the picture encoders do: both report the system's reason.
  const std::function<void(QIODevice&)> writers[] = {
      [](QIODevice& dev) { dev.write(QByteArray(1 << 20, 'x')); },
      [](QIODevice& dev) {
        // A short write makes this writer throw its own runtime_error, yet the caught ESaveError
        // must still carry the system's no-space reason.
        if (dev.write(QByteArray(1 << 20, 'x')) != 1 << 20) throw std::runtime_error("JPG: Write failed");
      }};
  for (const auto& writer : writers) {
    try {
      SaveNewFile(dir + "/big.jpg", writer);
      FAIL() << "a megabyte fitted into 64 KiB";
    } catch (const ESaveError& e) {
      EXPECT_STREQ(e.what(), "No space left on device");
    }
    // Each failure must leave the directory empty, which is what frees the space for the next
    // attempt.
    EXPECT_TRUE(Entries(dir).isEmpty());
  }
  // The space is given back: a small picture still fits.
  EXPECT_EQ(SaveNewFile(dir + "/small.jpg", Writes("picture")), TSaveResult::Saved);
}

}  // namespace
