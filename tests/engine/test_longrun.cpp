// The cores of long runs without a camera: the record of saved pictures, the
// difference hash, the health steps, retention in a directory that also holds
// the user's own files, and adopting files saved before the record existed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <algorithm>
#include <QDir>
#include <QFile>

#include "engine/longrun.h"
#include "pictures/pixelgraphic.h"
#include "sites/sitetestutil.h"
#include "store/keystore.h"
#include "store/picturerecord.h"
#include "support/scene.h"
#include "support/testutil.h"

using namespace rvtest;

namespace {

// TDateTime counts in days, so a day is 1 and kNow - 2.5 * kDay is two and a half days earlier.
constexpr TDateTime kDay = 1;
// A fixed moment, so every age in these tests is measured from the same instant.
const TDateTime kNow = EncodeDate(2026, 12, 12) + EncodeTime(10, 0, 0);

// Fills a file with the given number of 'x' bytes; a failed open ends only this helper, through
// the ASSERT.
void WriteFile(const QString& path, qint64 bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(bytes, 'x'));
}

// Each test gets a fresh picture record on the fixture's key store and an empty pics directory
// inside the temporary directory.
struct LongRun : SiteStoreFixture, testing::Test {
  TPictureRecord record{keys};
  QString pics = QString::fromStdString(dir.file("pics"));
  LongRun() { QDir().mkpath(pics); }

  // A file on disk and its row, saved `daysAgo` days before kNow.
  TPictureEntry Saved(const QString& name, qint64 bytes, double daysAgo) {
    const QString path = pics + "/" + name;
    WriteFile(path, bytes);
    TPictureEntry e;
    e.Site = "Harbour";
    e.File = path;
    e.Saved = kNow - daysAgo * kDay;
    // RecordedFileState fills in the size and the modification time in nanoseconds. Retention
    // compares these later, so a file replaced after saving is told apart even when its size is
    // unchanged.
    EXPECT_TRUE(RecordedFileState(path, e.Bytes, e.MTimeNs));
    e.Id = record.Add(e);
    return e;
  }
  // Lists directories, symlinks and files alike, so anything that retention wrongly removed or
  // left would show.
  QStringList Left() const { return QDir(pics).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name); }
  // A range of 0 to 0 asks for the site's whole history, oldest first.
  QStringList Recorded() {
    QStringList names;
    for (const TPictureEntry& e : record.Pictures("Harbour", 0, 0, TPictureOrder::OldestFirst))
      names << QFileInfo(e.File).fileName();
    return names;
  }
};

