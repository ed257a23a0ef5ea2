// reruvudod-collect timelapse: the site's picture directory by the
// preferences' rule, the period options, refusals and interruption.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <csignal>

#include "support/testutil.h"
#include "timelapse/timelapse.h"

namespace {

struct TToolRun {
  int rc = -1;
  QString out;
  QString err;
};

TEST(SitePictureDir, FollowsTheAutomaticDirectoryChoice) {
  struct Case {
    int autoDir;
    const char* siteDir;
    const char* expected;
  } cases[] = {
      {0, "/cams/own", "/cams/own"},   {0, "", "/pics"},
      {1, "/cams/own", "/cams/own"},   {1, "", "/pics/Harbour"},
      {2, "/cams/own", "/pics/Harbour"}, {2, "", "/pics/Harbour"},
  };
  // Rule 0 takes the site's own directory, else the default itself; rule 1 takes the own
  // directory, else default/title; rule 2 always uses default/title and ignores the own directory.
  for (const Case& c : cases)
    EXPECT_EQ(SitePictureDir(c.autoDir, c.siteDir, "/pics", "Harbour"), c.expected)
        << c.autoDir << " '" << c.siteDir << "'";
  // A trailing slash on the default directory does not double the separator.
  EXPECT_EQ(SitePictureDir(2, "", "/pics/", "Harbour"), "/pics/Harbour");
}

class TimeLapseCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QFile::exists(Program())) << Program().toStdString() << ": build it first";
    ASSERT_TRUE(QDir().mkpath(File("own")));
    ASSERT_TRUE(QDir().mkpath(File("default/Beta")));
    // Alpha has its own save directory and Beta has none, so with AutoDir 1 Alpha's pictures come
    // from own and Beta's from default/Beta.
    rvtest::WriteFile(dir.file("sites.ini"),
                      "[Alpha]\r\nSiteTitle_Text=Alpha\r\nFileSaveDir_Text=" + File("own").toUtf8() +
                          "\r\n\r\n[Beta]\r\nSiteTitle_Text=Beta\r\n");
    Collect({"import", File("sites.ini")});
    Collect({"set-pref", "DirImageDefault_Text", File("default")});
    Collect({"set-pref", "AutoDir_ItemIndex", "1"});
  }

  static QString Program() { return QString::fromStdString(rvtest::BinDir()) + "/reruvudod-collect"; }
  QString File(const char* name) const { return QString::fromStdString(dir.file(name)); }

  void Start(QProcess& process, const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A store inside the temporary directory isolates each test, and the C locale fixes the
    // language and formats of the output.
    env.insert("RERUVUDOD_STORE", File("store.sqlite"));
    env.insert("LC_ALL", "C");
    process.setProcessEnvironment(env);
    process.start(Program(), args);
  }
  TToolRun Finish(QProcess& process) {
    EXPECT_TRUE(process.waitForFinished(60000));
    TToolRun run{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                 QString::fromUtf8(process.readAllStandardError())};
    // Sanitizer or undefined-behaviour reports on standard error fail the test even when the exit
    // status is right.
    for (const char* report : {"Sanitizer", "runtime error:"})
      EXPECT_FALSE(run.err.contains(report)) << run.err.toStdString();
    return run;
  }
  TToolRun Collect(const QStringList& args) {
    QProcess process;
    Start(process, args);
    return Finish(process);
  }

  // count pictures, one a minute from 10:00 UTC on 1 June 2026.
  void Pictures(const char* where, int count) {
    // The first picture is written once and copied for the rest, so only the saving times differ;
    // index 0 is that first file itself.
    const std::string first = dir.file(where) + "/0000.ppm";
    rvtest::WritePpm(first, rvtest::Pattern(64, 48));
    for (int i = 0; i < count; ++i) {
      const QString path = QString::fromStdString(dir.file(where)) + QString("/%1.ppm").arg(i, 4, 10, QChar('0'));
      if (i) {
        ASSERT_TRUE(QFile::copy(QString::fromStdString(first), path));
      }
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      // Picture i is saved at 10:00 plus i minutes.
      file.setFileTime(QDateTime::fromString("2026-06-01T10:00:00Z", Qt::ISODate).addSecs(60 * i),
                       QFileDevice::FileModificationTime);
    }
  }

  rvtest::TempDir dir;
};

TEST_F(TimeLapseCommandTest, VideoOfTheSitesOwnOrDefaultDirectoryWithinThePeriod) {
  Pictures("own", 5);
  Pictures("default/Beta", 3);
  struct Case {
    QStringList args;
    QString expected;
  } cases[] = {
      {{"timelapse", "alpha", File("a.mp4"), "--fps", "5"},  // titles ignore case
       File("a.mp4") + ": 5 frames of 64x48 at 5 per second from " + File("own") + "\n"},
      {{"timelapse", "Beta", File("b.mp4"), "--width", "32"},
       File("b.mp4") + ": 3 frames of 32x24 at 25 per second from " + File("default") + "/Beta\n"},
      {{"timelapse", "Alpha", File("c.mp4"), "--since", "2026-06-01T10:01:00Z", "--until",
        "2026-06-01T10:03:00Z"},
       File("c.mp4") + ": 3 frames of 64x48 at 25 per second from " + File("own") + "\n"},
  };
  // Title lookup ignores case; --width 32 keeps the 4:3 shape as 32x24 at the default 25 frames a
  // second; the period 10:01..10:03 takes pictures 1, 2 and 3, both ends included.
  for (const Case& c : cases) {
    const TToolRun run = Collect(c.args);
    EXPECT_EQ(run.rc, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, "");  // no terminal, no progress bar
    EXPECT_EQ(run.out, c.expected);
  }
}

TEST_F(TimeLapseCommandTest, RefusalsLeaveNoFile) {
  Pictures("own", 2);
  rvtest::WriteFile(dir.file("kept.mp4"), "keep me");
  struct Case {
    QStringList args;
    int rc;
    QString error;
  } cases[] = {
      {{"timelapse", "Gamma", File("v.mp4")}, 1, "no site titled \"Gamma\""},
      {{"timelapse", "Alpha", File("kept.mp4")}, 1, "exists already"},
      {{"timelapse", "Alpha", File("v.mp4"), "--until", "2020-01-01T00:00:00"}, 1, "no pictures"},
      {{"timelapse", "Alpha", File("v.mp4"), "--since", "soon"}, 2, "--since: \"soon\" is not a date"},
      {{"timelapse", "Alpha", File("v.mp4"), "--fps", "0"}, 2, "--fps"},
  };
  // Status 1 marks a failure of the work (unknown site, existing file, empty period) and status 2
  // a bad command line; no case may create v.mp4 or touch kept.mp4.
  for (const Case& c : cases) {
    const TToolRun run = Collect(c.args);
    EXPECT_EQ(run.rc, c.rc) << c.args.join(' ').toStdString();
    EXPECT_TRUE(run.err.contains(c.error)) << run.err.toStdString();
  }
  EXPECT_EQ(rvtest::ReadFile(dir.file("kept.mp4")), "keep me");
  EXPECT_FALSE(QFile::exists(File("v.mp4")));
}

TEST_F(TimeLapseCommandTest, InterruptedRunLeavesNothingBehind) {
  // 400 pictures make the run long enough to be interrupted midway.
  Pictures("own", 400);
  for (int signal : {SIGINT, SIGTERM}) {
    QDir out(File("out"));
    ASSERT_TRUE(out.mkpath("."));
    QProcess process;
    Start(process, {"timelapse", "Alpha", out.filePath("v.mp4")});
    // Interrupt once the video has begun.
    for (int i = 0; i < 2000 && out.entryList(QDir::Files | QDir::Hidden).isEmpty(); ++i) QThread::msleep(5);
    // The poll above waits at most 2000 x 5 ms = 10 s for the first output file.
    ASSERT_FALSE(out.entryList(QDir::Files | QDir::Hidden).isEmpty()) << "the video never began";
    ::kill(pid_t(process.processId()), signal);
    const TToolRun run = Finish(process);
    // The program must exit with status 128 plus the signal's number, 130 for SIGINT and 143 for
    // SIGTERM.
    EXPECT_EQ(run.rc, 128 + signal) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("stopped; no video written")) << run.err.toStdString();
    // Both signals use the same output directory, so it must be empty after each run.
    EXPECT_EQ(out.entryList(QDir::Files | QDir::Hidden), QStringList{});
  }
}

}  // namespace