TEST_F(LongRun, RecordAnswersRangesOrdersDaysAndSitesIgnoringCase) {
  Saved("a.jpg", 10, 2.5);
  Saved("b.jpg", 20, 1.5);
  Saved("c.jpg", 30, 1.45);
  const TPictureEntry newest = Saved("d.jpg", 40, 0.1);
  EXPECT_EQ(Recorded(), QStringList({"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
  // Site names match ignoring case. The range kNow - 2 to kNow takes b, c and d but not a, which
  // was saved 2.5 days ago.
  const auto lastTwoDays = record.Pictures("HARBOUR", kNow - 2, kNow, TPictureOrder::NewestFirst);
  ASSERT_EQ(lastTwoDays.size(), 3);
  EXPECT_EQ(lastTwoDays.first().Id, newest.Id);
  EXPECT_EQ(record.Pictures("Harbour", 0, 0, TPictureOrder::NewestFirst, 2).size(), 2);
  EXPECT_EQ(record.Newest("harbour")->File, newest.File);
  // 10 + 20 + 30 + 40 bytes.
  EXPECT_EQ(record.TotalBytes("Harbour"), 100);
  EXPECT_FALSE(record.Newest("Pier"));
  // b and c, saved 1.5 and 1.45 days back, fall on the same calendar day, so the middle of the
  // three days counts 2.
  const auto days = record.DailyCounts("Harbour");
  ASSERT_EQ(days.size(), 3);
  EXPECT_EQ(days[1], qMakePair(ToQDateTime(kNow - 1.5).date(), 2));

  // A site renamed in the editor keeps its pictures.
  TSiteStore(prefs, &keys).ReplaceSite("Harbour", "Old Harbour", SiteRecord{.SiteTitle = "Old Harbour"});
  // ReplaceSite moves the rows along with the title, so the old name now holds nothing.
  EXPECT_EQ(record.TotalBytes("Old Harbour"), 100);
  EXPECT_EQ(record.TotalBytes("Harbour"), 0);
}

// A listing pages through a day and steps from one picture to the next,
// also across pictures saved in the same instant and across sites.
TEST_F(LongRun, RecordPagesAndStepsBetweenNeighbours) {
  const TPictureEntry a = Saved("a.jpg", 10, 2);
  const TPictureEntry b = Saved("b.jpg", 10, 1);
  const TPictureEntry c = Saved("c.jpg", 10, 1);  // same instant as b
  TPictureEntry other;
  other.Site = "Pier";
  other.File = pics + "/other.jpg";
  other.Saved = kNow - 1.5 * kDay;
  other.Id = record.Add(other);
  // Newest first, with a limit of 2 and an offset of 1. c and b share an instant and c comes
  // first, so skipping one leaves b and then a. An offset of 3 is past the end.
  const auto page = record.Pictures("Harbour", 0, 0, TPictureOrder::NewestFirst, 2, 1);
  ASSERT_EQ(page.size(), 2);
  EXPECT_EQ(page[0].Id, b.Id);
  EXPECT_EQ(page[1].Id, a.Id);
  EXPECT_TRUE(record.Pictures("Harbour", 0, 0, TPictureOrder::NewestFirst, 2, 3).isEmpty());
  EXPECT_EQ(record.Picture(c.Id)->File, c.File);
  EXPECT_FALSE(record.Picture(c.Id + 100));
  // Steps follow time, and within one instant the order the rows were added. They skip the Pier
  // row even though it lies between a and b in time; the first and last rows have no neighbour
  // beyond.
  EXPECT_EQ(record.Adjacent(a, true)->Id, b.Id);
  EXPECT_EQ(record.Adjacent(b, true)->Id, c.Id);
  EXPECT_EQ(record.Adjacent(c, false)->Id, b.Id);
  EXPECT_FALSE(record.Adjacent(c, true));
  EXPECT_FALSE(record.Adjacent(*record.Picture(a.Id), false));
}

TEST_F(LongRun, HealthGoesOfflineStaleAndBackAfterAsManyVisitsInARow) {
  using V = TVisitOutcome;
  struct Case {
    const char* name;
    QList<V> visits;
    QStringList alerts;  // one per visit, "" none
  };
  // With a threshold of 3, the third failure in a row alerts "offline" and the third unfresh visit
  // "stale". The first fresh picture after an alert says "back". A fresh picture restarts the
  // failure count, Neutral visits neither count nor break a run, and failures do not count toward
  // stale.
  const QList<Case> cases = {
      {"offline after three failures", {V::Failed, V::Failed, V::Failed, V::Failed, V::Fresh},
       {"", "", "offline", "", "back"}},
      {"a fresh picture restarts the count", {V::Failed, V::Failed, V::Fresh, V::Failed, V::Failed},
       {"", "", "", "", ""}},
      {"stopped visits count for nothing", {V::Unfresh, V::Neutral, V::Unfresh, V::Neutral, V::Unfresh},
       {"", "", "", "", "stale"}},
      {"frozen after failing", {V::Failed, V::Failed, V::Failed, V::Unfresh, V::Unfresh, V::Unfresh, V::Fresh},
       {"", "", "offline", "", "", "stale", "back"}},
  };
  for (const Case& c : cases) {
    TSiteHealth h;
    QStringList got;
    for (const V v : c.visits) got << HealthStep(h, v, 3);
    EXPECT_EQ(got, c.alerts) << c.name;
  }
  TSiteHealth off;
  // A threshold of 0 turns the alerts off: ten failures give none.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(HealthStep(off, V::Failed, 0), "");
}

TEST_F(LongRun, DifferenceHashKeepsTheSceneThroughReencodingAndTellsScenesApart) {
  // Renders the same scene as JPEG at the given quality, decodes it into a TPixelGraphic, and
  // returns the byte size with the hash of the decoded pixels.
  const auto encoded = [](unsigned seed, int quality) {
    const QByteArray jpeg = HashSceneJpeg(320, 240, seed, quality);
    TPixelGraphic back;
    QBuffer in;
    in.setData(jpeg);
    in.open(QIODevice::ReadOnly);
    back.LoadFromStream(in, QString());
    return std::make_pair(jpeg.size(), DifferenceHash(back));
  };
  const auto [bytes90, hash90] = encoded(1, 90);
  const auto [bytes40, hash40] = encoded(1, 40);
  const auto [otherBytes, other] = encoded(2, 90);
  EXPECT_NE(bytes90, bytes40);
  // The two qualities give different files but the same hash, while another seed changes it. An
  // empty graphic hashes to 0, which a real scene must not.
  EXPECT_EQ(hash90, hash40);
  EXPECT_NE(hash90, other);
  EXPECT_NE(hash90, 0u);
  EXPECT_EQ(DifferenceHash(TPixelGraphic()), 0u);
}

// The directory holds, beside the recorded pictures: an unrecorded file of
// the same naming, a subdirectory and a symlink to a file elsewhere whose
// names fit too, and a recorded file the user replaced.
TEST_F(LongRun, RetentionDeletesOnlyRecordedUnchangedFilesOldestFirst) {
  Saved("pic001.jpg", 1000, 10);
  Saved("pic002.jpg", 1000, 9);
  Saved("pic003.jpg", 1000, 8);  // replaced below
  Saved("pic004.jpg", 1000, 2);
  Saved("pic005.jpg", 1000, 1);
  WriteFile(pics + "/pic006.jpg", 1000);  // the user's, same naming
  QDir().mkpath(pics + "/pic007.jpg");
  const QString elsewhere = QString::fromStdString(dir.file("elsewhere.jpg"));
  WriteFile(elsewhere, 1000);
  ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(pics + "/pic008.jpg").constData()), 0);
  ASSERT_TRUE(QFile::remove(pics + "/pic003.jpg"));
  WriteFile(pics + "/pic003.jpg", 1000);  // same size, new file
  // UTIME_OMIT keeps the access time, while the modification time is set to a fixed second long
  // before the record. The size matches, but the recorded state does not.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(pics + "/pic003.jpg").constData(), times, 0), 0);

  // By age: the two older than a week go, the replaced one leaves the record.
  const TRetentionResult byAge = RunRetention(record, "Harbour", 7, 0, kNow);
  EXPECT_EQ(byAge, (TRetentionResult{2, 2000, 1}));
  EXPECT_EQ(Recorded(), QStringList({"pic004.jpg", "pic005.jpg"}));
  EXPECT_EQ(Left(), QStringList({"pic003.jpg", "pic004.jpg", "pic005.jpg", "pic006.jpg", "pic007.jpg", "pic008.jpg"}));
  // 54630604 bytes over 1048576 is 52.0998, printed as 52.1 MB, so an MB here is a binary
  // megabyte.
  EXPECT_EQ(RetentionLine("Harbour", {37, 54630604, 0}), "Harbour: 37 old pictures deleted, 52.1 MB freed");

  // By size: a MiB holds one more of these after the next is saved.
  Saved("pic009.jpg", 1024 * 1024 - 500, 0);
  const TRetentionResult bySize = RunRetention(record, "Harbour", 0, 1, kNow);
  EXPECT_EQ(bySize.Deleted, 2);
  EXPECT_EQ(Recorded(), QStringList({"pic009.jpg"}));
  // The symlink's target survives, because deletion never reaches through the link.
  EXPECT_TRUE(QFileInfo::exists(elsewhere));
  EXPECT_EQ(Left(), QStringList({"pic003.jpg", "pic006.jpg", "pic007.jpg", "pic008.jpg", "pic009.jpg"}));
  // Once within the limits, a second run deletes and frees nothing.
  EXPECT_EQ(RunRetention(record, "Harbour", 0, 1, kNow), TRetentionResult());
}

TEST_F(LongRun, DailyVideosOlderThanTheKeptDaysGoAndNothingElse) {
  const QString videos = QString::fromStdString(dir.file("timelapse"));
  QDir().mkpath(videos);
  const QDate today = ToQDateTime(kNow).date();
  auto day = [&](int back) { return today.addDays(-back).toString(Qt::ISODate) + ".mp4"; };
  // Videos 0, 1, 7, 8 and 30 days old, each sized 1000 plus its age, so the freed total shows
  // which ones went.
  for (int back : {0, 1, 7, 8, 30}) WriteFile(videos + "/" + day(back), 1000 + back);
  // A name that is not a date, a date with another extension and a symlink with a date name are
  // all expected to stay.
  WriteFile(videos + "/holiday.mp4", 10);
  WriteFile(videos + "/" + today.addDays(-40).toString(Qt::ISODate) + ".mkv", 10);
  const QString elsewhere = QString::fromStdString(dir.file("keep.mp4"));
  WriteFile(elsewhere, 10);
  ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(),
                      QFile::encodeName(videos + "/" + day(50)).constData()), 0);

  // Zero kept days turns video retention off.
  EXPECT_EQ(RunVideoRetention(videos, 0, kNow), TRetentionResult());
  const TRetentionResult week = RunVideoRetention(videos, 7, kNow);
  // Keeping 7 days, the 8- and 30-day videos go for 1008 + 1030 bytes, while the 7-day one is
  // kept. Six entries remain: three dated videos, holiday.mp4, the .mkv and the symlink.
  EXPECT_EQ(week, (TRetentionResult{2, 1008 + 1030, 0}));
  EXPECT_EQ(QDir(videos).entryList(QDir::Files | QDir::System, QDir::Name).size(), 6);
  EXPECT_FALSE(QFileInfo::exists(videos + "/" + day(8)));
  EXPECT_TRUE(QFileInfo::exists(videos + "/" + day(7)));
  EXPECT_TRUE(QFileInfo::exists(elsewhere));
  // 43000000 / 1048576 is 41.008, printed as 41.0 MB.
  EXPECT_EQ(VideoRetentionLine("Harbour", {3, 43000000, 0}), "Harbour: 3 old daily videos deleted, 41.0 MB freed");
}

TEST_F(LongRun, AdoptTakesWhatTheNamingCouldHaveMadeAndLeavesTheRest) {
  SiteRecord seq{.FileNaming = fnSequential, .FileSeqPrefix = "cam.", .FileSeqLen = 4};
  SiteRecord mask{.FileNaming = fnLocalTime, .FileNameMask = "\"Cam-\"yymmdd\"-\"hhnnss"};
  struct Case {
    const SiteRecord* site;
    const char* name;
    bool fits;
  };
  // More digits than the length still match, since sequential names are padded but never cut.
  // Fewer digits, another prefix, a trailing suffix or a non-picture extension do not match, and
  // the mask's literal text must match in case.
  const QList<Case> cases = {
      {&seq, "cam.0001.jpg", true},      {&seq, "cam.123456.png", true},
      {&seq, "cam.001.jpg", false},      {&seq, "camX0001.jpg", false},
      {&seq, "cam.0001.jpg.bak", false}, {&seq, "cam.0001.txt", false},
      {&mask, "Cam-240102-030405.jpg", true}, {&mask, "Cam-240102-0304.jpg", false},
      {&mask, "cam-240102-030405.jpg", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SiteNamePattern(*c.site).match(c.name).hasMatch(), c.fits) << c.name;

  for (const char* name : {"cam.0001.jpg", "cam.0002.jpg", "notes.txt", "cam.01.jpg"})
    WriteFile(pics + "/" + name, 100);
  QDir().mkpath(pics + "/cam.0003.jpg");
  ASSERT_EQ(::symlink("/etc/hostname", QFile::encodeName(pics + "/cam.0004.jpg").constData()), 0);
  // Only regular files whose names fit are adopted. The directory and the symlink named like
  // pictures are left with the rest, and the two adopted files of 100 bytes make 200.
  const TAdoptResult first = AdoptPictures(record, "Harbour", seq, pics);
  EXPECT_EQ(first.Adopted, QStringList({"cam.0001.jpg", "cam.0002.jpg"}));
  EXPECT_EQ(first.Left, QStringList({"cam.0003.jpg", "cam.0004.jpg", "cam.01.jpg", "notes.txt"}));
  EXPECT_EQ(record.TotalBytes("Harbour"), 200);
  // Adopting again adds nothing twice.
  EXPECT_TRUE(AdoptPictures(record, "Harbour", seq, pics).Adopted.isEmpty());
}

}  // namespace
